// Molecules shared by the tests of the coordinate constraints and their
// bookkeeping.
#pragma once

#include <cmath>
#include <numbers>

#include "main/blocks/all.hpp"

namespace coordtest {

// Atoms 1-4: a chain C1-C2-C3-C4 with bends of about 116.6 degrees and a
// torsion of 60 degrees; N5 lies on the line C1-C2 beyond C2 (C1-C2-N5 is
// 180 degrees); H6 is off every line.
inline void chain_molecule() {
  constexpr double kPi = std::numbers::pi;
  const char* labels[] = {"C1", "C2", "C3", "C4", "N5", "H6"};
  const double xyz[6][3] = {{-1.0, 2.0, 0.0},
                            {0.0, 0.0, 0.0},
                            {2.9, 0.0, 0.0},
                            {3.9, 2.0 * std::cos(kPi / 3.0), 2.0 * std::sin(kPi / 3.0)},
                            {1.0, -2.0, 0.0},
                            {0.5, 0.5, 2.0}};
  atomtab = {};
  atlabel = {};
  molsize.natom = 6;
  for (int i = 1; i <= 6; ++i) {
    atlabel.atlab(i) = labels[i - 1];
    for (int c = 1; c <= 3; ++c) atomtab.xyz(i, c) = xyz[i - 1][c - 1];
    atomtab.iatnuc(i) = 1;
  }
}

}  // namespace coordtest
