// The choice of the optimization coordinates: Z-matrix, redundant internal or
// Cartesian coordinates, each falling back to the next when it fails, then
// the &coord constraints, the lists of the other geometries of a path
// search and, for geometry 1, the bookkeeping the optimizer reads.
#include "main/coords/optcoords.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/geocvt.hpp"
#include "main/coords/coords.hpp"
#include "main/coords/coords_text.hpp"
#include "main/geometry/geom.hpp"
#include "main/input/zmatlook.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"

namespace {

void out(std::string_view text) { fio::fwrite(iout.iout, "(a)", text); }
void blank() { out(""); }
void log_line(std::string_view text) { fio::fwrite(ioerr.ioerr, "(a)", text); }

using coordtext::joined;
using coordtext::label;

bool cartesian(int i) { return zmatdef.iztyp(i) >= 2; }
bool dummy(int a) { return a >= 1 && atomtab.iatnuc(a) == 0; }

// Above 0 when value k of atom i is held in some way: frozen, constrained,
// or tied to a variable that other values use as well.
int held(int i, int k) {
  int w = zmatdef.izf(i, k) + zmatdef.izr(i, k);
  const int v = std::abs(zmatdef.izv(i, k));
  if (v > 0) w += zvarnam.zvuse(v) - 1;
  return w;
}

// The flags of coordinate n from value k of atom i.
void copy_flags(int n, int i, int k) {
  optcoord.izf(n) = zmatdef.izf(i, k);
  optcoord.izv(n) = zmatdef.izv(i, k);
  optcoord.izr(n) = zmatdef.izr(i, k);
}

void set_flags(int n, int f, int v, int r) {
  optcoord.izf(n) = f;
  optcoord.izv(n) = v;
  optcoord.izr(n) = r;
}

// The list with its flags, one line per coordinate.
void coord_table() {
  const int u = iout.iout;
  fio::fwrite(u, "(a,a)", " coord  type atom1 atom2 atom3 atom4", "   izf   izv   izr");
  const int n = std::min<int>(optcnt.nopt, optlim::kCoords);
  for (int c = 1; c <= n; ++c)
    fio::fwrite(u, "(9i6)", c, optcoord.izty(c), optcoord.iz(c, 1), optcoord.iz(c, 2), optcoord.iz(c, 3),
                optcoord.iz(c, 4), optcoord.izf(c), optcoord.izv(c), optcoord.izr(c));
}

// The log line of a Z-matrix that could not be used.
void log_zmatrix_unusable() {
  log_line(std::string("WARNING: z-matrix coordinates could not be") + " used for geometry optimization");
}

// Redundant internal coordinates: the constrained Z-matrix values, then the
// generator's coordinates from the bonds of the molecule.
void redundant_internals() {
  optcnt.nopt = 0;
  OPTZMAT(1);
  BondMatrix ibond;
  if (kwopts.iopt(72) > 0) {
    BondMatrix trimmed;
    BREAKIT(trimmed, bondtab.iconn);
    BONDIT(ibond, trimmed);
  } else {
    BONDIT(ibond, bondtab.iconn);
  }
  HBONDIT(ibond);
  KEYCONNECT(ibond);
  FINTX(ibond);
}

}  // namespace

void NDEGREES(int& ndeg, int iall) {
  int count = 0;
  for (int i = 1; i <= molsize.natom; ++i)
    if (iall == 1 || atomtab.iatnuc(i) == 1) ++count;
  // On the axis of a linear molecule with symmetry only the positions
  // along the axis remain.
  if (symflag.isymm != 0 && linflag.ilinear != 0)
    ndeg = count - 1;
  else
    ndeg = linflag.ilinear - 6 + 3 * count;
}

void CHECKFREE() {
  const int natom = molsize.natom;
  std::vector<double> c(std::size_t(3) * std::size_t(std::max(natom, 1)));
  for (int a = 1; a <= natom; ++a)
    for (int m = 1; m <= 3; ++m) c[std::size_t(3 * (a - 1) + (m - 1))] = atomtab.xyz(a, m);

  const int ld = optcnt.nopt + 7;
  int ioff = 0;
  FMALLOC("bproj   ", 2, std::int64_t(ld) * ld, ioff);
  MKPROJ(c.data(), wkarr.real(ioff), ld);
  FFREE(ioff);

  const int u = iout.iout;
  int all = 0, real = 0;
  NDEGREES(all, 1);
  NDEGREES(real, 0);
  blank();
  fio::fwrite(u, "(a,i5)", "Number of optimization coordinates: ", optcnt.nopt);
  fio::fwrite(u, "(a,i5)", "Number of independent coordinates:  ", optcnt.nindy);
  fio::fwrite(u, "(a,i5)", "Number of non-redundant coordinates:", optcnt.nonred);
  fio::fwrite(u, "(a,i5)", "Number of constrained coordinates:  ", optcnt.nopt - optcnt.nindy);
  blank();
  fio::fwrite(u, "(a,i5)", "Number of geometric degrees of freedom: ", optcnt.nfree);
  fio::fwrite(u, "(a,i5)", "Maximum geometric degrees of freedom:   ", all);
  // Ditto marks under the words of the line above.
  std::string ditto = std::string(" \" \" \" \" \" ") + "excluding dummy atoms:";
  ditto.resize(40, ' ');
  fio::fwrite(u, "(a,i5)", ditto, real);
  blank();
}

void OPTZMAT(int mode) {
  const int natom = molsize.natom;
  const double tol = kwopts.opt(73) > 0.0 ? kwopts.opt(73) : 0.25;
  std::int32_t* ty = optcoord.izty.data();
  std::int32_t* at = optcoord.iz.data();
  int& nopt = optcnt.nopt;
  int altered = 0;
  auto taken = [mode](int weight, bool with_dummy) { return mode == 0 || weight > 0 || (mode == 2 && with_dummy); };

  // Cartesian atoms: all three components or none.
  for (int i = 1; i <= natom; ++i) {
    if (!cartesian(i)) continue;
    if (!taken(held(i, 1) + held(i, 2) + held(i, 3), dummy(i))) continue;
    int ierr = 0;
    ADDCART(ty, at, optlim::kList, nopt, i, ierr);
    if (ierr != 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int n = nopt - 3 + k;
      copy_flags(n, i, k);
      if (dummy(i)) optcoord.izf(n) = 1;
      zmatdef.izopt(i, k) = n;
    }
  }

  // Stretches to the bond reference.
  for (int i = 2; i <= natom; ++i) {
    if (cartesian(i)) continue;
    const int b = zmatdef.iz(i, 1);
    const bool with_dummy = dummy(i) || dummy(b);
    if (!taken(held(i, 1), with_dummy)) continue;
    int ierr = 0;
    ADDBON(ty, at, optlim::kList, nopt, i, b, ierr);
    if (ierr != 0) continue;
    copy_flags(nopt, i, 1);
    zmatdef.izopt(i, 1) = nopt;
    // A dummy atom's distance is no degree of freedom of the molecule.
    if (kwopts.iopt(275) == 0 && with_dummy) optcoord.izf(nopt) = 1;
  }

  // Bends at the bond reference and torsions about the bond to the angle
  // reference.
  for (int i = 3; i <= natom; ++i) {
    if (cartesian(i)) continue;
    const int b = zmatdef.iz(i, 1), a = zmatdef.iz(i, 2);
    const bool has_torsion = i >= 4;
    const int t = has_torsion ? zmatdef.iz(i, 3) : 0;
    bool bend_failed = false;

    if (taken(held(i, 2), dummy(i) || dummy(b) || dummy(a) || (has_torsion && dummy(t)))) {
      int ierr = 0;
      ADDANG(ty, at, optlim::kList, nopt, i, b, a, tol, ierr);
      if (ierr == 0) {
        copy_flags(nopt, i, 2);
        zmatdef.izopt(i, 2) = nopt;
      } else if (ierr == -1) {
        bend_failed = true;
        if (linflag.ilinear == 1) {
          // On the axis of a linear molecule the bend is no coordinate.
          for (int n = nopt - 1; n <= nopt; ++n) {
            optcoord.izty(n) = 0;
            for (int m = 1; m <= 4; ++m) optcoord.iz(n, m) = 0;
          }
          nopt -= 2;
        } else {
          std::string text = " replacing ill-defined bend " + joined({i, b, a});
          if (has_torsion) text += " and torsion " + joined({i, b, a, t});
          out(text);
          out(" ... with a pair of linear bends " + joined({i, b, a}));
          zmatdef.izopt(i, 2) = 0;
          if (has_torsion) zmatdef.izopt(i, 3) = 0;
          const bool frozen = zmatdef.izf(i, 2) != 0 || (has_torsion && zmatdef.izf(i, 3) != 0);
          const bool held_at = zmatdef.izr(i, 2) != 0 || (has_torsion && zmatdef.izr(i, 3) != 0);
          for (int n = nopt - 1; n <= nopt; ++n) set_flags(n, frozen ? 1 : 0, 0, held_at ? 1 : 0);
          if (zmatdef.izv(i, 2) != 0 || (has_torsion && zmatdef.izv(i, 3) != 0)) {
            out(std::string(" ** z-variable constraints cannot be used for") +
                " these coordinates and will be discarded. **");
            ++altered;
          }
          if (optset.intopt == 2) optset.intopt = 1;
        }
      } else {
        bend_failed = true;  // list full
      }
    }

    if (!has_torsion || bend_failed) continue;
    const int w = held(i, 3);
    if (!taken(w, dummy(i) || dummy(b) || dummy(a) || dummy(t))) continue;
    int ierr = 0;
    ADDTOR(ty, at, optlim::kList, nopt, i, b, a, t, tol, ierr);
    if (ierr == 0) {
      copy_flags(nopt, i, 3);
      zmatdef.izopt(i, 3) = nopt;
    } else if (ierr == 2 && (mode == 0 || w > 0)) {
      out(" WARNING: Z-matrix torsion " + joined({i, b, a, t}) + " is ill-defined and unusable.");
      if (mode == 0) {
        // A Z-matrix with an unusable torsion is given up as a whole.
        IZZERO();
        optset.intopt = 1;
        return;
      }
      out(std::string(" ** geometric constraints for this ") + "coordinate will be discarded **");
      ++altered;
    }
  }

  if (altered > 0) {
    log_line("WARNING: geometry constraints were altered");
    log_line("see output file for details");
  }
  if (kwopts.ip(70) >= 3) {
    blank();
    out(" OPTZMAT FINAL");
    fio::fwrite(iout.iout, "(a,i5,a,i5)", " optzmat ", nopt, "   intopt", optset.intopt);
    coord_table();
  }
}

void OPTCART() {
  if (kwopts.ip(70) > 3) out("OPTCART");
  int& nopt = optcnt.nopt;
  // At most three components per atom after at most three Z-matrix values
  // per atom: the flags stay within their 1200 positions.
  for (int i = 1; i <= molsize.natom; ++i) {
    int ierr = 0;
    ADDCART(optcoord.izty.data(), optcoord.iz.data(), optlim::kList, nopt, i, ierr);
    if (ierr != 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int n = nopt - 3 + k;
      zmatdef.izopt(i, k) = n;
      set_flags(n, 0, 0, 0);
    }
  }
  optset.intopt = 1;
}

void OPTVAR(int igeom) {
  int& nopt = optcnt.nopt;
  if (taskflg.igeopt > 0) {
    const int u = iout.iout;
    nopt = 0;
    int ndeg = 0;
    NDEGREES(ndeg, 1);

    int iall = 0, ncart = 0, nvar = 0, nfrz = 0, nghost = 0;
    CARTIN(iall, ncart, nvar, nfrz, nghost);
    // A frozen Cartesian value of a real atom can only be held in Cartesian
    // coordinates.
    if (ncart > nghost) optset.intopt = 0;

    // The Z-matrix itself.
    int cart = 0;
    if (optset.intopt == 2) {
      nopt = 0;
      OPTZMAT(0);
      cart = (optset.intopt == 1 || nopt == 0) ? 1 : 0;
      if (nopt == 0) {
        blank();
        out(" **       The Z-matrix coordinates were unusable     **");
        out(" ** Redundant internal coordinates will be generated **");
        log_zmatrix_unusable();
      }
    }

    // Redundant internal coordinates, refused when too few for the degrees
    // of freedom or too many for the optimizer.
    if (optset.intopt == 1 && nopt <= 0) {
      redundant_internals();
      if (nopt > optlim::kCoords || nopt < ndeg) {
        if (nopt < ndeg) {
          blank();
          out(std::string(" ** Could not find enough internal coordinates ") + "for geometry optimization **");
        } else {
          out(std::string(" **     The internal coordinate generator found ") + "too many coordinates     **");
          fio::fwrite(u, "(a,i5,a,i5,a)", " **    (", nopt, " coordinates found,", optlim::kCoords,
                      " is current limit)    **");
        }
        if (cart == 0) {
          optset.intopt = 2;
          out(std::string(" **        Geometry will be optimized using ") + "the input coordinates        **");
        } else {
          optset.intopt = 0;
          out(std::string(" **          Geometry will be optimized in ") + "cartesian coordinates         **");
        }
        log_line(std::string(" WARNING: redundant internal coords could not be ") + "used for geometry optimization");
        nopt = 0;
      }
    }

    // The Z-matrix once more, when the internal coordinates were refused.
    if (optset.intopt == 2 && nopt == 0) {
      OPTZMAT(0);
      if (nopt == 0) {
        blank();
        out(std::string(" **            The Z-matrix coordinates were ") + "unusable          **");
        out(std::string(" ** The geometry will be optimized using Cartesian ") + "coordinates **");
        log_zmatrix_unusable();
        // Cartesian coordinates as announced.
        optset.intopt = 0;
      }
    }

    // Cartesian coordinates after the held Z-matrix values.
    if (optset.intopt == 0) {
      nopt = 0;
      OPTZMAT(1);
      OPTCART();
    }

    KEYCOORD();
    MERGCOORDS();

    if (igeom == 1) {
      if (kwopts.ip(80) >= 2) {
        CARTIN(iall, ncart, nvar, nfrz, nghost);
        if (iall == 1 && ncart == 0 && zmatdef.nzvar == 0) CREATEZ();
      }
      if (kwopts.iopt(74) > 0) SYMCOORD();
      if (kwopts.iopt(272) == 0) WEEDCOORD();
      if (optset.intopt > 0) FRZALL();
      ZVREO();
      CONCORD();
      FINDLAGR();
      if (kwopts.iopt(275) != 0) CHECKFREE();
      if (kwopts.ip(192) >= 2) VARLIS();
      // The projector's rank counts the free rigid-body rows it appended as
      // well; without them it must still reach the degrees of freedom.
      if (kwopts.iopt(275) != 0 && optcnt.nonred - projrun.nrbrow < ndeg) {
        GIVEUP();
        out("The number of non-redundant optimization coordinates");
        out("is less than the maximum geometric degrees of freedom.");
        out("Some degrees of freedom would be unintentionally frozen.");
        SPLAT();
      }
    }

    if (kwopts.ip(70) >= 3) {
      blank();
      fio::fwrite(u, "(a,i5)", " OPTVAR FINAL", igeom);
      fio::fwrite(u, "(a,i5,a,i5)", " optvar ", nopt, "   intopt", optset.intopt);
      coord_table();
    }
  }
  optcnt.nhmax = std::max(optcnt.nat3, nopt) + lagrtab.nlagr;
  optcnt.nhess = nopt + lagrtab.nlagr;
}
