// Molecules shared by the tests of the coordinate constraints and their
// bookkeeping.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <numbers>

#include "main/blocks/all.hpp"
#include "main/runtime/memory.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/support/support.hpp"

namespace coordtest {

// A job directory per test, the program constants and the work array once
// per suite, and an empty coordinate list.
class CoordsTest : public JobTest<> {
 protected:
  static void SetUpTestSuite() {
    set_up_constants();
    MEMINIT();
  }
  void SetUp() override {
    JobTest::SetUp();
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
  }
};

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

// A matrix of tests/fixtures/mbbmb, one row per line.
inline std::vector<std::vector<double>> read_mbbmb_matrix(const std::string& name) {
  std::ifstream in(source_dir() / "tests/fixtures/mbbmb" / name);
  EXPECT_TRUE(in.good()) << name;
  std::vector<std::vector<double>> m;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::vector<double> row;
    double x = 0.0;
    while (s >> x) row.push_back(x);
    if (!row.empty()) m.push_back(row);
  }
  return m;
}

}  // namespace coordtest
