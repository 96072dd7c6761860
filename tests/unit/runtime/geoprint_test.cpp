// Geometry, cutoff and property printers against gfortran's prints of the
// same data (tests/fixtures/printing, made by printing_oracle.f90).
#include "main/runtime/geoprint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/optcoord.hpp"
#include "main/blocks/runtime.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path kFixtures = source_dir() / "tests/fixtures/printing";

class GeoPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.connect_output();
    kwopts.ip(26) = 1;
    convfac.bohr = 0.52917725;
  }
  Lines out() { return dir_.lines(); }
  void expect_golden(const char* name) {
    const Lines want = read_lines(kFixtures / name);
    ASSERT_FALSE(want.empty()) << name;
    EXPECT_EQ(out(), want) << name;
  }
  JobDir dir_;
};

// O1 a real atom; H1 a counterpoise atom, z frozen; Gh12 a counterpoise atom
// whose label fills its field, x and y frozen; X a dummy atom without basis
// functions. Coordinates in atomtab.xyz (bohr).
void geometry() {
  const char* lab[4] = {"O1", "H1", "Gh12", "X"};
  const int nuc[4] = {1, 0, 0, 0}, bas[4] = {1, 1, 1, 0};
  const double x[4][3] = {{0.0, 0.0, 0.2217}, {1.4305, 0.0, -1.1081}, {-1.4305, 0.0, -1.1081}, {0.0, 2.5, -123.456789}};
  for (int i = 1; i <= 4; ++i) {
    atlabel.atlab(i) = lab[i - 1];
    atomtab.iatnuc(i) = nuc[i - 1];
    atomtab.iatbas(i) = bas[i - 1];
    atomtab.iatgrd(i) = bas[i - 1];
    atomtab.iatdaf(i) = bas[i - 1];
    for (int c = 1; c <= 3; ++c) atomtab.xyz(i, c) = x[i - 1][c - 1];
  }
  for (int k = 1; k <= 1200; ++k) optcoord.izf(k) = 0;
  optcoord.izf(6) = 1;  // atom 2, z
  optcoord.izf(7) = 1;  // atom 3, x
  optcoord.izf(8) = 1;  // atom 3, y
}

TEST_F(GeoPrint, CartesianCoordinatesInBohrAndAngstroms) {
  geometry();
  kwopts.ip(26) = 2;
  optset.intopt = 0;
  OUTGEO(4, atomtab.xyz.data());
  expect_golden("outgeo_cart.txt");
}

// Default print level: the angstrom table alone; internal optimization
// coordinates: no freeze marks, whatever the flags hold.
TEST_F(GeoPrint, InternalCoordinatesAtTheDefaultLevel) {
  geometry();
  optset.intopt = 1;
  OUTGEO(4, atomtab.xyz.data());
  expect_golden("outgeo_internal.txt");
}

TEST_F(GeoPrint, CounterpoiseMarkNeedsAllThreeFlags) {
  geometry();
  optset.intopt = 1;
  atomtab.iatgrd(2) = 0;  // no grid: not a counterpoise atom
  OUTGEO(2, atomtab.xyz.data());
  const Lines l = out();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[3].substr(0, 8), "  H1    ");
}

TEST_F(GeoPrint, CutoffTable) {
  for (int k = 1; k <= 36; ++k) {
    double h = 1.0;
    for (int p = 0; p < k; ++p) h *= 0.5;
    cuts.cut(k) = k * h;
  }
  cuts.cut(1) = 1.0e-10;
  cuts.cut(2) = 0.0;
  cuts.cut(3) = -1.5;
  cuts.cut(36) = 1.0e20;
  cuts.cut(37) = 99.0;  // not part of the table
  CUTOUT();
  expect_golden("cutout.txt");
}

void polar_data(std::vector<double>& alpha, std::vector<double>& beta) {
  alpha = {10.5, 0.25, -0.125, 0.25, 8.75, 0.0, -0.125, 0.0, 12345678.9};
  beta.assign(27, 0.0);
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) beta[(i - 1) + 3 * (j - 1) + 9 * (k - 1)] = i * 1.25 + j * 0.5 - k * 2.0;
}

TEST_F(GeoPrint, PolarizabilitiesWithTheMixedElement) {
  std::vector<double> alpha, beta;
  polar_data(alpha, beta);
  POLAROUT(1, 2, alpha.data(), beta.data());
  expect_golden("polarout.txt");
}

TEST_F(GeoPrint, PolarizabilityPartsFollowTheirSwitches) {
  std::vector<double> alpha, beta;
  polar_data(alpha, beta);
  const Lines full = read_lines(kFixtures / "polarout.txt");
  ASSERT_EQ(full.size(), 22u);
  // ibeta 1: no beta(x,y,z) line; ialpha other than 1: no alpha block.
  POLAROUT(2, 1, alpha.data(), beta.data());
  Lines want(full.begin() + 6, full.end());
  want.erase(want.begin() + 11);
  EXPECT_EQ(out(), want);
  dir_.connect(6, "out");
  POLAROUT(1, 0, alpha.data(), beta.data());
  EXPECT_EQ(out(), Lines(full.begin(), full.begin() + 6));
}

}  // namespace
