// Symmetrization of a matrix of basis-set size: FOLDMAT of a 5000-function
// matrix over 200 atoms of 25 functions each (shells s s s s p p p d d) and
// the 8 operations of D2h (25 orbits of 8 atoms in general position),
// through the matrix store, next to reading and writing the same matrix
// through the store alone; and the fold of the matrix in memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "main/blocks/all.hpp"
#include "main/numerics/shellrot.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/symmetry/defsym_state.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kOrbits = 25;
constexpr int kOps = 8;
constexpr int kRec = 23;

// D2h: the eight sign patterns of (x, y, z), the identity first; every
// operation is its own inverse.
constexpr int kSigns[kOps][3] = {{1, 1, 1},  {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1},
                                 {-1, -1, -1}, {1, 1, -1},  {1, -1, 1},  {-1, 1, 1}};

void set_group() {
  molsize.natom = kOrbits * kOps;
  for (int o = 0; o < kOrbits; ++o) {
    // A point in general position, different for every orbit.
    const double p[3] = {0.9 + 0.61 * o, 0.4 + 0.37 * o + 0.013 * o * o, 0.7 + 0.29 * o + 0.021 * o * o};
    for (int k = 0; k < kOps; ++k) {
      const int a = kOps * o + k + 1;
      for (int c = 0; c < 3; ++c) atomtab.xyz(a, c + 1) = kSigns[k][c] * p[c];
      atomtab.iatno(a) = 6;
      atomtab.iatbas(a) = atomtab.iatgrd(a) = atomtab.iatdaf(a) = atomtab.iatnuc(a) = 1;
    }
  }
  symflag.isymm = 8;
  symcnt.nsymop = kOps;
  for (int k = 1; k <= kOps; ++k) {
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) symmap.rotop(i, j, k) = i == j ? kSigns[k - 1][i - 1] : 0.0;
    symatm.iopinv(k) = k;
    GETLROT(&symmap.rotop(1, 1, k), &symatm.rotdao(1, 1, k), 6, 3, 0);
  }
  GETIOPMAP();
  std::vector<std::int32_t> ops;
  for (int k = 1; k <= kOps; ++k) ops.push_back(k);
  IRATPR(kOps, ops.data());
  symflag.nfoldop = kOps;
  for (int k = 1; k <= kOps; ++k) symops.ifoldop(k) = k;
}

void set_basis() {
  const int shells[] = {1, 1, 1, 1, 2, 2, 2, 3, 3};  // 4 + 9 + 12 = 25
  int off = 0;
  atfunc.nast(0) = 0;
  for (int a = 1; a <= molsize.natom; ++a) {
    blkrot.ncblk(a) = 9;
    int n = 0;
    for (int s = 1; s <= 9; ++s) {
      blkrot.ibkl(a, s) = shells[s - 1];
      n += shtab.ncart(shells[s - 1]);
    }
    atshell.naf(a) = n;
    off += n;
    atfunc.nast(a) = off;
  }
  basdim.nfb = off;
  shcnt.mxnaf = 25;
}

// The molecule, the basis, the store on strips of 250 columns, and a random
// symmetric matrix stored as matrix kRec; once per process.
void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MEMINIT();
  PREPL();
  enter_scratch_dir("symmetry_bench");
  iout.iout = 6;
  kwopts.ip(99) = 1;
  kwopts.ip(64) = 1;
  kwopts.iopt(5) = 0;
  set_group();
  set_basis();
  stripsz.mxstrip = 250;
  STRIPS();
  INITIO();

  const int n = basdim.nfb;
  std::vector<double> a(std::size_t(n) * n);
  std::mt19937_64 gen(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) a[std::size_t(i) + std::size_t(j) * n] = a[std::size_t(j) + std::size_t(i) * n] = u(gen);
  int nr = n, nc = n;
  WRSTRIP(nr, nc, kRec, 0, a.data());
}

void BM_StoreReadWrite(benchmark::State& st) {
  setup();
  const int n = basdim.nfb;
  std::vector<double> f(std::size_t(n) * n);
  for (auto _ : st) {
    RDSTRIP(n, n, kRec, 0, f.data());
    int nr = n, nc = n;
    WRSTRIP(nr, nc, kRec, 0, f.data());
    benchmark::DoNotOptimize(f.data());
  }
  st.SetBytesProcessed(st.iterations() * 2 * std::int64_t(f.size()) * 8);
}
BENCHMARK(BM_StoreReadWrite)->Unit(benchmark::kMillisecond);

void BM_FoldmatStore(benchmark::State& st) {
  setup();
  const int n = basdim.nfb;
  std::vector<double> f(std::size_t(n) * n);
  for (auto _ : st) {
    FOLDMAT(kRec, 0, f.data());
    benchmark::DoNotOptimize(f.data());
  }
}
BENCHMARK(BM_FoldmatStore)->Unit(benchmark::kMillisecond);

void BM_FoldmatMemory(benchmark::State& st) {
  setup();
  const int n = basdim.nfb;
  std::vector<double> f(std::size_t(n) * n);
  RDSTRIP(n, n, kRec, 0, f.data());
  for (auto _ : st) {
    FOLDMAT(-1, 0, f.data());
    benchmark::DoNotOptimize(f.data());
  }
}
BENCHMARK(BM_FoldmatMemory)->Unit(benchmark::kMillisecond);

}  // namespace
