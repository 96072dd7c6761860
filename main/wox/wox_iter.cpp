// One pass of the subspace iteration and the Jacobi solver of its subspace
// matrix. The basis vectors b_l live in the five-slot file 77, their sigma
// vectors s_l = H b_l in the five-slot file 53, the H diagonal in the plain
// file 54; the new vector goes to the plain file 75, the vectors of a
// restart to the two-vector file 76. Every long vector is streamed record
// by record through the four caller's buffers; the records of different
// layouts hold different numbers of CSFs, so the walks below advance in
// segments that lie inside one record of every file they touch.
#include "main/wox/wox_iter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "main/blocks/runtime.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_state.hpp"

namespace {

constexpr double kDenFloor = 1.0e-8;  // smallest |lambda - H_II| of the correction
constexpr double kNullNorm = 1.0e-12;  // a correction shorter than this adds nothing

// One file of a walk: its unit, its buffer, and whether its records are
// read before and written after their CSFs are visited.
struct File {
  int unit;
  double* buf;
  bool in, out;
};

// The files of one layout (`width` values per CSF) walked in step, and the
// record they are in: `at` is the place of the next CSF, `left` the CSFs of
// the record not yet visited.
struct Side {
  int width;
  BlockCount b;
  File f[2];
  int nf;
  int rec = 0, left = 0, at = 0;

  int csfs(int k) const { return k < b.nrec ? b.per : b.last; }
  int values(int k) const { return width * csfs(k); }
  void load() {
    ++rec;
    for (int i = 0; i < nf; ++i)
      if (f[i].in) DREAD(f[i].unit, f[i].buf, values(rec), rec);
    left = csfs(rec);
    at = 0;
  }
  void store() const {
    for (int i = 0; i < nf; ++i)
      if (f[i].out) DWRITE(f[i].unit, f[i].buf, values(rec), rec);
  }
};

// The three layouts of the vector files, with one or two files each.
constexpr File kNone{0, nullptr, false, false};
Side layout(int width, File a, File b) {
  return {width, block_count(ciconf.ncsf, civec.reclen / width), {a, b}, b.buf ? 2 : 1};
}
Side five_slot(File a, File b = kNone) { return layout(civec.maxsub, a, b); }
Side plain(File a, File b = kNone) { return layout(1, a, b); }
Side two_vector(File a) { return layout(civec.nsubv, a, kNone); }

// Visits all CSFs of the two sides together: seg(at_x, at_y, n) handles
// the n CSFs from place at_x of x's records and at_y of y's.
template <class Seg>
void walk(Side& x, Side& y, Seg seg) {
  for (int done = 0; done < ciconf.ncsf;) {
    if (x.left == 0) x.load();
    if (y.left == 0) y.load();
    const int n = std::min(x.left, y.left);
    seg(x.at, y.at, n);
    x.at += n;
    x.left -= n;
    y.at += n;
    y.left -= n;
    done += n;
    if (x.left == 0) x.store();
    if (y.left == 0) y.store();
  }
}

// Orders eig(1..n) ascending and the columns of V with them (stable).
void sort_roots(int n) {
  for (int k = 2; k <= n; ++k) {
    for (int m = k; m > 1 && cisub.eig(m) < cisub.eig(m - 1); --m) {
      std::swap(cisub.eig(m), cisub.eig(m - 1));
      for (int i = 1; i <= n; ++i) std::swap(cisub.v(i, m), cisub.v(i, m - 1));
    }
  }
}

// G(j,l) = G(l,j) = sum over I of b_j(I) s_l(I), l <= j, from 53 and 77.
void subspace_matrix(double* sig, double* vec) {
  const int nb = civec.nbasis;
  const int w = civec.maxsub;
  for (int j = 1; j <= 5; ++j)
    for (int l = 1; l <= 5; ++l) cisub.g(j, l) = 0.0;
  Side s = five_slot({punit::iosig5, sig, true, false}, {punit::iovec5, vec, true, false});
  for (int k = 1; k <= s.b.nrec; ++k) {
    s.load();
    const int n = s.left;
    for (int j = 1; j <= nb; ++j) {
      const double* bj = vec + (j - 1);
      for (int l = 1; l <= j; ++l) {
        const double* sl = sig + (l - 1);
        double acc = cisub.g(j, l);
        for (int i = 0; i < n; ++i) acc += bj[std::size_t(i) * w] * sl[std::size_t(i) * w];
        cisub.g(j, l) = acc;
      }
    }
  }
  for (int j = 1; j <= nb; ++j)
    for (int l = 1; l < j; ++l) cisub.g(l, j) = cisub.g(j, l);
}

// The preconditioned correction of root r onto 75:
// delta(I) = [sum_l (s_l(I) - lambda b_l(I)) V(l,r)] / (lambda - H_II),
// the denominator kept at least kDenFloor in size with its sign.
void correction(int r, double* sig, double* hii, double* vec, double* out) {
  const int nb = civec.nbasis;
  const int w = civec.maxsub;
  const double lambda = cisub.eig(r);
  double vr[5];
  for (int l = 1; l <= nb; ++l) vr[l - 1] = cisub.v(l, r);
  Side x = five_slot({punit::iosig5, sig, true, false}, {punit::iovec5, vec, true, false});
  Side y = plain({punit::iohdiag, hii, true, false}, {punit::iovec1, out, false, true});
  walk(x, y, [&](int ax, int ay, int n) {
    const double* s = sig + std::size_t(ax) * w;
    const double* b = vec + std::size_t(ax) * w;
    const double* h = hii + ay;
    double* d = out + ay;
    for (int i = 0; i < n; ++i) {
      const double* si = s + std::size_t(i) * w;
      const double* bi = b + std::size_t(i) * w;
      double sum = 0.0;
      for (int l = 0; l < nb; ++l) sum += (si[l] - lambda * bi[l]) * vr[l];
      double den = lambda - h[i];
      if (std::fabs(den) < kDenFloor) den = den < 0.0 ? -kDenFloor : kDenFloor;
      d[i] = sum / den;
    }
  });
}

// One classical Gram-Schmidt pass of the vector on 75 against the basis:
// ov(l) = <delta, b_l>, then delta - sum_l ov(l) b_l back onto 75.
// Returns the squared norm of the result.
double orthogonalize(double* vec, double* out) {
  const int nb = civec.nbasis;
  const int w = civec.maxsub;
  for (int l = 1; l <= 5; ++l) cisub.ov(l) = 0.0;
  {
    Side x = five_slot({punit::iovec5, vec, true, false});
    Side y = plain({punit::iovec1, out, true, false});
    walk(x, y, [&](int ax, int ay, int n) {
      const double* d = out + ay;
      for (int l = 1; l <= nb; ++l) {
        const double* b = vec + std::size_t(ax) * w + (l - 1);
        double acc = cisub.ov(l);
        for (int i = 0; i < n; ++i) acc += d[i] * b[std::size_t(i) * w];
        cisub.ov(l) = acc;
      }
    });
  }
  double ov[5];
  for (int l = 1; l <= nb; ++l) ov[l - 1] = cisub.ov(l);
  double norm2 = 0.0;
  Side x = five_slot({punit::iovec5, vec, true, false});
  Side y = plain({punit::iovec1, out, true, true});
  walk(x, y, [&](int ax, int ay, int n) {
    const double* b = vec + std::size_t(ax) * w;
    double* d = out + ay;
    for (int i = 0; i < n; ++i) {
      const double* bi = b + std::size_t(i) * w;
      double p = 0.0;
      for (int l = 0; l < nb; ++l) p += ov[l] * bi[l];
      const double e = d[i] - p;
      d[i] = e;
      norm2 += e * e;
    }
  });
  return norm2;
}

// Scales the vector on 75 by `scale`, back onto 75 and into slot `slot` of
// every CSF of 77.
void append(int slot, double scale, double* vec, double* out) {
  const int w = civec.maxsub;
  Side x = five_slot({punit::iovec5, vec, true, true});
  Side y = plain({punit::iovec1, out, true, true});
  walk(x, y, [&](int ax, int ay, int n) {
    double* b = vec + std::size_t(ax) * w + (slot - 1);
    double* d = out + ay;
    for (int i = 0; i < n; ++i) {
      const double e = d[i] * scale;
      d[i] = e;
      b[std::size_t(i) * w] = e;
    }
  });
}

// The restart: x_m = sum_l V(l,m) b_l for m = 1..nsubv, written in the
// two-vector layout to 76 (the vectors whose sigma the next pass builds)
// and into slots 1..nsubv of 77 in the same walk over 77. The slots above
// nsubv keep their old numbers; nothing reads them before they are
// rewritten.
void restart(double* vec, double* out) {
  const int nb = civec.nbasis;
  const int nv = civec.nsubv;
  const int w = civec.maxsub;
  double vm[5][5];
  for (int m = 1; m <= nv; ++m)
    for (int l = 1; l <= nb; ++l) vm[m - 1][l - 1] = cisub.v(l, m);
  Side x = five_slot({punit::iovec5, vec, true, true});
  Side y = two_vector({punit::iovec2, out, false, true});
  walk(x, y, [&](int ax, int ay, int n) {
    double* b = vec + std::size_t(ax) * w;
    double* o = out + std::size_t(ay) * nv;
    for (int i = 0; i < n; ++i) {
      double* bi = b + std::size_t(i) * w;
      double* oi = o + std::size_t(i) * nv;
      for (int m = 0; m < nv; ++m) {
        double sum = 0.0;
        for (int l = 0; l < nb; ++l) sum += vm[m][l] * bi[l];
        oi[m] = sum;
      }
      for (int m = 0; m < nv; ++m) bi[m] = oi[m];
    }
  });
}

}  // namespace

void EIGITER(int root, double* sig1, double* sig2, double* vec1, double* vec2, bool* vanished) {
  if (vanished) *vanished = false;
  civec.resetflag = 0;
  subspace_matrix(sig1, vec1);
  int nrot = 0;
  JACOBI2(cisub.g.data(), civec.nbasis, civec.nbasis, cisub.eig.data(), cisub.v.data(), nrot);
  sort_roots(civec.nbasis);

  if (civec.nbasis < civec.maxsub) {
    correction(root, sig1, sig2, vec1, vec2);
    const double norm = std::sqrt(orthogonalize(vec1, vec2));
    if (norm < kNullNorm) {
      if (vanished) *vanished = true;
      return;
    }
    civec.nbasis = civec.nbasis + 1;
    append(civec.nbasis, 1.0 / norm, vec1, vec2);
  } else {
    civec.resetflag = 1;
    restart(vec1, vec2);
    civec.nbasis = civec.nsubv;
    for (int j = 1; j <= civec.nsubv; ++j)
      for (int i = 1; i <= civec.nsubv; ++i) cisub.v(i, j) = i == j ? 1.0 : 0.0;
  }
}

void EIGITER(int root, double* sig1, double* sig2, double* vec1, double* vec2) {
  EIGITER(root, sig1, sig2, vec1, vec2, nullptr);
}

// The cyclic Jacobi method with threshold sweeps (Numerical Recipes'
// jacobi): a and v with leading dimension 5; only the strict upper
// triangle of a is used and it is destroyed.
void JACOBI2(double* a_, int n, int /*np*/, double* d_, double* v_, int& nrot) {
  constexpr int ld = 5;
  const View2<double> a(a_, ld, ld), v(v_, ld, ld);
  const View1<double> d(d_, n);
  double b_[ld], z_[ld];
  const View1<double> b(b_, ld), z(z_, ld);
  for (int ip = 1; ip <= n; ++ip) {
    for (int iq = 1; iq <= n; ++iq) v(ip, iq) = 0.0;
    v(ip, ip) = 1.0;
  }
  for (int ip = 1; ip <= n; ++ip) {
    b(ip) = a(ip, ip);
    d(ip) = b(ip);
    z(ip) = 0.0;
  }
  nrot = 0;
  int sweep = 1;
  for (; sweep <= 50; ++sweep) {
    double sm = 0.0;
    for (int ip = 1; ip <= n - 1; ++ip)
      for (int iq = ip + 1; iq <= n; ++iq) sm += std::fabs(a(ip, iq));
    if (sm == 0.0) return;
    const double tresh = sweep < 4 ? sp(0.2) * sm / double(n * n) : 0.0;
    for (int ip = 1; ip <= n - 1; ++ip) {
      for (int iq = ip + 1; iq <= n; ++iq) {
        double g = 100.0 * std::fabs(a(ip, iq));
        if (sweep > 4 && std::fabs(d(ip)) + g == std::fabs(d(ip)) && std::fabs(d(iq)) + g == std::fabs(d(iq))) {
          a(ip, iq) = 0.0;
        } else if (std::fabs(a(ip, iq)) > tresh) {
          double h = d(iq) - d(ip);
          double t;
          if (std::fabs(h) + g == std::fabs(h)) {
            t = a(ip, iq) / h;
          } else {
            const double theta = 0.5 * h / a(ip, iq);
            t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            if (theta < 0.0) t = -t;
          }
          const double c = 1.0 / std::sqrt(t * t + 1.0);
          const double s = t * c;
          const double tau = s / (1.0 + c);
          h = t * a(ip, iq);
          z(ip) -= h;
          z(iq) += h;
          d(ip) -= h;
          d(iq) += h;
          a(ip, iq) = 0.0;
          for (int j = 1; j <= ip - 1; ++j) {
            g = a(j, ip);
            h = a(j, iq);
            a(j, ip) = g - s * (h + g * tau);
            a(j, iq) = h + s * (g - h * tau);
          }
          for (int j = ip + 1; j <= iq - 1; ++j) {
            g = a(ip, j);
            h = a(j, iq);
            a(ip, j) = g - s * (h + g * tau);
            a(j, iq) = h + s * (g - h * tau);
          }
          for (int j = iq + 1; j <= n; ++j) {
            g = a(ip, j);
            h = a(iq, j);
            a(ip, j) = g - s * (h + g * tau);
            a(iq, j) = h + s * (g - h * tau);
          }
          for (int j = 1; j <= n; ++j) {
            g = v(j, ip);
            h = v(j, iq);
            v(j, ip) = g - s * (h + g * tau);
            v(j, iq) = h + s * (g - h * tau);
          }
          ++nrot;
        }
      }
    }
    for (int ip = 1; ip <= n; ++ip) {
      b(ip) += z(ip);
      d(ip) = b(ip);
      z(ip) = 0.0;
    }
  }
  GIVEUP();
  fio::fwrite(iout.iout, "(a,i5)", "too many iterations in jacobi2: ", sweep);
  SPLAT();
}
