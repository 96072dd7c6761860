// The job state and matrix store of woxwrite.hpp.
#include "tools/woxfix/woxwrite.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "main/blocks/all.hpp"
#include "main/input/input_gen.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/setup/setup_main.hpp"
#include "main/wavefn/wavefn_ham.hpp"
#include "main/win32/fio.hpp"

namespace woxfix {

namespace {

using Mat = std::vector<double>;  // n x n, column-major, from 0

// c = a b for n x n matrices.
Mat product(int n, const Mat& a, const Mat& b) {
  const std::size_t m = std::size_t(n);
  Mat c(m * m, 0.0);
  for (std::size_t j = 0; j < m; ++j)
    for (std::size_t k = 0; k < m; ++k) {
      const double bkj = b[k + j * m];
      if (bkj == 0.0) continue;
      for (std::size_t i = 0; i < m; ++i) c[i + j * m] += a[i + k * m] * bkj;
    }
  return c;
}

Mat transpose(int n, const Mat& a) {
  const std::size_t m = std::size_t(n);
  Mat t(m * m);
  for (std::size_t j = 0; j < m; ++j)
    for (std::size_t i = 0; i < m; ++i) t[j + i * m] = a[i + j * m];
  return t;
}

// The operators over the FCIDUMP orbitals, each taken to the "AO" basis.
class Operators {
 public:
  Operators(const fcidump::Integrals& ints, const Job& job) : f_(ints), n_(ints.norb) {
    if (job.rotate) {
      q_ = rotation(n_, *job.rotate);
      qt_ = transpose(n_, q_);
    }
  }

  // Q m Q^T (m itself without a rotation).
  Mat to_ao(const Mat& m) const { return q_.empty() ? m : product(n_, product(n_, q_, m), qt_); }

  // Fills m(p, q) = value(p, q), orbitals from 1.
  template <class F>
  Mat over_orbitals(F value) const {
    const std::size_t m = std::size_t(n_);
    Mat a(m * m);
    for (int q = 1; q <= n_; ++q)
      for (int p = 1; p <= n_; ++p) a[std::size_t(p - 1) + std::size_t(q - 1) * m] = value(p, q);
    return to_ao(a);
  }

  Mat h() const {
    return over_orbitals([this](int p, int q) { return f_.h(p, q); });
  }
  // J and K of the density sum over orbs of e_a e_a^T.
  Mat coulomb(const std::vector<int>& orbs) const {
    return over_orbitals([&](int p, int q) {
      double s = 0.0;
      for (int a : orbs) s += f_.eri(p, q, a, a);
      return s;
    });
  }
  Mat exchange(const std::vector<int>& orbs) const {
    return over_orbitals([&](int p, int q) {
      double s = 0.0;
      for (int a : orbs) s += f_.eri(p, a, q, a);
      return s;
    });
  }
  // J and K of the transition density D_lam sig = u_lam g_sig.
  Mat coulomb_tr(int g, int u) const {
    return over_orbitals([&](int p, int q) { return f_.eri(p, q, u, g); });
  }
  Mat exchange_tr(int g, int u) const {
    return over_orbitals([&](int p, int q) { return f_.eri(p, u, q, g); });
  }

  // The MO matrix: column k is the "AO" coefficient vector of orbital order[k].
  Mat mos(const std::vector<int>& order) const {
    const std::size_t m = std::size_t(n_);
    Mat c(m * m, 0.0);
    for (std::size_t k = 0; k < m; ++k) {
      const std::size_t o = std::size_t(order[k] - 1);
      for (std::size_t i = 0; i < m; ++i) c[i + k * m] = q_.empty() ? (i == o ? 1.0 : 0.0) : q_[i + o * m];
    }
    return c;
  }

 private:
  const fcidump::Integrals& f_;
  int n_;
  Mat q_, qt_;
};

}  // namespace

std::vector<double> rotation(int n, std::uint64_t seed) {
  const std::size_t m = std::size_t(n);
  std::mt19937_64 gen(seed);
  Mat q(m * m);
  // 53 random bits to [0, 1), then [-1, 1): the same numbers on every platform.
  for (double& x : q) x = 2.0 * (double(gen() >> 11) * 0x1.0p-53) - 1.0;
  for (std::size_t j = 0; j < m; ++j) {
    double* cj = &q[j * m];
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t k = 0; k < j; ++k) {
        const double* ck = &q[k * m];
        double d = 0.0;
        for (std::size_t i = 0; i < m; ++i) d += ck[i] * cj[i];
        for (std::size_t i = 0; i < m; ++i) cj[i] -= d * ck[i];
      }
      double s = 0.0;
      for (std::size_t i = 0; i < m; ++i) s += cj[i] * cj[i];
      s = std::sqrt(s);
      for (std::size_t i = 0; i < m; ++i) cj[i] /= s;
    }
  }
  return q;
}

void store_matrices(const Job& job, const fcidump::Integrals& ints,
                    const std::function<void(int number, const std::vector<double>& a)>& emit) {
  const Operators op(ints, job);
  emit(6, op.mos(wox_order(job, ints.norb)));
  emit(17, op.h());
  emit(1001, op.coulomb(job.core));
  emit(1002, op.exchange(job.core));
  int next = 1003;
  for (const PairEntry& p : job.pairs) {
    emit(next, op.coulomb({p.g}));
    emit(next + 1, op.exchange({p.g}));
    emit(next + 2, op.coulomb({p.u}));
    emit(next + 3, op.exchange({p.u}));
    next += 4;
    if (p.flag == 1) {
      emit(next, op.coulomb_tr(p.g, p.u));
      emit(next + 1, op.exchange_tr(p.g, p.u));
      emit(next + 2, Mat(std::size_t(ints.norb) * std::size_t(ints.norb), 0.0));
      next += 3;
    }
  }
  for (int o : job.open) {
    emit(next, op.coulomb({o}));
    emit(next + 1, op.exchange({o}));
    next += 2;
  }
}

void fill_state(const Job& job, const fcidump::Integrals& ints) {
  SETIONUM();
  MEMINIT();
  GLOBAL0();
  PREPL();
  INPDEF();
  symflag.isymm = 0;
  for (const auto& [k, v] : job.ip) kwopts.ip(k) = v;
  for (const auto& [k, v] : job.iopt) kwopts.iopt(k) = v;

  // The functions on pseudo-atoms: `strip w` atoms of w functions, one strip
  // each; otherwise atoms of at most 62 functions in one strip.
  const int n = ints.norb;
  const int width = job.strip > 0 ? job.strip : kMaxAtomFunctions;
  basdim.nfb = n;
  molsize.natom = (n + width - 1) / width;
  atfunc.nast(0) = 0;
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    atshell.naf(ia) = std::min(width, n - (ia - 1) * width);
    atfunc.nast(ia) = atfunc.nast(ia - 1) + atshell.naf(ia);
  }
  stripsz.mxstrip = job.strip > 0 ? job.strip : std::max(stripsz.mxstrip, n);
  STRIPS();

  const int ncore = int(job.core.size()), nopen = int(job.open.size()), npair = int(job.pairs.size());
  orbcnt.ncore = ncore;
  orbcnt.nopen = nopen;
  orbcnt.nocc = ncore + nopen + 2 * npair;
  orbcnt.nvirt = n - orbcnt.nocc;
  orbcnt.norb = n;
  paircnt.molchg = 0;
  paircnt.multip = job.multip.value_or(ints.ms2 + 1);
  paircnt.npair = npair;
  paircnt.ngvbpr = npair;
  for (int i = 1; i <= npair; ++i) {
    const PairEntry& p = job.pairs[std::size_t(i - 1)];
    gvbpair.iwox(i) = p.flag;
    gvbci.cipr(i, 1) = p.c1;
    gvbci.cipr(i, 2) = p.c2;
  }
  GVBINIT();  // nelpr, iorbpr (g of pair k at ncore+nopen+k, u at ncore+nopen+npair+k), ngvb
  elecnt.nelec = ints.nelec;
  elecnt.nalpha = (ints.nelec + paircnt.multip - 1) / 2;
  elecnt.nbeta = ints.nelec - elecnt.nalpha;
  enrgs.energy(2) = job.enuc.value_or(ints.ecore);
}

void write_job(const Job& job, const fcidump::Integrals& ints) {
  fill_state(job, ints);
  // A fresh store: the records of an earlier one would stay behind the new.
  for (int u : {punit::ionbyn, punit::ionxnl}) {
    if (fio::is_open(u)) fio::close(u);
    std::error_code ec;
    std::filesystem::remove(fio::default_name(u), ec);
  }
  INITIO();
  store_matrices(job, ints, [](int number, const std::vector<double>& a) {
    int nrow = basdim.nfb, ncol = basdim.nfb;
    WRSTRIP(nrow, ncol, number, 0, a.data());
  });
  SAVEIT();
  fio::flush_all();
}

}  // namespace woxfix
