// Basis set-up of the setup program's fresh road, from the assembly of the
// basis out of the library file to the atom groups, for 100 and 200 atoms
// (2500 and 5000 functions: Na and K in 6-31+G*, 23 and 27 functions,
// alternating), strips of at most 300 columns. Then the assembly (BASISET
// with FIXBASIS) and the renormalization (RENORM) alone on three 200-atom
// jobs: the alkane C66H134 in 6-31G** (1660 functions), Mo100C100 in
// lacvp** (a 5 x 5 x 8 rock-salt block, 3900 functions) and Ge120Si80 in
// cc-pVDZ (diamond lattice, 5000 Cartesian functions).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bench/bench_alkane.hpp"
#include "bench/bench_scratch.hpp"
#include "main/basis/basis_block.hpp"
#include "main/basis/basis_decon.hpp"
#include "main/basis/basis_group.hpp"
#include "main/basis/basis_set.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/strips.hpp"

namespace {

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("FORT11", (std::string(VYR_SOURCE_DIR) + "/data/default.basis").c_str(), 1);
  enter_scratch_dir("basis_bench");
  MEMINIT();
  PREPL();
  iout.iout = 6;
}

void set_molecule(int natom) {
  molsize.natom = natom;
  for (int a = 1; a <= natom; ++a) {
    atomtab.iatno(a) = a % 2 == 1 ? 11 : 19;
    atomtab.iatbas(a) = atomtab.iatgrd(a) = atomtab.iatdaf(a) = atomtab.iatnuc(a) = 1;
    atomtab.xyz(a, 1) = 4.0 * (a % 10);
    atomtab.xyz(a, 2) = 4.0 * ((a / 10) % 10);
    atomtab.xyz(a, 3) = 4.0 * (a / 100);
    atbasnm.bname(a) = "6-31+g*";
  }
  stripsz.mxstrip = 300;
  gsssrc = gsssrc_blk{};
}

void BM_BasisSetup(benchmark::State& state) {
  setup_once();
  const int natom = static_cast<int>(state.range(0));
  for (auto _ : state) {
    set_molecule(natom);
    BASISET();
    FIXBASIS();
    BFBLOCK();
    BFBLOCK2();
    DECONPAS();
    RENORM();
    STRIPS();
    SETKSBL();
    FATTYPE();
    benchmark::DoNotOptimize(basdim.nfb);
  }
  state.counters["nfb"] = basdim.nfb;
}
BENCHMARK(BM_BasisSetup)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

enum Job { kAlkane, kMoC, kGeSi };

void put_atom(int n, int z, double x, double y, double w, const char* basis) {
  atomtab.iatno(n) = z;
  atomtab.iatbas(n) = atomtab.iatgrd(n) = atomtab.iatdaf(n) = atomtab.iatnuc(n) = 1;
  const double bohr = double(0.52917725f);
  atomtab.xyz(n, 1) = x / bohr;
  atomtab.xyz(n, 2) = y / bohr;
  atomtab.xyz(n, 3) = w / bohr;
  atbasnm.bname(n) = basis;
}

void load_job(Job job) {
  if (job == kAlkane) {
    load_alkane(66);
    for (int a = 1; a <= molsize.natom; ++a) atbasnm.bname(a) = "6-31g**";
  } else if (job == kMoC) {
    const double a = 4.27 / 2;
    int n = 0;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j)
        for (int k = 0; k < 8; ++k) {
          const bool mo = (i + j + k) % 2 == 0;
          put_atom(++n, mo ? 42 : 6, (i - 2) * a, (j - 2) * a, (k - 3.5) * a, "lacvp**");
        }
    molsize.natom = n;
  } else {
    // The 200 diamond-lattice sites nearest the origin (cube edge 5.658
    // angstrom), the inner 120 germanium.
    const double q = 5.658 / 4;
    std::vector<std::array<int, 3>> sites;
    for (int x = -8; x <= 8; ++x)
      for (int y = -8; y <= 8; ++y)
        for (int z = -8; z <= 8; ++z) {
          const int m = ((x % 4) + 4) % 4, my = ((y % 4) + 4) % 4, mz = ((z % 4) + 4) % 4;
          const bool fcc = m % 2 == 0 && my % 2 == 0 && mz % 2 == 0 && (m + my + mz) % 4 == 0;
          const bool shifted = m % 2 == 1 && my % 2 == 1 && mz % 2 == 1 && ((m + my + mz - 3) % 4 == 0);
          if (fcc || shifted) sites.push_back({x, y, z});
        }
    auto r2 = [](const std::array<int, 3>& s) { return s[0] * s[0] + s[1] * s[1] + s[2] * s[2]; };
    std::stable_sort(sites.begin(), sites.end(), [&](const auto& a, const auto& b) { return r2(a) < r2(b); });
    for (int n = 1; n <= 200; ++n) {
      const auto& s = sites[std::size_t(n - 1)];
      put_atom(n, n <= 120 ? 32 : 14, s[0] * q, s[1] * q, s[2] * q, "cc-pvdz");
    }
    molsize.natom = 200;
  }
  stripsz.mxstrip = 300;
  gsssrc = gsssrc_blk{};
}

void BM_BasisSet(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    load_job(Job(state.range(0)));
    BASISET();
    FIXBASIS();
    benchmark::DoNotOptimize(basdim.nfb);
  }
  state.counters["nfb"] = basdim.nfb;
}
BENCHMARK(BM_BasisSet)->ArgName("job")->Arg(kAlkane)->Arg(kMoC)->Arg(kGeSi)->Unit(benchmark::kMillisecond);

// The coefficients RENORM leaves are renormalized again each round: the
// work does not depend on their values.
void BM_Renorm(benchmark::State& state) {
  setup_once();
  load_job(Job(state.range(0)));
  BASISET();
  FIXBASIS();
  BFBLOCK();
  BFBLOCK2();
  DECONPAS();
  for (auto _ : state) {
    RENORM();
    benchmark::DoNotOptimize(dcntab.dcn(1));
  }
  state.counters["nfb"] = basdim.nfb;
}
BENCHMARK(BM_Renorm)->ArgName("job")->Arg(kAlkane)->Arg(kMoC)->Arg(kGeSi)->Unit(benchmark::kMillisecond);

}  // namespace
