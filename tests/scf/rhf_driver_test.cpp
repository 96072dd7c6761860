// A C1 closed-shell SCF driver on psi4's AO integrals (tests/fixtures/scf_ao,
// made by tests/oracle/psi4_ao_export.py): it sets up the job state and the
// matrix store as the setup program and the integral programs would, and
// calls the SCF building blocks in an SCF program's order: DIINIT and
// ITRHEAD once, then per iteration J and K of the current density (the
// integral stand-in), the Fock assembly, EIGSOL and ITRINFO.
//
// Checks: the energy equals psi4's RHF energy to 1e-8 for four molecules;
// every convergence road (plain iterations, Pulay and energy-aware DIIS,
// level shift, density averaging, Lanczos refinement, incremental J/K
// builds) reaches the same energy for water in two bases; DIIS needs fewer
// iterations than plain iterations; the iteration table shows what each
// road did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/input/input_gen.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"
#include "tools/woxfix/fcidump.hpp"

namespace {

namespace fs = std::filesystem;
using Mat = std::vector<double>;

// ---------------------------------------------------------------------------
// The fixtures

struct AoCase {
  std::string name;
  int n = 0, nocc = 0;
  double energy = 0.0, enuc = 0.0;
  std::vector<double> eps;  // psi4's occupied orbital energies
  Mat s, h;                 // n x n
  Mat eri;                  // (pq|rs) at p + n(q + n(r + n s)), from 0
  double g(int p, int q, int r, int s) const {
    return eri[std::size_t(p) + std::size_t(n) * (q + std::size_t(n) * (r + std::size_t(n) * s))];
  }
};

fs::path case_dir(const std::string& name) { return source_dir() / "tests" / "fixtures" / "scf_ao" / name; }

const AoCase& load_case(const std::string& name) {
  static std::map<std::string, AoCase> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  AoCase c;
  c.name = name;
  for (const std::string& l : read_lines(case_dir(name) / "energy.txt")) {
    std::istringstream in(l);
    std::string key;
    in >> key;
    if (key == "energy") in >> c.energy;
    if (key == "nbf") in >> c.n;
    if (key == "nocc") in >> c.nocc;
    if (key == "enuc") in >> c.enuc;
    if (key == "eps")
      for (double x; in >> x;) c.eps.push_back(x);
  }
  const int n = c.n;
  fcidump::Integrals ints;
  std::string err;
  EXPECT_TRUE(fcidump::read((case_dir(name) / "FCIDUMP").string(), ints, err)) << err;
  EXPECT_EQ(ints.norb, n);
  EXPECT_DOUBLE_EQ(ints.ecore, c.enuc);
  c.h.assign(std::size_t(n) * n, 0.0);
  c.s.assign(std::size_t(n) * n, 0.0);
  c.eri.assign(std::size_t(n) * n * n * n, 0.0);
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < n; ++q) c.h[p + std::size_t(n) * q] = ints.h(p + 1, q + 1);
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < n; ++q)
      for (int r = 0; r < n; ++r)
        for (int s = 0; s < n; ++s)
          c.eri[p + std::size_t(n) * (q + std::size_t(n) * (r + std::size_t(n) * s))] =
              ints.eri(p + 1, q + 1, r + 1, s + 1);
  std::ifstream in(case_dir(name) / "overlap.txt");
  int nn = 0;
  in >> nn;
  EXPECT_EQ(nn, n);
  for (int i, j; in >> i >> j;) {
    double v;
    in >> v;
    c.s[(i - 1) + std::size_t(n) * (j - 1)] = v;
    c.s[(j - 1) + std::size_t(n) * (i - 1)] = v;
  }
  EXPECT_EQ(int(c.eps.size()), c.nocc);
  return cache.emplace(name, std::move(c)).first->second;
}

// ---------------------------------------------------------------------------
// Matrix helpers (column-major n x m)

Mat gemm(const char* ta, const char* tb, int m, int n, int k, const Mat& a, int lda, const Mat& b, int ldb) {
  Mat c(std::size_t(m) * n, 0.0);
  SGEMM(ta, tb, m, n, k, 1.0, a.data(), lda, b.data(), ldb, 0.0, c.data(), m);
  return c;
}

// Eigenvalues ascending into w, eigenvectors into the columns of a.
void syev(Mat& a, int n, std::vector<double>& w) {
  w.assign(std::size_t(n), 0.0);
  std::vector<double> work(std::size_t(64) * n + 64);
  int info = 0;
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), int(work.size()), info);
  ASSERT_EQ(info, 0);
}

// D = C C^T over the nocc columns of the n x nocc C.
Mat density(const Mat& c, int n, int nocc) { return gemm("n", "t", n, n, nocc, c, n, c, n); }

// J_pq = sum_rs (pq|rs) D_rs and K_pq = sum_rs (pr|qs) D_rs: the integral
// programs' J and K of one Hamiltonian with the density without factor 2.
void coulomb_exchange(const AoCase& c, const Mat& d, Mat& j, Mat& k) {
  const int n = c.n;
  j.assign(std::size_t(n) * n, 0.0);
  k.assign(std::size_t(n) * n, 0.0);
  for (int q = 0; q < n; ++q)
    for (int p = 0; p < n; ++p) {
      double sj = 0.0, sk = 0.0;
      for (int s = 0; s < n; ++s)
        for (int r = 0; r < n; ++r) {
          const double drs = d[r + std::size_t(n) * s];
          sj += c.g(p, q, r, s) * drs;
          sk += c.g(p, r, q, s) * drs;
        }
      j[p + std::size_t(n) * q] = sj;
      k[p + std::size_t(n) * q] = sk;
    }
}

double energy_of(const AoCase& c, const Mat& d, const Mat& f) {
  double e = c.enuc;
  for (std::size_t i = 0; i < d.size(); ++i) e += d[i] * (c.h[i] + f[i]);
  return e;
}

void store(int irec, int nrow, int ncol, const Mat& a) {
  int nr = nrow, nc = ncol;
  WRSTRIP(nr, nc, irec, 0, a.data());
}
Mat fetch(int irec, int nrow, int ncol) {
  Mat a(std::size_t(nrow) * ncol);
  RDSTRIP(nrow, ncol, irec, 0, a.data());
  return a;
}

// ---------------------------------------------------------------------------
// The reference loop: plain Roothaan iterations with LAPACK alone, to show
// that the fixtures and the J/K stand-in reproduce psi4 by themselves.

double roothaan(const AoCase& c, int& iters) {
  const int n = c.n, no = c.nocc;
  Mat u = c.s;
  std::vector<double> w;
  syev(u, n, w);
  Mat x(std::size_t(n) * n);
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) x[i + std::size_t(n) * k] = u[i + std::size_t(n) * k] / std::sqrt(w[k]);
  Mat f = c.h, j, kx;
  double eold = 0.0, e = 0.0;
  for (iters = 1; iters <= 300; ++iters) {
    Mat fco = gemm("t", "n", n, n, n, x, n, gemm("n", "n", n, n, n, f, n, x, n), n);
    syev(fco, n, w);
    const Mat cmo = gemm("n", "n", n, no, n, x, n, fco, n);
    const Mat d = density(cmo, n, no);
    coulomb_exchange(c, d, j, kx);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = c.h[i] + 2.0 * j[i] - kx[i];
    e = energy_of(c, d, f);
    if (iters > 1 && std::abs(e - eold) < 1e-12) break;
    eold = e;
  }
  return e;
}

// ---------------------------------------------------------------------------
// The driver

enum class Road { Diis, Plain, EnergyDiis, Shift, Denavg, Lanczos, Incremental };

const char* road_name(Road r) {
  switch (r) {
    case Road::Diis: return "Diis";
    case Road::Plain: return "Plain";
    case Road::EnergyDiis: return "EnergyDiis";
    case Road::Shift: return "Shift";
    case Road::Denavg: return "Denavg";
    case Road::Lanczos: return "Lanczos";
    case Road::Incremental: return "Incremental";
  }
  return "?";
}

struct ScfRun {
  bool converged = false;
  int iters = 0;       // iterations up to convergence
  int iters_de = 0;    // first iteration with |dE| < 1e-10
  double energy = 0.0;
  std::vector<double> history;      // energy of each iteration
  std::vector<double> eorb;         // enrgs orbital energies 1..n at the end
  Mat cmo;                          // matrix 6 at the end (n x nocc)
  std::vector<std::string> out, log;
  std::int64_t blocks_before = 0, blocks_after = 0;
};

constexpr int kMaxIter = 120;
constexpr double kConvE = 1e-10, kConvD = 1e-8;
// Orbital energies are linear in the density error: at kConvD they agree
// with psi4's to a few 1e-6 (the carbon 1s of ethylene).
constexpr double kEps = 1e-5;

// Store "atoms" of at most 4 functions in strips of at most 9 columns, so
// that every stored matrix spans several strips.
std::vector<int> store_atoms(int n) {
  std::vector<int> naf;
  for (int left = n; left > 0; left -= 4) naf.push_back(std::min(4, left));
  return naf;
}

// The job state of a closed-shell C1 job as the setup program leaves it.
void set_job(const AoCase& c) {
  INPDEF();
  set_store_options();
  open_store(store_atoms(c.n), 9);
  const int n = c.n, no = c.nocc;
  for (int i = 1; i <= molsize.natom; ++i) atomtab.iatno(i) = 1;

  symflag = symflag_blk{};  // isymm 0: no symmetry
  symflag.ngrdop = 1;
  symflag.nfoldop = 1;
  symcnt.nsymop = 1;
  symgrp.idegen = 0;
  reptab = reptab_blk{};
  reptab.nsytyp = 1;
  reptab.nsyimg(1) = 1;
  reptab.isyirr(1) = 1;
  symnam.typnam(1) = "A";
  orbsym = orbsym_blk{};
  orbsym.nsosym(1) = n;
  for (int i = 1; i <= n; ++i) {
    orbsym.isosym(i) = 1;
    orbsym.imosym(i) = 1;
  }

  molsize.nham = 1;
  orbcnt = orbcnt_blk{};
  orbcnt.ncore = no;
  orbcnt.nocc = no;
  orbcnt.nosav = no;
  orbcnt.norb = n;
  orbcnt.nvirt = n - no;
  hamshell = hamshell_blk{};
  hamshell.nshl = 1;
  hamshell.ihamshl(1) = 1;
  hamshell.norbshl(1) = no;
  hamshell.norbham(1) = no;
  hamshell.ncrshlst = 1;
  hamshell.ncrhamst = 1;
  for (int i = 1; i <= no; ++i) {
    hamshell.iorbshl(i) = 1;
    hamshell.iorbham(i) = 1;
  }
  hamcoef = hamcoef_blk{};
  hamcoef.eff(1) = 1.0;
  hamcoef.aj(1, 1) = 2.0;
  hamcoef.bk(1, 1) = -1.0;
  orbeng = orbeng_blk{};
  for (int i = 1; i <= no; ++i) orbeng.occ(i) = hamcoef.eff(hamshell.iorbshl(i));
  enrgs = enrgs_blk{};
  enrgs.energy(2) = c.enuc;
  scfaux = scfaux_blk{};

  scfiter = scfiter_blk{};
  diishist = diishist_blk{};
  scfuse = scfuse_blk{};
  eisrsrun = eisrsrun_blk{};
}

void set_road(Road r) {
  switch (r) {
    case Road::Diis: break;
    case Road::Plain: kw93.maxdiis = 1; break;
    case Road::EnergyDiis: kwopts.iopt(379) = 1; break;
    case Road::Shift:
      kw90.vshift = 1.0;
      kwopts.iopt(128) = 5;
      break;
    case Road::Denavg: kw90.idenavg = 1; break;
    case Road::Lanczos:
      kw107.idiag = 10;
      kwopts.iopt(145) = 2;
      // A start vector whose squared residual is below cut(26) comes back
      // unchanged, so the refinement bounds the SCF: the default 1e-8
      // (residuals of 1e-4) stops water about 1e-8 hartree short. Squared
      // residuals of 1e-16 match the density criterion.
      cuts.cut(26) = 1e-16;
      break;
    case Road::Incremental: break;
  }
}

// Overlap, one-electron Hamiltonian, canonical orthogonalization and the
// core guess in the store: matrices 2, 17, 1, 3, 23 and 6.
void set_start(const AoCase& c) {
  const int n = c.n, no = c.nocc;
  store(2, n, n, c.s);
  store(17, n, n, c.h);
  Mat u = c.s;
  std::vector<double> w;
  syev(u, n, w);
  Mat x(std::size_t(n) * n, 0.0), xt(std::size_t(n) * n, 0.0);
  for (int k = 0; k < n; ++k) {
    smalltab.smallv(k + 1) = w[k];
    if (w[k] < cuts.cut(20)) continue;  // a dropped function keeps a zero column
    for (int i = 0; i < n; ++i) x[i + std::size_t(n) * k] = u[i + std::size_t(n) * k] / std::sqrt(w[k]);
  }
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) xt[k + std::size_t(n) * i] = x[i + std::size_t(n) * k];
  store(1, n, n, x);
  store(3, n, n, xt);
  Mat hco = gemm("t", "n", n, n, n, x, n, gemm("n", "n", n, n, n, c.h, n, x, n), n);
  syev(hco, n, w);
  store(23, n, orbcnt.nosav, hco);
  store(6, n, no, gemm("n", "n", n, no, n, x, n, hco, n));
}

// One SCF run on a fresh store; tweak, when given, changes the settings
// after the road's.
ScfRun run_rhf(const AoCase& c, Road road, const std::function<void()>& tweak = {}) {
  ScfRun res;
  JobDir dir;
  dir.connect_output();
  dir.connect_log();
  set_job(c);
  set_road(road);
  if (tweak) tweak();
  set_start(c);
  const int n = c.n, no = c.nocc;
  res.blocks_before = memtab.numarr;

  DIINIT(kw93.stdiis);
  ITRHEAD();
  Mat d = density(fetch(6, n, no), n, no), dold, j, k;
  double eold = 0.0;
  for (int iter = 1; iter <= kMaxIter; ++iter) {
    scfiter.diisused = 0;
    const bool update = road == Road::Incremental && iter > 1;
    if (update) {
      // The integral programs' increments: J and K of the density change.
      Mat dd(d.size());
      for (std::size_t i = 0; i < d.size(); ++i) dd[i] = d[i] - dold[i];
      coulomb_exchange(c, dd, j, k);
    } else {
      coulomb_exchange(c, d, j, k);
    }
    store(jkrec.jkrec(1) + 1, n, n, j);
    store(jkrec.jkrec(1) + 2, n, n, k);
    Mat f;
    if (road == Road::Incremental) {
      scfaux.scfflg(5) = update ? 1 : 0;
      FOKUPDATE();  // reads the increments, so before they become sums
      ZFUPDATE();
      // The AO Fock matrix of the full J and K that ZFUPDATE left.
      const Mat jf = fetch(jkrec.jkrec(1) + 1, n, n), kf = fetch(jkrec.jkrec(1) + 2, n, n);
      f.resize(d.size());
      for (std::size_t i = 0; i < f.size(); ++i) f[i] = c.h[i] + 2.0 * jf[i] - kf[i];
    } else {
      ZCOFHFM();
      f = fetch(4, n, n);
    }
    // The energy of the density that made this Fock matrix, before the eigen
    // step, so that the DIIS entry of this iteration carries it.
    const double e = energy_of(c, d, f);
    enrgs.energy(1) = e;
    res.history.push_back(e);
    EIGSOL(iter, 0);
    scfiter.errhist(iter) = scfiter.errmax;
    dold = d;
    d = density(fetch(6, n, no), n, no);
    double sq = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) sq += (d[i] - dold[i]) * (d[i] - dold[i]);
    const double drms = std::sqrt(sq) / n;
    const double de = iter > 1 ? e - eold : 0.0;
    ITRINFO(iter, 1, de, drms);
    eold = e;
    res.energy = e;
    res.iters = iter;
    if (iter > 1 && res.iters_de == 0 && std::abs(de) < kConvE) res.iters_de = iter;
    if (iter > 1 && std::abs(de) < kConvE && drms < kConvD) {
      res.converged = true;
      break;
    }
  }
  res.blocks_after = memtab.numarr;
  for (int i = 1; i <= n; ++i) res.eorb.push_back(enrgs.eorb(i));
  res.cmo = fetch(6, n, no);
  res.out = dir.lines("out");
  res.log = dir.lines("log.txt");
  return res;
}

// The iteration rows ("etot ...") of a listing.
std::vector<std::string> rows(const std::vector<std::string>& lines) {
  std::vector<std::string> v;
  for (const std::string& l : lines)
    if (l.rfind("etot", 0) == 0) v.push_back(l);
  return v;
}
// The character at 1-based position p of a row.
char at(const std::string& row, int p) { return int(row.size()) >= p ? row[std::size_t(p - 1)] : '\0'; }

class RhfDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MEMINIT();
    PREPL();
  }
};

// ---------------------------------------------------------------------------

TEST_F(RhfDriver, FixturesAndStandInReproducePsi4WithPlainRoothaan) {
  for (const char* name : {"h2o_sto3g", "h2o_631gs"}) {
    SCOPED_TRACE(name);
    const AoCase& c = load_case(name);
    int iters = 0;
    EXPECT_NEAR(roothaan(c, iters), c.energy, 1e-9);
    EXPECT_LT(iters, 300);
  }
}

class RhfPsi4 : public RhfDriver, public ::testing::WithParamInterface<const char*> {};

// The default road (Pulay DIIS from the first iteration) on all four cases:
// psi4's energy and occupied orbital energies, orthonormal orbitals, the
// table rows in the output and the log file, no work-array block left.
TEST_P(RhfPsi4, EnergyEqualsPsi4) {
  const AoCase& c = load_case(GetParam());
  const ScfRun r = run_rhf(c, Road::Diis);
  ASSERT_TRUE(r.converged) << "after " << r.iters << " iterations, E = " << r.energy;
  EXPECT_NEAR(r.energy, c.energy, 1e-8);
  for (int i = 0; i < c.nocc; ++i) EXPECT_NEAR(r.eorb[std::size_t(i)], c.eps[std::size_t(i)], kEps) << i + 1;
  const Mat sc = gemm("n", "n", c.n, c.nocc, c.n, c.s, c.n, r.cmo, c.n);
  const Mat ctsc = gemm("t", "n", c.nocc, c.nocc, c.n, r.cmo, c.n, sc, c.n);
  for (int i = 0; i < c.nocc; ++i)
    for (int k = 0; k < c.nocc; ++k) EXPECT_NEAR(ctsc[i + std::size_t(c.nocc) * k], i == k ? 1.0 : 0.0, 1e-10);
  EXPECT_EQ(r.blocks_after, r.blocks_before) << "work-array blocks left behind";

  const std::vector<std::string> tab = rows(r.out);
  ASSERT_EQ(int(tab.size()), r.iters);
  EXPECT_EQ(rows(r.log), tab);
  // The last row shows the job's total energy in F18.11 at 21-38.
  char want[32];
  std::snprintf(want, sizeof want, "%18.11f", r.energy);
  EXPECT_EQ(tab.back().substr(20, 18), want);
  char it[8];
  std::snprintf(it, sizeof it, "%3d", r.iters);
  EXPECT_EQ(tab.back().substr(5, 3), it);
  // Extrapolation from the second entry on: the DIIS letter turns "Y".
  EXPECT_EQ(at(tab[0], 14), 'N');
  EXPECT_TRUE(std::any_of(tab.begin() + 1, tab.end(), [](const std::string& l) { return at(l, 14) == 'Y'; }));
  std::printf("[ %s ] DIIS road: %d iterations, E = %.10f (psi4 %.10f)\n", c.name.c_str(), r.iters, r.energy,
              c.energy);
}

INSTANTIATE_TEST_SUITE_P(Cases, RhfPsi4, ::testing::Values("h2o_sto3g", "h2o_631gs", "nh3_ccpvdz", "c2h4_631gs"),
                         [](const auto& i) { return std::string(i.param); });

struct RoadCase {
  const char* name;
  Road road;
};
void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name << "_" << road_name(c.road); }

class RhfRoads : public RhfDriver, public ::testing::WithParamInterface<RoadCase> {};

// Every road to convergence for water: psi4's energy, and the marks of the
// road in the table and the orbital energies.
TEST_P(RhfRoads, SameEnergyOnEveryRoad) {
  const RoadCase& rc = GetParam();
  const AoCase& c = load_case(rc.name);
  const ScfRun r = run_rhf(c, rc.road);
  ASSERT_TRUE(r.converged) << road_name(rc.road) << " after " << r.iters << " iterations, E = " << r.energy;
  EXPECT_NEAR(r.energy, c.energy, 1e-8);
  EXPECT_EQ(r.blocks_after, r.blocks_before) << "work-array blocks left behind";
  const std::vector<std::string> tab = rows(r.out);
  ASSERT_EQ(int(tab.size()), r.iters);
  const int no = c.nocc;
  std::printf("[ %s ] %s road: %d iterations, E = %.10f\n", c.name.c_str(), road_name(rc.road), r.iters, r.energy);

  switch (rc.road) {
    case Road::Plain:
      // maxdiis 1: entries are stored, never extrapolated.
      for (const std::string& l : tab) EXPECT_EQ(at(l, 14), 'N') << l;
      for (int i = 0; i < no; ++i) EXPECT_NEAR(r.eorb[std::size_t(i)], c.eps[std::size_t(i)], kEps);
      break;
    case Road::EnergyDiis:
      EXPECT_TRUE(std::any_of(tab.begin(), tab.end(), [](const std::string& l) { return at(l, 14) == 'Y'; }));
      for (int i = 0; i < no; ++i) EXPECT_NEAR(r.eorb[std::size_t(i)], c.eps[std::size_t(i)], kEps);
      break;
    case Road::Shift:
      // From iteration 6 on half the shift: the occupied orbitals lie
      // 0.5/2 below psi4's orbital energies, the virtual ones do not move.
      ASSERT_GT(r.iters, 5);
      for (int i = 0; i < no; ++i) EXPECT_NEAR(r.eorb[std::size_t(i)], c.eps[std::size_t(i)] - 0.25, kEps);
      break;
    case Road::Denavg: {
      // Averaging acts in iteration 1 only: iteration 2 starts elsewhere
      // than on the plain DIIS road.
      const ScfRun plain = run_rhf(c, Road::Diis);
      std::printf("[ %s ] iteration 2: E = %.10f averaged, %.10f not\n", c.name.c_str(), r.history.at(1),
                  plain.history.at(1));
      EXPECT_GT(std::abs(r.history.at(1) - plain.history.at(1)), kEps);
      EXPECT_DOUBLE_EQ(r.history.at(0), plain.history.at(0));
      break;
    }
    case Road::Lanczos:
      // The refined occupied vectors keep their eigenvalues; the rest of the
      // spectrum is the count nocc+1, nocc+2, ...
      for (int i = 0; i < no; ++i) EXPECT_NEAR(r.eorb[std::size_t(i)], c.eps[std::size_t(i)], kEps);
      for (int i = no; i < c.n; ++i) EXPECT_EQ(r.eorb[std::size_t(i)], double(i + 1));
      break;
    case Road::Incremental: {
      // Each energy equals that of the full builds: the increments plus the
      // kept J and K are the full matrices, and the updated CO Fock matrix
      // is the full one.
      const ScfRun full = run_rhf(c, Road::Diis);
      ASSERT_EQ(r.history.size(), full.history.size());
      for (std::size_t i = 0; i < r.history.size(); ++i) EXPECT_NEAR(r.history[i], full.history[i], 1e-10) << i + 1;
      EXPECT_EQ(at(tab[0], 11), 'N');
      for (std::size_t i = 1; i < tab.size(); ++i) EXPECT_EQ(at(tab[i], 11), 'Y') << tab[i];
      break;
    }
    case Road::Diis: break;
  }
}

std::vector<RoadCase> road_cases() {
  std::vector<RoadCase> v;
  for (const char* name : {"h2o_sto3g", "h2o_631gs"})
    for (Road r : {Road::Plain, Road::EnergyDiis, Road::Shift, Road::Denavg, Road::Lanczos, Road::Incremental})
      v.push_back({name, r});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Water, RhfRoads, ::testing::ValuesIn(road_cases()), [](const auto& i) {
  return std::string(i.param.name) + "_" + road_name(i.param.road);
});

// Ethylene's smallest overlap eigenvalue (7.8e-3) lies between cut(20) and
// cut(10): the eigen step keeps that CO function, the incremental CO Fock
// update leaves its row and column at their first-iteration values. With
// cut(10) lowered to cut(20) both agree and the incremental run follows the
// full builds; with the default the run settles on another energy.
TEST_F(RhfDriver, IncrementalBuildsAndTheUpdateThreshold) {
  const AoCase& c = load_case("c2h4_631gs");
  const ScfRun full = run_rhf(c, Road::Diis);
  const ScfRun same = run_rhf(c, Road::Incremental, [] { cuts.cut(10) = cuts.cut(20); });
  ASSERT_TRUE(same.converged);
  ASSERT_EQ(same.history.size(), full.history.size());
  for (std::size_t i = 0; i < same.history.size(); ++i) EXPECT_NEAR(same.history[i], full.history[i], 1e-9) << i + 1;
  EXPECT_NEAR(same.energy, c.energy, 1e-8);
  const ScfRun dflt = run_rhf(c, Road::Incremental);
  EXPECT_GT(std::abs(dflt.energy - c.energy), 1e-4) << dflt.energy;
}

// Pulay DIIS reaches |dE| < 1e-10 in fewer iterations than plain iterations.
TEST_F(RhfDriver, DiisNeedsFewerIterationsThanPlain) {
  for (const char* name : {"h2o_sto3g", "h2o_631gs"}) {
    SCOPED_TRACE(name);
    const AoCase& c = load_case(name);
    const ScfRun diis = run_rhf(c, Road::Diis), plain = run_rhf(c, Road::Plain);
    ASSERT_GT(diis.iters_de, 0);
    ASSERT_GT(plain.iters_de, 0);
    std::printf("[ %s ] |dE| < 1e-10 after %d iterations with DIIS, %d plain\n", name, diis.iters_de,
                plain.iters_de);
    EXPECT_LT(diis.iters_de, plain.iters_de);
  }
}

}  // namespace
