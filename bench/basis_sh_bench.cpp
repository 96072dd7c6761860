// The solid-harmonic and AO/SH tables of the setup program's fresh road:
// GETSHS whole (harmonics, normalization, transformation matrices, their
// inverses and the LCAO tables of s to k), at the default print levels.
#include <benchmark/benchmark.h>

#include "bench/bench_scratch.hpp"
#include "main/basis/basis_sh.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"

namespace {

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  enter_scratch_dir("basis_sh_bench");
  PREPL();
  iout.iout = 6;
  for (int i = 1; i <= 500; ++i) kwopts.ip(i) = 1;
}

void BM_GetShs(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    GETSHS();
    benchmark::DoNotOptimize(shaux.xshao.data());
  }
}
BENCHMARK(BM_GetShs)->Unit(benchmark::kMicrosecond);

}  // namespace
