// Orthonormalization of a full eigenvector set and the heapsort index, at
// the sizes of a large basis.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "main/blocks/limits.hpp"
#include "main/numerics/sorts.hpp"
#include "main/numerics/vecutil.hpp"

namespace {

// The generator is seeded anew on each call, so a given build times the same input in every run.
std::vector<double> random_values(std::size_t n, unsigned rng_seed) {
  std::mt19937 gen(rng_seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = u(gen);
  return v;
}

void BM_Orthd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The cast comes before the product, so n * n is formed in std::size_t and not in int.
  const std::vector<double> a0 = random_values(static_cast<std::size_t>(n) * n, 1);
  std::vector<double> a;
  for (auto _ : state) {
    // ORTHD works in place: without a fresh copy, later passes would time a matrix already
    // orthonormalized. The pause keeps the copy out of the measured time.
    state.PauseTiming();
    a = a0;
    state.ResumeTiming();
    ORTHD(a.data(), n, n, n);
    benchmark::DoNotOptimize(a.data());
  }
}
BENCHMARK(BM_Orthd)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Indexx(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = random_values(static_cast<std::size_t>(n), 2);
  std::vector<int> indx(static_cast<std::size_t>(n));
  for (auto _ : state) {
    // The input is const, so passes need no restored copy as in BM_Orthd.
    INDEXX(n, a.data(), indx.data());
    benchmark::DoNotOptimize(indx.data());
  }
}
BENCHMARK(BM_Indexx)->Arg(plimit::nfmx)->Arg(100000);

}  // namespace
