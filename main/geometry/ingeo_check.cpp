// Z-matrix value checks: impossible reference atoms end the run; distances
// and angles out of range are folded back into range with a warning. The
// values are already in bohr and radians. Cartesian atoms are skipped.
#include <cmath>
#include <string_view>

#include "main/geometry/ingeo.hpp"

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kCartesian = 2;  // iztyp of an atom given by x, y, z

[[noreturn]] void zmat_error(int i, std::string_view text, int ref, std::string_view tail) {
  GIVEUP();
  fio::fwrite(iout.iout, "(a,i3,a,a,i4,a)", " z-matrix error: (atom", i, ") ", text, ref, tail);
  SPLAT();
}

[[noreturn]] void zmat_error_bound(int i, std::string_view text, int ref, int bound) {
  GIVEUP();
  fio::fwrite(iout.iout, "(a,i3,a,a,i4,a,i4)", " z-matrix error: (atom", i, ") ", text, ref, " > ", bound);
  SPLAT();
}

void zmat_warning(int i, std::string_view text, double value, std::string_view tail) {
  fio::fwrite(iout.iout, "(a,i3,a,a,f12.5,a)", " z-matrix warning: (atom", i, ") ", text, value, tail);
}

// Reference column j of row i must name an earlier atom.
void check_reference(int i, int j, std::string_view text) {
  const int ref = zmatdef.iz(i, j);
  if (ref < 1) zmat_error(i, text, ref, " < 1");
  if (ref > i - 1) zmat_error_bound(i, text, ref, i - 1);
}

// Whole turns in x, truncated toward zero.
double turns(double x) { return std::trunc(x / mathcon.twopi); }

}  // namespace

void STUPID() {
  const int natom = molsize.natom;
  const double pi = mathcon.pi;
  const double twopi = mathcon.twopi;

  // Distances.
  for (int i = 2; i <= natom; ++i) {
    if (zmatdef.iztyp(i) == kCartesian) continue;
    check_reference(i, 1, " first atom number ");
    double& r = zvalue.r(i);
    if (r <= 0.0) {
      zmat_warning(i, " non-positive bond length ", r, " (fixed)");
      r = -r;
    }
  }

  // Bond angles.
  for (int i = 3; i <= natom; ++i) {
    if (zmatdef.iztyp(i) == kCartesian) continue;
    check_reference(i, 2, " second atom number ");
    if (zmatdef.iz(i, 1) == zmatdef.iz(i, 2))
      zmat_error(i, " first & second atoms are identical :", zmatdef.iz(i, 1), "");
    double& theta = zvalue.theta(i);
    if (theta >= twopi) {
      zmat_warning(i, " bond angle ", theta, " >= 2*pi (fixed)");
      theta -= turns(theta) * twopi;
    } else if (theta <= -twopi) {
      zmat_warning(i, " bond angle ", theta, " <= -2*pi (fixed)");
      theta += turns(-theta) * twopi;
    }
    if (theta < 0.0) {
      zmat_warning(i, " non-positive bond angle ", theta, " (fixed)");
      theta = -theta;
    }
  }

  // Torsions (or second bond angles), folded into (-pi, pi].
  for (int i = 4; i <= natom; ++i) {
    if (zmatdef.iztyp(i) == kCartesian) continue;
    check_reference(i, 3, " third atom number ");
    if (zmatdef.iz(i, 1) == zmatdef.iz(i, 3))
      zmat_error(i, " first and third atoms are identical :", zmatdef.iz(i, 1), "");
    if (zmatdef.iz(i, 2) == zmatdef.iz(i, 3))
      zmat_error(i, " second and third atoms are identical :", zmatdef.iz(i, 2), "");
    double& phi = zvalue.phi(i);
    if (phi > pi) {
      zmat_warning(i, " torsion angle ", phi, " > pi (fixed)");
      phi -= turns(pi + phi) * twopi;
    } else if (phi <= -pi) {
      zmat_warning(i, " torsion angle ", phi, " < -pi (fixed)");
      phi += turns(pi - phi) * twopi;
    }
  }
}
