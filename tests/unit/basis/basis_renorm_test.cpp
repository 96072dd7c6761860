// The renormalization, which reads single entries of the one-atom overlap
// tables and reuses them for atoms of a repeated basis, against the
// straightforward form kept here as the oracle: whole one-atom tables from
// SINTAB for every atom, summed as the renormalization's steps describe.
// Coefficients and factors must agree bit for bit, on the library's bases
// (general contractions, sp shells, core potentials, repeated and different
// elements, one element in several bases, atoms without functions) and on a
// library written here with f, g and h shells, split pieces (up to three of
// one true function) and two bases that differ in one coefficient only.
// overlap_entries itself is held to the whole table on every atom pair, and
// on tables whose contractions overlap.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "main/basis/basis_decon.hpp"
#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/basis/basis_testing.hpp"

namespace {

using basis_testing::reset;

constexpr int kLd = plimit::nafmx;
constexpr double kUntouched = -7.25;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// A library with what the shipped one lacks: f, g and h shells, general
// contractions (one set of exponents in several contractions), and shell
// lines split into pieces (two or three, of one or more primitives).
const char* kLib = R"(Renormalization tests
BASIS wide 6d
c
s 0 4
  3047.52  0.00183
   457.37  0.01403
   103.95  0.06876
    29.21  0.23218
s 0 4
  3047.52 -0.00040
   457.37 -0.00310
   103.95 -0.01570
    29.21  0.10000
sp 0 2 1
   7.8683 -0.11933  0.06899
   1.8813 -0.16085  0.31642
   0.5442  1.14346  0.74431
d 0 3 1
   2.9  0.25
   1.1  0.6
   0.4  0.35
   0.15 0.2
f 0 2
   1.3  0.4
   0.45 0.7
g 0 1
   0.9  1.0
****
n
s 0 1 1 1
  12.0 0.3
   3.0 0.5
   0.8 0.4
p 0 2
   4.0 0.6
   0.9 0.5
h 0 2
   1.1 0.55
   0.35 0.6
****
o
sp 0 2 2 1
  61.3 -0.031  0.017
  14.2 -0.113  0.094
   4.07 0.161  0.311
   1.31 0.587  0.487
   0.43 0.374  0.291
p 0 2 1 1
  17.3  0.047
   3.85 0.233
   1.05 0.508
   0.28 0.462
d 0 1 2 2
   3.7  0.137
   1.21 0.411
   0.52 0.353
   0.21 0.229
   0.09 0.118
f 0 1 1
   1.4  0.61
   0.5  0.47
****
BASIS twin1
c
s 0 1 1
   3.0  0.4
   0.5  0.7
p 0 1
   0.8  1.0
****
BASIS twin2
c
s 0 1 1
   3.0  0.4
   0.5  0.6
p 0 1
   0.8  1.0
****
)";

struct AtomSpec {
  int z;
  const char* basis;
  int bas = 1;  // 0: an atom without basis functions
};

struct Case {
  const char* what;
  bool own_library;
  std::vector<AtomSpec> atoms;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"cc-pvdz general contractions", false,
       {{32, "cc-pvdz"}, {14, "cc-pvdz"}, {32, "cc-pvdz"}, {6, "cc-pvdz"}, {1, "cc-pvdz", 0}, {1, "cc-pvdz"}}},
      {"6-31g** sp shells", false, {{6, "6-31g**"}, {8, "6-31++g**"}, {1, "6-31g**"}, {1, "6-31g**"}}},
      {"lacvp** core potentials", false, {{42, "lacvp**"}, {6, "lacvp**"}, {42, "lacvp**"}, {6, "lacvp**"}}},
      {"sto-3g", false, {{26, "sto-3g"}, {0, "sto-3g", 0}, {8, "sto-3g"}}},
      {"f g h shells and pieces", true,
       {{6, "wide"}, {7, "wide"}, {6, "wide", 0}, {8, "wide"}, {6, "wide"}, {7, "wide"}, {8, "wide"}}},
      // One element in several bases: no atom may take another's entries.
      {"one element in several bases", false,
       {{6, "cc-pvdz"}, {6, "6-31g**"}, {6, "cc-pvdz"}, {6, "sto-3g"}, {6, "6-31++g**"}}},
      // Bases that differ in one coefficient only.
      {"twins", true, {{6, "twin1"}, {6, "twin2"}, {6, "twin1"}, {6, "twin2"}}},
  };
  return c;
}

class Renorm : public JobTest<::testing::TestWithParam<Case>> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({11});
    reset(kwopts);
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    kwopts.iopt(2) = 0;
    kwopts.iopt(8) = 0;
    basis_testing::reset_basis_tables();
    for (int i = 1; i <= plimit::npa; ++i) ecptab.lpmax(i) = -1;
  }

  // The atoms of c on a line 3 bohr apart, their basis assembled up to the
  // decontraction map.
  void assemble(const Case& c) {
    if (c.own_library)
      dir_.connect_input(11, "wide.lib", kLib);
    else
      ::setenv("FORT11", (source_dir() / "data/default.basis").c_str(), 1);
    molsize.natom = int(c.atoms.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      const AtomSpec& a = c.atoms[std::size_t(i - 1)];
      atomtab.iatno(i) = a.z;
      atomtab.iatbas(i) = a.bas;
      atomtab.iatnuc(i) = a.z > 0 ? 1 : 0;
      atomtab.xyz(i, 1) = 0.3 * i;
      atomtab.xyz(i, 2) = -1.1 + 0.7 * (i % 3);
      atomtab.xyz(i, 3) = 3.0 * i;
      atbasnm.bname(i) = a.basis;
    }
    basis_testing::assemble_to_decon();
    ASSERT_GT(basdim.nfb, 0);
  }

  static AtomTables tables(const double* rcoef) {
    return {plimit::npa, plimit::nsh, atbas.nash.data(), atprim.lash.data(), atprim.nfsh.data(),
            atprim.zash.data(), rcoef, atomtab.xyz.data()};
  }
};

// The straightforward renormalization: the whole one-atom table of every
// atom, its diagonal for the internal norms, all ordered pairs of functions
// of one true function for the true norms.
struct Renormed {
  std::vector<double> rcoef, coef, dcn;
};

Renormed oracle_renorm() {
  Renormed r{std::vector<double>(basfix.rcoef.begin(), basfix.rcoef.end()),
             std::vector<double>(atprim.coef.begin(), atprim.coef.end()), {}};
  const int nfb = basdim.nfb, natom = molsize.natom;
  std::vector<double> s1(std::size_t(nfb) + 1, 0.0), s2(std::size_t(nfb) + 1, 0.0);
  std::vector<double> S(std::size_t(kLd) * kLd, 0.0);
  r.dcn.assign(std::size_t(nfb) + 1, 1.0);
  auto table = [&](int ia) {
    SINTAB(ia, ia, kLd, kLd, S.data(), plimit::npa, plimit::nsh, atbas.nash.data(), atprim.lash.data(),
           atprim.nfsh.data(), atprim.zash.data(), r.rcoef.data(), atomtab.xyz.data());
  };
  auto at = [&](int i, int j) { return S[std::size_t(j - 1) * kLd + std::size_t(i - 1)]; };
  auto prim = [](int k, int ia) { return std::size_t(ia - 1) * plimit::nsh + std::size_t(k - 1); };
  auto t = [](int f) { return std::size_t(std::abs(dcntab.ndc(f))); };

  for (int ia = 1; ia <= natom; ++ia) {
    if (atomtab.iatbas(ia) == 0) continue;
    table(ia);
    for (int i = 1; i <= atshell.naf(ia); ++i) s1[std::size_t(atfunc.nast(ia - 1) + i)] += at(i, i);
  }
  for (int f = 1; f <= nfb; ++f) r.dcn[std::size_t(f)] = r.dcn[std::size_t(f)] * std::sqrt(s1[std::size_t(f)]);
  for (int ia = 1; ia <= natom; ++ia)
    for (int k = 1; k <= atbas.nash(ia); ++k) {
      const double d = std::sqrt(s1[std::size_t(atprim.nfsh(k, ia) + 1)]);
      r.rcoef[prim(k, ia)] = r.rcoef[prim(k, ia)] / d;
      r.coef[prim(k, ia)] = r.coef[prim(k, ia)] / d;
    }
  for (int ia = 1; ia <= natom; ++ia) {
    if (atomtab.iatbas(ia) == 0) continue;
    table(ia);
    const int f0 = atfunc.nast(ia - 1), n = atshell.naf(ia);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (t(f0 + i) == t(f0 + j))
          s2[t(f0 + i)] += at(i, j) * r.dcn[std::size_t(f0 + i)] * r.dcn[std::size_t(f0 + j)];
  }
  for (int f = 1; f <= nfb; ++f) r.dcn[std::size_t(f)] = r.dcn[std::size_t(f)] / std::sqrt(s2[t(f)]);
  return r;
}

TEST_P(Renorm, CoefficientsAndFactorsAreThoseOfTheWholeTables) {
  const Case& c = GetParam();
  assemble(c);
  const Renormed want = oracle_renorm();
  RENORM();
  int pieces = 0;
  for (int f = 1; f <= basdim.nfb; ++f) {
    SCOPED_TRACE(f);
    pieces += dcntab.ndc(f) < 0;
    EXPECT_EQ(bits(dcntab.dcn(f)), bits(want.dcn[std::size_t(f)]));
  }
  for (int ia = 1; ia <= molsize.natom; ++ia)
    for (int k = 1; k <= atbas.nash(ia); ++k) {
      SCOPED_TRACE(testing::Message() << "atom " << ia << " primitive " << k);
      const std::size_t p = std::size_t(ia - 1) * plimit::nsh + std::size_t(k - 1);
      EXPECT_EQ(bits(basfix.rcoef(k, ia)), bits(want.rcoef[p]));
      EXPECT_EQ(bits(atprim.coef(k, ia)), bits(want.coef[p]));
    }
  // The own library's pieces make true functions of several internal ones,
  // so that the pairs off the diagonal are summed too.
  if (c.own_library) {
    EXPECT_GT(pieces, 0);
  }
}

// Every entry of every atom pair's table (ia and ib may differ, and the
// atoms may be the same or different elements), asked for at once and
// out of order, with entries outside the atoms' functions.
TEST_P(Renorm, EntriesAreTheWholeTablesEntriesOnEveryAtomPair) {
  assemble(GetParam());
  const AtomTables t = tables(basfix.rcoef.data());
  const int natom = molsize.natom;
  for (int ia = 1; ia <= natom; ++ia)
    for (int ib = 1; ib <= natom; ++ib) {
      SCOPED_TRACE(testing::Message() << "atoms " << ia << " " << ib);
      std::vector<double> s(std::size_t(kLd) * kLd, kUntouched);
      overlap_tables(ia, t, ib, t, kLd, s.data());
      const int na = atbas.nash(ia) > 0 ? atom_function_count(ia, t) : 0;
      const int nb = atbas.nash(ib) > 0 ? atom_function_count(ib, t) : 0;
      std::vector<std::pair<int, int>> ij;
      for (int i = na; i >= 1; --i)
        for (int j = 1; j <= nb; ++j) ij.emplace_back(i, j);
      ij.emplace_back(na + 1, 1);
      ij.emplace_back(1, nb + 1);
      ij.emplace_back(0, 0);
      if (na > 0 && nb > 0) ij.emplace_back(na, nb);  // asked twice
      std::vector<double> v(ij.size(), kUntouched);
      overlap_entries(ia, t, ib, t, ij, v);
      for (std::size_t e = 0; e < ij.size(); ++e) {
        const auto [i, j] = ij[e];
        const bool inside = i >= 1 && i <= na && j >= 1 && j <= nb;
        const double want = inside ? s[std::size_t(j - 1) * kLd + std::size_t(i - 1)] : 0.0;
        ASSERT_EQ(bits(v[e]), bits(want)) << i << " " << j;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, Renorm, ::testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& p) {
                           std::string s;
                           for (const char ch : std::string(p.param.what))
                             s += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return s;
                         });

// Tables the assembly never makes: contractions whose functions overlap
// (a d contraction placed over the s and p of its atom, an s primitive
// placed inside the p block). Each entry still takes the terms of exactly
// the primitives that the whole table adds into it, in the same order.
TEST(OverlapEntries, ContractionsThatOverlapStillGiveTheTablesEntries) {
  PREPL();
  constexpr int kAt = 3, kPr = 8;
  std::array<std::int32_t, kAt> nash{6, 4, 0};
  std::array<std::int32_t, kAt * kPr> lash{}, nfsh{};
  std::array<double, kAt * kPr> zash{}, rcoef{};
  std::array<double, kAt * 3> xyz{0.1, 1.4, -0.5, -0.3, 0.2, 0.9, 2.0, -1.0, 0.4};
  auto put = [&](int ia, int k, int l, int f, double z, double c) {
    const std::size_t p = std::size_t(ia - 1) * kPr + std::size_t(k - 1);
    lash[p] = l;
    nfsh[p] = f;
    zash[p] = z;
    rcoef[p] = c;
  };
  // Atom 1: s (2 primitives, function 1), p (2, functions 2-4), and a d
  // contraction of 2 primitives over functions 1-6.
  put(1, 1, 1, 0, 5.0, 0.7);
  put(1, 2, 1, 0, 1.2, 0.4);
  put(1, 3, 2, 1, 3.0, 0.9);
  put(1, 4, 2, 1, 0.6, 0.5);
  put(1, 5, 3, 0, 2.2, 0.8);
  put(1, 6, 3, 0, 0.7, 0.3);
  // Atom 2: p at functions 1-3, an s primitive inside it at function 2,
  // and two f primitives, one over functions 1-10, one over 4-13.
  put(2, 1, 2, 0, 4.1, 0.6);
  put(2, 2, 1, 1, 2.5, 0.45);
  put(2, 3, 4, 0, 1.9, 0.75);
  put(2, 4, 4, 3, 0.5, 0.35);
  const AtomTables t{kAt, kPr, nash.data(), lash.data(), nfsh.data(), zash.data(), rcoef.data(), xyz.data()};
  for (int ia = 1; ia <= kAt; ++ia)
    for (int ib = 1; ib <= kAt; ++ib) {
      SCOPED_TRACE(testing::Message() << "atoms " << ia << " " << ib);
      std::vector<double> s(std::size_t(kLd) * kLd, kUntouched);
      overlap_tables(ia, t, ib, t, kLd, s.data());
      const int na = nash[std::size_t(ia - 1)] > 0 ? atom_function_count(ia, t) : 0;
      const int nb = nash[std::size_t(ib - 1)] > 0 ? atom_function_count(ib, t) : 0;
      std::vector<std::pair<int, int>> ij;
      for (int j = 1; j <= nb; ++j)
        for (int i = 1; i <= na; ++i) ij.emplace_back(i, j);
      std::vector<double> v(ij.size(), kUntouched);
      overlap_entries(ia, t, ib, t, ij, v);
      for (std::size_t e = 0; e < ij.size(); ++e) {
        const auto [i, j] = ij[e];
        ASSERT_EQ(bits(v[e]), bits(s[std::size_t(j - 1) * kLd + std::size_t(i - 1)])) << i << " " << j;
      }
    }
}

}  // namespace
