// The Wilson B matrix of the optimization coordinates and the coordinate
// values of a Cartesian geometry.
//
// The row routines see the geometry only through the pair tables of distmat
// (distances and unit vectors), which the caller fills for the geometry to be
// differentiated: UNITVEC for the current one, UNITVEC2 for a trial one. A row
// that cannot be formed (its angle has become 0 or 180 degrees) is reported
// back as ierr 1 with nothing written; WILSON names every such coordinate and
// then stops the run.
#include "main/coords/geocvt.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/coords/coords.hpp"
#include "main/coords/optcoords.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/matprint.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

using Vec = std::array<double, 3>;

// Points from atom p to atom q: UNITVEC2 stores (x(q) - x(p)) / d, so swapping the arguments flips
// the sign. The gradient formulas below depend on this direction.
Vec unit(int p, int q) { return {distmat.unitx(p, q), distmat.unity(p, q), distmat.unitz(p, q)}; }
// UNITVEC2 stores a tiny nonzero distance for two different atoms at the same place, which keeps
// the row formulas' divisions by it finite. Only the diagonal p = q holds 0.
double rdist(int p, int q) { return distmat.dist(p, q); }

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec scaled(const Vec& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
Vec sum(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec diff(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec neg(const Vec& a) { return {-a[0], -a[1], -a[2]}; }

// Row ic of b(ldb, *), the columns of the atoms present.
View2<double> brow_view(double* b, int ldb) {
  // At least three columns, so the view keeps a valid extent when no atom is present.
  const int ncol = 3 * (molsize.natom > 0 ? molsize.natom : 1);
  return View2<double>(b, ldb, ncol);
}

// Assigns and does not add, so the atoms of one coordinate must be distinct: a repeated atom would
// keep only the gradient put last.
void put(View2<double>& b, int ic, int a, const Vec& g) {
  for (int c = 1; c <= 3; ++c) b(ic, 3 * (a - 1) + c) = g[std::size_t(c - 1)];
}

bool debug_rows() { return kwopts.ip(71) >= 3; }

void bond_line(int p, int q, const Vec& e) {
  fio::fwrite(iout.iout, "(a,i2,a,i2,a,3f12.7)", "bond vec (atoms ", p, ",", q, ") : ", e[0], e[1], e[2]);
}
void bmat_line(int ic, int a, const Vec& g) {
  fio::fwrite(iout.iout, "(a,i2,a,i2,a,3f12.7)", "bmat (coord ", ic, ", atom ", a, ") : ", g[0], g[1], g[2]);
}

// The reference directions of a linear bend with axis a (a unit vector):
// w2 is the trial vector's part perpendicular to a, w1 = w2 x a.
void reference_directions(const Vec& a, Vec& w1, Vec& w2) {
  // The option picks z and then x as trial vectors. Otherwise two skew directions are used that
  // differ only in the sign of z, and so are not parallel to each other.
  const bool fixed_axes = kwopts.iopt(73) != 0;
  const Vec first = fixed_axes ? Vec{0.0, 0.0, 1.0} : Vec{sp(7.19), sp(6.2), sp(5.21)};
  const Vec second = fixed_axes ? Vec{1.0, 0.0, 0.0} : Vec{sp(7.19), sp(6.2), -sp(5.21)};
  // Normalizes the trial and removes its part along a. The squared length of the result is the
  // squared sine of the angle between trial and axis, which is what the threshold below tests.
  const auto project = [&](const Vec& trial) {
    const Vec t = scaled(trial, 1.0 / std::sqrt(dot(trial, trial)));
    return diff(t, scaled(a, dot(t, a)));
  };
  Vec w = project(first);
  // The first trial lies along the axis: the second one cannot as well.
  if (dot(w, w) < sp(1e-7)) w = project(second);
  // Both results are unit vectors, since w2 is perpendicular to a. With fixed axes and a =
  // (0,0,1), the z trial projects to zero, the x trial gives w2 = (1,0,0), and w1 = w2 x a =
  // (0,-1,0).
  w2 = scaled(w, 1.0 / std::sqrt(dot(w, w)));
  w1 = cross(w2, a);
}

}  // namespace

// Row ic holds the derivatives of coordinate ic with respect to the Cartesians, three columns per
// atom. Rows follow the user's coordinate order; CONBMAT later applies ties and the optimizer's
// order. The pair tables must already belong to the geometry wanted, which is why MKPROJ calls
// UNITVEC2 first.
void WILSON(const std::int32_t* iz, const std::int32_t* izty, int nizd, int nopt, double* b, int ldb, int ncol) {
  const View2<const std::int32_t> at(iz, nizd, 4);
  const View1<const std::int32_t> kind(izty, nopt > 0 ? nopt : 1);
  View2<double> bm(b, ldb, ncol > 0 ? ncol : 1);
  const int u = iout.iout;

  // The row routines write only the columns of their own atoms, so all other entries rely on this
  // clearing. Rows after nopt are left alone; TRIVIAL and BTANG fill those.
  for (int j = 1; j <= ncol; ++j)
    for (int i = 1; i <= nopt; ++i) bm(i, j) = 0.0;

  if (kwopts.ip(71) >= 2) {
    fio::fwrite(u, "(a,i6,a,i6)", " (wilson) nizd", nizd, "  nopt", nopt);
    fio::fwrite(u, "(a)", " coord  type atom1 atom2 atom3 atom4");
    for (int ic = 1; ic <= nopt; ++ic)
      fio::fwrite(u, "(6i6)", ic, kind(ic), at(ic, 1), at(ic, 2), at(ic, 3), at(ic, 4));
  }

  int nfail = 0;
  for (int ic = 1; ic <= nopt; ++ic) {
    const int k = kind(ic);
    int ierr = 0;
    switch (k) {
      case 1: STRETCH(ic, at(ic, 1), at(ic, 2), b, ldb, ierr); break;
      case 2: BEND(ic, at(ic, 1), at(ic, 2), at(ic, 3), b, ldb, ierr); break;
      case 3: TORSION(ic, at(ic, 1), at(ic, 2), at(ic, 3), at(ic, 4), b, ldb, ierr); break;
      // The atom list of a wag starts with the central atom, while WAG takes it last, hence the
      // reversed order. INTGEOM reads the list the same way, and the two must stay in step.
      case 4: WAG(ic, at(ic, 4), at(ic, 3), at(ic, 2), at(ic, 1), b, ldb, ierr); break;
      case 5:
      // Types 5 and 6 are the two components of a linear bend, measured about the perpendicular
      // directions w1 and w2.
      case 6: LBEND(ic, at(ic, 1), at(ic, 2), at(ic, 3), b, ldb, k, ierr); break;
      case 7:
      case 8:
      // Types 7, 8 and 9 are x, y and z of one atom, so k - 6 is the component 1 to 3.
      case 9: CARTB(ic, at(ic, 1), k - 6, b, ldb, ierr); break;
      default: ierr = 1; break;
    }
    // A type equal to this option counts as failed even when its row was formed, which leads to
    // the report and the stop below.
    if (k == kwopts.iopt(498)) ierr = 1;
    if (ierr == 0) continue;
    ++nfail;
    FixedStr<80> text;
    FixedStr<7> kword;
    int ntext = 0, nkword = 0;
    ICSTRING(k, at(ic, 1), at(ic, 2), at(ic, 3), at(ic, 4), text, ntext, kword, nkword);
    fio::fwrite(u, "(a,a,a,a,a,i5,a)", " The ", text.view().substr(0, std::size_t(ntext)), " ",
                kword.view().substr(0, std::size_t(nkword)), " is ill-defined.  (coord", ic, ")");
  }

  if (nfail > 0) {
    GIVEUP();
    if (taskflg.igeopt != 0) {
      fio::lwrite(u, " ");
      fio::lwrite(u, "One or more internal coordinates have become unusable.  Usually");
      fio::lwrite(u, "this means the atoms in those coordinates have become colinear.");
      fio::lwrite(u, " ");
      fio::lwrite(u, "You should be able to proceed by restarting this calculation");
      fio::lwrite(u, "from the restart file.");
    }
    SPLAT();
  }

  if (kwopts.ip(71) >= 4) OUTMAT2("Wilson B matrix", ldb, nopt, ncol, b);
}

// A Cartesian coordinate has derivative 1 with respect to itself. The y component of atom 2 goes
// to column 3 * 1 + 2 = 5; the rest of the row must already be zero.
void CARTB(int ic, int a, int comp, double* b, int ldb, int& ierr) {
  View2<double> bm = brow_view(b, ldb);
  bm(ic, 3 * (a - 1) + comp) = 1.0;
  ierr = 0;
}

// Each atom's gradient points away from the other one, the direction that lengthens the bond. The
// two cancel, so moving the whole molecule leaves the distance unchanged.
void STRETCH(int ic, int i, int j, double* b, int ldb, int& ierr) {
  View2<double> bm = brow_view(b, ldb);
  put(bm, ic, i, unit(j, i));
  put(bm, ic, j, unit(i, j));
  ierr = 0;
}

// Angle i-j-k with j at the apex. At 90 degrees c = 0 and s = 1, so gi reduces to -e2 / r(j,i):
// moving i away from k opens the angle.
void BEND(int ic, int i, int j, int k, double* b, int ldb, int& ierr) {
  const Vec e1 = unit(j, i), e2 = unit(j, k);
  const double c = dot(e1, e2);
  // Set to failure first, so that both early returns report it. The sine is a divisor below, so a
  // straight or fully closed angle has no row.
  ierr = 1;
  if (std::abs(c) >= 1.0) return;
  const double s = std::sqrt(1.0 - c * c);
  if (s == 0.0) return;
  const Vec gi = scaled(diff(scaled(e1, c), e2), 1.0 / (s * rdist(j, i)));
  const Vec gk = scaled(diff(scaled(e2, c), e1), 1.0 / (s * rdist(j, k)));
  // The gradients must add up to zero because a translation does not change the angle; the apex
  // takes what balances the two ends.
  const Vec gj = neg(sum(gi, gk));
  View2<double> bm = brow_view(b, ldb);
  put(bm, ic, i, gi);
  put(bm, ic, j, gj);
  put(bm, ic, k, gk);
  ierr = 0;
  if (debug_rows()) {
    fio::fwrite(iout.iout, "(a)", "");
    bond_line(j, i, e1);
    bond_line(j, k, e2);
    bmat_line(ic, i, gi);
    bmat_line(ic, j, gj);
    bmat_line(ic, k, gk);
  }
}

// Derivative of the angle that INTGEOM measures about w from e2 to e1. Turning e1 along w x e1
// increases it and turning e2 along w x e2 decreases it, hence the opposite signs. No sine is
// divided by, so a straight i-j-k still gets a row.
void LBEND(int ic, int i, int j, int k, double* b, int ldb, int kind, int& ierr) {
  Vec w1{}, w2{};
  LBENDVEC(i, j, k, w1.data(), w2.data());
  const Vec w = kind == 5 ? w1 : w2;
  const Vec e1 = unit(j, i), e2 = unit(j, k);
  const Vec gi = scaled(cross(w, e1), 1.0 / rdist(j, i));
  const Vec gk = scaled(cross(w, e2), -1.0 / rdist(j, k));
  const Vec gj = neg(sum(gi, gk));
  View2<double> bm = brow_view(b, ldb);
  put(bm, ic, i, gi);
  put(bm, ic, j, gj);
  put(bm, ic, k, gk);
  ierr = 0;
  if (debug_rows()) {
    fio::fwrite(iout.iout, "(a,i2,a,3f12.7)", "rot vec (coord ", ic, ") : ", w[0], w[1], w[2]);
    bond_line(j, i, e1);
    bond_line(j, k, e2);
    bmat_line(ic, i, gi);
    bmat_line(ic, j, gj);
    bmat_line(ic, k, gk);
  }
}

// The axis runs from i to k, so the middle atom plays no part and bending at j does not tilt the
// reference directions. LBEND and INTGEOM both take them from here, which keeps row and value
// consistent.
void LBENDVEC(int i, int /*j*/, int k, double* w1, double* w2) {
  Vec v1{}, v2{};
  reference_directions(unit(i, k), v1, v2);
  for (std::size_t m = 0; m < 3; ++m) {
    w1[m] = v1[m];
    w2[m] = v2[m];
  }
}

// c1 and c2 are normals to the planes i-j-k and j-k-l, with the sines of the two bends as lengths.
// Dividing by the squared sine therefore gives an end gradient of length 1 / (r * sine): for rij =
// 2 and a 30 degree bend, 0.5 / (2 * 0.25) = 1.
void TORSION(int ic, int i, int j, int k, int l, double* b, int ldb, int& ierr) {
  const Vec c1 = cross(unit(i, j), unit(j, k));
  const Vec c2 = cross(unit(l, k), unit(k, j));
  const double cos1 = dot(unit(j, i), unit(j, k));
  const double cos2 = dot(unit(k, j), unit(k, l));
  ierr = 1;
  // If either bend is straight, its three atoms define no plane and the torsion has no meaning.
  if (std::abs(cos1) >= 1.0 || std::abs(cos2) >= 1.0) return;
  const double sin1 = 1.0 - cos1 * cos1, sin2 = 1.0 - cos2 * cos2;  // squares of the sines
  if (sin1 == 0.0 || sin2 == 0.0) return;
  const double rij = rdist(i, j), rjk = rdist(j, k), rkl = rdist(k, l);
  const Vec gi = scaled(c1, -1.0 / (rij * sin1));
  const Vec gl = scaled(c2, -1.0 / (rkl * sin2));
  const Vec gj = sum(scaled(c1, (rjk - rij * cos1) / (rjk * rij * sin1)), scaled(c2, cos2 / (rjk * sin2)));
  const Vec gk = neg(sum(sum(gi, gj), gl));
  View2<double> bm = brow_view(b, ldb);
  put(bm, ic, i, gi);
  put(bm, ic, j, gj);
  put(bm, ic, k, gk);
  put(bm, ic, l, gl);
  ierr = 0;
}

// Angle of the bond o-p out of the plane through o, q and s. When p lies in that plane, sth and t
// are 0 and gp is simply the plane normal divided by the distance o-p.
void WAG(int ic, int p, int q, int s, int o, double* b, int ldb, int& ierr) {
  const Vec e1 = unit(o, p), e2 = unit(o, q), e3 = unit(o, s);
  const double cphi = dot(e2, e3);
  ierr = 1;
  // A straight q-o-s defines no plane. The second pair of tests below rejects o-p perpendicular to
  // the plane, where the cosine used as a divisor vanishes.
  if (std::abs(cphi) >= 1.0) return;
  const double sphi = std::sqrt(1.0 - cphi * cphi);
  if (sphi == 0.0) return;
  const double sth = dot(e1, cross(e2, e3)) / sphi;
  if (std::abs(sth) >= 1.0) return;
  const double cth = std::sqrt(1.0 - sth * sth);
  if (cth == 0.0) return;
  const double t = sth / cth, f = 1.0 / (cth * sphi), s2 = sphi * sphi;
  const Vec gp = scaled(diff(scaled(cross(e2, e3), f), scaled(e1, t)), 1.0 / rdist(o, p));
  const Vec gq =
      scaled(diff(scaled(cross(e3, e1), f), scaled(diff(e2, scaled(e3, cphi)), t / s2)), 1.0 / rdist(o, q));
  const Vec gs =
      scaled(diff(scaled(cross(e1, e2), f), scaled(diff(e3, scaled(e2, cphi)), t / s2)), 1.0 / rdist(o, s));
  const Vec go = neg(sum(sum(gp, gq), gs));
  View2<double> bm = brow_view(b, ldb);
  put(bm, ic, p, gp);
  put(bm, ic, q, gq);
  put(bm, ic, s, gs);
  put(bm, ic, o, go);
  ierr = 0;
}

// Linear bend row with the j-k bond as axis, unlike LBEND, which uses the line i-k. Both ends move
// along -v and the middle atom takes the balance: with distances 1 and 2 it gets 1.5 v. Type 5
// uses the trial vector's perpendicular part itself, other types the direction at right angles to
// it.
void BEND2(int ic, int i, int j, int k, double* b, int ldb, int kind, int& ierr) {
  const Vec a = unit(j, k);
  const auto project = [&](const Vec& trial) {
    const Vec t = scaled(trial, 1.0 / std::sqrt(dot(trial, trial)));
    return diff(t, scaled(a, dot(t, a)));
  };
  Vec w = project({sp(7.19), sp(6.2), sp(5.21)});
  if (dot(w, w) == 0.0) w = project({sp(7.19), sp(6.2), -sp(5.21)});
  w = scaled(w, 1.0 / std::sqrt(dot(w, w)));
  const Vec v = kind == 5 ? w : cross(a, w);
  const Vec gi = scaled(v, -1.0 / rdist(i, j));
  const Vec gk = scaled(v, -1.0 / rdist(j, k));
  const Vec gj = neg(sum(gi, gk));
  View2<double> bm = brow_view(b, ldb);
  put(bm, ic, i, gi);
  put(bm, ic, j, gj);
  put(bm, ic, k, gk);
  ierr = 0;
}

// Overwrites the shared pair tables for geometry c in both index orders. Call it again whenever
// the coordinates change, before WILSON or INTGEOM, or they work on the previous geometry.
void UNITVEC2(const double* c) {
  const int n = molsize.natom;
  const View2<const double> x(c, 3, n > 0 ? n : 1);
  const double tiny = sp(1e-12);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      distmat.dist(i, j) = 0.0;
      distmat.dist2(i, j) = 0.0;
      if (i == j) continue;
      const double dx = x(1, j) - x(1, i), dy = x(2, j) - x(2, i), dz = x(3, j) - x(3, i);
      const double d2 = dx * dx + dy * dy + dz * dz, d = std::sqrt(d2);
      distmat.dist2(i, j) = d2;
      distmat.dist(i, j) = d;
      if (d > tiny) {
        distmat.unitx(i, j) = dx / d;
        distmat.unity(i, j) = dy / d;
        distmat.unitz(i, j) = dz / d;
      } else {
        // Coincident atoms: a nominal distance and direction, so that no
        // division by zero follows.
        distmat.unitx(i, j) = 1.0;
        distmat.unity(i, j) = dy;
        distmat.unitz(i, j) = dz;
        distmat.dist(i, j) = tiny;
        distmat.dist2(i, j) = tiny;
      }
    }
  }
}

// Values come out in the user's coordinate order, before CONGEOM. Torsions and Cartesians are
// computed from c but the other types from the pair tables, so those must have been filled for
// this same c.
void INTGEOM(const double* c, double* q) {
  const int nopt = optcnt.nopt;
  const View2<const double> x(c, 3, molsize.natom > 0 ? molsize.natom : 1);
  View1<double> v(q, nopt > 0 ? nopt : 1);
  const int u = iout.iout;
  const double twopi = mathcon.twopi;
  if (kwopts.ip(70) >= 4) fio::fwrite(u, "(a,i5)", " INTGEOM: nopt", nopt);

  for (int ic = 1; ic <= nopt; ++ic) {
    const int i = optcoord.iz(ic, 1), j = optcoord.iz(ic, 2), k = optcoord.iz(ic, 3), l = optcoord.iz(ic, 4);
    const int kind = optcoord.izty(ic);
    switch (kind) {
      case 1: v(ic) = distmat.dist(i, j); break;
      case 2: {
        double cs = dot(unit(j, i), unit(j, k));
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
        // return NaN.
        if (std::abs(cs) > 1.0) cs = cs > 0.0 ? 1.0 : -1.0;
        v(ic) = std::acos(cs);
        break;
      }
      case 3: GETTOR(c, i, j, k, l, v(ic)); break;
      case 4: {
        // Out-of-plane angle of o->p against the plane of o->q and o->s,
        // the value whose derivative is the row of WAG.
        const Vec e1 = unit(i, l), e2 = unit(i, k), e3 = unit(i, j);
        const double cphi = dot(e2, e3);
        const double sphi = std::sqrt(std::max(0.0, 1.0 - cphi * cphi));
        // With q-o-s straight there is no plane to measure against, and q keeps the value it came
        // in with.
        if (sphi == 0.0) break;
        double sth = dot(e1, cross(e2, e3)) / sphi;
        if (std::abs(sth) > 1.0) sth = sth > 0.0 ? 1.0 : -1.0;
        v(ic) = std::asin(sth);
        break;
      }
      case 5:
      case 6: {
        Vec w1{}, w2{};
        LBENDVEC(i, j, k, w1.data(), w2.data());
        const Vec w = kind == 5 ? w1 : w2;
        const Vec e1 = unit(j, i), e2 = unit(j, k);
        // rx is the part of e2 perpendicular to w, and ry is rx turned by 90 degrees about w. The
        // atan2 below is thus the angle from e2 to e1 seen along w; a straight bend gives dy = 0,
        // dx = -1 and the value pi.
        const Vec ry = cross(w, e2), rx = cross(ry, w);
        const double dy = dot(ry, e1), dx = dot(rx, e1);
        double val = std::atan2(dy, dx);
        // Shifts the range to 0 to 2 pi, so that a bend passing through straight stays continuous:
        // 3.16 would otherwise come back as about -3.12.
        if (val < 0.0) val += twopi;
        v(ic) = val;
        if (kwopts.ip(71) >= 2) {
          fio::fwrite(u, "(a)", "");
          fio::lwrite(u, kind == 5 ? "rot vec 1" : "rot vec 2", ic, w[0], w[1], w[2]);
          fio::lwrite(u, "ethx", rx[0], rx[1], rx[2]);
          fio::lwrite(u, "ethy", ry[0], ry[1], ry[2]);
          fio::lwrite(u, j, i, e1[0], e1[1], e1[2]);
          fio::lwrite(u, j, k, e2[0], e2[1], e2[2]);
          fio::lwrite(u, dy, dx);
        }
        break;
      }
      case 7:
      case 8:
      case 9: v(ic) = x(kind - 6, i); break;
      default: break;
    }
  }
}

// Moves periodic values by whole turns to the branch nearest qref, so that their difference is a
// short step. Both vectors must be in the optimizer's position order, as CONGEOM leaves them.
void ADJUSTG(double* q, const double* qref) {
  const int nopt = optcnt.nopt;
  const double pi = mathcon.pi, twopi = mathcon.twopi;
  for (int p = 1; p <= nopt; ++p) {
    const int c = optcoord.iord(p);
    const int kind = c >= 1 && c <= optlim::kList ? int(optcoord.izty(c)) : 0;
    // Only torsions and linear bends are periodic. A position whose coordinate number is out of
    // range gets kind 0 and is skipped here too.
    if (kind != 3 && kind != 5 && kind != 6) continue;
    // Each round shifts by at most one turn, so two rounds bring differences up to 5 pi into
    // range. For q = 3.1 and qref = -3.1, d = 6.2 exceeds pi, q becomes about -3.183, and the
    // second round changes nothing.
    for (int round = 0; round < 2; ++round) {
      const double d = q[p - 1] - qref[p - 1];
      if (d > pi)
        q[p - 1] -= twopi;
      else if (d < -pi)
        q[p - 1] += twopi;
    }
  }
}
