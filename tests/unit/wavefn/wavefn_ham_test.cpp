// The shells, Hamiltonians and coupling coefficients of the wavefunction:
// closed-shell, open-shell (with and without the ROHF coupling set), GVB
// pair, open-shell singlet and averaged-atom set-ups against hand-derived
// tables; the electron counts behind every table (twice the occupations
// add up to the electrons, every orbital's Hamiltonian lies in its shell);
// the averaged-shell couplings against the electron-pair counts of a
// high-spin filling; the element tables; every refusal with its exact
// lines, the limits checked before any table is written; the convergence
// remaps; the move of core orbitals into Hamiltonians of their own. Printed
// lines as gfortran writes them (list-directed, (a,i4), (a,i5,3f12.6)).
#include "main/wavefn/wavefn_ham.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/wavefn/wavefn_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Ints = std::vector<int>;
using Reals = std::vector<double>;

constexpr double kTol = 1e-12;

struct Atom {
  int ichg;       // nuclear charge less the ECP core
  int z;          // atomic number
  int real = 1;   // a real nucleus
  int ecp = 0;    // ECP core electrons
};

Atom element(int z) { return {z, z}; }

// A few atoms, held in place.
class Molecule {
 public:
  Molecule(std::initializer_list<Atom> atoms) : n_(int(atoms.size())) {
    if (atoms.size() > atoms_.size()) throw std::length_error("Molecule: too many atoms");
    std::copy(atoms.begin(), atoms.end(), atoms_.begin());
  }
  int size() const { return n_; }
  const Atom& operator[](int i) const { return atoms_[std::size_t(i)]; }

 private:
  std::array<Atom, 4> atoms_{};
  int n_;
};

struct Job {
  const char* name;
  Molecule atoms;
  int ihamtyp = 0;
  int multip = 1;
  int molchg = 0;
  int npair = 0;
  int irohf = 2;
};

const Molecule kWater{element(8), element(1), element(1)};
const Molecule kHydroxyl{element(8), element(1)};

void reset_job() {
  reset_wavefn_job();
  basdim.nfb = 30;
  orbcnt.norb = 30;
}

void load_atoms(const Molecule& atoms) {
  molsize.natom = atoms.size();
  for (int i = 1; i <= molsize.natom; ++i) {
    const Atom& a = atoms[i - 1];
    atomtab.ichg(i) = a.ichg;
    atomtab.iatno(i) = a.z;
    atomtab.iatnuc(i) = a.real;
    ecptab.lpcor(i) = a.ecp;
  }
}

// Pair k gets the coefficients of a normalized pair function, c1 > 0 > c2.
void load(const Job& job) {
  reset_job();
  load_atoms(job.atoms);
  hamopt.ihamtyp = job.ihamtyp;
  paircnt.multip = job.multip;
  paircnt.molchg = job.molchg;
  paircnt.npair = job.npair;
  paircnt.ngvbpr = job.npair;
  kw89.irohf = job.irohf;
  for (int k = 1; k <= job.npair; ++k) {
    gvbci.cipr(k, 1) = 0.8;
    gvbci.cipr(k, 2) = -0.6;
  }
}

template <class A>
Ints ints(const A& a, int n) {
  Ints v;
  for (int i = 1; i <= n; ++i) v.push_back(a(i));
  return v;
}

Reals occupations(int n) {
  Reals v;
  for (int i = 1; i <= n; ++i) v.push_back(orbeng.occ(i));
  return v;
}

// ncrshlst, nopshlst, nprshlst, ncrhamst, nophamst, nprhamst.
Ints starts() {
  const auto& h = hamshell;
  return {h.ncrshlst, h.nopshlst, h.nprshlst, h.ncrhamst, h.nophamst, h.nprhamst};
}

void expect_reals(const Reals& got, const Reals& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], kTol) << "entry " << i + 1;
}

// The tables agree with each other: every occupied orbital has a shell and
// a Hamiltonian, its Hamiltonian belongs to its shell, the counts per shell
// and per Hamiltonian are those of the orbital tables, the occupation of
// each orbital is its shell's eff, and twice the occupations add up to the
// electrons.
void expect_consistent_tables() {
  const auto& h = hamshell;
  const int nocc = orbcnt.nocc;
  Ints per_shell(std::size_t(h.nshl), 0), per_ham(std::size_t(molsize.nham), 0);
  double electrons = 0.0;
  for (int i = 1; i <= nocc; ++i) {
    const int s = h.iorbshl(i), m = h.iorbham(i);
    ASSERT_GE(s, 1) << "orbital " << i;
    ASSERT_LE(s, h.nshl) << "orbital " << i;
    ASSERT_GE(m, 1) << "orbital " << i;
    ASSERT_LE(m, molsize.nham) << "orbital " << i;
    EXPECT_EQ(h.ihamshl(m), s) << "orbital " << i;
    ++per_shell[std::size_t(s - 1)];
    ++per_ham[std::size_t(m - 1)];
    EXPECT_EQ(orbeng.occ(i), hamcoef.eff(s)) << "orbital " << i;
    electrons += 2.0 * orbeng.occ(i);
  }
  EXPECT_EQ(ints(h.norbshl, h.nshl), per_shell);
  EXPECT_EQ(ints(h.norbham, molsize.nham), per_ham);
  EXPECT_NEAR(electrons, elecnt.nelec, 1e-12);
  EXPECT_EQ(orbcnt.nvirt, orbcnt.norb - nocc);
}

class Hams : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    reset_job();
  }
  Lines out() const { return dir_.lines(); }
};

// ---------------------------------------------------------------------------
// Element tables

TEST(ElementTables, RunBoundaries) {
  struct Row {
    int z, iclavg, navgtb, iclsub, nopsub;
  };
  const Row rows[] = {
      {1, 0, 1, 0, 1},     {2, 2, 0, 2, 0},     {3, 2, 4, 2, 1},     {4, 2, 4, 4, 0},
      {5, 2, 4, 4, 3},     {9, 2, 4, 4, 3},     {10, 10, 0, 10, 0},  {11, 10, 4, 10, 1},
      {12, 10, 4, 12, 0},  {13, 10, 4, 12, 3},  {17, 10, 4, 12, 3},  {18, 18, 0, 18, 0},
      {19, 18, 4, 18, 1},  {20, 18, 4, 20, 0},  {21, 18, 9, 20, 5},  {29, 18, 9, 20, 5},
      {30, 28, 4, 30, 0},  {31, 28, 4, 30, 3},  {35, 28, 4, 30, 3},  {36, 36, 0, 36, 0},
      {37, 36, 4, 36, 1},  {38, 36, 4, 38, 0},  {39, 36, 9, 38, 5},  {47, 36, 9, 38, 5},
      {48, 46, 4, 48, 0},  {49, 46, 4, 48, 3},  {53, 46, 4, 48, 3},  {54, 54, 0, 54, 0},
      {55, 54, 4, 54, 1},  {56, 54, 4, 56, 0},  {57, 54, 9, 56, 5},  {58, 54, 16, 56, 7},
      {70, 54, 16, 56, 7}, {71, 68, 9, 56, 7},  {72, 68, 9, 70, 5},  {79, 68, 9, 70, 5},
      {80, 78, 4, 80, 0},  {81, 78, 4, 80, 3},  {85, 78, 4, 80, 3},  {86, 86, 0, 86, 0},
      {87, 86, 4, 86, 1},  {88, 86, 4, 88, 0},  {89, 86, 9, 88, 5},  {90, 86, 16, 88, 7},
      {102, 86, 16, 88, 7}, {103, 100, 9, 88, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.z);
    EXPECT_EQ(iclavg(r.z), r.iclavg);
    EXPECT_EQ(navgtb(r.z), r.navgtb);
    EXPECT_EQ(iclsub(r.z), r.iclsub);
    EXPECT_EQ(nopsub(r.z), r.nopsub);
  }
}

TEST(ElementTables, ShellStructure) {
  const Ints averaged{0, 1, 4, 9, 16};  // nothing, s, s+p, s+p+d, s+p+d+f
  const Ints subshell{0, 1, 3, 5, 7};   // nothing, s, p, d, f
  const Ints noble{2, 10, 18, 36, 54, 86};
  // Closed s or d subshells: nothing left open in the subshell tables.
  const Ints closed_subshell{2, 4, 10, 12, 18, 20, 30, 36, 38, 48, 54, 56, 80, 86, 88};
  for (int z = 1; z <= 103; ++z) {
    SCOPED_TRACE(z);
    EXPECT_EQ(iclavg(z) % 2, 0);
    EXPECT_EQ(iclsub(z) % 2, 0);
    EXPECT_LE(iclavg(z), z);
    EXPECT_LE(iclsub(z), z);
    EXPECT_LE(z - iclavg(z), 2 * navgtb(z));  // the valence electrons fit the averaged shell
    EXPECT_NE(std::find(averaged.begin(), averaged.end(), navgtb(z)), averaged.end());
    EXPECT_NE(std::find(subshell.begin(), subshell.end(), nopsub(z)), subshell.end());
    const bool is_noble = std::find(noble.begin(), noble.end(), z) != noble.end();
    EXPECT_EQ(navgtb(z) == 0, is_noble);
    if (is_noble) {
      EXPECT_EQ(iclavg(z), z);
    }
    const bool closed = std::find(closed_subshell.begin(), closed_subshell.end(), z) != closed_subshell.end();
    EXPECT_EQ(nopsub(z) == 0, closed);
    if (closed) {
      EXPECT_EQ(iclsub(z), z);
    }
    if (z > 1) {
      EXPECT_GE(iclavg(z), iclavg(z - 1));
      EXPECT_GE(iclsub(z), iclsub(z - 1));
    }
  }
}

// ---------------------------------------------------------------------------
// Closed and open shells

TEST_F(Hams, ClosedShellWater) {
  load_atoms(kWater);
  kw89.iconv = 1;
  std::fill(orbeng.occ.begin(), orbeng.occ.end(), 9.0);
  for (int i = 1; i <= 30; ++i) hamshell.iorbshl(i) = 7;
  SETHAMS(0);

  EXPECT_EQ(elecnt.nelec, 10);
  EXPECT_EQ(orbcnt.ncore, 5);
  EXPECT_EQ(orbcnt.nopen, 0);
  EXPECT_EQ(orbcnt.ngvb, 0);
  EXPECT_EQ(orbcnt.nocc, 5);
  EXPECT_EQ(orbcnt.nvirt, 25);
  EXPECT_EQ(elecnt.nalpha, 5);
  EXPECT_EQ(elecnt.nbeta, 5);
  EXPECT_EQ(molsize.nham, 1);
  EXPECT_EQ(hamshell.nshl, 1);
  EXPECT_EQ(hamcoef.eff(1), 1.0);
  EXPECT_EQ(hamcoef.aj(1, 1), 2.0);
  EXPECT_EQ(hamcoef.bk(1, 1), -1.0);
  EXPECT_EQ(ints(hamshell.iorbshl, 6), (Ints{1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(ints(hamshell.iorbham, 6), (Ints{1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(hamshell.iorbshl(30), 0);
  EXPECT_EQ(hamshell.ihamshl(1), 1);
  EXPECT_EQ(starts(), (Ints{1, 0, 0, 1, 0, 0}));
  expect_reals(occupations(6), {1, 1, 1, 1, 1, 0});
  EXPECT_EQ(orbeng.occ(30), 0.0);
  EXPECT_EQ(hamopt.irohfu, 0);
  EXPECT_EQ(kw147.mtest, 0);
  EXPECT_EQ(kw89.iconv, 1);
  expect_consistent_tables();
  EXPECT_EQ(out(), Lines{});
}

TEST_F(Hams, ElectronCounts) {
  struct Row {
    Job job;
    int nelec, ncore, nopen;
  };
  const std::vector<Row> rows = {
      {{"water", kWater}, 10, 5, 0},
      {{"water beside a ghost atom", {element(8), {6, 6, 0}, element(1), element(1)}}, 10, 5, 0},
      {{"hydroxide", kHydroxyl, 0, 1, -1}, 10, 5, 0},
      {{"water cation", kWater, 0, 2, 1}, 9, 4, 1},
      {{"FeCl2 with a 10-electron core on iron", {{16, 26, 1, 10}, element(17), element(17)}, 0, 5},
       50, 23, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.job.name);
    load(r.job);
    SETHAMS(0);
    EXPECT_EQ(elecnt.nelec, r.nelec);
    EXPECT_EQ(orbcnt.ncore, r.ncore);
    EXPECT_EQ(orbcnt.nopen, r.nopen);
    EXPECT_EQ(orbcnt.nocc, r.ncore + r.nopen);
    EXPECT_EQ(elecnt.nalpha, r.ncore + r.nopen);
    EXPECT_EQ(elecnt.nbeta, r.ncore);
    expect_consistent_tables();
  }
}

// One closed shell and one open orbital of its own shell and Hamiltonian.
// The single determinant's energy has 2J - K with every core orbital and
// nothing of the open orbital with itself: aj = 1.0 and bk = -0.5 each way
// between the shells, and aj(2,2) J + bk(2,2) K vanishes with J = K on the
// diagonal, both with the open-shell couplings (0.5, -0.5) and with the
// zeros that iopt(301) < 0 asks for.
TEST_F(Hams, DoubletWithoutRohf) {
  struct Row {
    int iopt301;
    double aj22, bk22;
  };
  for (const Row r : {Row{0, 0.5, -0.5}, Row{1, 0.5, -0.5}, Row{-1, 0.0, 0.0}}) {
    SCOPED_TRACE(r.iopt301);
    load({"hydroxyl", kHydroxyl, 0, 2, 0, 0, 0});
    kwopts.iopt(301) = r.iopt301;
    SETHAMS(0);
    EXPECT_EQ(orbcnt.ncore, 4);
    EXPECT_EQ(orbcnt.nopen, 1);
    EXPECT_EQ(orbcnt.nocc, 5);
    EXPECT_EQ(elecnt.nalpha, 5);
    EXPECT_EQ(elecnt.nbeta, 4);
    EXPECT_EQ(molsize.nham, 2);
    EXPECT_EQ(hamshell.nshl, 2);
    EXPECT_EQ(ints(hamshell.iorbshl, 5), (Ints{1, 1, 1, 1, 2}));
    EXPECT_EQ(ints(hamshell.iorbham, 5), (Ints{1, 1, 1, 1, 2}));
    EXPECT_EQ(starts(), (Ints{1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(hamcoef.eff(2), 0.5);
    EXPECT_EQ(hamcoef.aj(1, 1), 2.0);
    EXPECT_EQ(hamcoef.bk(1, 1), -1.0);
    EXPECT_EQ(hamcoef.aj(1, 2), 1.0);
    EXPECT_EQ(hamcoef.aj(2, 1), 1.0);
    EXPECT_EQ(hamcoef.bk(1, 2), -0.5);
    EXPECT_EQ(hamcoef.bk(2, 1), -0.5);
    EXPECT_EQ(hamcoef.aj(2, 2), r.aj22);
    EXPECT_EQ(hamcoef.bk(2, 2), r.bk22);
    EXPECT_EQ(hamopt.irohfu, 0);
    EXPECT_EQ(kw89.iconv, 3);  // open shell without the ROHF set
    expect_consistent_tables();
  }
}

TEST_F(Hams, TripletTakesRohfSet) {
  load({"oxygen atom", {element(8)}, 0, 3});
  kwopts.ip(222) = 2;
  SETHAMS(0);
  EXPECT_EQ(orbcnt.ncore, 3);
  EXPECT_EQ(orbcnt.nopen, 2);
  EXPECT_EQ(orbcnt.nocc, 5);
  EXPECT_EQ(hamopt.irohfu, 2);
  EXPECT_EQ(molsize.nham, 2);
  EXPECT_EQ(hamshell.nshl, 2);
  EXPECT_EQ(starts(), (Ints{1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(hamcoef.eff(1), 1.0);
  EXPECT_EQ(hamcoef.eff(2), 0.5);
  EXPECT_EQ(hamcoef.aj(1, 1), 1.0);
  EXPECT_EQ(hamcoef.aj(2, 1), 0.5);
  EXPECT_EQ(hamcoef.aj(1, 2), 1.0);
  EXPECT_EQ(hamcoef.aj(2, 2), 0.5);
  EXPECT_EQ(hamcoef.bk(1, 1), -0.5);
  EXPECT_EQ(hamcoef.bk(2, 1), -0.5);
  EXPECT_EQ(hamcoef.bk(1, 2), -0.5);
  EXPECT_EQ(hamcoef.bk(2, 2), 0.0);
  EXPECT_EQ(ints(hamshell.iorbshl, 6), (Ints{1, 1, 1, 2, 2, 0}));
  EXPECT_EQ(ints(hamshell.iorbham, 6), (Ints{1, 1, 1, 2, 2, 0}));
  EXPECT_EQ(ints(hamshell.ihamshl, 3), (Ints{1, 2, 0}));  // the shell set-up's third is gone
  EXPECT_EQ(ints(hamshell.norbshl, 2), (Ints{3, 2}));
  EXPECT_EQ(ints(hamshell.norbham, 3), (Ints{3, 2, 0}));
  expect_reals(occupations(6), {1, 1, 1, 0.5, 0.5, 0});
  EXPECT_EQ(kw89.iconv, 0);
  expect_consistent_tables();
  EXPECT_EQ(out(), Lines{"  iurohf            2"});
}

TEST_F(Hams, TripletKeepsShellTablesWithIopt229) {
  load({"oxygen atom", {element(8)}, 0, 3});
  kwopts.iopt(229) = 229;
  kwopts.ip(222) = 2;
  SETHAMS(0);
  EXPECT_EQ(hamopt.irohfu, 0);
  EXPECT_EQ(molsize.nham, 3);
  EXPECT_EQ(hamshell.nshl, 2);
  EXPECT_EQ(ints(hamshell.iorbshl, 5), (Ints{1, 1, 1, 2, 2}));
  EXPECT_EQ(ints(hamshell.iorbham, 5), (Ints{1, 1, 1, 2, 3}));
  EXPECT_EQ(ints(hamshell.ihamshl, 3), (Ints{1, 2, 2}));
  EXPECT_EQ(hamcoef.aj(1, 1), 2.0);
  EXPECT_EQ(hamcoef.aj(1, 2), 1.0);
  EXPECT_EQ(hamcoef.bk(1, 2), -0.5);
  EXPECT_EQ(hamcoef.aj(2, 2), 0.5);
  EXPECT_EQ(hamcoef.bk(2, 2), -0.5);
  EXPECT_EQ(kw89.iconv, 3);
  expect_consistent_tables();
  EXPECT_EQ(out(), Lines{"  iurohf            0"});
}

TEST_F(Hams, RohfSetConditions) {
  struct Row {
    const char* name;
    int multip, npair, irohf, iopt229, irohfu, nham;
  };
  const Row rows[] = {
      {"triplet, irohf 2", 3, 0, 2, 0, 2, 2},
      {"triplet, irohf 1", 3, 0, 1, 0, 1, 2},
      {"triplet, irohf 0", 3, 0, 0, 0, 0, 3},
      {"triplet, iopt(229) 229", 3, 0, 2, 229, 0, 3},
      {"triplet with a pair", 3, 1, 2, 0, 0, 5},
      {"singlet", 1, 0, 2, 0, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    load({r.name, {element(8)}, 0, r.multip, 0, r.npair, r.irohf});
    kwopts.iopt(229) = r.iopt229;
    SETHAMS(0);
    EXPECT_EQ(hamopt.irohfu, r.irohfu);
    EXPECT_EQ(molsize.nham, r.nham);
    EXPECT_EQ(out(), Lines{});  // ip(222) 1: no " iurohf " line
    expect_consistent_tables();
  }
}

// Two GVB pairs after three closed orbitals. A pair function c1 g1^2 + c2 g2^2
// has the energy 2 c1^2 h11 + 2 c2^2 h22 + c1^2 J11 + c2^2 J22 + 2 c1 c2 K12:
// eff = c^2 for each natural orbital, aj + bk = c^2 on each diagonal (with
// J = K there), no Coulomb term and exchange c1 c2 each way between the two.
TEST_F(Hams, TwoPairsAfterThreeClosed) {
  load({"water, two pairs", kWater, 0, 1, 0, 2});
  gvbci.cipr(1, 1) = 0.8;
  gvbci.cipr(1, 2) = -0.6;
  gvbci.cipr(2, 1) = 0.96;
  gvbci.cipr(2, 2) = -0.28;
  gvbci.nelpr(1) = gvbci.nelpr(2) = 7;
  pairlow.elowpr(1) = pairlow.elowpr(2) = 5.0;
  SETHAMS(0);

  EXPECT_EQ(orbcnt.ngvb, 4);
  EXPECT_EQ(orbcnt.ncore, 3);
  EXPECT_EQ(orbcnt.nopen, 0);
  EXPECT_EQ(orbcnt.nocc, 7);
  EXPECT_EQ(elecnt.nalpha, 5);
  EXPECT_EQ(elecnt.nbeta, 5);
  EXPECT_EQ((Ints{gvbci.nelpr(1), gvbci.nelpr(2)}), (Ints{2, 2}));
  EXPECT_EQ(pairlow.elowpr(1), 0.0);
  EXPECT_EQ(pairlow.elowpr(2), 0.0);
  // First natural orbitals of both pairs, then the second ones.
  EXPECT_EQ((Ints{gvbci.iorbpr(1, 1), gvbci.iorbpr(1, 2)}), (Ints{4, 6}));
  EXPECT_EQ((Ints{gvbci.iorbpr(2, 1), gvbci.iorbpr(2, 2)}), (Ints{5, 7}));
  EXPECT_EQ(molsize.nham, 5);
  EXPECT_EQ(hamshell.nshl, 5);
  EXPECT_EQ(ints(hamshell.iorbshl, 8), (Ints{1, 1, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(ints(hamshell.iorbham, 8), (Ints{1, 1, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(ints(hamshell.ihamshl, 5), (Ints{1, 2, 3, 4, 5}));
  EXPECT_EQ(starts(), (Ints{1, 0, 2, 1, 0, 2}));

  const auto& c = hamcoef;
  expect_reals({c.eff(1), c.eff(2), c.eff(3), c.eff(4), c.eff(5)}, {1.0, 0.64, 0.9216, 0.36, 0.0784});
  struct Pair {
    int s1, s2;
    double c1sq, c2sq, c1c2;
  };
  for (const Pair p : {Pair{2, 4, 0.64, 0.36, -0.48}, Pair{3, 5, 0.9216, 0.0784, -0.2688}}) {
    SCOPED_TRACE(p.s1);
    EXPECT_NEAR(c.aj(p.s1, p.s1), 2 * p.c1sq, kTol);
    EXPECT_NEAR(c.aj(p.s2, p.s2), 2 * p.c2sq, kTol);
    EXPECT_NEAR(c.bk(p.s1, p.s1), -p.c1sq, kTol);
    EXPECT_NEAR(c.bk(p.s2, p.s2), -p.c2sq, kTol);
    EXPECT_EQ(c.aj(p.s1, p.s2), 0.0);
    EXPECT_EQ(c.aj(p.s2, p.s1), 0.0);
    EXPECT_NEAR(c.bk(p.s1, p.s2), p.c1c2, kTol);
    EXPECT_NEAR(c.bk(p.s2, p.s1), p.c1c2, kTol);
  }
  // Between the pairs and with the core: the closed-shell couplings 2 f f'
  // and -f f'.
  EXPECT_NEAR(c.aj(2, 3), 2 * 0.64 * 0.9216, kTol);
  EXPECT_NEAR(c.bk(2, 3), -0.64 * 0.9216, kTol);
  EXPECT_NEAR(c.aj(1, 5), 2 * 0.0784, kTol);
  EXPECT_NEAR(c.bk(5, 1), -0.0784, kTol);
  expect_reals(occupations(8), {1, 1, 1, 0.64, 0.9216, 0.36, 0.0784, 0});
  EXPECT_EQ(kw89.iconv, 3);
  expect_consistent_tables();
}

// The open-shell singlet (ab + ba): h_a + h_b + J_ab + K_ab, so no self terms
// and aj = bk = 0.5 each way between the two open shells.
TEST_F(Hams, OpenShellSinglet) {
  load({"water, type 2", kWater, 2});
  SETHAMS(0);
  EXPECT_EQ(orbcnt.nopen, 2);
  EXPECT_EQ(orbcnt.ncore, 4);
  EXPECT_EQ(orbcnt.nocc, 6);
  EXPECT_EQ(elecnt.nalpha, 5);
  EXPECT_EQ(elecnt.nbeta, 5);
  EXPECT_EQ(molsize.nham, 3);
  EXPECT_EQ(hamshell.nshl, 3);
  EXPECT_EQ(ints(hamshell.iorbshl, 6), (Ints{1, 1, 1, 1, 2, 3}));
  EXPECT_EQ(ints(hamshell.iorbham, 6), (Ints{1, 1, 1, 1, 2, 3}));
  EXPECT_EQ(starts(), (Ints{1, 2, 0, 1, 2, 0}));
  const auto& c = hamcoef;
  EXPECT_EQ(c.eff(2), 0.5);
  EXPECT_EQ(c.eff(3), 0.5);
  EXPECT_EQ(c.aj(2, 2), 0.0);
  EXPECT_EQ(c.bk(2, 2), 0.0);
  EXPECT_EQ(c.aj(3, 3), 0.0);
  EXPECT_EQ(c.bk(3, 3), 0.0);
  EXPECT_EQ(c.aj(2, 3), 0.5);
  EXPECT_EQ(c.aj(3, 2), 0.5);
  EXPECT_EQ(c.bk(2, 3), 0.5);
  EXPECT_EQ(c.bk(3, 2), 0.5);
  EXPECT_EQ(c.aj(1, 3), 1.0);
  EXPECT_EQ(c.bk(1, 3), -0.5);
  EXPECT_EQ(hamopt.irohfu, 0);
  EXPECT_EQ(kw89.iconv, 3);
  expect_consistent_tables();
}

// ---------------------------------------------------------------------------
// Averaged atoms

// Carbon, open 2p subshell averaged: 1s and 2s closed, two electrons over
// three p orbitals. One electron pair over 3 x 2 ordered orbital pairs: aj =
// 1/6; high spin, so it is a same-spin pair: bk = -1/6.
TEST_F(Hams, AveragedSubshellOfCarbon) {
  load({"carbon, type 1", {element(6)}, 1});
  SETHAMS(0);
  EXPECT_EQ(hamopt.ihamtyp, 1);
  EXPECT_EQ(elecnt.navg, 3);
  EXPECT_EQ(orbcnt.ncore, 2);
  EXPECT_EQ(orbcnt.nopen, 3);
  EXPECT_EQ(elecnt.nalpha, 4);
  EXPECT_EQ(elecnt.nbeta, 2);
  EXPECT_EQ(orbcnt.nocc, 5);
  EXPECT_EQ(molsize.nham, 4);
  EXPECT_EQ(hamshell.nshl, 2);
  EXPECT_EQ(ints(hamshell.iorbshl, 5), (Ints{1, 1, 2, 2, 2}));
  EXPECT_EQ(ints(hamshell.iorbham, 5), (Ints{1, 1, 2, 3, 4}));
  EXPECT_EQ(ints(hamshell.ihamshl, 4), (Ints{1, 2, 2, 2}));
  EXPECT_NEAR(hamcoef.eff(2), 1.0 / 3.0, kTol);
  EXPECT_NEAR(hamcoef.aj(2, 2), 1.0 / 6.0, kTol);
  EXPECT_NEAR(hamcoef.bk(2, 2), -1.0 / 6.0, kTol);
  EXPECT_NEAR(hamcoef.aj(1, 2), 2.0 / 3.0, kTol);
  EXPECT_NEAR(hamcoef.bk(2, 1), -1.0 / 3.0, kTol);
  expect_consistent_tables();
  EXPECT_EQ(out(), Lines{" AVGSAM     3    2.000000    0.166667   -0.166667"});
}

TEST_F(Hams, AveragedValenceShell) {
  struct Row {
    const char* name;
    Atom atom;
    int ncore, navg, nshl, nham;
    Reals eff;          // shells 2.. (s, p, d)
    Reals aj_diag;      // aj(s, s) of those shells
    Lines lines;
  };
  const std::vector<Row> rows = {
      // Four valence electrons over s and p: xnell (1, 3), eff 1/2 each.
      {"carbon",
       element(6),
       1,
       4,
       3,
       5,
       {0.5, 0.5},
       {0.0, 0.5},
       {" AVGSAM     1    1.000000    0.000000   -0.000000",
        " AVGDIF     1    3    1.000000    3.000000    0.500000   -0.500000",
        " AVGSAM     3    3.000000    0.500000   -0.500000",
        " AVGDIF     3    1    3.000000    1.000000    0.500000   -0.500000"}},
      // Silicon with a 10-electron core: no closed orbitals left.
      {"silicon with an ECP",
       {4, 14, 1, 10},
       0,
       4,
       3,
       5,
       {0.5, 0.5},
       {0.0, 0.5},
       {" AVGSAM     1    1.000000    0.000000   -0.000000",
        " AVGDIF     1    3    1.000000    3.000000    0.500000   -0.500000",
        " AVGSAM     3    3.000000    0.500000   -0.500000",
        " AVGDIF     3    1    3.000000    1.000000    0.500000   -0.500000"}},
      // Titanium: four electrons over s, p, d as 7/12, 1/12, 10/3, every
      // shell below half filling, so all electrons count as alpha: between
      // shells a = -b = xa xb / (2 na nb) = 2 eff(a) eff(b).
      {"titanium",
       element(22),
       9,
       9,
       4,
       10,
       {7.0 / 24.0, 1.0 / 72.0, 1.0 / 3.0},
       {0.0, 0.0, 7.0 / 36.0},
       {" AVGSAM     1    0.583333    0.000000   -0.000000",
        " AVGDIF     1    3    0.583333    0.083333    0.008102   -0.008102",
        " AVGDIF     1    5    0.583333    3.333333    0.194444   -0.194444",
        " AVGSAM     3    0.083333    0.000000    0.000000",
        " AVGDIF     3    1    0.083333    0.583333    0.008102   -0.008102",
        " AVGDIF     3    5    0.083333    3.333333    0.009259   -0.009259",
        " AVGSAM     5    3.333333    0.194444   -0.194444",
        " AVGDIF     5    1    3.333333    0.583333    0.194444   -0.194444",
        " AVGDIF     5    3    3.333333    0.083333    0.009259   -0.009259"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    dir_.connect_output();
    load({r.name, {r.atom}, 4});
    orbcnt.norb = 30;
    SETHAMS(0);
    EXPECT_EQ(hamopt.ihamtyp, 4);
    EXPECT_EQ(orbcnt.ncore, r.ncore);
    EXPECT_EQ(elecnt.navg, r.navg);
    EXPECT_EQ(orbcnt.nopen, r.navg);
    EXPECT_EQ(orbcnt.nocc, r.ncore + r.navg);
    EXPECT_EQ(elecnt.nalpha, 0);
    EXPECT_EQ(elecnt.nbeta, 0);
    EXPECT_EQ(hamshell.nshl, r.nshl);
    EXPECT_EQ(molsize.nham, r.nham);
    EXPECT_EQ(hamshell.nopshlst, 2);
    EXPECT_EQ(hamshell.nophamst, 2);
    const int nopen_shells = int(r.eff.size());
    for (int k = 0; k < nopen_shells; ++k) {
      const int s = k + 2;
      EXPECT_NEAR(hamcoef.eff(s), r.eff[std::size_t(k)], kTol) << "shell " << s;
      EXPECT_NEAR(hamcoef.aj(s, s), r.aj_diag[std::size_t(k)], kTol) << "shell " << s;
      EXPECT_NEAR(hamcoef.bk(s, s), -r.aj_diag[std::size_t(k)], kTol) << "shell " << s;
      for (int t = 2; t < 2 + nopen_shells; ++t) {
        if (t == s) continue;
        // At or below half filling every electron counts as alpha.
        const double between = 2.0 * hamcoef.eff(s) * hamcoef.eff(t);
        EXPECT_NEAR(hamcoef.aj(s, t), between, kTol);
        EXPECT_NEAR(hamcoef.bk(s, t), -between, kTol);
      }
      EXPECT_NEAR(hamcoef.aj(1, s), 2 * r.eff[std::size_t(k)], kTol);
    }
    expect_consistent_tables();
    EXPECT_EQ(out(), r.lines);
  }
}

TEST_F(Hams, NothingToAverageMeansClosedShell) {
  struct Row {
    int ihamtyp, z;
  };
  for (const Row r : {Row{1, 2}, Row{1, 4}, Row{1, 10}, Row{1, 30}, Row{4, 2}, Row{4, 18}, Row{4, 54}}) {
    SCOPED_TRACE(r.z);
    dir_.connect_output();
    load({"atom", {element(r.z)}, r.ihamtyp});
    orbcnt.norb = basdim.nfb = 60;
    SETHAMS(0);
    EXPECT_EQ(hamopt.ihamtyp, 0);
    EXPECT_EQ(orbcnt.ncore, r.z / 2);
    EXPECT_EQ(orbcnt.nopen, 0);
    EXPECT_EQ(elecnt.navg, 0);
    EXPECT_EQ(molsize.nham, 1);
    EXPECT_EQ(hamshell.nshl, 1);
    EXPECT_EQ(hamcoef.aj(1, 1), 2.0);
    expect_consistent_tables();
    EXPECT_EQ(out(), Lines{});
  }
}

TEST_F(Hams, NoElectrons) {
  load({"bare proton", {element(1)}, 0, 1, 1});
  SETHAMS(0);
  EXPECT_EQ(elecnt.nelec, 0);
  EXPECT_EQ(kw147.mtest, 1);
  EXPECT_EQ(orbcnt.nocc, 1);
  EXPECT_EQ(orbcnt.ncore, 1);
  EXPECT_EQ(orbcnt.nvirt, 29);
  EXPECT_EQ(elecnt.nalpha, 0);
  EXPECT_EQ(elecnt.nbeta, 0);
  EXPECT_EQ(molsize.nham, 1);
  EXPECT_EQ(hamshell.nshl, 1);
  EXPECT_EQ(ints(hamshell.iorbshl, 2), (Ints{1, 0}));
  expect_reals(occupations(2), {1.0, 0.0});
}

// ---------------------------------------------------------------------------
// Averaged-shell couplings

TEST(Xnell, SplitOfTheValenceElectrons) {
  struct Row {
    int navg, nel;
    std::array<double, 4> x;
  };
  const Row rows[] = {
      {4, 4, {1.0, 3.0, 0, 0}},
      {4, 7, {1.75, 5.25, 0, 0}},
      {9, 6, {0.875, 0.125, 5.0, 0}},
      {9, 4, {7.0 / 12.0, 1.0 / 12.0, 10.0 / 3.0, 0}},
      {16, 17, {1.75, 0.25, 14.0, 0}},  // no f part
      {16, 34, {3.5, 0.5, 28.0, 0}},
      {1, 5, {0, 0, 0, 0}},
      {0, 5, {0, 0, 0, 0}},
      {5, 5, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.navg << " " << r.nel);
    FArray<double, 4> x;
    for (int l = 1; l <= 4; ++l) x(l) = 9.0;
    SETXNELL(x, r.navg, r.nel);
    double sum = 0.0;
    for (int l = 1; l <= 4; ++l) {
      EXPECT_NEAR(x(l), r.x[std::size_t(l - 1)], kTol) << "l " << l;
      sum += x(l);
    }
    // The averaged shell holds all the electrons; with f orbitals their
    // share (0.5 of 8.5) is not placed.
    if (r.navg == 4 || r.navg == 9) {
      EXPECT_NEAR(sum, r.nel, kTol);
    } else if (r.navg == 16) {
      EXPECT_NEAR(sum, r.nel * 8.0 / 8.5, kTol);
    }
  }
}

class AveragedShells : public JobTest<> {};

TEST_F(AveragedShells, SameShellValues) {
  struct Row {
    int n;
    double x, a, b;
  };
  const Row rows[] = {
      {0, 0.0, 0.0, 0.0},   {1, 1.0, 0.0, 0.0},     {1, 2.0, 2.0, -1.0},      {1, 1.5, 1.0, -0.5},
      {3, 6.0, 2.0, -1.0},  {5, 10.0, 2.0, -1.0},   {3, 3.0, 0.5, -0.5},      {3, 2.0, 1.0 / 6, -1.0 / 6},
      {3, 4.0, 10.0 / 12, -0.5}, {3, 0.5, 0.0, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.n << " " << r.x);
    double a = 7.0, b = 7.0;
    AVGSAM(r.n, r.x, a, b);
    EXPECT_NEAR(a, r.a, kTol);
    EXPECT_NEAR(b, r.b, kTol);
  }
  const Lines lines = dir_.lines();
  ASSERT_EQ(lines.size(), std::size(rows));
  EXPECT_EQ(lines[1], " AVGSAM     1    1.000000    0.000000   -0.000000");
  EXPECT_EQ(lines[8], " AVGSAM     3    4.000000    0.833333   -0.500000");
}

// x electrons filled high-spin into n orbitals (alpha first): d = min(x, n)
// alpha and e = max(x - n, 0) beta electrons. Over the n(n - 1) ordered
// pairs of different orbitals the Coulomb weight is the number of electron
// pairs less the e pairs inside one orbital, the exchange weight the number
// of same-spin pairs; the e doubly occupied orbitals carry the diagonal.
TEST_F(AveragedShells, SameShellCountsElectronPairs) {
  for (int n = 2; n <= 5; ++n) {
    for (int x = 0; x <= 2 * n; ++x) {
      SCOPED_TRACE(::testing::Message() << n << " " << x);
      const double d = std::min(x, n), e = std::max(x - n, 0);
      double a = 0.0, b = 0.0;
      AVGSAM(n, x, a, b);
      EXPECT_NEAR(n * (n - 1) * a, x * (x - 1) / 2.0 - e, kTol);
      EXPECT_NEAR(-n * (n - 1) * b, (d * (d - 1) + e * (e - 1)) / 2.0, kTol);
      EXPECT_NEAR(n * (a + b), e, kTol);
    }
  }
}

// Two shells at any filling, each with min(x, n) alpha and max(x - n, 0)
// beta electrons: the Coulomb weight over the 2 na nb ordered orbital pairs
// is xa xb, the exchange weight the same-spin electron pairs.
TEST_F(AveragedShells, TwoShellsCountElectronPairs) {
  struct Shells {
    int na, nb;
  };
  for (const Shells s : {Shells{1, 3}, Shells{3, 5}, Shells{1, 5}, Shells{3, 3}}) {
    for (int xa = 0; xa <= 2 * s.na; ++xa) {
      for (int xb = 0; xb <= 2 * s.nb; ++xb) {
        SCOPED_TRACE(::testing::Message() << s.na << " " << s.nb << " " << xa << " " << xb);
        double a = 0.0, b = 0.0;
        AVGDIF(s.na, s.nb, xa, xb, a, b);
        const double pairs = 2.0 * s.na * s.nb;
        const double alpha = double(std::min(xa, s.na)) * std::min(xb, s.nb);
        const double beta = double(std::max(xa - s.na, 0)) * std::max(xb - s.nb, 0);
        EXPECT_NEAR(a * pairs, double(xa) * xb, kTol);
        EXPECT_NEAR(-b * pairs, alpha + beta, kTol);
      }
    }
  }
}

TEST_F(AveragedShells, TwoShellValuesAndLines) {
  struct Row {
    int na, nb;
    double xa, xb, a, b;
  };
  const Row rows[] = {
      {1, 3, 1.0, 3.0, 0.5, -0.5},
      {1, 3, 2.0, 6.0, 2.0, -1.0},               // two closed shells
      {3, 3, 4.0, 4.0, 16.0 / 18, -10.0 / 18},
      {1, 3, 0.5, 1.5, 0.125, -0.125},           // below half filling: all alpha
      {1, 3, 2.0, 1.5, 0.5, -0.25},              // closed beside below half
      {0, 3, 0.0, 3.0, 0.0, 0.0},                // no orbitals on one side
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.na << " " << r.nb << " " << r.xa << " " << r.xb);
    double a = 7.0, b = 7.0;
    AVGDIF(r.na, r.nb, r.xa, r.xb, a, b);
    EXPECT_NEAR(a, r.a, kTol);
    EXPECT_NEAR(b, r.b, kTol);
  }
  const Lines lines = dir_.lines();
  ASSERT_EQ(lines.size(), std::size(rows));
  EXPECT_EQ(lines[0], " AVGDIF     1    3    1.000000    3.000000    0.500000   -0.500000");
  EXPECT_EQ(lines[2], " AVGDIF     3    3    4.000000    4.000000    0.888889   -0.555556");
}

// ---------------------------------------------------------------------------
// Switches after the tables

TEST_F(Hams, DftNeedsTheRohfSet) {
  struct Row {
    const char* name;
    int multip, irohf, idft;
    bool fatal;
  };
  const Row rows[] = {
      {"doublet, irohf 0, dft", 2, 0, 1, true},
      {"doublet, irohf 2, dft", 2, 2, 1, false},
      {"singlet, irohf 0, dft", 1, 0, 1, false},
      {"doublet, irohf 0, no dft", 2, 0, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    load({r.name, r.multip == 2 ? kHydroxyl : kWater, 0, r.multip, 0, 0, r.irohf});
    taskflg.idft = r.idft;
    if (r.fatal) {
      EXPECT_EQ(dir_.fatal_message([] { SETHAMS(0); }), Lines{"  Can't do idft<>0 and irohf=0"});
    } else {
      SETHAMS(0);
      expect_consistent_tables();
    }
  }
}

TEST_F(Hams, SymmetryLevelWithPairs) {
  struct Row {
    const char* name;
    int isymm, npair, multip;
    bool fatal;
  };
  const Row rows[] = {
      {"isymm 3, pairs", 3, 2, 1, true},
      {"isymm 4, pairs", 4, 2, 1, true},
      {"isymm 2, pairs", 2, 2, 1, false},
      {"isymm 3, open shell", 3, 0, 2, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    load({r.name, r.multip == 2 ? kHydroxyl : kWater, 0, r.multip, 0, r.npair});
    symflag.isymm = r.isymm;
    if (r.fatal) {
      EXPECT_EQ(dir_.fatal_message([] { SETHAMS(0); }),
                (Lines{"  symmetry not yet compatible with open shells", "  set isymm=0, 1, or 2 and restart"}));
    } else {
      SETHAMS(0);
      expect_consistent_tables();
    }
  }
}

TEST_F(Hams, ConvergenceSchemeRemaps) {
  struct Row {
    const char* name;
    int npair, multip, irohf, iconv, want;
  };
  const Row rows[] = {
      {"pairs, 0", 2, 1, 2, 0, 3},
      {"pairs, 1", 2, 1, 2, 1, 4},
      {"pairs, 2", 2, 1, 2, 2, 2},
      {"pairs, 5", 2, 1, 2, 5, 5},
      {"open shell without ROHF, 0", 0, 2, 0, 0, 3},
      {"open shell without ROHF, 1", 0, 2, 0, 1, 4},
      {"open shell with ROHF, 0", 0, 2, 2, 0, 0},
      {"closed shell, 0", 0, 1, 2, 0, 0},
      {"closed shell, 1", 0, 1, 2, 1, 1},
      // Both remaps apply; the first one's 3 and 4 stay.
      {"pair and open shell, 0", 1, 2, 2, 0, 3},
      {"pair and open shell, 1", 1, 2, 2, 1, 4},
      {"pair and open shell, 3", 1, 2, 2, 3, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    load({r.name, r.multip == 2 ? kHydroxyl : kWater, 0, r.multip, 0, r.npair, r.irohf});
    kw89.iconv = r.iconv;
    SETHAMS(0);
    EXPECT_EQ(kw89.iconv, r.want);
  }
}

TEST_F(Hams, PrintoutsOnRequest) {
  struct Row {
    int ip149, iprt;
    bool printed;
  };
  const std::string first = " number of electrons..........         10";
  for (const Row r : {Row{1, 0, false}, Row{2, 1, true}, Row{1, 1, true}, Row{2, 0, true}}) {
    SCOPED_TRACE(::testing::Message() << r.ip149 << " " << r.iprt);
    dir_.connect_output();
    load({"water", kWater});
    kwopts.ip(149) = r.ip149;
    SETHAMS(r.iprt);
    const Lines lines = out();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), first) != lines.end(), r.printed);
    if (!r.printed) {
      EXPECT_EQ(lines, Lines{});
    }
  }
}

// ---------------------------------------------------------------------------
// Refusals

Lines odd_message(int nelec, int m, int nopen, int ngvb, int multip, int molchg) {
  auto count = [](const char* text, int v) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s%4d", text, v);
    return std::string(buf);
  };
  return {" Odd number of electrons in closed-shell orbitals",
          " ",
          count("   Total number of electrons: ", nelec),
          count("   Number of closed-shell electrons: ", m),
          count("   Number of open-shell electrons: ", nopen),
          count("   Number of GVB pair electrons: ", ngvb),
          " ",
          count("   Multiplicity: ", multip),
          count("   Molecular charge: ", molchg),
          " ",
          " Please check the input file for incorrect spin multiplicity",
          " (multip), incorrect molecular charge (molchg), or missing ",
          " atoms in the geometry."};
}

TEST_F(Hams, OddClosedShellCount) {
  // The message of one case, written out, against the layout helper above.
  EXPECT_EQ(odd_message(10, 9, 1, 0, 2, -1)[2], "   Total number of electrons:   10");
  EXPECT_EQ(odd_message(10, 9, 1, 0, 2, -1)[8], "   Molecular charge:   -1");

  struct Row {
    Job job;
    Lines lines;
  };
  const std::vector<Row> rows = {
      {{"water doublet", kWater, 0, 2}, odd_message(10, 9, 1, 0, 2, 0)},
      {{"water anion singlet", kWater, 0, 1, -1}, odd_message(11, 11, 0, 0, 1, -1)},
      {{"water cation with a pair", kWater, 0, 1, 1, 1}, odd_message(9, 7, 0, 2, 1, 1)},
      {{"hydroxyl, type 2", kHydroxyl, 2}, odd_message(9, 7, 2, 0, 1, 0)},
      // Types 1 and 4 test the table's count less the ECP core.
      {{"carbon with a 1-electron core, type 1", {{5, 6, 1, 1}}, 1}, odd_message(5, 3, 0, 0, 1, 0)},
      {{"carbon with a 1-electron core, type 4", {{5, 6, 1, 1}}, 4}, odd_message(5, 1, 0, 0, 1, 0)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.job.name);
    load(r.job);
    EXPECT_EQ(dir_.fatal_message([] { SETHAMS(0); }), r.lines);
  }
}

TEST_F(Hams, RefusedHamiltonianTypes) {
  const Lines one_atom{"  Can only do Average Hamiltonian ", "  for single atom at this point"};
  const Lines avg_pairs{"  Can not do Average Hamiltonian ", "  with GVB orbitals present "};
  const Lines avg_singlet{"  Can do Average Hamiltonian ", "  with singlet only, e.i., multip=1"};
  const Lines element_refused{"  Can not do Average Hamiltonian ", "  for this element"};
  const Lines oss_pairs{"  Can not do Open shell singlet Hamiltonian ", "  with GVB orbitals present "};
  const Lines oss_singlet{"  Can do Open shell singlet Hamiltonian ", "  with singlet only, e.i., multip=1"};
  const Lines user_pairs{"  Can not do user defined Hamiltonian ", "  with GVB orbitals present "};
  const Molecule carbon{element(6)};
  struct Row {
    Job job;
    Lines lines;
  };
  const std::vector<Row> rows = {
      {{"type 1, two atoms", {element(6), element(1)}, 1}, one_atom},
      {{"type 4, two atoms", {element(6), element(1)}, 4}, one_atom},
      {{"type 4, no atom", {}, 4}, one_atom},
      {{"type 1, pair", carbon, 1, 1, 0, 1}, avg_pairs},
      {{"type 4, pair", carbon, 4, 1, 0, 1}, avg_pairs},
      {{"type 1, triplet", carbon, 1, 3}, avg_singlet},
      {{"type 4, triplet", carbon, 4, 3}, avg_singlet},
      {{"type 2, pair", kWater, 2, 1, 0, 1}, oss_pairs},
      {{"type 2, triplet", kWater, 2, 3}, oss_singlet},
      {{"type 3, pair", kWater, 3, 1, 0, 1}, user_pairs},
      {{"type 5, pair", kWater, 5, 1, 0, 1}, user_pairs},
      // Where the averaged orbitals cannot be placed: hydrogen's single
      // orbital and the f shells.
      {{"type 4, hydrogen", {element(1)}, 4}, element_refused},
      {{"type 4, cerium", {element(58)}, 4}, element_refused},
      {{"type 4, ytterbium", {element(70)}, 4}, element_refused},
      {{"type 4, thorium", {element(90)}, 4}, element_refused},
      {{"type 4, nobelium", {element(102)}, 4}, element_refused},
      // Outside the element tables.
      {{"type 4, dummy atom", {{0, 0, 0}}, 4}, element_refused},
      {{"type 1, dummy atom", {{0, 0, 0}}, 1}, element_refused},
      {{"type 4, element 104", {element(104)}, 4}, element_refused},
      {{"type 1, element 104", {element(104)}, 1}, element_refused},
      // The other checks come first.
      {{"type 4, hydrogen beside another atom", {element(1), element(1)}, 4}, one_atom},
      {{"type 4, cerium doublet", {element(58)}, 4, 2}, avg_singlet},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.job.name);
    load(r.job);
    EXPECT_EQ(dir_.fatal_message([] { SETHAMS(0); }), r.lines);
  }
}

TEST_F(Hams, AveragedElementsAccepted) {
  for (int z : {2, 3, 21, 57, 71, 89, 103}) {
    SCOPED_TRACE(z);
    for (int type : {1, 4}) {
      load({"atom", {element(z)}, type});
      HAMCHK();
    }
  }
  EXPECT_EQ(out(), Lines{});
}

TEST_F(Hams, UserHamiltonianWarnsOfMultiplet) {
  for (int type : {3, 5}) {
    SCOPED_TRACE(type);
    dir_.connect_output();
    load({"water", kWater, type, 2});
    HAMCHK();
    EXPECT_EQ(out(), Lines{"  warning : multiplet info ignored"});
    dir_.connect_output();
    load({"water", kWater, type, 1});
    HAMCHK();
    EXPECT_EQ(out(), Lines{});
  }
}

// The limits end the run before GVBINIT and SHELLINIT write a table, in
// this order: shells, Hamiltonians, occupied orbitals, basis functions.
TEST_F(Hams, LimitsBeforeAnyTable) {
  struct Row {
    Job job;
    int norb;
    Lines lines;  // none: within the limits
  };
  const std::vector<Row> rows = {
      {{"75 pairs", {element(150)}, 0, 1, 0, 75}, 0, {"  Nshl > Mxham          151         150"}},
      {{"75 pairs, small basis", {element(150)}, 0, 1, 0, 75}, 10, {"  Nshl > Mxham          151         150"}},
      {{"74 pairs", {element(148)}, 0, 1, 0, 74}, 0, {}},
      {{"150 open orbitals", {element(150)}, 0, 151}, 0, {"  Nham > Mxham          151         150"}},
      {{"149 open orbitals", {element(149)}, 0, 150}, 0, {}},
      {{"1001 closed orbitals", {element(2002)}}, 0, {"  too many occupied orbitals         1001        1000"}},
      {{"1001 closed orbitals, small basis", {element(2002)}}, 10,
       {"  too many occupied orbitals         1001        1000"}},
      {{"1000 closed orbitals", {element(2000)}}, 1000, {}},
      {{"water in 4 orbitals", kWater}, 4, {"  too many occupied orbitals for the basis:            5           4"}},
      {{"water in 5 orbitals", kWater}, 5, {}},
      {{"titanium averaged in 10 orbitals", {element(22)}, 4}, 10,
       {"  too many occupied orbitals for the basis:           18          10"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.job.name);
    load(r.job);
    orbcnt.norb = r.norb;
    basdim.nfb = std::max(r.norb, 30);
    if (r.lines.empty()) {
      dir_.connect_output();
      SETHAMS(0);
      EXPECT_LE(hamshell.nshl, 150);
      EXPECT_LE(molsize.nham, 150);
      if (r.norb > 0) {
        EXPECT_GE(orbcnt.nvirt, 0);
      }
      expect_consistent_tables();
    } else {
      EXPECT_EQ(dir_.fatal_message([] { SETHAMS(0); }), r.lines);
    }
  }
}

// A multiplicity too high for the electrons leaves a negative core count;
// the orbital count of the shells then differs from nocc (with pairs the
// first natural orbital would be orbital 0).
TEST_F(Hams, NegativeCoreCount) {
  struct Row {
    Job job;
    Lines lines;
  };
  const std::vector<Row> rows = {
      {{"hydrogen quartet", {element(1)}, 0, 4},
       {"  gvbinit: nocc count incorrect", "  nocc =            2  iorb =            3"}},
      {{"bare helium with a pair", {element(2)}, 0, 1, 2, 1},
       {"  gvbinit: nocc count incorrect", "  nocc =            1  iorb =            2"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.job.name);
    load(r.job);
    EXPECT_EQ(dir_.fatal_message([] { SETHAMS(0); }), r.lines);
  }
}

// ---------------------------------------------------------------------------
// Core orbitals moved into Hamiltonians of their own

void expect_hamiltonians_match_orbitals() {
  const auto& h = hamshell;
  Ints per_ham(std::size_t(molsize.nham), 0);
  for (int i = 1; i <= orbcnt.nocc; ++i) {
    const int m = h.iorbham(i);
    ASSERT_GE(m, 1);
    ASSERT_LE(m, molsize.nham);
    ++per_ham[std::size_t(m - 1)];
    EXPECT_EQ(h.ihamshl(m), h.iorbshl(i)) << "orbital " << i;
  }
  EXPECT_EQ(ints(h.norbham, molsize.nham), per_ham);
}

TEST_F(Hams, AddHamMovesCoreOrbitals) {
  load({"hydroxyl", kHydroxyl, 0, 2, 0, 0, 0});
  SETHAMS(0);
  ADDHAM(2);
  EXPECT_EQ(orbcnt.ncore, 2);
  EXPECT_EQ(orbcnt.nopen, 3);
  EXPECT_EQ(molsize.nham, 4);
  EXPECT_EQ(ints(hamshell.iorbham, 5), (Ints{1, 1, 2, 3, 4}));
  EXPECT_EQ(ints(hamshell.ihamshl, 4), (Ints{1, 1, 1, 2}));
  EXPECT_EQ(ints(hamshell.norbham, 4), (Ints{2, 1, 1, 1}));
  EXPECT_EQ(ints(hamshell.iorbshl, 5), (Ints{1, 1, 1, 1, 2}));  // shells stay
  EXPECT_EQ(hamshell.nshl, 2);
  EXPECT_EQ(starts(), (Ints{1, 2, 0, 1, 2, 0}));
  expect_hamiltonians_match_orbitals();
}

TEST_F(Hams, AddHamBeforePairs) {
  load({"water, two pairs", kWater, 0, 1, 0, 2});
  SETHAMS(0);
  ADDHAM(1);
  EXPECT_EQ(orbcnt.ncore, 2);
  EXPECT_EQ(orbcnt.nopen, 1);
  EXPECT_EQ(molsize.nham, 6);
  EXPECT_EQ(ints(hamshell.iorbham, 7), (Ints{1, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ints(hamshell.ihamshl, 6), (Ints{1, 1, 2, 3, 4, 5}));
  EXPECT_EQ(ints(hamshell.norbham, 6), (Ints{2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(ints(hamshell.iorbshl, 7), (Ints{1, 1, 1, 2, 3, 4, 5}));
  // The pair Hamiltonians now start one later; the moved orbital is the
  // first open one.
  EXPECT_EQ(starts(), (Ints{1, 0, 2, 1, 2, 3}));
  expect_hamiltonians_match_orbitals();
}

TEST_F(Hams, AddHamNothingToMove) {
  load({"water", kWater});
  SETHAMS(0);
  ADDHAM(0);
  EXPECT_EQ(orbcnt.ncore, 5);
  EXPECT_EQ(molsize.nham, 1);
  EXPECT_EQ(ints(hamshell.iorbham, 5), (Ints{1, 1, 1, 1, 1}));
  EXPECT_EQ(hamshell.norbham(1), 5);
}

TEST_F(Hams, AddHamRefusals) {
  struct Row {
    const char* name;
    int ncore, nocc, nham, nadd;
    Lines lines;
  };
  const Lines keep_one{"  Need at least one remaining orbital in core"};
  const std::vector<Row> rows = {
      {"one core orbital", 1, 1, 1, 1, keep_one},
      {"all three core orbitals", 3, 3, 1, 3, keep_one},
      {"no core orbital", 0, 2, 3, 0, keep_one},
      {"151 Hamiltonians", 10, 157, 148, 3, {"  Nham > Mxham          151         150"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset_job();
    orbcnt.ncore = r.ncore;
    orbcnt.nocc = r.nocc;
    molsize.nham = r.nham;
    EXPECT_EQ(dir_.fatal_message([&r] { ADDHAM(r.nadd); }), r.lines);
  }
}

}  // namespace

// A pair count that no pair table holds (a damaged state file on the restart
// road) ends the run before any count is formed from it.
TEST_F(Hams, PairCountOutsideTheTablesIsRefused) {
  for (const int npair : {-2048145248, -1, 501}) {
    SCOPED_TRACE(npair);
    load({"water", kWater, 0, 1, 0, 0, 0});
    paircnt.npair = npair;
    char line[80];
    std::snprintf(line, sizeof line, "  GVB pair count out of range  %11d%12d", npair, 500);
    EXPECT_EQ(dir_.fatal_message([] { SETHAMS(0); }), Lines{line});
  }
}
