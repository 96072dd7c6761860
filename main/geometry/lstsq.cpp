// Levenberg-Marquardt fit: the step driver, the normal equations, the
// Gauss-Jordan solver and the reordering of the covariance matrix.
#include "main/geometry/lstsq.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// State of the fit in progress, kept between the calls of MRQMIN.
struct FitState {
  // Holds all ma values because the model is called with the full set. Only the fitted entries are
  // rewritten at each step, so the fixed ones keep the values that a had when the fit started.
  std::vector<double> trial;  // trial parameters (all ma)
  // Serves twice in one call: first as right-hand side and solution of GAUSSJ, then as the beta
  // that MRQCOF builds at the trial point.
  std::vector<double> da;     // step of the fitted parameters
  double ochisq = 0.0;        // chi-square of the best point so far
};
FitState fit;

bool tracing() { return kwopts.ip(70) >= 5; }

// Rows of ten values, for the trace of the normal equations.
void console_values(const double* v, int n) {
  if (n <= 0) return;
  std::vector<double> row(static_cast<std::size_t>(n));
  std::copy_n(v, n, row.begin());
  for (const std::string& line : fio::format("(2x,10f12.6)", fio::Items(row))) fio::console_line(line);
}

[[noreturn]] void improper_lista(const std::int32_t* lista, int ma) {
  GIVEUP();
  fio::lwrite(iout.iout, "mrqmin found improper permutation in lista");
  if (ma > 0) fio::fwrite(iout.iout, "(15i4)", std::vector<std::int32_t>(lista, lista + ma));
  SPLAT();
}

[[noreturn]] void singular() {
  GIVEUP();
  fio::lwrite(iout.iout, "singular matrix passed to gaussj");
  SPLAT();
}

// Appends the parameters missing from lista(1..mfit) in increasing order.
// Every number 1..ma must occur there at most once, and nothing else; the
// list is never written past lista(ma).
void complete_lista(std::int32_t* lista, int ma, int mfit) {
  if (mfit < 0 || mfit > ma) improper_lista(lista, ma);
  View1<std::int32_t> l(lista, ma);
  // kk is the next free slot. With ma = 4 and lista = 3, 1, the missing 2 and 4 go to slots 3 and
  // 4 and kk ends at 5. With lista = 3, 3, three numbers are missing for two slots, so overflow is
  // set.
  int kk = mfit + 1;
  bool overflow = false;
  for (int j = 1; j <= ma; ++j) {
    int hits = 0;
    for (int k = 1; k <= mfit; ++k)
      if (l(k) == j) ++hits;
    if (hits != 0) continue;
    if (kk <= ma)
      l(kk) = j;
    else
      overflow = true;
    ++kk;
  }
  // kk reaches ma + 1 only when exactly ma - mfit numbers were missing, which means that the given
  // entries are distinct and lie within 1..ma.
  if (overflow || kk != ma + 1) improper_lista(lista, ma);
}

}  // namespace

void MRQMIN(const double* x, const double* y, const double* sig, int ndata, double* a, int ma,
            std::int32_t* lista, int mfit, double* covar, double* alpha, double* beta, int nca,
            double& chisq, LsqModel funcs, double& alamda) {
  View1<double> av(a, ma);
  View1<std::int32_t> l(lista, ma);
  View2<double> cv(covar, nca, nca);
  View2<double> al(alpha, nca, nca);
  View1<double> be(beta, mfit);

  // The starting call must come first: it fills alpha, beta and the saved chi-square, which later
  // calls use without recomputing them.
  if (alamda < 0.0) {
    complete_lista(lista, ma, mfit);
    alamda = sp(0.01);
    MRQCOF(x, y, sig, ndata, a, ma, lista, mfit, alpha, beta, nca, chisq, funcs);
    fit.ochisq = chisq;
    fit.trial.assign(a, a + ma);
    fit.da.assign(std::size_t(mfit > 0 ? mfit : 0), 0.0);
  }
  // The step vector is GAUSSJ's right-hand side: rows 1..mfit of one column.
  if (int(fit.da.size()) < mfit) fit.da.resize(std::size_t(mfit), 0.0);
  if (int(fit.trial.size()) < ma) fit.trial.resize(std::size_t(ma), 0.0);
  View1<double> da(fit.da.data(), mfit);
  View1<double> trial(fit.trial.data(), ma);

  // The damped matrix is built in covar so that alpha stays undamped for another try. With alamda
  // = 0.01, a diagonal element of 4 becomes 4.04; with 0 the matrix is plain alpha, whose inverse
  // is the covariance block.
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= mfit; ++k) cv(j, k) = al(j, k);
    cv(j, j) = al(j, j) * (1.0 + alamda);
    da(j) = be(j);
  }
  if (tracing()) {
    fio::console_line("ALPHA*(1+alamda)");
    std::vector<double> row(std::size_t(mfit > 0 ? mfit : 0));
    for (int j = 1; j <= mfit; ++j) {
      for (int k = 1; k <= mfit; ++k) row[std::size_t(k - 1)] = cv(j, k);
      console_values(row.data(), mfit);
    }
    fio::console_line("BETA");
    console_values(beta, mfit);
  }
  GAUSSJ(covar, mfit, nca, fit.da.data(), 1, 1);
  if (tracing()) {
    fio::console_line("DA");
    console_values(fit.da.data(), mfit);
  }
  if (alamda == 0.0) {
    COVSRT(covar, nca, ma, lista, mfit);
    return;
  }

  // The trial point must be formed before the next call, which overwrites da.
  for (int j = 1; j <= mfit; ++j) trial(l(j)) = av(l(j)) + da(j);
  // covar and da now receive the normal equations of the trial point, so after an ordinary step
  // covar is not a covariance matrix.
  MRQCOF(x, y, sig, ndata, fit.trial.data(), ma, lista, mfit, covar, fit.da.data(), nca, chisq,
         funcs);
  // An equal chi-square, or a NaN, counts as a failed step.
  if (chisq < fit.ochisq) {
    alamda *= sp(0.1);
    fit.ochisq = chisq;
    // Taking over the trial point's equations along with its parameters spares the next call an
    // evaluation at the new a.
    for (int j = 1; j <= mfit; ++j) {
      for (int k = 1; k <= mfit; ++k) al(j, k) = cv(j, k);
      be(j) = da(j);
      av(l(j)) = trial(l(j));
    }
  } else {
    // alpha and beta still describe the unchanged a, so the next call solves the same equations
    // with stronger damping, for example a diagonal factor of 1.1 after 1.01.
    alamda *= 10.0;
    chisq = fit.ochisq;
  }
}

void MRQCOF(const double* x, const double* y, const double* sig, int ndata, const double* a,
            int ma, const std::int32_t* lista, int mfit, double* alpha, double* beta, int nca,
            double& chisq, LsqModel funcs) {
  View1<const double> yv(y, ndata), sv(sig, ndata), av(a, ma);
  View1<const std::int32_t> l(lista, ma);
  View2<double> al(alpha, nca, nca);
  View1<double> be(beta, mfit);
  std::vector<double> dyda_store(std::size_t(ma > 0 ? ma : 0), 0.0);
  View1<double> dyda(dyda_store.data(), ma);
  const bool trace = tracing();
  const int u = iout.iout;

  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= j; ++k) al(j, k) = 0.0;
    be(j) = 0.0;
  }
  chisq = 0.0;
  if (trace) {
    fio::lwrite(u, " mrqcof");
    fio::lwrite(u, "parameters:", std::vector<double>(a, a + (ma > 0 ? ma : 0)));
    std::vector<double> active;
    for (int j = 1; j <= mfit; ++j) active.push_back(av(l(j)));
    fio::lwrite(u, "parameters (active):", active);
  }
  for (int i = 1; i <= ndata; ++i) {
    double ymod = 0.0;
    // dyda is not cleared between points, so the model has to set the derivative of every fitted
    // parameter each time.
    funcs(x, a, i, ymod, dyda_store.data(), ma);
    // sig must be nonzero. A sig of 0.5 gives weight 4, and a residual of 0.1 then adds 0.04 to
    // chisq.
    const double w = 1.0 / (sv(i) * sv(i));
    const double dy = yv(i) - ymod;
    // Only the lower triangle is summed. Derivatives 2 and 3 with weight 4 add 16 to al(1,1), 24
    // to al(2,1) and 36 to al(2,2).
    for (int j = 1; j <= mfit; ++j) {
      const double t = dyda(l(j)) * w;
      for (int k = 1; k <= j; ++k) al(j, k) += t * dyda(l(k));
      be(j) += dy * t;
    }
    chisq += dy * dy * w;
    if (trace) {
      fio::lwrite(u, "**** ix:", i, "  yi: ", yv(i), " ycalc:", ymod, "  err:", dy, "  sig:", sv(i));
      fio::lwrite(u, dyda_store);
    }
  }
  // GAUSSJ searches and updates the full matrix, so the upper triangle has to be filled in as
  // well.
  for (int j = 2; j <= mfit; ++j)
    for (int k = 1; k < j; ++k) al(k, j) = al(j, k);
  if (trace) fio::lwrite(u, " chisq: ", chisq);
}

void GAUSSJ(double* a, int n, int np, double* b, int m, int mp) {
  if (n > kGaussjMax || n > np) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", " problem too big for gaussj");
    fio::fwrite(iout.iout, "(a,2i4)", " n > nmax :", n, kGaussjMax);
    SPLAT();
  }
  // A fit with no free parameters arrives here with n = 0 and has nothing to solve.
  if (n <= 0) return;
  View2<double> av(a, np, np);
  View2<double> bv(b, np, mp);
  // ipiv marks the columns already used as pivots; indxr and indxc record each interchange for the
  // final unscrambling. The extra element lets the indices start at 1.
  std::vector<int> ipiv(std::size_t(n) + 1, 0), indxr(std::size_t(n) + 1, 0),
      indxc(std::size_t(n) + 1, 0);

  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    int irow = 0, icol = 0;
    for (int j = 1; j <= n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (ipiv[k] == 0) {
          // With >= an all-zero remainder still yields a position, and the zero-pivot test below
          // then reports it as singular.
          if (std::fabs(av(j, k)) >= big) {
            big = std::fabs(av(j, k));
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          singular();
        }
      }
    }
    // No comparable element left (all of them NaN): no pivot.
    if (icol == 0) singular();
    ++ipiv[icol];
    // Swapping rows brings the pivot onto the diagonal; the right-hand sides must move with them.
    if (irow != icol) {
      for (int c = 1; c <= n; ++c) std::swap(av(irow, c), av(icol, c));
      for (int c = 1; c <= m; ++c) std::swap(bv(irow, c), bv(icol, c));
    }
    indxr[i] = irow;
    indxc[i] = icol;
    if (av(icol, icol) == 0.0) singular();
    const double pivinv = 1.0 / av(icol, icol);
    // Putting 1 here before scaling leaves the inverse's element in place of the pivot: a 1 x 1
    // system with 4 and right-hand side 8 becomes 0.25 and 2.
    av(icol, icol) = 1.0;
    for (int c = 1; c <= n; ++c) av(icol, c) *= pivinv;
    for (int c = 1; c <= m; ++c) bv(icol, c) *= pivinv;
    for (int r = 1; r <= n; ++r) {
      if (r == icol) continue;
      // The factor is saved before its element is zeroed, because that element then collects its
      // part of the inverse.
      const double dum = av(r, icol);
      av(r, icol) = 0.0;
      for (int c = 1; c <= n; ++c) av(r, c) -= av(icol, c) * dum;
      for (int c = 1; c <= m; ++c) bv(r, c) -= bv(icol, c) * dum;
    }
  }
  // Row swaps of the matrix appear as column swaps in its inverse, so they are undone last to
  // first. The solutions in b are already in order.
  for (int k = n; k >= 1; --k) {
    if (indxr[k] == indxc[k]) continue;
    for (int r = 1; r <= n; ++r) std::swap(av(r, indxr[k]), av(r, indxc[k]));
  }
}

void COVSRT(double* covar, int nca, int ma, const std::int32_t* lista, int mfit) {
  View2<double> cv(covar, nca, nca);
  View1<const std::int32_t> l(lista, ma);
  // The copy is needed because the block lies inside covar, which is cleared before the values are
  // spread out.
  std::vector<double> block(std::size_t(mfit > 0 ? mfit : 0) * std::size_t(mfit > 0 ? mfit : 0));
  for (int k = 1; k <= mfit; ++k)
    for (int j = 1; j <= mfit; ++j) block[std::size_t(j - 1) + std::size_t(k - 1) * std::size_t(mfit)] = cv(j, k);
  for (int k = 1; k <= ma; ++k)
    for (int j = 1; j <= ma; ++j) cv(j, k) = 0.0;
  // The upper triangle and the diagonal of the block carry the values; both
  // triangles of the result get them.
  for (int k = 1; k <= mfit; ++k)
    for (int j = 1; j <= mfit; ++j) {
      const int r = std::min(j, k), c = std::max(j, k);
      // With ma = 3 and lista = 3, 1, block element (1,1) goes to (3,3), (2,2) to (1,1), and (1,2)
      // to both (3,1) and (1,3); row and column 2 stay zero.
      cv(l(j), l(k)) = block[std::size_t(r - 1) + std::size_t(c - 1) * std::size_t(mfit)];
    }
}
