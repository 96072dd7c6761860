// The Lewis step (LEWIS: the search, its scratch file and printout) on
// saturated chains C(k)H(2k+2): C66H134 (200 atoms, the atom limit) and
// C33H68 (101 atoms, the chain nearest to 100 atoms), zig-zag carbons with
// tetrahedral hydrogens, built here. Without a data file (unit 15 on an
// empty file) and with the project's data/default.lewis; the search alone,
// or with the typing of the structure and the solvation prefactors as a
// solvation job runs them (ivanset, lewstr and isurf 1). The target: the
// 200-atom run at most 4.5 times the 101-atom one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_alkane.hpp"
#include "bench/bench_scratch.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/wavefn/lewis.hpp"
#include "main/win32/fio.hpp"

namespace {

const double kBohr = double(0.52917725f);

// The chain with the Lewis search's per-atom data: no formal charges, the
// covalent and van der Waals radii of carbon and hydrogen.
void load_lewis_alkane(int k) {
  load_alkane(k);
  for (int n = 1; n <= molsize.natom; ++n) {
    const bool c = atomtab.iatno(n) == 6;
    atinfo.iformal(n) = 999;
    atprop.cov(n) = (c ? double(0.77f) : double(0.32f)) * (1.0 / kBohr);
    atprop.vdw(n) = (c ? double(1.94915f) : double(1.5975f)) / kBohr;
  }
}

void BM_LewisAlkane(benchmark::State& state) {
  enter_scratch_dir("lewis_bench");
  const int k = static_cast<int>(state.range(0));
  const bool data = state.range(1) != 0;
  const bool typing = state.range(2) != 0;
  const std::filesystem::path deflt = std::filesystem::path(VYR_SOURCE_DIR) / "data/default.lewis";
  if (data && !std::filesystem::exists(deflt)) {
    state.SkipWithError("data/default.lewis missing");
    return;
  }
  static atomtab_blk zero_atoms{};
  atomtab = zero_atoms;
  load_lewis_alkane(k);
  convfac.bohr = kBohr;
  paircnt.molchg = 0;
  methflg = methflg_blk{};
  methflg.lewdot = 1;
  methflg.ivanset = typing ? 1 : 0;
  methflg.lewstr = typing ? 1 : 0;
  for (auto& v : kwopts.ip) v = 1;
  fio::OpenSpec null;
  null.file = "/dev/null";
  fio::open(6, null);
  iout.iout = 6;
  fio::OpenSpec lew;
  lew.file = data ? deflt.string() : std::string("/dev/null");
  fio::open(punit::iolewis, lew);
  fio::open(punit::iolewscr, null);
  for (auto _ : state) {
    kw111.isurf = typing ? 1 : 0;
    LEWIS();
    benchmark::DoNotOptimize(methflg.nlewis);
  }
  if (methflg.nlewis != 1) state.SkipWithError("not one structure");
  state.counters["atoms"] = molsize.natom;
  fio::close(punit::iolewis);
  fio::close(punit::iolewscr);
}
BENCHMARK(BM_LewisAlkane)
    ->ArgNames({"carbons", "datafile", "typing"})
    ->Args({33, 0, 0})
    ->Args({66, 0, 0})
    ->Args({33, 1, 0})
    ->Args({66, 1, 0})
    ->Args({33, 1, 1})
    ->Args({66, 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
