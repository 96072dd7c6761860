// Index sorts, singular value decomposition and combinatorics.
#include "main/numerics/sorts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

// Indexed heapsort: a heap of indices is built over positions l..n, then the
// root (the largest key) is moved to the end one at a time. less(a, b)
// compares the keys of indices a and b. The comparisons and moves follow the
// classic formulation exactly, because the order of equal keys depends on
// them and is visible in output.
template <class Less>
void heap_index(int n, int* indx_p, Less less) {
  // No caller sorts nothing; the loop below would read before the array.
  if (n < 1) return;
  View1<int> indx(indx_p, n);
  if (n == 1) {
    indx(1) = 1;
    return;
  }
  for (int j = 1; j <= n; ++j) indx(j) = j;
  int l = n / 2 + 1;
  int ir = n;
  for (;;) {
    int t;
    if (l > 1) {
      --l;
      t = indx(l);
    } else {
      t = indx(ir);
      indx(ir) = indx(1);
      --ir;
      if (ir == 1) {
        indx(1) = t;
        return;
      }
    }
    // Sift t down from position l.
    int i = l;
    int j = l + l;
    while (j <= ir) {
      if (j < ir && less(indx(j), indx(j + 1))) ++j;
      if (less(t, indx(j))) {
        indx(i) = indx(j);
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    indx(i) = t;
  }
}

// Selection index sort: position p takes the smallest (key, index) among
// the later positions that may exchange with it, which makes the result
// stable whatever the exchanges.
template <class Less, class Partner>
void selection_index(int n, int* indx_p, Less less, Partner partner) {
  View1<int> indx(indx_p, n < 0 ? 0 : n);
  for (int j = 1; j <= n; ++j) indx(j) = j;
  for (int p = 1; p < n; ++p) {
    for (int j = p + 1; j <= n; ++j) {
      if (!partner(p, j)) continue;
      const int a = indx(p), b = indx(j);
      if (less(b, a) || (!less(a, b) && b < a)) {
        indx(p) = b;
        indx(j) = a;
      }
    }
  }
}

[[noreturn]] void fatal_line(std::string_view text) {
  GIVEUP();
  fio::lwrite(iout.iout, text);
  SPLAT();
}

}  // namespace

void INDEXX(int n, const double* arr, int* indx) {
  heap_index(n, indx, [arr](int a, int b) { return arr[a - 1] < arr[b - 1]; });
}

void INDEXI(int n, const int* iarr, int* indx) {
  heap_index(n, indx, [iarr](int a, int b) { return iarr[a - 1] < iarr[b - 1]; });
}

void INDEXI2(int n, const int* iarr1, const int* iarr2, int* indx) {
  heap_index(n, indx, [iarr1, iarr2](int a, int b) {
    if (iarr1[a - 1] != iarr1[b - 1]) return iarr1[a - 1] < iarr1[b - 1];
    return iarr2[a - 1] < iarr2[b - 1];
  });
}

void NINDEXI(int n, const int* iarr, int* indx) {
  selection_index(
      n, indx, [iarr](int a, int b) { return iarr[a - 1] < iarr[b - 1]; },
      [](int, int) { return true; });
}

void NINDEXX(int n, const double* arr, int* indx) {
  selection_index(
      n, indx, [arr](int a, int b) { return arr[a - 1] < arr[b - 1]; },
      [](int, int) { return true; });
}

void MNINDEXX(int n, const double* arr, const int* igrp, int* indx) {
  selection_index(
      n, indx, [arr](int a, int b) { return arr[a - 1] < arr[b - 1]; },
      [igrp](int p, int j) { return igrp[p - 1] == igrp[j - 1]; });
}

// Householder reduction to bidiagonal form, accumulation of the right and
// left transformations, then implicitly shifted QR on the bidiagonal matrix.
void SVDCMP(double* a_p, int m, int n, int mp, int np, double* w_p, double* v_p) {
  constexpr int kNmax = 10000;
  if (m > kNmax || n > kNmax) {
    GIVEUP();
    fio::lwrite(iout.iout, " svdcmp: increase nmax up to ", n, m);
    SPLAT();
  }
  if (n <= 0) return;
  View2<double> a(a_p, mp, np);
  View2<double> v(v_p, np, np);
  View1<double> w(w_p, np);
  std::vector<double> rv1_store(static_cast<std::size_t>(n));
  View1<double> rv1(rv1_store.data(), n);

  double g = 0.0, scale = 0.0, anorm = 0.0;
  double s, f, h;
  int l = 1;
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    rv1(i) = scale * g;
    g = s = scale = 0.0;
    if (i <= m) {
      for (int k = i; k <= m; ++k) scale += std::fabs(a(k, i));
      if (scale != 0.0) {
        s = 0.0;
        for (int k = i; k <= m; ++k) {
          a(k, i) /= scale;
          s += a(k, i) * a(k, i);
        }
        f = a(i, i);
        g = -std::copysign(std::sqrt(s), f);
        h = f * g - s;
        a(i, i) = f - g;
        if (i != n) {
          for (int j = l; j <= n; ++j) {
            s = 0.0;
            for (int k = i; k <= m; ++k) s += a(k, i) * a(k, j);
            f = s / h;
            for (int k = i; k <= m; ++k) a(k, j) += f * a(k, i);
          }
        }
        for (int k = i; k <= m; ++k) a(k, i) *= scale;
      }
    }
    w(i) = scale * g;
    g = s = scale = 0.0;
    if (i <= m && i != n) {
      for (int k = l; k <= n; ++k) scale += std::fabs(a(i, k));
      if (scale != 0.0) {
        for (int k = l; k <= n; ++k) {
          a(i, k) /= scale;
          s += a(i, k) * a(i, k);
        }
        f = a(i, l);
        g = -std::copysign(std::sqrt(s), f);
        h = f * g - s;
        a(i, l) = f - g;
        for (int k = l; k <= n; ++k) rv1(k) = a(i, k) / h;
        if (i != m) {
          for (int j = l; j <= m; ++j) {
            s = 0.0;
            for (int k = l; k <= n; ++k) s += a(j, k) * a(i, k);
            for (int k = l; k <= n; ++k) a(j, k) += s * rv1(k);
          }
        }
        for (int k = l; k <= n; ++k) a(i, k) *= scale;
      }
    }
    anorm = std::max(anorm, std::fabs(w(i)) + std::fabs(rv1(i)));
  }

  // Right-hand transformations into v.
  for (int i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0.0) {
        // Double division avoids a possible underflow.
        for (int j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int j = l; j <= n; ++j) {
          s = 0.0;
          for (int k = l; k <= n; ++k) s += a(i, k) * v(k, j);
          for (int k = l; k <= n; ++k) v(k, j) += s * v(k, i);
        }
      }
      for (int j = l; j <= n; ++j) v(i, j) = v(j, i) = 0.0;
    }
    v(i, i) = 1.0;
    g = rv1(i);
    l = i;
  }

  // Left-hand transformations into a (u). Only the first min(m, n) rows
  // carry a diagonal element.
  for (int i = std::min(m, n); i >= 1; --i) {
    l = i + 1;
    g = w(i);
    for (int j = l; j <= n; ++j) a(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j <= n; ++j) {
        s = 0.0;
        for (int k = l; k <= m; ++k) s += a(k, i) * a(k, j);
        f = (s / a(i, i)) * g;
        for (int k = i; k <= m; ++k) a(k, j) += f * a(k, i);
      }
      for (int j = i; j <= m; ++j) a(j, i) *= g;
    } else {
      for (int j = i; j <= m; ++j) a(j, i) = 0.0;
    }
    a(i, i) += 1.0;
  }

  // Diagonalization of the bidiagonal form: each singular value in turn,
  // from the last.
  for (int k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      // Test for splitting; rv1(1) is always zero, so the search stops at
      // l = 1 at the latest.
      bool cancel = true;
      int nm = 0;
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        if (l == 1 || std::fabs(rv1(l)) + anorm == anorm) {
          cancel = false;
          break;
        }
        if (std::fabs(w(nm)) + anorm == anorm) break;
      }
      if (cancel) {
        // Cancellation of rv1(l) when l > 1.
        double c = 0.0;
        s = 1.0;
        for (int i = l; i <= k; ++i) {
          f = s * rv1(i);
          if (std::fabs(f) + anorm != anorm) {
            g = w(i);
            h = std::sqrt(f * f + g * g);
            w(i) = h;
            h = 1.0 / h;
            c = g * h;
            s = -(f * h);
            for (int j = 1; j <= m; ++j) {
              const double y = a(j, nm);
              const double z = a(j, i);
              a(j, nm) = (y * c) + (z * s);
              a(j, i) = -(y * s) + (z * c);
            }
          }
        }
      }
      double z = w(k);
      if (l == k) {
        // Converged: make the singular value non-negative.
        if (z < 0.0) {
          w(k) = -z;
          for (int j = 1; j <= n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      if (its == 30) fatal_line("no convergence in 30 iterations");
      // Shift from the bottom 2 x 2 minor.
      double x = w(l);
      nm = k - 1;
      double y = w(nm);
      g = rv1(nm);
      h = rv1(k);
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = std::sqrt(f * f + 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + std::copysign(g, f))) - h)) / x;
      // Next QR transformation.
      double c = 1.0;
      s = 1.0;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = rv1(i);
        y = w(i);
        h = s * g;
        g = c * g;
        z = std::sqrt(f * f + h * h);
        rv1(j) = z;
        c = f / z;
        s = h / z;
        f = (x * c) + (g * s);
        g = -(x * s) + (g * c);
        h = y * s;
        y = y * c;
        for (int r = 1; r <= n; ++r) {
          x = v(r, j);
          z = v(r, i);
          v(r, j) = (x * c) + (z * s);
          v(r, i) = -(x * s) + (z * c);
        }
        z = std::sqrt(f * f + h * h);
        w(j) = z;
        // The rotation can be arbitrary when z is zero.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = (c * g) + (s * y);
        x = -(s * g) + (c * y);
        for (int r = 1; r <= m; ++r) {
          y = a(r, j);
          z = a(r, i);
          a(r, j) = (y * c) + (z * s);
          a(r, i) = -(y * s) + (z * c);
        }
      }
      rv1(l) = 0.0;
      rv1(k) = f;
      w(k) = x;
    }
  }
}

void MAXVEC(int n, const double* v, double& vmax) {
  if (n == 0) fatal_line(" illegal call to maxvec n=0");
  vmax = v[0];
  for (int i = 2; i <= n; ++i) vmax = std::max(vmax, v[i - 1]);
}

void MINVEC(int n, const double* v, double& vmin) {
  if (n == 0) fatal_line(" illegal call to minvec n=0");
  vmin = v[0];
  for (int i = 2; i <= n; ++i) vmin = std::min(vmin, v[i - 1]);
}

void VECPROT(double& t, const double* a, const double* b, const double* c) {
  t = a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
      a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// Factorials are kept exact in 64-bit integers: 20! is the largest that
// fits, so larger arguments are refused rather than wrapped.
std::int64_t INFACT(int n) {
  constexpr int kTop = 20;
  static FArrayLB<std::int64_t, 0, kTop> table = {{1}};
  static int ntop = 0;
  if (n < 0) fatal_line("futil: infact: factorial of negative int");
  if (n > kTop) fatal_line("futil: infact: factorial too large for a 64-bit integer");
  while (ntop < n) {
    ++ntop;
    table(ntop) = table(ntop - 1) * ntop;
  }
  return table(n);
}

std::int64_t MBINCO(int n, int k) {
  const std::int64_t fn = INFACT(n);
  const std::int64_t fk = INFACT(k);
  const std::int64_t fnk = INFACT(n - k);
  return fn / (fk * fnk);
}

double FACTLN(int n) {
  static FArrayLB<double, 0, 99> table = [] {
    FArrayLB<double, 0, 99> t;
    for (double& x : t) x = -1.0;
    return t;
  }();
  if (n < 0) fatal_line("futil: factln: factorial of negative int");
  if (n <= 98) {
    if (table(n) < 0.0) table(n) = GAMMALN(n + 1.0);
    return table(n);
  }
  return GAMMALN(n + 1.0);
}

std::int64_t NBINCO(int n, int k) {
  const double c = std::exp(FACTLN(n) - FACTLN(k) - FACTLN(n - k));
  // 2**63: the first value that does not fit.
  if (!(c < 9223372036854775808.0))
    fatal_line("futil: nbinco: binomial coefficient too large for a 64-bit integer");
  return std::llround(c);
}

double GAMMALN(double x) {
  static constexpr double cof[6] = {76.18009173, -86.50532033, 24.01409822,
                                    -1.231739516, 0.120858003e-2, -0.536382e-5};
  double y = x - 1.0;
  double t = y + 5.5;
  t = (y + 0.5) * std::log(t) - t;
  double s = 1.0;
  for (double c : cof) {
    y += 1.0;
    s += c / y;
  }
  return t + std::log(2.50662827465 * s);
}

void FINDPLUS(int& iplus) {
  auto has_plus = [](std::string_view name) { return name.find('+') != std::string_view::npos; };
  iplus = has_plus(atbasnm.basis.view()) ? 1 : 0;
  for (int i = 1; i <= molsize.natom; ++i) {
    if (atomtab.ichg(i) != 0 && has_plus(atbasnm.bname(i).view())) iplus = 1;
  }
  if (kwopts.iopt(386) != 0) iplus = 0;
}

void SYMATRIX(double* a_p, double* b_p) {
  const int n = basdim.nfb;
  View2<double> a(a_p, n, n), b(b_p, n, n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) {
      const double x = 0.5 * (a(i, j) + a(j, i));
      b(i, j) = x;
      b(j, i) = x;
    }
  }
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a(i, j) = b(i, j);
}

void PROCUCV(int iatom, double* cu_p, double* cv_p, const double* u_p, const double* v_p) {
  const int ld = shcnt.mxnaf;
  const int nocc = orbcnt.nocc;
  const int nfb = basdim.nfb;
  const int nf = atshell.naf(iatom);
  const int off = atfunc.nast(iatom - 1);
  View2<double> cu(cu_p, ld, nocc), cv(cv_p, ld, nfb);
  View2<const double> u(u_p, nfb, nocc), v(v_p, nfb, nfb);
  for (int j = 1; j <= nocc; ++j)
    for (int k = 1; k <= ld; ++k) cu(k, j) = 0.0;
  for (int j = 1; j <= nfb; ++j)
    for (int k = 1; k <= ld; ++k) cv(k, j) = 0.0;
  for (int j = 1; j <= nocc; ++j)
    for (int k = 1; k <= nf; ++k) cu(k, j) = u(off + k, j);
  for (int j = 1; j <= nfb; ++j)
    for (int k = 1; k <= nf; ++k) cv(k, j) = v(off + k, j);
}

// The trailing pair of bfblk's per-atom lists.
void NSTWO(int iflag) {
  if (iflag == 1) {
    for (int i = 1; i <= molsize.natom; ++i) bfblk.nsbl2(i) = 0;
  } else {
    bfblk.nsbl2 = bfblk.nsbl1;
  }
}
