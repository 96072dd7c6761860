// Small dense-matrix tools of the GVB orbital optimization: the matrix
// exponential of the rotation angles and its inverse by fixed-length power
// series, the reordering of orbitals by their weight in the leading rows, the
// damped average of new and previous orbitals, and the per-iteration switch
// of the density averaging.
//
// Matrices are column-major with the caller's leading dimension; the leading
// n x n block is the matrix.
#include "main/scf/gvb.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/diablk.hpp"
#include "main/numerics/sorts.hpp"
#include "main/win32/fio.hpp"

namespace {

// Terms of the two series: exp(R) = I + sum of R^j / j!, j = 1..40, and
// ln(I + X) = sum of (-1)^(j+1) X^j / j, j = 1..80.
constexpr int kExpTerms = 40;
constexpr int kLnTerms = 79;

// Length of the eigensolver's work array in MATAVEG.
constexpr int kAvegWork = 15000;

// Element (i, j) of an array with leading dimension ld (1-based).
inline double& at(double* a, int ld, int i, int j) {
  return a[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld)];
}

// The ld x ld identity.
void set_identity(int ld, double* a) {
  std::fill(a, a + std::size_t(ld) * std::size_t(ld), 0.0);
  for (int i = 1; i <= ld; ++i) at(a, ld, i, i) = 1.0;
}

// Rows n + 1..ld of the first n columns set to 0.
void clear_lower_rows(int n, int ld, double* a) {
  for (int j = 1; j <= n; ++j)
    for (int i = n + 1; i <= ld; ++i) at(a, ld, i, j) = 0.0;
}

// The first n columns (all ld rows) of a copied to b.
void copy_columns(int n, int ld, const double* a, double* b) {
  std::copy(a, a + std::size_t(ld) * std::size_t(n), b);
}

}  // namespace

void EXPMTX(int n, int ld, double* r, double* e, double* t, double* w) {
  set_identity(ld, e);
  set_identity(ld, t);
  std::fill(w, w + std::size_t(ld) * std::size_t(ld), 0.0);
  if (n <= 0) return;
  clear_lower_rows(n, ld, r);

  // t runs through R^j, c through 1/j!; no convergence test: the angles that
  // reach here are capped, so 40 terms are far past rounding.
  double c = 1.0, k = 1.0;
  for (int term = 1; term <= kExpTerms; ++term) {
    c = c / k;
    SGEMM("n", "n", n, n, n, 1.0, t, ld, r, ld, 0.0, w, ld);
    copy_columns(n, ld, w, t);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= ld; ++i) at(e, ld, i, j) += c * at(t, ld, i, j);
    k += 1.0;
  }
  copy_columns(n, ld, e, r);
}

void LNMTX(int n, int ld, double* a, double* t, double* e, double* w) {
  if (n <= 0) return;
  // X = A - I stays in a until the end.
  for (int i = 1; i <= n; ++i) at(a, ld, i, i) -= 1.0;
  clear_lower_rows(n, ld, a);
  copy_columns(n, ld, a, t);
  copy_columns(n, ld, a, e);

  // t runs through (-1)^(j+1) X^j; converges only for X of norm below 1.
  double k = 2.0;
  for (int term = 1; term <= kLnTerms; ++term) {
    SGEMM("n", "n", n, n, n, -1.0, t, ld, a, ld, 0.0, w, ld);
    copy_columns(n, ld, w, t);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= ld; ++i) at(e, ld, i, j) += at(t, ld, i, j) / k;
    k += 1.0;
  }
  copy_columns(n, ld, e, a);
}

void MATRORD(int ld, int m, int n, double* a, double* b, double* s, std::int32_t* indx) {
  const int io = iout.iout;
  // Key: minus the weight in rows 1..m, plus a small rising term so that
  // of two columns of nearly equal weight the earlier one comes first.
  for (int j = 1; j <= n; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= m; ++i) sum += at(a, ld, i, j) * at(a, ld, i, j);
    s[j - 1] = -sum + sp(0.01) * j;
  }
  fio::lwrite(io, " Overlaps ");
  fio::fwrite(io, "(6f12.6)", View1<double>(s, n));
  if (n <= 0) {
    fio::lwrite(io, " Reorder by overlap ");
    fio::fwrite(io, "(16i5)", View1<std::int32_t>(indx, 0));
    return;
  }
  INDEXX(n, s, indx);
  fio::lwrite(io, " Reorder by overlap ");
  fio::fwrite(io, "(16i5)", View1<std::int32_t>(indx, n));
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) at(b, ld, i, j) = at(a, ld, i, indx[j - 1]);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) at(a, ld, i, j) = at(b, ld, i, j);
}

void MATAVEG(int ld, int m, int n, double* a, double* b, double* w, double* work) {
  const int io = iout.iout;
  const bool print = kwopts.ip(143) >= 2;

  // Negative weights rising with k: the earlier vectors weigh more and their
  // directions get the most negative eigenvalues.
  for (int k = 1; k <= m; ++k) w[k - 1] = sp(0.01) * k - 1.0;

  for (int l = 1; l <= n; ++l)
    for (int i = 1; i <= n; ++i) {
      double sum = 0.0;
      for (int k = 1; k <= m; ++k) sum += at(a, ld, i, k) * at(a, ld, l, k) * w[k - 1];
      at(b, ld, i, l) = sum;
    }

  const double scale = kwopts.opt(136) > sp(1.0e-4) ? kwopts.opt(136) : 1.0;
  if (print) fio::lwrite(io, " Mat_Aveg scale for old Orbs ", scale);

  // The previous vectors are the unit vectors e_k; only those of the n-space
  // exist, so at most n of them enter.
  const int mold = std::min(m, n);
  for (int k = 1; k <= mold; ++k) at(b, ld, k, k) += scale * w[k - 1];

  if (print) {
    fio::lwrite(io, " Diagonal for Mat_Aveg", m, n);
    fio::Items d;
    for (int k = 1; k <= n; ++k) d.add(at(b, ld, k, k));
    fio::write(io, "(6f12.6)", d);
  }

  int info = 0;  // not examined: the vectors are used as they come
  OSSYEV("mat_aveg", n, b, ld, w, work, kAvegWork, info);

  if (print) {
    fio::lwrite(io, " Eigenvalue for Mat_Aveg", m, n);
    fio::fwrite(io, "(6f12.6)", View1<double>(w, n));
  }

  for (int i = 1; i <= n; ++i)
    if (at(b, ld, i, i) < 0.0)
      for (int l = 1; l <= n; ++l) at(b, ld, l, i) = -at(b, ld, l, i);

  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) at(a, ld, i, j) = at(b, ld, i, j);
}

void SETDOAV(int& idoav, int iter) {
  idoav = 0;
  if (kw93.iteravg > 0) {
    if (kw93.iteravg == 1)
      idoav = 1;
    else if (iter % kw93.iteravg == 1)
      idoav = 1;
  }
  if (iter < kw93.istavg) idoav = 1;
  if (kw93.iavgoff != 0) idoav = 0;
}
