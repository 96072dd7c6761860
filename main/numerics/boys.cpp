// Boys-function tables through the incomplete gamma function.
#include "main/numerics/boys.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"

// Tabulates F_m(T) on the grid T = (npt - i) / i, from infinity at row 0 down to zero at row npt.
// FNU works out each grid entry on its own through GAMM, which picks GSERU or GCFU by the size of
// x; FNUOLD finds one order per row and recurses to the others. Both finish with fill_limits,
// because their loops skip the rows where T is infinite or zero. FNU leaves its order tables in
// the shared fnutab, which FNUOLD does not touch.
fnutab_blk fnutab;

namespace {

constexpr int kItmax = 100;
constexpr int kMaxOrders = plimit::lmx;
constexpr int kMaxRows = 10000;

// Convergence tolerance of the series and the continued fraction.
const double kEps = sp(1.0e-12);

// Element (i, k) of a table with rows 0..npt+1: f points at (0, 1).
inline double& at(double* f, int npt, int i, int k) {
  // Only the row is checked, so k must stay within the caller's columns. With npt = 4 a column
  // takes 6 places and (2, 3) is f[14].
  VYR_BOUNDS("fnu table row", (long long)i, 0LL, (long long)npt + 1);
  return f[std::ptrdiff_t(k - 1) * (npt + 2) + i];
}

// Row 0 (the scaled limit Gamma(m + 1/2)/2) and rows npt, npt + 1 (T = 0).
void fill_limits(double* f, int npt, int nnu, double sqpi) {
  at(f, npt, 0, 1) = sqpi / 2.0;
  for (int k = 2; k <= nnu; ++k) at(f, npt, 0, k) = (k - 1.5) * at(f, npt, 0, k - 1);
  for (int k = 1; k <= nnu; ++k) {
    const double v = 1.0 / (2 * k - 1);
    at(f, npt, npt, k) = v;
    at(f, npt, npt + 1, k) = v;
  }
}

}  // namespace

// Sums x^n / (a (a + 1) ... (a + n)), each term made from the one before, then multiplies by x^a
// exp(-x). For a = 0.5, x = 1 the terms run 2, 1.3333, 0.5333 and the result tends to 1.4936 =
// sqrt(pi) erf(1).
void GSERU(double& res, double a, double x) {
  if (x <= 0.0) {
    if (x < 0.0) {
      fio::lwrite(iout.iout, " GSERU : X < 0", x);
      plain_stop();
    }
    res = 0.0;
    return;
  }
  double ap = a;
  double sum = 1.0 / a;
  double del = sum;
  bool converged = false;
  for (int n = 1; n <= kItmax; ++n) {
    ap += 1.0;
    del = del * x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * kEps) {
      converged = true;
      break;
    }
  }
  if (!converged) {
    fio::lwrite(iout.iout, " GSERU : A too large, ITMAX too small ", a, kItmax);
    plain_stop();
  }
  res = sum * std::exp(-x + a * std::log(x));
}

void GCFU(double& res, double a, double x) {
  double gold = 0.0, a0 = 1.0, a1 = x, b0 = 0.0, b1 = 1.0, fac = 1.0, g = 0.0;
  bool converged = false;
  for (int n = 1; n <= kItmax; ++n) {
    const double an = n;
    const double ana = an - a;
    a0 = (a1 + a0 * ana) * fac;
    b0 = (b1 + b0 * ana) * fac;
    const double anf = an * fac;
    a1 = x * a0 + anf * a1;
    b1 = x * b0 + anf * b1;
    // Scaling by 1 / a1 keeps the recurrences in range without changing the ratio g. A zero a1
    // keeps the old fac and skips the test for this pass.
    if (a1 != 0.0) {
      fac = 1.0 / a1;
      g = b1 * fac;
      if (std::fabs((g - gold) / g) < kEps) {
        converged = true;
        break;
      }
      gold = g;
    }
  }
  if (!converged) {
    fio::lwrite(iout.iout, " GCFU : A too large, ITMAX too small ", a, kItmax);
    plain_stop();
  }
  res = std::exp(-x + a * std::log(x)) * g;
}

void GAMM(double& res, double a, double x, double gam) {
  // Below a + 1 each factor x / (a + n) in GSERU is under 1, so its terms shrink from the start.
  // Only the other branch uses gam, which must then be Gamma(a).
  if (x < a + 1.0) {
    GSERU(res, a, x);
  } else {
    double gcf = 0.0;
    GCFU(gcf, a, x);
    res = gam - gcf;
  }
}

void FNU(double* f, int npt, int nnu) {
  // The order tables hold lmx orders; more would run past them.
  if (nnu > kMaxOrders) {
    GIVEUP();
    fio::lwrite(iout.iout, "fnu: nu too large for lmx.");
    SPLAT();
  }
  const double pi = 4.0 * std::atan(1.0);
  const double sqpi = std::sqrt(pi);
  if (nnu >= 1) {
    fnutab.gamnu(1) = sqpi;
    fnutab.anu(1) = 0.5;
  }
  for (int k = 2; k <= nnu; ++k) {
    fnutab.gamnu(k) = (k - 1.5) * fnutab.gamnu(k - 1);
    fnutab.anu(k) = k - 0.5;
  }
  for (int i = 1; i <= npt - 1; ++i) {
    const double t = double(npt - i) / double(i);
    // For T >= 1, r is 1 and s stays 1/2, which leaves the scaled form. For T < 1, s becomes T^-(m
    // + 1/2) / 2: npt = 4, i = 3 gives T = 1/3, r = 3 and s = 0.866, then 2.598.
    const double r = 1.0 / std::min(t, 1.0);
    double s = std::sqrt(r) / 2.0;
    for (int k = 1; k <= nnu; ++k) {
      GAMM(fnutab.gamrow(k), fnutab.anu(k), t, fnutab.gamnu(k));
      at(f, npt, i, k) = s * fnutab.gamrow(k);
      s *= r;
    }
  }
  fill_limits(f, npt, nnu, sqpi);
}

void FNUOLD(double* f, int npt, int nnu) {
  if (nnu > kMaxOrders) {
    GIVEUP();
    fio::lwrite(iout.iout, "fnu: nu too large for lmx.");
    SPLAT();
  }
  if (npt > kMaxRows) {
    GIVEUP();
    fio::lwrite(iout.iout, "fnu: table larger than largest allowed.");
    SPLAT();
  }
  // Abramowitz and Stegun 7.1.26, coefficients in single precision.
  const double p = sp(0.3275911);
  const double c1 = sp(0.254829592), c2 = sp(-0.284496736), c3 = sp(1.421413741),
               c4 = sp(-1.453152027), c5 = sp(1.061405429);
  const double pi = 4.0 * std::atan(1.0);
  const double sqpi = std::sqrt(pi);
  const int mtop = nnu - 1 + 9;  // start of the downward recursion
  for (int i = 1; i <= npt - 1; ++i) {
    const double t = double(npt - i) / double(i);
    const double et = std::exp(-t);
    if (nnu < 1) break;
    // At T = 1 the scaled and plain forms are equal, so either branch would fit the table layout
    // there.
    if (t >= 1.0) {
      // Scaled values G_m = F_m(T) T^(m+1/2) = gamma(m+1/2, T)/2, upward:
      // G_(m+1) = (m + 1/2) G_m - T^(m+1/2) exp(-T)/2.
      const double x = std::sqrt(t);
      const double u = 1.0 / (1.0 + p * x);
      const double erfx = 1.0 - ((((c5 * u + c4) * u + c3) * u + c2) * u + c1) * u * et;
      double g = sqpi / 2.0 * erfx;
      double tp = x * et / 2.0;
      at(f, npt, i, 1) = g;
      for (int k = 2; k <= nnu; ++k) {
        g = (k - 1.5) * g - tp;
        tp *= t;
        at(f, npt, i, k) = g;
      }
    } else {
      // F_m(T) = (2T F_(m+1)(T) + exp(-T)) / (2m + 1), downward from the
      // leading term of the series at order mtop.
      double fm = et / (2 * mtop + 1);
      // Orders from nnu up only damp the error of the starting guess and are not stored: nnu = 3
      // starts at m = 11 and keeps m = 2, 1, 0.
      for (int m = mtop - 1; m >= 0; --m) {
        fm = (2.0 * t * fm + et) / (2 * m + 1);
        if (m < nnu) at(f, npt, i, m + 1) = fm;
      }
    }
  }
  fill_limits(f, npt, nnu, sqpi);

  if (kwopts.ip(148) >= 2) {
    const int iout_ = iout.iout;
    fio::lwrite(iout_, " Fnu table check");
    fio::Items row0;
    for (int k = 1; k <= nnu; ++k) row0.add(at(f, npt, 0, k));
    fio::write_list(iout_, row0);
    fio::lwrite(iout_, " above should match these:");
    double gh = sqpi / 2.0;
    // Lists nine orders whatever nnu is; the first number belongs to row 0, the second to the T =
    // 0 rows.
    for (int k = 1; k <= 9; ++k) {
      if (k > 1) gh *= (k - 1.5);
      fio::lwrite(iout_, gh, 1.0 / (2 * k - 1));
    }
  }
}
