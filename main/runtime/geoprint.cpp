// Geometry, cutoff and property printing.
#include "main/runtime/geoprint.hpp"

#include <array>
#include <string>
#include <string_view>

#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/optcoord.hpp"
#include "main/blocks/runtime.hpp"
#include "main/win32/fio.hpp"

namespace {

void blank() { fio::lwrite(iout.iout); }

// Atom label as printed: a counterpoise atom (no nucleus, but basis
// functions, grid and dealiasing functions) gets "@" behind its last
// non-blank character when the 4-character field has room.
FixedStr<4> shown_label(int i) {
  // The mark goes into a local label, so the stored one in atlabel stays unchanged.
  FixedStr<4> lab = atlabel.atlab(i);
  const bool counterpoise = atomtab.iatnuc(i) == 0 && atomtab.iatbas(i) == 1 && atomtab.iatgrd(i) == 1 &&
                            atomtab.iatdaf(i) == 1;
  if (counterpoise) {
    // Positions in lab count from 1, so k + 1 is the first blank behind the text: "O1  " has k = 2
    // and becomes "O1@ ". A label of four characters is printed without the mark.
    const std::size_t k = lab.trimmed().size();
    if (k < lab.size()) lab(k + 1) = '@';
  }
  return lab;
}

void atom_table(std::string_view unit_title, int n, const double* xyz, double scale) {
  // xyz must be laid out with npa rows, even though only the first n are printed.
  const View2<const double> x(xyz, plimit::npa, 3);
  const bool cartesian = optset.intopt == 0;
  fio::fwrite(iout.iout, "(32x,a)", unit_title);
  fio::fwrite(iout.iout, "(2x,a,12x,a,17x,a,17x,a)", "atom", "x", "y", "z");
  for (int i = 1; i <= n; ++i) {
    const FixedStr<4> lab = shown_label(i);
    std::array<std::string_view, 3> mark{" ", " ", " "};
    if (cartesian) {
      // izf runs through x, y, z atom by atom, counted from 1: y of atom 2 is entry 3 * 1 + 2 = 5.
      // Unmarked coordinates print a blank, which keeps the columns aligned.
      for (int c = 1; c <= 3; ++c)
        if (optcoord.izf(3 * (i - 1) + c) == 1) mark[static_cast<std::size_t>(c - 1)] = "#";
    }
    fio::fwrite(iout.iout, "(2x,a,1x,3(1x,f16.10,a))", lab, x(i, 1) * scale, mark[0], x(i, 2) * scale, mark[1],
                x(i, 3) * scale, mark[2]);
  }
  blank();
}

// Entry k - 1 labels cut(k), so the order must follow the cutoff numbers.
constexpr std::array<std::string_view, 36> kCutLabels = {
    "Aij.......", "unused....", "getco.....", "fnucut....", "gmax......", "RwR zero..",
    "setf cut..", "novoro....", "spd exp...", "smin updat", "unitvec...", "grid/novo.",
    "boys loco.", "qdrat.....", "qjrat.....", "rdat/qdat.", "qex/rexat.", "D matrix..",
    "unused....", "smin full.", "bc pair 1.", "ab dist k.", "Q I/O.....", "bc pair 2.",
    "cucon.....", "lanczos...", "max rad sh", "epsaabc...", "mp2 A.....", "mp2 B.....",
    "mp2 C.....", "mp2 D.....", "unused....", "unused....", "unused....", "abab anl..",
};

}  // namespace

void OUTGEO(int n, const double* xyz) {
  // The coordinates are already in bohr, hence the scale 1.0. The angstrom table is printed in
  // either case and multiplies by convfac.bohr, which FACTORS must have set.
  if (kwopts.ip(26) >= 2) atom_table("   bohr", n, xyz, 1.0);
  atom_table("angstroms", n, xyz, convfac.bohr);
}

void CUTOUT() {
  fio::lwrite(iout.iout, " keycut settings ");
  // Two cutoffs go on each line, so k takes the odd numbers and the last line holds 35 and 36.
  for (int k = 1; k <= 35; k += 2)
    fio::fwrite(iout.iout, "(2(4x,a,1pe11.3))", kCutLabels[static_cast<std::size_t>(k - 1)], cuts.cut(k),
                kCutLabels[static_cast<std::size_t>(k)], cuts.cut(k + 1));
  blank();
}

// Each array is read only when its flag asks for it: alpha for ialpha equal to 1, beta for a
// positive ibeta.
void POLAROUT(int ialpha, int ibeta, const double* alpha, const double* beta) {
  static constexpr std::array<std::string_view, 3> xyz = {"x", "y", "z"};
  if (ialpha == 1) {
    const View2<const double> a(alpha, 3, 3);
    fio::lwrite(iout.iout, "--------polarizability (in AU)-----------");
    blank();
    for (int i = 1; i <= 3; ++i) {
      // Collects one row of alpha, three groups of two axis letters and a value, which fills one
      // line of the format.
      fio::Items it;
      for (int j = 1; j <= 3; ++j) {
        it.add(xyz[static_cast<std::size_t>(i - 1)]);
        it.add(xyz[static_cast<std::size_t>(j - 1)]);
        it.add(a(i, j));
      }
      fio::write(iout.iout, "(3('alpha(',a1,1x,a1,')=',1x,f11.3,2x))", it);
    }
    blank();
  }
  if (ibeta > 0) {
    const View3<const double> b(beta, 3, 3, 3);
    fio::lwrite(iout.iout, "----first hyperpolarizability (in AU)-------");
    blank();
    struct Term {
      std::string_view label;
      int i, j, k;
    };
    static constexpr std::array<Term, 9> terms = {{
        {"beta(x,x,x)=", 1, 1, 1}, {"beta(y,y,y)=", 2, 2, 2}, {"beta(z,z,z)=", 3, 3, 3},
        {"beta(x,y,y)=", 1, 2, 2}, {"beta(x,z,z)=", 1, 3, 3}, {"beta(y,x,x)=", 2, 1, 1},
        {"beta(y,z,z)=", 2, 3, 3}, {"beta(z,x,x)=", 3, 1, 1}, {"beta(z,y,y)=", 3, 2, 2},
    }};
    constexpr std::string_view layout = "(a,f11.3)";
    for (const Term& t : terms) fio::fwrite(iout.iout, layout, t.label, b(t.i, t.j, t.k));
    if (ibeta == 2) fio::fwrite(iout.iout, layout, "beta(x,y,z)=", b(1, 2, 3));
    // Each sum runs over beta(i,j,j) for j = x, y, z and uses elements already listed above; for x
    // these are (x,x,x), (x,y,y) and (x,z,z).
    fio::fwrite(iout.iout, layout, "sum beta(x)=", b(1, 1, 1) + b(1, 2, 2) + b(1, 3, 3));
    fio::fwrite(iout.iout, layout, "sum beta(y)=", b(2, 1, 1) + b(2, 2, 2) + b(2, 3, 3));
    fio::fwrite(iout.iout, layout, "sum beta(z)=", b(3, 1, 1) + b(3, 2, 2) + b(3, 3, 3));
    blank();
  }
}
