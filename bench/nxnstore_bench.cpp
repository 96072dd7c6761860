// Matrix store throughput: an nfb x nfb matrix written and read back strip
// by strip (one padded record per strip) and as a packed triangle.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/store.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"

namespace {

namespace fs = std::filesystem;

// nfb functions on atoms of 50 functions each, strips of at most 250
// columns (20 strips for nfmx functions).
void setup(int nfb) {
  static bool meminit = false;
  if (!meminit) {
    MEMINIT();
    meminit = true;
  }
  enter_scratch_dir("nxnstore_bench");
  for (int u : {punit::ionbyn, punit::ionxnl, punit::iowrk1, punit::iowrk2, punit::iowrk3, punit::iodfrot}) {
    if (fio::is_open(u)) fio::close(u, true);
  }
  iout.iout = 6;
  kwopts.ip(99) = 1;
  kwopts.iopt(5) = 0;
  molsize.natom = nfb / 50;
  for (int i = 1; i <= molsize.natom; ++i) atshell.naf(i) = 50;
  basdim.nfb = nfb;
  stripsz.mxstrip = 250;
  STRIPS();
  INITIO();
}

void BM_StripWise(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  setup(n);
  std::vector<double> a(std::size_t(n) * n, 1.25), b(a.size());
  for (auto _ : st) {
    int nr = n, nc = n;
    WRSTRIP(nr, nc, 23, 0, a.data());
    RDSTRIP(n, n, 23, 0, b.data());
    benchmark::DoNotOptimize(b.data());
  }
  st.SetBytesProcessed(st.iterations() * 2 * std::int64_t(a.size()) * 8);
}
BENCHMARK(BM_StripWise)->Arg(1000)->Arg(plimit::nfmx)->Unit(benchmark::kMillisecond);

void BM_Triangle(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  setup(n);
  std::vector<double> a(std::size_t(n) * n, 0.5);
  for (auto _ : st) {
    WRNXNL(17, a.data(), 1);
    RDNXNL(17, a.data(), 1);
    benchmark::DoNotOptimize(a.data());
  }
  st.SetBytesProcessed(st.iterations() * std::int64_t(n) * (n + 1) * 8);
}
BENCHMARK(BM_Triangle)->Arg(1000)->Arg(plimit::nfmx)->Unit(benchmark::kMillisecond);

}  // namespace
