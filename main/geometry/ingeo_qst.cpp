// The starting geometry of a QST transition-state search: the optimization
// coordinates of the reactant and the product are interpolated at the
// fraction qstinit and a Cartesian geometry is fitted to the interpolated
// values. The reactant and the product end up as geometries 2 and 3.
#include "main/geometry/ingeo.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/geocvt.hpp"
#include "main/coords/optcoords.hpp"
#include "main/geometry/geom.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_scan.hpp"
#include "main/input/keyreg.hpp"
#include "main/input/zmatout.hpp"
#include "main/runtime/geoprint.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

using Geometry = FArray<double, plimit::npa, 3>;

// Fit weights of the free independent coordinates and of the held ones.
constexpr double kFreeWeight = 1.0;
constexpr double kHeldWeight = 10000.0;

void log_line(std::string_view text) { fio::fwrite(ioerr.ioerr, "(a)", text); }

bool user_set(std::string_view name) { return ISUSRIN(name, int(name.size())) == 1; }

[[noreturn]] void fatal(std::initializer_list<std::string_view> lines) {
  GIVEUP();
  for (std::string_view l : lines) fio::fwrite(iout.iout, "(1x,a)", l);
  SPLAT();
}

// The first n atoms of g (x of all atoms, then y, then z) as c(3, n).
std::vector<double> atoms_of(const Geometry& g, int n) {
  std::vector<double> c(std::size_t(3 * std::max(n, 1)), 0.0);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 3; ++k) c[std::size_t(3 * (i - 1) + k - 1)] = g(i, k);
  return c;
}

// The coordinate values of the geometry c in constraint coordinates.
void values_of(const std::vector<double>& c, std::vector<double>& q) {
  UNITVEC2(c.data());
  INTGEOM(c.data(), q.data());
  CONGEOM(q.data());
}

}  // namespace

void QSTGEOM() {
  const int u = iout.iout;
  const int natom = molsize.natom;

  fio::lwrite(u);
  fio::lwrite(u, "**  Interpolating between reactant and product  **");
  fio::lwrite(u, "**   to get initial geometry for optimization   **");
  fio::lwrite(u);

  // A Hessian or a wavefunction of the input belongs to the input geometry,
  // not to the interpolated one.
  const bool hess = sectcnt.isect(sect::hess) > 0, guess = sectcnt.isect(sect::guess) > 0;
  if (hess || guess) {
    fio::lwrite(u);
    if (hess) {
      sectcnt.isect(sect::hess) = 0;
      if ((optset.inhess == 2 || optset.inhess == 3) && !user_set("inhess")) {
        optset.inhess = 0;
        fio::lwrite(u, "**      input-file Hessian cannot be used      **");
        log_line("WARNING: input-file Hessian cannot be used");
      }
    }
    if (guess) {
      sectcnt.isect(sect::guess) = 0;
      if (gsssrc.iguess == 1 && !user_set("iguess")) {
        gsssrc.iguess = 10;
        fio::lwrite(u, "**    input-file wavefunction cannot be used   **");
        log_line("WARNING: input-file wavefunction cannot be used");
      }
    }
    fio::lwrite(u);
  }

  if (optset.nzmat == 0)
    fatal({"To do a QST transition-state search you must specify a",
           "product geometry in the &zmat2 and/or &zvar2 section."});
  const double f = kwextra.qstinit;
  if (f < 0.0 || f > 1.0)
    fatal({"The qstinit keyword specifying the initial transition",
           "state geometry must be between 0.0 (reactant geometry)", "and 1.0 (product geometry)."});
  // The coordinate list and the fit run over the atoms of every geometry
  // of the path: reactant and product must be the same molecule.
  const int nprod = optset.nzmat == 1 ? geo23.natom2 : geo23.natom3;
  if (nprod != natom || (optset.nzmat == 2 && geo23.natom2 != natom))
    fatal({"The reactant and product geometries of a QST search must", "have the same number of atoms."});

  if (kwopts.ip(70) >= 3)
    fio::lwrite(u, "QSTGEOM: nzmat,natom,natom2,natom3 = ", optset.nzmat, natom, geo23.natom2, geo23.natom3);

  if (optset.nzmat == 1) {
    // The saved geometry is the product; the current one is the reactant.
    for (int k = 1; k <= 3; ++k)
      for (int i = 1; i <= natom; ++i) {
        geo23.xyz3(i, k) = geo23.xyz2(i, k);
        geo23.xyz2(i, k) = atomtab.xyz(i, k);
      }
    geo23.natom3 = natom;
    geo23.natom2 = natom;
  } else {
    fio::fwrite(u, "(a)", "");
    fio::fwrite(u, "(1x,a)", "WARNING: initial geometry from &zmat section will be");
    fio::fwrite(u, "(1x,a)", "         overwritten with geometry interpolated between");
    fio::fwrite(u, "(1x,a)", "         reactant and product geometries.");
    fio::fwrite(u, "(a)", "");
    fio::fwrite(u, "(1x,a)", "WARNING: interpolated geometry will replace &zmat geometry");
  }

  // Value vectors reach nhess entries: GETDISP runs over the constraint
  // entries behind the coordinates too.
  const int nopt = optcnt.nopt;
  const std::size_t nv = std::size_t(std::max({nopt, int(optcnt.nhess), 1}));
  std::vector<double> qr(nv, 0.0), qp(nv, 0.0), qt(nv, 0.0), qf(nv, 0.0), dq(nv, 0.0), w(nv, 0.0);
  const std::vector<double> cr = atoms_of(geo23.xyz2, natom), cp = atoms_of(geo23.xyz3, natom);
  values_of(cr, qr);
  values_of(cp, qp);
  GETDISP(qp.data(), qr.data(), dq.data());

  for (int k = 1; k <= nopt; ++k) {
    const std::size_t p = std::size_t(k - 1);
    qt[p] = qr[p] + f * dq[p];
    w[p] = k <= optcnt.nindy ? kFreeWeight : kHeldWeight;
  }
  if (kwopts.ip(70) >= 3) {
    fio::lwrite(u, "** Initial coordinates (interpolated)");
    TANGLIS(qr.data(), qt.data(), qp.data(), dq.data());
  }

  std::vector<double> c = f > 0.5 ? cp : cr;
  double chisq = 0.0;
  INT2CAR(qt.data(), c.data(), w.data(), chisq);
  values_of(c, qf);
  if (kwopts.ip(70) >= 3) {
    fio::lwrite(u, "** Initial coordinates (actual)");
    TANGLIS(qr.data(), qf.data(), qp.data(), dq.data());
  }

  for (int i = 1; i <= natom; ++i)
    for (int k = 1; k <= 3; ++k) atomtab.xyz(i, k) = c[std::size_t(3 * (i - 1) + k - 1)];
  optset.nzmat = 2;

  UNITVEC1(atomtab.xyz);
  int ok = 0;
  CKDREL(ok);
  if (ok == 0) DIE("The interpolated geometry is physically unreasonable");

  fio::fwrite(u, "(a)", "");
  fio::fwrite(u, "(1x,a)", "Initial geometry: (interpolated)");
  OUTGEO(natom, atomtab.xyz.data());
  print_zmatrix_blocks();
  if (zvarval.nscan > 0) OUTSCAN(1, 0, u);
}
