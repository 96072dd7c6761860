// Nuclear repulsion (closed forms and a water geometry from psi4), Fock
// operators assembled from the stored one-electron, Coulomb and exchange
// matrices, orbital expectation values, densities and range fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/store.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/numerics/fockden.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"

namespace {

using Mat = std::vector<double>;
using Lines = std::vector<std::string>;

// Output and log files in a fresh directory, a store of nfb = 9 functions in
// two strips.
class Fock : public StoreTest<> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // With 1 here the point-charge terms are added into energy(2) and one line is printed;
    // NucrepPointCharges tries the other settings.
    kwopts.ip(117) = 1;
    // The largest number of functions on one atom, from the counts 4, 3 and 2 below. DENTALA uses
    // it as the row dimension of its result.
    shcnt.mxnaf = 4;
    open_store({4, 3, 2}, 5);
    forget_memory_strips();
    n_ = basdim.nfb;
    // The blocks are global and outlast a test, so options that other tests change are put back
    // here.
    pchg.npch = 0;
    hamopt.irohfu = 0;
  }
  Lines out() { return dir_.lines(); }
  void put(int k, const Mat& a, int ncol = -1) {
    // A negative ncol means a full n_ by n_ matrix; Dens passes 4 to store just its orbital
    // columns.
    int nr = n_, nc = ncol < 0 ? n_ : ncol;
    WRSTRIP(nr, nc, k, 0, a.data());
  }
  // Places atoms with charges and fills the distance table.
  static void atoms(const std::vector<std::array<double, 4>>& zxyz) {
    molsize.natom = static_cast<int>(zxyz.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      atomtab.charge(i) = zxyz[i - 1][0];
      // Each row is charge, x, y, z, so coordinate c sits at index c and the charge at index 0.
      for (int c = 1; c <= 3; ++c) atomtab.xyz(i, c) = zxyz[i - 1][c];
    }
    for (int i = 1; i <= molsize.natom; ++i) {
      for (int j = 1; j <= molsize.natom; ++j) {
        double d2 = 0.0;
        for (int c = 1; c <= 3; ++c) d2 += std::pow(atomtab.xyz(i, c) - atomtab.xyz(j, c), 2);
        // Both triangles and the zero diagonal are filled. Atoms at one place also get distance 0,
        // which NucrepDummyOnAtom needs.
        distmat.dist(i, j) = std::sqrt(d2);
      }
    }
  }
  int n_ = 0;
};
using FockDeath = Fock;

// ---------------------------------------------------------------------------
// Nuclear repulsion

TEST_F(Fock, NucrepHydrogenMolecule) {
  atoms({{1, 0, 0, 0}, {1, 0, 0, 1.4}});
  // Nonzero start values show that NUCREP itself clears both point-charge terms when there are no
  // charges.
  enrgs.energy(3) = enrgs.energy(4) = 99.0;
  NUCREP();
  EXPECT_DOUBLE_EQ(enrgs.energy(2), 1.0 / 1.4);
  EXPECT_EQ(enrgs.energy(3), 0.0);
  EXPECT_EQ(enrgs.energy(4), 0.0);
  EXPECT_EQ(out(), Lines{"  nuclear repulsion energy.......     0.714285714 hartrees"});
}

// The water fixture was computed by psi4 (tests/fixtures/nucrep).
TEST_F(Fock, NucrepWaterAgainstPsi4) {
  std::ifstream f(source_dir() / "tests/fixtures/nucrep/water_nucrep.txt");
  ASSERT_TRUE(f.good());
  std::vector<std::array<double, 4>> zxyz;
  std::string line;
  double ref = 0.0;
  // A line of four numbers is an atom and a line with a single number is the reference energy.
  // Text that does not start with a number gives an empty v and is skipped.
  while (std::getline(f, line)) {
    std::istringstream is(line);
    std::vector<double> v;
    for (double x; is >> x;) v.push_back(x);
    if (v.size() == 4) zxyz.push_back({v[0], v[1], v[2], v[3]});
    if (v.size() == 1) ref = v[0];
  }
  // Stops here if the fixture was not read as three atoms, before a wrong geometry reaches the
  // tables.
  ASSERT_EQ(zxyz.size(), 3u);
  atoms(zxyz);
  NUCREP();
  EXPECT_NEAR(enrgs.energy(2), ref, 1e-12 * ref);
}

// A dummy atom (charge 0) on top of a real atom: no 0/0.
TEST_F(Fock, NucrepDummyOnAtom) {
  atoms({{8, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 1.8}, {0, 0, 0, 1.8}});
  NUCREP();
  EXPECT_TRUE(std::isfinite(enrgs.energy(2)));
  // Just the pair of charges 8 and 1 at distance 1.8 counts; the pairs with a dummy add nothing.
  EXPECT_DOUBLE_EQ(enrgs.energy(2), 8.0 / 1.8);
}

// Atoms Z = 1 at the origin and Z = 2 at (0, 0, -4); charges 0.5 at
// (2, 0, 0), -1 at (0, 3, 0), 7 on atom 1 and 3 on the first charge. The
// pairs at one place are left out; every other term is written out below.
struct PchCase {
  int ip117;
  bool separate;  // the stored nuclear repulsion is E_nn alone, three lines
};

TEST_F(Fock, NucrepPointCharges) {
  // r20 is the distance from atom 2 to the charges at (2, 0, 0), from 2^2 + 4^2; r13 is the one
  // between (2, 0, 0) and (0, 3, 0), from 2^2 + 3^2.
  const double r20 = std::sqrt(20.0), r13 = std::sqrt(13.0);
  const double enn = 2.0 / 4.0;
  // The charge 7 is missing from the row of atom 1 because it sits on that atom. In the row of
  // atom 2, the distance 5 comes from 3^2 + 4^2.
  const double enp = (0.5 / 2.0 - 1.0 / 3.0 + 3.0 / 2.0)                            // atom 1
                     + (2.0 * 0.5 / r20 - 2.0 / 5.0 + 2.0 * 7.0 / 4.0 + 2.0 * 3.0 / r20);  // atom 2
  // Five of the six pairs of charges; 0.5 with 3 is left out because both sit at (2, 0, 0).
  const double epp = -0.5 / r13 + 7.0 * 0.5 / 2.0 - 7.0 / 3.0 - 3.0 / r13 + 21.0 / 2.0;
  for (PchCase c : {PchCase{1, false}, PchCase{0, false}, PchCase{2, true}, PchCase{5, true}}) {
    SCOPED_TRACE(c.ip117);
    // Connected anew in each round, because the line count checked below is for a single call of
    // NUCREP.
    dir_.connect(6, "out");
    kwopts.ip(117) = c.ip117;
    atoms({{1, 0, 0, 0}, {2, 0, 0, -4}});
    pchg.npch = 4;
    const double pc[4][4] = {{2, 0, 0, 0.5}, {0, 3, 0, -1}, {0, 0, 0, 7}, {2, 0, 0, 3}};
    for (int k = 1; k <= 4; ++k) {
      for (int x = 1; x <= 3; ++x) pchg.pcxyz(k, x) = pc[k - 1][x - 1];
      pchg.pcq(k) = pc[k - 1][3];
    }
    NUCREP();
    EXPECT_NEAR(enrgs.energy(3), enp, 1e-14);
    EXPECT_NEAR(enrgs.energy(4), epp, 1e-14);
    // energy(3) and energy(4) are the same in all four cases; the option decides whether energy(2)
    // contains them too.
    EXPECT_NEAR(enrgs.energy(2), c.separate ? enn : enn + enp + epp, 1e-14);
    const Lines o = out();
    ASSERT_EQ(o.size(), c.separate ? 3u : 1u);
    // The printed value is E_nn alone, 1 * 2 / 4 = 0.5, even when energy(2) holds the total.
    EXPECT_EQ(o[0], "  nuclear repulsion energy.......     0.500000000 hartrees");
    if (c.separate) {
      char b[2][80];
      std::snprintf(b[0], sizeof b[0], "  nuclear-point charge energy....%16.9f hartrees", enp);
      std::snprintf(b[1], sizeof b[1], "  point-charge repulsion energy..%16.9f hartrees", epp);
      EXPECT_EQ(o[1], b[0]);
      EXPECT_EQ(o[2], b[1]);
    }
  }
  pchg.npch = 0;
}

TEST_F(Fock, NucrepNoAtoms) {
  molsize.natom = 0;
  NUCREP();
  EXPECT_EQ(enrgs.energy(2), 0.0);
}

// ---------------------------------------------------------------------------
// Fock operators

// Stores M(17) and J, K of nh Hamiltonians; returns them for the check.
struct FockData {
  Mat h;
  std::vector<Mat> jk;  // J1, K1, J2, K2, ...
};

FockData store_fock(Fock& t, int nh) {
  FockData d;
  d.h = random_mat(9, 9, 100);
  int nr = 9, nc = 9;
  WRSTRIP(nr, nc, 17, 0, d.h.data());
  // Records follow jkrec(1) in the order J1, K1, J2, K2. Each matrix has its own seed, so reading
  // a wrong record changes the result.
  for (int m = 1; m <= 2 * nh; ++m) {
    d.jk.push_back(random_mat(9, 9, 100 + m));
    WRSTRIP(nr, nc, jkrec.jkrec(1) + m, 0, d.jk.back().data());
  }
  (void)t;
  return d;
}

// Gives c0 * h plus the sum of c[m] times matrix m, with c in the same J1, K1, J2, K2 order as the
// stored records.
Mat combine(const FockData& d, double c0, const std::vector<double>& c) {
  Mat f = d.h;
  for (double& x : f) x *= c0;
  for (std::size_t m = 0; m < c.size(); ++m)
    for (std::size_t k = 0; k < f.size(); ++k) f[k] += c[m] * d.jk[m][k];
  return f;
}

TEST_F(Fock, ClosedShellAverage) {
  molsize.nham = 1;
  hamshell.ihamshl(1) = 1;
  // Flag 0 weights each Hamiltonian by the occupation of its shell, 2 * eff for J and -eff for K,
  // so eff = 1 gives 2J - K.
  hamcoef.eff(1) = 1.0;
  const FockData d = store_fock(*this, 1);
  Mat f(81), w(81);
  GETFOCK(0, f.data(), w.data());
  // h + 2J - K
  Mat want = d.h;
  for (std::size_t k = 0; k < want.size(); ++k) want[k] += 2.0 * d.jk[0][k] - d.jk[1][k];
  EXPECT_LT(max_diff(f, want), 1e-15);
}

// A closed-shell Hamiltonian without orbitals (a wavefunction of pairs
// only) has no shell: its J and K take no part, and its own operator is 0.
TEST_F(Fock, HamiltonianWithoutShellAddsNothing) {
  molsize.nham = 2;
  hamshell.ihamshl(1) = 0;
  // The second Hamiltonian uses shell 1, so its coefficients are at index 1: they go by shell
  // number and not by Hamiltonian number.
  hamshell.ihamshl(2) = 1;
  hamcoef.eff(1) = 0.8;
  hamcoef.aj(1, 1) = 0.4;
  hamcoef.bk(1, 1) = -0.2;
  const FockData d = store_fock(*this, 2);
  Mat f(81), w(81);
  GETFOCK(0, f.data(), w.data());
  // The factors of J2 and K2 are 2 * 0.8 = 1.6 and -0.8, while h keeps factor 1 in the average.
  EXPECT_LT(max_diff(f, combine(d, 1.0, {0.0, 0.0, 1.6, -0.8})), 1e-15);
  GETFOCK(2, f.data(), w.data());
  // The operator of one Hamiltonian scales h by the occupation 0.8 and takes aj and bk as they
  // are.
  EXPECT_LT(max_diff(f, combine(d, 0.8, {0.0, 0.0, 0.4, -0.2})), 1e-15);
  GETFOCK(1, f.data(), w.data());
  EXPECT_LT(max_diff(f, Mat(81, 0.0)), 1e-15);
}

TEST_F(Fock, HamiltoniansOfShells) {
  // Three Hamiltonians on shells 1, 2, 2.
  molsize.nham = 3;
  hamshell.ihamshl(1) = 1;
  hamshell.ihamshl(2) = 2;
  hamshell.ihamshl(3) = 2;
  hamcoef.eff(1) = 1.0;
  hamcoef.eff(2) = 0.5;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) {
      // The coefficients are not symmetric in i and j, so swapped indices would show: aj(1, 2) is
      // 0.12 but aj(2, 1) is 0.21.
      hamcoef.aj(i, j) = 0.1 * i + 0.01 * j;
      hamcoef.bk(i, j) = -0.2 * i - 0.03 * j;
    }
  const FockData d = store_fock(*this, 3);
  Mat f(81), w(81);
  for (int iflag = 0; iflag <= 3; ++iflag) {
    SCOPED_TRACE(iflag);
    GETFOCK(iflag, f.data(), w.data());
    std::vector<double> c;
    double c0 = 1.0;
    // Same assignment as ihamshl, with an unused entry 0 so that Hamiltonian numbers index it
    // directly.
    const int sh[] = {0, 1, 2, 2};
    for (int j = 1; j <= 3; ++j) {
      if (iflag == 0) {
        c.push_back(2.0 * hamcoef.eff(sh[j]));
        c.push_back(-hamcoef.eff(sh[j]));
      } else {
        // For iflag = 3 the shell is 2, so h is scaled by 0.5 and J1 by aj(2, 1) = 0.21. Flags 2
        // and 3 give the same operator because both Hamiltonians lie on shell 2.
        c0 = hamcoef.eff(sh[iflag]);
        c.push_back(hamcoef.aj(sh[iflag], sh[j]));
        c.push_back(hamcoef.bk(sh[iflag], sh[j]));
      }
    }
    EXPECT_LT(max_diff(f, combine(d, c0, c)), 1e-15);
  }
}

TEST_F(Fock, OpenShellOperators) {
  hamopt.irohfu = 1;
  molsize.nham = 2;
  const FockData d = store_fock(*this, 2);
  // With irohfu = 1 no shell coefficients are set or needed. Flags 0 and 1 both give h + J1 + J2 -
  // (K1 + K2) / 2; flag 2 takes the whole of K1 and no K2, flag 3 the reverse.
  const std::vector<double> want[4] = {
      {1.0, -0.5, 1.0, -0.5}, {1.0, -0.5, 1.0, -0.5}, {1.0, -1.0, 1.0, 0.0}, {1.0, 0.0, 1.0, -1.0}};
  Mat f(81), w(81);
  for (int iflag = 0; iflag <= 3; ++iflag) {
    SCOPED_TRACE(iflag);
    GETFOCK(iflag, f.data(), w.data());
    EXPECT_LT(max_diff(f, combine(d, 1.0, want[iflag])), 1e-15);
  }
}

TEST_F(FockDeath, UnrecognizedFlags) {
  molsize.nham = 2;
  hamshell.ihamshl(1) = 1;
  hamshell.ihamshl(2) = 2;
  store_fock(*this, 2);
  struct Case {
    int iflag, iurohf;
  };
  Mat f(81), w(81);
  // Each of the two values can be the bad one: 4 and -1 are no valid flags, irohfu = -1 fails even
  // with flag 0, and flag 3 fails with irohfu = 0 because there are just two Hamiltonians.
  for (Case c : {Case{4, 1}, Case{-1, 0}, Case{-1, 1}, Case{0, -1}, Case{3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.iflag << " " << c.iurohf);
    hamopt.irohfu = c.iurohf;
    // Pending text is written out before the child process starts, or a forked child could write
    // it a second time.
    fio::flush_all();
    EXPECT_EXIT(GETFOCK(c.iflag, f.data(), w.data()), ::testing::ExitedWithCode(1), "");
    const Lines o = out();
    auto at = std::find(o.begin(), o.end(), "  Unrecognized flag to getfock ");
    ASSERT_NE(at, o.end());
    char b[64];
    // The line after the message holds the flag and irohfu, each after a blank and right-aligned
    // in 11 columns.
    std::snprintf(b, sizeof b, " %11d %11d", c.iflag, c.iurohf);
    EXPECT_EQ(*(at + 1), b);
  }
}

// ---------------------------------------------------------------------------
// Expectation values and densities

TEST_F(Fock, DianergDiagonalExpectations) {
  const Mat a = random_mat(9, 9, 200), c = random_mat(9, 4, 201);
  put(33, a);
  Mat e(4, -1.0), w(81), t(36);
  // Reads record 33 into w, forms t = w * c, and sets e(k) to the product of column k of c with
  // column k of t.
  DIANERG(33, e.data(), w.data(), t.data(), c.data(), 4);
  // Exact equality, since the matrix is only stored and read back.
  EXPECT_EQ(w, a);
  for (int k = 0; k < 4; ++k) {
    double s = 0.0;
    for (int i = 0; i < 9; ++i) {
      double ti = 0.0;
      for (int j = 0; j < 9; ++j) ti += a[i + 9 * j] * c[j + 9 * k];
      EXPECT_NEAR(t[i + 9 * k], ti, 1e-15);
      s += c[i + 9 * k] * ti;
    }
    EXPECT_NEAR(e[k], s, 1e-14);
  }
}

// Orbitals: 2 closed, 2 more occupied on shells of occupation 0.5 and 0.25.
class Dens : public Fock {
 protected:
  void SetUp() override {
    Fock::SetUp();
    orbcnt.ncore = 2;
    orbcnt.nocc = 4;
    // Orbitals 1 and 2 share shell 1, orbital 3 is on shell 2 and orbital 4 on shell 3.
    hamshell.iorbshl(1) = 1;
    hamshell.iorbshl(2) = 1;
    hamshell.iorbshl(3) = 2;
    hamshell.iorbshl(4) = 3;
    hamcoef.eff(1) = 1.0;
    hamcoef.eff(2) = 0.5;
    hamcoef.eff(3) = 0.25;
    c_ = random_mat(9, 4, 300);
    // DENTAL and DENTALB fetch the orbitals from record 6 and return them in their last argument;
    // DENTALA is handed c_ directly.
    put(6, c_, 4);
  }
  // sum over orbitals of weight(i) c(p, i) c(q, i)
  double dens(int p, int q, const double* wt) const {
    double s = 0.0;
    for (int i = 0; i < 4; ++i) s += wt[i] * c_[p + 9 * i] * c_[q + 9 * i];
    return s;
  }
  Mat c_;
};

TEST_F(Dens, DentalWeightsByShell) {
  Mat d(81), c(36);
  DENTAL(0.5, d.data(), c.data());
  EXPECT_EQ(c, c_);
  // Each weight is eff of the orbital's shell. The factor 0.5 passed to DENTAL multiplies the
  // whole sum, so orbital 4 counts 0.5 * 0.25 = 0.125.
  const double wt[] = {1, 1, 0.5, 0.25};
  for (int q = 0; q < 9; ++q)
    for (int p = 0; p < 9; ++p) EXPECT_NEAR(d[p + 9 * q], 0.5 * dens(p, q, wt), 1e-15);
}

TEST_F(Dens, DentalbClosedAndAll) {
  Mat da(81), db(81), c(36);
  DENTALB(da.data(), db.data(), c.data());
  // The first matrix sums the ncore closed orbitals and the second all nocc orbitals, both with
  // weight 1; the shell occupations play no part.
  const double wa[] = {1, 1, 0, 0}, wb[] = {1, 1, 1, 1};
  for (int q = 0; q < 9; ++q)
    for (int p = 0; p < 9; ++p) {
      EXPECT_NEAR(da[p + 9 * q], dens(p, q, wa), 1e-15);
      EXPECT_NEAR(db[p + 9 * q], dens(p, q, wb), 1e-15);
    }
}

TEST_F(Dens, DentalaRowsOfOneAtom) {
  const double wt[] = {1, 1, 0.5, 0.25};
  for (int iatom = 1; iatom <= 3; ++iatom) {
    SCOPED_TRACE(iatom);
    // One element more than mxnaf by 9, filled with 7 to reveal a write past the end.
    Mat d(std::size_t(shcnt.mxnaf) * 9 + 1, 7.0);
    DENTALA(iatom, 2.0, d.data(), c_.data());
    // nast(iatom - 1) counts the functions on earlier atoms, so the offsets here are 0, 4 and 7.
    const int off = atfunc.nast(iatom - 1), naf = atshell.naf(iatom);
    for (int q = 0; q < 9; ++q) {
      for (int r = 0; r < shcnt.mxnaf; ++r) {
        // Columns are mxnaf = 4 apart even when the atom has fewer functions. Atom 3 fills rows 0
        // and 1, and rows 2 and 3 must keep their 7.
        const double got = d[r + shcnt.mxnaf * q];
        if (r < naf) {
          EXPECT_NEAR(got, 2.0 * dens(off + r, q, wt), 1e-15);
        } else {
          EXPECT_EQ(got, 7.0) << "row beyond the atom written";
        }
      }
    }
    EXPECT_EQ(d.back(), 7.0);
  }
}

// ---------------------------------------------------------------------------
// Range fills

TEST(Fill, Ranges) {
  struct Case {
    int i1, i2;
  };
  // Covers the whole array, an inner range and a single element; the last two cases have i1 above
  // i2 and must write nothing.
  for (Case c : {Case{1, 6}, Case{3, 4}, Case{2, 2}, Case{4, 3}, Case{5, 1}}) {
    SCOPED_TRACE(testing::Message() << c.i1 << ".." << c.i2);
    std::vector<std::int32_t> ia(6, -1);
    std::vector<double> a(6, -1.0);
    IFILL(ia.data(), 6, c.i1, c.i2, 9);
    RFILL(a.data(), 6, c.i1, c.i2, 2.5);
    for (int i = 1; i <= 6; ++i) {
      // Both ends are included and count from 1, so the range 3..4 changes elements 2 and 3 of the
      // vector.
      const bool in = i >= c.i1 && i <= c.i2;
      EXPECT_EQ(ia[i - 1], in ? 9 : -1) << i;
      EXPECT_EQ(a[i - 1], in ? 2.5 : -1.0) << i;
    }
  }
}

}  // namespace
