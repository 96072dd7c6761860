// One SCF step of a closed-shell job: the CO Fock matrix in core (ZCOFHFM)
// and the eigen step (EIGSOL) with a full DIIS history of 10 entries, at
// nfb 1000, 2500 and 5000 with nocc = nfb/5, on synthetic symmetric
// matrices in the store. Beside it, in the same run, what the step cannot
// avoid: one dsyev with vectors of order nfb (SSYEV) and the products the
// step must form (X^T F X, the error matrix F D - D F over nocc orbitals,
// the AO orbitals X C). The step should cost at most twice dsyev plus those
// products.
//
//   build/bench/scf_step_bench                                  # all sizes
//   build/bench/scf_step_bench --benchmark_filter='/1000$'
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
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
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"

namespace {

using Mat = std::vector<double>;
constexpr int kHistory = 10;

// A closed-shell C1 job of nfb functions (atoms of 50, strips of at most
// 250 columns) with X, X^T, h, J, K and the previous orbitals in the store
// and kHistory DIIS entries in the packed-triangle store.
int g_nfb = 0;  // the size the store is set up for

void setup(int nfb) {
  if (g_nfb == nfb) return;
  g_nfb = nfb;
  static bool meminit = false;
  if (!meminit) {
    MEMINIT();
    meminit = true;
  }
  enter_scratch_dir("scf_step_bench");
  for (int u : {punit::ionbyn, punit::ionxnl, punit::iowrk1, punit::iowrk2, punit::iowrk3, punit::iodfrot}) {
    if (fio::is_open(u)) fio::close(u, true);
  }
  INPDEF();
  iout.iout = 6;
  ioerr.ioerr = 0;
  kwopts.ip(2) = 0;  // the table rows not to the log unit
  kwopts.ip(99) = 1;
  kwopts.iopt(5) = 0;
  kw147.mtest = 0;
  const int n = nfb, no = nfb / 5;
  molsize.natom = n / 50;
  for (int i = 1; i <= molsize.natom; ++i) {
    atshell.naf(i) = 50;
    atomtab.iatno(i) = 6;
  }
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
  molsize.nham = 1;
  orbcnt = orbcnt_blk{};
  orbcnt.ncore = orbcnt.nocc = orbcnt.nosav = no;
  orbcnt.norb = n;
  orbcnt.nvirt = n - no;
  hamshell.nshl = 1;
  hamshell.ihamshl(1) = 1;
  hamshell.ncrshlst = hamshell.ncrhamst = 1;
  for (int i = 1; i <= no; ++i) hamshell.iorbshl(i) = hamshell.iorbham(i) = 1;
  hamcoef.eff(1) = 1.0;
  hamcoef.aj(1, 1) = 2.0;
  hamcoef.bk(1, 1) = -1.0;
  for (int i = 1; i <= no; ++i) orbeng.occ(i) = 1.0;
  scfaux = scfaux_blk{};
  scfiter = scfiter_blk{};

  // X near the unit matrix, X^T, h with a spread diagonal, small J and K.
  Mat x = random_sym(n, 11, 0.01 / n, 1, 1.0);
  store(1, n, n, x);
  store(3, n, n, x);  // symmetric: its own transpose
  Mat h = random_sym(n, 12, 0.1);
  for (int i = 1; i <= n; ++i) h[std::size_t(i - 1) * (n + 1)] = -double(n - i) / n;
  store(17, n, n, h);
  store(jkrec.jkrec(1) + 1, n, n, random_sym(n, 13, 0.01));
  store(jkrec.jkrec(1) + 2, n, n, random_sym(n, 14, 0.01));
  Mat c(std::size_t(n) * no, 0.0);
  for (int i = 0; i < no; ++i) c[i + std::size_t(n) * i] = 1.0;
  store(23, n, no, c);
  store(6, n, no, c);

  // The history: entries 1..10 of iterations 1..10, error inner products of
  // a well-conditioned Gram matrix.
  DIINIT(100.0);
  for (int k = 1; k <= kHistory; ++k) {
    Mat f = random_sym(n, 100 + k, 0.1, 1, 0.0);
    WRNXNL(3002 + k, f.data(), 1);
    Mat e = random_sym(n, 200 + k, 1e-3, -1);
    WRNXNL(3002 + kw93.maxdiis + k, e.data(), -1);
    diishist.iterno(k) = k;
    diishist.ediis(k) = -100.0 - 1e-3 * k;
    for (int j = 1; j <= kHistory; ++j) diishist.bmat(j, k) = 1e-3 * std::pow(0.5, std::abs(j - k));
  }
  diishist.ndiis = kHistory;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ScfStep(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  setup(n);
  int iter = kHistory;
  double tf = 0.0, te = 0.0;
  for (auto _ : st) {
    ++iter;
    scfiter.diisused = 0;
    enrgs.energy(1) = -100.0 - 1e-3 * iter;
    const auto t0 = std::chrono::steady_clock::now();
    ZCOFHFM();
    tf += seconds_since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    EIGSOL(iter, 0);
    te += seconds_since(t1);
    benchmark::ClobberMemory();
  }
  st.counters["zcofhfm_s"] = tf / double(st.iterations());
  st.counters["eigsol_s"] = te / double(st.iterations());
  st.counters["diisused"] = scfiter.diisused;
  st.counters["ndiis"] = diishist.ndiis;
}

// dsyev with vectors of the step's own CO Fock matrix (the convergence of
// the QL sweeps depends on the matrix).
void BM_Dsyev(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  setup(n);
  ZCOFHFM();
  Mat a0(std::size_t(n) * n);
  RDSTRIP(n, n, 8, 0, a0.data());
  Mat a(a0.size()), w(static_cast<std::size_t>(n), 0.0), work(1, 0.0);
  int info = 0;
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), -1, info);
  work.resize(std::size_t(work[0]));
  for (auto _ : st) {
    st.PauseTiming();
    a = a0;
    st.ResumeTiming();
    SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), int(work.size()), info);
    benchmark::DoNotOptimize(w.data());
  }
  if (info != 0) st.SkipWithError("dsyev failed");
}

// The products of one step, each timed on its own: X^T F and (X^T F) X (the
// CO Fock matrix), F V and (F V) V^T (the error matrix, V the nocc
// orbitals), X C (the AO orbitals).
void BM_StepProducts(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0)), no = n / 5;
  const Mat x = random_sym(n, 31, 0.1), f = random_sym(n, 32, 0.1);
  const Mat v(std::size_t(n) * no, 0.01);
  Mat t(std::size_t(n) * n), u(std::size_t(n) * n), e(std::size_t(n) * no);
  double tco = 0.0, terr = 0.0, tmo = 0.0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    SGEMM("t", "n", n, n, n, 1.0, x.data(), n, f.data(), n, 0.0, t.data(), n);
    SGEMM("n", "n", n, n, n, 1.0, t.data(), n, x.data(), n, 0.0, u.data(), n);
    tco += seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    SGEMM("n", "n", n, no, n, 1.0, f.data(), n, v.data(), n, 0.0, e.data(), n);
    SGEMM("n", "t", n, n, no, 1.0, e.data(), n, v.data(), n, 0.0, u.data(), n);
    terr += seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    SGEMM("n", "n", n, no, n, 1.0, x.data(), n, v.data(), n, 0.0, e.data(), n);
    tmo += seconds_since(t0);
    benchmark::ClobberMemory();
  }
  const double k = double(st.iterations());
  st.counters["co_fock_s"] = tco / k;
  st.counters["error_s"] = terr / k;
  st.counters["orbitals_s"] = tmo / k;
}

// Per size the step, then dsyev and the products, so that the step's store
// is set up once.
void register_all() {
  for (int n : {1000, 2500, 5000}) {
    for (auto [name, fn] : {std::pair{"BM_ScfStep", &BM_ScfStep}, std::pair{"BM_Dsyev", &BM_Dsyev},
                            std::pair{"BM_StepProducts", &BM_StepProducts}})
      benchmark::RegisterBenchmark(name, fn)->Arg(n)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
  }
}
const int registered = (register_all(), 0);

}  // namespace
