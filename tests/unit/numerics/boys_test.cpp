// Boys-function tables and the incomplete gamma function.
#include "main/numerics/boys.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "main/blocks/runtime.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

struct RefEntry {
  int npt, row, col;
  double value;
};
// F_m(T) table entries from mpmath (tests/oracle/boys_ref.py).
const RefEntry kRef[] = {
#include "tests/fixtures/boys_ref.inc"
};

struct Table {
  int npt, nnu;
  std::vector<double> f;
  Table(int npt_, int nnu_) : npt(npt_), nnu(nnu_), f(std::size_t(npt_ + 2) * nnu_, -7.0) {}
  double operator()(int i, int k) const { return f[std::size_t(k - 1) * (npt + 2) + i]; }
};

Table fnu(int npt, int nnu) {
  Table t(npt, nnu);
  FNU(t.f.data(), npt, nnu);
  return t;
}

std::string lines_of(const fio::Items& items) {
  std::string s;
  for (const auto& r : fio::list_directed(items)) s += r + "\n";
  return s;
}

// Runs in a child: unit 6 on a file of the test's own.
class BoysOutput : public ::testing::Test {
 protected:
  void redirect() { dir_.connect_output(); }
  JobDir dir_;
  const std::string out_ = (dir_ / "out").string();
};

using ::testing::ExitedWithCode;

}  // namespace

// ---------------------------------------------------------------------------
// FNU against an independent evaluation of gamma(m + 1/2, T) (mpmath).

TEST(BoysFnu, MatchesIndependentIncompleteGamma) {
  const int nnu = 16;
  std::vector<std::pair<int, Table>> tables;
  for (int npt : {2, 50, 1000}) tables.emplace_back(npt, fnu(npt, nnu));
  double worst = 0.0;
  int checked = 0;
  for (const RefEntry& e : kRef) {
    for (const auto& [npt, t] : tables) {
      if (npt != e.npt) continue;
      const double got = t(e.row, e.col);
      const double rel = std::fabs(got - e.value) / std::fabs(e.value);
      worst = std::max(worst, rel);
      EXPECT_LT(rel, 1e-11) << "npt " << npt << " row " << e.row << " order " << e.col - 1
                            << " got " << got << " want " << e.value;
      ++checked;
    }
  }
  EXPECT_EQ(checked, int(std::size(kRef)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3e", worst);
  RecordProperty("worst_relative_error", buf);
}

TEST(BoysFnu, LimitRowsAreClosedForms) {
  const Table t = fnu(7, 16);
  double gh = std::sqrt(std::numbers::pi) / 2.0;  // Gamma(1/2)/2
  for (int k = 1; k <= 16; ++k) {
    if (k > 1) gh *= k - 1.5;
    EXPECT_NEAR(t(0, k), gh, 1e-15 * gh) << k;
    EXPECT_EQ(t(7, k), 1.0 / (2 * k - 1)) << k;  // F_m(0) = 1/(2m + 1)
    EXPECT_EQ(t(8, k), 1.0 / (2 * k - 1)) << k;
  }
}

TEST(BoysFnu, SingleRowGridHoldsUnscaledValueAtOne) {
  // npt = 2: the only grid row is T = 1, holding F_m(1) itself: order 0 is
  // sqrt(pi)/2 erf(1), the others obey F_m(1) = (2 F_(m+1)(1) + e^-1)/(2m + 1).
  const Table t = fnu(2, 8);
  for (int k = 1; k < 8; ++k)
    EXPECT_NEAR(t(1, k), (2.0 * t(1, k + 1) + std::exp(-1.0)) / (2 * k - 1), 1e-14) << k;
  EXPECT_NEAR(t(1, 1), std::sqrt(std::numbers::pi) / 2.0 * std::erf(1.0), 1e-12);
}

TEST(BoysFnu, OneOrderFillsOnlyItsColumn) {
  std::vector<double> f(std::size_t(5 + 2) * 2, -7.0);
  FNU(f.data(), 5, 1);
  EXPECT_NEAR(f[0], std::sqrt(std::numbers::pi) / 2.0, 1e-16);
  EXPECT_EQ(f[5], 1.0);
  EXPECT_EQ(f[6], 1.0);
  for (int i = 1; i <= 4; ++i) {
    const double t = double(5 - i) / i;
    const double want = t > 1 ? std::sqrt(std::numbers::pi) / 2.0 * std::erf(std::sqrt(t))
                              : std::sqrt(std::numbers::pi) / 2.0 * std::erf(std::sqrt(t)) / std::sqrt(t);
    EXPECT_NEAR(f[i], want, 1e-12 * want) << i;
  }
  for (int i = 7; i < 14; ++i) EXPECT_EQ(f[i], -7.0) << "second column touched at " << i;
}

TEST(BoysFnu, OrderTablesHoldGammaOfHalfIntegers) {
  fnu(3, 16);
  double g = std::sqrt(std::numbers::pi);
  for (int k = 1; k <= 16; ++k) {
    if (k > 1) g *= k - 1.5;
    EXPECT_NEAR(fnutab.gamnu(k), std::tgamma(k - 0.5), 1e-14 * g) << k;
    EXPECT_EQ(fnutab.anu(k), k - 0.5);
  }
}

// ---------------------------------------------------------------------------
// The incomplete gamma routines.

TEST(BoysGamma, SeriesAndFractionAgreeWithClosedForms) {
  // gamma(1/2, x) = sqrt(pi) erf(sqrt x), Gamma(1/2, x) = sqrt(pi) erfc(sqrt x);
  // gamma(1, x) = 1 - e^-x, Gamma(1, x) = e^-x; a = 3/2 by a + 1 = a Gamma(a)
  // less x^a e^-x. Both iterations stop at a relative step of 1e-12; the
  // continued fraction is then good to a few parts in 1e12.
  struct Case { double a, x; };
  const Case cases[] = {{0.5, 1e-8}, {0.5, 0.3}, {0.5, 1.4999}, {0.5, 1.5}, {0.5, 7.0}, {0.5, 40.0},
                        {1.0, 0.7}, {1.0, 2.0}, {1.0, 25.0}, {1.5, 0.1}, {1.5, 2.5}, {1.5, 9.0}};
  const double sqpi = std::sqrt(std::numbers::pi);
  for (const Case& c : cases) {
    const double rx = std::sqrt(c.x);
    double low = 0.0, up = 0.0;
    if (c.a == 0.5) { low = sqpi * std::erf(rx); up = sqpi * std::erfc(rx); }
    if (c.a == 1.0) { low = -std::expm1(-c.x); up = std::exp(-c.x); }
    if (c.a == 1.5) {
      low = sqpi * std::erf(rx) / 2.0 - rx * std::exp(-c.x);
      up = sqpi * std::erfc(rx) / 2.0 + rx * std::exp(-c.x);
    }
    double got = 0.0;
    GAMM(got, c.a, c.x, std::tgamma(c.a));
    EXPECT_NEAR(got, low, 1e-12 * low) << "a " << c.a << " x " << c.x;
    if (c.x >= c.a + 1.0) {
      double upper = 0.0;
      GCFU(upper, c.a, c.x);
      EXPECT_NEAR(upper, up, 5e-12 * up) << "a " << c.a << " x " << c.x;
    } else {
      double series = 0.0;
      GSERU(series, c.a, c.x);
      EXPECT_EQ(series, got);
    }
  }
}

TEST(BoysGamma, ZeroArgumentGivesZero) {
  double r = -1.0;
  GAMM(r, 0.5, 0.0, std::sqrt(std::numbers::pi));
  EXPECT_EQ(r, 0.0);
  r = -1.0;
  GSERU(r, 3.5, 0.0);
  EXPECT_EQ(r, 0.0);
}

TEST(BoysGamma, BoundaryAPlusOneTakesTheFraction) {
  // At x = a + 1 exactly GAMM uses Gamma(a) - GCFU: pass a wrong Gamma(a)
  // and the offset shows up in the result; below it does not.
  double at = 0.0, below = 0.0, upper = 0.0;
  GAMM(at, 0.5, 1.5, 100.0);
  GCFU(upper, 0.5, 1.5);
  EXPECT_EQ(at, 100.0 - upper);
  GAMM(below, 0.5, 1.4999999, 100.0);
  EXPECT_LT(below, 2.0);
}

// ---------------------------------------------------------------------------
// The old table builder: erf approximation, recursions.

TEST(BoysFnuold, AgreesWithFnuToItsApproximation) {
  const int npt = 40, nnu = 4;
  const Table ref = fnu(npt, nnu);
  Table old(npt, nnu);
  kwopts.ip(148) = 0;
  FNUOLD(old.f.data(), npt, nnu);
  for (int k = 1; k <= nnu; ++k) {
    EXPECT_EQ(old(0, k), ref(0, k)) << k;
    EXPECT_EQ(old(npt, k), ref(npt, k)) << k;
    EXPECT_EQ(old(npt + 1, k), ref(npt + 1, k)) << k;
    for (int i = 1; i < npt; ++i) {
      const double t = double(npt - i) / i;
      // The erf approximation is good to 1.5e-7; the upward recursion at
      // T near 1 multiplies it by at most (2m - 1)!!/2^m.
      const double tol = t >= 1.0 ? 2e-7 * (k == 1 ? 1.0 : std::pow(2.5, k - 1)) : 1e-8;
      EXPECT_NEAR(old(i, k), ref(i, k), tol) << "row " << i << " T " << t << " order " << k - 1;
    }
  }
}

TEST_F(BoysOutput, FnuoldCheckPrintAtLevelTwo) {
  redirect();
  kwopts.ip(148) = 2;
  Table old(4, 3);
  FNUOLD(old.f.data(), 4, 3);
  kwopts.ip(148) = 0;
  fio::flush(6);
  std::string want = lines_of(fio::Items(" Fnu table check"));
  want += lines_of(fio::Items(old(0, 1), old(0, 2), old(0, 3)));
  want += lines_of(fio::Items(" above should match these:"));
  double gh = std::sqrt(std::numbers::pi) / 2.0;
  for (int k = 1; k <= 9; ++k) {
    if (k > 1) gh *= k - 1.5;
    want += lines_of(fio::Items(gh, 1.0 / (2 * k - 1)));
  }
  EXPECT_EQ(read_file(out_), want);
  fio::close(6);
}

// ---------------------------------------------------------------------------
// Message-and-stop errors: a free-form line on the output file and a plain
// stop (exit code 0, no reason line); FNU/FNUOLD refusals are fatal.

TEST_F(BoysOutput, SeriesNegativeArgumentStopsPlainly) {
  EXPECT_EXIT({ redirect(); double r; GSERU(r, 0.5, -1.0); std::fprintf(stderr, "returned"); },
              ExitedWithCode(0), "^$");
  EXPECT_EQ(read_file(out_), lines_of(fio::Items(" GSERU : X < 0", -1.0)));
}

TEST_F(BoysOutput, SeriesWithoutConvergenceStopsPlainly) {
  EXPECT_EXIT({ redirect(); double r; GSERU(r, 1.0e6, 1.0e6); }, ExitedWithCode(0), "^$");
  EXPECT_EQ(read_file(out_), lines_of(fio::Items(" GSERU : A too large, ITMAX too small ", 1.0e6, 100)));
}

TEST_F(BoysOutput, FractionWithoutConvergenceStopsPlainly) {
  EXPECT_EXIT({ redirect(); double r; GCFU(r, 1.0e6, 1.0e6 + 1.0); }, ExitedWithCode(0), "^$");
  EXPECT_EQ(read_file(out_), lines_of(fio::Items(" GCFU : A too large, ITMAX too small ", 1.0e6, 100)));
}

TEST_F(BoysOutput, TableRefusals) {
  struct Case {
    bool old;
    int npt, nnu;
    const char* line;
  };
  const Case cases[] = {
      {false, 10, 17, "fnu: nu too large for lmx."},
      {true, 10, 17, "fnu: nu too large for lmx."},
      {true, 10001, 17, "fnu: nu too large for lmx."},
      {true, 10001, 16, "fnu: table larger than largest allowed."},
  };
  for (const Case& c : cases) {
    std::remove(out_.c_str());
    EXPECT_EXIT(
        {
          redirect();
          std::vector<double> f(std::size_t(c.npt + 2) * c.nnu);
          if (c.old) FNUOLD(f.data(), c.npt, c.nnu); else FNU(f.data(), c.npt, c.nnu);
        },
        ExitedWithCode(1), "");
    const std::string out = read_file(out_);
    EXPECT_NE(out.find(lines_of(fio::Items(c.line))), std::string::npos) << out;
    EXPECT_NE(out.find("Reason for exit"), std::string::npos) << out;
  }
}
