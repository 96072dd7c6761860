// The B matrix and the projector of redundant internal coordinates on the
// saturated chain C66H134 (200 atoms, the atom limit): zig-zag carbons with
// tetrahedral hydrogens, built here, and the coordinates the generator makes
// for it (as the coordinate choice builds them). WILSON and MKPROJ each
// against one SSYEV of order nopt + 7, the order of the projector's
// eigenproblem; the target is at most three times that SSYEV.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_alkane.hpp"
#include "bench/bench_scratch.hpp"
#include "main/blocks/all.hpp"
#include "main/coords/geocvt.hpp"
#include "main/coords/optcoords.hpp"
#include "main/craylib/craylib.hpp"
#include "main/input/input_sections.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"

namespace {

// The molecule, its connectivity and the generator's list in the
// bookkeeping's order; the geometry as c(3, natom).
std::vector<double> set_up() {
  static bool once = false;
  static std::vector<double> c;
  if (once) return c;
  once = true;
  enter_scratch_dir("coords_bench");
  fio::OpenSpec null;
  null.file = "/dev/null";
  fio::open(6, null);
  iout.iout = 6;
  PREPL();
  convfac.newcon = 1;
  FACTORS();
  RADII();
  MEMINIT();
  for (auto& v : kwopts.ip) v = 1;
  atomtab = atomtab_blk{};
  load_alkane(66);
  bondtab.covfac = sp(1.2);
  conpar = conpar_blk{};
  conpar.naynum = 4;
  conpar.conpar(3) = 6.0;
  dafcon.idafcon = 0;
  linflag = linflag_blk{};
  hessopt.freqfrag = -1;
  optset.intopt = 1;
  DEFRAD();
  UNITVEC();
  CONECT();
  static BondMatrix ibond{};
  BONDIT(ibond, bondtab.iconn);
  HBONDIT(ibond);
  optcoord = optcoord_blk{};
  optcnt.nopt = 0;
  optcnt.nat3 = 3 * molsize.natom;
  FINTX(ibond);
  CONCORD();
  c.assign(std::size_t(optcnt.nat3), 0.0);
  for (int a = 1; a <= molsize.natom; ++a)
    for (int m = 1; m <= 3; ++m) c[std::size_t(3 * (a - 1) + m - 1)] = atomtab.xyz(a, m);
  return c;
}

bool usable(benchmark::State& state) {
  if (optcnt.nopt < 1 || optcnt.nopt > optlim::kCoords) {
    state.SkipWithError("the generator's list does not fit the optimizer");
    return false;
  }
  state.counters["atoms"] = molsize.natom;
  state.counters["nopt"] = optcnt.nopt;
  return true;
}

void BM_Wilson(benchmark::State& state) {
  const std::vector<double> c = set_up();
  if (!usable(state)) return;
  const int ld = optcnt.nopt + 7;
  std::vector<double> b(std::size_t(ld) * std::size_t(optcnt.nat3));
  UNITVEC2(c.data());
  for (auto _ : state) {
    WILSON(optcoord.iz.data(), optcoord.izty.data(), optlim::kList, optcnt.nopt, b.data(), ld, optcnt.nat3);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_Wilson)->Unit(benchmark::kMillisecond);

void BM_Mkproj(benchmark::State& state) {
  const std::vector<double> c = set_up();
  if (!usable(state)) return;
  const int ld = optcnt.nopt + 7;
  std::vector<double> p(std::size_t(ld) * std::size_t(ld));
  for (auto _ : state) {
    MKPROJ(c.data(), p.data(), ld);
    benchmark::DoNotOptimize(p.data());
  }
  state.counters["nfree"] = optcnt.nfree;
  state.counters["nonred"] = optcnt.nonred;
  if (optcnt.nfree != 3 * molsize.natom - 6) state.SkipWithError("nfree is not 3N-6");
}
BENCHMARK(BM_Mkproj)->Unit(benchmark::kMillisecond);

// One eigen-decomposition of a random symmetric matrix of order nopt + 7,
// with the projector's fixed work space of 10800 reals (argument 0) or the
// work space the solver asks for (1); the copy of the matrix is outside the
// timing.
void BM_Ssyev(benchmark::State& state) {
  set_up();
  if (!usable(state)) return;
  const int n = optcnt.nopt + 7;
  std::vector<double> a0(std::size_t(n) * std::size_t(n)), a, w(static_cast<std::size_t>(n));
  std::mt19937_64 g(4711);
  std::normal_distribution<double> nd;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) a0[i + std::size_t(j) * n] = a0[j + std::size_t(i) * n] = nd(g);
  int info = 0;
  double query = 0;
  a = a0;
  SSYEV("V", "U", n, a.data(), n, w.data(), &query, -1, info);
  std::vector<double> work(static_cast<std::size_t>(state.range(0) != 0 ? query : 10800.0));
  for (auto _ : state) {
    state.PauseTiming();
    a = a0;
    state.ResumeTiming();
    SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), static_cast<int>(work.size()), info);
    benchmark::DoNotOptimize(w.data());
  }
  state.counters["order"] = n;
}
BENCHMARK(BM_Ssyev)->ArgName("asked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
