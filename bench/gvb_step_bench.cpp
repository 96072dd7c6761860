// One GVB orbital step with 10 pairs beside nocc - 20 closed orbitals (nocc
// = nfb/5, 21 Hamiltonians) at nfb 1000 and 2500, on synthetic matrices in
// the store: the plain step (HAMCONV) and the DIIS step (GVBDIIS4 with a
// full history of 10 entries, so that it extrapolates and diagonalizes the
// pseudo-Fock matrix). Beside it, in the same run, the products and
// diagonalizations the two steps must make, each kind timed on its own and
// counted as often as the step makes it:
//
//   HAMCONV: 1 + 2 nham occupied-block transforms (N x N x nocc and
//     nocc x N x nocc), 40 products of order nocc (the exponential), the
//     rotation of the occupied orbitals (N x nocc x nocc), and per
//     Hamiltonian two N^3 products (its Fock matrix in the small basis), one
//     N^3 product (the new small basis) and a diagonalization of order
//     nvirt + its orbitals;
//   GVBDIIS4: 2 (1 + 2 nham) N^3 products (every matrix in the orbital
//     basis), 2 + 1 for the pseudo-canonical orbitals with diagonalizations
//     of order ncore and nvirt, 4 for matrices 23 and 10, 4 for the
//     pseudo-Fock and error matrices in the CO basis, one diagonalization of
//     order N and one N^3 product (the new orbitals).
//
// The step should cost at most 1.5 times those (counters hamconv_ref_s and
// gvbdiis4_ref_s of BM_StepParts).
//
//   build/bench/gvb_step_bench                                  # both sizes
//   build/bench/gvb_step_bench --benchmark_filter='/1000/'
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "bench/bench_matrices.hpp"
#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/input/input_gen.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/scf/gvb.hpp"
#include "main/scf/scf.hpp"
#include "main/wavefn/wavefn_ham.hpp"
#include "main/win32/fio.hpp"

namespace {

using Mat = std::vector<double>;
constexpr int kPairs = 10;
constexpr int kHistory = 10;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A C1 singlet of nfb functions (atoms of 50, strips of at most 250
// columns): the shells of 10 GVB pairs from SETHAMS, unit orbitals and
// canonical orthogonalization, h with a spread diagonal, small J and K of
// every Hamiltonian, and kHistory DIIS entries.
int g_nfb = 0;

void setup(int nfb) {
  if (g_nfb == nfb) return;
  g_nfb = nfb;
  static bool meminit = false;
  if (!meminit) {
    MEMINIT();
    meminit = true;
  }
  enter_scratch_dir("gvb_step_bench");
  for (int u : {punit::ionbyn, punit::ionxnl, punit::iowrk1, punit::iowrk2, punit::iowrk3, punit::iodfrot}) {
    if (fio::is_open(u)) fio::close(u, true);
  }
  INPDEF();
  iout.iout = 6;
  ioerr.ioerr = 0;
  kwopts.ip(2) = 0;
  kwopts.ip(99) = 1;
  kwopts.iopt(5) = 0;
  kw147.mtest = 0;
  const int n = nfb, nocc = nfb / 5;
  molsize.natom = n / 50;
  for (int i = 1; i <= molsize.natom; ++i) {
    atshell.naf(i) = 50;
    atomtab.iatno(i) = 6;
    atomtab.ichg(i) = 0;
    atomtab.iatnuc(i) = 1;
  }
  atomtab.ichg(1) = 2 * (nocc - kPairs);
  basdim.nfb = n;
  stripsz.mxstrip = 250;
  STRIPS();
  INITIO();

  symflag = symflag_blk{};
  symflag.ngrdop = symflag.nfoldop = 1;
  symcnt.nsymop = 1;
  symgrp.idegen = 0;
  reptab = reptab_blk{};
  reptab.nsytyp = 1;
  reptab.nsyimg(1) = reptab.isyirr(1) = 1;
  orbsym.nsosym(1) = n;
  for (int i = 1; i <= n; ++i) {
    orbsym.isosym(i) = orbsym.imosym(i) = 1;
    smalltab.smallv(i) = 1.0;
  }

  orbcnt = orbcnt_blk{};
  orbcnt.norb = orbcnt.nosav = n;
  paircnt = paircnt_blk{};
  paircnt.multip = 1;
  paircnt.npair = paircnt.ngvbpr = kPairs;
  hamopt = hamopt_blk{};
  for (int k = 1; k <= kPairs; ++k) {
    gvbci.cipr(k, 1) = std::sqrt(0.9);
    gvbci.cipr(k, 2) = -std::sqrt(0.1);
  }
  SETHAMS(0);
  scfaux = scfaux_blk{};
  scfiter = scfiter_blk{};
  enrgs = enrgs_blk{};

  Mat unit(std::size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i) unit[i + std::size_t(n) * i] = 1.0;
  for (int irec : {1, 2, 3, 6, 23}) store(irec, n, n, unit);
  Mat h = random_sym(n, 12, 0.01);
  for (int i = 1; i <= n; ++i) h[std::size_t(i - 1) * (n + 1)] = -1.0 + 2.0 * double(i) / n;
  store(17, n, n, h);
  for (int k = 1; k <= 2 * molsize.nham; ++k) store(jkrec.jkrec(1) + k, n, n, random_sym(n, 100 + k, 1e-3));

  DIINIT(100.0);
  for (int k = 1; k <= kHistory; ++k) {
    Mat f = random_sym(n, 300 + k, 0.01, 1, 0.0);
    for (int i = 1; i <= n; ++i) f[std::size_t(i - 1) * (n + 1)] = double(i);
    WRNXNL(3002 + k, f.data(), 1);
    Mat e = random_sym(n, 400 + k, 1e-4, -1);
    WRNXNL(3002 + kw93.maxdiis + k, e.data(), -1);
    diishist.iterno(k) = k;
    for (int j = 1; j <= kHistory; ++j) diishist.bmat(j, k) = 1e-3 * std::pow(0.5, std::abs(j - k));
  }
  diishist.ndiis = kHistory;
  gvbdiis.iocbse = 0;
}

void BM_Hamconv(benchmark::State& st) {
  setup(static_cast<int>(st.range(0)));
  int iter = kHistory;
  for (auto _ : st) {
    HAMCONV(++iter, 0);
    benchmark::ClobberMemory();
  }
  st.counters["errmax"] = scfiter.errmax;
}

void BM_Gvbdiis4(benchmark::State& st) {
  setup(static_cast<int>(st.range(0)));
  int iter = kHistory;
  for (auto _ : st) {
    scfiter.diisused = 0;
    GVBDIIS4(++iter, 0);
    benchmark::ClobberMemory();
  }
  st.counters["diisused"] = scfiter.diisused;
}

double time_gemm(const char* ta, int m, int n, int k) {
  const Mat a(std::size_t(std::max(m, k)) * std::max(m, k), 1e-3), b(std::size_t(k) * n, 1e-3);
  Mat c(std::size_t(m) * n);
  const auto t0 = std::chrono::steady_clock::now();
  SGEMM(ta, "n", m, n, k, 1.0, a.data(), ta[0] == 't' ? k : m, b.data(), k, 0.0, c.data(), m);
  return seconds_since(t0);
}

double time_syev(int n) {
  Mat a = random_sym(n, 77, 0.01);
  for (int i = 0; i < n; ++i) a[std::size_t(i) * (n + 1)] = double(i);
  Mat w(static_cast<std::size_t>(n), 0.0), work(1, 0.0);
  int info = 0;
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), -1, info);
  work.resize(std::size_t(work[0]));
  const auto t0 = std::chrono::steady_clock::now();
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), int(work.size()), info);
  return seconds_since(t0);
}

// The prescribed products and diagonalizations, each kind once, and the two
// steps' sums of them.
void BM_StepParts(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0)), nocc = n / 5, ncore = nocc - 2 * kPairs, nvirt = n - nocc;
  const int nham = 1 + 2 * kPairs;
  std::map<const char*, double> t;
  for (auto _ : st) {
    t["prod_s"] = time_gemm("n", n, n, n);
    t["occ_transform_s"] = time_gemm("n", n, nocc, n) + time_gemm("t", nocc, nocc, n);
    t["prod_nocc_s"] = time_gemm("n", nocc, nocc, nocc);
    t["rotate_occ_s"] = time_gemm("n", n, nocc, nocc);
    t["syev_n_s"] = time_syev(n);
    t["syev_closed_s"] = time_syev(nvirt + ncore);
    t["syev_pair_s"] = time_syev(nvirt + 1);
    t["syev_ncore_s"] = time_syev(ncore);
    t["syev_nvirt_s"] = time_syev(nvirt);
  }
  for (const auto& [name, v] : t) st.counters[name] = v;
  st.counters["hamconv_ref_s"] = (1 + 2 * nham) * t["occ_transform_s"] + 40 * t["prod_nocc_s"] + t["rotate_occ_s"] +
                                 3 * nham * t["prod_s"] + t["syev_closed_s"] + 2 * kPairs * t["syev_pair_s"];
  st.counters["gvbdiis4_ref_s"] = (2 * (1 + 2 * nham) + 3 + 4 + 4 + 1) * t["prod_s"] + t["syev_ncore_s"] +
                                  t["syev_nvirt_s"] + t["syev_n_s"];
}

void register_all() {
  for (int n : {1000, 2500}) {
    for (auto [name, fn] : {std::pair{"BM_Hamconv", &BM_Hamconv}, std::pair{"BM_Gvbdiis4", &BM_Gvbdiis4},
                            std::pair{"BM_StepParts", &BM_StepParts}})
      benchmark::RegisterBenchmark(name, fn)->Arg(n)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
  }
}
const int registered = (register_all(), 0);

}  // namespace
