// The &connect and &coord sections.
//
// &connect names atom pairs that the redundant-coordinate generator treats
// as bonded. Each &coord line names 2, 3 or 4 atoms (a stretch, a bend with
// the second atom as vertex, a torsion) and adds that coordinate to the
// list; "#" after the atoms also freezes it, "# value" holds it at the value
// through an entry of the constraint table instead. Atoms are given by
// label or number (MATCHAT); the case of labels counts.
#include "main/coords/optcoords.hpp"

#include <algorithm>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/coords/coords.hpp"
#include "main/input/input_reader.hpp"
#include "main/input/matchat.hpp"
#include "main/input/zmatlook.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kInput = punit::iogeo;

// A line without items or one that opens a section ends the section.
bool ends_section(const Words80& words, int nw) { return nw <= 0 || is_section_delimiter(words(1).c[0]); }

bool hashed(const FixedStr<80>& w) { return w.c[0] == '#'; }

// Words actually held of a line (RDLINE reports 41 for an overlong line).
int stored(int nw) { return std::min(nw, 40); }

int atom_of(const FixedStr<80>& w) {
  int iat = 0;
  MATCHAT(molsize.natom + 1, w.view(), iat);
  return iat;
}

void put(std::string_view text) { fio::write_record(iout.iout, text); }

// "labels : " with two items at their full length and the atom they name.
void same_atom(std::string_view section, const FixedStr<80>& a, const FixedStr<80>& b, int iat) {
  GIVEUP();
  fio::fwrite(iout.iout, "(3a)", " Atom labels in &", section, " refer to same atom");
  fio::fwrite(iout.iout, "(5a,i3)", "labels : ", a.view(), " & ", b.view(), " --> atom ", iat);
  SPLAT();
}

// The items of a &coord line on one line, each after a blank.
void coord_items(const Words80& words, int nw) {
  fio::Items items;
  for (int k = 1; k <= stored(nw); ++k) items.add(words(k).trimmed());
  fio::write(iout.iout, "(40(1x,a))", items);
}

[[noreturn]] void unreadable(int line, const Words80& words, int nw) {
  GIVEUP();
  fio::fwrite(iout.iout, "(a,i3,a)", " Line", line, " of the &coord section is unreadable.");
  put(" Each line must contain 2, 3 or 4 unique atom labels,");
  put(" possibly followed by a '#' to freeze the coordinate");
  put(" or by '# <value>' to constrain it to some value.");
  put("");
  coord_items(words, nw);
  SPLAT();
}

[[noreturn]] void value_for_frozen(int line, const Words80& words, int nw) {
  GIVEUP();
  fio::fwrite(iout.iout, "(a,i3,a)", " Line", line, " of the &coord section tries to assign a");
  put(" value to a frozen coordinate. You have to unfreeze the");
  put(" coordinate in the &zmat section if you want to assign");
  put(" it a value in the &coord section.");
  put("");
  coord_items(words, nw);
  SPLAT();
}

[[noreturn]] void already_defined(int line, const Words80& words, int nw) {
  GIVEUP();
  fio::fwrite(iout.iout, "(a,i3,a)", " The coordinate on line", line, " of the &coord section");
  put(" has already been defined.  Please remove the redundant");
  put(" definition before resubmitting the job.");
  put("");
  coord_items(words, nw);
  SPLAT();
}

[[noreturn]] void too_many_constraints() {
  GIVEUP();
  put(" There are too may constrained coordinates in the &coord");
  fio::fwrite(iout.iout, "(a,i5,a)", " section.  Torvex can only handle up to", optlim::kCoords - 1, " such");
  put(" coordinates.");
  SPLAT();
}

[[noreturn]] void too_many_coordinates() {
  GIVEUP();
  put(" Too many optimization coordinates (more than 1200)");
  SPLAT();
}

// One constraint entry of the given kind over the line's atoms.
void add_constraint(int kind, const int (&at)[4], double value) {
  const int l = ++lagrtab.nlagr;
  for (int m = 1; m <= 4; ++m) lagrtab.lagat(l, m) = at[m - 1];
  lagrtab.lagty(l) = kind;
  lagrtab.lagval(l) = value;
  lagrtab.izcl(l) = 0;
}

// A value of the input in bohr or radians, as iunit gives the units.
double internal_value(int kind, double x) {
  const int iu = kw64.iunit;
  if (kind == 1) return (iu == 1 || iu == 3) ? x / convfac.bohr : x;
  return (iu == 1 || iu == 2) ? x * 2.0 * mathcon.pi / 360.0 : x;
}

void list_constraints() {
  put("");
  fio::fwrite(iout.iout, "(a,i5)", "KEYCOORD: nlagr ", lagrtab.nlagr);
  put(" coord  type atom1 atom2 atom3 atom4  izcl      value");
  for (int l = 1; l <= lagrtab.nlagr; ++l)
    fio::fwrite(iout.iout, "(7i6,a,f15.10)", l, lagrtab.lagty(l), lagrtab.lagat(l, 1), lagrtab.lagat(l, 2),
                lagrtab.lagat(l, 3), lagrtab.lagat(l, 4), lagrtab.izcl(l), " : ", lagrtab.lagval(l));
}

}  // namespace

void KEYCONNECT(BondMatrix& ibond) {
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "connect", ipos, nw, 1);
  if (ipos == 0) return;
  while (true) {
    RDLINE(kInput, words, nw, 1);
    if (ends_section(words, nw)) break;
    if (nw != 2) {
      GIVEUP();
      put(" Wrong number of items found in $connect section");
      put(" There must be exactly 2 atom labels per line ");
      put(" The following items were found on one line");
      for (int k = 1; k <= stored(nw); ++k) put(words(k).view());
      SPLAT();
    }
    fio::fwrite(iout.iout, "(4a)", "labels : ", words(1).view(), " & ", words(2).view());
    const int i = atom_of(words(1));
    const int j = atom_of(words(2));
    if (i == j) same_atom("connect", words(1), words(2), i);
    ibond(i, j) = 1;
    ibond(j, i) = 1;
  }
}

void KEYCOORD() {
  lagrtab.nlagr = 0;
  const double tol = kwopts.opt(73) > 0.0 ? kwopts.opt(73) : 0.25;
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "coord", ipos, nw, 1);
  if (ipos == 0) return;

  std::int32_t* const izty = optcoord.izty.data();
  std::int32_t* const iz = optcoord.iz.data();
  for (int line = 1;; ++line) {
    RDLINE(kInput, words, nw, 1);
    if (ends_section(words, nw)) break;
    if (kwopts.ip(70) >= 2) {
      fio::Items items("COORD: ");
      for (int k = 1; k <= stored(nw); ++k) items.add(words(k).trimmed());
      fio::write(iout.iout, "(a,40(1x,a))", items);
    }
    if (nw < 2 || nw > 6) unreadable(line, words, nw);

    // The atoms: items 1 and 2, then up to two more until a "#".
    int at[4] = {atom_of(words(1)), atom_of(words(2)), 0, 0};
    if (at[0] == at[1]) same_atom("coord", words(1), words(2), at[0]);
    int na = 2;
    while (na < 4 && nw > na && !hashed(words(na + 1))) {
      at[na] = atom_of(words(na + 1));
      // A repeated atom makes no coordinate of the kind the line asks for.
      for (int m = 0; m < na; ++m)
        if (at[m] == at[na]) same_atom("coord", words(m + 1), words(na + 1), at[na]);
      ++na;
    }

    // What follows the atoms: nothing (add), "#" (freeze), "# value" (constrain).
    bool freeze = false, constrain = false;
    double value = 0.0;
    if (nw > na) {
      if (!hashed(words(na + 1))) unreadable(line, words, nw);
      if (nw > na + 1) {
        GETREAL(words(na + 2).view(), value);
        constrain = true;
      } else {
        freeze = true;
      }
    }

    int k = 0;
    if (na == 2) k = IDIDBON(izty, iz, optlim::kList, optcnt.nopt, at[0], at[1]);
    if (na == 3) k = IDIDANG(izty, iz, optlim::kList, optcnt.nopt, at[0], at[1], at[2]);
    if (na == 4) k = IDIDTOR(izty, iz, optlim::kList, optcnt.nopt, at[0], at[1], at[2], at[3]);
    if (k == 0) {
      const int before = optcnt.nopt;
      int ierr = 0;
      if (na == 2) ADDBON(izty, iz, optlim::kList, optcnt.nopt, at[0], at[1], ierr);
      if (na == 3) ADDANG(izty, iz, optlim::kList, optcnt.nopt, at[0], at[1], at[2], tol, ierr);
      if (na == 4) ADDTOR(izty, iz, optlim::kList, optcnt.nopt, at[0], at[1], at[2], at[3], tol, ierr);
      if (optcnt.nopt > optlim::kCoords) too_many_coordinates();
      for (int n = before + 1; n <= optcnt.nopt; ++n) {
        optcoord.izf(n) = 0;
        optcoord.izv(n) = 0;
        optcoord.izr(n) = 0;
      }
      // A linear-bend pair or a refused torsion: the line asks for nothing more.
      if (ierr != 0) continue;
      k = optcnt.nopt;
    }

    if (constrain && optcoord.izf(k) == 1) value_for_frozen(line, words, nw);
    if (optcoord.izf(k) == 2) already_defined(line, words, nw);

    const bool pair_half = optcoord.izty(k) == 6;
    if (freeze) {
      optcoord.izf(k) = 1;
      if (pair_half) optcoord.izf(k - 1) = 1;
    }
    if (constrain) {
      // A linear-bend pair takes one entry per half.
      const int entries = pair_half ? 2 : 1;
      if (lagrtab.nlagr + optcnt.nopt + entries - 1 >= optlim::kCoords) too_many_constraints();
      const double x = internal_value(optcoord.izty(k), value);
      if (pair_half) add_constraint(5, at, x);
      add_constraint(optcoord.izty(k), at, x);
    }
  }
  if (kwopts.ip(70) >= 2) list_constraints();
}
