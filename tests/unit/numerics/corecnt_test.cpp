// Core and minimal-basis counts (noble-gas cores, effective core potentials,
// dummy atoms), contraction and first-function tables, primitive
// normalization (closed form and quadrature), the small-eigenvalue test, the
// Mulliken populations through the matrix store, and the per-atom tables.
#include "main/numerics/corecnt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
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

using ::testing::ExitedWithCode;

// Fixture for tests that call the routines through shared option and data blocks. SetUp puts the
// options back to a quiet state before a test runs, because tests here raise ip(22) and ip(74) to
// 2 and change iopt(222). Printed text is read back through out() as lines or out_text() as one
// string.
class Core : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    dir_.use_units({punit::iosudo});
    kwopts.ip(22) = 1;
    kwopts.ip(74) = 1;
    kwopts.iopt(222) = 0;
  }
  std::vector<std::string> out() { return dir_.lines(); }
  std::string out_text() { return join(out()); }
};
using CoreDeath = Core;

// One atom as the counting routines see it. A real value of 0 marks a dummy atom, which counts
// nothing even when z is 8.
struct AtomIn {
  int z;
  int ecp;
  int real;
};

// Copies the list into the 1-based atom tables and sets natom to its length. Entries past natom
// keep whatever an earlier, longer list left there, so the routines must stop at natom.
void set_atoms(const std::vector<AtomIn>& atoms) {
  molsize.natom = static_cast<int>(atoms.size());
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const long long k = static_cast<long long>(i + 1);
    atomtab.iatno(k) = atoms[i].z;
    atomtab.iatnuc(k) = atoms[i].real;
    ecptab.lpcor(k) = atoms[i].ecp;
  }
}

// ---------------------------------------------------------------------------

TEST_F(Core, CoreAndMinimalCounts) {
  struct Case {
    const char* what;
    std::vector<AtomIn> atoms;
    int iopt222;
    std::vector<int> icor, imin;
  };
  // Worked case for the effective core potentials: all-electron iodine has 23 core and 27 minimal
  // orbitals. Replacing 46 electrons removes 23 orbitals, leaving 0 and 4. With 45 electrons the
  // half pair matters: iopt(222) = 1 rounds 22.5 up to 23, giving 0 and 4, while 0 truncates to
  // 22, giving 1 and 5.
  const Case cases[] = {
      {"water", {{8, 0, 1}, {1, 0, 1}, {1, 0, 1}}, 0, {1, 0, 0}, {5, 1, 1}},
      // Noble-gas cores: [He] for O, [Ar] for Fe, [Kr]4d for I.
      {"O Fe I", {{8, 0, 1}, {26, 0, 1}, {53, 0, 1}}, 0, {1, 9, 23}, {5, 15, 27}},
      {"He Ne Ar Kr Xe Rn", {{2, 0, 1}, {10, 0, 1}, {18, 0, 1}, {36, 0, 1}, {54, 0, 1}, {86, 0, 1}}, 0,
       {0, 1, 5, 14, 23, 39}, {1, 5, 9, 18, 27, 43}},
      {"range ends", {{3, 0, 1}, {11, 0, 1}, {19, 0, 1}, {31, 0, 1}, {57, 0, 1}, {72, 0, 1}, {103, 0, 1}, {104, 0, 1}}, 0,
       {1, 5, 9, 14, 27, 34, 43, 0}, {2, 6, 10, 18, 33, 40, 56, 0}},
      {"I with 46 ECP electrons", {{53, 46, 1}}, 0, {0}, {4}},
      {"I with 45, rounded up", {{53, 45, 1}}, 1, {0}, {4}},
      {"I with 45, truncated", {{53, 45, 1}}, 0, {1}, {5}},
      {"dummy atom", {{8, 0, 1}, {0, 0, 0}, {8, 0, 0}}, 0, {1, 0, 0}, {5, 0, 0}},
      {"no element", {{0, 0, 1}, {105, 0, 1}}, 0, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    set_atoms(c.atoms);
    kwopts.iopt(222) = c.iopt222;
    // The -7 fill exposes an atom whose count is never written, since zero is a legitimate answer.
    std::vector<int> icor(c.atoms.size(), -7), imin(c.atoms.size(), -7);
    int ncor = -1, nmin = -1;
    COUNTCOR2(ncor, nmin, icor.data(), imin.data());
    EXPECT_EQ(icor, c.icor) << c.what;
    EXPECT_EQ(imin, c.imin) << c.what;
    int sc = 0, sm = 0;
    // Totals come from the expected lists, so COUNTCOR2 and the totals-only COUNTCOR are held to
    // the same numbers.
    for (std::size_t i = 0; i < icor.size(); ++i) { sc += c.icor[i]; sm += c.imin[i]; }
    EXPECT_EQ(ncor, sc) << c.what;
    EXPECT_EQ(nmin, sm) << c.what;
    int n1 = -1, n2 = -1;
    COUNTCOR(n1, n2);
    EXPECT_EQ(n1, sc);
    EXPECT_EQ(n2, sm);
  }
  // Water: 1 core and 7 minimal-basis orbitals; frozen core only from mp2 = 2 on.
  set_atoms({{8, 0, 1}, {1, 0, 1}, {1, 0, 1}});
  kwopts.iopt(222) = 0;
  for (int mp2 : {0, 1, 2, 3, 4}) {
    taskflg.mp2 = mp2;
    // Starts at -1 so that the zero expected for mp2 below 2 has to be stored by FREZMP.
    int nfrz = -1;
    FREZMP(nfrz);
    EXPECT_EQ(nfrz, mp2 >= 2 ? 1 : 0) << mp2;
  }
  taskflg.mp2 = 0;
}

TEST_F(Core, ContractionGroupTable) {
  struct Case {
    int n;
    std::vector<int> sizes, want;
  };
  // The first primitive of a group holds the group size, and the rest hold minus the 1-based
  // position of that first primitive. Sizes 1, 3, 2 start at positions 1, 2 and 5, hence 1, then 3
  // -2 -2, then 2 -5. Positions beyond the last group become 0, overwriting the 77 fill.
  const Case cases[] = {
      {6, {1, 3, 2}, {1, 3, -2, -2, 2, -5}},
      {8, {2, 1}, {2, -1, 1, 0, 0, 0, 0, 0}},
      {3, {}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<int> jcont(c.n, 77);
    SETJCONT(c.n, static_cast<int>(c.sizes.size()), c.sizes.data(), jcont.data());
    EXPECT_EQ(jcont, c.want);
  }
}

TEST_F(Core, FirstFunctionOffsets) {
  // Two atoms (columns of 4): s, p, shared, d | p, f.
  const int ld = 4;
  const int nsh[2] = {4, 2};
  // Types 1 to 4 take 1, 3, 6 and 10 functions. A shell with inew = 0 reuses the offset of the
  // shell before it and adds no functions. So atom 1 gets 0, 1, 1, 4 and ends at 10, atom 2 gets
  // 10 and 13, and the total is 13 + 10 = 23. The two unused slots of the second column keep -9.
  const int ltype[8] = {1, 2, 2, 3, 2, 4, 0, 0};
  const int inew[8] = {1, 1, 0, 1, 1, 1, 0, 0};
  std::vector<int> ifirst(8, -9);
  int ntot = -1;
  SETNFSH(2, ld, nsh, ltype, inew, ifirst.data(), ntot);
  EXPECT_EQ(ifirst, (std::vector<int>{0, 1, 1, 4, 10, 13, -9, -9}));
  EXPECT_EQ(ntot, 23);
}

TEST_F(CoreDeath, SharingFirstShellIsFatal) {
  const int nsh[2] = {1, 2};
  const int ltype[4] = {1, 0, 2, 2};
  // The second column begins with 0, so the first shell of atom 2 claims to share with a
  // predecessor that its atom does not have.
  const int inew[4] = {1, 0, 0, 1};
  // EXPECT_EXIT runs the body in a child process. Pending output is flushed first, since a forked
  // child would inherit the buffers and could write the same text again.
  fio::flush_all();
  auto body = [&] {
    std::vector<int> ifirst(4);
    int ntot = 0;
    SETNFSH(2, 2, nsh, ltype, inew, ifirst.data(), ntot);
  };
  EXPECT_EXIT(body(), ExitedWithCode(1), "");
  // The message goes to the output file and not to stderr, so the parent reads it from there after
  // the child has ended.
  EXPECT_NE(out_text().find("  Fatal error : ns = 1 in setting nfsh()\n"), std::string::npos) << out_text();
}

TEST_F(Core, NormalizedCoefficients) {
  // Two atoms, columns of 3: (ltype, alpha, coef).
  const int ld = 3;
  const int npr[2] = {3, 2};
  const int ltype[6] = {1, 2, 3, 4, 5, 0};
  const double alpha[6] = {1.0, 0.37, 12.5, 2.2, 0.05, 0};
  const double coef[6] = {1.0, -0.4, 0.7, 1.3, 2.0, 0};
  std::vector<double> rcoef(6, -1.0);
  SETRCOEF(2, ld, npr, ltype, alpha, coef, rcoef.data());
  EXPECT_NEAR(rcoef[0], 0.71270547035499016, 1e-15);  // (2/pi)^(3/4)
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 5; ++k) {
    const int L = ltype[k] - 1;
    double df = 1.0;
    // Builds the double factorial (2L - 1)!!, for example 1 * 3 * 5 = 15 for L = 3. L = 0 skips
    // the loop and leaves 1.
    for (int i = 1; i <= L; ++i) df *= 2 * i - 1;
    const double closed = std::pow(2 * alpha[k] / pi, 0.75) * std::pow(4 * alpha[k], L / 2.0) / std::sqrt(df);
    EXPECT_NEAR(rcoef[k] / (coef[k] * closed), 1.0, 1e-14) << k;
    // The normalized primitive x^L exp(-alpha r^2) has unit norm: the x factor
    // by quadrature, the y and z factors in closed form.
    const double nrm = rcoef[k] / coef[k];
    const int npts = 20000;
    // The range scales with the exponent, so the integrand's exponential is down to exp(-288) at
    // both ends for any alpha and the cut-off tails do not matter.
    const double xmax = 12.0 / std::sqrt(alpha[k]);
    const double h = 2 * xmax / npts;
    double sx = 0.0;
    for (int i = 0; i <= npts; ++i) {
      const double x = -xmax + i * h;
      const double f = std::pow(x, 2 * L) * std::exp(-2 * alpha[k] * x * x);
      // Trapezoid rule: the two end points carry half weight.
      sx += (i == 0 || i == npts) ? f / 2 : f;
    }
    sx *= h;
    // The y and z integrals of exp(-2 alpha y^2) are each sqrt(pi / (2 alpha)), so together they
    // give the factor pi / (2 alpha).
    EXPECT_NEAR(nrm * nrm * sx * (pi / (2 * alpha[k])), 1.0, 1e-10) << k;
  }
  // Atom 2 has only two primitives, so the last slot of its column must stay untouched.
  EXPECT_EQ(rcoef[5], -1.0);
}

TEST_F(Core, SmallEigenvalues) {
  basdim.nfb = 6;
  const double ev[6] = {1.0, 2e-7, -3e-7, 0.5, 1e-9, 2e-5};
  for (int i = 1; i <= 6; ++i) smalltab.smallv(i) = ev[i - 1];
  const std::vector<int> in = {1, 2, 1, 3, -1, 0};
  const double thresh = sp(1.0e-5);
  // Quiet level: -1 for the small ones not already negative, no print.
  std::vector<int> o(6, 9);
  SMALLE(thresh, in.data(), o.data());
  EXPECT_EQ(o, (std::vector<int>{1, -1, -1, 3, -1, 0}));
  EXPECT_TRUE(out().empty());
  // All above the threshold: unchanged.
  SMALLE(1e-12, in.data(), o.data());
  EXPECT_EQ(o, in);
  // Level 2: tables before and after, and a warning per dropped function.
  kwopts.ip(22) = 2;
  SMALLE(thresh, in.data(), o.data());
  const auto v = out();
  // One heading, two table lines before, three lines for each of two warnings, two table lines
  // after. A table line holds five pairs, so six entries need two. Entry 5 is below the threshold
  // too but already -1, and draws no warning.
  ASSERT_EQ(v.size(), 1u + 2u + 6u + 2u);
  EXPECT_EQ(v[0], fio::list_directed(fio::Items(" Small Eigenvalue ", thresh))[0]);
  EXPECT_EQ(v[1], "   1   1.000000   2   0.000000   1  -0.000000   3   0.500000  -1   0.000000");
  EXPECT_EQ(v[2], "   0   0.000020");
  EXPECT_EQ(v[3], fio::list_directed(fio::Items(" Warning: small eigenvalue of S, number ", 2))[0]);
  EXPECT_EQ(v[4], fio::list_directed(fio::Items(" has value ", 2e-7, " which is < ", thresh))[0]);
  EXPECT_EQ(v[5], "  The corresponding eigenvector is not used");
  EXPECT_EQ(v[6], fio::list_directed(fio::Items(" Warning: small eigenvalue of S, number ", 3))[0]);
  EXPECT_EQ(v[9], "   1   1.000000  -1   0.000000  -1  -0.000000   3   0.500000  -1   0.000000");
  EXPECT_EQ(v[10], "   0   0.000020");
  kwopts.ip(22) = 1;
}

TEST_F(Core, MullikenPopulations) {
  // Two atoms of 2 and 1 s functions; two orbitals in shells of occupation 1 and 0.5.
  open_store({2, 1}, 200);
  // Each function maps to itself with weight 1, so the reference sum below can use the
  // coefficients directly.
  for (int i = 1; i <= 3; ++i) {
    dcntab.ndc(i) = i;
    dcntab.dcn(i) = 1.0;
    bfatom.ibftyp(i) = 1;
  }
  dcntab.ntrue = 3;
  atlabel.atlab(1) = "O1";
  atlabel.atlab(2) = "H2";
  orbcnt.nocc = 2;
  hamshell.iorbshl(1) = 1;
  hamshell.iorbshl(2) = 2;
  hamcoef.eff(1) = 1.0;
  hamcoef.eff(2) = 0.5;
  // Both matrices are stored column by column. The third column of c is zero because only two
  // orbitals are occupied.
  std::vector<double> s = {1.0, 0.2, 0.1, 0.2, 1.0, 0.3, 0.1, 0.3, 1.0};
  std::vector<double> c = {0.8, 0.3, 0.1, -0.2, 0.5, 0.7, 0, 0, 0};
  int n = 3, m = 3;
  WRSTRIP(n, m, 2, 0, s.data());
  WRSTRIP(n, m, 6, 0, c.data());
  double pop[3] = {0, 0, 0};
  const double f[2] = {1.0, 0.5};
  // Reference value: the sum over orbitals of 2 f c(mu,i) (S c)(mu,i). For the first function,
  // orbital 1 gives 2 * 0.8 * 0.87 = 1.392 and orbital 2 gives 0.2 * 0.03 = 0.006, together 1.398.
  for (int mu = 0; mu < 3; ++mu) {
    for (int i = 0; i < 2; ++i) {
      double sc = 0.0;
      for (int k = 0; k < 3; ++k) sc += s[mu + 3 * k] * c[k + 3 * i];
      pop[mu] += 2 * f[i] * c[mu + 3 * i] * sc;
    }
  }
  kwopts.ip(74) = 2;
  ZMULLPOP();
  // ZMULLPOP must leave no work array allocated.
  EXPECT_EQ(memtab.numarr, 0);
  const auto v = out();
  ASSERT_GE(v.size(), 8u);
  EXPECT_EQ(v[0], "  Population for each basis function");
  for (int mu = 0; mu < 3; ++mu) EXPECT_EQ(v[1 + mu], fio::format("(i5,f20.15)", fio::Items(mu + 1, pop[mu]))[0]);
  EXPECT_EQ(v[4], "  Mulliken Population for each atom");
  EXPECT_EQ(v[5], fio::format("(8f10.4)", fio::Items(pop[0] + pop[1], pop[2]))[0]);
  EXPECT_EQ(v[6], "  Mulliken population for each basis function");
  EXPECT_EQ(v.back(), fio::format("(a,f12.6)", fio::Items(" Total Mulliken Population ", pop[0] + pop[1] + pop[2]))[0]);
  kwopts.ip(74) = 1;
}

TEST_F(Core, PerAtomBlocksFromUnit87) {
  molsize.natom = 3;
  // With k = 2 a flagged atom takes 2 * 2 = 4 values. Atoms 1 and 3 are flagged, which is why the
  // count stored after the flags is 8.
  const int k = 2;
  fio::RecordOut rec;
  std::vector<std::int32_t> flags(200, 0);
  flags[0] = 1;
  flags[2] = 1;
  rec.put(flags.data(), flags.size());
  rec.put(std::int32_t{8});
  fio::uwrite(87, rec);
  const double vals[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  WRVEC(87, 8, vals);
  fio::rewind(87);
  // Stale value in the block of unflagged atom 2, which RDSUDO has to clear to zero.
  sudotab.sudo(1, 1, 2) = 5.0;
  RDSUDO(k);
  SYMSUDO(k);
  // Atom 1 gets values 1..4 column by column, atom 2 zeros, atom 3 values 5..8.
  EXPECT_EQ(sudotab.sudo(2, 1, 1), 2.0);
  EXPECT_EQ(sudotab.sudo(1, 2, 1), 3.0);
  EXPECT_EQ(sudotab.sudo(1, 1, 2), 0.0);
  EXPECT_EQ(sudotab.sudo(2, 2, 3), 8.0);
  // sudot is the transpose of sudo within an atom: sudo(2,1,1) = 2 appears here at (1,2,1).
  // SYMSUDO therefore has to run after RDSUDO.
  EXPECT_EQ(sudotab.sudot(1, 2, 1), 2.0);
  EXPECT_EQ(sudotab.sudot(2, 1, 3), 7.0);
}

TEST_F(CoreDeath, UnreadableUnit87IsFatal) {
  molsize.natom = 1;
  fio::RecordOut rec;
  rec.put(std::int32_t{1});  // a record too short for the flags
  fio::uwrite(87, rec);
  fio::rewind(87);
  fio::flush_all();
  EXPECT_EXIT(RDSUDO(3), ExitedWithCode(1), "");
  EXPECT_NE(out_text().find(" Error reading from unit 87 in subr rdsudo\n"), std::string::npos) << out_text();
}

TEST_F(Core, SmallestExponentPerShell) {
  molsize.natom = 2;
  atbas.nash(1) = 5;
  atbas.nash(2) = 0;
  const double z[5] = {30.0, 4.0, 0.9, 0.3, 1.1};
  // Same encoding as the contraction table: primitives 1 to 3 form one shell and 4 to 5 the next.
  // The smallest exponents are 0.9 and 0.3, wherever they stand in the group. Shells that do not
  // exist, including those of an atom without primitives, read 1.0e6.
  const int jc[5] = {3, -1, -1, 2, -4};
  for (int p = 1; p <= 5; ++p) {
    atprim.zash(p, 1) = z[p - 1];
    atprim.jcont(p, 1) = jc[p - 1];
  }
  CRUDEST();
  EXPECT_EQ(crudetab.expsh(1, 1), 0.9);
  EXPECT_EQ(crudetab.expsh(2, 1), 0.3);
  EXPECT_EQ(crudetab.expsh(3, 1), 1.0e6);
  EXPECT_EQ(crudetab.expsh(1, 2), 1.0e6);
  // The second shell set follows the same rule but fills its own table, expsh2.
  shset2.nash(1) = 1;
  shset2.zash(1, 1) = 0.25;
  shset2.jcont(1, 1) = 1;
  shset2.nash(2) = 0;
  CRUDEST2ND();
  EXPECT_EQ(crudetab.expsh2(1, 1), 0.25);
  EXPECT_EQ(crudetab.expsh2(2, 1), 1.0e6);
}

}  // namespace
