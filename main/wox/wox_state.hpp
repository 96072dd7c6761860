// Tables of one run of the CI program (not in the state file): the CI pairs
// and the integral tables over the CI, pair and open-shell orbitals that the
// integral transformation fills for the matrix-element routines.
#pragma once

#include <cstddef>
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

namespace woxlim {
inline constexpr int mxspos = 5;     // spin positions of one spin function
inline constexpr int mxtrp = 5;      // triplet-coupled pairs of one spin function
inline constexpr int mxslot = 9;     // pair slots of the slot space
inline constexpr int nosefmx = 70;   // spin functions (CSFs) of one configuration
inline constexpr int nexmx = 513;    // subsets of the slot space
inline constexpr int nsfmx = 180;    // spin-function records of the slot space
inline constexpr int mxsefp = 180;   // spin functions of one electron count
inline constexpr int mxsefterm = 2600;  // terms of all spin functions
inline constexpr int mxslpair = 28;  // slot pairs of the spin coupling array
inline constexpr int mxcouple = nosefmx * nosefmx;  // CSF couples of one call
inline constexpr int mxunit = 40;    // CI pairs and open-shell pseudo-pairs
}  // namespace woxlim

// The spin functions of the CI: per number m of triplet-coupled open pairs
// the count of spin functions of total spin S, the CSF offsets and counts of
// a configuration with j open pairs, the subsets of the pair slots, and the
// record count of the spin-function file. Filled once by SPINMAKE3.
struct spintab_blk {
  FArrayB<std::int32_t, Dim<0, 5>> nsef;               // spin functions with m triplet pairs
  FArrayB<std::int32_t, Dim<0, 5>, Dim<0, 9>> isefof;  // CSFs before triplet-set size m, j open pairs
  FArray<std::int32_t, 6> ntotsef;                     // CSFs of a configuration with k-1 open pairs
  std::int32_t nsefmx;                                 // most CSFs of one configuration
  FArray<std::int32_t, 9> ipow2;                       // 2^(i-1)
  std::int32_t nspin;                                  // (multip-1)/2
  std::int32_t nslot;                                  // pair slots: mxtrip + 2
  std::int32_t nsubs;                                  // subsets of the slots with at most mxtrip members
  FArray<std::int32_t, woxlim::nexmx> nexsl;           // members of subset c
  FArray<std::int32_t, woxlim::mxslot, woxlim::nexmx> lexsl;  // the members, increasing
  FArray<std::int32_t, woxlim::mxslot, woxlim::nexmx> iexsl;  // membership flags
  FArrayB<std::int32_t, Dim<0, 9>, Dim<0, 9>> iexcnt;  // subsets before size k; binomial(j, k)
  std::int32_t nsefrec;                                // records of the spin-function file
  std::int32_t ntri;                                   // nsefrec(nsefrec+1)/2: record pairs of srs
};
extern spintab_blk spintab;

// Element srs(kl, cc, q) of the spin coupling array (28, ntri, 4): slot
// pair kl, record pair cc, operator q.
inline std::size_t srs_index(int kl, int cc, int q) {
  return std::size_t(kl - 1) + std::size_t(woxlim::mxslpair) * (std::size_t(cc - 1) + std::size_t(spintab.ntri) * std::size_t(q - 1));
}

// The spin coupling terms between the CSFs of two configurations, rewritten
// by every SPINMAT3 and NMR03 call.
struct spincpl_blk {
  std::int32_t nterm;                                  // coupled CSF couples
  FArray<std::int32_t, woxlim::mxcouple> ltbra;        // CSF of the first configuration
  FArray<std::int32_t, woxlim::mxcouple> ltket;        // CSF of the second
  FArray<std::int32_t, woxlim::mxcouple> ltsame;       // 1: the same spin-function record
  FArray<double, woxlim::mxcouple, 4> ltval;           // srs(kl, cc, q)
  FArray<double, woxlim::nosefmx, woxlim::mxunit> spsgn;  // -1: unit p triplet-coupled in CSF a
};
extern spincpl_blk spincpl;

// The configuration space of the CI and its interaction lists: counts, the
// excitation-type table (level, pattern, position) with the open pairs of
// every pattern, the pattern relation tables that the list writer walks,
// and the list totals and record lengths the matrix-element passes read.
struct ciconf_blk {
  std::int32_t nconf;                        // configurations
  std::int32_t ncsf;                         // CSFs of all configurations
  std::int32_t lenconf;                      // record length of unit 93 (4-byte words)
  std::int32_t nints, nintd, nintm;          // entries of units 91, 92, 90
  std::int32_t lenints, lenintd, lenintm;    // their record lengths (integers)
  FArray<std::int32_t, 3> npat;              // patterns of levels 1..3
  FArray<std::int32_t, 5, 100, 3> type;      // state (1 open, 2 double) of position e
  FArray<std::int32_t, 5, 100> nopat;        // open pairs of pattern p of level m
  // Pattern relation tables of levels m = 1..3, one entry per interacting
  // couple of patterns: (p, q, kind, e1, e2), p the pattern of the first
  // configuration (the lower one, 1 for the reference), q of the second;
  // kind 1 single (pair e1 differs by 1), 2 double (e1 differs by 2), 3
  // two pairs (e1 < e2 differ, by 1 or 2 each); e1, e2 count positions among
  // the excited pairs of both configurations together, increasing.
  FArray<std::int32_t, 3> nrsame;            // the same pairs: p < q, both of level m
  FArray<std::int32_t, 5, 24, 3> rsame;
  FArray<std::int32_t, 3, 3> nrup1;          // (t, m): q of level m, p of level m-1
  FArray<std::int32_t, 5, 24, 3, 3> rup1;    //   without the pair at position t of q
  FArray<std::int32_t, 3> nrup2;             // q of level m, p of level m-2 without
  FArray<std::int32_t, 5, 24, 3> rup2;       //   the pairs at positions e1, e2 of q
  // One pair exchanged, both of level m: the first configuration gives up
  // its pair at position t for a higher-numbered one, which sits at
  // position u of the second; index t + 3 (u - 1); e1, e2 count positions
  // among the m + 1 pairs of both.
  FArray<std::int32_t, 9, 3> nrswap;
  FArray<std::int32_t, 5, 16, 9, 3> rswap;
};
extern ciconf_blk ciconf;

// The layout of the CI vector files: reals per record, vectors of a pass,
// the subspace size limit and current size, and whether the pass builds
// the sigma vectors of all nsubv vectors (1) or of the newest one (0).
struct civec_blk {
  std::int32_t reclen;
  std::int32_t nsubv;
  std::int32_t maxsub;
  std::int32_t nbasis;
  std::int32_t resetflag;
};
extern civec_blk civec;

// The CI's units and coefficients, set by the driver: the open-shell
// orbitals counted in pairs and the one left over, the orbitals of every
// unit (CI pair k owns 2k-1 and 2k, pseudo-pair nwox+m owns 2(nwox+m)-1 and
// 2(nwox+m), the odd unit its single orbital and 0), and the coefficients
// c1, c2 of the CI pairs in pair order.
struct cidrv_blk {
  std::int32_t nopp;
  std::int32_t nodd;
  FArray<std::int32_t, woxlim::mxunit, 2> iporb;
  FArray<double, woxlim::mxci> cicoef1, cicoef2;
  FArray<double, 300> wstart;  // eigenvalues of the start space, ascending
};
extern cidrv_blk cidrv;

// The subspace of the iteration: its Hamiltonian G, the eigenvalues and
// eigenvectors (columns of V) of the last pass, and the overlaps of the
// newest vector with the basis.
struct cisub_blk {
  FArray<double, 5, 5> g;
  FArray<double, 5> eig;
  FArray<double, 5, 5> v;
  FArray<double, 5> ov;
};
extern cisub_blk cisub;

// The coupling matrix of the orbital couple (x, y), x the position (1, 2)
// of an orbital in the lower unit of a couple, y = 2 + the position of an
// orbital in the higher unit: T(1,3) = 1, T(1,4) = 2, T(2,3) = 3,
// T(2,4) = 4, and T(y, x) = T(x, y).
inline constexpr int itab(int x, int y) { return x > y ? itab(y, x) : 2 * (x - 1) + (y - 2); }

// Mean fields of the CI pairs: the packed places of the (g,g), (u,u) and
// (g,u) elements of every CI pair, the field pmf(b, i, j) that orbital b
// of a pair in its GVB function exerts on element j of CI pair i, and the
// closed-field operators of the current configuration (diagonal hcl,
// whole hclf), packed over the CI orbitals.
struct cimf_blk {
  FArray<std::int32_t, woxlim::mxci, 3> ipidx;
  FArray<double, woxlim::mxorb, woxlim::mxci, 3> pmf;
  FArray<double, woxlim::packed(woxlim::mxorb)> hcl;
  FArray<double, woxlim::packed(woxlim::mxorb)> hclf;
};
extern cimf_blk cimf;

// The one-electron density of the CI over the CI orbitals, packed as heff.
struct ciden_blk {
  FArray<double, woxlim::packed(woxlim::mxorb)> den;
};
extern ciden_blk ciden;
