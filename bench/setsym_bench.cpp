// The group structure and shell rotations after the point-group search:
// SETSYM0 and its costly steps on C60 (Ih, 120 operations, 60 atoms) and on
// a 5 x 5 x 8 block of rock-salt Mo100C100 (C4v, 8 operations, 200 atoms).
//
// The blocks are filled as a real job fills them: the setup program
// (build/bin/vyr beside this benchmark's folder, or the one VYR_BENCH_VYR
// names) runs once on the job's input, made here, in a scratch folder, and
// READIT restores the state file it wrote.
//
// The symmetry driver runs SETSYM0 twice on the same operations, and the
// second call takes the multiplication table, the inverses and the shell
// rotations of the first. /repeat times such a call. /new makes every call
// see new operations, as the first call of a road does: each call flips the
// sign of one zero element of the identity's matrix (-0 for +0), which
// changes the operations' bytes and nothing else of their values.
//
//   BM_Setsym0/<job>/<new|repeat>   the whole SETSYM0
//   BM_Tblmul/<job>/new             the multiplication table
//   BM_Setdfgop/<job>/new           the d, f and g rotations
//   BM_Iratmpr/<job>                the atom-pair tables
//   BM_Atprgrp/<job>                the site groups of atoms and atom pairs
//                                   (ATMGRP, ATPRGRP)
//
//   build/bench/setsym_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "bench/bench_spawn.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/statefile.hpp"
#include "main/symmetry/defsym_group.hpp"
#include "main/win32/fio.hpp"

namespace {

namespace fs = std::filesystem;

std::string atom_line(const std::string& sym, int n, double x, double y, double z) {
  char line[96];
  std::snprintf(line, sizeof line, "%s%d %.6f %.6f %.6f\n", sym.c_str(), n, x, y, z);
  return line;
}

// C60 with 6-31G**: the cyclic permutations of (0, +-1, +-3g), (+-1, +-(2 + g),
// +-2g), (+-g, +-2, +-(2g + 1)), g the golden ratio, times 0.71 angstrom
// (every bond 1.42 angstrom), sorted.
std::string c60_input() {
  const double g = (1.0 + std::sqrt(5.0)) / 2.0;
  const double base[3][3] = {{0.0, 1.0, 3.0 * g}, {1.0, 2.0 + g, 2.0 * g}, {g, 2.0, 2.0 * g + 1.0}};
  std::set<std::tuple<double, double, double>> pts;
  for (const auto& b : base)
    for (int s = 0; s < 8; ++s) {
      double v[3];
      for (int c = 0; c < 3; ++c) v[c] = b[c] * ((s >> (2 - c)) & 1 ? -1.0 : 1.0);
      for (int r = 0; r < 3; ++r) {
        double p[3];
        for (int c = 0; c < 3; ++c) p[c] = std::round(v[(c + r) % 3] * 0.71 * 1e6) / 1e6 + 0.0;
        pts.insert({p[0], p[1], p[2]});
      }
    }
  std::string in = "JOB: c60\n&gen\nbasis=6-31g**\n&\n&zmat\n";
  int n = 0;
  for (const auto& [x, y, z] : pts) in += atom_line("C", ++n, x, y, z);
  return in + "&\n";
}

// The 5 x 5 x 8 block of rock-salt MoC (a = 4.27 angstrom) with LACVP**,
// 3900 functions, Mo where the sum of the cell indices is even.
std::string moc_input() {
  const double a = 4.27 / 2.0;
  std::string in = "JOB: moc\n&gen\nbasis=lacvp**\nmxstrip=300\n&\n&zmat\n";
  int n = 0;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 8; ++k) {
        ++n;
        in += atom_line((i + j + k) % 2 == 0 ? "Mo" : "C", n, (i - 2) * a, (j - 2) * a, (k - 3.5) * a);
      }
  return in + "&\n";
}

// Runs the setup program on the job and keeps its state file as
// <stem>.50 in the scratch folder. Empty on success, else what went wrong.
std::string make_state(const std::string& stem, const std::string& input) {
  const fs::path job = fs::current_path() / stem;
  if (std::string why = bench::run_setup(job, stem, input); !why.empty()) return why;
  fs::copy_file(job / "fort.50", stem + ".50", fs::copy_options::overwrite_existing);
  return std::string();
}

// The job's state in the blocks (restored when another job's is there).
// Empty on success, else what went wrong.
std::string load(const std::string& stem) {
  static std::map<std::string, std::string> made;
  static std::string current;
  enter_scratch_dir("setsym_bench");
  if (!made.count(stem)) made[stem] = make_state(stem, stem == "c60" ? c60_input() : moc_input());
  if (!made[stem].empty()) return made[stem];
  if (current != stem) {
    fio::flush_all();
    fs::copy_file(stem + ".50", "fort.50", fs::copy_options::overwrite_existing);
    READIT();
    if (symflag.isymm <= 0) return "the restored state of " + stem + " has no symmetry";
    current = stem;
  }
  return std::string();
}

// Flips the sign of the zero element (1, 2) of the identity's matrix.
void new_operations() {
  double& z = symmap.rotop(1, 2, 1);
  z = std::signbit(z) ? 0.0 : -0.0;
}

const char* const kJobs[] = {"c60", "moc"};

void BM_Setsym0(benchmark::State& state) {
  const std::string stem = kJobs[state.range(0)];
  const bool fresh = state.range(1) == 1;
  if (const std::string why = load(stem); !why.empty()) return state.SkipWithError(why.c_str());
  SETSYM0();
  for (auto _ : state) {
    if (fresh) new_operations();
    SETSYM0();
  }
  state.SetLabel(stem + (fresh ? "/new" : "/repeat"));
}
BENCHMARK(BM_Setsym0)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);

void BM_Tblmul(benchmark::State& state) {
  const std::string stem = kJobs[state.range(0)];
  if (const std::string why = load(stem); !why.empty()) return state.SkipWithError(why.c_str());
  for (auto _ : state) {
    new_operations();
    TBLMUL();
  }
  state.SetLabel(stem + "/new");
}
BENCHMARK(BM_Tblmul)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Setdfgop(benchmark::State& state) {
  const std::string stem = kJobs[state.range(0)];
  if (const std::string why = load(stem); !why.empty()) return state.SkipWithError(why.c_str());
  for (auto _ : state) {
    new_operations();
    SETDFGOP();
  }
  state.SetLabel(stem + "/new");
}
BENCHMARK(BM_Setdfgop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Iratmpr(benchmark::State& state) {
  const std::string stem = kJobs[state.range(0)];
  if (const std::string why = load(stem); !why.empty()) return state.SkipWithError(why.c_str());
  SETSYM0();
  for (auto _ : state) IRATMPR();
  state.SetLabel(stem);
}
BENCHMARK(BM_Iratmpr)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Atprgrp(benchmark::State& state) {
  const std::string stem = kJobs[state.range(0)];
  if (const std::string why = load(stem); !why.empty()) return state.SkipWithError(why.c_str());
  SETSYM0();
  for (auto _ : state) {
    ATMGRP();
    ATPRGRP();
  }
  state.SetLabel(stem);
}
BENCHMARK(BM_Atprgrp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
