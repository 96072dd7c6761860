// Point groups and small bases set up by hand for the tests of the
// symmetry code of the later programs: water in C2v and ammonia in C3v
// (operations from their matrices, the atom map by GETIOPMAP, inverses by
// matrix products), the atom-pair tables of IRATPR over all operations, and
// a basis given by the shell types of each atom.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/symmetry/defsym_state.hpp"
#include "main/symmetry/usesym.hpp"

namespace usesym_testing {

// n values uniform in [-1, 1), the same for the same seed.
inline std::vector<double> random_values(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = u(gen);
  return v;
}

using Mat3 = std::array<double, 9>;  // column-major

inline Mat3 rz(double t) {
  const double c = std::cos(t), s = std::sin(t);
  return {c, s, 0, -s, c, 0, 0, 0, 1};
}
inline Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[3 * j + i] += a[3 * k + i] * b[3 * j + k];
  return c;
}
// Reflection through the plane with unit normal n.
inline Mat3 mirror(double nx, double ny, double nz) {
  const double n[3] = {nx, ny, nz};
  Mat3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * j + i] = (i == j ? 1.0 : 0.0) - 2.0 * n[i] * n[j];
  return m;
}

struct Atom {
  int z;
  double x, y, z0;
};

// Loads the atoms (all four flags set) and the operations; fills rotop,
// opnam, iopmap (GETIOPMAP), iopinv (by products) and, over all operations,
// isympr, iopspr and iprfac (IRATPR). isymm 8.
inline void set_group(const std::vector<Atom>& atoms, const std::vector<std::pair<std::string, Mat3>>& ops,
                      const char* name) {
  molsize.natom = static_cast<int>(atoms.size());
  for (int a = 1; a <= molsize.natom; ++a) {
    const Atom& at = atoms[a - 1];
    atomtab.iatno(a) = at.z;
    atomtab.xyz(a, 1) = at.x;
    atomtab.xyz(a, 2) = at.y;
    atomtab.xyz(a, 3) = at.z0;
    atomtab.iatbas(a) = atomtab.iatgrd(a) = atomtab.iatdaf(a) = atomtab.iatnuc(a) = 1;
  }
  symflag.isymm = 8;
  symnam.grpnam = name;
  symcnt.nsymop = static_cast<int>(ops.size());
  for (int k = 1; k <= symcnt.nsymop; ++k) {
    symnam.opnam(k) = ops[k - 1].first;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) symmap.rotop(i, j, k) = ops[k - 1].second[3 * (j - 1) + (i - 1)];
  }
  for (int k = 1; k <= symcnt.nsymop; ++k)
    for (int j = 1; j <= symcnt.nsymop; ++j) {
      const Mat3 p = mul(ops[k - 1].second, ops[j - 1].second);
      double d = 0;
      for (int e = 0; e < 9; ++e) d += std::abs(p[e] - (e % 4 == 0 ? 1.0 : 0.0));
      if (d < 1e-9) symatm.iopinv(k) = j;
    }
  GETIOPMAP();
  std::vector<std::int32_t> all;
  for (int k = 1; k <= symcnt.nsymop; ++k) all.push_back(k);
  IRATPR(symcnt.nsymop, all.data());
  symflag.nfoldop = symcnt.nsymop;
  for (int k = 1; k <= symcnt.nsymop; ++k) symops.ifoldop(k) = k;
}

// Water in the xz plane, C2 along z: O, H, H (bohr).
inline void water_c2v() {
  set_group({{8, 0, 0, 0.2217}, {1, 1.4309, 0, -0.8867}, {1, -1.4309, 0, -0.8867}},
            {{"E", rz(0)}, {"C2", rz(M_PI)}, {"sigma_xz", mirror(0, 1, 0)}, {"sigma_yz", mirror(1, 0, 0)}},
            "C2v");
}

// Ammonia, C3 along z, one hydrogen in the xz plane: N, H, H, H (bohr).
inline void ammonia_c3v() {
  const double r = 1.7717, h = -0.6729;
  std::vector<Atom> atoms = {{7, 0, 0, 0.2243}};
  for (int k = 0; k < 3; ++k) atoms.push_back({1, r * std::cos(2 * M_PI * k / 3), r * std::sin(2 * M_PI * k / 3), h});
  std::vector<std::pair<std::string, Mat3>> ops = {{"E", rz(0)}, {"C3", rz(2 * M_PI / 3)}, {"C3^2", rz(4 * M_PI / 3)}};
  for (int k = 0; k < 3; ++k) {
    const double t = M_PI * k / 3;  // plane through the z axis at azimuth t
    ops.push_back({"sigma_v", mirror(-std::sin(t), std::cos(t), 0)});
  }
  set_group(atoms, ops, "C3v");
}

// The basis: per atom its shell types in order (1 s, 2 p, 3 d, ...); naf,
// nast, the contraction blocks (ncblk, ibkl), nfb and mxnaf; the component
// tables of PREPL.
inline void set_basis(const std::vector<std::vector<int>>& shells) {
  PREPL();
  int off = 0, mx = 0;
  for (int a = 1; a <= static_cast<int>(shells.size()); ++a) {
    int n = 0;
    blkrot.ncblk(a) = static_cast<int>(shells[a - 1].size());
    for (int s = 1; s <= blkrot.ncblk(a); ++s) {
      const int l = shells[a - 1][s - 1];
      blkrot.ibkl(a, s) = l;
      n += l * (l + 1) / 2;
    }
    atshell.naf(a) = n;
    atfunc.nast(a - 1) = off;
    off += n;
    if (n > mx) mx = n;
  }
  atfunc.nast(static_cast<int>(shells.size())) = off;
  basdim.nfb = off;
  shcnt.mxnaf = mx;
}

}  // namespace usesym_testing
