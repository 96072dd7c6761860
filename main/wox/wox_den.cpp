// The one-electron density of the restricted CI from the first trial vector
// of unit 76, its energy contribution by contribution, and the
// real-symmetric eigensolver: Householder reduction to tridiagonal form
// (TRED1 without, TRED2 with the transformations), then the rational QL
// method for the eigenvalues alone (TQLRAT) or the implicit QL method with
// the eigenvectors (TQL2).
#include "main/wox/wox_den.hpp"

#include <cmath>
#include <cstdint>

#include "main/blocks/all.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_conf.hpp"
#include "main/wox/wox_diag.hpp"
#include "main/wox/wox_intra.hpp"
#include "main/wox/wox_nmrs.hpp"
#include "main/wox/wox_state.hpp"

namespace {

// Column-major 1-based access to an array with leading dimension nm.
class Mat {
 public:
  Mat(double* p, int nm) : p_(p), nm_(nm) {}
  double& operator()(int i, int j) const { return p_[std::size_t(i - 1) + std::size_t(nm_) * std::size_t(j - 1)]; }

 private:
  double* p_;
  int nm_;
};

// 1-based access to a vector.
class Vec {
 public:
  explicit Vec(double* p) : p_(p) {}
  double& operator()(int i) const { return p_[i - 1]; }

 private:
  double* p_;
};

// |a| with the sign of b (Fortran SIGN: + for b = 0).
double sign_of(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// The relative precision the QL tests take: 2^-47.
double machep() { return std::pow(2.0, -47); }

// Most QL iterations for one eigenvalue.
constexpr int kMaxQl = 30;

// One line of the energy contributions.
void contribution(const char* label, double e) {
  fio::fwrite(iout.iout, "(1x,a,a9,a,2x,f18.11)", "1-e contrib from WOX ", label, " .....", e);
}

}  // namespace

// ---------------------------------------------------------------------------
// The CI density.

void Z1DENE(double& e) {
  const int n = woxlim::packed(2 * cipairs.nwox);
  double s = 0.0;
  for (int ab = 1; ab <= n; ++ab) s += woxint.heff(ab) * ciden.den(ab);
  e = s;
}

void WOXDEN() {
  const int out = iout.iout, log = ioerr.ioerr;
  const int nwox = cipairs.nwox, maxexc = cipairs.maxexc, nopen = orbcnt.nopen;

  IEXINIT();
  fio::lwrite(out, "Starting 1-e density matrix calculation");

  const int nopp = nopen / 2;
  const int nodd = nopen - 2 * nopp;
  cidrv.nopp = nopp;
  cidrv.nodd = nodd;
  fio::fwrite(out, "(1x,a,i5,2x,a,i5,2x,a)", "WOX Calculation for", nwox, "WOX pairs in the field of",
              paircnt.npair - nwox, "GVB pairs");
  fio::fwrite(out, "(1x,16x,i5,2x,a,i5,2x,a)", nopp, "permanently open pairs and", nodd, "odd orbital");

  // The vector files keep the record length the driver opened them with.
  const int reclen = civec.reclen;
  for (int ab = 1; ab <= woxlim::packed(2 * nwox); ++ab) ciden.den(ab) = 0.0;

  // The CI pairs' orbitals and coefficients; the rows of the open-shell
  // pseudo-pairs stay as the driver set them (the density passes read the
  // rows of the CI pairs only).
  for (int k = 1; k <= nwox; ++k) {
    cidrv.iporb(k, 1) = 2 * k - 1;
    cidrv.iporb(k, 2) = 2 * k;
  }
  for (int i = 1, j = 0; i <= paircnt.npair; ++i) {
    if (cipairs.ciflag(i) != 1) continue;
    ++j;
    cidrv.cicoef1(j) = gvbci.cipr(i, 1);
    cidrv.cicoef2(j) = gvbci.cipr(i, 2);
  }

  fio::lwrite(out, "After (not calling) Spinmake");
  fio::fwrite(out, "(1x,a,i6)", "Number of WOX Spatial Configs. .........", ciconf.nconf);
  fio::fwrite(out, "(1x,a,i6)", "Number of WOX Config. State Functs. ....", ciconf.ncsf);
  fio::lwrite(out, " ");
  fio::lwrite(out, " ");
  fio::fwrite(out, "(1x,a,2x,i6)", "Record length for H*C Vectors", reclen);
  fio::fwrite(out, "(1x,a,2x,i6)", "Record length for Config. File", ciconf.lenconf);
  fio::fwrite(out, "(1x,a,2x,i6)", "IO length for Intras  File", ciconf.lenints);
  fio::fwrite(out, "(1x,a,2x,i6)", "IO length for Intrad  File", ciconf.lenintd);
  fio::fwrite(out, "(1x,a,2x,i6)", "IO length for Interd  File", ciconf.lenintm);
  fio::lwrite(out, " ");
  fio::lwrite(out, " ");

  civec.resetflag = 1;
  const int pass = 2;
  civec.nbasis = civec.nsubv;

  // The spin coupling array and its work space, taken afresh: the driver
  // gives its own back when it ends, and the allocator reuses that storage.
  const std::int64_t ns = spintab.nsefrec, nm = spintab.nsefmx;
  int isrs = 0, isij = 0;
  FMALLOC("srs    ", 2, 112 * ns * (ns + 1) / 2, isrs);
  FMALLOC("sij     ", 2, 112 * nm * nm, isij);
  double* srs = wkarr.real(isrs);
  double* sij = wkarr.real(isij);
  NMRS(maxexc, nopp + maxexc + 2, nodd, spintab.nsefrec, srs);

  int isig1 = 0, isig2 = 0, ivec1 = 0, ivec2 = 0, iocc1 = 0, iocc2 = 0;
  FMALLOC("sigma1", 2, reclen, isig1);
  FMALLOC("sigma2", 2, reclen, isig2);
  FMALLOC("cvec1", 2, reclen, ivec1);
  FMALLOC("cvec2", 2, reclen, ivec2);
  FMALLOC("iocc1", 1, ciconf.lenconf, iocc1);
  FMALLOC("iocc2", 1, ciconf.lenconf, iocc2);
  double* sig1 = wkarr.real(isig1);
  double* sig2 = wkarr.real(isig2);
  double* vec1 = wkarr.real(ivec1);
  double* vec2 = wkarr.real(ivec2);
  std::int32_t* occ1 = wkarr.ints(iocc1);
  std::int32_t* occ2 = wkarr.ints(iocc2);

  // Within the configurations.
  fio::lwrite(log, "CALL DIAGPSBD");
  DIAGPSBD(nwox, maxexc, nopen, pass, sig1, sig2, vec1, vec2, occ1, srs, sij);
  double e1 = 0.0;
  Z1DENE(e1);
  contribution("DIAGPSB ", e1);

  // The intra-pair singles.
  fio::lwrite(log, "CALL NINTRAPSD");
  int iis = 0;
  FMALLOC("is", 1, ciconf.lenints, iis);
  NINTRASPSD(nwox, maxexc, nopen, pass, sig1, sig2, vec1, vec2, occ1, occ2, wkarr.ints(iis), srs, sij);
  FFREE(iis);
  double e2 = 0.0;
  Z1DENE(e2);
  contribution("NINTRAPSD", e2 - e1);

  // The intra-pair doubles.
  fio::lwrite(log, "CALL INTRADPSD");
  int iid = 0;
  FMALLOC("id", 1, ciconf.lenintd, iid);
  INTRADPSD(nwox, maxexc, nopen, pass, sig1, sig2, vec1, vec2, occ1, occ2, wkarr.ints(iid), srs, sij);
  FFREE(iid);
  double e3 = 0.0;
  Z1DENE(e3);
  contribution("INTRADPSD", e3 - e2);

  fio::lwrite(out, "WOX 1-e Density Matrix Done.");
  fio::fwrite(out, "(1x,a,2x,f18.11)", "1-e contrib from active WOX space .....", e3);
  fio::lwrite(out, " ");
  const double total = woxint.eoutside + e3 + woxint.ecore + enrgs.energy(2);
  fio::fwrite(out, "(1x,a,2x,f18.11)", "Total 1-e Energy from WOX den mat .....", total);

  FFREE(iocc2);
  FFREE(iocc1);
  FFREE(ivec2);
  FFREE(ivec1);
  FFREE(isig2);
  FFREE(isig1);
  FFREE(isij);
  FFREE(isrs);
}

// ---------------------------------------------------------------------------
// The eigensolver.

void RS1(int nm, int n, double* a, double* w, int matz, double* z, double* fv1, double* fv2, int& ierr) {
  if (n > nm) {
    ierr = 10 * n;
    return;
  }
  ierr = 0;
  if (matz == 0) {
    TRED1(nm, n, a, w, fv1, fv2);
    TQLRAT(n, w, fv2, ierr);
  } else {
    TRED2(nm, n, a, w, fv1, z);
    TQL2(nm, n, w, fv1, z, ierr);
  }
}

// Householder reduction of the lower triangle of a to a symmetric
// tridiagonal matrix: diagonal d, subdiagonal e(2..n) (e(1) = 0), e2 = e^2.
// The strict lower triangle of a receives the transformations; the upper
// triangle with the diagonal is left as it was.
void TRED1(int nm, int n, double* ap, double* dp, double* ep, double* e2p) {
  const Mat a(ap, nm);
  const Vec d(dp), e(ep), e2(e2p);
  for (int i = 1; i <= n; ++i) {
    d(i) = a(n, i);
    a(n, i) = a(i, i);
  }
  for (int i = n; i >= 1; --i) {
    const int l = i - 1;
    double h = 0.0, scale = 0.0;
    if (l >= 1)
      for (int k = 1; k <= l; ++k) scale += std::fabs(d(k));
    if (l < 1 || scale == 0.0) {
      for (int j = 1; j <= l; ++j) {
        d(j) = a(l, j);
        a(l, j) = a(i, j);
        a(i, j) = 0.0;
      }
      e(i) = 0.0;
      e2(i) = 0.0;
      continue;
    }
    for (int k = 1; k <= l; ++k) {
      d(k) /= scale;
      h += d(k) * d(k);
    }
    e2(i) = scale * scale * h;
    double f = d(l);
    double g = -sign_of(std::sqrt(h), f);
    e(i) = scale * g;
    h -= f * g;
    d(l) = f - g;
    if (l != 1) {
      // p = A u / h into e, then q = p - (u'p / 2h) u, A = A - u q' - q u'.
      for (int j = 1; j <= l; ++j) e(j) = 0.0;
      for (int j = 1; j <= l; ++j) {
        f = d(j);
        g = e(j) + a(j, j) * f;
        for (int k = j + 1; k <= l; ++k) {
          g += a(k, j) * d(k);
          e(k) += a(k, j) * f;
        }
        e(j) = g;
      }
      f = 0.0;
      for (int j = 1; j <= l; ++j) {
        e(j) /= h;
        f += e(j) * d(j);
      }
      h = f / (h + h);
      for (int j = 1; j <= l; ++j) e(j) -= h * d(j);
      for (int j = 1; j <= l; ++j) {
        f = d(j);
        g = e(j);
        for (int k = j; k <= l; ++k) a(k, j) = a(k, j) - f * e(k) - g * d(k);
      }
    }
    for (int j = 1; j <= l; ++j) {
      f = d(j);
      d(j) = a(l, j);
      a(l, j) = a(i, j);
      a(i, j) = f * scale;
    }
  }
}

// Eigenvalues of the symmetric tridiagonal matrix (diagonal d, squares of
// the subdiagonal e2(2..n)) by the rational QL method, ascending in d; e2
// is destroyed. ierr = l when eigenvalue l needs more than 30 iterations
// (the eigenvalues 1..l-1 are then correct and ascending, unordered beyond).
void TQLRAT(int n, double* dp, double* e2p, int& ierr) {
  const Vec d(dp), e2(e2p);
  ierr = 0;
  if (n <= 1) return;
  for (int i = 2; i <= n; ++i) e2(i - 1) = e2(i);
  const double eps = machep();
  double f = 0.0, b = 0.0, c = 0.0;
  e2(n) = 0.0;
  for (int l = 1; l <= n; ++l) {
    int j = 0;
    const double h0 = eps * (std::fabs(d(l)) + std::sqrt(e2(l)));
    if (b <= h0) {
      b = h0;
      c = b * b;
    }
    // The first negligible e2(m); e2(n) is 0.
    int m = l;
    while (m < n && e2(m) > c) ++m;
    if (m != l) {
      for (;;) {
        if (j == kMaxQl) {
          ierr = l;
          return;
        }
        ++j;
        // The shift from the leading 2 x 2 block.
        double s = std::sqrt(e2(l));
        double g = d(l);
        double p = (d(l + 1) - g) / (2.0 * s);
        double r = std::hypot(p, 1.0);
        d(l) = s / (p + sign_of(r, p));
        double h = g - d(l);
        for (int i = l + 1; i <= n; ++i) d(i) -= h;
        f += h;
        // The rational QL transformation.
        g = d(m);
        if (g == 0.0) g = b;
        h = g;
        s = 0.0;
        for (int i = m - 1; i >= l; --i) {
          p = g * h;
          r = p + e2(i);
          e2(i + 1) = s * r;
          s = e2(i) / r;
          d(i + 1) = h + s * (h + d(i));
          g = d(i) - e2(i) / g;
          if (g == 0.0) g = b;
          h = g * p / r;
        }
        e2(l) = s * g;
        d(l) = h;
        // Converged when the new e2(l) is negligible.
        if (h == 0.0) break;
        if (std::fabs(e2(l)) <= std::fabs(c / h)) break;
        e2(l) = h * e2(l);
        if (e2(l) == 0.0) break;
      }
    }
    // Insert the eigenvalue among the ones found, ascending.
    const double p = d(l) + f;
    int i = l;
    for (; i >= 2; --i) {
      if (p >= d(i - 1)) break;
      d(i) = d(i - 1);
    }
    d(i) = p;
  }
}

// Householder reduction of the lower triangle of a with the orthogonal
// transformation accumulated in z (z' A z tridiagonal: diagonal d,
// subdiagonal e(2..n), e(1) = 0). a is not changed.
void TRED2(int nm, int n, const double* ap, double* dp, double* ep, double* zp) {
  const Mat z(zp, nm);
  const Vec d(dp), e(ep);
  auto a = [&](int i, int j) { return ap[std::size_t(i - 1) + std::size_t(nm) * std::size_t(j - 1)]; };
  if (n < 1) return;
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= n; ++j) z(j, i) = a(j, i);
    d(i) = a(n, i);
  }
  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    double h = 0.0, scale = 0.0;
    if (l >= 2)
      for (int k = 1; k <= l; ++k) scale += std::fabs(d(k));
    if (l < 2 || scale == 0.0) {
      e(i) = d(l);
      for (int j = 1; j <= l; ++j) {
        d(j) = z(l, j);
        z(i, j) = 0.0;
        z(j, i) = 0.0;
      }
      d(i) = h;
      continue;
    }
    for (int k = 1; k <= l; ++k) {
      d(k) /= scale;
      h += d(k) * d(k);
    }
    double f = d(l);
    double g = -sign_of(std::sqrt(h), f);
    e(i) = scale * g;
    h -= f * g;
    d(l) = f - g;
    for (int j = 1; j <= l; ++j) e(j) = 0.0;
    for (int j = 1; j <= l; ++j) {
      f = d(j);
      z(j, i) = f;
      g = e(j) + z(j, j) * f;
      for (int k = j + 1; k <= l; ++k) {
        g += z(k, j) * d(k);
        e(k) += z(k, j) * f;
      }
      e(j) = g;
    }
    f = 0.0;
    for (int j = 1; j <= l; ++j) {
      e(j) /= h;
      f += e(j) * d(j);
    }
    const double hh = f / (h + h);
    for (int j = 1; j <= l; ++j) e(j) -= hh * d(j);
    for (int j = 1; j <= l; ++j) {
      f = d(j);
      g = e(j);
      for (int k = j; k <= l; ++k) z(k, j) = z(k, j) - f * e(k) - g * d(k);
      d(j) = z(l, j);
      z(i, j) = 0.0;
    }
    d(i) = h;
  }
  // Accumulate the transformations.
  for (int i = 2; i <= n; ++i) {
    const int l = i - 1;
    z(n, l) = z(l, l);
    z(l, l) = 1.0;
    const double h = d(i);
    if (h != 0.0) {
      for (int k = 1; k <= l; ++k) d(k) = z(k, i) / h;
      for (int j = 1; j <= l; ++j) {
        double g = 0.0;
        for (int k = 1; k <= l; ++k) g += z(k, i) * z(k, j);
        for (int k = 1; k <= l; ++k) z(k, j) -= g * d(k);
      }
    }
    for (int k = 1; k <= l; ++k) z(k, i) = 0.0;
  }
  for (int i = 1; i <= n; ++i) {
    d(i) = z(n, i);
    z(n, i) = 0.0;
  }
  z(n, n) = 1.0;
  e(1) = 0.0;
}

// Eigenvalues and eigenvectors of the symmetric tridiagonal matrix
// (diagonal d, subdiagonal e(2..n)) by the implicit QL method; z holds the
// transformation of the reduction (the unit matrix for a tridiagonal
// matrix itself) and receives the eigenvectors in its columns, ascending
// with d; e is destroyed. ierr = l when eigenvalue l needs more than 30
// iterations (eigenvalues 1..l-1 correct but unordered, and their vectors).
void TQL2(int nm, int n, double* dp, double* ep, double* zp, int& ierr) {
  const Mat z(zp, nm);
  const Vec d(dp), e(ep);
  ierr = 0;
  if (n <= 1) return;
  for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
  const double eps = machep();
  double f = 0.0, b = 0.0;
  e(n) = 0.0;
  for (int l = 1; l <= n; ++l) {
    int j = 0;
    const double h0 = eps * (std::fabs(d(l)) + std::fabs(e(l)));
    if (b < h0) b = h0;
    // The first negligible e(m); e(n) is 0.
    int m = l;
    while (m < n && std::fabs(e(m)) > b) ++m;
    if (m != l) {
      do {
        if (j == kMaxQl) {
          ierr = l;
          return;
        }
        ++j;
        // The shift from the leading 2 x 2 block.
        const int l1 = l + 1;
        double g = d(l);
        double p = (d(l1) - g) / (2.0 * e(l));
        double r = std::hypot(p, 1.0);
        d(l) = e(l) / (p + sign_of(r, p));
        double h = g - d(l);
        for (int i = l1; i <= n; ++i) d(i) -= h;
        f += h;
        // The QL transformation, its rotations applied to z.
        p = d(m);
        double c = 1.0, s = 0.0;
        for (int i = m - 1; i >= l; --i) {
          g = c * e(i);
          h = c * p;
          r = std::hypot(p, e(i));
          e(i + 1) = s * r;
          s = e(i) / r;
          c = p / r;
          p = c * d(i) - s * g;
          d(i + 1) = h + s * (c * g + s * d(i));
          for (int k = 1; k <= n; ++k) {
            h = z(k, i + 1);
            z(k, i + 1) = s * z(k, i) + c * h;
            z(k, i) = c * z(k, i) - s * h;
          }
        }
        e(l) = s * p;
        d(l) = c * p;
      } while (std::fabs(e(l)) > b);
    }
    d(l) += f;
  }
  // Order the eigenvalues and their vectors, ascending.
  for (int ii = 2; ii <= n; ++ii) {
    const int i = ii - 1;
    int k = i;
    double p = d(i);
    for (int jj = ii; jj <= n; ++jj)
      if (d(jj) < p) {
        k = jj;
        p = d(jj);
      }
    if (k == i) continue;
    d(k) = d(i);
    d(i) = p;
    for (int jj = 1; jj <= n; ++jj) {
      const double t = z(jj, i);
      z(jj, i) = z(jj, k);
      z(jj, k) = t;
    }
  }
}
