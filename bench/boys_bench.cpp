// The Boys-function table at a fine grid and all 16 orders, and the dipole
// integrals of a molecule-sized basis.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/numerics/boys.hpp"
#include "main/numerics/dipints.hpp"
#include "main/runtime/constants.hpp"

namespace {

void BM_Fnu(benchmark::State& state) {
  const int npt = static_cast<int>(state.range(0));
  std::vector<double> f(static_cast<std::size_t>(npt + 2) * plimit::lmx);
  for (auto _ : state) {
    FNU(f.data(), npt, plimit::lmx);
    benchmark::DoNotOptimize(f.data());
  }
}
BENCHMARK(BM_Fnu)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// natom atoms on a random cloud, each with s, s, p, p and d shells of one
// primitive (15 functions per atom).
void BM_Dints(benchmark::State& state) {
  PREPL();
  const int natom = static_cast<int>(state.range(0));
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-8.0, 8.0);
  const int types[] = {1, 1, 2, 2, 3};
  const double zetas[] = {5.0, 0.4, 2.0, 0.3, 0.8};
  int nfb = 0;
  for (int ia = 1; ia <= natom; ++ia) {
    for (int c = 1; c <= 3; ++c) atomtab.xyz(ia, c) = u(gen);
    for (int k = 1; k <= 5; ++k) {
      atprim.lash(k, ia) = types[k - 1];
      atprim.zash(k, ia) = zetas[k - 1];
      atprim.nfsh(k, ia) = nfb;
      basfix.rcoef(k, ia) = 1.0;
      nfb += shtab.ncart(types[k - 1]);
    }
    atbas.nash(ia) = 5;
  }
  const std::size_t n2 = static_cast<std::size_t>(nfb) * nfb;
  std::vector<double> dx(n2), dy(n2), dz(n2);
  for (auto _ : state) {
    DINTS(nfb, plimit::npa, natom, plimit::nsh, atbas.nash.data(), atprim.lash.data(), atprim.zash.data(),
          atprim.nfsh.data(), basfix.rcoef.data(), atomtab.xyz.data(), dx.data(), dy.data(), dz.data());
    benchmark::DoNotOptimize(dx.data());
  }
  state.counters["nfb"] = nfb;
}
BENCHMARK(BM_Dints)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
