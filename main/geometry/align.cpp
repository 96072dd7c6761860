// Alignment of geometries: the first guess from the pseudo-moment axes
// (UNROTMOL), the least-squares fit of z-y-z Euler angles and a translation
// (BESTROT with the model ROTFUNC and the Levenberg-Marquardt step), and the
// rotation helpers.
#include "main/geometry/align.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/geometry/lstsq.hpp"
#include "main/numerics/geomval.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// Steps after which BESTROT gives up waiting for a quiet chi-square.
constexpr int kMaxFitSteps = 1000;
// An angle whose weighted squared derivatives, summed over the data, are no
// more than this part of the largest such sum is one no data point depends
// on (beyond rounding).
constexpr double kNullDerivative = 1e-20;

// Column-major 3 x 3, 1-based.
inline double& el(double* r, int i, int j) { return r[(i - 1) + 3 * (j - 1)]; }
inline double el(const double* r, int i, int j) { return r[(i - 1) + 3 * (j - 1)]; }

void identity(double* r) {
  for (int k = 0; k < 9; ++k) r[k] = (k % 4 == 0) ? 1.0 : 0.0;
}

// What the model keeps between its calls: the rotation of the current
// parameters and its derivatives, the centre the moving geometry turns
// about (set by ALIGNMOL), the shifted centre, and the rotated vectors of
// the last atom.
struct ModelState {
  double rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double dr[3][9] = {};
  double c2[3] = {};
  double shifted[3] = {};
  int last = 0;
  double q0[3] = {};
  double q[3][3] = {};  // q[j] = dR_j^T v
};
ModelState model;

// The centre of mass of a coordinate table.
void centre(const XyzTable& xyz, double* c) { GETCOM(c[0], c[1], c[2], xyz.data()); }

// R^T (x(k) - from) + to.
void turn_back(const double* rot, const XyzTable& xyz, int k, const double* from, const double* to, double* out) {
  double v[3];
  for (int c = 1; c <= 3; ++c) v[c - 1] = xyz(k, c) - from[c - 1];
  for (int r = 1; r <= 3; ++r) {
    double s = 0.0;
    for (int c = 1; c <= 3; ++c) s += el(rot, c, r) * v[c - 1];
    out[r - 1] = s + to[r - 1];
  }
}

// The alignment trace goes to the console and the output file alike.
void trace_line(const std::string& line) {
  fio::console_line(line);
  fio::write_record(iout.iout, line);
}
void trace(std::string_view layout, const fio::Items& items) {
  for (const std::string& line : fio::format(layout, items)) trace_line(line);
}
void trace_atoms(std::string_view title, int natom, const XyzTable& xyz) {
  trace_line(std::string(title));
  for (int k = 1; k <= natom; ++k) trace("(i4,2x,3f18.9)", fio::Items(k, xyz(k, 1), xyz(k, 2), xyz(k, 3)));
}
void trace_rot(std::string_view title, const double* rot) {
  trace_line(std::string(title));
  for (int i = 1; i <= 3; ++i) trace("(6x,3f18.9)", fio::Items(el(rot, i, 1), el(rot, i, 2), el(rot, i, 3)));
}
// Root mean square over the atoms of the distance between a and b.
double rms_difference(int natom, const XyzTable& a, const XyzTable& b) {
  double s = 0.0;
  for (int k = 1; k <= natom; ++k)
    for (int c = 1; c <= 3; ++c) s += (a(k, c) - b(k, c)) * (a(k, c) - b(k, c));
  return std::sqrt(s / natom);
}

}  // namespace

void ALIGNMOL(const XyzTable& xyz1, XyzTable& xyz2, double* rot, double* t, int ifitrot, int ifittrans,
              double& chisq) {
  const int natom = molsize.natom;
  if (natom <= 1) {
    identity(rot);
    return;
  }
  std::vector<double> w(static_cast<std::size_t>(natom));
  for (int k = 1; k <= natom; ++k) w[std::size_t(k - 1)] = atprop.atmass(k) > 0.0 ? atprop.atmass(k) : 1.0;

  double c1[3], c2[3];
  centre(xyz1, c1);
  centre(xyz2, c2);
  for (int c = 0; c < 3; ++c) {
    t[c] = c1[c] - c2[c];
    model.c2[c] = c2[c];
  }

  int ident = 0;
  double rmsd = 0.0;
  UNROTMOL(xyz1, xyz2, rot, ident, rmsd);
  double eul[3];
  INVEUL(rot, eul);

  const bool tracing = kwopts.ip(70) >= 2;
  if (tracing) {
    trace_atoms("TARGET MOLECULE", natom, xyz1);
    trace_atoms("XYZ MOLECULE", natom, xyz2);
    trace_rot("UNROTMOL ROT", rot);
    XyzTable guess = xyz2;
    for (int k = 1; k <= natom; ++k) {
      double p[3];
      turn_back(rot, xyz2, k, c2, c1, p);
      for (int c = 1; c <= 3; ++c) guess(k, c) = p[c - 1];
    }
    trace_atoms("UNROTMOL ROTATED TEST MOLECULE", natom, guess);
    trace("(a,f18.9)", fio::Items("RMS difference: ", rms_difference(natom, guess, xyz1)));
    trace("(a,3f15.6)", fio::Items(" UNROTMOL Euler angles : ", eul[0], eul[1], eul[2]));
  }

  BESTROT(xyz1, xyz2, w.data(), eul, t, ifitrot, ifittrans, chisq);

  // The fitted model: x -> R^T (x - c2) + c2 + t.
  EULROT(eul, rot);
  double to[3];
  for (int c = 0; c < 3; ++c) to[c] = c2[c] + t[c];
  for (int k = 1; k <= natom; ++k) {
    double p[3];
    turn_back(rot, xyz2, k, c2, to, p);
    for (int c = 1; c <= 3; ++c) xyz2(k, c) = p[c - 1];
  }

  if (tracing) {
    trace("(a,3f15.6)", fio::Items(" FINAL Euler angles : ", eul[0], eul[1], eul[2]));
    trace_rot("FINAL ROT", rot);
    trace_atoms("FINAL ROTATED MOLECULE", natom, xyz2);
    trace("(a,f18.9)", fio::Items("RMS difference: ", rms_difference(natom, xyz2, xyz1)));
  }
}

double BESTROT(const XyzTable& xyz1, const XyzTable& xyz2, const double* w, double* eul, double* trans, int ifit1,
               int ifit2, double& chisq) {
  constexpr int ma = 6;
  const int natom = molsize.natom;
  const int ndata = 3 * natom;
  const int u = iout.iout;
  const bool tracing = kwopts.ip(70) >= 2;

  double a[ma] = {eul[0], eul[1], eul[2], trans[0], trans[1], trans[2]};

  const std::size_t nd = std::size_t(ndata > 0 ? ndata : 1);
  std::vector<double> x(nd, 0.0), y(nd, 0.0), sig(nd, 1.0);
  for (int k = 1; k <= natom; ++k) {
    const double s = 1.0 / std::sqrt(w[k - 1] + sp(1e-10));
    for (int c = 1; c <= 3; ++c) {
      const std::size_t i = std::size_t(3 * (k - 1) + c - 1);
      x[i] = xyz2(k, c);
      y[i] = xyz1(k, c);
      sig[i] = s;
    }
  }

  // The fitted parameters come first in the list: the angles, then the
  // translation (the translation first when the angles are not fitted).
  // An angle on which no data point depends would make the normal
  // equations singular: a3 when every moving atom lies on the z axis
  // through the centre (a diatomic along z), and a1 as well when a2 is 0.
  // Such an angle is held fixed, at the end of the list.
  bool active[3] = {ifit1 == 1, ifit1 == 1, ifit1 == 1};
  if (ifit1 == 1) {
    double weight[3] = {0.0, 0.0, 0.0}, dyda[ma];
    for (int i = 1; i <= ndata; ++i) {
      double ymod = 0.0;
      ROTFUNC(x.data(), a, i, ymod, dyda, ma);
      const double wi = 1.0 / (sig[std::size_t(i - 1)] * sig[std::size_t(i - 1)]);
      for (int j = 0; j < 3; ++j) weight[j] += wi * dyda[j] * dyda[j];
    }
    const double most = std::max(weight[0], std::max(weight[1], weight[2]));
    for (int j = 0; j < 3; ++j) active[j] = weight[j] > kNullDerivative * most;
  }
  std::int32_t lista[ma];
  int n = 0;
  int mfit = 0;
  if (ifit1 == 1) {
    for (int j = 0; j < 3; ++j)
      if (active[j]) lista[n++] = j + 1;
    mfit = n + (ifit2 == 1 ? 3 : 0);
    for (int j = 4; j <= 6; ++j) lista[n++] = j;
    for (int j = 0; j < 3; ++j)
      if (!active[j]) lista[n++] = j + 1;
  } else {
    const std::int32_t moved[ma] = {4, 5, 6, 1, 2, 3};
    for (int j = 0; j < ma; ++j) lista[j] = moved[j];
    mfit = ifit2 == 1 ? 3 : 0;
  }
  if (tracing)
    fio::lwrite(u, " Neuler: ", mfit, "  Indx(): ", lista[0], lista[1], lista[2], lista[3], lista[4], lista[5]);

  double covar[ma * ma] = {}, alpha[ma * ma] = {}, beta[ma] = {};
  chisq = 0.0;
  double alamda = -1.0;
  double change = 0.0;
  int quiet = 0;
  for (int step = 1;; ++step) {
    const double before = chisq;
    MRQMIN(x.data(), y.data(), sig.data(), ndata, a, ma, lista, mfit, covar, alpha, beta, ma, chisq, ROTFUNC,
           alamda);
    change = std::fabs(chisq - before) / (chisq + 1e-10);
    if (change > 1e-10)
      quiet = 0;
    else
      ++quiet;
    if (tracing) {
      fio::lwrite(u, " Iter: ", step, "   Chisq: ", chisq);
      fio::fwrite(u, "(a,3f9.5,a,3f9.5)", " Euler: ", a[0], a[1], a[2], " Trans: ", a[3], a[4], a[5]);
    }
    if (step > 1 && quiet >= 3) break;
    if (step == kMaxFitSteps) {
      fio::lwrite(u, " WARNING: bestrot did not converge in 1000 steps");
      break;
    }
  }
  for (int c = 0; c < 3; ++c) {
    eul[c] = a[c];
    trans[c] = a[3 + c];
  }
  return change;
}

// a and dyda have room for at least the six parameters (ma = 6 in BESTROT).
void ROTFUNC(const double* x, const double* a, int i, double& ymod, double* dyda, int ma) {
  const int nat3 = 3 * molsize.natom;
  if (i < 1 || i > nat3) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", " index out of bounds in rotfunc");
    fio::fwrite(iout.iout, "(a,i5,a,i5)", " ix = ", i, ",  nat3 = ", nat3);
    SPLAT();
  }
  ModelState& m = model;
  if (i == 1) {
    EULROT(a, m.rot);
    DEULROT(a, m.dr[0], m.dr[1], m.dr[2]);
    for (int c = 0; c < 3; ++c) m.shifted[c] = m.c2[c] + a[3 + c];
    m.last = 0;
  }
  const int k = (i - 1) / 3 + 1;
  const int axis = (i - 1) % 3 + 1;
  if (k != m.last) {
    double v[3];
    for (int c = 0; c < 3; ++c) v[c] = x[3 * (k - 1) + c] - m.c2[c];
    for (int r = 1; r <= 3; ++r) {
      double s0 = 0.0, s[3] = {0.0, 0.0, 0.0};
      for (int c = 1; c <= 3; ++c) {
        s0 += el(m.rot, c, r) * v[c - 1];
        for (int j = 0; j < 3; ++j) s[j] += el(m.dr[j], c, r) * v[c - 1];
      }
      m.q0[r - 1] = s0 + m.shifted[r - 1];
      for (int j = 0; j < 3; ++j) m.q[j][r - 1] = s[j];
    }
    m.last = k;
  }
  ymod = m.q0[axis - 1];
  for (int j = 0; j < 3; ++j) dyda[j] = m.q[j][axis - 1];
  for (int c = 1; c <= 3; ++c) dyda[2 + c] = c == axis ? 1.0 : 0.0;
  for (int j = 6; j < ma; ++j) dyda[j] = 0.0;
}

void EULROT(const double* eul, double* rot) {
  const double c1 = std::cos(eul[0]), s1 = std::sin(eul[0]);
  const double c2 = std::cos(eul[1]), s2 = std::sin(eul[1]);
  const double c3 = std::cos(eul[2]), s3 = std::sin(eul[2]);
  el(rot, 1, 1) = c3 * c2 * c1 - s3 * s1;
  el(rot, 2, 1) = s3 * c2 * c1 + c3 * s1;
  el(rot, 3, 1) = -s2 * c1;
  el(rot, 1, 2) = -c3 * c2 * s1 - s3 * c1;
  el(rot, 2, 2) = c3 * c1 - s3 * c2 * s1;
  el(rot, 3, 2) = s2 * s1;
  el(rot, 1, 3) = c3 * s2;
  el(rot, 2, 3) = s3 * s2;
  el(rot, 3, 3) = c2;
}

void DEULROT(const double* eul, double* dr1, double* dr2, double* dr3) {
  const double c1 = std::cos(eul[0]), s1 = std::sin(eul[0]);
  const double c2 = std::cos(eul[1]), s2 = std::sin(eul[1]);
  const double c3 = std::cos(eul[2]), s3 = std::sin(eul[2]);
  // d/da1
  el(dr1, 1, 1) = -c3 * c2 * s1 - s3 * c1;
  el(dr1, 2, 1) = -s3 * c2 * s1 + c3 * c1;
  el(dr1, 3, 1) = s2 * s1;
  el(dr1, 1, 2) = -c3 * c2 * c1 + s3 * s1;
  el(dr1, 2, 2) = -c3 * s1 - s3 * c2 * c1;
  el(dr1, 3, 2) = s2 * c1;
  el(dr1, 1, 3) = 0.0;
  el(dr1, 2, 3) = 0.0;
  el(dr1, 3, 3) = 0.0;
  // d/da2
  el(dr2, 1, 1) = -c3 * s2 * c1;
  el(dr2, 2, 1) = -s3 * s2 * c1;
  el(dr2, 3, 1) = -c2 * c1;
  el(dr2, 1, 2) = c3 * s2 * s1;
  el(dr2, 2, 2) = s3 * s2 * s1;
  el(dr2, 3, 2) = c2 * s1;
  el(dr2, 1, 3) = c3 * c2;
  el(dr2, 2, 3) = s3 * c2;
  el(dr2, 3, 3) = -s2;
  // d/da3
  el(dr3, 1, 1) = -s3 * c2 * c1 - c3 * s1;
  el(dr3, 2, 1) = c3 * c2 * c1 - s3 * s1;
  el(dr3, 3, 1) = 0.0;
  el(dr3, 1, 2) = s3 * c2 * s1 - c3 * c1;
  el(dr3, 2, 2) = -s3 * c1 - c3 * c2 * s1;
  el(dr3, 3, 2) = 0.0;
  el(dr3, 1, 3) = -s3 * s2;
  el(dr3, 2, 3) = c3 * s2;
  el(dr3, 3, 3) = 0.0;
}

void INVEUL(const double* rot, double* eul) {
  const double r13 = el(rot, 1, 3), r23 = el(rot, 2, 3), r31 = el(rot, 3, 1), r32 = el(rot, 3, 2);
  const double s = std::sqrt((r13 * r13 + r23 * r23 + r31 * r31 + r32 * r32) / 2.0);
  const double a2 = std::atan2(s, el(rot, 3, 3));
  const double r11 = el(rot, 1, 1), r21 = el(rot, 2, 1), r12 = el(rot, 1, 2), r22 = el(rot, 2, 2);
  if (std::fabs(a2) > sp(1e-6)) {
    if (s > 0.0) {
      eul[0] = std::atan2(r32 / s, -r31 / s);
      eul[1] = a2;
      eul[2] = std::atan2(r23 / s, r13 / s);
    } else {
      // A half turn about an axis in the xy plane (a2 = pi exactly): only
      // a3 - a1 is defined; all of it goes into a3.
      eul[0] = 0.0;
      eul[1] = a2;
      eul[2] = std::atan2(-(r21 + r12) / 2.0, (r22 - r11) / 2.0);
    }
    return;
  }
  // Near a2 = 0 only the sum a1 + a3 is defined; all of it goes into a1.
  eul[0] = std::atan2((r11 + r21 - r12 - r22) / 2.0, (r11 + r21 + r12 + r22) / 2.0);
  eul[1] = 0.0;
  eul[2] = 0.0;
}

void AXISROT(int iaxis, double angle, double* rot) {
  identity(rot);
  const double c = std::cos(angle), s = std::sin(angle);
  if (iaxis == 1) {
    el(rot, 2, 2) = c;
    el(rot, 2, 3) = -s;
    el(rot, 3, 2) = s;
    el(rot, 3, 3) = c;
  } else if (iaxis == 2) {
    el(rot, 1, 1) = c;
    el(rot, 1, 3) = s;
    el(rot, 3, 1) = -s;
    el(rot, 3, 3) = c;
  } else {
    GIVEUP();
    fio::lwrite(iout.iout, " Bad axis in axisrot:", iaxis);
    SPLAT();
  }
}

void ROTXYZ(int n, XyzTable& xyz, const double* rot, const double* c) {
  for (int k = 1; k <= n; ++k) {
    double v[3];
    for (int j = 1; j <= 3; ++j) v[j - 1] = xyz(k, j) - c[j - 1];
    for (int r = 1; r <= 3; ++r) {
      double s = 0.0;
      for (int j = 1; j <= 3; ++j) s += el(rot, r, j) * v[j - 1];
      xyz(k, r) = s;
    }
  }
}
