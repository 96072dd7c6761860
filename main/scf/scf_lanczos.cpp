// Single-vector Lanczos refinement of approximate eigenvectors, block by
// block: a Rayleigh-Ritz rotation of each block, then cycles in which every
// unconverged vector is improved by a short Lanczos run from that vector
// alone, the improved vectors of a block are orthonormalized among
// themselves and A is diagonalized once more within their span.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/sorts.hpp"
#include "main/runtime/giveup.hpp"
#include "main/scf/scf.hpp"
#include "main/win32/fio.hpp"

namespace {

// The tridiagonal tables of one Lanczos run hold at most this many steps.
constexpr int kKrymax = 51;
// LWORK of the Rayleigh-Ritz eigensolve: blocks of at most 1000 vectors.
constexpr int kLwork = 3000;

inline std::size_t col(int j, int ld) {
  return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld);
}

bool tracing() { return kwopts.ip(147) >= 3; }

void check_krylov_limit(int nkrymx) {
  if (nkrymx > kKrymax) {
    GIVEUP();
    fio::lwrite(iout.iout, " Krylov dimension above 51 is not allowed for the Lanczos refinement:", nkrymx);
    SPLAT();
  }
}

}  // namespace

void SVLEIG(const double* a, int n, int nvec, int nreq, int nkrymx, double errmx, double* v, double* e,
            double* est, std::int32_t* steps, int& nbad, std::int32_t* blockend, int ncycmx,
            std::int32_t* cycles, double* w1, double* w2, double* w3, double* w4, std::int32_t* perm) {
  const int io = iout.iout;
  if (tracing()) {
    fio::fwrite(io, "(A,2I5,E12.4)", "svleig: nvec,nreq: ", nvec, nreq);
    fio::fwrite(io, "(A,2I5,E12.4)", "svleig: nkrymx,ncycmx,errmx: ", nkrymx, ncycmx, errmx);
  }
  check_krylov_limit(nkrymx);
  nbad = 0;
  if (nvec <= 0) return;

  // Block table. Entry 50 of the caller's list is set to nvec when the
  // first 49 lie below it, so that the last block takes the rest. A block
  // end beyond nvec is taken as nvec (the vectors end there).
  std::vector<int> bstart, blen;
  {
    int prev = 0;
    for (int b = 1; b <= 50; ++b) {
      if (b > 1 && blockend[b - 2] >= nvec) break;
      if (b == 50) blockend[49] = nvec;
      const int end = std::min<int>(blockend[b - 1], nvec);
      bstart.push_back(prev + 1);
      blen.push_back(end - prev);
      prev = std::max(prev, end);
    }
  }
  const int nblock = static_cast<int>(bstart.size());

  std::vector<int> conv(nvec, 0), refpos(nvec, 0);
  std::vector<std::int32_t> keep(nvec, 0);
  std::vector<double> eig(nvec, 0.0);
  for (int i = 0; i < nvec; ++i) {
    steps[i] = 0;
    cycles[i] = 0;
  }

  // Ritz vectors of every block, ascending within the block.
  for (int b = 0; b < nblock; ++b) {
    const int s = bstart[b], m = blen[b];
    if (m <= 0) continue;
    SSDIAGB(v + col(s, n), n, m, a, w2 + col(s, n), e + (s - 1), w3);
    std::copy(w2 + col(s, n), w2 + col(s + m, n), v + col(s, n));
  }
  if (tracing()) SVLSUMM(nvec, blockend, e, est, steps, cycles);

  const int nrq = std::min(nreq, nvec);
  int limit = nkrymx;
  int cycle = 0;
  do {
    ++cycle;
    for (int b = 0; b < nblock; ++b) {
      const int s = bstart[b], m = blen[b];
      int nref = 0;
      for (int i = s; i < s + m; ++i) {
        if (conv[i - 1] != 0) continue;
        ++nref;
        if (tracing()) fio::fwrite(io, "(A,2I5,E12.4)", "...refining vector", i);
        double err = 0.0;
        int nsteps = 0;
        SVLBE(a, n, v + col(i, n), errmx, limit, err, nsteps, w1 + col(nref, n), w4);
        refpos[nref - 1] = i;
        est[i - 1] = err * err;
        steps[i - 1] += nsteps;
        if (est[i - 1] <= errmx) conv[i - 1] = 1;
        if (nsteps == 1 && conv[i - 1] == 1)
          --nref;  // the start vector was kept: column and eigenvalue stay
        else
          ++cycles[i - 1];
      }
      if (nref == 0) continue;
      int mkept = 0;
      REORTH2(w1, n, nref, w2, w3, keep.data(), mkept);
      // A refined vector that depends on the others leaves the set: its old
      // column and eigenvalue stay, and it is refined again next cycle.
      for (int k = 0; k < nref; ++k)
        if (keep[k] == 0) conv[refpos[k] - 1] = 0;
      if (mkept == 0) continue;
      SSDIAGB(w2, n, mkept, a, w1, eig.data(), w3);
      int kk = 0;
      for (int k = 0; k < nref; ++k) {
        if (keep[k] == 0) continue;
        ++kk;
        const int i = refpos[k];
        e[i - 1] = eig[kk - 1];
        std::copy(w1 + col(kk, n), w1 + col(kk + 1, n), v + col(i, n));
      }
    }
    if (tracing()) SVLSUMM(nvec, blockend, e, est, steps, cycles);
    INDEXX(nvec, e, perm);
    nbad = 0;
    for (int k = 1; k <= nrq; ++k)
      if (conv[perm[k - 1] - 1] == 0) ++nbad;
    if (kwopts.iopt(148) > 0) limit = std::min(limit + 4, kKrymax);
  } while (nbad > 0 && cycle < ncycmx);
}

void SVLBE(const double* a, int n, const double* x, double errmx, int nkrymx, double& err, int& nsteps,
           double* y, double* q) {
  const int io = iout.iout;
  if (tracing()) fio::fwrite(io, "(A,2I5,E12.4)", "svlbe: nkrymn,nkrymx,err: ", 2, nkrymx, errmx);
  check_krylov_limit(nkrymx);

  // The residual of the start vector against its Rayleigh quotient, formed
  // in y; the basis q is written only when a Lanczos step follows.
  SGEMV("n", n, n, 1.0, a, n, x, 1, 0.0, y, 1);
  const double rho = SDOT(n, x, 1, y, 1);
  SAXPY(n, -rho, x, 1, y, 1);
  double alpha[kKrymax + 1] = {};
  double beta[kKrymax + 2] = {};
  beta[2] = SNRM2(n, y, 1);
  err = beta[2];
  nsteps = 1;
  if (tracing())
    fio::fwrite(io, "(A,2(I5,E12.4))", "svlbe: nkry,betaf,nkrymx,err: ", 1, beta[2] * beta[2], nkrymx, errmx);
  if (nkrymx <= 1 || beta[2] == 0.0 || beta[2] * beta[2] < errmx) {
    std::copy(x, x + n, y);
    return;
  }
  std::copy(x, x + n, q);
  std::copy(y, y + n, q + col(2, n));
  SSCAL(n, 1.0 / beta[2], q + col(2, n), 1);
  std::copy(x, x + n, y);

  double d[kKrymax], off[kKrymax], work[2 * kKrymax];
  static double z[kKrymax * kKrymax];
  int k = 1;
  double cur = 0.0;
  do {
    ++k;
    double* qk = q + col(k, n);
    double* w = q + col(k + 1, n);
    SGEMV("n", n, n, 1.0, a, n, qk, 1, 0.0, w, 1);
    SAXPY(n, -rho, qk, 1, w, 1);
    alpha[k] = SDOT(n, qk, 1, w, 1);
    SAXPY(n, -alpha[k], qk, 1, w, 1);
    SAXPY(n, -beta[k], q + col(k - 1, n), 1, w, 1);
    beta[k + 1] = SNRM2(n, w, 1);
    if (beta[k + 1] != 0.0) SSCAL(n, 1.0 / beta[k + 1], w, 1);

    for (int i = 1; i <= k; ++i) d[i - 1] = alpha[i];
    for (int i = 1; i < k; ++i) off[i - 1] = beta[i + 1];
    int info = 0;
    SSTEQR("I", k, d, off, z, kKrymax, work, info);
    if (info != 0) {
      GIVEUP();
      fio::lwrite(io, " diagonalization failed in svlbe ", info);
      SPLAT();
    }
    const int j = ISAMAX(k, z, kKrymax);
    const double* zj = z + col(j, kKrymax);
    cur = std::fabs(beta[k + 1] * zj[k - 1]);
    if (cur < err) {
      SGEMV("n", n, k, 1.0, q, n, zj, 1, 0.0, y, 1);
      err = cur;
      nsteps = k;
    }
    if (tracing())
      fio::fwrite(io, "(A,2(I5,E12.4))", "svlbe: nkry,betaf,nkrymx,err: ", k, cur * cur, nkrymx, errmx);
    // An exact breakdown: the Krylov space is invariant and the Ritz
    // vector exact.
    if (beta[k + 1] == 0.0) break;
  } while (k < nkrymx && cur * cur > errmx);
}

void SSDIAGB(const double* v, int n, int m, const double* a, double* w, double* eig, double* h) {
  static double work[kLwork];
  SGEMM("n", "n", n, m, n, 1.0, a, n, v, n, 0.0, w, n);
  SGEMM("t", "n", m, m, n, 1.0, v, n, w, n, 0.0, h, m);
  int info = 0;
  SSYEV("V", "U", m, h, m, eig, work, kLwork, info);
  if (info != 0) {
    GIVEUP();
    fio::lwrite(iout.iout, " diagonalization failed in ssdiagb ", info);
    SPLAT();
  }
  SGEMM("N", "N", n, m, m, 1.0, v, n, h, m, 0.0, w, n);
}

void REORTH2(const double* x, int n, int m, double* y, double* g, std::int32_t* keep, int& mkept) {
  std::copy(x, x + col(m + 1, n), y);
  auto G = [&](int l, int j) -> double& { return g[static_cast<std::size_t>(l - 1) + col(j, m)]; };
  for (int j = 1; j <= m; ++j) {
    double* yj = y + col(j, n);
    G(j, j) = SDOT(n, yj, 1, yj, 1);
    const double orig = SNRM2(n, x + col(j, n), 1);
    const double norm = std::sqrt(G(j, j));
    // A column that (almost) lies in the span of the ones before it carries
    // no direction of its own: it is dropped instead of being blown up.
    if (!(norm > 1e-12 * orig)) {
      keep[j - 1] = 0;
      continue;
    }
    keep[j - 1] = 1;
    for (int l = j + 1; l <= m; ++l) G(l, j) = SDOT(n, y + col(l, n), 1, yj, 1);
    const double s = 1.0 / norm;
    SSCAL(n, s, yj, 1);
    for (int l = j + 1; l <= m; ++l) SAXPY(n, -(G(l, j) * s), yj, 1, y + col(l, n), 1);
  }
  mkept = 0;
  for (int j = 1; j <= m; ++j) {
    if (keep[j - 1] == 0) continue;
    ++mkept;
    if (mkept != j) std::copy(y + col(j, n), y + col(j + 1, n), y + col(mkept, n));
  }
}

void SVLSUMM(int nvec, const std::int32_t* blockend, const double* e, const double* est,
             const std::int32_t* steps, const std::int32_t* cycles) {
  const int io = iout.iout;
  fio::lwrite(io, "  #    block  steps   cycles   error estimate", "  eigenvalue");
  fio::lwrite(io, " ---   -----   -----   ------   --------------", "  ----------");
  int ib = 1;
  for (int k = 1; k <= nvec; ++k) {
    if (ib < 50 && k > blockend[ib - 1]) ++ib;
    fio::fwrite(io, "(1X,I4,3(3X,I4),3X,1PE14.3,2X,1PE17.6)", k, ib, steps[k - 1], cycles[k - 1], est[k - 1],
                e[k - 1]);
  }
}
