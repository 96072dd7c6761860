// The integral transformation of the CI on synthetic matrices: LTRANWOX
// against the matrix products it cannot avoid, timed in the same run. The
// reference is three full transforms (two nfb^3 products each) plus one
// product per operator read, with the MO columns that operator's elements
// use: the pair orbitals' operators of pair i use g_j, u_j of the pairs
// j <= i and u_j of every CI pair, a transition Coulomb operator u_l and a
// transition exchange operator g_l, u_l of the earlier CI pairs l, an open
// orbital m's operators all pair orbitals and the open orbitals m..nopen.
// Counters: the fastest run of each, ltranwox_s and reference_s, and their
// quotient, ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_state.hpp"
#include "main/wox/wox_tran.hpp"

namespace {

struct Job {
  int nfb, ncore, nopen, npair;
  std::vector<int> flag;  // restricted-CI flag per pair
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The job state and a store holding every matrix LTRANWOX reads; one
// random symmetric matrix serves for all operators.
void setup(const Job& j) {
  static bool meminit = false;
  if (!meminit) {
    MEMINIT();
    meminit = true;
  }
  enter_scratch_dir("ltranwox_bench");
  for (int u : {punit::ionbyn, punit::ionxnl, punit::iowrk1, punit::iowrk2, punit::iowrk3, punit::iodfrot}) {
    if (fio::is_open(u)) fio::close(u, true);
  }
  fio::OpenSpec out;
  out.file = "out";
  out.status = fio::Status::Replace;
  fio::open(6, out);
  iout.iout = 6;
  kwopts.ip(99) = 1;
  kwopts.iopt(5) = 0;
  molsize.natom = j.nfb / 50;
  for (int i = 1; i <= molsize.natom; ++i) atshell.naf(i) = 50;
  basdim.nfb = j.nfb;
  stripsz.mxstrip = 250;
  STRIPS();
  INITIO();

  orbcnt = orbcnt_blk{};
  orbcnt.ncore = j.ncore;
  orbcnt.nopen = j.nopen;
  orbcnt.nocc = j.ncore + j.nopen + 2 * j.npair;
  paircnt.npair = j.npair;
  cipairs = cipairs_blk{};
  for (int i = 1; i <= j.npair; ++i) {
    gvbci.iorbpr(i, 1) = j.ncore + j.nopen + i;
    gvbci.iorbpr(i, 2) = orbcnt.nocc + 1 - i;
    gvbci.cipr(i, 1) = 0.99;
    gvbci.cipr(i, 2) = -0.141;
    cipairs.ciflag(i) = j.flag[std::size_t(i - 1)];
    cipairs.nwox += cipairs.ciflag(i) == 1;
  }
  enrgs.energy(2) = 1.0;

  const int n = j.nfb;
  std::vector<double> a(std::size_t(n) * n);
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int c = 0; c < n; ++c)
    for (int r = 0; r <= c; ++r) a[std::size_t(r) + std::size_t(n) * c] = a[std::size_t(c) + std::size_t(n) * r] = u(g) / n;
  auto put = [&](int irec) {
    int nr = n, nc = n;
    WRSTRIP(nr, nc, irec, 0, a.data());
  };
  for (int irec : {6, 17, 1001, 1002}) put(irec);
  int base = 1003;
  bool first = true;
  for (int i = 1; i <= j.npair; ++i) {
    for (int k = 0; k < 4; ++k) put(base + k);
    base += 4;
    if (cipairs.ciflag(i) == 1) {
      if (!first) {
        put(base);
        put(base + 1);
      }
      first = false;
      base += 3;
    }
  }
  for (int m = 1; m <= j.nopen; ++m) {
    put(base++);
    put(base++);
  }
}

// The products LTRANWOX must do, with the column counts of its operators.
void reference(const Job& j, double* w1, double* w2, double* w3, double* w5) {
  const int n = j.nfb;
  for (int t = 0; t < 3; ++t) {
    SGEMM("N", "N", n, n, n, 1.0, w3, n, w1, n, 0.0, w2, n);
    SGEMM("T", "N", n, n, n, 1.0, w1, n, w2, n, 0.0, w5, n);
  }
  auto product = [&](int ncol) { SGEMM("N", "N", n, ncol, n, 1.0, w3, n, w2, n, 0.0, w5, n); };
  int nci = 0;
  for (int i = 1; i <= j.npair; ++i) {
    std::set<int> cols;
    for (int jj = 1; jj <= j.npair; ++jj) {
      if (j.flag[std::size_t(jj - 1)] == 1) cols.insert(gvbci.iorbpr(jj, 2));
      if (jj <= i) {
        cols.insert(gvbci.iorbpr(jj, 1));
        cols.insert(gvbci.iorbpr(jj, 2));
      }
    }
    for (int op = 0; op < 4; ++op) product(static_cast<int>(cols.size()));
    if (j.flag[std::size_t(i - 1)] == 1) {
      if (nci > 0) {
        product(nci);
        product(2 * nci);
      }
      ++nci;
    }
  }
  for (int m = 1; m <= j.nopen; ++m)
    for (int op = 0; op < 2; ++op) product(2 * j.npair + j.nopen - m + 1);
}

void BM_Ltranwox(benchmark::State& st) {
  Job j;
  j.nfb = static_cast<int>(st.range(0));
  j.npair = static_cast<int>(st.range(1));
  if (j.npair >= 10) {
    j.ncore = 20;
    j.nopen = 2;
    j.flag = {1, 0, 1, 1, 0, 1, 1, 0, 1, 1};
    j.flag.resize(std::size_t(j.npair), 1);
  } else {
    j.ncore = 10;
    j.nopen = 1;
    j.flag.assign(std::size_t(j.npair), 1);
  }
  setup(j);
  const std::size_t nn = std::size_t(j.nfb) * j.nfb;
  std::vector<double> w(5 * nn, 0.0);
  double* p[5];
  for (int k = 0; k < 5; ++k) p[k] = w.data() + k * nn;
  // The machine may be shared: the fastest run of each is compared.
  double tl = 1e300, tr = 1e300;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    LTRANWOX(p[0], p[1], p[2], p[3], p[4]);
    const double dl = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    reference(j, p[0], p[1], p[2], p[4]);
    const double dr = seconds_since(t0);
    benchmark::DoNotOptimize(w.data());
    st.SetIterationTime(dl);
    tl = std::min(tl, dl);
    tr = std::min(tr, dr);
  }
  st.counters["ltranwox_s"] = tl;
  st.counters["reference_s"] = tr;
  st.counters["ratio"] = tl / tr;
}
BENCHMARK(BM_Ltranwox)->Args({1000, 10})->Args({2000, 10})->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
// About 15 minutes with the reference BLAS: one run.
BENCHMARK(BM_Ltranwox)->Args({5000, 2})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
