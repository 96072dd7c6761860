// The saturated chains C(k)H(2k+2) of the benchmarks, built in the atom
// table: zig-zag carbons (C-C 1.54 angstrom) with tetrahedral hydrogens
// (C-H 1.09), carbons first, then the hydrogens; labels C1.., H..; real
// atoms with every per-atom switch set and their masses.
#pragma once

#include <cmath>
#include <cstdio>

#include "main/blocks/all.hpp"

inline void load_alkane(int k) {
  const double bohr = double(0.52917725f);
  const double cc = 1.54, ch = 1.09;
  const double half = 0.5 * std::acos(-1.0 / 3.0);  // half the tetrahedral angle
  const double dx = cc * std::sin(half), dy = cc * std::cos(half);
  int n = 0;
  auto put = [&](int z, double x, double y, double w, const char* sym) {
    ++n;
    atomtab.xyz(n, 1) = x / bohr;
    atomtab.xyz(n, 2) = y / bohr;
    atomtab.xyz(n, 3) = w / bohr;
    atomtab.iatno(n) = z;
    atomtab.ichg(n) = z;
    atomtab.charge(n) = z;
    atomtab.iatbas(n) = atomtab.iatgrd(n) = atomtab.iatdaf(n) = atomtab.iatnuc(n) = 1;
    atprop.atmass(n) = z == 6 ? 12.0 : 1.008;
    char label[16];
    std::snprintf(label, sizeof label, "%s%d", sym, n);
    atlabel.atlab(n) = label;
  };
  auto cy = [&](int i) { return i % 2 == 0 ? 0.0 : dy; };
  for (int i = 0; i < k; ++i) put(6, i * dx, cy(i), 0.0, "C");
  for (int i = 0; i < k; ++i) {
    // Away from both chain neighbours: -y on the lower carbons, +y on the
    // upper ones, and out of the plane.
    const double s = i % 2 == 0 ? -1.0 : 1.0;
    const double hy = ch * std::cos(half), hz = ch * std::sin(half);
    put(1, i * dx, cy(i) + s * hy, hz, "H");
    put(1, i * dx, cy(i) + s * hy, -hz, "H");
  }
  // The end hydrogens continue the zig-zag.
  put(1, -dx * ch / cc, cy(1) * ch / cc, 0.0, "H");
  const int e = k - 1;
  put(1, e * dx + dx * ch / cc, cy(e) + (cy(e) - cy(e - 1)) * ch / cc, 0.0, "H");
  molsize.natom = n;
}
