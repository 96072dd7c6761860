// The interaction lists of the CI (INTERACT) at 10, 20 and 40 pairs, files
// included: entries written per second (items_per_second). The lists are
// made without comparing configurations, so the rate should hardly depend
// on the number of pairs while the entries grow from thousands to millions.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/bench_scratch.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_conf.hpp"
#include "main/wox/wox_state.hpp"

namespace {

void setup(int n) {
  static bool meminit = false;
  if (!meminit) {
    MEMINIT();
    meminit = true;
  }
  enter_scratch_dir("interact_bench");
  fio::OpenSpec out;
  out.file = "out";
  out.status = fio::Status::Replace;
  fio::open(6, out);
  iout.iout = 6;
  spintab = spintab_blk{};
  for (int k = 1; k <= 6; ++k) spintab.ntotsef(k) = k;
  ciconf = ciconf_blk{};
  // The tables and the configuration file; INTERACT is timed alone.
  CONGEN(n, std::min(n, 3), 0);
}

void BM_Interact(benchmark::State& state) {
  const int n = int(state.range(0));
  setup(n);
  long long entries = 0;
  for (auto _ : state) {
    INTERACT(n);
    fio::flush_all();
    entries += ciconf.nints + ciconf.nintd + ciconf.nintm;
  }
  state.SetItemsProcessed(entries);
  state.counters["entries"] = double(ciconf.nints + ciconf.nintd + ciconf.nintm);
}

BENCHMARK(BM_Interact)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
