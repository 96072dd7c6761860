// Work-array allocator: the cost of taking and giving back blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/memory.hpp"

namespace {

void quiet_settings() {
  iout.iout = 6;
  ioerr.ioerr = 0;
  kwopts.ip(5) = 1;
  kwopts.iopt(70) = 0;
  kwopts.iopt(71) = 0;
  MEMINIT();
}

// One block taken and freed, as the Z* wrappers do around each call: empty,
// one vector and one matrix of the largest basis.
void BM_TakeFree(benchmark::State& state) {
  quiet_settings();
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    int k = 0;
    FMALLOC("scratch", 2, n, k);
    benchmark::DoNotOptimize(k);
    FFREE(k);
  }
}
BENCHMARK(BM_TakeFree)->Arg(0)->Arg(plimit::nfmx)->Arg(std::int64_t(plimit::nfmx) * plimit::nfmx);

// Nested scratch arrays with many blocks already live (the table search is
// linear over the slots).
void BM_NestedWithLiveBlocks(benchmark::State& state) {
  quiet_settings();
  std::vector<int> held(std::size_t(state.range(0)));
  for (int& k : held) FMALLOC("held", 1, 100, k);
  for (auto _ : state) {
    int k[5];
    for (int& x : k) FMALLOC("nested", 2, 1000, x);
    for (int i = 4; i >= 0; --i) FFREE(k[i]);
  }
  for (int& k : held) FFREE(k);
}
BENCHMARK(BM_NestedWithLiveBlocks)->Arg(0)->Arg(900);

// Guard words and the fill of a 200 x 200 block.
void BM_GuardedFilled(benchmark::State& state) {
  quiet_settings();
  kwopts.iopt(70) = 1;
  kwopts.iopt(71) = 1;
  for (auto _ : state) {
    int k = 0;
    FMALLOC("filled", 2, 40000, k);
    FFREE(k);
  }
  kwopts.iopt(70) = 0;
  kwopts.iopt(71) = 0;
}
BENCHMARK(BM_GuardedFilled);

}  // namespace
