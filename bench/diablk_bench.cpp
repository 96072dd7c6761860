// Symmetry-blocked diagonalization of an orbital-sized matrix: n = 500 with
// four labels spread over the positions, as the guess and orbital code call
// it. The copy of the input per iteration is O(n^2) and small beside the
// diagonalization.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "main/blocks/runtime.hpp"
#include "main/numerics/diablk.hpp"
#include "main/runtime/memory.hpp"

namespace {

struct Problem {
  int n;
  std::vector<double> a;
  std::vector<std::int32_t> isym;
};

// Random symmetric matrix; labels 1..4 assigned round-robin, so that every
// block is scattered over the whole matrix. With degenerate = true each
// block is a projector (eigenvalues 0 and 1 only), the worst case for the
// ordering of degenerate runs.
Problem make_problem(int n, bool degenerate) {
  Problem p{n, std::vector<double>(std::size_t(n) * n), std::vector<std::int32_t>(n)};
  std::mt19937_64 g(12345);
  std::normal_distribution<double> nd;
  for (int i = 0; i < n; ++i) p.isym[i] = 1 + i % 4;
  if (!degenerate) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) p.a[i + std::size_t(j) * n] = p.a[j + std::size_t(i) * n] = nd(g);
    return p;
  }
  // P = sum of k random orthonormal vectors' outer products inside each
  // label's positions.
  for (int label = 1; label <= 4; ++label) {
    std::vector<int> pos;
    for (int i = 0; i < n; ++i)
      if (p.isym[i] == label) pos.push_back(i);
    const int m = static_cast<int>(pos.size()), k = m / 5;
    std::vector<std::vector<double>> q;
    for (int c = 0; c < k; ++c) {
      std::vector<double> v(m);
      for (auto& x : v) x = nd(g);
      for (int pass = 0; pass < 2; ++pass) {
        for (const auto& u : q) {
          double d = 0;
          for (int i = 0; i < m; ++i) d += u[i] * v[i];
          for (int i = 0; i < m; ++i) v[i] -= d * u[i];
        }
      }
      double s = 0;
      for (double x : v) s += x * x;
      for (auto& x : v) x /= std::sqrt(s);
      q.push_back(v);
    }
    for (const auto& u : q)
      for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) p.a[pos[i] + std::size_t(pos[j]) * n] += u[i] * u[j];
  }
  return p;
}

void run(benchmark::State& state, bool degenerate) {
  static bool ready = false;
  if (!ready) {
    MEMINIT();
    iout.iout = 6;
    ready = true;
  }
  const int n = static_cast<int>(state.range(0));
  const int iflag = static_cast<int>(state.range(1));
  const int isort = static_cast<int>(state.range(2));
  const Problem p = make_problem(n, degenerate);
  std::vector<double> a(p.a.size()), e(n);
  for (auto _ : state) {
    state.PauseTiming();
    a = p.a;
    state.ResumeTiming();
    ZDIABLK(iflag, isort, n, a.data(), n, e.data(), p.isym.data());
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
}

void BM_Zdiablk(benchmark::State& state) { run(state, false); }
void BM_ZdiablkProjector(benchmark::State& state) { run(state, true); }

}  // namespace

// Arguments: n, iflag, isort.
BENCHMARK(BM_Zdiablk)->Args({500, 0, 0})->Args({500, 1, 0})->Args({500, 1, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZdiablkProjector)->Args({500, 1, 0})->Args({500, 0, 0})->Unit(benchmark::kMillisecond);
