// The symmetry driver: the two passes of the point-group library on
// geometry 1 through symtry.xyz and symtry.lis, the point-group report, and
// the driver's small routines (saving and restoring the coordinates, the
// move to the centre of mass, the Abelian test of a group name, the count of
// atoms whose per-atom settings break the molecular symmetry, and the check
// that symmetrization keeps the Z-matrix constraints).
#include "main/symmetry/symdriv.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/input/zmatout.hpp"
#include "main/numerics/geomval.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/units.hpp"
#include "main/symmetry/defsym_group.hpp"
#include "main/symmetry/defsym_state.hpp"
#include "main/symmetry/salcgeo.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"
#include "pointgroup/salc.hpp"

namespace {

constexpr int kLis = punit::iosymlis;
constexpr int kNpa = plimit::npa;

// ---------------------------------------------------------------------------
// One pass of the point-group library.

// The library gets the program's entry points unless it already has a full
// table (tests hand it their own).
void connect_library() {
  const salc_entries& e = salc_get_entries();
  if (e.opsymxyz == nullptr || e.rdsymxyz == nullptr || e.opsymlis == nullptr || e.wrsymlis == nullptr)
    connect_pointgroup_library();
}

// symtry.lis emptied, so that it holds nothing but what this pass writes.
void empty_result_file() {
  OPSYMLIS();
  fio::endfile(kLis);
}

// True when the library wrote a result into symtry.lis.
bool result_written() {
  OPSYMLIS();
  std::string rec;
  int ios = 0;
  fio::read_record(kLis, rec, &ios);
  return ios != fio::kEnd;
}

void log_line(std::string_view text) {
  if (kwopts.ip(2) != 0) fio::fwrite(ioerr.ioerr, "(a)", text);
}

// A failed search: the one-operation result (C1, symmetry off, the
// coordinates as they were sent, the atom map and the linear-molecule test
// of that state), and the warning.
void search_failed(std::int32_t& keep) {
  PRESYM();
  symflag.isymm = 0;
  GETIOPMAP();
  LINMOL();
  ROTC();
  if (linflag.ilinear == 1) FIXLINEAR();
  keep = 0;
  constexpr std::string_view kWarning = " WARNING: point-group search failed; symmetry turned off";
  fio::fwrite(iout.iout, "(a)", kWarning);
  log_line(kWarning);
}

// symtry.xyz, the library, and symtry.lis read back into the symmetry
// tables (and the coordinates).
void library_pass(int ipass, int marker, int mode, std::string_view label, std::int32_t& keep) {
  SALCGEO(ipass, marker, mode);
  empty_result_file();
  connect_library();
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  salcmain();
  TIME2(t1, t2, label);
  if (result_written())
    RDSYM(0);
  else
    search_failed(keep);
}

// The report lines: head and text on out, and without the two leading
// blanks of the head on the log.
void report(std::string_view head, std::string_view text, std::string_view tail = {}) {
  fio::fwrite(iout.iout, "(3a)", head, text, tail);
  if (kwopts.ip(2) != 0) fio::fwrite(ioerr.ioerr, "(3a)", head.substr(2), text, tail);
}

// ---------------------------------------------------------------------------
// Work tables of DIDIREDUCE.

struct TypeTables {
  AtomTypes itype;
  ChargeTypes ichgtyp;
};

TypeTables& type_tables() {
  static const std::unique_ptr<TypeTables> t = std::make_unique<TypeTables>();
  return *t;
}

// ---------------------------------------------------------------------------
// SYMBAD

// Tolerances of the constraint check (single-precision constants).
const double kLinearTol = sp(1e-6);
const double kVarTol = sp(1e-7);
const double kFrozenTol = sp(1e-5);

// a - b; for a torsion taken into (-pi, pi], so that 180 and -180 degrees
// count as the same angle.
double angle_diff(double a, double b, bool torsion) {
  const double d = a - b;
  return torsion ? std::remainder(d, 2.0 * std::numbers::pi) : d;
}

void print_bad(std::string_view what, int count, int i, int k, double v, double should) {
  fio::fwrite(iout.iout, "(a,i2,a,i2,a,i2,a,f12.7,a,f12.7)", what, count, " coord(", i, ",", k, ") = ", v,
              " should be", should);
}

}  // namespace

// ---------------------------------------------------------------------------

void SYMDRIV() {
  std::int32_t& idoabe = kw150.idoabe;
  SAVMOL();
  std::int32_t keep = symflag.isymm;
  PRESYM();
  MOVMOL(1, -1, 0);

  library_pass(0, idoabe > 1 ? idoabe : 0, 0, " salc     ", keep);
  if (linflag.ilinear == 1) fio::lwrite(iout.iout, " Molecule is linear ");

  std::int32_t nred = 0;
  if (symflag.isymm > 0) {
    SETSYM0();
    DIDIREDUCE(nred);
  }

  if (molsize.natom >= 2)
    report("  Molecular Point Group: ", symnam.grpnam.view());
  else
    report("  Point Group: Atomic", "");

  if (symflag.isymm > 0 && idoabe == 0) NEEDABE(idoabe, symnam.grpnam.data());
  // After an Abelian restriction the markers of the second pass go into the
  // first pass's orientation; otherwise it starts again from the input.
  if (symflag.isymm == 0 || idoabe == 0) ORIGMOL();
  PRESYM();

  if (symflag.isymm > 0) {
    if (idoabe == 0) MOVMOL(1, -1, 0);
    library_pass(1, idoabe, 1, " salc +SO ", keep);
    SETSYM0();
  }

  if (taskflg.igeopt > 0) SYMBAD(keep);

  int n = 0;
  CLEN(symnam.grpnam.view(), 8, n);
  if (molsize.natom < 2) return;
  const std::string_view name = symnam.grpnam.view().substr(0, std::size_t(n));
  if (keep == 0)
    report("  Point Group used: ", name, " (symmetry turned off)");
  else if (idoabe != 0)
    report("  Point Group used: ", name, " (restricted to Abelian point group)");
  else if (nred != 0)
    report("  WARNING: Point Group used: ", name, " (restricted by &atomic settings)");
  else
    report("  Point Group used: ", name);
}

void SAVMOL() {
  for (int c = 1; c <= 3; ++c) {
    for (int i = 1; i <= molsize.natom; ++i) molsave.xyzsav(i, c) = atomtab.xyz(i, c);
    for (int i = 1; i <= geo23.natom2; ++i) symsav.xyz2sv(i, c) = geo23.xyz2(i, c);
    for (int i = 1; i <= geo23.natom3; ++i) symsav.xyz3sv(i, c) = geo23.xyz3(i, c);
    for (int j = 1; j <= pchg.npch; ++j) symsav.pcxyzsv(j, c) = pchg.pcxyz(j, c);
  }
}

void ORIGMOL() {
  for (int c = 1; c <= 3; ++c) {
    for (int i = 1; i <= molsize.natom; ++i) atomtab.xyz(i, c) = molsave.xyzsav(i, c);
    for (int i = 1; i <= geo23.natom2; ++i) geo23.xyz2(i, c) = symsav.xyz2sv(i, c);
    for (int i = 1; i <= geo23.natom3; ++i) geo23.xyz3(i, c) = symsav.xyz3sv(i, c);
    for (int j = 1; j <= pchg.npch; ++j) pchg.pcxyz(j, c) = symsav.pcxyzsv(j, c);
  }
}

void MOVMOL(int iprint, int mode, int irot) {
  if (mode != 0) {
    std::array<double, 3> com{};
    GETCOM(com[0], com[1], com[2], atomtab.xyz.data());
    if (iprint > 1) {
      fio::lwrite(iout.iout);
      fio::lwrite(iout.iout, " Shift molecule to center of mass");
      fio::fwrite(iout.iout, "(3f19.15)", com[0], com[1], com[2]);
      fio::lwrite(iout.iout);
    }
    if (mode == 1) SCOPY(3, com.data(), 1, symsav.comsav.data(), 1);
    for (int c = 1; c <= 3; ++c) {
      const double s = com[std::size_t(c - 1)];
      for (int i = 1; i <= molsize.natom; ++i) atomtab.xyz(i, c) -= s;
      for (int i = 1; i <= geo23.natom2; ++i) geo23.xyz2(i, c) -= s;
      for (int i = 1; i <= geo23.natom3; ++i) geo23.xyz3(i, c) -= s;
      for (int j = 1; j <= pchg.npch; ++j) pchg.pcxyz(j, c) -= s;
    }
  }
  if (irot < 1) return;

  // The &gen angles are in units of pi.
  const double pi = std::numbers::pi;
  const double a = kw64.ang1 * pi, b = kw64.ang2 * pi, g = kw64.ang3 * pi;
  const double s1 = std::sin(a), c1 = std::cos(a), s2 = std::sin(b), c2 = std::cos(b);
  const double s3 = std::sin(g), c3 = std::cos(g);
  FArray<double, 3, 3> r;
  r(1, 1) = c1 * c2 * c3 - s1 * s3;
  r(1, 2) = s1 * c2 * c3 + c1 * s3;
  r(1, 3) = -s2 * c3;
  r(2, 1) = -c1 * c2 * s3 - s1 * c3;
  r(2, 2) = c1 * c3 - s1 * c2 * s3;
  r(2, 3) = s2 * s3;
  r(3, 1) = c1 * s2;
  r(3, 2) = s1 * s2;
  r(3, 3) = c2;

  // Each row (x, y, z) becomes (x, y, z) R; the point charges stay.
  auto rotate = [&r](FArray<double, kNpa, 3>& xyz, int n) {
    if (n <= 0) return;
    FArray<double, kNpa, 3> work;
    SGEMM("n", "n", n, 3, 3, 1.0, xyz.data(), kNpa, r.data(), 3, 0.0, work.data(), kNpa);
    for (int c = 1; c <= 3; ++c)
      for (int i = 1; i <= n; ++i) xyz(i, c) = work(i, c);
  };
  rotate(atomtab.xyz, molsize.natom);
  rotate(geo23.xyz2, geo23.natom2);
  rotate(geo23.xyz3, geo23.natom3);
}

void NEEDABE(std::int32_t& idoabe, const char* name) {
  // The 8 characters of the name; a shorter text ends at its terminator.
  FixedStr<8> text;
  for (int i = 1; i <= 8 && name[i - 1] != '\0'; ++i) text(i) = name[i - 1];
  LOWCASE(text, 8);
  const char first = text(1);
  if (first != 's' && first != 'd' && first != 'c') return;
  DIGITONLY(text.data(), 8);
  int order = 0, ierr = 0;
  GETINT2(text.view(), order, 2, ierr);
  if (ierr != 0) {
    fio::lwrite(iout.iout, "error deciphering the point-group name");
    return;
  }
  if (order > 8) {
    idoabe = 1;
    fio::lwrite(iout.iout, " Group order is too large; use largest Abelian subgroup");
  }
}

void DIGITONLY(char* text, int n) {
  for (int i = 0; i < n; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) text[i] = ' ';
  }
}

void DIDIREDUCE(std::int32_t& nred) {
  TypeTables& t = type_tables();
  GETATIND(1, t.itype, t.ichgtyp);
  const int natom = molsize.natom;
  if (kwopts.ip(27) > 3) {
    fio::Items types, reps;
    types.add(" indx ");
    reps.add(" iatsym  indx ");
    for (int i = 1; i <= natom; ++i) {
      types.add(t.itype(i, 1));
      reps.add(symatm.iatsym(i));
    }
    fio::write_list(iout.iout, types);
    fio::write_list(iout.iout, reps);
  }
  nred = 0;
  for (int i = 1; i <= natom; ++i) {
    const int rep = -symatm.iatsym(i);
    if (rep < 1 || rep > natom) continue;
    if (t.itype(i, 1) != t.itype(rep, 1)) ++nred;
  }
}

void SYMBAD(std::int32_t& keep) {
  const int natom = molsize.natom;
  constexpr int kMaxVar = 3 * kNpa;
  std::array<bool, kMaxVar + 1> seen{};
  std::array<double, kMaxVar + 1> first{};

  std::array<double, kNpa> rin{}, thin{}, phin{}, rsym{}, thsym{}, phsym{};
  ZVALUES(natom, molsave.xyzsav, zmatdef, rin.data(), thin.data(), phin.data());
  ZVALUES(natom, atomtab.xyz, zmatdef, rsym.data(), thsym.data(), phsym.data());

  const double pi = std::numbers::pi;
  const int ip70 = kwopts.ip(70);
  int nbad1 = 0, nbad2 = 0;
  for (int i = 1; i <= natom; ++i) {
    const std::size_t a = std::size_t(i - 1);
    // Cartesian atoms (line type 2) carry x, y, z instead of Z-matrix values.
    const bool zrow = zmatdef.iztyp(i) < 2;
    for (int k = 1; k <= 3; ++k) {
      double vin = k == 1 ? rin[a] : k == 2 ? thin[a] : phin[a];
      double vsym = k == 1 ? rsym[a] : k == 2 ? thsym[a] : phsym[a];
      // A torsion about a linear bond angle is undefined.
      if (k == 3 && zrow && (std::fabs(thin[a]) <= kLinearTol || std::fabs(thin[a] - pi) <= kLinearTol))
        vin = vsym = phin[a];
      const bool torsion = k == 3 && zmatdef.iztyp(i) == 0;

      const int v = zmatdef.izv(i, k);
      const int var = v < 0 ? -v : v;
      if (var >= 1 && var <= kMaxVar) {
        const double sv = v < 0 ? -vsym : vsym;
        if (!seen[std::size_t(var)]) {
          seen[std::size_t(var)] = true;
          first[std::size_t(var)] = sv;
        } else if (std::fabs(angle_diff(first[std::size_t(var)], sv, torsion)) > kVarTol) {
          ++nbad1;
          if (ip70 >= 3) print_bad("bad zvar", nbad1, i, k, vsym, first[std::size_t(var)]);
        }
      }

      if (std::fabs(angle_diff(vin, vsym, torsion)) > kFrozenTol && zmatdef.izf(i, k) != 0 &&
          kwopts.iopt(79) == 0 && zmatdef.iztyp(i) < 2) {
        ++nbad2;
        if (ip70 >= 3) print_bad("bad froz", nbad2, i, k, vsym, vin);
      }
    }
  }

  if (nbad1 > 0) {
    fio::lwrite(iout.iout, " ");
    fio::lwrite(iout.iout, " geometric constraints are not fully symmetric");
  }
  if (nbad2 > 0) {
    fio::lwrite(iout.iout, " ");
    fio::lwrite(iout.iout, " symmetrization would modify frozen coordinates");
  }
  if (nbad1 == 0 && nbad2 == 0) return;
  keep = 0;
  symflag.isymm = 0;
  if (ip70 >= 2) OUTZMAT(1, iout.iout);
  ORIGMOL();
  SYMMOFF();
}
