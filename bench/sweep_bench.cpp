// The sigma build of the inter-pair doubles (NMPAIRPS) over the whole list
// of a singlet CI of 8 and 10 pairs, files included: list entries walked
// per second (items_per_second). Each entry costs one SPINMAT3 call, its
// element block and the sigma updates of two vectors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_conf.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_inter.hpp"
#include "main/wox/wox_nmrs.hpp"
#include "main/wox/wox_spin.hpp"
#include "main/wox/wox_state.hpp"

namespace {

// Work arrays that setup() sizes from the spin and configuration tables and BM_NmpairpsSigma hands
// to NMPAIRPS as raw pointers, so they must outlive the timing loop and not be resized in it.
struct Setup {
  int nwox = 0, maxexc = 0;
  std::vector<double> srs, sij, sig1, sig2, vec1, vec2;
  std::vector<std::int32_t> conf1, conf2, list;
};

// MEMINIT runs once per process; everything else is redone on each call, because the tables and
// files depend on nwox. The order matters: the spin tables come before the arrays sized by them,
// and CONGEN before the record length taken from ncsf.
void setup(int nwox, Setup& s) {
  static bool meminit = false;
  if (!meminit) {
    MEMINIT();
    meminit = true;
  }
  enter_scratch_dir("sweep_bench");
  fio::OpenSpec out;
  out.file = "out";
  out.status = fio::Status::Replace;
  fio::open(6, out);
  iout.iout = 6;
  ::setenv("FORT56", VYR_SOURCE_DIR "/data/spinperm.dat", 1);
  s.nwox = nwox;
  s.maxexc = std::min(nwox, 3);
  spintab = spintab_blk{};
  ciconf = ciconf_blk{};
  IEXINIT();
  int nsefrec = 0;
  SPINMAKE3(s.maxexc, 0, 0, 1, nsefrec);
  s.srs.assign(112 * std::size_t(spintab.ntri), 0.0);
  NMRS(s.maxexc, s.maxexc + 2, 0, nsefrec, s.srs.data());
  CONGEN(nwox, s.maxexc, 0);
  civec = civec_blk{};
  // Two values per CSF, held between 300 and 200000: 100 CSFs give 300, while 150000 CSFs stop at
  // 200000 and need more than one record.
  civec.reclen = std::max(300, std::min(2 * ciconf.ncsf, 200000));
  civec.nsubv = 2;
  civec.maxsub = 5;
  civec.nbasis = 2;
  civec.resetflag = 1;
  IOWOX3(civec.reclen);
  s.sij.assign(112 * std::size_t(spintab.nsefmx) * std::size_t(spintab.nsefmx), 0.0);
  cidrv = cidrv_blk{};
  for (int k = 1; k <= nwox; ++k) {
    cidrv.cicoef1(k) = 0.95 - 0.01 * k;
    cidrv.cicoef2(k) = -0.2 - 0.01 * k;
    for (int l = 1; l < k; ++l) {
      woxint.pgu1(ipack(k, l)) = 0.01 * (k + l);
      woxint.pgu2(ipack(k, l)) = 0.002 * k;
      woxint.pgu3(ipack(k, l)) = 0.003 * l;
    }
  }
  const std::size_t n = std::size_t(civec.reclen);
  s.sig1.assign(n, 0.0);
  s.sig2.assign(n, 0.0);
  s.vec1.assign(n, 0.0);
  s.vec2.assign(n, 0.0);
  // Two vectors of ones, sigma zero: the two-vector layout.
  const int per = civec.reclen / 2;
  const BlockCount b = block_count(ciconf.ncsf, per);
  std::vector<double> ones(n, 1.0), zeros(n, 0.0);
  for (int r = 1; r <= b.nrec; ++r) {
    const int csfs = r < b.nrec ? per : b.last;
    DWRITE(punit::iovec2, ones.data(), 2 * csfs, r);
    DWRITE(punit::iosigv, zeros.data(), 2 * csfs, r);
  }
  s.conf1.assign(std::size_t(ciconf.lenconf), 0);
  s.conf2.assign(std::size_t(ciconf.lenconf), 0);
  // At least one element, so that data() points at real storage even when lenintm is zero.
  s.list.assign(std::size_t(std::max(ciconf.lenintm, 1)), 0);
}

void BM_NmpairpsSigma(benchmark::State& state) {
  Setup s;
  setup(int(state.range(0)), s);
  // Counts on through the loop, so each call within a run gets its own pass number.
  int pass = 3;
  for (auto _ : state) {
    NMPAIRPS(s.nwox, s.maxexc, 0, pass++, s.sig1.data(), s.sig2.data(), s.vec1.data(), s.vec2.data(), s.conf1.data(),
             s.conf2.data(), s.list.data(), s.srs.data(), s.sij.data());
    // Inside the timed loop, so the cost of pushing out buffered writes counts towards the rate.
    fio::flush_all();
  }
  // Widened before the multiplication, so a long run cannot overflow int.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * ciconf.nintm);
  state.counters["entries"] = double(ciconf.nintm);
  state.counters["csfs"] = double(ciconf.ncsf);
}

BENCHMARK(BM_NmpairpsSigma)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
