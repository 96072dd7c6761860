// Program constants: banner, limits listing, conversion factors, the
// mathematical constants and the Cartesian component tables.
#include "main/runtime/constants.hpp"

#include <cmath>
#include <cstring>
#include <string>

#include "main/blocks/runtime.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/elements.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"

namespace {

// Periodic column code of elements 0..103 (see elemtab).
constexpr int kColumn[104] = {
     0,  1,  8,  1,  2,  3,  4,  5,  6,  7,  8,  1,  2,  3,  4,  5,
     6,  7,  8,  1,  2, 13, 14, 15, 16, 17, 18, 18, 18, 11, 12,  3,
     4,  5,  6,  7,  8,  1,  2, 13, 14, 15, 16, 17, 18, 18, 18, 11,
    12,  3,  4,  5,  6,  7,  8,  1,  2, 13, 21, 21, 21, 21, 21, 21,
    21, 21, 21, 21, 21, 21, 21, 21, 14, 15, 16, 17, 18, 18, 18, 11,
    12,  3,  4,  5,  6,  7,  8,  1,  2, 13, 22, 22, 22, 22, 22, 22,
    22, 22, 22, 22, 22, 22, 22, 22,
};

// One 70-character banner row between "|" borders, behind two blanks.
void banner_row(int io, std::string_view text) {
  std::string row(70, ' ');
  row.front() = '|';
  row.back() = '|';
  // The text overwrites as many blanks as it has characters, so the row stays 70 long. It starts
  // at index 3 and is cut at 65 characters, so it ends at index 67 at the latest and a blank
  // remains before the closing bar.
  if (!text.empty()) row.replace(3, std::min<std::size_t>(text.size(), 65), text.substr(0, 65));
  fio::fwrite(io, "(2x,a35,a35)", std::string_view(row).substr(0, 35), std::string_view(row).substr(35));
}

struct Limit {
  const char* name;
  int value;
};

// "   name...." "...." and the value in 7 columns, up to three to a line;
// names shorter than 7 characters are padded with dots.
void limit_line(int io, std::initializer_list<Limit> row) {
  // The items are given views into these strings, so each name is moved into its slot before the
  // view is made and stays alive until the write. A row may hold at most three limits, one per
  // slot.
  std::string names[3];
  fio::Items items;
  int k = 0;
  for (const Limit& e : row) {
    std::string s = e.name;
    // "npa" becomes "npa...." and then "npa........", 11 characters. "maxbatch" already has 8,
    // gets only the four dots and pushes the rest of its line one column to the right.
    if (s.size() < 7) s.append(7 - s.size(), '.');
    s += "....";
    names[k] = std::move(s);
    items.add(std::string_view(names[k]));
    items.add(e.value);
    ++k;
  }
  fio::write(io, "(3(3x,a,i7))", items);
}

}  // namespace

void RIGHTS() {
  int iver = 0;
  GET_VERSION(iver);
  // The integer division drops the release before the scaling: 91012 gives 91, then version 9.1,
  // and the remainder gives release 12.
  const double version = static_cast<double>(iver / 1000) / 10.0;
  const int release = iver % 1000;
  const int io = iout.iout;

  const std::string border = "+" + std::string(68, '-') + "+";
  const std::string empty = "|" + std::string(68, ' ') + "|";
  fio::fwrite(io, "(2x,a35,a35)", std::string_view(border).substr(0, 35),
              std::string_view(border).substr(35));
  // The widths must add up to the 70 columns of the border: 18 + 3 + 10 + 3 characters, 35 blanks
  // and the bar. A longer text here needs a smaller 35x.
  fio::fwrite(io, "(2x,a,f3.1,a,i3,35x,a)", "|  Torvex version ", version, ", release ", release, "|");
  fio::fwrite(io, "(2x,a35,a35)", std::string_view(empty).substr(0, 35),
              std::string_view(empty).substr(35));
  banner_row(io, "Copyright (c) the Torvex developers. All rights reserved.");
  banner_row(io, "Use and distribution are subject to the licence terms.");
  banner_row(io, "");
  banner_row(io, "Please cite the Torvex program suite in published work.");
  banner_row(io, "");
  fio::fwrite(io, "(2x,a35,a35)", std::string_view(border).substr(0, 35),
              std::string_view(border).substr(35));

  fio::fwrite(ioerr.ioerr, "(a,f3.1,a,i3)", "Torvex version ", version, ", release ", release);
}

void PARROT() {
  using namespace plimit;
  using namespace punit;
  const int io = iout.iout;
  fio::lwrite(io, " ");
  fio::lwrite(io, " program parameters");
  limit_line(io, {{"npa", npa}, {"nsh", nsh}, {"nomx", nomx}});
  limit_line(io, {{"nfmx", nfmx}, {"ntmx", ntmx}, {"mxham", mxham}});
  limit_line(io, {{"ngblok", ngblok}, {"ngat", ngat}, {"nptr", nptr}});
  limit_line(io, {{"nafmx", nafmx}, {"ngrdx", ngrdx}, {"npchx", npchx}});
  limit_line(io, {{"maxl", maxl}, {"npgf", npgf}, {"npr", npr}});
  limit_line(io, {{"npcn", npcn}, {"npcb", npcb}, {"npcbd", npcbd}});
  limit_line(io, {{"nspda", nspda}, {"mrx", mrx}});
  limit_line(io, {{"lmx", lmx}, {"mxattyp", mxattyp}});
  limit_line(io, {{"nopmx", nopmx}, {"npbp", npbp}, {"nspdfg", nspdfg}});
  limit_line(io, {{"npairs", npairs}, {"noac", noac}, {"lfmax", lfmax}});
  limit_line(io, {{"llfmax", llfmax}, {"nshp", nshp}, {"iablksz", iablksz}});
  limit_line(io, {{"npcd", npcd}, {"nbcfmx", nbcfmx}, {"nbcfmxx", nbcfmxx}});
  limit_line(io, {{"maxbatch", maxbatch}, {"mxbtaabc", mxbtaabc}});
  fio::lwrite(io, " ");
  limit_line(io, {{"ioerr", ioerr.ioerr}});
  limit_line(io, {{"iodaf", iodaf}, {"iogrid", iogrid}, {"iobas", iobas}});
  limit_line(io, {{"iogeo", iogeo}, {"iocut", iocut}, {"ioxyza", ioxyza}});
  limit_line(io, {{"ioqmat", ioqmat}, {"ioxyz", ioxyz}, {"iosave", iosave}});
  limit_line(io, {{"iotmp", iotmp}, {"ioans", ioans}, {"ionbya", ionbya}});
  limit_line(io, {{"ionbyn", ionbyn}, {"iodiis", iodiis}, {"iodenv", iodenv}});
  limit_line(io, {{"ioopt", ioopt}, {"iosudo", iosudo}, {"iodrvab", iodrvab}});
  fio::lwrite(io, " ");
}

// Needs newcon to be set beforehand; values other than 0 and -1 take the last radius. RADII and
// OUTGEO scale by bohr, so this has to run before them.
void FACTORS() {
  // The bohr radius in angstrom by the chosen set of constants.
  if (convfac.newcon == 0) {
    convfac.bohr = sp(0.52917707);
  } else if (convfac.newcon == -1) {
    convfac.bohr = sp(0.5291771);
  } else {
    convfac.bohr = sp(0.52917725);
  }
  convfac.hkcal = sp(627.5095);
  convfac.debye = sp(2.541765);
  convfac.hkelv = sp(3.16683e-6);

  unitfac.amukg = sp(1.66054e-27);
  unitfac.avogad = sp(6.0221367e23);
  unitfac.clight = sp(2.99792458e8);
  unitfac.finest = 1.0 / sp(137.036);
  unitfac.hjoule = sp(4.3597482e-18);
  unitfac.planck = sp(6.6260755e-34);
}

void RADJSTRG(TextRef text, int n) {
  // n is clamped to the field, as in the other text routines.
  if (n <= 0) return;
  if (static_cast<std::size_t>(n) > text.size()) n = static_cast<int>(text.size());
  int last = 0;
  CLEN1(view_of(text), n, last);
  // Blank text and text that already reaches column n stay as they are.
  if (last <= 0 || last >= n) return;
  const int shift = n - last;
  // Source and target overlap, so the copy runs from the last character down. "XYZ " with n = 4
  // has shift 1: Z, Y and X move in that order, giving " XYZ" once the front is blanked. Going
  // upwards, X would overwrite Y before Y was moved.
  for (int i = last; i >= 1; --i) text[static_cast<std::size_t>(i + shift - 1)] = text[static_cast<std::size_t>(i - 1)];
  for (int i = 1; i <= shift; ++i) text[static_cast<std::size_t>(i - 1)] = ' ';
}

// Reads lx, ly, lz and dfac, so PREPL calls it after filling them. dfac(k) holds (2k-1)!!, which
// makes the factor 1 for a pure power such as xx, sqrt(3/3), and sqrt(3) for xy, sqrt(3/(1*1)).
void SETRMFAC() {
  for (int L = 1; L <= 17; ++L) {
    const int l = L - 1;
    const int nl = (l + 1) * (l + 2) / 2;
    for (int m = 1; m <= nl; ++m) {
      const int ex = shtab.lx(m, L) - 1;
      const int ey = shtab.ly(m, L) - 1;
      const int ez = shtab.lz(m, L) - 1;
      shtab.rmfac(m, L) =
          std::sqrt(mathcon.dfac(l) / (mathcon.dfac(ex) * mathcon.dfac(ey) * mathcon.dfac(ez)));
    }
  }
}

void PREPL() {
  // Six small reals.
  const double small[6] = {1.0, 2.0, 3.0, 4.0, 5.0, 15.0};
  for (int i = 1; i <= 6; ++i) mathtab.fsmall(i) = small[i - 1];

  // Mathematical constants.
  const double pi = 4.0 * std::atan(1.0);
  mathcon.pi = pi;
  mathcon.sqpi = std::sqrt(pi);
  mathcon.sqpi2 = mathcon.sqpi / 2.0;
  mathcon.pi32 = std::pow(pi, 1.5);
  mathcon.twopi = 2.0 * pi;
  mathcon.sqrt3 = std::sqrt(3.0);

  // Component counts and their running sums.
  shtab.ncum(0) = 0;
  // L is the angular momentum plus 1. Since ncum(L) includes shell L itself, ncum(l) with the
  // plain angular momentum l is the number of components before that shell: ncum(2) = 1 + 3 = 4,
  // so the d components take positions 5 to 10.
  for (int L = 1; L <= 30; ++L) {
    shtab.ncart(L) = L * (L + 1) / 2;
    shtab.ncum(L) = shtab.ncum(L - 1) + shtab.ncart(L);
  }

  // Double factorials (2k-1)!!.
  mathcon.dfac(0) = 1.0;
  for (int k = 1; k <= 16; ++k) mathcon.dfac(k) = mathcon.dfac(k - 1) * static_cast<double>(2 * k - 1);

  // Binomial coefficients B(n+1, k+1) = binom(n, k), n <= 8; all else 1.
  for (double& b : mathtab.binom) b = 1.0;
  mathtab.binom(3, 2) = 2.0;
  mathtab.binom(4, 2) = 3.0;
  mathtab.binom(4, 3) = 3.0;
  mathtab.binom(5, 2) = 4.0;
  mathtab.binom(5, 4) = 4.0;
  mathtab.binom(5, 3) = 6.0;
  // Pascal's rule, row by row upwards because row n + 1 is summed from row n. The ones filled in
  // above serve as the edges: binom(6, 2) = binom(5, 1) + binom(5, 2) = 1 + 4 = 5.
  for (int n = 5; n <= 8; ++n) {
    for (int k = 1; k <= n - 1; ++k) mathtab.binom(n + 1, k + 1) = mathtab.binom(n, k) + mathtab.binom(n, k + 1);
  }

  // Component exponents, stored as exponent + 1. The orders of s, p, d and f
  // are fixed; from g on the triples run with ex outer, ey inner ascending.
  for (int L = 1; L <= 4; ++L) {
    // A stored 1 means exponent 0. This is all the s shell gets, and it also covers the slots that
    // p and d leave unused.
    for (int m = 1; m <= 10; ++m) {
      shtab.lx(m, L) = 1;
      shtab.ly(m, L) = 1;
      shtab.lz(m, L) = 1;
    }
  }
  struct Exp3 { int x, y, z; };
  static constexpr Exp3 kP[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  static constexpr Exp3 kD[6] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  static constexpr Exp3 kF[10] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {1, 2, 0}, {2, 1, 0},
                                  {2, 0, 1}, {1, 0, 2}, {0, 1, 2}, {0, 2, 1}, {1, 1, 1}};
  auto put = [](int m, int L, const Exp3& e) {
    shtab.lx(m, L) = e.x + 1;
    shtab.ly(m, L) = e.y + 1;
    shtab.lz(m, L) = e.z + 1;
  };
  for (int m = 1; m <= 3; ++m) put(m, 2, kP[m - 1]);
  for (int m = 1; m <= 6; ++m) put(m, 3, kD[m - 1]);
  for (int m = 1; m <= 10; ++m) put(m, 4, kF[m - 1]);
  // The inner loops yield (l+1)(l+2)/2 triples, matching ncart(l + 1). For g, m = 1 is (0,0,4), m
  // = 2 is (0,1,3) and m = 6 is (1,0,3). Normalisation factors and labels follow this order.
  for (int l = 4; l <= 16; ++l) {
    int m = 0;
    for (int ex = 0; ex <= l; ++ex) {
      for (int ey = 0; ey <= l - ex; ++ey) put(++m, l + 1, {ex, ey, l - ex - ey});
    }
  }

  // The combined component list of l = 0..8 and its index table.
  for (int l = 0; l <= 8; ++l) {
    const int nl = shtab.ncart(l + 1);
    for (int m = 1; m <= nl; ++m) {
      // iexpc and ipos3 are inverses of each other, both in exponent + 1. The d component xy is m
      // = 4, so pos = 4 + 4 = 8, iexpc(8, ...) is 2, 2, 1 and ipos3(2, 2, 1) is 8.
      const int pos = shtab.ncum(l) + m;
      const int ix = shtab.lx(m, l + 1), iy = shtab.ly(m, l + 1), iz = shtab.lz(m, l + 1);
      shaux.iexpc(pos, 1) = ix;
      shaux.iexpc(pos, 2) = iy;
      shaux.iexpc(pos, 3) = iz;
      shaux.ipos3(ix, iy, iz) = pos;
      shconst.lpos(pos) = l + 1;
    }
  }

  // Spherical decomposition: k = l, l-2, ..., each with m = -k..k.
  for (int l = 0; l <= 8; ++l) {
    // The 2k + 1 values of m, summed over k, equal the Cartesian count (5 + 1 = 6 for l = 2), so
    // the spherical entries fill exactly the same positions as the Cartesian ones.
    int pos = shtab.ncum(l);
    for (int k = l; k >= 0; k -= 2) {
      for (int m = -k; m <= k; ++m) {
        ++pos;
        shconst.kpos(pos) = k + 1;
        // Numbers (k, m) independently of l: k = 0 gets 1, k = 1 gets 2 to 4, k = 2 gets 5 to 9.
        shconst.kmpos(pos) = k * k + (k + m) + 1;
      }
    }
  }

  // Component count -> angular momentum + 1.
  for (std::int32_t& v : shconst.lofn) v = 0;
  for (int l = 0; l <= 16; ++l) shconst.lofn((l + 1) * (l + 2) / 2) = l + 1;
  // Count 4 is not produced by the formula above, so it is entered by hand with the same value as
  // count 1. Other counts that fit no shell keep 0.
  shconst.lofn(4) = 1;

  SETRMFAC();

  // Constant text tables: shell letters, element symbols, digits.
  static constexpr char kLetters[] = "SPDFGHIJK";
  static constexpr char kDigits[] = "0123456789";
  for (int i = 1; i <= 9; ++i) shlett.shlet(i) = std::string_view(&kLetters[i - 1], 1);
  for (int i = 1; i <= 10; ++i) digits.digit(i) = std::string_view(&kDigits[i - 1], 1);
  for (int z = 0; z <= kLastElement; ++z) {
    elemtab.elsymc(z) = element_cap[z];
    elemtab.elsym(z) = element_low[z];
    elemtab.icolumn(z) = kColumn[z];
  }

  // Cartesian labels, right-adjusted: "S", the letters X, Y, Z repeated by
  // the exponents up to g, the shell letter and three exponent digits above.
  static constexpr std::string_view kXYZ[3] = {"X", "Y", "Z"};
  for (int l = 0; l <= 8; ++l) {
    const int nl = shtab.ncart(l + 1);
    for (int m = 1; m <= nl; ++m) {
      const int pos = shtab.ncum(l) + m;
      FixedStr<4>& lab = shaux.cartlab(pos);
      lab = "";
      const int e[3] = {shaux.iexpc(pos, 1) - 1, shaux.iexpc(pos, 2) - 1, shaux.iexpc(pos, 3) - 1};
      if (l == 0) {
        ADDSTRG(lab, 4, "S", 1);
      } else if (l <= 4) {
        // Up to l = 4 the letters fit the four characters: xy gives "  XY", the first g component
        // "ZZZZ". Higher shells use one letter and three digits, as in "H005"; exponents stay at 8
        // or below, so one digit each is enough.
        for (int c = 0; c < 3; ++c) {
          for (int r = 0; r < e[c]; ++r) ADDSTRG(lab, 4, kXYZ[c], 1);
        }
      } else {
        ADDSTRG(lab, 4, std::string_view(&kLetters[l], 1), 1);
        for (int c = 0; c < 3; ++c) ADDSTRG(lab, 4, std::string_view(&kDigits[e[c]], 1), 1);
      }
      RADJSTRG(lab, 4);
    }
  }

  // Spherical labels, left-adjusted: shell letter of k, sign of m, |m|.
  for (int l = 0; l <= 8; ++l) {
    // Walks the positions in the same order as the kpos and kmpos loop, and must keep doing so for
    // the labels to match. For l = 2 the labels are D-2, D-1, D0, D+1, D+2 and S0.
    int pos = shtab.ncum(l);
    for (int k = l; k >= 0; k -= 2) {
      for (int m = -k; m <= k; ++m) {
        std::string s(1, kLetters[k]);
        if (m > 0) s += '+';
        if (m < 0) s += '-';
        s += kDigits[m < 0 ? -m : m];
        shaux.sphlab(++pos) = s;
      }
    }
  }
}
