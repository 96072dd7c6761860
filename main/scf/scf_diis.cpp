// DIIS extrapolation of the Fock matrix: the history of Fock and error
// matrices of the SCF iterations, their error inner products, and the two
// coefficient schemes (plain Pulay with its divergence and large-coefficient
// safeguards, and the energy-aware search that keeps the entry of lowest
// energy dominant).
//
// Entry k of the history keeps its Fock matrix (CO basis) as packed record
// 3002 + k (symmetric) and its error matrix F D - D F as packed record
// 3002 + maxdiis + k (antisymmetric) of the packed-triangle store.
#include "main/scf/scf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/sorts.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"

scfiter_blk scfiter;
diishist_blk diishist;

namespace {

constexpr int kFockBase = 3002;  // entry k: Fock record kFockBase + k
constexpr int kLd = 50;          // leading dimension of the small matrices

int fock_rec(int k) { return kFockBase + k; }
int err_rec(int k) { return kFockBase + kw93.maxdiis + k; }

std::int64_t nsq() { return std::int64_t(basdim.nfb) * basdim.nfb; }
int ntri() { return basdim.nfb * (basdim.nfb + 1) / 2; }

void read_mat(int irec, double* a) { RDSTRIP(basdim.nfb, basdim.nfb, irec, 0, a); }

void write_mat(int irec, const double* a) {
  int nr = basdim.nfb, nc = basdim.nfb;
  WRSTRIP(nr, nc, irec, 0, a);
}

// Copies packed record `from` to record `to` unchanged; w holds a triangle.
void copy_record(int from, int to, double* w) {
  RDNXNL(from, w, 0);
  WRNXNL(to, w, 0);
}

// The history restarted with entry k of before as its only entry (its
// energy, iteration and error norm); the records are not touched.
void restart_from(int k) {
  const double e = diishist.ediis(k);
  const std::int32_t it = diishist.iterno(k);
  const double b = diishist.bmat(k, k);
  DIINIT(2.0 * kw93.stdiis);
  diishist.ndiis = 1;
  diishist.ediis(1) = e;
  diishist.iterno(1) = it;
  diishist.bmat(1, 1) = b;
}

// Moves the matrices of entry k to entry 1's records.
void move_records_to_first(int k, double* w) {
  copy_record(fock_rec(k), fock_rec(1), w);
  copy_record(err_rec(k), err_rec(1), w);
}

// The index of the smallest of v(1..n) by the ascending index sort (the
// first of the sorted list); n >= 1.
int lowest(int n, const double* v) {
  std::vector<int> idx(std::size_t(n) * 3);
  INDEXX(n, v, idx.data());
  return idx[0];
}

// Symmetric eigen decomposition of the leading n x n part of a(50, 50):
// eigenvectors replace a, eigenvalues go to w. Returns the LAPACK code.
int diagonalize(int n, double* a, double* w) {
  std::vector<double> work(150);
  int info = 0;
  SSYEV("V", "U", n, a, kLd, w, work.data(), 150, info);
  return info;
}

void print_evals(int info, int n, const double* w) {
  fio::lwrite(iout.iout, " dinv diag info ", info);
  fio::fwrite(iout.iout, "(' evals of diis ',5E12.3)", std::span<const double>(w, std::size_t(n)));
}

void print_coefs(int n, const double* c) {
  fio::fwrite(iout.iout, "(' diis coefs. ',5F12.6)", std::span<const double>(c, std::size_t(n)));
}

// errhist of iteration it, 0.0 outside the recorded iterations (the
// divergence tests then do not fire).
double err_of_iteration(int it) { return it >= 1 && it <= 1000 ? scfiter.errhist(it) : 0.0; }

}  // namespace

void DIINIT(double thresh) {
  if (kw93.maxdiis < 1 || kw93.maxdiis > 49) {
    GIVEUP();
    fio::lwrite(iout.iout, " maxdiis must lie between 1 and 49:", kw93.maxdiis);
    SPLAT();
  }
  diishist.diisthr = thresh <= sp(1.0e-9) ? 100.0 : thresh;
  if (kwopts.ip(143) >= 2) fio::lwrite(iout.iout, "Start DIIS when error < ", diishist.diisthr);
  diishist.ndiis = 0;
  for (int j = 1; j <= 50; ++j)
    for (int i = 1; i <= 50; ++i) diishist.bmat(i, j) = i == j ? 0.0 : 1.0;
}

void ZHFERRV(int iter) {
  int jf = 0, je = 0, jv = 0;
  FMALLOC("fdhferrv", 2, nsq(), jf);
  FMALLOC("fchferrv", 2, nsq(), je);
  FMALLOC("evechfdi", 2, std::int64_t(orbcnt.nocc) * basdim.nfb, jv);
  HFERRV(iter, wkarr.real(jf), wkarr.real(je), wkarr.real(jv));
  FFREE(jv);
  FFREE(je);
  FFREE(jf);
}

void HFERRV(int iter, double* f, double* e, double* v) {
  const int n = basdim.nfb;
  const int nocc = orbcnt.nocc;
  read_mat(8, f);
  if (nocc > 0) RDSTRIP(n, nocc, 23, 0, v);
  // e = F U, then F' = (F U)(U occ)^T = F D with D = sum_i occ_i u_i u_i^T.
  SGEMM("n", "n", n, nocc, n, 1.0, f, n, v, n, 0.0, e, n);
  for (int i = 1; i <= nocc; ++i) {
    const double w = orbeng.occ(i);
    double* col = v + std::int64_t(i - 1) * n;
    for (int r = 0; r < n; ++r) col[r] *= w;
  }
  SGEMM("n", "t", n, n, nocc, 1.0, e, n, v, n, 0.0, f, n);
  // The commutator F D - D F (D F = (F D)^T, both symmetric).
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) e[i + std::int64_t(j) * n] = f[i + std::int64_t(j) * n] - f[j + std::int64_t(i) * n];
  read_mat(8, f);
  PULAY(iter, f, e);
}

void PULAY(int iter, double* f, double* e) {
  const int n = basdim.nfb;
  if (kwopts.ip(15) >= 6) {
    fio::lwrite(iout.iout, " Fco,co  P", iter);
    OUTMAT2(" Fco,co  P", n, n, n, f);
    fio::lwrite(iout.iout, " Eco,co  P", iter);
    OUTMAT2(" Eco,co  P", n, n, n, e);
  }
  const int nn = static_cast<int>(nsq());
  scfiter.errmax = nn > 0 ? std::fabs(e[ISAMAX(nn, e, 1) - 1]) : 0.0;
  // A converged error starts the history afresh.
  if (scfiter.errmax <= sp(1.0e-12)) diishist.ndiis = 0;
  if (diishist.ndiis == 0 && scfiter.errmax > diishist.diisthr) return;
  if (iter < kwopts.iopt(35)) return;
  int k = 0;
  GETNDIIS(iter, k);
  WRNXNL(fock_rec(k), f, 1);
  WRNXNL(err_rec(k), e, -1);
  RDNXNL(err_rec(k), e, 0);
  // The packed triangles hold the upper halves; the diagonal of an
  // antisymmetric matrix is 0, so 8 x (packed dot) = 4 x trace(Ej^T Ek).
  const int nt = ntri();
  for (int j = 1; j <= diishist.ndiis; ++j) {
    RDNXNL(err_rec(j), f, 0);
    const double d = 8.0 * SDOT(nt, e, 1, f, 1);
    diishist.bmat(j, k) = d;
    diishist.bmat(k, j) = d;
  }
}

void GETNDIIS(int iter, int& k) {
  if (diishist.ndiis < kw93.maxdiis) {
    diishist.ndiis += 1;
    k = diishist.ndiis;
  } else {
    // The oldest entry makes room.
    std::vector<int> idx(std::size_t(diishist.ndiis) * 3);
    INDEXI(diishist.ndiis, &diishist.iterno(1), idx.data());
    k = idx[0];
  }
  diishist.ediis(k) = enrgs.energy(1);
  diishist.iterno(k) = iter;
  if (kwopts.ip(15) >= 2) fio::fwrite(iout.iout, "(1X,A,1X,I4,I4)", "DIIS ndiis,iter", diishist.ndiis, iter);
  if (kwopts.ip(15) >= 3) {
    fio::fwrite(iout.iout, "(1X,A,1X,I4)", "ITERDIIS ", k);
    fio::fwrite(iout.iout, "(15I5)",
                std::span<const std::int32_t>(&diishist.iterno(1), std::size_t(diishist.ndiis)));
  }
}

void ZDIIS(int iter) {
  int ireset = 0;
  if (kw93.maxdiis == 1 || diishist.ndiis <= 1) return;
  if (kwopts.iopt(379) == 1) {
    DIIS(ireset, &diishist.cvec(1));
  } else {
    NOJML(ireset, &diishist.cvec(1), iter);
  }
  int jold = 0, jnew = 0;
  FMALLOC("oldfdiis", 2, nsq(), jold);
  FMALLOC("fockdiis", 2, nsq(), jnew);
  FCOMB(&diishist.cvec(1), wkarr.real(jold), wkarr.real(jnew));
  FILLMET(8, wkarr.real(jold));
  if (ireset > 0) {
    move_records_to_first(ireset, wkarr.real(jold));
    restart_from(ireset);
  }
  FFREE(jnew);
  FFREE(jold);
}

void FCOMB(const double* c, double* w, double* f) {
  const std::int64_t nn = nsq();
  std::fill(f, f + nn, 0.0);
  for (int k = 1; k <= diishist.ndiis; ++k) {
    RDNXNL(fock_rec(k), w, 1);
    const double ck = c[k - 1];
    for (std::int64_t i = 0; i < nn; ++i) f[i] += ck * w[i];
  }
  write_mat(8, f);
}

void FILLMET(int irec, double* a) {
  const int n = basdim.nfb;
  read_mat(irec, a);
  for (int j = 1; j < n; ++j)
    for (int i = 0; i < j; ++i) a[i + std::int64_t(j) * n] = a[j + std::int64_t(i) * n];
  write_mat(irec, a);
}

void NOJML(int& ireset, double* c, int iter) {
  ireset = 0;
  const int nd = diishist.ndiis;
  const int m = nd + 1;
  // The bordered Pulay matrix [B 1; 1^T 0]. The border is built here: after
  // an emptied history the bmat border may hold inner products of old entries.
  FArray<double, kLd, kLd> bw{};
  for (int j = 1; j <= nd; ++j)
    for (int i = 1; i <= nd; ++i) bw(i, j) = diishist.bmat(i, j);
  for (int i = 1; i <= nd; ++i) {
    bw(i, m) = 1.0;
    bw(m, i) = 1.0;
  }
  bw(m, m) = 0.0;
  if (kwopts.ip(15) >= 4) OUTSYM("Pulays B  ", kLd, m, &bw(1, 1));
  FArray<double, kLd> w{};
  const int info = diagonalize(m, &bw(1, 1), &w(1));
  if (kwopts.ip(15) >= 2) print_evals(info, m, &w(1));
  // Pseudo-inverse solution of [B 1; 1^T 0] (c, lambda) = (0, ..., 0, 1).
  double wmax = 0.0;
  for (int i = 1; i <= m; ++i) wmax = std::max(wmax, std::fabs(w(i)));
  FArray<double, kLd> g{};
  for (int i = 1; i <= m; ++i) g(i) = std::fabs(w(i)) >= wmax * sp(1.0e-8) && w(i) != 0.0 ? bw(m, i) / w(i) : 0.0;
  SGEMV("n", m, m, 1.0, &bw(1, 1), kLd, &g(1), 1, 0.0, c, 1);
  // A growing error over the last iterations: restart from the current one.
  const double emax = scfiter.errmax;
  const double r1 = err_of_iteration(iter - 1), r2 = err_of_iteration(iter - 2);
  const double r3 = err_of_iteration(iter - 3), r4 = err_of_iteration(iter - 4);
  if (diishist.ndiis > 4 && iter > 5 && 4.0 * r2 < emax && r1 < emax && r2 < r1) KILLDIIS(iter, c);
  if (diishist.ndiis > 5 && iter > 6 && r4 < r3 && r3 < r2 && r2 < r1 && r1 < emax) KILLDIIS(iter, c);
  if (kwopts.ip(15) >= 2) print_coefs(diishist.ndiis, c);
  double cmax = 0.0;
  for (int k = 1; k <= diishist.ndiis; ++k) cmax = std::max(cmax, std::fabs(c[k - 1]));
  if (cmax > 10.0 && m > 3) NOJMLSC(ireset, c);
  scfiter.diisused = 1;
}

void NOJMLSC(int& ireset, double* c) {
  (void)ireset;
  const int n = diishist.ndiis;
  std::vector<double> c0(c, c + n);
  FArray<double, kLd, kLd> v{};
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) v(i, j) = diishist.bmat(i, j);
  const int info = diagonalize(n, &v(1, 1), c);
  if (kwopts.ip(15) >= 2) print_evals(info, n, c);
  // Each eigenvector as a mixture whose coefficients sum to 1.
  for (int k = 1; k <= n; ++k) {
    double s = 0.0;
    for (int i = 1; i <= n; ++i) s += v(i, k);
    if (s != 0.0)
      for (int i = 1; i <= n; ++i) v(i, k) /= s;
    if (kwopts.ip(15) >= 2)
      fio::fwrite(iout.iout, "(' evecs of diis ',5F12.6)", std::span<const double>(&v(1, k), std::size_t(n)));
  }
  // The mixture closest in direction to the Pulay coefficients among those
  // whose largest coefficient stays below the bound.
  double c0norm = 0.0;
  for (double x : c0) c0norm += x * x;
  c0norm = std::sqrt(c0norm);
  std::vector<double> ov(static_cast<std::size_t>(n)), amax(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    double dot = 0.0, vn = 0.0, am = 0.0;
    for (int i = 1; i <= n; ++i) {
      dot += std::fabs(v(i, k) * c0[std::size_t(i - 1)]);
      vn += v(i, k) * v(i, k);
      am = std::max(am, std::fabs(v(i, k)));
    }
    const double den = c0norm * std::sqrt(vn);
    ov[std::size_t(k - 1)] = den != 0.0 ? dot / den : dot;
    amax[std::size_t(k - 1)] = am;
  }
  int best = 0;
  for (double bound = 3.0; best == 0 && std::isfinite(bound); bound *= 2.0) {
    double ovbest = -1.0;
    for (int k = 1; k <= n; ++k) {
      if (amax[std::size_t(k - 1)] < bound && ov[std::size_t(k - 1)] > ovbest) {
        ovbest = ov[std::size_t(k - 1)];
        best = k;
      }
    }
  }
  // No finite eigenvector at all (a failed diagonalization): the Pulay
  // coefficients stay.
  if (best == 0) {
    std::copy(c0.begin(), c0.end(), c);
  } else {
    for (int i = 1; i <= n; ++i) c[i - 1] = v(i, best);
  }
  if (kwopts.ip(15) >= 2) print_coefs(n, c);
}

void KILLDIIS(int iter, double* c) {
  const int nd = diishist.ndiis;
  std::fill(c, c + nd, 0.0);
  int kc = nd;
  for (int k = 1; k <= nd; ++k)
    if (diishist.iterno(k) == iter) kc = k;
  int jt = 0;
  FMALLOC("nojmltmp", 2, nsq(), jt);
  move_records_to_first(kc, wkarr.real(jt));
  FFREE(jt);
  restart_from(kc);
  c[0] = 1.0;
}

void DIIS(int& ireset, double* c) {
  ireset = 0;
  scfiter.diisused = 1;
  const int nd = diishist.ndiis;
  const int m = nd + 1;
  const bool by_error = scfiter.igflag < 0 && kwopts.iopt(15) == 0;
  std::vector<double> eerr(static_cast<std::size_t>(nd)), diag(static_cast<std::size_t>(nd));
  for (int k = 1; k <= nd; ++k) {
    diag[std::size_t(k - 1)] = diishist.bmat(k, k);
    eerr[std::size_t(k - 1)] = by_error ? diishist.bmat(k, k) : diishist.ediis(k);
  }
  if (kwopts.ip(15) >= 3) {
    fio::lwrite(iout.iout, " igflag ", scfiter.igflag);
    fio::fwrite(iout.iout, "(6F13.6)", eerr);
  }
  const int nemin = lowest(nd, eerr.data());
  const int ngmin = lowest(nd, diag.data());
  std::vector<int> order(std::size_t(nd) * 3);
  INDEXI(nd, &diishist.iterno(1), order.data());
  const int n1 = order[std::size_t(nd - 1)];
  const int n0 = nd > 1 ? order[std::size_t(nd - 2)] : n1;

  FArray<double, kLd, kLd> bw{};
  for (int j = 1; j <= m; ++j)
    for (int i = 1; i <= m; ++i) bw(i, j) = diishist.bmat(i, j);
  if (kwopts.ip(15) >= 3) OUTSYM("Pulays B  ", kLd, nd, &bw(1, 1));
  // Entries whose error is far above the latest one's are decoupled.
  const double t = bw(n1, n1) * 10000.0;
  for (int k = 1; k <= nd; ++k) {
    const double bkk = bw(k, k);
    if (bkk <= t) continue;
    for (int i = 1; i <= m; ++i) {
      bw(i, k) = 0.0;
      bw(k, i) = 0.0;
    }
    bw(k, k) = bkk;
    c[k - 1] = 0.0;
  }
  int ndis = 0;
  if (n1 != nemin && n0 != nemin) ++ndis;
  if (n1 != ngmin && n0 != ngmin) ++ndis;
  if (nemin != ngmin) ++ndis;

  int status = 0;
  if (scfiter.igflag > 0 && ndis > 0) {
    // First iterations on a new grid: take the latest entry alone.
    if (kwopts.ip(15) >= 2) {
      fio::lwrite(iout.iout, " no extrapolation", " done due to small coefficient for ufine grid ");
      fio::lwrite(iout.iout, " nemin,ngmin,n1,n0 ");
      fio::lwrite(iout.iout, nemin, ngmin, n1, n0);
    }
    std::fill(c, c + nd, 0.0);
    c[n1 - 1] = 1.0;
    status = 10;
    ireset = n1;
    scfiter.diisused = 0;
  } else {
    const bool new_grid = scfiter.igflag > 0 && n1 != nemin;
    for (int attempt = 1; attempt <= 2; ++attempt) {
      if (attempt == 2 && c[nemin - 1] >= 0.5) break;
      const int nit = attempt == 1 && !new_grid ? 20 : 1;
      APPDIIS(nd, &bw(1, 1), kLd, c, eerr.data(), 2.0, sp(2.61803), 0, status, nit);
      if (kwopts.ip(15) >= 4) print_coefs(nd, c);
      if ((transition_metal_atoms() > 0 && diishist.idstat > 0 && scfiter.shiftadd == 0.0) || status == 1 ||
          (status > 1 && nd > 3))
        ireset = nemin;
      if (kwopts.ip(15) >= 2 && status > 1) fio::lwrite(iout.iout, " Scale down coefficients that exceed maximum ");
    }
    if (c[nemin - 1] < 0.5) {
      const double s = 0.5 / (1.0 - c[nemin - 1]);
      for (int k = 1; k <= nd; ++k) c[k - 1] = k == nemin ? s * c[k - 1] - s + 1.0 : s * c[k - 1];
      if (kwopts.ip(15) >= 2) fio::lwrite(iout.iout, " Boost current value of cvec(emin) to at east 0.5");
      status = 9;
      ireset = nemin;
      if (new_grid) ireset = n1;
    }
  }
  if (kwopts.ip(15) >= 2) {
    print_coefs(nd, c);
    if (ireset > 0) fio::lwrite(iout.iout, " Restart DIIS because of difficult convergence", status);
  }
  if (status == 10) status = 0;
  diishist.idstat = status;
}

void APPDIIS(int n, const double* b, int ldb, double* c, const double* eerr, double lo, double hi, int mode,
             int& status, int nit) {
  auto bm = [b, ldb](int i, int j) { return b[(i - 1) + std::int64_t(j - 1) * ldb]; };
  status = 0;
  std::vector<int> idx(std::size_t(n) * 3);
  INDEXX(n, eerr, idx.data());
  const int nemin = idx[0];
  const int nemin2 = n > 1 ? idx[1] : nemin;
  std::vector<double> diag(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) diag[std::size_t(k - 1)] = bm(k, k);
  const int ngmin = lowest(n, diag.data());

  std::fill(c, c + n, 0.0);
  c[nemin - 1] = 1.0;
  if (nemin == ngmin) {
    // Line searches between the current mixture and one entry at a time.
    for (int sweep = 1; sweep <= nit; ++sweep) {
      for (int k = n; k >= 1; --k) {
        if (k == nemin) continue;
        const double d = bm(k, k);
        // An entry without error norm gives no search direction.
        if (d == 0.0) continue;
        double s1 = 0.0, s2 = 0.0;
        for (int i = 1; i <= n; ++i) {
          s1 += c[i - 1] * bm(i, k);
          for (int j = 1; j <= n; ++j) s2 += c[i - 1] * c[j - 1] * bm(i, j);
        }
        double q = 0.0, p = 1.0;
        if (mode == 0) {
          q = (d + s2 - 2.0 * s1) / d;
          p = (d - s1) / d;
        } else {
          q = (d - s1) / d;
        }
        const double t = q > sp(1.0e-5) ? p / q : 1.0;
        for (int i = 1; i <= n; ++i) c[i - 1] = i == k ? t * c[i - 1] - t + 1.0 : t * c[i - 1];
      }
    }
  } else {
    // The lowest-energy entry against the second lowest.
    status = 1;
    const double b12 = bm(nemin, nemin2), b22 = bm(nemin2, nemin2), b11 = bm(nemin, nemin);
    if (b12 <= 0.0) {
      const double q = b22 != 0.0 ? (b22 - b12) / b22 : 0.0;
      const double t = q > sp(1.0e-5) ? 1.0 / q : 1.0;
      c[nemin - 1] = t;
      c[nemin2 - 1] = 1.0 - t;
    } else {
      const double x = (lo - 1.0) * b12 / std::sqrt(b22 * b11);
      c[nemin - 1] = x + 1.0;
      c[nemin2 - 1] = -x;
    }
  }
  if (!(c[nemin - 1] > 0.0)) {
    GIVEUP();
    fio::lwrite(iout.iout, " Eeeeeeeeeh!   cvec(nemin) < 0. ");
    SPLAT();
  }
  // Cap the largest coefficient at hi.
  int km = 1;
  for (int k = 2; k <= n; ++k)
    if (std::fabs(c[k - 1]) > std::fabs(c[km - 1])) km = k;
  const double a = std::fabs(c[km - 1]);
  double s = 1.0;
  if (km == nemin && a > hi) {
    status = 2;
    s = (hi - 1.0) / (c[nemin - 1] - 1.0);
  } else if (a > hi) {
    status = 3;
    s = 1.0 / a;
  }
  for (int k = 1; k <= n; ++k) c[k - 1] = k == nemin ? s * c[k - 1] - s + 1.0 : s * c[k - 1];
}

void RSETDIIS(int k) { restart_from(k); }
