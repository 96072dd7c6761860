// Population symmetry checks: NEARINT's rounding; POPSYM on symmetry tables
// set by hand (the table, the integrality and partner checks, symmetry
// switched off, the Abelian restart with its run-flags and state files, the
// fatal rerun); ZPOPSYM's two modes; CHKFOLD and SYMERR on water (C2v) and
// ammonia (C3v) with matrices made invariant by FOLDMAT, and with one
// atom-pair block or one shell density broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/shellrot.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/statefile.hpp"
#include "main/scf/scf.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"
#include "tests/unit/symmetry/usesym_testing.hpp"

namespace {

namespace fs = std::filesystem;
namespace ut = usesym_testing;
using Lines = std::vector<std::string>;
using Mat = std::vector<double>;

std::size_t ix(int i, int j, int n) { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(n); }

void store(int irec, const Mat& a) {
  int n = basdim.nfb, m = basdim.nfb;
  WRSTRIP(n, m, irec, 0, a.data());
}

// A list-directed line of one text: the free-format blank, then the text.
std::string ld(const std::string& s) { return " " + s; }

// ---------------------------------------------------------------------------
// NEARINT

struct NearCase {
  double x;
  int n;
  bool integral;  // within the population check's tolerance 1e-6
};

TEST(Nearint, RoundsToTheNearestIntegerTiesKeepTheTruncatedValue) {
  const double tol = 9.999999974752427e-07;
  const NearCase cases[] = {
      {2.5, 2, false},        {-2.5, -2, false},     {1.9999995, 2, true}, {1.99, 2, false},
      {0.4999, 0, false},     {-0.5, 0, false},      {0.5, 0, false},      {2.5000001, 3, false},
      {-7.6, -8, false},      {3.0, 3, true},        {-1.0000004, -1, true}, {1.0e9 + 0.5, 1000000000, false},
      {-123456.7, -123457, false}, {2.0e9, 2000000000, true}, {0.0, 0, true},
  };
  for (const NearCase& c : cases) {
    int n = 12345;
    NEARINT(c.x, n);
    EXPECT_EQ(n, c.n) << c.x;
    EXPECT_EQ(std::fabs(n - c.x) <= tol, c.integral) << c.x;
  }
}

// ---------------------------------------------------------------------------
// POPSYM on tables set by hand: four functions on two atoms; the labels of
// the canonical-orbital functions, the shells of the orbitals and the
// coefficients (matrix 23) are chosen per case.

class PopSym : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    reptab = reptab_blk{};
    symnam = symnam_blk{};
    orbsym = orbsym_blk{};
    hamshell = hamshell_blk{};
    hamcoef = hamcoef_blk{};
    orbcnt = orbcnt_blk{};
    smalltab = smalltab_blk{};
    cuts = cuts_blk{};
    symgrp = symgrp_blk{};
    symflag = symflag_blk{};
    kw150 = kw150_blk{};
    atomtab = atomtab_blk{};
    for (int k = 1; k <= 200; ++k) kwopts.ip(k) = 0;
    set_store_options();
    open_store({2, 2}, 4);
    for (int i = 1; i <= 4; ++i) smalltab.smallv(i) = 1.0;
    cuts.cut(20) = 1.0e-6;
  }
  // Types: names, dimension 1 each, representation index of each.
  void types(const std::vector<std::string>& names, const std::vector<int>& irr, int degen) {
    reptab.nsytyp = static_cast<int>(names.size());
    for (int r = 1; r <= reptab.nsytyp; ++r) {
      symnam.typnam(r) = names[std::size_t(r - 1)];
      reptab.nsyimg(r) = 1;
      reptab.isyirr(r) = irr[std::size_t(r - 1)];
    }
    symgrp.idegen = degen;
  }
  void labels(const std::vector<int>& l) {
    for (int i = 1; i <= 4; ++i) orbsym.isosym(i) = l[std::size_t(i - 1)];
  }
  // Orbital k: its shell and its four coefficients.
  void orbitals(int nshl, const std::vector<int>& shell, const std::vector<std::vector<double>>& c,
                const std::vector<double>& eff) {
    hamshell.nshl = nshl;
    Mat u(16, 0.0);
    for (std::size_t k = 0; k < shell.size(); ++k) {
      hamshell.iorbshl(int(k) + 1) = shell[k];
      for (int i = 1; i <= 4; ++i) u[ix(i, int(k) + 1, 4)] = c[k][std::size_t(i - 1)];
    }
    for (std::size_t h = 0; h < eff.size(); ++h) hamcoef.eff(int(h) + 1) = eff[h];
    orbcnt.nocc = static_cast<int>(shell.size());
    store(23, u);
  }
  // POPSYM as ZPOPSYM calls it; the populations come back.
  Mat run(int nmo, int iflag) {
    const int ldp = reptab.nsytyp + 1, nsh1 = hamshell.nshl + 1;
    Mat u(16, -9.0), pop(std::size_t(ldp) * nsh1, 77.0);
    POPSYM(nmo, 9.999999974752427e-07, u.data(), pop.data(), ldp, nsh1, iflag);
    return pop;
  }
  // Partner types E(a), E(b) of one representation beside A1; shell 1 holds
  // an orbital on f1 (A1), shell 2 one orbital on f2 (E(a)) only.
  void unequal_partners() {
    types({"A1", "E(a)", "E(b)"}, {1, 2, 2}, 1);
    labels({1, 2, 3, 1});
    orbitals(2, {1, 2}, {{1, 0, 0, 0}, {0, 1, 0, 0}}, {1.0, 0.5});
  }
};

// One type: no check runs, whatever the populations; only the table. Nine
// shells show the continuation lines of both groups.
TEST_F(PopSym, SingleTypePrintsOnlyTheTable) {
  types({"A"}, {1}, 0);
  labels({1, 1, 1, 1});
  const double r = std::sqrt(0.3);
  orbitals(9, {1, 2, 9, 0}, {{1, 0, 0, 0}, {0, r, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
           {1.0, 0.5, 0.25, 1, 1, 1, 1, 1.5, 2.0});
  const Mat pop = run(4, 0);
  EXPECT_EQ(dir_.lines(), (Lines{
                              "",
                              "  Irreducible     Total no   No of occupied orbitals ",
                              "  representation  orbitals   Shell_1  Shell_2    ...",
                              "  A                  4          1        0        0        0        0        0        0",
                              "                                0        1",
                              "  ------------------------",
                              "  Orbital occupation/shell    1.000    0.500    0.250    1.000    1.000    1.000    1.000",
                              "                              1.500    2.000",
                              "",
                          }));
  EXPECT_EQ(dir_.lines("log.txt"), Lines{});
  EXPECT_EQ(reptab.nsytyp, 1);
  // pop(2 x 10): the orbital of shell 0 goes to column nshl + 1.
  EXPECT_DOUBLE_EQ(pop[ix(1, 1, 2)], 1.0);
  EXPECT_DOUBLE_EQ(pop[ix(1, 2, 2)], 0.3);
  EXPECT_DOUBLE_EQ(pop[ix(1, 9, 2)], 1.0);
  EXPECT_DOUBLE_EQ(pop[ix(1, 10, 2)], 1.0);
  EXPECT_DOUBLE_EQ(pop[ix(2, 1, 2)], 0.0);
}

// Populations by type and shell; dropped functions and labels outside the
// types count in row nrep + 1 and not in the per-type totals.
TEST_F(PopSym, DroppedAndForeignFunctionsGoToTheLastRow) {
  types({"Ag", "Bu"}, {1, 2}, 0);
  labels({1, 2, 7, 2});
  smalltab.smallv(4) = 1.0e-9;  // dropped by the small-overlap test
  orbitals(1, {1, 1}, {{0.6, 0.8, 0, 0}, {0, 0, 0.6, 0.8}}, {1.0});
  const Mat pop = run(2, 0);
  EXPECT_NEAR(pop[ix(1, 1, 3)], 0.36, 1e-15);
  EXPECT_NEAR(pop[ix(2, 1, 3)], 0.64, 1e-15);
  EXPECT_NEAR(pop[ix(3, 1, 3)], 1.0, 1e-15);
  const Lines out = dir_.lines();
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out[3], "  Ag                 1          0");
  EXPECT_EQ(out[4], "  Bu                 1          1");
  // Non-integral populations: symmetry is turned off.
  EXPECT_EQ(dir_.lines("log.txt"), Lines{"WARNING: turning symmetry off"});
}

// A population within 1e-6 of an integer counts as whole; 0.01 away turns
// symmetry off with the box of lines, the log warning and SYMMOFF.
class PopSymTol : public PopSym, public ::testing::WithParamInterface<double> {};

TEST_P(PopSymTol, NonIntegralPopulationTurnsSymmetryOff) {
  const double eps = GetParam();
  types({"A'", "A\""}, {1, 2}, 0);
  labels({1, 1, 2, 2});
  symflag.isymm = 2;
  orbsym.imosym(1) = 2;
  orbitals(1, {1, 1}, {{1, 0, 0, 0}, {0, std::sqrt(1 - eps), std::sqrt(eps), 0}}, {1.0});
  run(2, 1);
  if (eps < 1e-6) {
    EXPECT_EQ(dir_.lines(), Lines{});
    EXPECT_EQ(dir_.lines("log.txt"), Lines{});
    EXPECT_EQ(reptab.nsytyp, 2);
    EXPECT_EQ(symflag.isymm, 2);
    return;
  }
  EXPECT_EQ(dir_.lines(), (Lines{
                              "",
                              ld(" +++++++++++++++++++++++++++++++++++++++++++"),
                              ld("  Population in each shell is not symmetric"),
                              ld("            Turning symmetry off"),
                              ld(" +++++++++++++++++++++++++++++++++++++++++++"),
                              "",
                          }));
  EXPECT_EQ(dir_.lines("log.txt"), Lines{"WARNING: turning symmetry off"});
  EXPECT_EQ(reptab.nsytyp, 1);
  EXPECT_EQ(symflag.isymm, 0);
  EXPECT_EQ(orbsym.isosym(3), 1);
  EXPECT_EQ(orbsym.imosym(1), 1);
}

INSTANTIATE_TEST_SUITE_P(Populations, PopSymTol, ::testing::Values(5.0e-7, 0.01),
                         [](const auto& info) { return info.index == 0 ? std::string("WithinTolerance") : std::string("Off"); });

// Equal partners pass; the ip(115) prints show both tables per shell.
TEST_F(PopSym, EqualPartnersPassAndArePrinted) {
  types({"A1", "E(a)", "E(b)"}, {1, 2, 2}, 1);
  labels({1, 2, 3, 1});
  orbitals(2, {1, 2, 2}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {1.0, 0.5});
  kwopts.ip(115) = 2;
  run(3, 1);
  EXPECT_EQ(dir_.lines(), (Lines{
                              ld(" ipops() for Shell number            1"),
                              "    1    0    0",
                              ld(" ipopt() for Shell number            1"),
                              "    1    0   -1",
                              ld(" ipops() for Shell number            2"),
                              "    0    1    1",
                              ld(" ipopt() for Shell number            2"),
                              "    0    1   -1",
                          }));
  EXPECT_EQ(reptab.nsytyp, 3);
}

// The dimension of a type divides its population: a two-dimensional type
// holding 2 orbitals matches a one-dimensional partner holding 1.
TEST_F(PopSym, PopulationsAreComparedPerDimension) {
  types({"A", "E", "E'"}, {1, 2, 2}, 1);
  reptab.nsyimg(2) = 2;
  labels({1, 2, 2, 3});
  orbitals(1, {1, 1, 1}, {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {1.0});
  run(3, 1);
  EXPECT_EQ(dir_.lines(), Lines{});
  EXPECT_EQ(reptab.nsytyp, 3);
}

// Unequal partners in the rerun (idoabe 1): the fatal error.
TEST_F(PopSym, UnequalPartnersInTheRerunAreFatal) {
  unequal_partners();
  kw150.idoabe = 1;
  const Lines msg = dir_.fatal_message([this] { run(2, 1); });
  EXPECT_EQ(msg, Lines{ld(" Confusion in popsym ")});
}

// A status-1 result wins over unequal partners (no restart).
TEST_F(PopSym, NonIntegralPopulationTakesPrecedence) {
  unequal_partners();
  orbitals(2, {1, 2}, {{1, 0, 0, 0}, {0, std::sqrt(0.7), std::sqrt(0.3), 0}}, {1.0, 0.5});
  kw150.idoabe = 1;  // a restart request would be fatal
  run(2, 1);
  EXPECT_EQ(dir_.lines("log.txt"), Lines{"WARNING: turning symmetry off"});
  EXPECT_EQ(reptab.nsytyp, 1);
}

// The byte offset of a field of the main sequence in the state file.
std::size_t state_offset(const void* field) {
  const int natom = molsize.natom, nfb = basdim.nfb;
  std::size_t off = 0;
  for (const statefile::Entry& e : statefile::main_entries()) {
    const std::size_t bytes = e.record_bytes(natom, nfb);
    if (bytes == 0) continue;
    for (int c = 0; c < e.records(natom); ++c) {
      std::size_t in = 4;
      for (const statefile::Item& it : e.items) {
        if (static_cast<const unsigned char*>(it.p) + std::size_t(c) * e.stride == field) return off + in;
        in += it.count(natom, nfb) * it.elsize;
      }
      off += bytes + 8;
    }
  }
  ADD_FAILURE() << "field not in the state file";
  return 0;
}

// Unequal partners, first run: the Abelian restart. The lines on output
// and log, the run-flags file with the next-step code -1, the state file
// with idoabe 1, and a plain stop with exit code 0.
TEST_F(PopSym, UnequalPartnersRestartInTheAbelianSubgroup) {
  unequal_partners();
  EXPECT_EXIT(
      {
        run(2, 0);
        std::exit(3);  // not reached
      },
      ::testing::ExitedWithCode(0), "");
  const Lines out = dir_.lines();
  const Lines tail = {
      "",
      "++++++++++++++++++++++++++++++++++++++++++++",
      "     Population  in each irreducible ",
      "     representation is not symmetric ",
      "Restart calculation with Abelian point group",
      "++++++++++++++++++++++++++++++++++++++++++++",
      "",
      "////////////////////////////////////////////",
      "",
      "Abort program ",
      "",
      "////////////////////////////////////////////",
      "",
  };
  ASSERT_EQ(out.size(), 9 + tail.size());  // the table comes first
  EXPECT_EQ(out[1], "  Irreducible     Total no   No of occupied orbitals ");
  EXPECT_EQ(out[4], "  E(a)               1          0        1");
  EXPECT_EQ(Lines(out.begin() + 9, out.end()), tail);
  EXPECT_EQ(dir_.lines("log.txt"), (Lines{"Abort program ", "Restart calculation with Abelian point group"}));

  const Lines flags = dir_.lines("runflags");
  ASSERT_GE(flags.size(), 3u);
  EXPECT_EQ(flags[2], "          -1");

  // The state file of the child: idoabe 1 in its place, and otherwise the
  // file this job writes with idoabe 1.
  const std::string child = read_file(dir_ / "fort.50");
  const std::size_t off = state_offset(&kw150.idoabe);
  ASSERT_LE(off + 4, child.size());
  std::int32_t v = 0;
  std::memcpy(&v, child.data() + off, 4);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(kw150.idoabe, 0);  // the parent's job is untouched
  fs::rename(dir_ / "fort.50", dir_ / "child.50");
  kw150.idoabe = 1;
  SAVEIT();
  fio::close(statefile::kUnit);
  EXPECT_EQ(read_file(dir_ / "fort.50"), child);
  std::memcpy(&v, read_file(dir_ / "fort.50").data() + off, 4);
  EXPECT_EQ(v, 1);
}

// ---------------------------------------------------------------------------
// CHKFOLD, SYMERR and ZPOPSYM on molecules with their symmetry tables.

void fill_shell_rotations() {
  for (int k = 1; k <= symcnt.nsymop; ++k) GETLROT(&symmap.rotop(1, 1, k), &symatm.rotdao(1, 1, k), 6, 3, 0);
}

Mat random_symmetric(int n, unsigned seed) {
  Mat a = random_mat(n, n, seed);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i < j; ++i) a[ix(i, j, n)] = a[ix(j, i, n)];
  return a;
}

class Fold : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    molsize = molsize_blk{};
    atomtab = atomtab_blk{};
    symflag = symflag_blk{};
    symcnt = symcnt_blk{};
    symmap = symmap_blk{};
    symatm = symatm_blk{};
    symops = symops_blk{};
    symgrp = symgrp_blk{};
    reptab = reptab_blk{};
    symnam = symnam_blk{};
    orbsym = orbsym_blk{};
    blkrot = blkrot_blk{};
    atshell = atshell_blk{};
    atfunc = atfunc_blk{};
    hamshell = hamshell_blk{};
    hamcoef = hamcoef_blk{};
    orbcnt = orbcnt_blk{};
    smalltab = smalltab_blk{};
    cuts = cuts_blk{};
    kw150 = kw150_blk{};
    for (int k = 1; k <= 200; ++k) kwopts.ip(k) = 0;
    set_store_options();
  }
  // Water in C2v (Abelian; s, p and d shells) or ammonia in C3v (E pairs;
  // s and p shells, whose rotations are orthogonal, so that an invariant
  // matrix has degenerate eigenvalues); one symmetry type for the
  // population table.
  void molecule(bool ammonia) {
    if (ammonia) {
      ut::ammonia_c3v();
      fill_shell_rotations();
      ut::set_basis({{1, 2, 2}, {1, 2}, {1, 2}, {1, 2}});
      symgrp.idegen = 1;
    } else {
      ut::water_c2v();
      fill_shell_rotations();
      ut::set_basis({{1, 1, 2, 3}, {1, 2}, {1, 2}});
      symgrp.idegen = 0;
    }
    n_ = basdim.nfb;
    std::vector<int> naf;
    for (int a = 1; a <= molsize.natom; ++a) naf.push_back(atshell.naf(a));
    open_store(naf, 12);
    reptab.nsytyp = 1;
    symnam.typnam(1) = "A";
    for (int i = 1; i <= n_; ++i) {
      orbsym.isosym(i) = 1;
      smalltab.smallv(i) = 1.0;
    }
    cuts.cut(20) = 1.0e-6;
  }
  Mat folded(unsigned seed) {
    Mat f = random_symmetric(n_, seed);
    FOLDMAT(-1, 0, f.data());
    return f;
  }
  // Eigenvectors of an invariant matrix, grouped into runs of equal
  // eigenvalues: each run spans an invariant space.
  void eigen(Mat& v, std::vector<std::vector<int>>& runs) {
    v = folded(41);
    std::vector<double> e(static_cast<std::size_t>(n_)), work(static_cast<std::size_t>(64 * n_));
    int info = 0;
    SSYEV("V", "U", n_, v.data(), n_, e.data(), work.data(), int(work.size()), info);
    ASSERT_EQ(info, 0);
    runs.clear();
    for (int k = 1; k <= n_; ++k) {
      if (k > 1 && std::fabs(e[std::size_t(k - 1)] - e[std::size_t(k - 2)]) < 1e-8)
        runs.back().push_back(k);
      else
        runs.push_back({k});
    }
  }
  // Matrix 6 with the given columns of v, orbital k in shell shell[k].
  void occupy(const Mat& v, const std::vector<int>& cols, const std::vector<int>& shell, int nshl) {
    Mat c(std::size_t(n_) * n_, 0.0);
    for (std::size_t k = 0; k < cols.size(); ++k) {
      for (int i = 1; i <= n_; ++i) c[ix(i, int(k) + 1, n_)] = v[ix(i, cols[k], n_)];
      hamshell.iorbshl(int(k) + 1) = shell[k];
    }
    orbcnt.nocc = static_cast<int>(cols.size());
    hamshell.nshl = nshl;
    for (int h = 1; h <= nshl; ++h) hamcoef.eff(h) = 1.0;
    store(6, c);
    store(23, c);
  }
  void chkfold() {
    const int mx = std::max(stripsz.mtrip, orbcnt.nocc);
    Mat s(std::size_t(n_) * n_, 5.0), c(std::size_t(mx) * n_, 5.0), w(std::size_t(mx) * n_, 5.0);
    CHKFOLD(mx, 9.999999974752427e-07, s.data(), c.data(), w.data());
  }
  // The first run of the given length.
  static const std::vector<int>& run_of(const std::vector<std::vector<int>>& runs, std::size_t len) {
    static const std::vector<int> none;
    for (const auto& r : runs)
      if (r.size() == len) return r;
    ADD_FAILURE() << "no run of length " << len;
    return none;
  }
  // The first index of the functions of atom a.
  int first(int a) const { return atfunc.nast(a - 1) + 1; }
  int n_ = 0;
};

class FoldMolecule : public Fold, public ::testing::WithParamInterface<bool> {};
std::string molecule_name(const ::testing::TestParamInfo<bool>& p) { return p.param ? "Ammonia" : "Water"; }

TEST_P(FoldMolecule, SymerrIsZeroForAnInvariantMatrix) {
  molecule(GetParam());
  const Mat s = folded(3);
  const Mat r = random_symmetric(n_, 3);
  double err = -1.0;
  SYMERR(0, s.data(), err);
  EXPECT_GE(err, 0.0);
  EXPECT_LT(err, 1e-24);
  SYMERR(0, r.data(), err);  // the matrix before the fold is not invariant
  EXPECT_GT(err, 1e-2);
}

// One element of an s-s block between the central atom and the first
// hydrogen changed by d (and its mirror): every operation that moves the
// pair compares d against nothing, the operations that keep it leave s
// functions alone, so the error is d^2.
TEST_P(FoldMolecule, SymerrOfAPerturbedBlockIsTheSquaredChange) {
  molecule(GetParam());
  Mat s = folded(5);
  const double d = 1.0e-3;
  const int i = first(1), j = first(2);
  s[ix(i, j, n_)] += d;
  s[ix(j, i, n_)] += d;
  double err = 0.0;
  SYMERR(0, s.data(), err);
  EXPECT_NEAR(err, d * d, 1e-15);
  // Twice the change on a single element, not mirrored: 4 d^2.
  s = folded(5);
  s[ix(j, i, n_)] += 2 * d;
  SYMERR(0, s.data(), err);
  EXPECT_NEAR(err, 4 * d * d, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Molecules, FoldMolecule, ::testing::Values(false, true), molecule_name);

// Water's operations are their own inverses: the transposed rotation finds
// an invariant matrix invariant too.
TEST_F(Fold, SymerrTransposedRotationOnWater) {
  molecule(false);
  const Mat s = folded(9);
  double err = -1.0;
  SYMERR(1, s.data(), err);
  EXPECT_LT(err, 1e-24);
}

TEST_F(Fold, SymerrPrintsPairsAtItsPrintLevel) {
  molecule(false);
  const Mat s = folded(9);
  kwopts.ip(65) = 2;
  double err = 0.0;
  SYMERR(0, s.data(), err);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[0], "Atom pair ia,ib   1   1");
  EXPECT_EQ(out[5], "Atom pair ia,ib   2   3");
}

// An invariant overlap matrix and complete degenerate runs in two shells
// (ammonia's second shell an E pair) pass without a line.
TEST_P(FoldMolecule, ChkfoldPassesOnInvariantMatrices) {
  molecule(GetParam());
  store(2, folded(7));
  Mat v;
  std::vector<std::vector<int>> runs;
  eigen(v, runs);
  const std::vector<int>& one = run_of(runs, 1);
  ASSERT_FALSE(one.empty());
  const std::vector<int>& two = GetParam() ? run_of(runs, 2) : runs[one[0] == 1 ? 1 : 0];
  ASSERT_FALSE(two.empty());
  std::vector<int> cols = one, shell(one.size(), 1);
  for (int k : two) {
    cols.push_back(k);
    shell.push_back(2);
  }
  occupy(v, cols, shell, 2);
  chkfold();
  EXPECT_EQ(dir_.lines(), Lines{});
  EXPECT_EQ(dir_.lines("log.txt"), Lines{});
  EXPECT_EQ(symflag.isymm, 8);
}

TEST_F(Fold, ChkfoldPrintsTheErrorsAtItsPrintLevel) {
  molecule(false);
  store(2, folded(7));
  Mat v;
  std::vector<std::vector<int>> runs;
  eigen(v, runs);
  occupy(v, {1, 2, 3}, {1, 2, 2}, 2);
  kwopts.ip(10) = 2;
  chkfold();
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].substr(0, 43), " Largest Symmetry error for overlap matrix ");
  EXPECT_EQ(out[0].size(), 43u + 15u);
  EXPECT_EQ(out[1], " Largest Symmetry error for density matrix ");
  EXPECT_EQ(out[2], " Shell_#  Max_Error");
  EXPECT_EQ(out[3].substr(0, 48), " Largest Symmetry error for density matrix     1");
  EXPECT_EQ(out[4].substr(0, 48), " Largest Symmetry error for density matrix     2");
  EXPECT_LT(std::stod(out[4].substr(48)), 1e-20);
}

const Lines kOverlapFailure = {
    "",
    ld(" +++++++++++++++++++++++++++++++++++++"),
    ld("    Overlap matrix is not symmetric "),
    ld("           Turn symmetry off"),
    ld(" +++++++++++++++++++++++++++++++++++++"),
    "",
};

TEST_P(FoldMolecule, ChkfoldTurnsSymmetryOffForAPerturbedOverlapBlock) {
  molecule(GetParam());
  Mat s = folded(7);
  // One block between two hydrogens changed.
  for (int q = 0; q < atshell.naf(3); ++q)
    for (int p = 0; p < atshell.naf(2); ++p) s[ix(first(2) + p, first(3) + q, n_)] += 1.0e-3 * (p + 1);
  store(2, s);
  Mat v;
  std::vector<std::vector<int>> runs;
  eigen(v, runs);
  occupy(v, {1}, {1}, 1);
  chkfold();
  EXPECT_EQ(dir_.lines(), kOverlapFailure);
  EXPECT_EQ(dir_.lines("log.txt"), Lines{"WARNING: turning symmetry off"});
  EXPECT_EQ(symflag.isymm, 0);
  EXPECT_EQ(symcnt.nsymop, 1);
}

// The density of a shell that holds part of a degenerate pair (ammonia) or
// a mixture of two symmetry types (water) is not invariant: without a
// degenerate representation, or in the rerun, symmetry is turned off.
struct DensityCase {
  const char* name;
  bool ammonia;
  int idoabe;
};

class DensityOff : public Fold, public ::testing::WithParamInterface<DensityCase> {};

TEST_P(DensityOff, ShellDensityFailureTurnsSymmetryOff) {
  const DensityCase& dc = GetParam();
  molecule(dc.ammonia);
  kw150.idoabe = dc.idoabe;
  store(2, folded(7));
  Mat v;
  std::vector<std::vector<int>> runs;
  eigen(v, runs);
  // Shell 1: a complete run; shell 2 one partner of an E pair (ammonia) or
  // the s function of one hydrogen (water).
  std::vector<int> cols = run_of(runs, 1);
  ASSERT_FALSE(cols.empty());
  std::vector<int> shell(cols.size(), 1);
  if (dc.ammonia) {
    const std::vector<int>& two = run_of(runs, 2);
    ASSERT_FALSE(two.empty());
    cols.push_back(two[0]);
  } else {
    for (int i = 1; i <= n_; ++i) v[ix(i, n_, n_)] = i == first(2) ? 1.0 : 0.0;
    cols.push_back(n_);
  }
  shell.push_back(2);
  occupy(v, cols, shell, 2);
  chkfold();
  EXPECT_EQ(dir_.lines(), (Lines{
                              "",
                              ld(" +++++++++++++++++++++++++++++++++++++"),
                              ld("    Density matrix is not symmetric "),
                              "        for shell number     2",
                              ld("           Turn symmetry off"),
                              ld(" +++++++++++++++++++++++++++++++++++++"),
                              "",
                          }));
  EXPECT_EQ(dir_.lines("log.txt"), Lines{"WARNING: turning symmetry off"});
  EXPECT_EQ(symflag.isymm, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DensityOff,
                         ::testing::Values(DensityCase{"WaterAbelian", false, 0}, DensityCase{"AmmoniaRerun", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// In ammonia's first run the broken shell density asks for the Abelian
// restart and the program stops with exit code 0.
TEST_F(Fold, ShellDensityFailureInANonAbelianGroupRestarts) {
  molecule(true);
  store(2, folded(7));
  Mat v;
  std::vector<std::vector<int>> runs;
  eigen(v, runs);
  const std::vector<int>&one = run_of(runs, 1), &two = run_of(runs, 2);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  occupy(v, {one[0], two[1]}, {1, 2}, 2);
  EXPECT_EXIT(
      {
        chkfold();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir_.lines(), (Lines{
                              "",
                              ld(" +++++++++++++++++++++++++++++++++++++"),
                              ld("    Density matrix is not symmetric "),
                              "        for shell number     2",
                              ld("     Retry with abelian point group"),
                              ld(" +++++++++++++++++++++++++++++++++++++"),
                              "",
                              "",
                              "////////////////////////////////////////////",
                              "",
                              "Abort program ",
                              "",
                              "////////////////////////////////////////////",
                              "",
                          }));
  EXPECT_EQ(dir_.lines("log.txt"), (Lines{"Abort program ", "Restart calculation with Abelian point group"}));
  const Lines flags = dir_.lines("runflags");
  ASSERT_GE(flags.size(), 3u);
  EXPECT_EQ(flags[2], "          -1");
  EXPECT_TRUE(fs::exists(dir_ / "fort.50"));
}

// ZPOPSYM: with iflag 1 (the eigen step's call) neither the table nor the
// fold check, even with a broken overlap matrix at a folding level; with
// iflag 0 both.
TEST_F(Fold, ZpopsymRunsTheFoldCheckOnlyWithIflagZero) {
  molecule(true);
  Mat s = folded(7);
  s[ix(first(2), first(3), n_)] += 0.01;
  store(2, s);
  Mat v;
  std::vector<std::vector<int>> runs;
  eigen(v, runs);
  occupy(v, {1, 2}, {1, 1}, 1);
  ZPOPSYM(2, 1);
  EXPECT_EQ(dir_.lines(), Lines{});
  EXPECT_EQ(symflag.isymm, 8);

  ZPOPSYM(2, 0);
  Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 7u + kOverlapFailure.size());
  EXPECT_EQ(out[3], "  A                 19          2");
  EXPECT_EQ(Lines(out.begin() + 7, out.end()), kOverlapFailure);
  EXPECT_EQ(symflag.isymm, 0);
}

// Below the folding levels ZPOPSYM prints only the table.
TEST_F(Fold, ZpopsymWithoutFoldingPrintsOnlyTheTable) {
  molecule(false);
  symflag.isymm = 2;
  Mat s = folded(7);
  s[ix(first(2), first(3), n_)] += 0.01;
  store(2, s);
  Mat v;
  std::vector<std::vector<int>> runs;
  eigen(v, runs);
  occupy(v, {1}, {1}, 1);
  ZPOPSYM(1, 0);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[3], "  A                 19          1");
  EXPECT_EQ(symflag.isymm, 2);
}

}  // namespace
