// Z-matrix and Cartesian atom lines: the &zmat section (orientation code,
// atom lines, value words with their markers and variables), the flags of
// the Z-variables, the renaming of repeated labels, and the small vector and
// table routines of the Z-matrix code.
#include "main/geometry/ingeo.hpp"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/coords/optcoords.hpp"
#include "main/input/input_scan.hpp"
#include "main/input/matchat.hpp"
#include "main/input/nogeo.hpp"
#include "main/input/zmatlook.hpp"
#include "main/input/zmatout.hpp"
#include "main/runtime/elements.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace {

// Array bound for the atom loops below. NEWZMAT refuses longer input, while FIXFLAGS and ALABEL
// clamp natom to it.
constexpr int kMaxAtoms = plimit::npa;
constexpr int kMaxVars = 3 * plimit::npa;  // entries of the variable tables
constexpr int kMaxScans = 5;
constexpr int kMaxWords = 40;              // word slots of a line buffer
constexpr int kCartesian = 2;              // iztyp of an atom given by x, y, z

// GIVEUP comes before the message and SPLAT after it. The noreturn promise rests on SPLAT not
// coming back, and callers go on without a check of their own.
[[noreturn]] void fatal_lines(std::initializer_list<std::string_view> lines) {
  GIVEUP();
  for (std::string_view l : lines) fio::fwrite(iout.iout, "(a)", l);
  SPLAT();
}

// A fatal message whose first line ends in the atom number.
[[noreturn]] void atom_error(std::string_view head, int i, std::initializer_list<std::string_view> more) {
  GIVEUP();
  fio::fwrite(iout.iout, "(a,i4)", head, i);
  for (std::string_view l : more) fio::fwrite(iout.iout, "(a)", l);
  SPLAT();
}

// Number of variables the tables can hold of the nzvar defined.
int defined_vars() {
  // A negative count becomes 0, so loops from 1 to the result do not run, and a count above the
  // table size cannot index past its end.
  const int n = zmatdef.nzvar;
  return n < 0 ? 0 : (n > kMaxVars ? kMaxVars : n);
}

// Entries of izv carry a sign for a negated variable; this gives the plain table index.
int abs_i(int x) { return x < 0 ? -x : x; }

// The Z-matrix tables, one row per atom and coordinate: every coordinate of
// a Cartesian atom, coordinates j < i of a Z-matrix row. with_values adds the
// value (bohr and radians) after the references.
void print_ztable(bool with_values) {
  const int u = iout.iout;
  fio::fwrite(u, "(a,2i5)", " newzmat ", molsize.natom, optset.intopt);
  if (with_values)
    fio::fwrite(u, "(2a)", " atom  type atom1 atom2 atom3     val  ", "   izf   izv   izr");
  else
    fio::fwrite(u, "(2a)", " atom  type atom1 atom2 atom3", "   izf   izv   izr");
  for (int i = 1; i <= molsize.natom; ++i) {
    const bool cart = zmatdef.iztyp(i) == kCartesian;
    const int nc = cart ? 3 : (i - 1 < 3 ? i - 1 : 3);
    for (int j = 1; j <= nc; ++j) {
      // The order of the items must match the formats below: atom number, type and three
      // references, then the optional value and three flags.
      fio::Items row(i, zmatdef.iztyp(i), zmatdef.iz(i, 1), zmatdef.iz(i, 2), zmatdef.iz(i, 3));
      // For a Cartesian atom these three tables hold x, y and z, so the value column is then a
      // length in all three rows.
      if (with_values) row.add(j == 1 ? zvalue.r(i) : (j == 2 ? zvalue.theta(i) : zvalue.phi(i)));
      row.add(zmatdef.izf(i, j));
      row.add(zmatdef.izv(i, j));
      row.add(zmatdef.izr(i, j));
      fio::write(u, with_values ? "(i5,4i6,f10.5,3i6)" : "(i5,4i6,3i6)", row);
    }
  }
}

// True when two atoms of 1..n have the same 4-character label.
bool labels_repeat(int n) {
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      if (atlabel.atlab(i).view() == atlabel.atlab(j).view()) return true;
  return false;
}

// The labels of atoms 1..n, 15 to a line, each after a blank.
void print_labels(int n) {
  fio::Items labels;
  for (int i = 1; i <= n; ++i) labels.add(atlabel.atlab(i).view());
  if (n > 0) fio::write(iout.iout, "(15(1x,a4))", labels);
}

// A pKa site label ("pk" in characters 3 and 4, or "pk " in 2 to 4, case
// ignored) that keeps its form through the renaming.
bool pka_label(const FixedStr<4>& label) {
  // The label is folded to lower case in a copy. "HAPK" and "Hpk " match, but "pk" in the first
  // two characters does not.
  char c[4];
  for (int k = 0; k < 4; ++k) {
    const char x = label.c[k];
    c[k] = (x >= 'A' && x <= 'Z') ? char(x - 'A' + 'a') : x;
  }
  return (c[2] == 'p' && c[3] == 'k') || (c[1] == 'p' && c[2] == 'k' && c[3] == ' ');
}

}  // namespace

// Turns an orientation word into three signed axis numbers (x = 1, y = 2, z = 3). Two axes are
// enough, since the third is derived; a bad word ends the run with the list of valid forms.
void GETIZ(Text word, std::int32_t* iorient) {
  int code[3] = {0, 0, 0};
  int naxes = 0, sign = 0;
  bool valid = true;
  const std::size_t n = word.size() < 80 ? word.size() : 80;
  for (std::size_t p = 0; p < n && valid; ++p) {
    const char c = word[p];
    if (c == ' ') continue;
    if (c == '-' || c == '+') {
      // A second sign before an axis has used up the first one, as in "x--y", makes the word
      // invalid.
      if (sign != 0) valid = false;
      sign = c == '-' ? -1 : 1;
    } else if (c == 'x' || c == 'y' || c == 'z') {
      if (naxes == 3) {
        valid = false;
      } else {
        // The pending sign applies to this axis alone and is then cleared: "-yz" stores -2 and
        // then 3. No sign counts as plus.
        code[naxes++] = (sign == 0 ? 1 : sign) * (c - 'x' + 1);
        sign = 0;
      }
    } else {
      valid = false;
    }
  }
  // A blank word also ends up here, with no axes found.
  if (valid && naxes < 2) valid = false;
  // Must precede the division below: for two different axes the product is 2, 3 or 6 in size, so 6
  // divides exactly.
  if (valid && abs_i(code[0]) == abs_i(code[1])) valid = false;
  // The third code makes the product of all three +6. For "x-z" it is 6 / (1 * -3) = -2, the
  // negative y axis.
  if (valid && naxes == 2) code[2] = 6 / (code[0] * code[1]);
  // Catches a repeated axis among three given ones: "xyx" has product 2. The sign is not tested,
  // so three explicit axes may have product -6.
  if (valid && abs_i(code[0] * code[1] * code[2]) != 6) valid = false;
  if (!valid) {
    GIVEUP();
    const int u = iout.iout;
    fio::fwrite(u, "(a)", " invalid orientation code on zmat line ");
    fio::fwrite(u, "(2a)", " ", trim_right(word));
    fio::fwrite(u, "(a)", "");
    fio::fwrite(u, "(a)", "valid forms are: ab   a-b  -ab   -a-b");
    fio::fwrite(u, "(a)", "                 a+b  +ab  +a+b  +a-b  -a+b");
    fio::fwrite(u, "(a)", "where a & b are two of the axes x, y & z");
    SPLAT();
  }
  for (int k = 0; k < 3; ++k) iorient[k] = code[k];
}

void list_defined_zvars() {
  const int u = iout.iout;
  fio::fwrite(u, "(a)", " Only the following variables were defined: ");
  for (int k = 1; k <= defined_vars(); ++k)
    fio::fwrite(u, "(4x,a8,a,f20.8)", zvarnam.zvnam(k).view(), " = ", zvval.zvval(k));
}

// Resolves one value word, either a literal number or the name of a Z-variable with an optional
// sign. The value comes back in input units, and NEWZMAT converts it. For a variable the flags
// pass both ways between this use and the variable, and iscan is its position in the scan list or
// 0.
void MATCHZV(Text word, double& value, std::int32_t& izf, std::int32_t& izv, std::int32_t& izr, int& iscan) {
  // GETFREZ works on this copy, so the caller's word stays as it was read.
  FixedStr<80> w(word);
  int ifrz = 0, icp = 0, istar = 0;
  GETFREZ(w, ifrz, icp, istar);
  izf = ifrz;
  izr = istar;

  const bool signed_word = w(1) == '+' || w(1) == '-';
  const std::size_t first = signed_word ? 2 : 1;
  const char lead = w(first);
  // The character after an optional sign decides, so a variable whose name starts with a digit or
  // a point could not be referenced.
  if ((lead >= '0' && lead <= '9') || lead == '.') {
    // The whole word is read, sign included, so a literal needs no negation afterwards.
    GETREAL(w.view(), value);
    izv = 0;
    iscan = 0;
    return;
  }

  // Names are compared over eight characters, without the sign: "-r12" looks up "r12", and
  // characters beyond the eighth are ignored.
  const FixedStr<8> name(w.sub(first, first + 7));
  int k = 0;
  for (int m = 1; m <= defined_vars() && k == 0; ++m)
    if (zvarnam.zvnam(m).view() == name.view()) k = m;
  if (k == 0) {
    GIVEUP();
    fio::fwrite(iout.iout, "(5a)", " Z-matrix variable ", "\"", w.view(), "\"", " used but not defined.");
    list_defined_zvars();
    SPLAT();
  }

  izv = k;
  // FREZDUMBIES takes this count minus one as the number of coordinates tied together by the
  // variable, so each use must be counted once.
  zvarnam.zvuse(k) += 1;
  // A variable frozen earlier freezes this use as well. Uses read before a marker appears are not
  // reached from here; FIXFLAGS brings them into line later.
  if (zvval.izvfrz(k) != 0) izf = 1;
  if (zvval.izvcon(k) != 0) izr = 1;
  // A marker on any use marks the variable.
  zvval.izvfrz(k) = izf;
  zvval.izvcon(k) = izr;
  value = zvval.zvval(k);
  // The sign is kept in the index too: "-d1" with d1 = 60 as variable 4 gives value -60 and izv
  // -4.
  if (w(1) == '-') {
    value = -value;
    izv = -k;
  }
  iscan = 0;
  const int nscan = zvarval.nscan < kMaxScans ? zvarval.nscan : kMaxScans;
  for (int m = 1; m <= nscan; ++m)
    if (zvarval.iscan3(m) == k) iscan = m;
  if (kwopts.ip(70) >= 3)
    fio::fwrite(iout.iout, "(a,a8,a,i4,f11.5,4i4)", "matchzv: ", name.view(), " -> ", k, value, zvval.izvfrz(k),
                zvval.izvcon(k), zvarnam.zvuse(k), iscan);
}

// Reads atom lines up to the section delimiter and fills the Z-matrix tables in bohr and radians.
// Four words mean a Cartesian atom; otherwise the row holds a label followed by pairs of reference
// atom and value. Flags and variable links are stored per coordinate by MATCHZV.
void NEWZMAT(int iunit, Words80& words, int& nw) {
  // Units 1 and 3 give lengths that need division by the bohr factor, units 1 and 2 give angles in
  // degrees. For degrees, 90 becomes 90 * 2 pi / 360 = pi / 2.
  const double flen = (iunit == 1 || iunit == 3) ? 1.0 / convfac.bohr : 1.0;
  const double fang = (iunit == 1 || iunit == 2) ? mathcon.twopi / 360.0 : 1.0;

  linflag.ilinz = 0;
  for (int i = 1; i <= kMaxAtoms; ++i) {
    zvalue.r(i) = zvalue.theta(i) = zvalue.phi(i) = 0.0;
    zmatdef.iztyp(i) = 0;
    zmatdef.izf(i, 0) = 0;
    for (int j = 1; j <= 3; ++j) {
      zmatdef.iz(i, j) = 0;
      zmatdef.izf(i, j) = 0;
      zmatdef.izv(i, j) = 0;
      zmatdef.izr(i, j) = 0;
      zmatdef.izopt(i, j) = -1;
    }
  }
  molsize.natom = 0;

  bool ended = false;
  // One pass more than the atom limit leaves room for the delimiter after a full set of atoms. At
  // the end of the file the passes run out with ended still false, which leads to the error below.
  for (int nread = 1; nread <= kMaxAtoms + 1 && !ended; ++nread) {
    RDLINE(punit::iogeo, words, nw, 1);
    if (nw <= 0) continue;  // the end of the file counts as a line
    if (is_section_delimiter(words(1)(1))) {
      ended = true;
      break;
    }
    // The extra pass may take the delimiter but not another atom, so natom never exceeds the table
    // size.
    if (nread > kMaxAtoms) break;
    const int i = ++molsize.natom;
    int ifrz = 0, icp = 0, istar = 0;
    // Markers are taken off the label before it is cut to four characters; the flags found here
    // are not used further.
    GETFREZ(words(1), ifrz, icp, istar);
    atlabel.atlab(i) = words(1).sub(1, 4);
    GETATOM(i);

    int iscan = 0;
    double v = 0.0;
    // The word count alone decides, before the row number is looked at, so a second atom with four
    // words is Cartesian too.
    if (nw == 4) {
      zmatdef.iztyp(i) = kCartesian;
      zmatdef.izf(i, 0) = kCartesian;
      double* dest[3] = {&zvalue.r(i), &zvalue.theta(i), &zvalue.phi(i)};
      for (int j = 1; j <= 3; ++j) {
        MATCHZV(words(j + 1).view(), v, zmatdef.izf(i, j), zmatdef.izv(i, j), zmatdef.izr(i, j), iscan);
        if (iscan > 0) CVTSCAN(iscan, 1, flen);
        *dest[j - 1] = v * flen;
      }
      continue;
    }

    // One word for the label plus two for each coordinate: 1, 3, 5 and then 7 words for atoms 1,
    // 2, 3 and later ones.
    const int need = i == 2 ? 3 : (i == 3 ? 5 : (i >= 4 ? 7 : 1));
    if (nw < need) atom_error(" incomplete Z-matrix coordinates for atom", i, {});
    if (i == 3 && (zmatdef.iztyp(1) == kCartesian || zmatdef.iztyp(2) == kCartesian))
      atom_error(" bad Z-matrix coordinates for atom", i,
                 {" if either of first two atoms is cartesian,", " then third atom must be cartesian as well."});
    zmatdef.iztyp(i) = 0;
    zmatdef.izf(i, 0) = 0;
    if (i >= 2) {
      MATCHAT(i, words(2).view(), zmatdef.iz(i, 1));
      MATCHZV(words(3).view(), v, zmatdef.izf(i, 1), zmatdef.izv(i, 1), zmatdef.izr(i, 1), iscan);
      if (iscan > 0) CVTSCAN(iscan, 1, flen);
      // Distances and angles are stored without sign, so the link to the variable loses its sign
      // as well. The next line keeps izv in step with the stored value.
      zvalue.r(i) = std::fabs(v) * flen;
      zmatdef.izv(i, 1) = abs_i(zmatdef.izv(i, 1));
    }
    if (i >= 3) {
      MATCHAT(i, words(4).view(), zmatdef.iz(i, 2));
      MATCHZV(words(5).view(), v, zmatdef.izf(i, 2), zmatdef.izv(i, 2), zmatdef.izr(i, 2), iscan);
      if (iscan > 0) CVTSCAN(iscan, 2, fang);
      zvalue.theta(i) = std::fabs(v) * fang;
      zmatdef.izv(i, 2) = abs_i(zmatdef.izv(i, 2));
    }
    if (i >= 4) {
      MATCHAT(i, words(6).view(), zmatdef.iz(i, 3));
      MATCHZV(words(7).view(), v, zmatdef.izf(i, 3), zmatdef.izv(i, 3), zmatdef.izr(i, 3), iscan);
      if (iscan > 0) CVTSCAN(iscan, 2, fang);
      // A torsion keeps its sign, and with it a negative izv, because +60 and -60 degrees are
      // different geometries.
      zvalue.phi(i) = v * fang;
      // The optional eighth word replaces the row type 0 by 1 or -1; other values end the run.
      if (nw >= 8) {
        int itype = 0;
        GETINT(words(8).view(), itype, 1);
        zmatdef.iztyp(i) = itype;
        zmatdef.izf(i, 0) = itype;
        if (abs_i(itype) != 1)
          atom_error(" bad Z-matrix coordinates for atom", i, {" eighth item must be either 1 or -1"});
      }
    }
  }

  if (!ended) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", " too many atoms, or end of &zmat not found");
    fio::fwrite(iout.iout, "(a,i4)", " atom limit for this copy of Torvex is ", kMaxAtoms);
    SPLAT();
  }
  if (molsize.natom == 0) fatal_lines({" no geometry was input! "});
  // A single row of type 1 is enough to lower intopt from 2 to 1; type -1 does not do so.
  if (optset.intopt == 2) {
    for (int i = 1; i <= molsize.natom; ++i)
      if (zmatdef.iztyp(i) == 1) {
        optset.intopt = 1;
        break;
      }
  }
  if (kwopts.ip(70) >= 3) print_ztable(true);
}

// Reads one geometry section and carries it through to oriented Cartesian coordinates. The order
// matters: tables first, then freeze flags, then coordinates from the tables, and the axis change
// last.
void NEOGEO(int igeo) {
  // Geometries 2 and 3 fall back to the plain zmat section when their own section is absent.
  const char* section = "zmat";
  if (igeo == 2 && sectcnt.isect(sect::zmat2) > 0) section = "zmat2";
  if (igeo == 3 && sectcnt.isect(sect::zmat3) > 0) section = "zmat3";

  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, section, ipos, nw, 0);
  if (ipos == 0) fatal_lines({" no geometry input! "});

  // Default axis codes z, x, y. They must be set before the optional orient code, which overwrites
  // all three.
  zmatdef.iorient(1) = 3;
  zmatdef.iorient(2) = 1;
  zmatdef.iorient(3) = 2;
  if (nw > ipos) {
    // Only "orient" and its code may follow the section name.
    if (nw - ipos != 2 || nw > kMaxWords) {
      GIVEUP();
      fio::fwrite(iout.iout, "(a,i4)", " invalid &zmat  line ", nw);
      SPLAT();
    }
    if (!(words(ipos + 1) == "orient")) {
      GIVEUP();
      fio::fwrite(iout.iout, "(a,i4)", " invalid &zmat line ", nw);
      SPLAT();
    }
    GETIZ(words(ipos + 2).view(), zmatdef.iorient.data());
  }

  NEWZMAT(kw64.iunit, words, nw);

  int iall = 0, ncart = 0, nvar = 0, nfrz = 0, nghost = 0;
  CARTIN(iall, ncart, nvar, nfrz, nghost);
  if (kwopts.iopt(275) >= 2) {
    CARTIN(iall, ncart, nvar, nfrz, nghost);
    // All Cartesian, frozen components only on atoms without a nucleus, no
    // variables: invent Z-matrix references.
    if (iall == 1 && ncart == nghost && zmatdef.nzvar == 0) CREATEZ();
  }

  // The routines for atoms without a nucleus look at the flags of single coordinates, so a freeze
  // on a variable must first reach all its uses.
  FIXFLAGS();
  DUMBIES();
  if (kwopts.iopt(275) == 0)
    FREZDUMBIESV35();
  else
    FREZDUMBIES();
  // Those routines may have frozen one coordinate of a shared variable. This second call passes
  // the freeze to the variable and to its other uses.
  FIXFLAGS();

  STUPID();
  GETXYZ(molsize.natom, zmatdef, zvalue.r.data(), zvalue.theta.data(), zvalue.phi.data(), atomtab.xyz);

  if (kwopts.ip(70) >= 2) {
    fio::fwrite(iout.iout, "(a)", "...atcen:");
    for (int i = 1; i <= molsize.natom; ++i)
      fio::fwrite(iout.iout, "(i4,3f12.7)", i, atomtab.xyz(i, 1), atomtab.xyz(i, 2), atomtab.xyz(i, 3));
  }

  // Same codes as the default orientation, so without an orient code both axis arrays handed to
  // ZXSWAP are equal.
  std::int32_t iperm[3] = {3, 1, 2};
  ZXSWAP(molsize.natom, atomtab.xyz, zmatdef.iorient.data(), iperm);

  if (kwopts.ip(70) >= 3) print_ztable(false);
}

// Makes the freeze and marker flags of a variable agree with those of all coordinates that use it;
// a set flag wins over a clear one.
void FIXFLAGS() {
  const int n = molsize.natom < kMaxAtoms ? molsize.natom : kMaxAtoms;
  // One sweep is not enough. If a variable is used by atoms 3 and 5 and frozen only at 5, the
  // first sweep marks the variable at atom 5, and the second brings the mark back to atom 3.
  for (int sweep = 1; sweep <= 2; ++sweep)
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= 3; ++j) {
        const int k = abs_i(zmatdef.izv(i, j));
        // Index 0 is a literal value with no variable behind it.
        if (k == 0 || k > kMaxVars) continue;
        if (zvval.izvfrz(k) != zmatdef.izf(i, j)) zvval.izvfrz(k) = zmatdef.izf(i, j) = 1;
        if (zvval.izvcon(k) != zmatdef.izr(i, j)) zvval.izvcon(k) = zmatdef.izr(i, j) = 1;
      }
}

void ALABEL() {
  const int n = molsize.natom < kMaxAtoms ? molsize.natom : kMaxAtoms;
  // The input labels are saved even when they are unique and nothing is renamed.
  for (int i = 1; i <= n; ++i) atlabel.atlab0(i) = atlabel.atlab(i);
  if (!labels_repeat(n)) return;

  const int u = iout.iout;
  fio::fwrite(u, "(a)", " input atom labels were not unique");
  fio::fwrite(u, "(a)", " original atom labels:");
  print_labels(n);

  const bool pka = pkaflg.itypk != 0 || pkaflg.ipkanohp != 0;
  for (int i = 1; i <= n; ++i) {
    // Tested on the saved input label; such an atom keeps its label even if another atom has the
    // same one.
    if (pka && pka_label(atlabel.atlab0(i))) continue;
    const int z = atomtab.iatno(i);
    // An atomic number outside the table takes the symbol of entry 0 instead of reading past its
    // ends.
    const std::string_view symbol = trim_right(element_cap[z >= 0 && z <= kLastElement ? z : 0]);
    char text[16];
    // Once one pair repeats, unique labels are replaced too: a carbon that is atom 12 becomes C12.
    std::snprintf(text, sizeof text, "%.*s%d", int(symbol.size()), symbol.data(), i);
    atlabel.atlab(i) = text;
  }

  fio::fwrite(u, "(a)", " new atom labels:");
  print_labels(n);
  fio::fwrite(u, "(a)", "");

  // A two-letter symbol with a three-digit number is cut to 4 characters,
  // so atoms 10 and 100 may still share a label: tell the user to refer to
  // them by number.
  if (labels_repeat(n)) {
    fio::Items numbers;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (j != i && atlabel.atlab(i).view() == atlabel.atlab(j).view()) {
          numbers.add(i);
          // Stops at the first match, so an atom that shares its label with several others is
          // listed once.
          break;
        }
    for (int unit : {u, int(ioerr.ioerr)}) {
      fio::fwrite(unit, "(a)", " WARNING: atom labels are not unique; refer to these atoms by number:");
      fio::write(unit, "(20i4)", numbers);
    }
  }
}

void IZZMAT() {
  zmatdef.nzvar = 0;
  for (int i = 1; i <= kMaxAtoms; ++i) {
    zmatdef.iztyp(i) = 0;
    zmatdef.izf(i, 0) = 0;
    for (int j = 1; j <= 3; ++j) {
      zmatdef.iz(i, j) = 0;
      zmatdef.izv(i, j) = 0;
      zmatdef.izr(i, j) = 0;
      zmatdef.izopt(i, j) = -1;
    }
  }
  // The list of coordinates may be longer than izaux, so the loop stops at the size of the array.
  const int nsaved = static_cast<int>(zmatdef.izaux.size());
  const int nopt = optcnt.nopt < nsaved ? optcnt.nopt : nsaved;
  for (int k = 1; k <= nopt; ++k) zmatdef.izaux(k) = 0;
}

// Removes from vectors ifirst to ilast their component along vector iref. That vector must have
// unit length, as the projection is not divided by its norm, and must lie outside the range, or it
// would cancel itself. With reference (1, 0), the vector (3, 4) has d = 3 and becomes (0, 4).
void SCHMIDTT(int n, int inc, double* v, int iref, int ifirst, int ilast) {
  // Element m (1-based) of vector k is v(k + (m - 1) inc).
  auto at = [&](int k, int m) -> double& { return v[std::ptrdiff_t(k - 1) + std::ptrdiff_t(m - 1) * inc]; };
  for (int k = ifirst; k <= ilast; ++k) {
    double d = 0.0;
    for (int m = 1; m <= n; ++m) d += at(k, m) * at(iref, m);
    for (int m = 1; m <= n; ++m) at(k, m) -= d * at(iref, m);
  }
}

// Scales one strided vector to unit length: (3, 4) has norm 5 and becomes (0.6, 0.8). A vector too
// short to normalize is zeroed and reported by ierr = 1, so callers can tell it from a valid
// direction.
void NORMALT(int n, int inc, double* v, int& ierr) {
  double s = 0.0;
  for (int m = 0; m < n; ++m) s += v[std::ptrdiff_t(m) * inc] * v[std::ptrdiff_t(m) * inc];
  const double norm = std::sqrt(s);
  // Written as "greater than" so that a NaN norm also fails.
  const bool ok = norm > sp(1e-12);
  for (int m = 0; m < n; ++m) {
    double& x = v[std::ptrdiff_t(m) * inc];
    // Multiplying by zero, unlike assigning it, leaves a NaN element as NaN.
    x = ok ? x / norm : x * 0.0;
  }
  ierr = ok ? 0 : 1;
}
