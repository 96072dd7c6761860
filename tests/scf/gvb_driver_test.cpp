// A C1 GVB driver on psi4's AO integrals (tests/fixtures/scf_ao): the job
// state of a GVB job from SETHAMS, the RHF driver's converged orbitals as the
// start with the pair in the HOMO (g) and the LUMO (u), and per iteration the
// integral stand-in's J and K of every Hamiltonian, the pair CI coefficients
// (ZCICOEF) and the DIIS orbital step (GVBDIIS4), whose GVB energy egvb is
// the iteration's energy.
//
// Checks: one pair in the field of closed orbitals is psi4's CASSCF(2,2)
// (tests/fixtures/scf_gvb/refs.txt, made by tests/oracle/psi4_gvb_refs.py):
// energy and natural occupations 2 c1^2, 2 c2^2 for H2 at two distances and
// ethylene's pi pair; the plain road (only HAMCONV) reaches the same energy
// in more iterations; egvb is the energy <Psi|H|Psi> of the orbitals and
// coefficients by Slater-Condon rules (tests/oracle/wox_oracle.py on an
// FCIDUMP of those orbitals); and the rotation gradients of ROTALL are a
// quarter of the finite-difference derivative of egvb for every kind of
// orbital pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "main/scf/gvb.hpp"
#include "main/wavefn/wavefn_ham.hpp"
#include "tests/scf/scf_driver.hpp"

namespace {

using namespace scf_driver;

// ---------------------------------------------------------------------------
// psi4's CASSCF(2,2) of each case

struct GvbRef {
  double energy = 0.0, occ1 = 0.0, occ2 = 0.0, erhf = 0.0;
};

const GvbRef& gvb_ref(const std::string& name) {
  static std::map<std::string, GvbRef> refs;
  if (refs.empty())
    for (const std::string& l : read_lines(source_dir() / "tests" / "fixtures" / "scf_gvb" / "refs.txt")) {
      std::istringstream in(l);
      std::string key;
      GvbRef r;
      if (in >> key >> r.energy >> r.occ1 >> r.occ2 >> r.erhf) refs[key] = r;
    }
  const auto it = refs.find(name);
  if (it == refs.end()) ADD_FAILURE() << "no reference for " << name;
  static const GvbRef none;
  return it == refs.end() ? none : it->second;
}

// ---------------------------------------------------------------------------
// The job

// All n orbitals of the RHF driver's converged run (matrix 6 with nosav =
// n), once per case. Call it outside any JobDir of the test.
const Mat& rhf_orbitals(const AoCase& c) {
  static std::map<std::string, Mat> cache;
  auto it = cache.find(c.name);
  if (it != cache.end()) return it->second;
  const ScfRun r = run_rhf(c, Road::Diis, [&c] { orbcnt.nosav = c.n; });
  EXPECT_TRUE(r.converged) << c.name;
  EXPECT_NEAR(r.energy, c.energy, 1e-8) << c.name;
  return cache.emplace(c.name, r.mo).first->second;
}

using Pairs = std::vector<std::pair<double, double>>;

// The job state of a singlet with the given pairs (CI coefficients c1, c2)
// beside the closed orbitals, as the setup program's SETHAMS leaves it: the
// electrons on the first atom of the store's stand-in atom table; then the
// overlap, one-electron Hamiltonian and canonical orthogonalization in the
// store (matrices 2, 17, 1, 3).
void set_gvb_job(const AoCase& c, const Pairs& pairs) {
  set_job(c);
  const int n = c.n, npair = int(pairs.size());
  orbcnt.norb = n;
  orbcnt.nosav = n;
  for (int i = 1; i <= molsize.natom; ++i) {
    atomtab.ichg(i) = 0;
    atomtab.iatnuc(i) = 1;
  }
  atomtab.ichg(1) = 2 * c.nocc;
  paircnt = paircnt_blk{};
  paircnt.multip = 1;
  paircnt.npair = npair;
  paircnt.ngvbpr = npair;
  hamopt = hamopt_blk{};
  gvbci = gvbci_blk{};
  pairlow = pairlow_blk{};
  for (int k = 1; k <= npair; ++k) {
    gvbci.cipr(k, 1) = pairs[std::size_t(k - 1)].first;
    gvbci.cipr(k, 2) = pairs[std::size_t(k - 1)].second;
  }
  SETHAMS(0);
  // Without closed orbitals (H2) the closed-shell Hamiltonian 1 has no
  // orbitals and no shell: the steps leave it out.
  if (orbcnt.ncore == 0) {
    ASSERT_EQ(hamshell.ihamshl(1), 0);
    ASSERT_EQ(hamshell.norbham(1), 0);
  }
  ASSERT_EQ(orbcnt.ncore, c.nocc - npair);
  ASSERT_EQ(orbcnt.nocc, c.nocc + npair);
  ASSERT_EQ(molsize.nham, 1 + 2 * npair);
  gvbstep = gvbstep_blk{};
  gvbdiis = gvbdiis_blk{};
  set_start(c);
}

// The orbitals C (n x n) as matrix 6 and, in the canonical-orbital basis,
// X^T S C as matrix 23.
void put_orbitals(const AoCase& c, const Mat& mo) {
  const int n = c.n;
  store(6, n, n, mo);
  const Mat xt = fetch(3, n, n);
  store(23, n, n, gemm("n", "n", n, n, n, xt, n, gemm("n", "n", n, n, n, c.s, n, mo, n), n));
}

// The integral programs' stand-in: J and K of the density sum c c^T over the
// orbitals of each Hamiltonian k at jkrec(1) + 2k - 1 and jkrec(1) + 2k.
void build_jk(const AoCase& c) {
  const int n = c.n;
  const Mat mo = fetch(6, n, n);
  Mat j, k;
  for (int h = 1; h <= molsize.nham; ++h) {
    Mat d(std::size_t(n) * n, 0.0);
    for (int i = 1; i <= orbcnt.nocc; ++i) {
      if (hamshell.iorbham(i) != h) continue;
      const double* ci = &mo[std::size_t(n) * (i - 1)];
      for (int q = 0; q < n; ++q)
        for (int p = 0; p < n; ++p) d[p + std::size_t(n) * q] += ci[p] * ci[q];
    }
    coulomb_exchange(c, d, j, k);
    store(jkrec.jkrec(1) + 2 * h - 1, n, n, j);
    store(jkrec.jkrec(1) + 2 * h, n, n, k);
  }
}

// egvb of the stored orbitals and J/K with the current coefficients: ROTALL
// over the occupied orbitals.
double occupied_energy(const AoCase& c) {
  const int n = c.n, no = orbcnt.nocc;
  Mat rot(std::size_t(no) * no), wnx(std::size_t(n) * n), wo1(std::size_t(n) * no), wo2(std::size_t(n) * no);
  ROTALL(no, no, rot.data(), wnx.data(), wo1.data(), wo2.data());
  return gvbstep.egvb;
}

// The same after J and K of the stored orbitals.
double gvb_energy(const AoCase& c) {
  build_jk(c);
  return occupied_energy(c);
}

// The start: c1, c2 = 0.9, -0.1 normalized.
const double kC1 = 0.9 / std::sqrt(0.82), kC2 = -0.1 / std::sqrt(0.82);

// The roads: Pulay DIIS (the default scheme), energy-aware DIIS
// (iopt(379) = 1), plain steps only.
enum class Step { Pulay, EnergyDiis, Plain };

struct GvbRun {
  bool converged = false;
  int iters = 0;
  int extrapolated = 0;  // iterations in which ZDIIS extrapolated
  int iocbse = 0;        // at the end
  double energy = 0.0;   // egvb of the final orbitals and coefficients
  double c1 = 0.0, c2 = 0.0;
  std::vector<double> history;
  Mat mo;  // the final orbitals, n x n
  std::int64_t blocks_before = 0, blocks_after = 0;
};

constexpr int kGvbMaxIter = 400;
// Energy error is quadratic in the orbital error: at |dE| < 1e-12 between
// iterations the orbitals are stationary to about 1e-6 and the occupations,
// linear in them, to a few 1e-7.
constexpr double kGvbConvE = 1e-12;

GvbRun run_gvb(const AoCase& c, Step step) {
  GvbRun r;
  const Mat& start = rhf_orbitals(c);
  JobDir dir;
  dir.connect_output();
  dir.connect_log();
  set_gvb_job(c, {{kC1, kC2}});
  put_orbitals(c, start);
  r.blocks_before = memtab.numarr;
  if (step == Step::EnergyDiis) kwopts.iopt(379) = 1;
  // The plain road: a threshold below every rotation, so that the DIIS step
  // keeps making plain steps (HAMCONV) to the end.
  DIINIT(step == Step::Plain ? 1e-8 : kw93.stdiis);
  double eold = 0.0;
  for (int iter = 1; iter <= kGvbMaxIter; ++iter) {
    build_jk(c);
    ZCICOEF();
    // The energy of this iteration's orbitals and coefficients, for the DIIS
    // history entry that the step stores.
    enrgs.energy(1) = occupied_energy(c);
    scfiter.diisused = 0;
    GVBDIIS4(iter, 0);
    scfiter.errhist(iter) = scfiter.errmax;
    EXPECT_NEAR(gvbstep.egvb, enrgs.energy(1), 1e-11) << "iteration " << iter;
    if (scfiter.diisused == 1) ++r.extrapolated;
    const double e = gvbstep.egvb;
    r.history.push_back(e);
    r.iters = iter;
    if (iter > 1 && std::abs(e - eold) < kGvbConvE) {
      r.converged = true;
      break;
    }
    eold = e;
  }
  r.iocbse = gvbdiis.iocbse;
  r.blocks_after = memtab.numarr;
  // The final orbitals, their coefficients and their energy.
  ZCICOEF();
  r.energy = gvb_energy(c);
  r.c1 = gvbci.cipr(1, 1);
  r.c2 = gvbci.cipr(1, 2);
  r.mo = fetch(6, c.n, c.n);
  return r;
}

class GvbDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MEMINIT();
    PREPL();
  }
};

// ---------------------------------------------------------------------------

class GvbPsi4 : public GvbDriver, public ::testing::WithParamInterface<const char*> {};

// Each road: psi4's CASSCF(2,2) energy and natural occupations with
// c1 > 0 > c2, orthonormal orbitals, no work-array block left; the DIIS
// roads extrapolate, the plain road makes only plain steps. Energy-aware
// DIIS needs fewer iterations than plain steps. Pulay DIIS needs fewer for
// H2 at 2.0 A and ethylene in 6-31G*, as many for ethylene in STO-3G, and
// more for H2 near its equilibrium distance, where its extrapolations stall
// for several iterations (the counts are printed).
TEST_P(GvbPsi4, PairEqualsCasscfOnEveryRoad) {
  const AoCase& c = load_case(GetParam());
  const GvbRef& ref = gvb_ref(GetParam());
  const int n = c.n;
  std::map<Step, GvbRun> runs;
  for (Step step : {Step::Pulay, Step::EnergyDiis, Step::Plain}) {
    SCOPED_TRACE(step == Step::Pulay ? "Pulay" : step == Step::EnergyDiis ? "EnergyDiis" : "Plain");
    const GvbRun& r = runs[step] = run_gvb(c, step);
    ASSERT_TRUE(r.converged) << "after " << r.iters << " iterations, E = " << r.energy;
    EXPECT_NEAR(r.energy, ref.energy, 1e-7);
    EXPECT_NEAR(r.history.back(), r.energy, 1e-10);
    EXPECT_GT(r.c1, 0.0);
    EXPECT_LT(r.c2, 0.0);
    EXPECT_NEAR(r.c1 * r.c1 + r.c2 * r.c2, 1.0, 1e-14);
    EXPECT_NEAR(2.0 * r.c1 * r.c1, ref.occ1, 1e-6);
    EXPECT_NEAR(2.0 * r.c2 * r.c2, ref.occ2, 1e-6);
    EXPECT_EQ(r.blocks_after, r.blocks_before) << "work-array blocks left behind";
    if (step == Step::Plain) {
      EXPECT_EQ(r.extrapolated, 0);
      EXPECT_EQ(r.iocbse, 1) << "the plain road left the plain steps";
    } else {
      EXPECT_GT(r.extrapolated, 0);
      EXPECT_EQ(r.iocbse, 0);
    }
    const Mat ctsc = gemm("t", "n", n, n, n, r.mo, n, gemm("n", "n", n, n, n, c.s, n, r.mo, n), n);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) EXPECT_NEAR(ctsc[i + std::size_t(n) * k], i == k ? 1.0 : 0.0, 1e-10);
  }
  const GvbRun &d = runs[Step::Pulay], &a = runs[Step::EnergyDiis], &p = runs[Step::Plain];
  EXPECT_NEAR(d.energy, p.energy, 1e-9);
  EXPECT_NEAR(a.energy, p.energy, 1e-9);
  EXPECT_LT(a.iters, p.iters);
  std::printf("[ %s ] E = %.10f (psi4 %.10f, RHF %.10f), occupations %.8f %.8f (psi4 %.8f %.8f); "
              "iterations: %d Pulay DIIS, %d energy-aware DIIS, %d plain\n",
              c.name.c_str(), a.energy, ref.energy, ref.erhf, 2 * a.c1 * a.c1, 2 * a.c2 * a.c2, ref.occ1, ref.occ2,
              d.iters, a.iters, p.iters);
}

INSTANTIATE_TEST_SUITE_P(Cases, GvbPsi4,
                         ::testing::Values("h2_631gss_074", "h2_ccpvdz_074", "h2_631gss_200", "c2h4_sto3g",
                                           "c2h4_631gs"),
                         [](const auto& i) { return std::string(i.param); });

// ---------------------------------------------------------------------------
// egvb against the energy of the wavefunction by determinants

// The FCIDUMP of the orbitals C (n x n) of a case: h and (pq|rs) over the
// orbitals, the nuclear repulsion as the core energy.
void write_fcidump(const std::filesystem::path& path, const AoCase& c, const Mat& mo, int nelec) {
  const int n = c.n;
  const std::size_t nn = std::size_t(n) * n;
  const Mat hmo = gemm("t", "n", n, n, n, mo, n, gemm("n", "n", n, n, n, c.h, n, mo, n), n);
  // (pq|rs) -> (ij|kl) one index at a time: t(a, b, c, d) as (a) x (bcd).
  Mat t = c.eri, u(t.size());
  for (int pass = 0; pass < 4; ++pass) {
    // u(bcd, i) = sum_a t(a, bcd) C(a, i), then the new first index is the
    // old second one: the four passes transform and rotate all indices.
    SGEMM("t", "n", int(nn * n), n, n, 1.0, t.data(), n, mo.data(), n, 0.0, u.data(), int(nn * n));
    t.swap(u);
  }
  std::ofstream f(path);
  f << " &FCI NORB=" << n << ",NELEC=" << nelec << ",MS2=0,\n  ORBSYM=";
  for (int i = 0; i < n; ++i) f << "1,";
  f << "\n  ISYM=1,\n &END\n";
  char line[96];
  auto g = [&](int p, int q, int r, int s) {
    return t[std::size_t(p) + std::size_t(n) * (q + std::size_t(n) * (r + std::size_t(n) * s))];
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      for (int k = 0; k <= i; ++k)
        for (int l = 0; l <= (k < i ? k : j); ++l) {
          std::snprintf(line, sizeof line, "%.17e %d %d %d %d\n", g(i, j, k, l), i + 1, j + 1, k + 1, l + 1);
          f << line;
        }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      std::snprintf(line, sizeof line, "%.17e %d %d 0 0\n", hmo[i + std::size_t(n) * j], i + 1, j + 1);
      f << line;
    }
  std::snprintf(line, sizeof line, "%.17e 0 0 0 0\n", c.enuc);
  f << line;
}

bool python_with_numpy() {
  return std::system("/usr/bin/python3 -c 'import numpy, scipy' >/dev/null 2>&1") == 0;
}

class GvbOracle : public GvbDriver, public ::testing::WithParamInterface<const char*> {};

TEST_P(GvbOracle, EnergyIsThatOfTheWavefunction) {
  if (!python_with_numpy()) GTEST_SKIP() << "no /usr/bin/python3 with numpy and scipy";
  const AoCase& c = load_case(GetParam());
  const GvbRun r = run_gvb(c, Step::EnergyDiis);
  ASSERT_TRUE(r.converged);
  JobDir dir;
  write_fcidump(dir / "FCIDUMP", c, r.mo, 2 * c.nocc);
  {
    std::ofstream job(dir / "job.fix");
    const int ncore = c.nocc - 1;
    if (ncore > 0) {
      job << "core";
      for (int i = 1; i <= ncore; ++i) job << ' ' << i;
      job << '\n';
    }
    char line[96];
    std::snprintf(line, sizeof line, "pair %d %d %.17g %.17g ci\n", ncore + 1, ncore + 2, r.c1, r.c2);
    job << line << "multip 1\n";
  }
  const std::string cmd = "/usr/bin/python3 " + shell_word(source_dir() / "tests" / "oracle" / "wox_oracle.py") +
                          " " + shell_word(dir.path()) + " >" + shell_word(dir / "oracle.txt") + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd << "\n" << dir.text("oracle.txt");
  double total = 0.0;
  bool found = false;
  for (const std::string& l : read_lines(dir / "breakdown.txt")) {
    std::istringstream in(l);
    std::string key;
    if (in >> key && key == "total") found = bool(in >> total);
  }
  ASSERT_TRUE(found) << dir.text("breakdown.txt");
  EXPECT_NEAR(r.energy, total, 1e-10);
  std::printf("[ %s ] egvb %.12f, determinants %.12f\n", c.name.c_str(), r.energy, total);
}

INSTANTIATE_TEST_SUITE_P(Cases, GvbOracle, ::testing::Values("h2_631gss_200", "c2h4_sto3g"),
                         [](const auto& i) { return std::string(i.param); });

// ---------------------------------------------------------------------------
// Rotation gradients against finite differences of egvb

// exp(x) of the small antisymmetric n x n x by its Taylor series.
Mat expm(const Mat& x, int n) {
  Mat e(std::size_t(n) * n, 0.0), t(e);
  for (int i = 0; i < n; ++i) e[i + std::size_t(n) * i] = t[i + std::size_t(n) * i] = 1.0;
  for (int k = 1; k <= 30; ++k) {
    t = gemm("n", "n", n, n, n, t, n, x, n);
    for (double& v : t) v /= k;
    for (std::size_t i = 0; i < e.size(); ++i) e[i] += t[i];
  }
  return e;
}

// Orbitals i and j (from 1) turned by the angle a: c_i += a c_j, c_j -= a c_i
// to first order.
Mat turn(const Mat& mo, int n, int i, int j, double a) {
  Mat m = mo;
  for (int p = 0; p < n; ++p) {
    const double ci = mo[p + std::size_t(n) * (i - 1)], cj = mo[p + std::size_t(n) * (j - 1)];
    m[p + std::size_t(n) * (i - 1)] = std::cos(a) * ci + std::sin(a) * cj;
    m[p + std::size_t(n) * (j - 1)] = std::cos(a) * cj - std::sin(a) * ci;
  }
  return m;
}

// Ethylene in STO-3G with two pairs: closed 1-6, pair 1 = (7, 9), pair 2 =
// (8, 10), virtual 11-14, the RHF orbitals turned by a random rotation so
// that no gradient vanishes by symmetry. dE/da along turn(I, J) is 4 A_IJ,
// the same sign for every kind of pair; the occupied block of ROTALL over
// the occupied orbitals alone is that of ROTALL over all orbitals.
TEST_F(GvbDriver, GradientsAreFiniteDifferencesOfTheEnergy) {
  const AoCase& c = load_case("c2h4_sto3g");
  const Mat& rhf = rhf_orbitals(c);
  JobDir dir;
  dir.connect_output();
  dir.connect_log();
  set_gvb_job(c, {{kC1, kC2}, {0.8, -0.6}});
  const int n = c.n, no = orbcnt.nocc;
  ASSERT_EQ(no, 10);
  ASSERT_EQ(gvbci.iorbpr(1, 1), 7);
  ASSERT_EQ(gvbci.iorbpr(1, 2), 9);
  ASSERT_EQ(gvbci.iorbpr(2, 1), 8);
  ASSERT_EQ(gvbci.iorbpr(2, 2), 10);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> uni(-0.05, 0.05);
  Mat x(std::size_t(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = j + 1; i < n; ++i) {
      x[i + std::size_t(n) * j] = uni(gen);
      x[j + std::size_t(n) * i] = -x[i + std::size_t(n) * j];
    }
  const Mat mo = gemm("n", "n", n, n, n, rhf, n, expm(x, n), n);
  put_orbitals(c, mo);
  build_jk(c);
  Mat rot(std::size_t(n) * n), wnx(std::size_t(n) * n), wo1(std::size_t(n) * n), wo2(std::size_t(n) * n);
  ROTALL(n, n, rot.data(), wnx.data(), wo1.data(), wo2.data());
  const double e0 = gvbstep.egvb;
  Mat rocc(std::size_t(no) * no);
  ROTALL(no, no, rocc.data(), wnx.data(), wo1.data(), wo2.data());
  EXPECT_NEAR(gvbstep.egvb, e0, 1e-12);
  for (int j = 1; j <= no; ++j)
    for (int i = j + 1; i <= no; ++i) {
      EXPECT_NEAR(rocc[(i - 1) + std::size_t(no) * (j - 1)], rot[(i - 1) + std::size_t(n) * (j - 1)], 1e-12)
          << i << "," << j;
      EXPECT_NEAR(rocc[(j - 1) + std::size_t(no) * (i - 1)], rot[(j - 1) + std::size_t(n) * (i - 1)], 1e-12)
          << j << "," << i;
    }

  struct Rot {
    const char* kind;
    int i, j;
  };
  const Rot rots[] = {
      {"closed-virtual", 12, 3}, {"closed-virtual", 14, 1}, {"closed-pair g", 7, 2},  {"closed-pair u", 10, 5},
      {"one pair", 9, 7},        {"one pair", 10, 8},       {"two pairs g-g", 8, 7}, {"two pairs g-u", 10, 7},
      {"two pairs u-g", 9, 8},   {"two pairs u-u", 10, 9},  {"pair-virtual", 11, 8}, {"pair-virtual", 13, 9},
  };
  const double h = 1e-4;
  for (const Rot& t : rots) {
    SCOPED_TRACE(std::string(t.kind) + " " + std::to_string(t.i) + "," + std::to_string(t.j));
    put_orbitals(c, turn(mo, n, t.i, t.j, h));
    const double ep = gvb_energy(c);
    put_orbitals(c, turn(mo, n, t.i, t.j, -h));
    const double em = gvb_energy(c);
    const double fd = (ep - em) / (2.0 * h);
    const double a = rot[(t.i - 1) + std::size_t(n) * (t.j - 1)];
    EXPECT_GT(std::abs(a), 1e-4) << "a gradient that vanishes proves nothing";
    EXPECT_NEAR(fd, 4.0 * a, 2e-7 * std::max(1.0, std::abs(fd)));
  }
  // Within a shell (closed-closed, virtual-virtual) the energy does not move.
  for (const Rot& t : {Rot{"closed-closed", 4, 2}, Rot{"virtual-virtual", 13, 11}}) {
    SCOPED_TRACE(t.kind);
    put_orbitals(c, turn(mo, n, t.i, t.j, h));
    const double ep = gvb_energy(c);
    put_orbitals(c, turn(mo, n, t.i, t.j, -h));
    EXPECT_NEAR((ep - gvb_energy(c)) / (2.0 * h), 0.0, 1e-9);
  }
}

}  // namespace
