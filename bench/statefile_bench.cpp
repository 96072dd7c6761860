// The state file of the 200-atom alkane C66H134 (6-31G**, 8.5 MB): SAVEIT
// and READIT in process, and the same bytes copied by the dd program, so
// that one run shows how far the state write is from a plain copy.
//
// The blocks are filled as a real job fills them: the setup program
// (build/bin/vyr beside this benchmark's folder, or the one VYR_BENCH_VYR
// names) runs once on the alkane's input, made here, in a scratch folder,
// and READIT restores the state file it wrote.
//
//   BM_Saveit        SAVEIT: the records and the rename over the old file
//   BM_Readit        READIT of the file SAVEIT wrote
//   BM_DdSameBytes/0 dd if=fort.50 of=copy bs=1M
//   BM_DdSameBytes/1 the same with conv=fsync
//
//   build/bench/statefile_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "bench/bench_spawn.hpp"
#include "main/runtime/statefile.hpp"
#include "main/win32/fio.hpp"

namespace {

namespace fs = std::filesystem;

// The input of C(k)H(2k+2) with the basis given: the chain of bench_alkane.hpp
// (zig-zag carbons, C-C 1.54 and C-H 1.09 angstrom, tetrahedral hydrogens),
// in angstrom, six decimals.
std::string alkane_input(int k, const char* basis) {
  const double cc = 1.54, ch = 1.09;
  const double half = 0.5 * std::acos(-1.0 / 3.0);
  const double dx = cc * std::sin(half), dy = cc * std::cos(half);
  auto cy = [&](int i) { return i % 2 == 0 ? 0.0 : dy; };
  std::string in = std::string("JOB: alk\n&gen\nbasis=") + basis + "\n&\n&zmat\n";
  int n = 0;
  auto put = [&](const char* sym, double x, double y, double z) {
    char line[96];
    std::snprintf(line, sizeof line, "%s%d %.6f %.6f %.6f\n", sym, ++n, x, y, z);
    in += line;
  };
  for (int i = 0; i < k; ++i) put("C", i * dx, cy(i), 0.0);
  for (int i = 0; i < k; ++i) {
    const double s = i % 2 == 0 ? -1.0 : 1.0;
    const double hy = ch * std::cos(half), hz = ch * std::sin(half);
    put("H", i * dx, cy(i) + s * hy, hz);
    put("H", i * dx, cy(i) + s * hy, -hz);
  }
  put("H", -dx * ch / cc, cy(1) * ch / cc, 0.0);
  const int e = k - 1;
  put("H", e * dx + dx * ch / cc, cy(e) + (cy(e) - cy(e - 1)) * ch / cc, 0.0);
  return in + "&\n";
}

// The alkane's state restored into the blocks, once per process; its file is
// fort.50 of the scratch folder (unit 50 stays connected to it). Empty on
// success, else what went wrong.
const std::string& restored_alkane() {
  static const std::string why = [] {
    enter_scratch_dir("statefile_bench");
    const fs::path job = fs::current_path() / "job";
    if (std::string why = bench::run_setup(job, "alk", alkane_input(66, "6-31g**")); !why.empty()) return why;
    fs::copy_file(job / "fort.50", "fort.50", fs::copy_options::overwrite_existing);
    READIT();
    return std::string();
  }();
  return why;
}

std::int64_t state_bytes() { return std::int64_t(fs::file_size("fort.50")); }

void BM_Saveit(benchmark::State& state) {
  if (const std::string& why = restored_alkane(); !why.empty()) return state.SkipWithError(why.c_str());
  for (auto _ : state) SAVEIT();
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state_bytes());
}
BENCHMARK(BM_Saveit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Readit(benchmark::State& state) {
  if (const std::string& why = restored_alkane(); !why.empty()) return state.SkipWithError(why.c_str());
  SAVEIT();
  for (auto _ : state) READIT();
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state_bytes());
}
BENCHMARK(BM_Readit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file's bytes copied by dd, 1 MiB at a time; argument 1 syncs the copy
// before dd ends (conv=fsync). The copy is written over at every run, as
// SAVEIT replaces its file.
void BM_DdSameBytes(benchmark::State& state) {
  if (const std::string& why = restored_alkane(); !why.empty()) return state.SkipWithError(why.c_str());
  SAVEIT();
  fio::flush_all();
  std::vector<std::string> args = {"dd", "if=fort.50", "of=fort.50.copy", "bs=1M", "status=none"};
  if (state.range(0) == 1) args.push_back("conv=fsync");
  const std::vector<std::string> env = bench::plain_environment();
  const fs::path here = fs::current_path();
  for (auto _ : state) {
    if (bench::spawn_wait(args, here, env) != 0) return state.SkipWithError("dd failed");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state_bytes());
  fs::remove("fort.50.copy");
}
BENCHMARK(BM_DdSameBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
