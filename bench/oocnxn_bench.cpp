// Out-of-core products through the matrix store: a 2000 x 2000 product
// M(31) = a x M(30) strip by strip (strips of at most 250 columns), with the
// left factor as is and transposed in place.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/numerics/oocnxn.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"

namespace {

namespace fs = std::filesystem;

// nfb functions on atoms of 50 functions each, the factor stored as M(30).
void setup(int nfb, std::vector<double>& a) {
  // Setup runs once per benchmark call, but the static flag lets MEMINIT run only once in the
  // process.
  static bool meminit = false;
  if (!meminit) {
    MEMINIT();
    meminit = true;
  }
  enter_scratch_dir("oocnxn_bench");
  // Units left open by an earlier setup are closed before INITIO runs again below.
  for (int u : {punit::ionbyn, punit::ionxnl, punit::iowrk1, punit::iowrk2, punit::iowrk3, punit::iodfrot}) {
    if (fio::is_open(u)) fio::close(u, true);
  }
  iout.iout = 6;
  kwopts.ip(99) = 1;
  kwopts.iopt(5) = 0;
  // nfb must be a multiple of 50 for the atoms to add up to it: 2000 gives 40 atoms of 50
  // functions.
  molsize.natom = nfb / 50;
  for (int i = 1; i <= molsize.natom; ++i) atshell.naf(i) = 50;
  basdim.nfb = nfb;
  stripsz.mxstrip = 250;
  STRIPS();
  INITIO();
  // The fixed seed gives the same factor in every run. The caller keeps it in a as the left factor
  // too, so both factors hold the same numbers.
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  a.resize(std::size_t(nfb) * nfb);
  for (double& x : a) x = u(g);
  int nr = nfb, nc = nfb;
  WRSTRIP(nr, nc, 30, 0, a.data());
}

void BM_Oocnxn(benchmark::State& st, const char* trans) {
  const int nfb = static_cast<int>(st.range(0));
  std::vector<double> a;
  setup(nfb, a);
  // Each buffer holds nfb rows by stripsz.mtrip columns, so they can be sized only after setup has
  // run STRIPS.
  std::vector<double> w1(std::size_t(nfb) * stripsz.mtrip), w2(w1.size());
  for (auto _ : st) {
    OOCNXN(trans, a.data(), 30, 31, w1.data(), w2.data());
    benchmark::ClobberMemory();
  }
  // A multiplication and an addition per inner step give 2 nfb^3, 1.6e10 for nfb 2000; the leading
  // 2.0 keeps the product out of int range limits.
  st.counters["flops"] = benchmark::Counter(2.0 * nfb * double(nfb) * nfb, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Trnspoz(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  // TRNSPOZ gets only the array and its dimensions, so no setup call precedes it.
  std::vector<double> a(std::size_t(n) * n, 1.0);
  for (auto _ : st) {
    TRNSPOZ(a.data(), n, n);
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(BM_Oocnxn, plain, "n")->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Oocnxn, transposed, "t")->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Trnspoz)->Arg(2000)->Arg(plimit::nfmx)->Unit(benchmark::kMillisecond);

}  // namespace
