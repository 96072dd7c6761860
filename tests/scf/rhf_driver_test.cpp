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
#include <string>
#include <vector>

#include "tests/scf/scf_driver.hpp"

namespace {

using namespace scf_driver;

// Orbital energies are linear in the density error: at kConvD they agree
// with psi4's to a few 1e-6 (the carbon 1s of ethylene).
constexpr double kEps = 1e-5;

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