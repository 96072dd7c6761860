// Coordinate-list routines: the adders of Cartesian, stretch, bend, torsion
// and wag coordinates, and the bend and torsion values of a Cartesian array.
//
// The adders store each coordinate under one atom order (the key that the
// duplicate weeding and the constraint lookup compare) and measure their
// angles on the current geometry. They never stop the run: a full list or a
// rejected coordinate is a code in ierr, and the list is then unchanged.
#include "main/coords/coords.hpp"

#include <algorithm>
#include <cmath>

#include "main/blocks/all.hpp"
#include "main/numerics/geomval.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

// Print level of the coordinate adders' trace lines.
bool trace() { return kwopts.ip(70) >= 4; }

// Writes entry n+1 of the list and counts it.
void append(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int kind, int a1, int a2, int a3, int a4) {
  View1<std::int32_t> ty(izty, mx);
  View2<std::int32_t> at(iz, mx, 4);
  ++n;
  ty(n) = kind;
  at(n, 1) = a1;
  at(n, 2) = a2;
  at(n, 3) = a3;
  at(n, 4) = a4;
}

// A proper bend: strictly between tol and pi - tol.
bool proper(double theta, double tol) { return tol < theta && theta < mathcon.pi - tol; }

void bend_line(const char* tag, int count, int i, int j, int k, double theta, double tol) {
  fio::fwrite(iout.iout, "(a,i4,' : ',3i4,'     : ',f6.3,'       (',f6.3,' )')", tag, count, i, j, k, theta,
              tol);
}

}  // namespace

void ADDCART(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int iat, int& ierr) {
  if (n + 2 >= mx) {  // fewer than three free entries
    ierr = 1;
    return;
  }
  for (int kind = 7; kind <= 9; ++kind) append(izty, iz, mx, n, kind, iat, 0, 0, 0);
  ierr = 0;
}

void ADDBON(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int i, int j, int& ierr) {
  if (n >= mx) {
    ierr = 1;
    return;
  }
  append(izty, iz, mx, n, 1, std::min(i, j), std::max(i, j), 0, 0);
  ierr = 0;
}

void ADDANG(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int i, int j, int k, double tol, int& ierr) {
  double theta = 0.0;
  THVAL(j, i, k, theta);
  const bool bend = proper(theta, tol);
  // A proper bend needs one free entry, a linear bend two.
  if (n >= mx || (!bend && n + 1 >= mx)) {
    ierr = bend ? 2 : 1;
    if (trace())
      fio::fwrite(iout.iout, "('badang     : ',3i4,'     : ',f6.3,'       (',f6.3,' )')", i, j, k, theta, tol);
    return;
  }
  const int lo = std::min(i, k), hi = std::max(i, k);
  if (bend) {
    append(izty, iz, mx, n, 2, lo, j, hi, 0);
    ierr = 0;
    if (trace()) bend_line("addang", n, i, j, k, theta, tol);
    return;
  }
  append(izty, iz, mx, n, 5, lo, j, hi, 0);
  if (trace()) bend_line("addlb1", n, i, j, k, theta, tol);
  append(izty, iz, mx, n, 6, lo, j, hi, 0);
  if (trace()) bend_line("addlb2", n, i, j, k, theta, tol);
  ierr = -1;
}

void ADDTOR(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int i, int j, int k, int l, double tol,
            int& ierr) {
  if (n >= mx) {
    ierr = 1;
    return;
  }
  double th1 = 0.0, th2 = 0.0;
  THVAL(j, i, k, th1);
  THVAL(k, j, l, th2);
  if (!proper(th1, tol) || !proper(th2, tol)) {
    ierr = 2;
    if (trace())
      fio::fwrite(iout.iout, "('badtor     : ',4i4,' : ',2f6.3,' (',f6.3,' )')", i, j, k, l, th1, th2, tol);
    return;
  }
  // Ends and middle sorted separately; when they were in opposite order the
  // stored torsion is the requested one with its sign reversed.
  append(izty, iz, mx, n, 3, std::min(i, l), std::min(j, k), std::max(j, k), std::max(i, l));
  ierr = 0;
  if (trace())
    fio::fwrite(iout.iout, "('addtor',i4,' : ',4i4,' : ',2f6.3,' (',f6.3,' )')", n, i, j, k, l, th1, th2, tol);
}

void ADDWAG(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int i, int j, int k, int l, double tol,
            int& ierr) {
  if (n >= mx) {
    ierr = 1;
    return;
  }
  // The three angles at the central atom i.
  double a1 = 0.0, a2 = 0.0, a3 = 0.0;
  THVAL(i, j, k, a1);
  THVAL(i, j, l, a2);
  THVAL(i, k, l, a3);
  const double half = 0.5 * mathcon.pi;
  const bool ok = std::abs(a3 - half) >= tol && tol < a1 && a1 < mathcon.pi - tol && std::abs(a2 - half) >= tol;
  if (!ok) {
    ierr = 2;
    if (trace()) fio::fwrite(iout.iout, "('badwag     : ',4i4,' : ',f6.3,6x,' (',f6.3,' )')", i, j, k, l, a1, tol);
    return;
  }
  append(izty, iz, mx, n, 4, i, j, k, l);
  ierr = 0;
  if (trace()) fio::fwrite(iout.iout, "('addwag',i4,' : ',4i4,' : ',f6.3,6x,' (',f6.3,' )')", n, i, j, k, l, a1, tol);
}

void GETANG(const double* c, int i, int j, int k, double& theta) {
  const View2<const double> x(c, 3, std::max({i, j, k}));
  double uv = 0.0, uu = 0.0, vv = 0.0;
  for (int m = 1; m <= 3; ++m) {
    const double u = x(m, i) - x(m, j), v = x(m, k) - x(m, j);
    uv += u * v;
    uu += u * u;
    vv += v * v;
  }
  const double cs = std::clamp(uv / (std::sqrt(uu) * std::sqrt(vv)), -1.0, 1.0);
  theta = std::acos(cs);
}

void GETTOR(const double* c, int i, int j, int k, int l, double& tau) {
  const View2<const double> x(c, 3, std::max({i, j, k, l}));
  double w[3], u[3], v[3];
  for (int m = 1; m <= 3; ++m) {
    w[m - 1] = x(m, k) - x(m, j);
    u[m - 1] = x(m, i) - x(m, j);
    v[m - 1] = x(m, l) - x(m, k);
  }
  const auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  // The parts of the two end bonds perpendicular to the axis j->k.
  const double d = dot(w, w);
  const double fu = dot(u, w) / d, fv = dot(v, w) / d;
  for (int m = 0; m < 3; ++m) {
    u[m] -= fu * w[m];
    v[m] -= fv * w[m];
  }
  const double cs = dot(u, v) / (std::sqrt(dot(u, u)) * std::sqrt(dot(v, v)));
  double s = std::sqrt(std::abs(1.0 - cs * cs));
  const double uxv[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  if (dot(w, uxv) < 0.0) s = -s;
  tau = std::atan2(s, cs);
}
