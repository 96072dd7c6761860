// The coordinate tables and labels: the table of coordinates and
// optimization variables with the constraints, the path-search table of
// reactant, transition-state and product values, the short texts that name
// a coordinate, and the difference of two value vectors with the angles
// wrapped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/geocvt.hpp"
#include "main/coords/optcoords.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

// Prints the tables of optimization coordinates and makes the short labels that name them. A
// coordinate is described by its kind and up to four atoms in optcoord; the helpers turn these
// into words, atom labels and axis letters for both the tables and the label routines. Two
// numberings meet here, the position in the list and the position in the optimizer's order, and
// iord and iordx lead from one to the other. The order arrays, flags and constraint positions must
// therefore be set before the tables are printed. Value differences follow the optimizer's order
// too, with periodic angles wrapped.
void blank_line() { fio::fwrite(iout.iout, "(a)", ""); }

// The number of atoms a coordinate of this kind names.
int atoms_of(int kind) {
  // Kinds 5 and 6, the two parts of a linear bend, name three atoms like an ordinary bend. An
  // unknown kind gives 0, so the loops over atoms do nothing for it.
  switch (kind) {
    case 1: return 2;
    case 2: case 5: case 6: return 3;
    case 3: case 4: return 4;
    case 7: case 8: case 9: return 1;
    default: return 0;
  }
}

// The kind word of the tables (7 characters).
std::string_view table_word(int kind) {
  static constexpr std::array<std::string_view, 10> words = {
      "       ", "stretch", " bend  ", "torsion", "wag    ", "l bend1", "l bend2", "x coord", "y coord", "z coord"};
  // An unknown kind gets the blank word, which keeps the columns of the table aligned.
  return kind >= 1 && kind <= 9 ? words[std::size_t(kind)] : words[0];
}

// The four 4-character label fields of coordinate i (blank beyond its atoms).
std::array<FixedStr<4>, 4> label_fields(int i) {
  std::array<FixedStr<4>, 4> f;
  const int na = atoms_of(optcoord.izty(i));
  for (int k = 1; k <= na; ++k) {
    const int a = optcoord.iz(i, k);
    // An atom number outside the label table leaves its field blank instead of indexing past the
    // table.
    if (a >= 1 && a <= plimit::npa) f[std::size_t(k - 1)] = atlabel.atlab(a);
  }
  return f;
}

constexpr const char* kRow = "(i4,1x,i4,1x,a7,4(2x,a4),2x,a)";
// The five blanks take the place of the variable number and the space after it (i4,1x), so both
// row forms line up.
constexpr const char* kRowNoVar = "(5x,i4,1x,a7,4(2x,a4),2x,a)";

// m must be 0, 1 or 2; it is not checked here.
std::string_view axis(int m) {
  static constexpr std::string_view letters[3] = {"X", "Y", "Z"};
  return letters[m];
}

// text = the label of atom a, "_" and the axis letter.
void cartesian_text(int a, int m, std::string& text) {
  text.clear();
  if (a >= 1 && a <= plimit::npa) text = std::string(atlabel.atlab(a).trimmed());
  text += "_";
  text += axis(m);
}

void set_text(const std::string& s, FixedStr<80>& text, int& ntext) {
  text = s;
  // The length is capped at 20, the width of the label column in TANGLIS. Four labels of four
  // characters with three dashes need 19, so torsions fit.
  ntext = std::min(int(trimmed_length(text.view())), 20);
}

}  // namespace

void VARLIS() {
  if (optset.intopt < 1 && kwopts.iopt(89) > 0) return;
  // The flag arrays hold kCoords positions while the list itself can be longer, so the table stops
  // there.
  const int nopt = std::min(int(optcnt.nopt), optlim::kCoords);
  static constexpr std::array<std::string_view, 5> status_word = {
      "", "                    ", "frozen              ", "dependent           ", "constrained         "};

  // Status: free; constrained where a constraint is realised; dependent;
  // frozen (each later rule wins).
  std::vector<int> status(std::size_t(nopt) + 1, 1);
  // A constraint whose position lies outside the table marks nothing.
  for (int l = 1; l <= lagrtab.nlagr; ++l) {
    const int c = lagrtab.izcl(l);
    if (c >= 1 && c <= nopt) status[std::size_t(c)] = 4;
  }
  for (int i = 1; i <= nopt; ++i) {
    if (optcoord.izv(i) != 0) status[std::size_t(i)] = 3;
    if (optcoord.izf(i) != 0) status[std::size_t(i)] = 2;
  }

  const char* dashes = " ---  --- ------- ----- ----- ----- ----- -------------";
  blank_line();
  fio::fwrite(iout.iout, "(a)", " geometric coordinates and optimization variables:");
  fio::fwrite(iout.iout, "(a)", " var coord type   atom1 atom2 atom3 atom4    status");
  fio::fwrite(iout.iout, "(a)", dashes);
  int ivar = 0;
  for (int i = 1; i <= nopt; ++i) {
    const int st = status[std::size_t(i)];
    // Constrained coordinates still count as variables; only frozen and dependent ones get no
    // number. The counter advances before wags are skipped, so a wag that is a variable leaves a
    // gap in the printed numbers.
    const bool variable = st != 2 && st != 3;
    if (variable) ++ivar;
    if (optcoord.izty(i) == 4) continue;  // wags are variables but not listed
    const auto lab = label_fields(i);
    const std::string_view word = table_word(optcoord.izty(i));
    if (variable)
      fio::fwrite(iout.iout, kRow, ivar, i, word, lab[0], lab[1], lab[2], lab[3], status_word[std::size_t(st)]);
    else
      fio::fwrite(iout.iout, kRowNoVar, i, word, lab[0], lab[1], lab[2], lab[3], status_word[std::size_t(st)]);
  }

  if (lagrtab.nlagr > 0) {
    // Display units by iunit: angstroms for 1 and 3, degrees for 1 and 2.
    const int iunit = kw64.iunit;
    // The factors are divided out below: a length in bohr over 1/bohr becomes angstroms, and an
    // angle of pi/2 over 2 pi/360 becomes 90 degrees. With other values of iunit the factor is 1
    // and the stored value is printed.
    const double lfac = (iunit == 1 || iunit == 3) ? 1.0 / convfac.bohr : 1.0;
    const double afac = (iunit == 1 || iunit == 2) ? mathcon.twopi / 360.0 : 1.0;
    blank_line();
    fio::fwrite(iout.iout, "(a)", "special geometric constraints");
    fio::fwrite(iout.iout, "(a)", " var coord type   atom1 atom2 atom3 atom4    value");
    fio::fwrite(iout.iout, "(a)", dashes);
    for (int l = 1; l <= lagrtab.nlagr; ++l) {
      const int c = lagrtab.izcl(l);
      if (c < 1 || c > nopt) continue;
      const int kind = optcoord.izty(c);
      const bool length = kind == 1 || (kind >= 7 && kind <= 9);
      const double value = lagrtab.lagval(l) / (length ? lfac : afac);
      const auto lab = label_fields(c);
      // Constraints are numbered after the variables and after the coordinates: with 10
      // independent of 12 coordinates the first one prints as 11 and 13. A skipped constraint
      // keeps its number, since l still advances.
      fio::fwrite(iout.iout, "(i4,1x,i4,1x,a7,4(2x,a4),f11.6)", optcnt.nindy + l, optcnt.nopt + l, table_word(kind),
                  lab[0], lab[1], lab[2], lab[3], value);
    }
  }
  blank_line();
}

void TANGLIS(const double* xr, const double* xt, const double* xp, const double* tang) {
  const int nopt = std::min(int(optcnt.nopt), optlim::kCoords);
  // Display values in list order.
  std::vector<double> v[4];
  const double* src[4] = {xr, xt, xp, tang};
  for (int m = 0; m < 4; ++m) {
    // USRGEOM works in place, so it gets copies and the caller's vectors stay unchanged.
    v[m].assign(src[m], src[m] + nopt);
    if (nopt > 0) USRGEOM(v[m].data());
  }

  blank_line();
  fio::fwrite(iout.iout, "(2a)", " Product/reactant geometries - units are", " hartrees, bohr, and radians:");
  fio::fwrite(iout.iout, "(6a)", "  var", "          coord     ", "   reac geom", "   ts geom ", "  prod geom",
              "   qst path");
  fio::fwrite(iout.iout, "(6a)", " ----", "  ------------------", "   ---------", "  ---------", "  ---------",
              "  ---------");
  for (int k = 1; k <= nopt; ++k) {
    const double a = v[0][std::size_t(k - 1)], b = v[1][std::size_t(k - 1)], c = v[2][std::size_t(k - 1)],
                 d = v[3][std::size_t(k - 1)];
    if (optset.intopt < 1) {
      // Three components per atom in x, y, z order: k = 5 gives atom 2 and axis index 1, which is
      // Y.
      const int iat = (k - 1) / 3 + 1;
      fio::fwrite(iout.iout, "(a4,a1,i4,4f11.6)", atlabel.atlab(iat), axis((k - 1) % 3), k, a, b, c, d);
      continue;
    }
    // ICLABEL expects an optimizer position and goes back to the list through iord, so the label
    // belongs to row k only while iord and iordx are inverse to each other.
    const int pos = optcoord.iordx(k);
    FixedStr<80> text;
    FixedStr<7> kword;
    int ntext = 0, nkword = 0;
    ICLABEL(pos, text, ntext, kword, nkword);
    const std::string_view label = text.sub(1, std::size_t(ntext));
    // A frozen or tied coordinate is no variable of its own, so its position column is left blank.
    if (optcoord.izf(k) != 0 || optcoord.izv(k) != 0)
      fio::fwrite(iout.iout, "(i4,5x,a20,1x,4f11.6)", k, label, a, b, c, d);
    else
      fio::fwrite(iout.iout, "(i4,i5,a20,1x,4f11.6)", k, pos, label, a, b, c, d);
  }
  blank_line();
}

void ICSTRING(int kind, int i1, int i2, int i3, int i4, FixedStr<80>& text, int& ntext, FixedStr<7>& kword,
              int& nkword) {
  static constexpr std::array<std::string_view, 10> words = {
      "", "stretch", "bend", "torsion", "wag", "l bend1", "l bend2", "coord", "coord", "coord"};
  if (kind < 1 || kind > 9) {
    text = "";
    ntext = 0;
    kword = "";
    nkword = 0;
    return;
  }
  std::string s;
  if (kind >= 7) {
    // Kinds 7, 8 and 9 become axis indices 0, 1 and 2, so only the first atom matters: kind 8 on
    // an atom labelled C1 gives C1_Y.
    cartesian_text(i1, kind - 7, s);
  } else {
    const int at[4] = {i1, i2, i3, i4};
    for (int k = 0; k < atoms_of(kind); ++k) {
      if (k > 0) s += "-";
      if (at[k] >= 1 && at[k] <= plimit::npa) s += atlabel.atlab(at[k]).trimmed();
    }
  }
  set_text(s, text, ntext);
  kword = words[std::size_t(kind)];
  nkword = int(words[std::size_t(kind)].size());
}

void ICLABEL(int ivar, FixedStr<80>& text, int& ntext, FixedStr<7>& kword, int& nkword) {
  if (optset.intopt == 0) {
    std::string s;
    // The remainder of a negative number is negative in C++; adding 3 and reducing again keeps the
    // axis index within 0 to 2 even for ivar below 1.
    cartesian_text((ivar - 1) / 3 + 1, ((ivar - 1) % 3 + 3) % 3, s);
    set_text(s, text, ntext);
    kword = "motion";
    nkword = 6;
    return;
  }
  // A position outside the order array, or one that leads to no list entry, ends up as kind 0 and
  // gives empty texts with zero lengths.
  const int c = ivar >= 1 && ivar <= optlim::kCoords ? int(optcoord.iord(ivar)) : 0;
  if (c < 1 || c > optlim::kCoords) {
    ICSTRING(0, 0, 0, 0, 0, text, ntext, kword, nkword);
    return;
  }
  ICSTRING(optcoord.izty(c), optcoord.iz(c, 1), optcoord.iz(c, 2), optcoord.iz(c, 3), optcoord.iz(c, 4), text,
           ntext, kword, nkword);
}

// Each entry is computed before it is stored, so d may be the same array as a or b.
void GETDISP(const double* a, const double* b, double* d) {
  const int nopt = optcnt.nopt;
  const double pi = mathcon.pi;
  for (int p = 1; p <= nopt; ++p) {
    double x = a[p - 1] - b[p - 1];
    const int c = p <= optlim::kCoords ? int(optcoord.iord(p)) : 0;
    const int kind = c >= 1 && c <= optlim::kList ? int(optcoord.izty(c)) : 0;
    // Torsions and linear bends are periodic: 3.1 minus -3.1 is 6.2, which wraps to about -0.083,
    // the short way round. One turn at most is taken off, enough while the difference stays within
    // 3 pi in size. Stretches, ordinary bends, wags and Cartesians stay plain differences.
    if (kind == 3 || kind == 5 || kind == 6) {
      if (x > pi) x -= 2.0 * pi;
      if (x < -pi) x += 2.0 * pi;
    }
    d[p - 1] = x;
  }
  // The entries after the coordinates belong to the constraints, which have no kind in the list,
  // so they are never wrapped.
  for (int p = nopt + 1; p <= optcnt.nhess; ++p) d[p - 1] = a[p - 1] - b[p - 1];
}
