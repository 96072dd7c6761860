// Dummy atoms and linear bends. Atoms without a nucleus (dummy and
// counterpoise atoms, iatnuc = 0) must be held by three frozen geometric
// constraints relative to the real atoms: DUMBIES freezes what involves only
// such atoms, FREZDUMBIESV35 or FREZDUMBIES freezes further Z-matrix
// coordinates until each has its three. LINZMAT turns linear Z-matrix bends
// of a coordinate list into frozen linear-bend pairs.
//
// A coordinate of row i (1 distance, 2 angle, 3 torsion) is given to one
// atom without a nucleus that still needs a constraint, tried in the order
// i, iz(i,1) for the distance; i, iz(i,2), iz(i,1) for the angle; i, iz(i,3),
// iz(i,1), iz(i,2) for the torsion. These routines run before the reference
// atoms are checked, so a reference outside 1..natom is never a candidate.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "main/geometry/ingeo.hpp"

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kCartesian = 2;  // iztyp of an atom given by x, y, z
constexpr int kLinearBend1 = 5;
constexpr int kLinearBend2 = 6;

bool in_range(int a) { return a >= 1 && a <= molsize.natom; }
bool nonreal(int a) { return in_range(a) && atomtab.iatnuc(a) == 0; }
bool cartesian(int i) { return zmatdef.iztyp(i) == kCartesian; }
// Coordinates of a Z-matrix row: one per earlier atom, at most three.
int ncoord(int i) { return i - 1 < 3 ? i - 1 : 3; }

// The 4-character label; blanks for a reference that names no atom.
std::string label(int a) { return in_range(a) ? atlabel.atlab(a).str() : std::string(4, ' '); }

// The candidates of coordinate j of row i, in the order they are tried.
struct Candidates {
  int n;
  std::array<int, 4> a;
};
Candidates candidates(int i, int j) {
  const int r1 = zmatdef.iz(i, 1), r2 = zmatdef.iz(i, 2), r3 = zmatdef.iz(i, 3);
  switch (j) {
    case 1: return {2, {i, r1, 0, 0}};
    case 2: return {3, {i, r2, r1, 0}};
    default: return {4, {i, r3, r1, r2}};
  }
}

// The first candidate of coordinate j of row i without a nucleus that
// accepts it; 0 when none does.
template <class Accepts>
int first_candidate(int i, int j, Accepts accepts) {
  const Candidates c = candidates(i, j);
  for (int m = 0; m < c.n; ++m)
    if (nonreal(c.a[m]) && accepts(c.a[m])) return c.a[m];
  return 0;
}

void both(const std::string& line) {
  fio::fwrite(iout.iout, "(a)", line);
  fio::fwrite(ioerr.ioerr, "(a)", line);
}

// " freezing " with the atoms of coordinate j of row i, the kind and the
// atom it immobilizes, on the output and log files.
void report_freeze(int i, int j, int cand) {
  static constexpr std::string_view kinds[] = {" stretch", " bend", " torsion"};
  std::string line = " freezing " + label(i);
  for (int m = 1; m <= j; ++m) line += "- " + label(zmatdef.iz(i, m));
  line += kinds[j - 1];
  line += " to immobilize dummy atom " + label(cand);
  both(line);
}

// "Warning: dummy atom ..." for atom i with nc constraints, on the output
// and log files, each after an empty line.
void report_short(int i, int nc) {
  for (int unit : {iout.iout, ioerr.ioerr})
    fio::fwrite(unit, "(/,a,a,a,i1,a)", "Warning: dummy atom ", atlabel.atlab(i), " has only ", nc,
                " geometric constraints");
}

void constraint_summary(int unit) {
  fio::fwrite(unit, "(a,a)", "Each dummy atom must have at least 3 ", "geometric constraints, ");
  fio::fwrite(unit, "(a,a)", "so that it's frozen with respect to ", "the non-dummy atoms.");
}

// Per-atom working tables: atoms 1..natom, coordinates 1..3 (0 unused).
using PerAtom3 = std::vector<std::array<std::int32_t, 4>>;

}  // namespace

void DUMBIES() {
  const int natom = molsize.natom;
  for (int i = 1; i <= natom; ++i) {
    if (!nonreal(i)) continue;
    if (cartesian(i)) {
      if (zmatdef.izf(i, 1) == 0 || zmatdef.izf(i, 2) == 0 || zmatdef.izf(i, 3) == 0) {
        fio::fwrite(iout.iout, "(a,a)", " freezing dummy-atom ", atlabel.atlab(i));
        for (int j = 1; j <= 3; ++j) zmatdef.izf(i, j) = 1;
      }
      continue;
    }
    // Each further coordinate involves only atoms without a nucleus when
    // the earlier references are such atoms too.
    const int r1 = zmatdef.iz(i, 1), r2 = zmatdef.iz(i, 2), r3 = zmatdef.iz(i, 3);
    if (i < 2 || !nonreal(r1)) continue;
    if (zmatdef.izf(i, 1) == 0) {
      zmatdef.izf(i, 1) = 1;
      fio::fwrite(iout.iout, "(a,a,a,a)", " freezing dummy-atom stretch ", label(i), "- ", label(r1));
    }
    if (i < 3 || !nonreal(r2)) continue;
    if (zmatdef.izf(i, 2) == 0) {
      zmatdef.izf(i, 2) = 1;
      fio::fwrite(iout.iout, "(a,a,a,a,a,a)", " freezing dummy-atom bend angle ", label(i), "- ", label(r1), "- ",
                  label(r2));
    }
    if (i < 4 || !nonreal(r3)) continue;
    if (zmatdef.izf(i, 3) == 0) {
      zmatdef.izf(i, 3) = 1;
      fio::fwrite(iout.iout, "(/,a,a,a,a,a,a,a,a)", " freezing dummy-atom torsion angle ", label(i), "- ",
                  label(r1), "- ", label(r2), "- ", label(r3));
    }
  }
}

void FREZDUMBIESV35() {
  const int natom = molsize.natom;
  // need[i][j]: atom i still lacks a constraint of kind j.
  PerAtom3 need(natom + 1, {0, 1, 1, 1});

  // Constraints already frozen.
  for (int i = 1; i <= natom; ++i) {
    if (cartesian(i)) {
      if (nonreal(i))
        for (int j = 1; j <= 3; ++j)
          if (zmatdef.izf(i, j) != 0) need[i][j] = 0;
      continue;
    }
    for (int j = 1; j <= ncoord(i); ++j) {
      if (zmatdef.izf(i, j) == 0) continue;
      const int c = first_candidate(i, j, [&](int a) { return need[a][j] != 0; });
      if (c != 0) need[c][j] = 0;
    }
  }

  bool reported = false;
  for (int i = 1; i <= natom; ++i) {
    if (!nonreal(i)) continue;
    const int nc = 3 - (need[i][1] + need[i][2] + need[i][3]);
    if (nc < 3) {
      report_short(i, nc);
      reported = true;
    }
  }
  if (reported) {
    fio::write_record(iout.iout, "");
    constraint_summary(iout.iout);
    fio::write_record(iout.iout, "");
  }

  // Freeze what is still needed. A coordinate frozen before has already
  // served one atom and is not given to a second one.
  for (int i = 1; i <= natom; ++i) {
    if (cartesian(i)) {
      if (nonreal(i))
        for (int j = 1; j <= 3; ++j) {
          zmatdef.izf(i, j) = 1;
          need[i][j] = 0;
        }
      continue;
    }
    for (int j = 1; j <= ncoord(i); ++j) {
      if (zmatdef.izf(i, j) != 0) continue;
      const int c = first_candidate(i, j, [&](int a) { return need[a][j] != 0; });
      if (c == 0) continue;
      zmatdef.izf(i, j) = 1;
      need[c][j] = 0;
      report_freeze(i, j, c);
    }
  }
}

void FREZDUMBIES() {
  const int natom = molsize.natom;
  const int nvar = zmatdef.nzvar < 3 * plimit::npa ? zmatdef.nzvar : 3 * plimit::npa;
  std::vector<int> count(natom + 1, 0);
  // accounted[i][j]: coordinate j of atom i already serves as a constraint.
  PerAtom3 accounted(natom + 1, {0, 0, 0, 0});
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= 3; ++j) accounted[i][j] = zmatdef.izf(i, j) != 0 ? 1 : 0;
  // Uses of each variable beyond its first: each ties one more coordinate.
  std::vector<int> shared(nvar + 1, 0);
  for (int k = 1; k <= nvar; ++k) shared[k] = zvarnam.zvuse(k) - 1;
  auto below3 = [&](int a) { return count[a] < 3; };
  auto variable = [&](int i, int j) {
    const int v = zmatdef.izv(i, j);
    const int k = v < 0 ? -v : v;
    return k <= nvar ? k : 0;
  };

  // Frozen coordinates.
  for (int i = 1; i <= natom; ++i) {
    if (cartesian(i)) {
      if (nonreal(i))
        for (int j = 1; j <= 3; ++j)
          if (zmatdef.izf(i, j) != 0 && count[i] < 3) ++count[i];
      continue;
    }
    for (int j = 1; j <= ncoord(i); ++j) {
      if (zmatdef.izf(i, j) == 0) continue;
      const int c = first_candidate(i, j, below3);
      if (c != 0) ++count[c];
    }
  }

  // Coordinates tied to another through a shared variable. A shared use is
  // spent only when the coordinate holds an atom without a nucleus.
  for (int i = 1; i <= natom; ++i) {
    const bool cart = cartesian(i);
    if (cart && !nonreal(i)) continue;
    for (int j = 1; j <= (cart ? 3 : ncoord(i)); ++j) {
      if (zmatdef.izf(i, j) != 0) continue;
      const int k = variable(i, j);
      if (k == 0 || shared[k] <= 0) continue;
      const int c = cart ? (count[i] < 3 ? i : 0) : first_candidate(i, j, below3);
      if (c == 0) continue;
      ++count[c];
      --shared[k];
      accounted[i][j] = 1;
    }
  }

  bool reported = false;
  for (int i = 1; i <= natom; ++i) {
    if (nonreal(i) && count[i] < 3) {
      report_short(i, count[i]);
      reported = true;
    }
  }
  if (reported) {
    if (kwopts.iopt(276) != 0) {
      GIVEUP();
      constraint_summary(iout.iout);
      SPLAT();
    }
    fio::write_record(iout.iout, "");
    constraint_summary(iout.iout);
    fio::write_record(iout.iout, "");
  }

  // Freeze coordinates not yet accounted for until each atom has three.
  for (int i = 1; i <= natom; ++i) {
    if (cartesian(i)) {
      if (nonreal(i))
        for (int j = 1; j <= 3; ++j)
          if (accounted[i][j] == 0 && count[i] < 3) {
            zmatdef.izf(i, j) = 1;
            accounted[i][j] = 1;
            ++count[i];
          }
      continue;
    }
    for (int j = 1; j <= ncoord(i); ++j) {
      if (accounted[i][j] != 0) continue;
      const int c = first_candidate(i, j, below3);
      if (c == 0) continue;
      zmatdef.izf(i, j) = 1;
      accounted[i][j] = 1;
      ++count[c];
      report_freeze(i, j, c);
    }
  }
}

void LINZMAT() {
  const int natom = molsize.natom;
  if (natom <= 3) return;
  const int nopt = optcnt.nopt < 6 * plimit::npa ? optcnt.nopt : 6 * plimit::npa;
  bool newly = false;
  // The list holds natom - 1 distances, natom - 2 angles (rows 3..natom) and
  // natom - 3 torsions (rows 4..natom), so the torsion of row i lies natom - 3
  // positions after its angle. Row 3 has no torsion: that position is the
  // angle of the last row, so a linear angle of row 3 is left as it is.
  for (int i = 4; i <= natom; ++i) {
    if (cartesian(i)) continue;  // theta holds y, not an angle
    const double theta = zvalue.theta(i);
    if (theta != 0.0 && theta != mathcon.pi) continue;
    const int ka = natom + i - 3;   // angle of row i
    const int kt = ka + natom - 3;  // torsion of row i
    if (kt > nopt) continue;
    const std::string a1 = label(optcoord.iz(ka, 1)), a2 = label(optcoord.iz(ka, 2)),
                      a3 = label(optcoord.iz(ka, 3));
    optcoord.izty(ka) = kLinearBend1;
    if (optcoord.izf(ka) == 0) {
      optcoord.izf(ka) = 1;
      newly = true;
      fio::fwrite(iout.iout, "(a,a,a,a,a,a)", " freezing linear bend ", a1, " - ", a2, " - ", a3);
    }
    const std::string t4 = label(optcoord.iz(kt, 4));
    // The second half of the pair is a bend over the same three atoms.
    optcoord.izty(kt) = kLinearBend2;
    for (int m = 1; m <= 3; ++m) optcoord.iz(kt, m) = optcoord.iz(ka, m);
    optcoord.iz(kt, 4) = 0;
    if (optcoord.izf(kt) == 0) newly = true;
    optcoord.izf(kt) = 1;
    fio::fwrite(iout.iout, "(a,a,a,a,a,a,a,a)", " replacing ill-defined torsion ", a1, " - ", a2, " - ", a3, " - ",
                t4);
    fio::fwrite(iout.iout, "(a,a,a,a,a,a)", " ... with frozen linear bend ", a1, " - ", a2, " - ", a3);
  }
  if (newly) {
    fio::fwrite(iout.iout, "(a)", " use cartesian coordinates if full");
    fio::fwrite(iout.iout, "(a)", " optimization is desired");
  }
}
