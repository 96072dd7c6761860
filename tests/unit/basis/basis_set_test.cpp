// Per-atom basis assembly: repeats of a basis name and element copied, not
// read again (canonical name and ECP included); atoms without basis
// functions; ECP charges and the ECP count line; the d-function choice; the
// exponent order check; the limits of 5000 functions and 62 per atom; the
// per-atom counts and offsets. On tables filled by hand: the copy, the sp
// pairing and its break, the normalization against the closed form and a
// quadrature, the per-function MGVB factors and their print, and the
// bond-frame rotation switch.
#include "main/basis/basis_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using Ints = std::vector<std::int32_t>;

template <class T>
void zero(T& block) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(static_cast<void*>(&block), 0, sizeof block);
}

struct Atom {
  int z;
  std::string name;
  int bas = 1;
  int real = 1;
};

// A shell filled by hand: type code, exponents, coefficient of every
// primitive and MGVB factors (one per primitive, or one for all).
struct Shell {
  int l;
  std::vector<double> z;
  std::vector<double> mgvb = {1.0};
};

int nfn(int l) { return l * (l + 1) / 2; }

// The molecule, with nuclear charges that BASISET must either set or leave.
void set_atoms(const std::vector<Atom>& atoms) {
  molsize.natom = static_cast<int>(atoms.size());
  for (int i = 1; i <= static_cast<int>(atoms.size()); ++i) {
    const Atom& a = atoms[std::size_t(i - 1)];
    atomtab.iatno(i) = a.z;
    atomtab.iatbas(i) = a.bas;
    atomtab.iatnuc(i) = a.real;
    atomtab.ichg(i) = -77;
    atomtab.charge(i) = -77.25;
    atbasnm.bname(i) = a.name;
  }
}

// Atom ia's primitives from its shells, jcont worked out here; naf and the
// molecule's nfb follow.
void put_atom(int ia, const std::vector<Shell>& shells) {
  int k = 0, naf = 0;
  for (const Shell& s : shells) {
    const int head = k + 1;
    for (std::size_t j = 0; j < s.z.size(); ++j) {
      ++k;
      atprim.lash(k, ia) = s.l;
      atprim.zash(k, ia) = s.z[j];
      atprim.coef(k, ia) = 0.5 + 0.1 * double(k);
      atprim.jcont(k, ia) = j == 0 ? int(s.z.size()) : -head;
      basloc.smgvb(k, ia) = s.mgvb.size() == 1 ? s.mgvb[0] : s.mgvb[j];
    }
    naf += nfn(s.l);
  }
  atbas.nash(ia) = k;
  atshell.naf(ia) = naf;
  molsize.natom = std::max(molsize.natom, ia);
  basdim.nfb = 0;
  for (int i = 1; i <= molsize.natom; ++i) basdim.nfb += atshell.naf(i);
}

Ints column(const auto& table, int ia, int n) {
  Ints v;
  for (int k = 1; k <= n; ++k) v.push_back(table(k, ia));
  return v;
}

class BasisSet : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({11});
    kwopts.ip(1) = 1;
    kwopts.ip(6) = 1;
    kwopts.ip(27) = 1;
    kwopts.iopt(8) = 0;
    gsssrc.idecon = gsssrc.nosuper = gsssrc.numd = 0;
    molsize.natom = 0;
    zero(atomtab);
    zero(atprim);
    zero(basloc);
    zero(basfix);
    zero(ecptab);
    zero(ecpterm);
    zero(atbas);
    zero(atshell);
    zero(atfunc);
    zero(basdim);
    zero(shcnt);
    zero(pairscr);
    for (int i = 1; i <= plimit::npa; ++i) {
      atbasnm.bname(i) = "";
      ecptab.lpmax(i) = -1;
    }
  }
  void library(const std::string& text) { dir_.connect_input(11, "basis.lib", text); }
  Lines out() { return dir_.lines(); }
  int count(const std::string& text) {
    int n = 0;
    for (const std::string& l : out()) n += l.find(text) != std::string::npos;
    return n;
  }
};
using BasisSetDeath = BasisSet;

// ---------------------------------------------------------------------------
// Repeats: which earlier atom an atom copies (no library read needed).

struct RepeatCase {
  const char* what;
  std::vector<Atom> atoms;
  Ints icopy;
};

TEST_F(BasisSet, RepeatsNeedTheSameNameAndElementOnAnAtomWithBasis) {
  const std::vector<RepeatCase> cases = {
      {"same name and element", {{6, "x"}, {6, "x"}, {6, "x"}}, {0, 1, 2}},
      {"other element", {{6, "x"}, {1, "x"}, {6, "x"}}, {0, 0, 1}},
      {"other name", {{6, "x"}, {6, "y"}, {6, "x"}, {6, "y"}}, {0, 0, 1, 2}},
      {"names differ in case", {{6, "x"}, {6, "X"}}, {0, 0}},
      {"names differ late", {{6, "abcdefghijklmnop"}, {6, "abcdefghijklmnoq"}}, {0, 0}},
      // An atom without basis functions is never read, so nothing is copied
      // from it.
      {"source without basis", {{6, "x", 0}, {6, "x"}, {6, "x"}}, {0, 0, 2}},
  };
  std::string lib;
  for (const char* name : {"x", "y", "abcdefghijklmnop", "abcdefghijklmnoq"})
    lib += std::string("BASIS ") + name + "\nc\ns 0 1\n 1.0 1.0\n****\nh\ns 0 1\n 1.0 1.0\n****\n";
  library(lib);
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.what);
    set_atoms(c.atoms);
    BASISET();
    Ints got;
    for (int i = 1; i <= molsize.natom; ++i) got.push_back(basloc.icopy(i));
    EXPECT_EQ(got, c.icopy);
  }
}

TEST_F(BasisSet, AtomsWithoutBasisGetNothingAndKeepTheirCharges) {
  set_atoms({{6, "x", 0}, {26, "x", 0, 0}});
  atprim.zash(1, 1) = 0.01;  // left from an earlier job: not an exponent of the atom
  ecptab.lpcor(1) = 4;
  ecptab.lpmax(1) = 2;
  ecptab.iecp = 1;
  gsssrc.numd = 0;
  BASISET();
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(atbas.nash(i), 0);
    EXPECT_EQ(atshell.naf(i), 0);
    EXPECT_EQ(pairscr.expmin(i), 1.0e9);
    EXPECT_EQ(ecptab.lpcor(i), 0);
    EXPECT_EQ(ecptab.lpmax(i), -1);
    EXPECT_EQ(atomtab.ichg(i), -77);
    EXPECT_EQ(atomtab.charge(i), -77.25);
  }
  EXPECT_EQ(ecptab.iecp, 0);
  EXPECT_EQ(basdim.nfb, 0);
  EXPECT_EQ(gsssrc.numd, 6);  // nothing read: six d functions
  EXPECT_EQ(count("ECP"), 0);
}

TEST_F(BasisSet, StepTimeIsReportedUnderItsLabel) {
  kwopts.ip(6) = 3;
  set_atoms({{6, "x", 0}});
  BASISET();
  const Lines o = out();
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].rfind("  cpu seconds-   basis-set  user:", 0), 0u) << o[0];
}

// ---------------------------------------------------------------------------
// The copy, on tables filled by hand.

TEST_F(BasisSet, CopyTakesPrimitivesAndEcpTermsOfTheSource) {
  put_atom(2, {{1, {4.0, 1.0}}, {3, {0.8}}, {2, {0.3}}});
  atbasnm.bname(2) = "srcbas";
  for (int k = 1; k <= 4; ++k) {
    basloc.kss(k, 2) = 10 + k;
    basloc.iftru(k, 2) = 20 + k;
    basloc.smgvb(k, 2) = 1.0 + 0.01 * k;
  }
  ecptab.lpmax(2) = 2;
  ecptab.lpcor(2) = 10;
  const Ints nlp = {1, 2, 1};
  for (int p = 1; p <= 3; ++p) ecptab.nlp(p, 2) = nlp[std::size_t(p - 1)];
  for (int t = 1; t <= 4; ++t) {
    ecpterm.ecpexp(t, 2) = 1.5 * t;
    ecpterm.ecpcof(t, 2) = -2.5 * t;
    ecpterm.ecppow(t, 2) = t % 3;
  }
  // What the destination held before.
  for (int k = 1; k <= 6; ++k) atprim.zash(k, 5) = 99.0;
  for (int t = 1; t <= 6; ++t) ecpterm.ecpexp(t, 5) = 99.0;
  ecptab.nlp(4, 5) = 9;

  COPYBS(2, 5);
  EXPECT_EQ(atbasnm.bname(5), "srcbas");
  EXPECT_EQ(atbas.nash(5), 4);
  EXPECT_EQ(atshell.naf(5), 1 + 6 + 3);
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(atprim.lash(k, 5), atprim.lash(k, 2));
    EXPECT_EQ(atprim.zash(k, 5), atprim.zash(k, 2));
    EXPECT_EQ(atprim.coef(k, 5), atprim.coef(k, 2));
    EXPECT_EQ(atprim.jcont(k, 5), atprim.jcont(k, 2));
    EXPECT_EQ(basloc.smgvb(k, 5), basloc.smgvb(k, 2));
    EXPECT_EQ(basloc.kss(k, 5), 10 + k);
    EXPECT_EQ(basloc.iftru(k, 5), 20 + k);
  }
  EXPECT_EQ(atprim.zash(5, 5), 99.0);  // only the source's primitives
  EXPECT_EQ(ecptab.lpmax(5), 2);
  EXPECT_EQ(ecptab.lpcor(5), 10);
  EXPECT_EQ(column(ecptab.nlp, 5, 4), (Ints{1, 2, 1, 9}));
  for (int t = 1; t <= 4; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(ecpterm.ecpexp(t, 5), 1.5 * t);
    EXPECT_EQ(ecpterm.ecpcof(t, 5), -2.5 * t);
    EXPECT_EQ(ecpterm.ecppow(t, 5), t % 3);
  }
  EXPECT_EQ(ecpterm.ecpexp(5, 5), 99.0);  // the four terms of the three projections only
}

TEST_F(BasisSet, CopyWithoutEcpLeavesTheTermsAlone) {
  put_atom(1, {{1, {2.0}}});
  ecptab.lpmax(1) = -1;
  ecptab.lpcor(1) = 0;
  ecptab.lpmax(3) = 1;
  ecptab.lpcor(3) = 2;
  ecptab.nlp(1, 3) = 5;
  ecpterm.ecpexp(1, 3) = 7.0;
  COPYBS(1, 3);
  EXPECT_EQ(ecptab.lpmax(3), -1);
  EXPECT_EQ(ecptab.lpcor(3), 0);
  EXPECT_EQ(ecptab.nlp(1, 3), 5);
  EXPECT_EQ(ecpterm.ecpexp(1, 3), 7.0);
}

// ---------------------------------------------------------------------------
// sp pairing.

struct IshlCase {
  const char* what;
  int nosuper;
  std::vector<std::vector<Shell>> atoms;
  std::vector<Ints> ishl;
};

class Ishl : public BasisSet, public ::testing::WithParamInterface<IshlCase> {};

TEST_P(Ishl, Pairs) {
  const IshlCase& c = GetParam();
  // Columns of 12 primitives; every entry starts as junk.
  constexpr int ld = 12;
  const int natom = int(c.atoms.size());
  const std::size_t size = std::size_t(ld * natom);
  Ints nash(std::size_t(natom), 0), lash(size, 0), jcont(size, 0), ishl(size, 77);
  std::vector<double> zash(size, 0.0);
  for (int i = 0; i < natom; ++i) {
    int k = 0;
    for (const Shell& s : c.atoms[std::size_t(i)]) {
      const int head = k + 1;
      for (std::size_t j = 0; j < s.z.size(); ++j, ++k) {
        lash[std::size_t(i * ld + k)] = s.l;
        zash[std::size_t(i * ld + k)] = s.z[j];
        jcont[std::size_t(i * ld + k)] = j == 0 ? int(s.z.size()) : -head;
      }
    }
    nash[std::size_t(i)] = k;
  }
  SETISHL(c.nosuper, natom, ld, nash.data(), lash.data(), jcont.data(), zash.data(), ishl.data());
  for (int i = 0; i < natom; ++i) {
    SCOPED_TRACE(i + 1);
    const int n = nash[std::size_t(i)];
    EXPECT_EQ(Ints(ishl.begin() + i * ld, ishl.begin() + i * ld + n), c.ishl[std::size_t(i)]);
    for (int k = n; k < ld; ++k) EXPECT_EQ(ishl[std::size_t(i * ld + k)], 77) << "beyond the primitives";
  }
}

const double kA = 5.0, kB = 1.2, kC = 0.3;

INSTANTIATE_TEST_SUITE_P(
    BasisSet, Ishl,
    ::testing::Values(
        IshlCase{"sp shell", 0, {{{1, {kA, kB, kC}}, {2, {kA, kB, kC}}}}, {{3, 3, 3, -1, -1, -1}}},
        IshlCase{"nosuper 1", 1, {{{1, {kA, kB, kC}}, {2, {kA, kB, kC}}}}, {{0, 0, 0, 0, 0, 0}}},
        IshlCase{"nosuper 2 pairs", 2, {{{1, {kA, kB, kC}}, {2, {kA, kB, kC}}}}, {{3, 3, 3, -1, -1, -1}}},
        IshlCase{"two uncontracted sp shells", 0, {{{1, {kA}}, {2, {kA}}, {1, {kB}}, {2, {kB}}}}, {{1, -1, 1, -1}}},
        // A later p shell repeating the head exponent takes the head's
        // pairing: the s contraction and every p primitive it was paired
        // with lose their pairing.
        IshlCase{"p shell breaks the head", 0, {{{1, {kA, kB, kC}}, {2, {kA, kB, kC}}, {2, {kA, 0.1}}}}, {{0, 0, 0, 0, 0, 0, 0, 0}}},
        IshlCase{"p shell breaks a later primitive", 0, {{{1, {kA, kB, kC}}, {2, {kA, kB, kC}}, {2, {kB, 0.1}}}},
                 {{0, 0, 0, 0, 0, 0, 0, 0}}},
        // The sp shell stays paired; the s shell before it, whose exponent
        // the sp p part repeats two places away, does not.
        IshlCase{"s shell before an sp shell", 0, {{{1, {kB}}, {1, {kB}}, {2, {kB}}}}, {{0, 1, -1}}},
        IshlCase{"p not directly behind", 0, {{{1, {kC}}, {3, {0.5}}, {2, {kC}}}}, {{0, 0, 0}}},
        IshlCase{"p contraction of another size", 0, {{{1, {kA, kB}}, {2, {kA, kB, kC}}}}, {{0, 0, 0, 0, 0}}},
        IshlCase{"equal exponents in an sp shell", 0, {{{1, {kB, kB}}, {2, {kB, kB}}}}, {{0, 0, 0, 0}}},
        IshlCase{"p before s", 0, {{{2, {kA}}, {1, {kA}}}}, {{0, 0}}},
        IshlCase{"within the tolerance", 0, {{{1, {1.0}}, {2, {1.0 + 0.99e-8}}}}, {{1, -1}}},
        IshlCase{"outside the tolerance", 0, {{{1, {1.0}}, {2, {1.0 + 1.01e-8}}}}, {{0, 0}}},
        IshlCase{"atoms apart", 0, {{{1, {kA}}, {3, {kB}}}, {{2, {kA}}, {1, {kB}}, {2, {kB}}}}, {{0, 0}, {0, 1, -1}}}),
    [](const auto& info) {
      std::string s = info.param.what;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

// ---------------------------------------------------------------------------
// The bond-frame rotation switch.

struct BugCase {
  const char* what;
  std::vector<std::vector<Shell>> atoms;
  int iopt8;
  int after;
  Ints counts;  // ndcon, natd, natf, natg, nfcon
};

TEST_F(BasisSet, RotationSwitchIsClearedForContractedDOrFOrHigherShells) {
  const std::vector<double> two = {2.0, 0.5}, one = {0.7};
  const std::vector<BugCase> cases = {
      {"contracted d and a second d", {{{1, {3.0}}, {3, two}, {3, one}}}, 1, 0, {1, 2, 0, 0, 0}},
      {"uncontracted d only", {{{3, {2.0}}, {3, one}}}, 1, 1, {0, 2, 0, 0, 0}},
      {"one contracted d", {{{3, two}}}, 1, 1, {1, 1, 0, 0, 0}},
      {"d shells on two atoms", {{{3, two}}, {{3, one}}}, 1, 0, {1, 2, 0, 0, 0}},
      {"uncontracted f", {{{4, one}}}, 1, 0, {0, 0, 1, 0, 0}},
      {"contracted f", {{{4, two}}}, 1, 0, {0, 0, 1, 0, 1}},
      {"g counts as d too", {{{5, one}}}, 1, 0, {0, 1, 0, 1, 0}},
      {"s and p only", {{{1, two}, {2, two}}}, 1, 1, {0, 0, 0, 0, 0}},
      {"switch off", {{{4, one}}}, 0, 0, {}},
      {"switch 2 is left", {{{4, one}}}, 2, 2, {}},
  };
  kwopts.ip(27) = 3;
  for (const BugCase& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.connect_output();
    molsize.natom = 0;
    for (int i = 1; i <= int(c.atoms.size()); ++i) put_atom(i, c.atoms[std::size_t(i - 1)]);
    molsize.natom = int(c.atoms.size());
    kwopts.iopt(8) = c.iopt8;
    AVOIDBUG();
    EXPECT_EQ(kwopts.iopt(8), c.after);
    Lines want;
    if (!c.counts.empty()) {
      std::string l = "  ndcon,natd,natf,natg,nfcon ";
      for (int v : c.counts) l += "           " + std::to_string(v);
      want.push_back(l);
    }
    want.push_back("  iopt(8)            " + std::to_string(c.after));
    EXPECT_EQ(out(), want);
  }
}

TEST_F(BasisSet, RotationSwitchPrintsNothingAtLowPrintLevel) {
  put_atom(1, {{4, {1.0}}});
  kwopts.iopt(8) = 1;
  kwopts.ip(27) = 2;
  AVOIDBUG();
  EXPECT_EQ(kwopts.iopt(8), 0);
  EXPECT_TRUE(out().empty());
}

// ---------------------------------------------------------------------------
// FIXBASIS on tables filled by hand.

// (2L-1)!!
double dfact(int L) {
  double f = 1.0;
  for (int k = 2 * L - 1; k > 1; k -= 2) f *= k;
  return f;
}

// Simpson's rule for the integral of x^p exp(-q x^2) over the real line.
double gauss_moment(int p, double q) {
  const double h = 10.0 / std::sqrt(q);
  const int n = 4000;
  const double dx = 2.0 * h / n;
  double s = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double x = -h + i * dx;
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
    s += w * std::pow(x, p) * std::exp(-q * x * x);
  }
  return s * dx / 3.0;
}

TEST_F(BasisSet, NormalizedCoefficientsMatchTheClosedFormAndAQuadrature) {
  const std::vector<double> zetas = {0.3, 1.7, 12.5};
  std::vector<Shell> shells;
  for (int l = 1; l <= 5; ++l) shells.push_back({l, zetas});
  put_atom(1, shells);
  FIXBASIS();
  const double pi = std::acos(-1.0);
  for (int k = 1; k <= atbas.nash(1); ++k) {
    const int L = atprim.lash(k, 1) - 1;
    const double z = atprim.zash(k, 1);
    SCOPED_TRACE("L " + std::to_string(L) + " zeta " + std::to_string(z));
    const double norm = std::pow(2.0 * z / pi, 0.75) * std::pow(4.0 * z, 0.5 * L) / std::sqrt(dfact(L));
    const double r = basfix.rcoef(k, 1);
    EXPECT_NEAR(r, atprim.coef(k, 1) * norm, 1e-13 * std::fabs(r));
    // <x^L e^(-z r^2) | x^L e^(-z r^2)> times the normalization squared is 1.
    const double n = r / atprim.coef(k, 1);
    const double s = gauss_moment(0, 2.0 * z);
    EXPECT_NEAR(n * n * gauss_moment(2 * L, 2.0 * z) * s * s, 1.0, 1e-9);
  }
}

TEST_F(BasisSet, FixBasisBuildsPairingOffsetsAndScaleFactors) {
  put_atom(1, {{1, {3.0, 0.5}}, {2, {3.0, 0.5}}, {1, {0.1}}});
  put_atom(2, {{3, {0.8}, {1.5}}, {1, {2.0}}});
  FIXBASIS();
  EXPECT_EQ(column(atprim.ishl, 1, 5), (Ints{2, 2, -1, -1, 0}));
  EXPECT_EQ(column(atprim.ishl, 2, 2), (Ints{0, 0}));
  // Functions before each contraction, counted through the whole basis.
  EXPECT_EQ(column(atprim.nfsh, 1, 5), (Ints{0, 0, 1, 1, 4}));
  EXPECT_EQ(column(atprim.nfsh, 2, 2), (Ints{5, 11}));
  EXPECT_EQ(basdim.nfb, 12);
  EXPECT_EQ(basfix.imgvb, 1);
  std::vector<double> f;
  for (int i = 1; i <= 12; ++i) f.push_back(basfix.fmgvb(i));
  EXPECT_EQ(f, (std::vector<double>{1, 1, 1, 1, 1, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1}));
  EXPECT_EQ(out(), (Lines{"  MGVB ",
                          "  1.000000  1.000000  1.000000  1.000000  1.000000  1.500000  1.500000  1.500000",
                          "  1.500000  1.500000  1.500000  1.000000"}));
}

TEST_F(BasisSet, ScaleFactorOfTheLastPrimitiveOfAContractionHolds) {
  put_atom(1, {{2, {3.0, 1.0}, {2.0, 0.5}}});
  FIXBASIS();
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(basfix.fmgvb(i), 0.5);
  EXPECT_EQ(basfix.imgvb, 1);
}

TEST_F(BasisSet, ScaleFactorsWithinTheThresholdAreNotAnnounced) {
  struct Case {
    double s;
    int imgvb;
  };
  for (const Case& c : {Case{1.0, 0}, Case{1.0 + 0.99e-6, 0}, Case{1.0 - 0.99e-6, 0}, Case{1.0 + 1.01e-6, 1},
                        Case{1.0 - 1.01e-6, 1}}) {
    SCOPED_TRACE(c.s - 1.0);
    dir_.connect_output();
    put_atom(1, {{1, {1.0}, {c.s}}});
    basfix.fmgvb(2) = 7.0;  // beyond nfb: untouched
    FIXBASIS();
    EXPECT_EQ(basfix.imgvb, c.imgvb);
    EXPECT_EQ(basfix.fmgvb(1), c.s);
    EXPECT_EQ(basfix.fmgvb(2), 7.0);
    EXPECT_EQ(out().empty(), c.imgvb == 0);
  }
}

TEST_F(BasisSet, FixBasisHonoursNosuper) {
  put_atom(1, {{1, {3.0}}, {2, {3.0}}});
  gsssrc.nosuper = 1;
  FIXBASIS();
  EXPECT_EQ(column(atprim.ishl, 1, 2), (Ints{0, 0}));
}

// ---------------------------------------------------------------------------
// Through the library reader.

const char* kLib = R"(Basis sets of the assembly tests
BASIS cbas alias 6d
c
s 0 3
  71.6168370  0.15432897
  13.0450960  0.53532814
   3.5305122  0.44463454
sp 0 2 1
   2.9412494 -0.09996723  0.15591627
   0.6834831  0.39951283  0.60768372
   0.2222899  0.70011547  0.39195739
d 0 1
   0.8  1.0
****
h
s 0 3
   3.42525091 0.15432897
   0.62391373 0.53532814
   0.16885540 0.44463454
****
BASIS hbas
h
s 0 2
   5.0 0.4
   0.5 0.6
****
c
s 0 1 mgvb 1.5
   1.0 1.0
****
BASIS febas ecp
fe
s 0 2
  5.0 0.5
  1.0 0.5
p 0 1
  0.9 1.0
****
fe 3 10
f
2 1.0 -10.0
s
2 2.0 30.0
1 3.0 -5.0
p
2 4.0 20.0
d
2 5.0 10.0
****
)";

TEST_F(BasisSet, RepeatedNameAndElementIsReadOnce) {
  library(kLib);
  kwopts.ip(27) = 3;
  set_atoms({{6, "alias"}, {6, "alias"}});
  BASISET();
  // One read, under the name as given; the copy has the canonical name.
  EXPECT_EQ(count(" bases "), 1);
  EXPECT_EQ(out().at(0), "  bases            1     alias           ");
  EXPECT_EQ(basloc.icopy(2), 1);
  EXPECT_EQ(atbasnm.bname(1), "cbas");
  EXPECT_EQ(atbasnm.bname(2), "cbas");
  ASSERT_EQ(atbas.nash(1), 10);
  EXPECT_EQ(atbas.nash(2), 10);
  EXPECT_EQ(column(atprim.lash, 1, 10), (Ints{1, 1, 1, 1, 1, 2, 2, 1, 2, 3}));
  EXPECT_EQ(column(atprim.jcont, 1, 10), (Ints{3, -1, -1, 2, -4, 2, -6, 1, 1, 1}));
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(atprim.zash(k, 2), atprim.zash(k, 1));
    EXPECT_EQ(atprim.coef(k, 2), atprim.coef(k, 1));
    EXPECT_EQ(atprim.jcont(k, 2), atprim.jcont(k, 1));
    EXPECT_EQ(atprim.lash(k, 2), atprim.lash(k, 1));
  }
  // s 1 + sp (4 + 4) + d 6 per atom.
  EXPECT_EQ(atshell.naf(1), 15);
  EXPECT_EQ(atshell.naf(2), 15);
  EXPECT_EQ(basdim.nfb, 30);
  EXPECT_EQ(atfunc.nast(0), 0);
  EXPECT_EQ(atfunc.nast(1), 15);
  EXPECT_EQ(atfunc.nast(2), 30);
  EXPECT_EQ(shcnt.mxnaf, 15);
  EXPECT_EQ(basdim.nbasx(4), 30);
  EXPECT_EQ(basdim.nbasx(5), 30);
  EXPECT_EQ(orbcnt.nvirt, 30);
  EXPECT_EQ(orbcnt.norb, 30);
  EXPECT_EQ(atbas.nash1(2), 10);
  EXPECT_EQ(atbas.nash2(2), 10);
  EXPECT_EQ(pairscr.expmin(1), 0.2222899);
  EXPECT_EQ(atomtab.ichg(1), 6);
  EXPECT_EQ(atomtab.charge(2), 6.0);
  EXPECT_EQ(gsssrc.numd, 6);
}

TEST_F(BasisSet, CopiedAtomsCarryScaleFactorsReadOnce) {
  library(kLib);
  set_atoms({{6, "hbas"}, {6, "hbas"}});
  BASISET();
  FIXBASIS();
  EXPECT_EQ(count("MGVB scaling factor"), 1);
  const Lines o = out();
  ASSERT_GE(o.size(), 2u);
  EXPECT_EQ((Lines(o.end() - 2, o.end())), (Lines{"  MGVB ", "  1.500000  1.500000"}));
}

TEST_F(BasisSet, SameNameOnTwoElementsIsReadForEach) {
  library(kLib);
  kwopts.ip(27) = 3;
  set_atoms({{6, "cbas"}, {1, "cbas"}});
  BASISET();
  EXPECT_EQ(count(" bases "), 2);
  EXPECT_EQ(basloc.icopy(2), 0);
  EXPECT_EQ(atbas.nash(2), 3);
  EXPECT_EQ(atshell.naf(2), 1);
  EXPECT_EQ(pairscr.expmin(2), 0.16885540);
  EXPECT_EQ(basdim.nfb, 16);
  EXPECT_EQ(atfunc.nast(2), 16);

  FIXBASIS();
  EXPECT_EQ(column(atprim.ishl, 1, 10), (Ints{0, 0, 0, 2, 2, -1, -1, 1, -1, 0}));
  EXPECT_EQ(column(atprim.nfsh, 1, 10), (Ints{0, 0, 0, 1, 1, 2, 2, 5, 6, 9}));
  EXPECT_EQ(column(atprim.nfsh, 2, 3), (Ints{15, 15, 15}));
  EXPECT_EQ(basfix.imgvb, 0);
}

TEST_F(BasisSet, AtomWithoutBasisAmongOthers) {
  library(kLib);
  set_atoms({{6, "cbas", 0}, {6, "cbas"}, {1, "cbas", 0}});
  BASISET();
  // The carbon with basis functions is read, not copied from the first.
  EXPECT_EQ(basloc.icopy(2), 0);
  EXPECT_EQ(atbas.nash(2), 10);
  for (int i : {1, 3}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(atbas.nash(i), 0);
    EXPECT_EQ(atshell.naf(i), 0);
    EXPECT_EQ(pairscr.expmin(i), 1.0e9);
    EXPECT_EQ(atomtab.ichg(i), -77);
    EXPECT_EQ(atomtab.charge(i), -77.25);
  }
  EXPECT_EQ(atomtab.ichg(2), 6);
  EXPECT_EQ((Ints{atfunc.nast(1), atfunc.nast(2), atfunc.nast(3)}), (Ints{0, 15, 15}));
}

TEST_F(BasisSet, EcpAtomLosesItsCoreElectrons) {
  library(kLib);
  set_atoms({{26, "febas"}, {6, "cbas"}});
  BASISET();
  EXPECT_EQ(ecptab.lpmax(1), 3);
  EXPECT_EQ(ecptab.lpcor(1), 10);
  EXPECT_EQ(atomtab.ichg(1), 16);
  EXPECT_EQ(atomtab.charge(1), 16.0);
  EXPECT_EQ(atomtab.ichg(2), 6);
  EXPECT_EQ(ecptab.iecp, 1);
  EXPECT_EQ(count("ECP"), 1);
  EXPECT_EQ(count("  This run will use ECP on 1 atom"), 1);
  EXPECT_EQ(gsssrc.numd, 5);  // the ECP basis says nothing: five
}

TEST_F(BasisSet, TwoEcpAtomsShareOneReadAndAreCounted) {
  library(kLib);
  kwopts.ip(27) = 3;
  set_atoms({{26, "febas"}, {26, "febas"}});
  BASISET();
  EXPECT_EQ(count(" bases "), 1);
  EXPECT_EQ(basloc.icopy(2), 1);
  EXPECT_EQ(ecptab.lpmax(2), 3);
  EXPECT_EQ(ecptab.lpcor(2), 10);
  EXPECT_EQ(column(ecptab.nlp, 2, 5), (Ints{1, 2, 1, 1, 0}));
  const std::vector<double> expo = {1.0, 2.0, 3.0, 4.0, 5.0}, cof = {-10.0, 30.0, -5.0, 20.0, 10.0};
  const Ints pow = {2, 2, 1, 2, 2};
  for (int t = 1; t <= 5; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(ecpterm.ecpexp(t, 2), expo[std::size_t(t - 1)]);
    EXPECT_EQ(ecpterm.ecpcof(t, 2), cof[std::size_t(t - 1)]);
    EXPECT_EQ(ecpterm.ecppow(t, 2), pow[std::size_t(t - 1)]);
  }
  EXPECT_EQ(atomtab.ichg(2), 16);
  EXPECT_EQ(atomtab.charge(2), 16.0);
  EXPECT_EQ(count("  This run will use ECP on            2  atoms"), 1);
}

TEST_F(BasisSet, EcpOnAnAtomWithoutNucleusIsDropped) {
  library(kLib);
  ecptab.iecp = 1;
  set_atoms({{26, "febas", 1, 0}});
  BASISET();
  EXPECT_EQ(ecptab.lpcor(1), 0);
  EXPECT_EQ(ecptab.iecp, 0);
  EXPECT_EQ(atomtab.ichg(1), -77);
  EXPECT_EQ(atomtab.charge(1), -77.25);
  EXPECT_EQ(count("ECP"), 0);
}

TEST_F(BasisSet, DFunctionsFromTheLibraryWhenNotGiven) {
  struct Case {
    const char* what;
    std::vector<Atom> atoms;
    int numd;
    int after;
  };
  const std::vector<Case> cases = {
      {"one 6d and one 5d basis", {{6, "cbas"}, {1, "hbas"}}, 0, 5},
      {"5d read first", {{1, "hbas"}, {6, "cbas"}}, 0, 5},
      {"6d only", {{6, "cbas"}, {1, "cbas"}}, 0, 6},
      {"5d only", {{1, "hbas"}}, 0, 5},
      {"given 6", {{1, "hbas"}}, 6, 6},
      {"given 5", {{6, "cbas"}}, 5, 5},
  };
  library(kLib);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_atoms(c.atoms);
    gsssrc.numd = c.numd;
    BASISET();
    EXPECT_EQ(gsssrc.numd, c.after);
  }
}

TEST_F(BasisSet, ReadPrintsTheAtomsTablesAtPrintLevel5) {
  library(kLib);
  kwopts.ip(27) = 5;
  set_atoms({{1, "hbas"}});
  BASISET();
  EXPECT_EQ(out(), (Lines{"  bases            1     hbas            ", " hbas            ", "  ncon            1",
                          "  nash(ia)            2", "     zash      coef      lash iftru kss",
                          "     5.00000   0.4000000    1    0   -1", "     0.50000   0.6000000    1    0   -1",
                          "  lpmax(ia)           -1", "  lpcor(ia)            0", ""}));
}

// Exponent order within a shell.

const char* kOrderLib = R"(BASIS ordbad
c
s 0 3
  5.0 0.3
  1.2 0.3
  1.3 0.4
****
BASIS ordok
c
s 0 3
  5.0 0.3
  1.2 0.3
  1.2 0.4
****
BASIS ordsec
c
s 0 1
  0.5 1.0
s 0 3
  5.0 0.3
  1.3 0.3
  1.2 0.4
p 0 2
  0.4 0.5
  0.9 0.5
****
)";

TEST_F(BasisSet, EqualExponentsPassTheOrderCheck) {
  library(kOrderLib);
  set_atoms({{6, "ordok"}});
  BASISET();
  EXPECT_EQ(atbas.nash(1), 3);
  EXPECT_EQ(atprim.zash(3, 1), 1.2);
}

TEST_F(BasisSetDeath, RisingExponentEndsTheRun) {
  struct Case {
    const char* name;
    const char* where;
  };
  library(kOrderLib);
  for (const Case& c : {Case{"ordbad", "           1           1           3           2"},
                        // Shells are numbered through the atom; the step
                        // from one shell to the next is not checked.
                        Case{"ordsec", "           1           3           6           5"}}) {
    SCOPED_TRACE(c.name);
    set_atoms({{6, c.name}});
    EXPECT_EQ(dir_.fatal_message([] { BASISET(); }),
              (Lines{"  invalid basis set ", "  exponents in basis set are not in decreasing",
                     std::string("  order:  atom, shell, functions: ") + c.where, "  reorder basis set "}));
  }
}

// Limits.

std::string gshells(int ng, int ns) {
  std::string t;
  for (int g = 0; g < ng; ++g) t += "g 0 1\n  " + std::to_string(3 - g) + ".5 1.0\n";
  for (int s = 0; s < ns; ++s) t += "s 0 1\n  " + std::to_string(9 - s) + ".0 1.0\n";
  return t;
}

std::string limit_library() {
  return "BASIS big50\nc\n" + gshells(3, 5) + "****\nh\ns 0 1\n  1.0 1.0\n****\n" +  // 50 functions on c
         "BASIS f62\nc\n" + gshells(4, 2) + "****\n" +                                 // 62
         "BASIS f63\nc\n" + gshells(4, 3) + "****\n";                                  // 63
}

std::vector<Atom> carbons(int n, const std::string& name) { return std::vector<Atom>(std::size_t(n), {6, name}); }

TEST_F(BasisSet, LimitsReachedExactlyPass) {
  library(limit_library());
  set_atoms(carbons(100, "big50"));
  BASISET();
  EXPECT_EQ(basdim.nfb, 5000);
  EXPECT_EQ(atfunc.nast(100), 5000);
  EXPECT_EQ(shcnt.mxnaf, 50);

  set_atoms({{6, "f62"}, {1, "big50"}});
  BASISET();
  EXPECT_EQ(shcnt.mxnaf, 62);
  EXPECT_EQ(basdim.nfb, 63);
}

TEST_F(BasisSetDeath, LimitsExceededEndTheRun) {
  library(limit_library());
  std::vector<Atom> atoms = carbons(100, "big50");
  atoms.push_back({1, "big50"});
  set_atoms(atoms);
  EXPECT_EQ(dir_.fatal_message([] { BASISET(); }),
            (Lines{"  too many internal basis functions", "  nfb         5001     nfmx         5000"}));

  set_atoms({{6, "f63"}});
  EXPECT_EQ(dir_.fatal_message([] { BASISET(); }),
            (Lines{"  too many basis functions on a single atom", "  mxnaf            63     nafmx           62"}));
}

}  // namespace
