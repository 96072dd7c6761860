// Tables of one run of the CI program (not in the state file): the CI pairs
// and the integral tables over the CI, pair and open-shell orbitals that the
// integral transformation fills for the matrix-element routines.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

namespace woxlim {
inline constexpr int mxpair = plimit::nomx / 2;  // GVB pairs of the pair tables
inline constexpr int mxci = 40;                  // CI pairs
inline constexpr int mxorb = 80;                 // CI and open-shell orbitals
inline constexpr int mxpo = 150;                 // GVB pair orbitals (and occupied orbitals)
// Packed lower triangles (a >= b at a(a-1)/2 + b).
inline constexpr int packed(int n) { return n * (n + 1) / 2; }
}  // namespace woxlim

// Element (a, b) of a packed lower triangle, either order.
inline int ipack(int a, int b) { return a >= b ? a * (a - 1) / 2 + b : b * (b - 1) / 2 + a; }

// The GVB pairs of the restricted CI: their count, the most pairs excited at
// once, and the restricted-CI flag of every pair (1 = a CI pair).
struct cipairs_blk {
  std::int32_t nwox;
  std::int32_t maxexc;
  FArray<std::int32_t, woxlim::mxpair> ciflag;
};
extern cipairs_blk cipairs;

// Integrals over molecular orbitals for the CI. CI pair k owns CI orbitals
// 2k-1 (its first natural orbital g) and 2k (its second, u); open orbital m
// is CI orbital 2 nwox + m.
struct woxint_blk {
  FArray<double, woxlim::packed(woxlim::mxorb)> jci, kci;  // (aa|bb), (ab|ab)
  FArray<double, woxlim::mxci, woxlim::mxorb> tgu, xgu;    // (g_k u_k|bb), (g_k b|u_k b)
  FArray<double, woxlim::packed(woxlim::mxci)> pgu1, pgu2, pgu3;  // CI pairs k > l
  FArray<double, woxlim::packed(woxlim::mxorb)> heff;      // effective one-electron operator
  FArray<double, woxlim::packed(woxlim::mxorb)> jop, kop;  // rows of the open orbitals
  double ecore;                                            // closed-shell core energy
  double eoutside;                                         // GVB pairs outside the CI
  double eopen;                                            // open shells without their mutual exchange
};
extern woxint_blk woxint;
