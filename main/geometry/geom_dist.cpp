// Distance tables and geometry checks: the distances, squared distances and
// unit vectors of all atom pairs, the marks of atom pairs whose basis
// functions barely overlap, the coincident- and close-atom check, and the
// bond-length, bond-angle and torsion prints of the current geometry.
#include "main/geometry/geom.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/numerics/geomval.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// Distance and squared distance stored for a coincident pair.
double coincident_distance() { return sp(1.0e-12); }

// distmat for atoms 1..natom of xyz (bohr). A pair whose distance is not
// above tiny is coincident: distance 1e-12, unit vector (1, dy, dz) with
// the raw differences. tiny is 0 for the current geometry (exactly
// coincident only) and 1e-12 for the others. The tables are filled in
// their storage order, i fastest.
void pair_tables(const FArray<double, plimit::npa, 3>& xyz, double tiny) {
  const int n = molsize.natom;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      distmat.dist(i, j) = 0.0;
      distmat.dist2(i, j) = 0.0;
      if (i == j) continue;
      const double dx = xyz(j, 1) - xyz(i, 1);
      const double dy = xyz(j, 2) - xyz(i, 2);
      const double dz = xyz(j, 3) - xyz(i, 3);
      const double d2 = dx * dx + dy * dy + dz * dz;
      const double d = std::sqrt(d2);
      if (d > tiny) {
        distmat.unitx(i, j) = dx / d;
        distmat.unity(i, j) = dy / d;
        distmat.unitz(i, j) = dz / d;
        distmat.dist(i, j) = d;
        distmat.dist2(i, j) = d2;
      } else {
        distmat.unitx(i, j) = 1.0;
        distmat.unity(i, j) = dy;
        distmat.unitz(i, j) = dz;
        distmat.dist(i, j) = coincident_distance();
        distmat.dist2(i, j) = coincident_distance();
      }
    }
  }
}

// True when the basis functions of atoms i and j barely overlap: the
// estimate 2 pi exp(-h) / p of the overlap of their most diffuse primitives
// is below cut(11). A pair whose exponent sum is not positive (no exponents
// known yet) is kept.
bool negligible_pair(int i, int j) {
  const double ai = pairscr.expmin(i);
  const double aj = pairscr.expmin(j);
  const double p = ai + aj;
  if (!(p > 0.0)) return false;
  const double h = ai * aj * distmat.dist2(j, i) / p;
  const double estimate = h >= 70.0 ? 0.0 : mathcon.twopi * std::exp(-h) / p;
  return estimate < cuts.cut(11);
}

// An atom takes part in the geometry check when it carries basis functions,
// grid points, dealiasing functions or a nuclear charge.
bool checked_atom(int i) {
  return atomtab.iatbas(i) != 0 || atomtab.iatgrd(i) != 0 || atomtab.iatdaf(i) != 0 || atomtab.iatnuc(i) != 0;
}

const FixedStr<4>& label(int i) { return atlabel.atlab(i); }

double degrees(double radians) { return radians * 360.0 / mathcon.twopi; }

// Writes items two to a line with the layout of one item (lay1) or two
// (lay2); an odd last item goes on a line of its own. T holds one item's
// labels and value and writes them through a callback.
template <class T>
class PairedLines {
 public:
  PairedLines(std::string_view lay1, std::string_view lay2) : lay1_(lay1), lay2_(lay2) {}
  void add(const T& t) {
    if (!held_) {
      first_ = t;
      held_ = true;
      return;
    }
    T::write2(lay2_, first_, t);
    held_ = false;
  }
  void flush() {
    if (held_) T::write1(lay1_, first_);
    held_ = false;
  }

 private:
  std::string_view lay1_, lay2_;
  T first_{};
  bool held_ = false;
};

struct BondItem {
  int i = 0, j = 0;
  double r = 0.0;
  static void write1(std::string_view lay, const BondItem& a) {
    fio::fwrite(iout.iout, lay, label(a.i), label(a.j), a.r);
  }
  static void write2(std::string_view lay, const BondItem& a, const BondItem& b) {
    fio::fwrite(iout.iout, lay, label(a.i), label(a.j), a.r, label(b.i), label(b.j), b.r);
  }
};

struct AngleItem {
  int j = 0, i = 0, k = 0;
  double deg = 0.0;
  static void write1(std::string_view lay, const AngleItem& a) {
    fio::fwrite(iout.iout, lay, label(a.j), label(a.i), label(a.k), a.deg);
  }
  static void write2(std::string_view lay, const AngleItem& a, const AngleItem& b) {
    fio::fwrite(iout.iout, lay, label(a.j), label(a.i), label(a.k), a.deg, label(b.j), label(b.i), label(b.k),
                b.deg);
  }
};

struct TorsionItem {
  int i = 0, j = 0, k = 0, l = 0;
  double deg = 0.0;
  static void write1(std::string_view lay, const TorsionItem& a) {
    fio::fwrite(iout.iout, lay, label(a.i), label(a.j), label(a.k), label(a.l), a.deg);
  }
  static void write2(std::string_view lay, const TorsionItem& a, const TorsionItem& b) {
    fio::fwrite(iout.iout, lay, label(a.i), label(a.j), label(a.k), label(a.l), a.deg, label(b.i), label(b.j),
                label(b.k), label(b.l), b.deg);
  }
};

// The lower triangle of the distances in angstrom, five columns a block.
void distance_triangle() {
  const int u = iout.iout;
  const int n = molsize.natom;
  const double bohr = convfac.bohr;
  for (int k = 1; k <= n; k += 5) {
    const int kend = std::min(n, k + 4);
    fio::Items head;
    for (int c = k; c <= kend; ++c) head.add(label(c));
    fio::write(u, "(13x,a4,4(10x,a4))", head);
    for (int i = k; i <= n; ++i) {
      fio::Items row;
      row.add(label(i));
      for (int c = k; c <= std::min(i, k + 4); ++c) row.add(distmat.dist(i, c) * bohr);
      fio::write(u, "(2x,a4,5f14.6)", row);
    }
  }
  fio::lwrite(u, " ");
}

}  // namespace

void UNITVEC1(const FArray<double, plimit::npa, 3>& xyz) { pair_tables(xyz, coincident_distance()); }

void UNITVEC() {
  const int n = molsize.natom;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) pairscr.ipairx(i, j) = 0;
  pair_tables(atomtab.xyz, 0.0);

  int nskip = 0;
  for (int j = 2; j <= n; ++j) {
    for (int i = 1; i <= j - 1; ++i) {
      if (!negligible_pair(i, j)) continue;
      pairscr.ipairx(i, j) = 1;
      pairscr.ipairx(j, i) = 1;
      ++nskip;
    }
  }

  const int ntot = n * (n + 1) / 2;
  if (kwopts.ip(5) >= 2 && kwopts.ip(5) <= 10)
    fio::fwrite(iout.iout, "(2x,'number of surviving atom pairs:',i6,2x,'out of:',i6)", ntot - nskip, ntot);

  if (kwopts.iopt(8) > 0) ROTWRT();
}

void CKDREL(int& ireason) {
  ireason = 1;
  const int n = molsize.natom;
  const double same = sp(0.001);
  const double close = sp(0.3);
  for (int i = 1; i <= n; ++i) {
    if (!checked_atom(i)) continue;
    for (int j = i + 1; j <= n; ++j) {
      if (!checked_atom(j)) continue;
      const double d = distmat.dist(i, j);
      if (d < same) {
        GIVEUP();
        fio::fwrite(iout.iout, "(a,i3,a,i3,a)", " Atoms ", i, " and", j, " have the same coordinates!");
        SPLAT();
      }
      if (d * convfac.bohr < close) {
        fio::fwrite(iout.iout, "(a,i3,a,i3,a)", "WARNING: atoms", i, " and", j, " are < 0.3 A apart");
        fio::fwrite(ioerr.ioerr, "(a,i3,a,i3,a)", "WARNING: atoms", i, " and", j, " are < 0.3 A apart");
        if (kwopts.iopt(290) == 0) ireason = 0;
      }
    }
  }
}

void OUTDREL() {
  const int u = iout.iout;
  const int level = kwopts.ip(11);
  if (level < 2) return;
  const int n = molsize.natom;

  fio::lwrite(u);
  fio::lwrite(u, " bond lengths (angstroms):");
  fio::lwrite(u);
  PairedLines<BondItem> bonds("(2x,a4,1x,a4,':',f11.6,5x)", "(2(2x,a4,1x,a4,':',f11.6,5x))");
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      if (bondtab.iconn(i, j) <= level - 1) bonds.add({i, j, distmat.dist(i, j) * convfac.bohr});
  bonds.flush();
  fio::lwrite(u);

  if (level < 3) return;
  fio::lwrite(u, " internuclear distances in angstroms:");
  distance_triangle();
}

void THETA() {
  const int u = iout.iout;
  const int level = kwopts.ip(11);
  const int n = molsize.natom;
  if (n < 3 || level < 2) return;

  fio::lwrite(u, " bond angles");
  fio::lwrite(u);
  PairedLines<AngleItem> angles("(2x,a4,1x,a4,1x,a4,':',f11.6,5x)", "(2(2x,a4,1x,a4,1x,a4,':',f11.6,5x))");
  for (int i = 1; i <= n; ++i) {
    for (int j = 2; j <= n; ++j) {
      if (j == i) continue;
      for (int k = 1; k <= j - 1; ++k) {
        if (k == i) continue;
        if (level < 4 && (bondtab.iconn(i, j) != 1 || bondtab.iconn(i, k) != 1)) continue;
        double theta = 0.0;
        THVAL(i, j, k, theta);
        angles.add({j, i, k, degrees(theta)});
      }
    }
  }
  angles.flush();
  fio::lwrite(u);
}

void PHI() {
  const int u = iout.iout;
  const int level = kwopts.ip(11);
  const int n = molsize.natom;
  if (n < 4 || level < 2) return;

  fio::lwrite(u, " torsional angles");
  fio::lwrite(u);
  PairedLines<TorsionItem> torsions("(2x,a4,1x,a4,1x,a4,1x,a4,':',f11.6,5x)",
                                    "(2(2x,a4,1x,a4,1x,a4,1x,a4,':',f11.6,5x))");
  for (int i = 1; i <= n - 1; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      for (int k = 1; k <= n; ++k) {
        if (k == i || k == j) continue;
        for (int l = i + 1; l <= n; ++l) {
          if (l == j || l == k) continue;
          if (level < 5 &&
              (bondtab.iconn(i, j) != 1 || bondtab.iconn(j, k) != 1 || bondtab.iconn(k, l) != 1))
            continue;
          double phi = 0.0;
          int iflag = 0;
          FINPHI(i, j, k, l, phi, iflag);
          // A colinear triple is reported at once, between the queued torsions.
          if (iflag == 1)
            fio::fwrite(u, "(2x,a4,1x,a4,1x,a4,5x,': colinear')", label(i), label(j), label(k));
          else if (iflag == 2)
            fio::fwrite(u, "(2x,a4,1x,a4,1x,a4,5x,': colinear')", label(j), label(k), label(l));
          else if (iflag == 3)
            fio::fwrite(u, "(2x,a4,1x,a4,1x,a4,1x,a4,': colinear')", label(i), label(j), label(k), label(l));
          else
            torsions.add({i, j, k, l, degrees(phi)});
        }
      }
    }
  }
  torsions.flush();
  fio::lwrite(u);
}
