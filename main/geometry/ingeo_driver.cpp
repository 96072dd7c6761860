// The geometry driver: each geometry of a job from its sections, the copies
// of the path geometries, and the molecular weight and formula lines.
#include "main/geometry/ingeo.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/coords/optcoords.hpp"
#include "main/geometry/align.hpp"
#include "main/geometry/geom.hpp"
#include "main/input/input_scan.hpp"
#include "main/input/nogeo.hpp"
#include "main/input/zmatlook.hpp"
#include "main/input/zmatout.hpp"
#include "main/numerics/fockden.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/elements.hpp"
#include "main/runtime/geoprint.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

bool present(int section) { return sectcnt.isect(section) > 0; }

void blank_line() { fio::fwrite(iout.iout, "(a)", ""); }

// A title line of the geometry prints: an empty line, the title after one
// blank.
void title(std::string_view text) {
  blank_line();
  fio::fwrite(iout.iout, "(1x,a)", text);
}

// The distance tables and their check; an unreasonable geometry ends the run
// with msg.
void check_distances(std::string_view msg) {
  UNITVEC();
  int ok = 0;
  CKDREL(ok);
  if (ok == 0) DIE(msg);
}

// Step 1: the section check and the heading of geometry igeo.
void section_heading(int igeo) {
  const int u = iout.iout;
  if (igeo == 1 && present(sect::zmat)) {
    if (present(sect::zmat2) || present(sect::zvar2) || present(sect::zmat3) || present(sect::zvar3))
      fio::lwrite(u, " Geometry from &zmat, &zvar: ");
    if (geo23.natom2 == 0 && geo23.natom3 == 0) optcoord.nopt2 = 0;
    return;
  }
  if (igeo == 2 && (present(sect::zmat2) || present(sect::zvar2))) {
    fio::lwrite(u);
    fio::lwrite(u, " Geometry from &zmat2, &zvar2: ");
    optcoord.nopt2 = 0;
    return;
  }
  if (igeo == 3 && (present(sect::zmat3) || present(sect::zvar3))) {
    fio::lwrite(u);
    fio::lwrite(u, " Geometry from &zmat3, &zvar3: ");
    if (geo23.natom2 == 0) optcoord.nopt2 = 0;
    return;
  }
  GIVEUP();
  if (igeo == 1)
    fio::fwrite(u, "(1x,a)", "Input-file section &zmat is missing");
  else
    fio::fwrite(u, "(1x,a,i1,a,i1,a)", "Input-file sections &zmat", igeo, " and &zvar", igeo, " are missing");
  fio::fwrite(u, "(1x,a)", "(subr geomet)");
  SPLAT();
}

}  // namespace

void print_zmatrix_blocks() {
  int iall = 0, ncart = 0, nvar = 0, nfrz = 0, nghost = 0;
  CARTIN(iall, ncart, nvar, nfrz, nghost);
  if (iall == 1 && ncart == 0 && zmatdef.nzvar == 0) return;
  OUTZMAT(1, iout.iout);
  OUTZVAR(1, 0, iout.iout);
}

void GEOMET(int igeo) {
  const int u = iout.iout;
  section_heading(igeo);
  const int intopt0 = optset.intopt;

  IZZERO();
  VZARBL(igeo);
  NEOGEO(igeo);
  UNITVEC1(atomtab.xyz);
  ALABEL();
  GETPKAT(1);
  {
    int ok = 0;
    CKDREL(ok);
    if (ok == 0) DIE("This geometry is physically unreasonable");
  }

  title("Input geometry:");
  OUTGEO(molsize.natom, atomtab.xyz.data());
  print_zmatrix_blocks();
  if (zvarval.nscan > 0) OUTSCAN(1, 0, u);

  check_distances("This geometry is physically unreasonable");
  CONECT();
  if (taskflg.igeopt > 0) OPTVAR(igeo);
  MOVMOL(2, kwopts.iopt(67), 1);

  if (igeo == 2 || igeo == 3) {
    // A lone geometry 3 takes the slot of geometry 2.
    SAVGEOM(igeo == 3 && !(present(sect::zmat2) || present(sect::zvar2)) ? 2 : igeo);
    if (taskflg.igeopt > 0) SAVCOORDS();
    optset.intopt = intopt0;
    return;
  }

  MOLWGT(u);
  blank_line();
  STORKY(u);

  zvarval.izvx(5) = optset.intopt;
  zvarval.izvx(6) = symflag.isymm;

  if (optset.iqst != 0 && optset.nzmat == 1) QSTGEOM();

  // Geometries 2 and 3 are turned onto geometry 1; the two fits share the
  // rotation, the translation (not fitted) and the fit measure.
  std::array<double, 9> rot{};
  std::array<double, 3> trans{};
  double chisq = 0.0;
  if (geo23.natom2 > 0) ALIGNMOL(atomtab.xyz, geo23.xyz2, rot.data(), trans.data(), 1, 0, chisq);
  if (geo23.natom3 > 0) ALIGNMOL(atomtab.xyz, geo23.xyz3, rot.data(), trans.data(), 1, 0, chisq);

  SYMDRIV();

  {
    int ident = 0;
    double rmsd = 0.0;
    UNROTMOL(molsave.xyzsav, atomtab.xyz, molsave.rotsav.data(), ident, rmsd);
    const double limit = sp(0.001);
    molsave.iorsav = rmsd < limit ? 1 : 0;
    if (rmsd >= limit) {
      fio::lwrite(u, " RMS displacement from symmetrization: ", rmsd);
      molsave.iorsav = 0;
    }
  }

  if (symflag.isymm > 0) {
    title("Symmetrized geometry:");
    OUTGEO(molsize.natom, atomtab.xyz.data());
    print_zmatrix_blocks();
    if (geo23.natom2 > 0) {
      title("Symmetrized geometry 2:");
      OUTGEO(geo23.natom2, geo23.xyz2.data());
    }
    if (geo23.natom3 > 0) {
      title("Symmetrized geometry 3:");
      OUTGEO(geo23.natom3, geo23.xyz3.data());
    }
  } else if (optset.nzmat > 0) {
    if (geo23.natom2 > 0) {
      title("Aligned geometry 2:");
      OUTGEO(geo23.natom2, geo23.xyz2.data());
    }
    if (geo23.natom3 > 0) {
      title("Aligned geometry 3:");
      OUTGEO(geo23.natom3, geo23.xyz3.data());
    }
  }

  if (taskflg.igeopt > 0) optset.igeodone = 1;

  check_distances("The initial geometry is physically unreasonable");
  CONECT();
  OUTDREL();
  THETA();
  PHI();
  NUCREP();
}

void SAVGEOM(int igeo) {
  const int u = iout.iout;
  if (kwopts.ip(70) >= 2) fio::fwrite(u, "(a,i1)", "SAVGEOM: saving &zmat", igeo);
  const int n = molsize.natom;
  auto& dst = igeo == 2 ? geo23.xyz2 : geo23.xyz3;
  if (igeo == 2)
    geo23.natom2 = n;
  else
    geo23.natom3 = n;
  for (int c = 1; c <= 3; ++c)
    for (int i = 1; i <= n; ++i) dst(i, c) = atomtab.xyz(i, c);
  optset.nzmat = (geo23.natom2 > 0 ? 1 : 0) + (geo23.natom3 > 0 ? 1 : 0);
  if (kwopts.ip(70) >= 2)
    fio::fwrite(u, "(a,4i4)", "SAVGEOM:  natom,natom2,natom3,nzmat", n, geo23.natom2, geo23.natom3, optset.nzmat);
}

void STORKY(int iunit) {
  // Alkali and alkaline-earth metals lead; the elements of the held-back
  // list close the formula in its order; everything else comes between, by
  // atomic number.
  static constexpr std::array<int, 11> kFirst = {87, 55, 19, 11, 3, 88, 56, 38, 20, 12, 4};
  static constexpr std::array<int, 23> kLast = {86, 54, 36, 18, 10, 2, 5,  14, 6,  51, 33, 15,
                                                7,  1,  52, 34, 16, 85, 53, 35, 17, 8,  9};
  std::array<int, kLastElement + 1> count{};
  std::array<bool, kLastElement + 1> done{};
  for (int i = 1; i <= molsize.natom; ++i) {
    const int z = atomtab.iatno(i);
    if (atomtab.iatnuc(i) != 0 && z >= 1 && z <= kLastElement) ++count[static_cast<std::size_t>(z)];
  }
  for (int z : kLast) done[static_cast<std::size_t>(z)] = true;

  std::string f;
  f.reserve(512);
  const auto add = [&](int z) {
    const int n = count[static_cast<std::size_t>(z)];
    if (n == 0) return;
    f += trim_right(element_cap[z]);
    if (n >= 2) f += std::to_string(n);
  };
  for (int z : kFirst) {
    add(z);
    done[static_cast<std::size_t>(z)] = true;
  }
  for (int z = 1; z <= kLastElement; ++z)
    if (!done[static_cast<std::size_t>(z)]) add(z);
  for (int z : kLast) add(z);

  // Symbols and counts hold no blanks, so cutting the whole text at the
  // buffer's length equals appending each symbol and count while it fits.
  if (f.size() > 256) f.resize(256);
  stoich.formula = f;
  stoich.lform = static_cast<std::int32_t>(f.size());
  fio::fwrite(iunit, "(2X, A, 1X, A)", "Stoichiometry:       ", stoich.formula.trimmed());
}

void MOLWGT(int iunit) {
  double w = 0.0;
  for (int i = 1; i <= molsize.natom; ++i)
    if (atomtab.iatnuc(i) != 0 && atomtab.iatno(i) > 0) w += atprop.atmass(i);
  fio::fwrite(iunit, "(2X, A, F10.2, 1X, A)", "Molecular weight:", w, "amu");
}
