// The fixed cost of a run of the setup program: whole processes spawned the
// way the suite's driver runs them (posix_spawn, wait), timed per run in wall
// time. The example water job fresh and restarted, a command line without a
// stem (the input file cannot be opened: the run ends at once through the
// fatal path) and /bin/true as the floor of process creation.
//
// The program is build/bin/vyr beside this benchmark's folder, or the one
// that VYR_BENCH_VYR names (to compare two builds).
//
//   build/bench/startup_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_spawn.hpp"

namespace {

namespace fs = std::filesystem;

// A working folder for the runs, removed at the end of the benchmark.
struct Folder {
  fs::path dir;
  explicit Folder(const std::string& name)
      : dir(fs::temp_directory_path() / ("startup_bench_" + name + "_" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Everything but the input file goes.
  void clear() const {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != "water.in") fs::remove_all(e.path());
  }
};

// CPU seconds of the children run so far.
double g_child_cpu = 0.0;

// Runs the program in `dir` with one argument; returns its exit status.
int run(const fs::path& prog, const fs::path& dir, const std::string& arg, const std::vector<std::string>& env) {
  return bench::spawn_wait({prog.string(), arg}, dir, env, &g_child_cpu);
}

// The children's CPU time per run since `start`, in milliseconds.
void report_cpu(benchmark::State& state, double start) {
  state.counters["cpu_ms"] = benchmark::Counter((g_child_cpu - start) * 1e3, benchmark::Counter::kAvgIterations);
}

void copy_water(const Folder& f) {
  fs::copy_file(fs::path(VYR_SOURCE_DIR) / "examples" / "water" / "water.in", f.dir / "water.in",
                fs::copy_options::overwrite_existing);
}

void BM_VyrWaterFresh(benchmark::State& state) {
  const fs::path prog = bench::vyr_path();
  const auto env = bench::job_environment("water.in");
  Folder f("fresh");
  copy_water(f);
  const double cpu0 = g_child_cpu;
  for (auto _ : state) {
    state.PauseTiming();
    f.clear();
    state.ResumeTiming();
    if (run(prog, f.dir, "*PATH*water", env) != 0) {
      state.SkipWithError("the fresh water run failed");
      break;
    }
  }
  report_cpu(state, cpu0);
}
BENCHMARK(BM_VyrWaterFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VyrWaterRestart(benchmark::State& state) {
  const fs::path prog = bench::vyr_path();
  const auto env = bench::job_environment("water.in");
  Folder f("restart");
  copy_water(f);
  if (run(prog, f.dir, "*PATH*water", env) != 0) {
    state.SkipWithError("the fresh water run failed");
    return;
  }
  // Every restart starts from the files of the fresh run.
  const fs::path saved = f.dir / "saved";
  fs::create_directories(saved);
  for (const auto& e : fs::directory_iterator(f.dir))
    if (e.path() != saved) fs::copy(e.path(), saved / e.path().filename());
  const double cpu0 = g_child_cpu;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& e : fs::directory_iterator(saved))
      fs::copy_file(e.path(), f.dir / e.path().filename(), fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    if (run(prog, f.dir, "*PATH*water", env) != 0) {
      state.SkipWithError("the water restart failed");
      break;
    }
  }
  report_cpu(state, cpu0);
}
BENCHMARK(BM_VyrWaterRestart)->Unit(benchmark::kMillisecond)->UseRealTime();

// No input file under the stem's binding: the run opens its output, fails
// on the input and ends through the fatal path (exit code 1).
void BM_VyrBadCommandLine(benchmark::State& state) {
  const fs::path prog = bench::vyr_path();
  auto env = bench::job_environment("water.in");
  env.back() = "FORT12=missing.in";
  Folder f("bad");
  const double cpu0 = g_child_cpu;
  for (auto _ : state) {
    state.PauseTiming();
    f.clear();
    state.ResumeTiming();
    if (run(prog, f.dir, "bad", env) != 1) {
      state.SkipWithError("the run without input did not end with exit code 1");
      break;
    }
  }
  report_cpu(state, cpu0);
}
BENCHMARK(BM_VyrBadCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: creating and reaping a process that does nothing.
void BM_SpawnTrue(benchmark::State& state) {
  Folder f("true");
  const double cpu0 = g_child_cpu;
  for (auto _ : state) {
    if (run("/bin/true", f.dir, "", {}) != 0) {
      state.SkipWithError("/bin/true failed");
      break;
    }
  }
  report_cpu(state, cpu0);
}
BENCHMARK(BM_SpawnTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
