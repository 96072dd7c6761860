// Orbital and population printing: the print options 2 to 16 on a two-atom
// fixture store against expected prints written by gfortran
// (tests/fixtures/orbprint), the orbital header line, the composition
// tables and their layouts, the coefficient table's check sum, the orbital
// counts, and the "atom.ig" writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/symmetry.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/numerics/orbprint.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path kFixtures = source_dir() / "tests/fixtures/orbprint";

// The fixture job of printev_oracle.f90.
constexpr int kNfb = 7;
const double kOrbitals[7][7] = {
    {0.792, 0.594, 0.001, 0.0, 0.002, 0.01, -0.003}, {0.16, 0.12, 0.0, 0.03, 0.62, 0.01, 0.3},
    {-0.08, -0.06, 0.0, 0.0, 0.55, -0.45, 0.07},    {0.0, 0.0, 0.7, 0.0, 0.0, 0.0, 0.0},
    {0.4, 0.3, 0.0, 0.0, -0.9, 0.8, -0.2},          {0.0, 0.0, 0.0, 1.1, 0.0, 0.0, 0.0},
    {-1.2, -0.9, 0.0, 0.0, 0.3, 12.5, -3.0},
};

class Print : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    dir_.use_units({punit::iotmp});
    kwopts.iopt(57) = 0;
    kw100.ipvirt = 10;
    fixture_job();
    arrays_ = memtab.numarr;
  }
  void TearDown() override { EXPECT_EQ(memtab.numarr, arrays_) << "work-array blocks left behind"; }
  void reopen_out() { dir_.connect(6, "out"); }
  Lines out() { return dir_.lines(); }
  // O1: s, s (one true function, factors 0.8 and 0.6), x, y, z; H2: s, s.
  static void fixture_job() {
    atlabel.atlab(1) = "O1";
    atlabel.atlab(2) = "H2";
    atomtab.iatno(1) = 8;
    atomtab.iatno(2) = 1;
    const int typ[kNfb] = {1, 1, 2, 3, 4, 1, 1};
    const int ndc[kNfb] = {1, -1, 2, 3, 4, 5, 6};
    const double dcn[kNfb] = {0.8, 0.6, 1, 1, 1, 1, 1};
    for (int h = 1; h <= kNfb; ++h) {
      bfatom.ibftyp(h) = typ[h - 1];
      dcntab.ndc(h) = ndc[h - 1];
      dcntab.dcn(h) = dcn[h - 1];
    }
    dcntab.ntrue = 6;
    orbcnt = {1, 0, 2, 3, 4, 7, 7};
    paircnt.npair = 1;
    gvbci.cipr(1, 1) = 0.95;
    gvbci.cipr(1, 2) = -0.3;
    gvbci.iorbpr(1, 1) = 2;
    gvbci.iorbpr(1, 2) = 3;
    const double occ[kNfb] = {2, 1.805, 0.195, 0, 0, 0, 0};
    const double e[kNfb] = {-20.55, -1.3376, 0.1234, 0.5512, 0.801, 1.2345, 12.5};
    const int sym[kNfb] = {1, 1, 2, 1, 0, 2, 1};
    for (int i = 1; i <= kNfb; ++i) {
      orbeng.occ(i) = occ[i - 1];
      enrgs.eorb(i) = e[i - 1];
      orbsym.imosym(i) = sym[i - 1];
    }
    reptab.nsytyp = 2;
    symnam.typnam(1) = "A1";
    symnam.typnam(2) = "B2";
    open_store({5, 2}, 5);
    forget_memory_strips();
    int nr = kNfb, nc = kNfb;
    WRSTRIP(nr, nc, 6, 0, &kOrbitals[0][0]);
  }
  std::int64_t arrays_ = 0;
};
using PrintDeath = Print;

// ---------------------------------------------------------------------------
// The print options against gfortran's prints of the same job.

class PrintOption : public Print, public ::testing::WithParamInterface<int> {};

TEST_P(PrintOption, MatchesGfortran) {
  const int iprt = GetParam();
  char name[32];
  std::snprintf(name, sizeof name, "printev_%02d.txt", iprt);
  const Lines want = read_lines(kFixtures / name);
  ASSERT_FALSE(want.empty()) << name;
  ZPRINTEV(iprt, "Test orbitals ");
  EXPECT_EQ(out(), want) << name;
}

INSTANTIATE_TEST_SUITE_P(Options, PrintOption, ::testing::Range(2, 17));

TEST_F(Print, OptionsOutsideTheTable) {
  ZPRINTEV(1, "x");
  ZPRINTEV(-3, "x");
  EXPECT_TRUE(out().empty());
  // Above 16: the caption lines and the closing blank line only.
  ZPRINTEV(17, "x");
  const Lines want = {"  ***************************************** ", "", " GVB Orbitals (Nonorthogonal)- x", "",
                      "  ***************************************** ", ""};
  EXPECT_EQ(out(), want);
}

// Orbital headers printed under option 7 for each ipvirt, with 2 and 7
// orbitals stored.
TEST_F(Print, OrbitalCounts) {
  struct Case {
    int iprt, ipvirt, nstored, headers;
  };
  const Case cases[] = {
      {7, 10, 7, 7}, {7, 2, 7, 5}, {7, -1, 7, 7}, {7, 0, 7, 7}, {7, -1, 5, 5}, {7, 1, 5, 4},
      {2, 10, 7, 3}, {2, -1, 7, 3}, {2, 0, 7, 3},  {7, 10, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "iprt " << c.iprt << " ipvirt " << c.ipvirt << " stored " << c.nstored);
    reopen_out();
    kw100.ipvirt = c.ipvirt;
    orbcnt.nosav = c.nstored;
    ZPRINTEV(c.iprt, "t");
    const Lines o = out();
    const auto n = std::count_if(o.begin(), o.end(), [](const std::string& s) {
      return s.size() > 20 && s.compare(5, 16, " Orbital Energy ") == 0;
    });
    EXPECT_EQ(n, c.headers);
  }
}

// A GVB pair whose coefficients admit no GVB orbitals: the print goes on
// with finite numbers.
TEST_F(Print, GvbPairWithoutGvbOrbitals) {
  for (double c2 : {0.95, 0.2}) {
    SCOPED_TRACE(c2);
    reopen_out();
    gvbci.cipr(1, 2) = c2;
    ZPRINTEV(14, "t");
    for (const std::string& s : out()) {
      EXPECT_EQ(s.find("NaN"), std::string::npos) << s;
      EXPECT_EQ(s.find("Infinity"), std::string::npos) << s;
    }
  }
}

// ---------------------------------------------------------------------------
// Header lines

TEST_F(Print, HeaderLine) {
  struct Case {
    int nrep, isym;
    const char* tail;
  };
  const Case cases[] = {
      {2, 2, " Symmetry B2      "}, {2, 1, " Symmetry A1      "}, {2, 0, ""}, {2, -1, ""}, {2, 3, ""}, {1, 1, ""},
  };
  for (const Case& c : cases) {
    reptab.nsytyp = c.nrep;
    CPRTO(3, 1.5, -0.25, c.isym);
  }
  CPRTO(12345, -0.000001, 1234.5678904, 0);
  CPRTO(7, 10.5, -12345.6789, 0);  // too wide for F12.6
  Lines want;
  for (const Case& c : cases) want.push_back(std::string("    3 Orbital Energy    -0.250000 Occupation  1.500000") + c.tail);
  want.push_back("12345 Orbital Energy  1234.567890 Occupation -0.000001");
  want.push_back("    7 Orbital Energy ************ Occupation 10.500000");
  EXPECT_EQ(out(), want);
}

TEST_F(Print, ShortHeaders) {
  std::vector<double> c(std::size_t(kNfb) * 3, 0.0);
  c[0] = 0.8;             // orbital 1: O1 s
  c[kNfb + 6] = 0.5;      // orbital 2: H2 second s
  c[2 * kNfb + 2] = 0.3;  // orbital 3: O1 x
  const double occ[3] = {2.0, 1.0, 0.25};
  orbsym.imosym(1) = 0;
  orbsym.imosym(2) = 2;
  orbsym.imosym(3) = 1;
  NUPRTEV(c.data(), 2, 0, occ);
  reptab.nsytyp = 1;
  NUPRTEV(c.data(), 1, 2, occ);
  const std::int32_t ival[3] = {4, -17, 123456};
  NUPRTEV0(c.data(), 2, 1, occ, ival);
  const Lines want = {
      "    1 Orbital  ----------------------------- ",
      "       S",
      "O1   1.00",
      "    2 Orbital Occupation     1.000000  Symmetry  B2      ",
      "       S    S",
      "H2   0.00 0.50",
      "    3 Orbital Occupation     0.250000",
      "       X",
      "O1   0.30",
      "    2 Orbital Occupation     1.000000  -17",
      "       S    S",
      "H2   0.00 0.50",
      "    3 Orbital Occupation     0.250000*****",
      "       X",
      "O1   0.30",
  };
  EXPECT_EQ(out(), want);
}

// ---------------------------------------------------------------------------
// Composition tables

// One atom of nf functions of the given types and true-function map.
void one_atom(const std::vector<int>& typ, const std::vector<int>& ndc, const std::vector<double>& dcn) {
  molsize.natom = 1;
  atlabel.atlab(1) = "C1";
  atshell.naf(1) = static_cast<int>(typ.size());
  atfunc.nast(0) = 0;
  atfunc.nast(1) = static_cast<int>(typ.size());
  basdim.nfb = static_cast<int>(typ.size());
  for (std::size_t h = 1; h <= typ.size(); ++h) {
    bfatom.ibftyp(static_cast<long long>(h)) = typ[h - 1];
    dcntab.ndc(static_cast<long long>(h)) = ndc[h - 1];
    dcntab.dcn(static_cast<long long>(h)) = dcn[h - 1];
  }
}

TEST_F(Print, CompositionLayouts) {
  // s, s, s, x, y, z, xx: one true function each, factor 1.
  one_atom({1, 1, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 1, 1, 1, 1});
  const double thr = sp(0.05);
  struct Case {
    int iflag;
    std::vector<double> v;
    Lines want;
  };
  const Case cases[] = {
      // Populations print as thousandths: 0.7 x 1000.5 = 700.35 -> 700.
      {0, {0, 0, 0.7, 0, 0, 0, 0}, {"       S    S    S", "C1      0    0  700"}},
      {1, {0, 0, 0.7, 0, 0, 0, 0}, {"       S    S    S", "C1   0.00 0.00 0.70"}},
      // The third s above the threshold shows the first two; x and z bring
      // y along, not the other way round.
      {1, {0.01, -0.02, 0.3, 0.2, 0.01, -0.06, 0.04}, {"       S    S    S    X    Z", "C1   0.01-0.02 0.30 0.20-0.06"}},
      {0, {0.01, -0.02, 0.3, 0.2, 0.01, -0.06, 0.04}, {"       S    S    S    X    Z", "C1     10  -20  300  200  -60"}},
      // Widths by the largest value: below 10, 100, and above.
      // 9.99 x 1000.5 = 9994.995, truncated.
      {0, {9.99, 0, 0, 0, 0, 0, 0}, {"       S", "C1   9994"}},
      {1, {9.99, 0, 0, 0, 0, 0, 0}, {"       S", "C1   9.99"}},
      {1, {10.0, 0.25, 0, 0, 0, 0, 0}, {"       S    S", "C1   10.0  0.2"}},
      {0, {99.94, 0, 0, 0, 0, 0, 0.06}, {"       S   XX", "C1   99.9  0.1"}},
      {1, {-100.0, 0, 0, 0, 0, 0, 0.5}, {"       S   XX", "C1  -100.   0."}},
      {1, {0.05, 0, 0, 0, 0, 0, -0.05}, {}},  // at the threshold: not above it
      {0, {0, 0, 0, 0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "iflag " << c.iflag << " v1 " << c.v[0]);
    reopen_out();
    ATPRTEV(1, c.iflag, c.v.data(), thr);
    EXPECT_EQ(out(), c.want);
    // Without the true basis every factor is 1 here: the same table.
    reopen_out();
    ATPRTEV0(1, c.iflag, c.v.data(), thr);
    EXPECT_EQ(out(), c.want);
  }
}

TEST_F(Print, CompositionTrueFunctions) {
  // s (factors 0.5, 0.25: one true function), x, and a second member of x
  // that is not a first member (factor 2).
  one_atom({1, 1, 2, 2}, {1, -1, 2, -2}, {0.5, 0.25, 1.0, 2.0});
  const double v[4] = {0.2, 0.15, 0.4, 0.8};
  ATPRTEV(1, 1, v, sp(0.05));   // first members: 0.2 / 0.5, 0.4 / 1
  ATPRTEV(1, 0, v, sp(0.05));   // whole true functions: 0.35, 1.2
  ATPRTEV0(1, 1, v, sp(0.05));  // every internal function as it is
  const Lines want = {
      "       S    X",          "C1   0.40 0.40",
      "       S    X",          "C1    350 1200",  // the second s adds nothing of its own
      "       S    S    X    X", "C1   0.20 0.15 0.40 0.80",
  };
  EXPECT_EQ(out(), want);
}

// A second member of a true function, before a shown function of its type:
// brought along by the completion, but left out of the true-basis table.
TEST_F(Print, CompositionSkipsLaterMembers) {
  one_atom({2, 2, 2}, {1, -1, 2}, {0.5, 0.5, 1.0});
  const double v[3] = {0.01, 0.01, 0.5};
  ATPRTEV(1, 1, v, sp(0.05));
  ATPRTEV0(1, 1, v, sp(0.05));
  const Lines want = {"       X    X", "C1   0.02 0.50", "       X    X    X", "C1   0.01 0.01 0.50"};
  EXPECT_EQ(out(), want);
}

// All 165 Cartesian components on one atom: eleven blocks of fifteen, each
// function with its own label.
TEST_F(Print, AllComponentTypes) {
  std::vector<int> typ(165), ndc(165);
  std::vector<double> dcn(165, 1.0), v(165);
  for (int k = 1; k <= 165; ++k) {
    typ[k - 1] = k;
    ndc[k - 1] = k;
    v[k - 1] = 0.001 * k;
  }
  one_atom(typ, ndc, dcn);
  ATPRTEV(1, 1, v.data(), 0.0);
  const Lines o = out();
  ASSERT_EQ(o.size(), 22u);
  for (int b = 0; b < 11; ++b) {
    std::string labs = "    ";
    for (int k = 1; k <= 15; ++k) labs += std::string(shaux.cartlab(b * 15 + k).view()) + (k < 15 ? " " : "");
    EXPECT_EQ(o[2 * b], labs);
    EXPECT_EQ(o[2 * b + 1].substr(0, 4), "C1  ");
    EXPECT_EQ(o[2 * b + 1].size(), 4u + 75u);
  }
  EXPECT_EQ(o[1].substr(0, 14), "C1   0.00 0.00");
  EXPECT_EQ(o[21].substr(o[21].size() - 10), " 0.16 0.17");
}

TEST_F(PrintDeath, ComponentTypeBeyondTheTable) {
  one_atom({1, 166}, {1, 2}, {1, 1});
  const double v[2] = {0.5, 0.5};
  fio::flush_all();
  EXPECT_EXIT(ATPRTEV(1, 1, v, 0.05), ::testing::ExitedWithCode(1), "");
  const Lines o = out();
  EXPECT_NE(std::find(o.begin(), o.end(), "  Cartesian component type out of range 1 to 165:          166"), o.end());
}

TEST_F(Print, AtomWithoutFunctions) {
  molsize.natom = 1;
  atshell.naf(1) = 0;
  ATPRTEV(1, 1, nullptr, 0.0);
  ATPRTEV0(1, 0, nullptr, 0.0);
  EXPECT_TRUE(out().empty());
}

// ---------------------------------------------------------------------------
// Coefficient table

TEST_F(Print, CoefficientTableCheckSum) {
  kwopts.ip(99) = 2;
  std::vector<double> c(&kOrbitals[0][0], &kOrbitals[0][0] + 14);
  std::vector<std::int32_t> iw(kNfb);
  TROUT(c.data(), 2, iw.data());
  // True coefficients of orbitals 1 and 2: 0.594/0.6 (the last s member),
  // then x, y, z, s, s.
  double s = 0.0;
  for (int j = 0; j < 2; ++j) {
    const double* o = kOrbitals[j];
    const double t[6] = {o[1] / 0.6, o[2], o[3], o[4], o[5], o[6]};
    for (double x : t) s += x * x;
  }
  char line[64];
  std::snprintf(line, sizeof line, "  sum of all elements**2 =%20.10f", s);
  EXPECT_EQ(out(), (Lines{"", line, ""}));
  EXPECT_EQ(iw, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 2, 2}));
}

// ---------------------------------------------------------------------------
// atom.ig

TEST_F(Print, AtomicOrbitalsFile) {
  molsize.natom = 1;
  atomtab.iatno(1) = 8;
  enrgs.energy(1) = -74.80921234567;
  symflag.isymm = 0;
  hamopt.ihamo2 = 0;
  hamopt.ihamtyp = 0;
  hamopt.irohfu = 0;
  // An earlier, longer file is replaced from its start.
  {
    std::ofstream old(dir_ / "atom.ig");
    for (int k = 0; k < 50; ++k) old << "earlier line " << k << "\n";
  }
  ZPRTOCC(3);
  const Lines ig = read_lines(dir_ / "atom.ig");
  ASSERT_GE(ig.size(), 3u);
  EXPECT_EQ(ig[0], "O           -74.80921234567 hartrees    iter     3");
  EXPECT_EQ(ig[1], "    3    6");
  EXPECT_EQ(ig[2], "    1    2.000000    -20.5500");
  EXPECT_EQ(ig[3], "  0.9900  0.0010  0.0000  0.0020  0.0100 -0.0030");
  EXPECT_EQ(ig.back(), "****");
  EXPECT_EQ(ig.size(), 1u + 1u + 3u * 2u + 1u);
  EXPECT_EQ(out(), (Lines{"  PRTOCC 8           0           0           0           0"}));
}

TEST_F(Print, AtomicOrbitalsFileWithSymmetry) {
  molsize.natom = 1;
  atomtab.iatno(1) = 8;
  symflag.isymm = 8;
  hamopt.ihamo2 = 1;
  hamopt.ihamtyp = 1;
  hamopt.irohfu = 0;
  // Virtual labels 1, 0, 2, 1: label 2 at orbital 6, no 3 or 4.
  ZPRTOCC(1);
  const Lines o = out();
  const Lines want = {"  PRTOCC 8           8           1           1           0",
                      "  IMOSY ",
                      "    1    1    2    1    0    2    1",
                      "  IUSE ",
                      "    6    0    0"};
  EXPECT_EQ(o, want);
  const Lines ig = read_lines(dir_ / "atom.ig");
  ASSERT_EQ(ig.size(), 1u + 1u + 4u * 2u + 1u);
  EXPECT_EQ(ig[8], "    6    0.000000      1.2345");
}

TEST_F(PrintDeath, AtomicOrbitalsOfAMolecule) {
  fio::flush_all();
  EXPECT_EXIT(ZPRTOCC(1), ::testing::ExitedWithCode(1), "");
  const Lines o = out();
  EXPECT_NE(std::find(o.begin(), o.end(), " Can only use prtocc for atomic cases"), o.end());
}

}  // namespace
