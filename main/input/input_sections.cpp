// The input sections of the setup program besides &gen, the geometry and
// &atomic: GVB and LMP2 pairs, point charges, electric fields, the
// dealiasing connectivity, plot requests, the program path and the guess and
// Hessian sources.
#include "main/input/input_sections.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_reader.hpp"
#include "main/input/keyreg.hpp"
#include "main/input/matchat.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// Reads the input sections, one routine each, into the shared blocks. A typical routine clears its
// count, lets KEYFIND place unit 12 after the opening line, returns if the section is absent, and
// then takes lines from RDLINE up to the closing delimiter, converting words with atom_of, int_of
// and real_of. Bad input is reported between GIVEUP and SPLAT, which ends the run. Order matters
// between some routines: KEYATOMIC overrides what DEFRAD and DEFBAS set, and NATATCHK tests the
// pairs of KEYGVB against the atom flags as KEYATOMIC leaves them.
bool opens(const FixedStr<80>& w) { return is_section_delimiter(w.c[0]); }

// An overfull line has nw 41 but 40 stored words, so loops over words are bounded by this value.
int stored(int nw) { return std::min(nw, 40); }

int atom_of(const FixedStr<80>& w) {
  int iat = 0;
  MATCHAT(molsize.natom + 1, w.view(), iat);
  return iat;
}

// A word that is not a number ends the run inside GETINT, as in GETREAL below, so callers use the
// result without a check.
int int_of(const FixedStr<80>& w) {
  int v = 0;
  GETINT(w.view(), v, 1);
  return v;
}

double real_of(const FixedStr<80>& w) {
  double v = 0.0;
  GETREAL(w.view(), v);
  return v;
}

void put(std::string_view line) { fio::fwrite(iout.iout, "(a)", line); }

void blank_line() { fio::write_list(iout.iout, fio::Items()); }

constexpr int kInput = punit::iogeo;
constexpr int kMaxGvb = plimit::nomx / 2;
constexpr int kMaxLmp2 = 500;
constexpr int kMaxDeloc = 50;
constexpr int kMaxCharges = plimit::npchx;
constexpr int kMaxFields = 100;
constexpr int kMaxPath = 100;

// The count-line rule of &gvb and &lmp2: a single item before the first
// entry is a count; 0 ends the section (returns true), other values are not
// used.
bool count_line(const Words80& words, int nw, int entries, bool& skip) {
  skip = false;
  // Once an entry is stored, a one-item line is no count any more and falls through to the
  // caller's item check, which refuses it. Before that, "3" is skipped and "0" ends the section.
  if (nw != 1 || entries != 0) return false;
  skip = true;
  return int_of(words(1)) == 0;
}

// The items of a refused line, one per line.
void list_items(const Words80& words, int nw) {
  for (int k = 1; k <= stored(nw); ++k) fio::fwrite(iout.iout, "(1x,a)", words(k).trimmed());
}

}  // namespace

// Each line is one pair: the igvb3 value, two atom labels, then optionally the iwox value and two
// coefficients. Case is kept so that labels reach MATCHAT as typed.
void KEYGVB() {
  paircnt.npair = 0;
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "gvb", ipos, nw, 1);
  if (ipos == 0) return;

  while (true) {
    RDLINE(kInput, words, nw, 1);
    if (nw == 0 || opens(words(1))) return;
    bool skip = false;
    if (count_line(words, nw, paircnt.npair, skip)) return;
    if (skip) continue;

    // The count is raised before the checks, so p is also the entry number that the messages
    // quote.
    const int p = ++paircnt.npair;
    if (p > kMaxGvb) {
      GIVEUP();
      fio::fwrite(iout.iout, "(a,i5)", " too many gvb pairs: ", p);
      fio::fwrite(iout.iout, "(a,i5)", " current limit (nomx/2) is: ", kMaxGvb);
      SPLAT();
    }
    // The coefficients come as a pair, so a line of 5 items, with one of them lacking, is refused.
    if (nw != 3 && nw != 4 && nw != 6) {
      GIVEUP();
      put(" Badly formed line found in the $gvb section.");
      put(" Only lines with 3, 4 or 6 items are legal.");
      fio::fwrite(iout.iout, "(a,i5,a)", " Line ", p, " contained the following items:");
      list_items(words, nw);
      SPLAT();
    }
    gvbpair.igvb3(p) = int_of(words(1));
    gvbpair.igvb1(p) = atom_of(words(2));
    gvbpair.igvb2(p) = atom_of(words(3));
    // Items left out of the line leave iwox and cipr as they were; nothing here resets them.
    if (nw >= 4) gvbpair.iwox(p) = int_of(words(4));
    if (nw == 6) {
      const double cg = real_of(words(5));
      const double cu = real_of(words(6));
      // Both zero leaves the pair without a wave function; refused before
      // anything normalizes or divides by them.
      if (cg == 0.0 && cu == 0.0) {
        GIVEUP();
        fio::lwrite(iout.iout, " Invalid pair Coefficients (Cg,Cu) ", cg, cu);
        fio::lwrite(iout.iout, " Need to have Cg>=Cu , Cg>0 and Cu<0");
        SPLAT();
      }
      gvbci.cipr(p, 1) = cg;
      gvbci.cipr(p, 2) = cu;
    }
  }
}

// Every line gives a pair from its first two labels. A line with more labels also opens a
// delocalization list, in which entries 1 and 2 repeat the pair and the further atoms follow. "C1
// C2 H1 H2" thus adds one pair and one list with ndelat 2.
void KEYLMP2() {
  lmppair.nlmpair = 0;
  lmpdel.ndeloc = 0;
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "lmp2", ipos, nw, 1);
  if (ipos != 0) {
    while (true) {
      RDLINE(kInput, words, nw, 1);
      // The loop is left by break and not by return, because the pair count is settled after it.
      if (nw == 0 || opens(words(1))) break;
      bool skip = false;
      if (count_line(words, nw, lmppair.nlmpair, skip)) break;
      if (skip) continue;

      const int p = ++lmppair.nlmpair;
      if (p > kMaxLmp2) {
        GIVEUP();
        put("Too many LMP2 pairs were specified.");
        fio::fwrite(iout.iout, "(a,i4,a)", "Currently only", kMaxLmp2, " atom pairs can be correlated.");
        SPLAT();
      }
      if (nw < 2) {
        GIVEUP();
        fio::fwrite(iout.iout, "(a,i5)", "An illegal number of items was found on line", p);
        put("of the &lmp2 section. Each line must contain at least");
        put("two atom labels: two labels to specify the LMP2 pair");
        put(" one or more additional atoms to delocalize over.");
        put("");
        put("The following items were found:");
        for (int k = 1; k <= stored(nw); ++k) put(words(k).trimmed());
        put("");
        SPLAT();
      }
      const int ia = atom_of(words(1));
      const int ib = atom_of(words(2));
      lmppair.lmpai(p) = ia;
      lmppair.lmpaj(p) = ib;
      if (nw >= 3) {
        const int d = ++lmpdel.ndeloc;
        if (d > kMaxDeloc) {
          GIVEUP();
          put("Too many delocalized LMP2 pairs were specified.");
          fio::fwrite(iout.iout, "(a,i4,a)", "Currently only", kMaxDeloc, " pairs can be delocalized.");
          SPLAT();
        }
        lmpdel.ideloc(1, d) = ia;
        lmpdel.ideloc(2, d) = ib;
        // Word k goes to slot k, as words 1 and 2 already fill slots 1 and 2. With 40 stored words
        // a list holds at most 38 further atoms.
        for (int k = 3; k <= stored(nw); ++k) lmpdel.ideloc(k, d) = atom_of(words(k));
        lmpdel.ndelat(d) = stored(nw) - 2;
      }
    }
  }
  // With delocalization lists and idelocv 1 only the lists remain.
  if (lmpdel.ndeloc > 0 && lmpdel.idelocv == 1) lmppair.nlmpair = 0;
  // This has to follow the reset above: a run left with only its lists has no pairs and does not
  // set lmpd1 here.
  if (lmppair.nlmpair > 0) lmpdel.lmpd1 = 1;
}

// The name is in the section table, so VERIFY accepts it; the refusal, with its pointer to &lmp2,
// happens here.
void KEYDELOC() {
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "deloc", ipos, nw, 0);
  if (ipos == 0) return;
  GIVEUP();
  put("&deloc sectionfound in input");
  put(" ");
  put("** Use the &lmp2 section to set up delocalization **");
  SPLAT();
}

// Each line holds a charge and then x, y and z. Without the section npch stays 0 and the scaling
// loop has nothing to do.
void POINTCH() {
  pchg.npch = 0;
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "pointch", ipos, nw, 0);
  if (ipos != 0) {
    while (true) {
      RDLINE(kInput, words, nw, 0);
      if (nw == 0 || opens(words(1))) break;
      // Unlike in &gvb and &lmp2, the count is not even read as a number, and a 0 does not end the
      // section.
      if (nw == 1 && pchg.npch == 0) continue;  // a count line
      if (nw != 4) {
        GIVEUP();
        put(" Bad input in $pointch : ");
        fio::Items items;
        for (int k = 1; k <= stored(nw); ++k) items.add(words(k).trimmed());
        fio::write(iout.iout, "(40(1x,a))", items);
        SPLAT();
      }
      // Tested before the count is raised, so npch never passes the array limit; the message adds
      // 1 to count the refused line.
      if (pchg.npch == kMaxCharges) {
        GIVEUP();
        fio::fwrite(iout.iout, "(a,i6)", " too many point charges: ", pchg.npch + 1);
        fio::fwrite(iout.iout, "(a,i6)", " current limit (npchx) is: ", kMaxCharges);
        SPLAT();
      }
      const int n = ++pchg.npch;
      pchg.pcq(n) = real_of(words(1));
      for (int k = 1; k <= 3; ++k) pchg.pcxyz(n, k) = real_of(words(k + 1));
    }
  }
  // Coordinates given in angstrom are held in bohr.
  if (kw64.iunit == 1 || kw64.iunit == 3) {
    // The whole table is scaled once, after the last line is read, so the reading loop must store
    // the values as typed. With bohr about 0.529, a coordinate of 1.0 becomes about 1.89.
    const double f = 1.0 / convfac.bohr;
    for (int k = 1; k <= 3; ++k)
      for (int n = 1; n <= pchg.npch; ++n) pchg.pcxyz(n, k) *= f;
  }
}

void KEYFIELDS() {
  efldtab.nfield = 0;
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "efields", ipos, nw, 0);
  if (ipos == 0) return;
  while (true) {
    RDLINE(kInput, words, nw, 0);
    if (nw == 0 || opens(words(1))) return;
    if (nw != 3) {
      GIVEUP();
      put(" wrong number of items in $efields");
      put(" must be 3 components of electric field vector");
      fio::fwrite(iout.iout, "(a,i3,a)", " instead ", nw, " items were found");
      SPLAT();
    }
    if (efldtab.nfield == kMaxFields) {
      GIVEUP();
      put(" more than 100 electric fields input in $efields");
      put(" rerun as 2 or more separate jobs");
      SPLAT();
    }
    const int n = ++efldtab.nfield;
    // The component is the first index here and the field number the second, the reverse of pcxyz
    // in POINTCH.
    for (int k = 1; k <= 3; ++k) efldtab.efld(k, n) = real_of(words(k));
  }
}

void KEYDAF() {
  // The section is read for idafcon 2 alone; in that case a missing section is fatal.
  if (dafcon.idafcon != 2) return;
  if (fio::is_open(kInput)) fio::rewind(kInput);
  std::string rec;
  while (true) {
    int ios = 0;
    fio::read_record(kInput, rec, &ios);
    if (ios == fio::kEnd) {
      GIVEUP();
      put(" no $dafcon section found .in file");
      SPLAT();
    }
    if (ios != 0) RDERROR2(kInput, "keydaf", ios);
    // This search works on raw records, so the name must start in column 1 and be in lower case.
    // Anything after it on that line is ignored, as reading goes on with the next record.
    const std::string_view head = std::string_view(rec).substr(0, 7);
    if (head == "$dafcon" || head == "&dafcon") break;
  }

  const int natom = molsize.natom;
  Words80 words;
  int nw = 0;
  auto bad_count = [&](std::string_view what, int expected) {
    GIVEUP();
    put(" error reading $dafcon section from .in file");
    fio::fwrite(iout.iout, "(a,2i5)", what, nw, expected);
    SPLAT();
  };
  // The matrix comes in blocks of 14 columns, each under a line of column numbers. For 20 atoms
  // the first block has 14 numbers and rows 1 to 20; the second starts at c = 15 with k = 5, so it
  // has 6 numbers and rows 15 to 20.
  for (int c = 1; c <= natom; c += 14) {
    const int k = std::min(natom - c, 13);
    RDLINE(kInput, words, nw, 0);
    if (nw != k + 1) bad_count(" items,ncol ", k);
    // Row r: its number, its label and columns c .. c + ncol, the diagonal
    // included (the layout of the connectivity print).
    for (int r = c; r <= natom; ++r) {
      const int ncol = std::min(r - c, 13);
      RDLINE(kInput, words, nw, 0);
      // A row has its number, its label and ncol + 1 values. Row 3 of the first block has ncol 2
      // and therefore 5 words, filling columns 1 to 3.
      if (nw != ncol + 3) bad_count(" items,ncol+2 ", ncol + 2);
      for (int j = 0; j <= ncol; ++j) dafcon.connd(r, c + j) = int_of(words(j + 3));
    }
  }
  // Only the lower triangle and the diagonal are read; the upper triangle is mirrored from them,
  // so connd(1, 2) takes the value of connd(2, 1).
  for (int j = 2; j <= natom; ++j)
    for (int i = 1; i < j; ++i) dafcon.connd(i, j) = dafcon.connd(j, i);
}

// ---------------------------------------------------------------------------
// Plot requests

namespace {

// Plot-type number of the four orbital fields.
std::int32_t& orbital(int k) { return k == 1 ? plotset.iorbs : plotset.iplotx(k - 1); }

void plot_origin_extents() {
  fio::fwrite(iout.iout, "(a,3f12.6)", " Origin ", plotset.origin);
  fio::fwrite(iout.iout, "(a,3f12.6)", " Extent1", plotset.extent1);
  fio::fwrite(iout.iout, "(a,3f12.6)", " Extent2", plotset.extent2);
  fio::fwrite(iout.iout, "(a,3f12.6)", " Extent3", plotset.extent3);
}

void plot_orbitals() {
  fio::fwrite(iout.iout, "(a,4i5)", " Iorbs  ", orbital(1), orbital(2), orbital(3), orbital(4));
}

// Reads the item sections: a name and its values, several per line, up to
// the closing delimiter. item(words, k) handles the name at word k and
// returns the number of value words it used, or -1 for an unknown name.
template <class F>
void read_items(Words80& words, int first, int nw, Text section, F item) {
  while (true) {
    const int n = stored(nw);
    // The step depends on the item: "npts" at word 1 uses 3 values, so k moves on to 5. A name and
    // its values must share a line, because item looks ahead in the current words.
    for (int k = first; k <= n;) {
      if (opens(words(k))) return;
      const int used = item(words, k);
      if (used < 0) BADKEY(words, k, section);
      k += 1 + used;
    }
    // The same words array is refilled, so the reference passed to item sees the new line. Running
    // out of file before the closing delimiter is fatal here.
    RDLINE(kInput, words, nw, 0);
    if (nw == 0) BADLIST(section);
    first = 1;
  }
}

}  // namespace

// Gives each plot field a starting value. KEYPLOT stores just the items it finds, so this must run
// before it for the rest to be zero.
void SETPLOT() {
  plotset.iplot = 0;
  for (int k = 1; k <= 4; ++k) orbital(k) = 0;
  for (int k = 1; k <= 3; ++k) {
    plotset.npts(k) = 0;
    plotset.origin(k) = 0.0;
    plotset.extent1(k) = 0.0;
    plotset.extent2(k) = 0.0;
    plotset.extent3(k) = 0.0;
  }
}

void KEYPLOT() {
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "plot", ipos, nw, 0);
  if (ipos == 0) return;
  // The section alone turns plotting on. An iplot item read below replaces this value, so the
  // assignment must come first.
  plotset.iplot = 1;

  read_items(words, ipos + 1, nw, "plot", [](const Words80& w, int k) -> int {
    const std::string_view name = w(k).trimmed();
    auto reals = [&](FArray<double, 3>& v) {
      for (int j = 1; j <= 3; ++j) v(j) = real_of(w(k + j));
      return 3;
    };
    // The comma expression stores the value and then yields 1, the number of value words used.
    if (name == "iplot") return plotset.iplot = int_of(w(k + 1)), 1;
    static constexpr std::array<std::string_view, 4> orbs = {"iorb1a", "iorb2a", "iorb1b", "iorb2b"};
    for (int j = 0; j < 4; ++j)
      if (name == orbs[std::size_t(j)]) return orbital(j + 1) = int_of(w(k + 1)), 1;
    if (name == "npts") {
      for (int j = 1; j <= 3; ++j) plotset.npts(j) = int_of(w(k + j));
      return 3;
    }
    if (name == "origin") return reals(plotset.origin);
    if (name == "extentx" || name == "extent1") return reals(plotset.extent1);
    if (name == "extenty" || name == "extent2") return reals(plotset.extent2);
    if (name == "extentz" || name == "extent3") return reals(plotset.extent3);
    return -1;
  });

  blank_line();
  fio::fwrite(iout.iout, "(a,4i5)", " Iplot  ", plotset.iplot);
  plot_orbitals();
  fio::fwrite(iout.iout, "(a,4i5)", " Npts   ", plotset.npts);
  plot_origin_extents();
  blank_line();
}

namespace {
// A count of the &insight grid along axis k (1 x, 2 y, 3 z), from the
// quotient q of a box length and the step: its integer part, toward zero,
// when that fits an integer; otherwise the run ends naming the axis, the
// quotient and the step and buffer that made it.
int insight_count(std::string_view what, int k, double q, double step, double buffer) {
  // The bounds lie one beyond the int range because the cast drops the fraction: 2147483647.5
  // still gives 2147483647. The test comes first since casting a NaN or a value out of range is
  // undefined in C++.
  if (std::isfinite(q) && q > -2147483649.0 && q < 2147483648.0) return static_cast<int>(q);
  GIVEUP();
  const std::string_view axis = std::string_view("xyz").substr(std::size_t(k - 1), 1);
  fio::fwrite(iout.iout, "(5a,1pe13.5e3)", " $insight : ", what, " along ", axis, " out of range: ", q);
  fio::fwrite(iout.iout, "(a,1pe13.5e3,a,1pe13.5e3,a)", " step ", step, ", vdwbuffe ", buffer,
              ": a count must lie in -2147483648 to 2147483647");
  SPLAT();
}
}  // namespace

// Builds a regular grid around the atoms that have iatgrd set, except where npts or origin items
// give it directly, and stores it as a plot request with iplot 101. The factor s brings step and
// buffer to the unit of the atom coordinates for the box; the origin and extents in plotset are
// multiples of the step as typed.
void KEYINSIGHT() {
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "insight", ipos, nw, 0);
  if (ipos == 0) return;

  plotset.iplot = 101;
  int type = -2;
  double step = sp(0.35);
  double buffer = 1.25;
  const double s = kw64.iunit == 1 || kw64.iunit == 3 ? 1.0 / convfac.bohr : 1.0;
  std::array<int, 4> npts{}, iorg{};  // 1-based
  bool have_npts = false, have_origin = false;

  read_items(words, ipos + 1, nw, "insight", [&](const Words80& w, int k) -> int {
    const std::string_view name = w(k).trimmed();
    // These names are compared on 8 characters, so "vdwbuffer" is accepted as well as "vdwbuffe".
    const std::string_view name8 = w(k).sub(1, 8);
    if (name == "iplot") return plotset.iplot = int_of(w(k + 1)), 1;
    if (name8 == "plottype") {
      const std::string_view v = w(k + 1).trimmed();
      // Any word other than these two is read as an integer, so a plot type can also be given by
      // number.
      type = v == "density" ? -2 : v == "potential" ? -3 : int_of(w(k + 1));
      return 1;
    }
    if (name == "step") return step = real_of(w(k + 1)), 1;
    if (name8 == "vdwbuffe") return buffer = real_of(w(k + 1)), 1;
    if (name == "npts" || name == "origin") {
      const bool counts = name == "npts";
      for (int j = 1; j <= 3; ++j) (counts ? npts : iorg)[std::size_t(j)] = int_of(w(k + j));
      (counts ? have_npts : have_origin) = true;
      return 3;
    }
    return -1;
  });
  // The grid is counted in steps: a step of 0, below 0 or not finite has no
  // grid.
  if (!(step > 0.0) || !std::isfinite(step)) {
    // The negated comparison also catches a NaN, for which step > 0 is false. This has to be
    // settled before h divides the box lengths below.
    GIVEUP();
    fio::fwrite(iout.iout, "(a,1pe13.5e3,a)", " $insight : step ", step, " is not allowed: the step must be above 0");
    SPLAT();
  }

  // The box around the grid atoms, widened by their radii and the buffer.
  std::array<double, 4> rcmin{}, rcmax{};
  // The limits start inverted so that the first grid atom replaces both. If no atom has iatgrd set
  // they stay inverted, the derived count comes out below 2 and the run ends in one of the checks
  // below.
  for (int k = 1; k <= 3; ++k) {
    rcmin[std::size_t(k)] = 1e6;
    rcmax[std::size_t(k)] = -1e6;
  }
  const double pad = s * buffer;
  for (int i = 1; i <= molsize.natom; ++i) {
    if (atomtab.iatgrd(i) == 0) continue;
    const double r = atprop.vdw(i);
    for (int k = 1; k <= 3; ++k) {
      const double x = atomtab.xyz(i, k);
      rcmin[std::size_t(k)] = std::min(rcmin[std::size_t(k)], x - r - pad);
      rcmax[std::size_t(k)] = std::max(rcmax[std::size_t(k)], x + r + pad);
    }
  }
  const double h = s * step;
  for (std::size_t k = 1; k <= 3; ++k) {
    // The added h counts the end point: a length of 10 with h = 0.5 gives 10.5 / 0.5 = 21 points
    // for 20 steps. The origin is held in whole steps: rcmin = -3.1 gives -3.35 / 0.5 = -6.7, cut
    // to -6, which is -3.0.
    if (!have_npts) npts[k] = insight_count("grid points", int(k), (rcmax[k] - rcmin[k] + h) / h, step, buffer);
    if (!have_origin) iorg[k] = insight_count("origin steps", int(k), (rcmin[k] - h / 2) / h, step, buffer);
  }
  // The first count runs along z, the third along x.
  std::swap(npts[1], npts[3]);
  // Given and derived counts are both tested. An extent is (count - 1) * step, so a single point
  // would have no length.
  if (npts[1] < 2 || npts[2] < 2 || npts[3] < 2) {
    GIVEUP();
    put(" $insight : need to have > 1 pts");
    SPLAT();
  }

  // These are orbital(1) and orbital(2); the other two orbital fields keep their values.
  plotset.iorbs = type;
  plotset.iplotx(1) = type;
  for (int k = 1; k <= 3; ++k) {
    plotset.npts(k) = npts[std::size_t(k)];
    plotset.origin(k) = iorg[std::size_t(k)] * step;
    plotset.extent1(k) = 0.0;
    plotset.extent2(k) = 0.0;
    plotset.extent3(k) = 0.0;
  }
  // The counts were swapped but the origin was not. For "npts 11 21 31" and step 0.5 the counts
  // are now 31, 21, 11, so extent1 is 15 along z, extent2 is 10 along y and extent3 is 5 along x.
  plotset.extent1(3) = (npts[1] - 1) * step;
  plotset.extent2(2) = (npts[2] - 1) * step;
  plotset.extent3(1) = (npts[3] - 1) * step;

  blank_line();
  put(" Generate InsightII property file:");
  fio::fwrite(iout.iout, "(a,4i5)", " Plot-type  ", type);
  fio::fwrite(iout.iout, "(a,4i5)", " Npts   ", npts[1], npts[2], npts[3]);
  fio::fwrite(iout.iout, "(a,4i5)", " Origin ", iorg[1], iorg[2], iorg[3]);
  fio::fwrite(iout.iout, "(a,3f12.6)", " Step   ", step);
  if (kwopts.ip(23) >= 2) {
    fio::fwrite(iout.iout, "(a,3f12.6)", " pp      ", h);
    fio::fwrite(iout.iout, "(a,3f12.6)", " rcmin   ", rcmin[1], rcmin[2], rcmin[3]);
    fio::fwrite(iout.iout, "(a,3f12.6)", " rcmax   ", rcmax[1], rcmax[2], rcmax[3]);
  }
  if (kwopts.ip(23) >= 4) {
    fio::fwrite(iout.iout, "(a,4i5)", " Iplot  ", plotset.iplot);
    plot_orbitals();
    plot_origin_extents();
  }
  blank_line();
}

// ---------------------------------------------------------------------------
// Program path, guess and Hessian sources, frozen coordinates

namespace {

// The driver runs the entries: a program name is letters, digits and "._-";
// a whole line (line mode) may also separate its words by blanks.
bool runnable(std::string_view entry, bool line_mode) {
  // Blanks at the end are the padding of the 80-character word and do not count; an entry of
  // nothing else is refused.
  const std::string_view e = trim_right(entry);
  if (e.empty()) return false;
  for (const char c : e) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || (line_mode && c == ' ');
    if (!ok) return false;
  }
  return true;
}

[[noreturn]] void path_too_long() {
  GIVEUP();
  put(" Execution path too long: 100 programs max.");
  SPLAT();
}

// Checked before the count is raised. The closing "exit" entry also comes through here and counts
// toward the same limit.
void add_path(std::string_view entry) {
  if (pathlst.npath >= kMaxPath) path_too_long();
  pathlst.pathln(++pathlst.npath) = entry;
}

}  // namespace

// Collects the program names in the order given, repeats included, and ends the list with "exit".
// Words are taken singly until one beginning with "line" appears; from then on each record is a
// whole entry. Case is kept.
void KEYPATH() {
  for (auto& e : pathlst.pathln) e = FixedStr<80>();
  pathlst.npath = 0;
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "path", ipos, nw, 1);
  if (ipos == 0) return;

  bool line_mode = false;
  int first = ipos + 1;
  while (true) {
    const int n = stored(nw);
    for (int k = first; k <= n; ++k) {
      const FixedStr<80>& w = words(k);
      if (opens(w)) {
        add_path("exit");
        return;
      }
      // Four characters are compared, and the remaining words of that line are dropped. The mode
      // is not switched back within the section.
      if (w.sub(1, 4) == "line") {
        line_mode = true;
        break;
      }
      // Once an entry is stored this word is refused; as the first entry it is added like a
      // program name.
      if (w.sub(1, 4) == "path" && pathlst.npath > 0) {
        GIVEUP();
        put(" path can only appear as first item in $path");
        SPLAT();
      }
      if (!runnable(w.view(), line_mode)) {
        GIVEUP();
        put(" Illegal program name in $path: only letters, digits, '.', '_' and '-' are allowed");
        fio::fwrite(iout.iout, "(3a)", " \"", w.trimmed(), "\"");
        SPLAT();
      }
      add_path(w.view());
    }
    if (line_mode) {
      // The next non-blank line, from its first non-blank character, is one
      // word of 80 characters.
      std::string rec;
      while (true) {
        int ios = 0;
        fio::read_record(kInput, rec, &ios);
        if (ios == fio::kEnd) BADLIST("path");
        if (ios != 0) RDERROR2(kInput, "keypath", ios);
        // Leading blanks and tabs go first, so that an indented closing delimiter is still
        // recognized by its first character.
        const std::size_t b = rec.find_first_not_of(" \t");
        if (b != std::string::npos) {
          words(1) = std::string_view(rec).substr(b, 80);
          break;
        }
      }
      nw = 1;
    } else {
      RDLINE(kInput, words, nw, 1);
      if (nw == 0) BADLIST("path");
    }
    first = 1;
  }
}

// Chooses the guess and Hessian sources by looking at what the file offers, without reading the
// data. A section counts if the line after its opening one is not a delimiter. An iopt(4) of -1
// rules out both guess sources.
void CHECKEY() {
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "guess", ipos, nw, 0);
  if (ipos != 0) {
    RDLINE(kInput, words, nw, 0);
    if (nw > 0 && !opens(words(1)) && kwopts.iopt(4) != -1) gsssrc.iguess = 1;
  }

  // This field is the WAVEFNFILE: or GUESSFILE: value, with RDIN's default "NONE", so RDIN must
  // have run. A named file is looked at after the &guess section and can raise its 1 to 3.
  const FixedStr<256>& file = inphdr.hdrval(7);
  if (!(file == "NONE") && kwopts.iopt(4) != -1) {
    gsssrc.iguess = 1;
    const int last = LNBLNK(file.view());
    // The test needs at least one character before the suffix: "a.trn" has last = 5 and compares
    // characters 2 to 5.
    if (last > 4 && file.sub(std::size_t(last - 3), std::size_t(last)) == ".trn") gsssrc.iguess = 3;
  }

  KEYFIND(words, "hess", ipos, nw, 0);
  if (ipos == 0) return;
  // Exactly one word after the section name sets nhess, and a positive value becomes -1. Otherwise
  // nhess keeps its earlier value. Only a 0 leads on to the data line below.
  if (stored(nw) - ipos == 1) {
    hessopt.nhess = int_of(words(ipos + 1));
    if (hessopt.nhess > 0) hessopt.nhess = -1;
  }
  if (hessopt.nhess != 0) return;
  RDLINE(kInput, words, nw, 0);
  // An inhess of 3 chosen earlier takes precedence over the section.
  if (nw > 0 && !opens(words(1)) && optset.inhess != 3) optset.inhess = 2;
}

// Counts the frozen coordinates by kind: uset(72) for izf, 73 for izv and 74 for izr. A coordinate
// with two flags set is counted under both.
void ANYFROZEN() {
  for (int k = 72; k <= 74; ++k) uset.uset(k) = 0;
  for (int i = 1; i <= optcnt.nopt; ++i) {
    const std::array<int, 3> flags = {optcoord.izf(i), optcoord.izv(i), optcoord.izr(i)};
    for (int f = 0; f < 3; ++f) {
      if (flags[std::size_t(f)] == 0) continue;
      ++uset.uset(72 + f);
      SETUSRIN("_frozen_", 8);
    }
  }
}

// ---------------------------------------------------------------------------
// Per-atom defaults, &atomic and the per-atom switches

void DEFRAD() {
  for (int i = 1; i <= molsize.natom; ++i) {
    atprop.vdw(i) = 1.0;
    atprop.vdw2(i) = 1.0;
    atprop.cov(i) = 1.0;
    const int z = atomtab.iatno(i);
    // The radius tables are used for atomic numbers 1 to 103; atoms outside that range keep the
    // 1.0 set above.
    if (z > 0 && z <= 103) {
      atprop.vdw(i) = elemrad.vdwrad(z);
      atprop.vdw2(i) = elemrad.vdw2rad(z);
      atprop.cov(i) = elemrad.covrad(z);
    }
    atprop.atmass(i) = 0.0;
    atlabel.atnam(i) = "std";
    atomtab.iatfl6(i) = kwextra.massav == 1 ? 0 : -1;
  }
}

void DEFBAS() {
  // While uset(15) is 0, a single atom with basis functions and an atomic number above 18 changes
  // the basis of the whole molecule, so the search stops at the first one.
  if (uset.uset(15) == 0) {
    for (int i = 1; i <= molsize.natom; ++i) {
      if (atomtab.iatbas(i) != 0 && atomtab.iatno(i) > 18) {
        atbasnm.basis = "lacvp**";
        break;
      }
    }
  }
  // The lower-casing works on a copy, so atbasnm.basis keeps its spelling. Atoms without basis
  // functions end up with a blank name.
  FixedStr<16> name = atbasnm.basis;
  LOWCASE(name, 16);
  for (auto& b : atbasnm.bname) b = FixedStr<16>();
  for (int i = 1; i <= molsize.natom; ++i)
    if (atomtab.iatbas(i) != 0) atbasnm.bname(i) = name;
}

namespace {

// Column names of &atomic, as compared: the first 7 characters of a header
// word.
enum class Col { None, Frag, Isotope, Multip, Formal, Charge, Daf, Grid, Basis, Mass, Cov, Vdw2, Vdw, Fun, Nops,
                 Mulk, Atom, Esp };

Col column_of(std::string_view word7) {
  static constexpr std::pair<std::string_view, Col> names[] = {
      {"frag", Col::Frag}, {"isotope", Col::Isotope}, {"multip", Col::Multip}, {"formal", Col::Formal},
      {"charge", Col::Charge}, {"daf", Col::Daf}, {"grid", Col::Grid}, {"basis", Col::Basis},
      {"mass", Col::Mass}, {"cov", Col::Cov}, {"vdw2", Col::Vdw2}, {"vdw", Col::Vdw}, {"fun", Col::Fun},
      {"nops", Col::Nops}, {"mulk", Col::Mulk}, {"atom", Col::Atom}, {"esp", Col::Esp}};
  // An unknown heading is not an error: it yields Col::None, and apply_column then ignores the
  // values under it.
  for (const auto& [n, c] : names)
    if (text_equal(word7, n)) return c;
  return Col::None;
}

// A line whose first word, on 5 characters, names a column is a new header.
bool header_word(const FixedStr<80>& w) {
  // The names of column_of cut to 5 characters, so a new column must be entered in both tables. A
  // header line that starts with a name not listed here is taken as data.
  static constexpr std::string_view heads[] = {"frag",  "isoto", "multi", "forma", "charg", "daf",
                                               "grid",  "basis", "mass",  "cov",   "vdw2",  "vdw",
                                               "fun",   "nops",  "mulk",  "atom",  "esp"};
  FixedStr<5> w5(w.view());
  LOWCASE(w5, 5);
  for (const std::string_view h : heads)
    if (text_equal(w5.view(), h)) return true;
  return false;
}

// Values act at once, from left to right, so the column order can matter: "only" under grid clears
// iatbas, and a basis name further right is then refused for that atom.
void apply_column(Col col, const FixedStr<80>& v, int i) {
  const std::string_view t = v.trimmed();
  switch (col) {
    case Col::None:
    case Col::Atom:
      return;
    case Col::Frag:
      atomtab.iatfl5(i) = int_of(v);
      return;
    case Col::Formal:
      atinfo.iformal(i) = int_of(v);
      return;
    case Col::Multip:
      atinfo.atini2(i) = int_of(v);
      if (atinfo.atini2(i) == 0) {
        GIVEUP();
        put("Multiplicity on fragment cannot be 0");
        fio::fwrite(iout.iout, "(a,i5)", "atom ", i);
        SPLAT();
      }
      return;
    case Col::Mulk:
      atinfo.atinr1(i) = real_of(v);
      return;
    case Col::Nops:
      put(" &atomic/nops not yet supported");
      return;
    case Col::Fun:
      atlabel.atnam(i) = v.view().substr(0, 3);
      return;
    case Col::Vdw:
      // Radii in this section are divided by bohr whatever iunit says, so 1.8 is stored as about
      // 3.40.
      atprop.vdw(i) = real_of(v) / convfac.bohr;
      return;
    case Col::Vdw2:
      atprop.vdw2(i) = real_of(v) / convfac.bohr;
      return;
    case Col::Cov:
      atprop.cov(i) = real_of(v) / convfac.bohr;
      return;
    case Col::Mass:
      atprop.atmass(i) = real_of(v);
      return;
    case Col::Isotope:
      atomtab.iatfl6(i) = int_of(v);
      return;
    case Col::Basis: {
      FixedStr<5> v5(v.view());
      LOWCASE(v5, 5);
      if (v5 == "no" || v5 == "none" || v5 == "n") {
        atbasnm.bname(i) = "none";
        atomtab.iatbas(i) = 0;
        return;
      }
      // A basis name needs an atom that still has its basis flag; "no", "none" and "n" were dealt
      // with above and work for any atom.
      if (atomtab.iatbas(i) == 0) {
        GIVEUP();
        put(" Can't put basis set on dummy atom");
        SPLAT();
      }
      FixedStr<16> name(v.view());
      LOWCASE(name, 16);
      atbasnm.bname(i) = name;
      // One atom with its own basis is enough to replace the name for the whole molecule; the
      // names in bname then tell the atoms apart.
      atbasnm.basis = "non_standard";
      return;
    }
    case Col::Grid:
      // "only" leaves the atom as a grid centre without basis, daf, nucleus or charge. A word
      // starting with 'n' takes just the grid away, and other words change nothing. Case was kept,
      // so both must be typed in lower case.
      if (t == "only") {
        atomtab.iatbas(i) = 0;
        atomtab.iatdaf(i) = 0;
        atomtab.iatnuc(i) = 0;
        atomtab.iatgrd(i) = 1;
        atomtab.charge(i) = 0.0;
        atomtab.ichg(i) = 0;
      } else if (v.c[0] == 'n') {
        atomtab.iatgrd(i) = 0;
      }
      return;
    case Col::Daf:
      if (t == "only") {
        atomtab.iatbas(i) = 0;
        atomtab.iatgrd(i) = 0;
        atomtab.iatnuc(i) = 0;
        atomtab.iatdaf(i) = 1;
        atomtab.charge(i) = 0.0;
        atomtab.ichg(i) = 0;
      } else if (v.c[0] == 'n') {
        atomtab.iatdaf(i) = 0;
      }
      return;
    case Col::Charge:
      if (v.c[0] == 'n' || v.c[0] == '0' || t == "zero") {
        atomtab.charge(i) = 0.0;
        atomtab.iatnuc(i) = 0;
        atomtab.ichg(i) = 0;
      } else if (t == "only") {
        // Here "only" keeps the nucleus and its charge and drops the basis, grid and daf flags.
        atomtab.iatbas(i) = 0;
        atomtab.iatgrd(i) = 0;
        atomtab.iatdaf(i) = 0;
        atomtab.iatnuc(i) = 1;
      }
      return;
    case Col::Esp:
      // The words are sorted out before the conversion, since GETREAL ends the run on text that is
      // not a number.
      if (v.c[0] == 'n' || t == "zero")
        atsetr.atesp(i) = 0.0;
      else if (v.c[0] == 'y')
        atsetr.atesp(i) = sp(-1.23456789e8);
      else
        atsetr.atesp(i) = real_of(v);
      return;
  }
}

}  // namespace

// The outer loop takes a header line and the inner loop the data under it. When the inner loop
// meets a new header it breaks with that line still in words, so the outer loop uses it without
// reading again. A section may thus hold several tables with different columns.
void KEYATOMIC() {
  Words80 words;
  int ipos = 0, nw = 0;
  // Case is kept: atom labels are compared as typed in the geometry.
  KEYFIND(words, "atomic", ipos, nw, 1);
  if (ipos == 0) return;
  RDLINE(kInput, words, nw, 1);
  if (nw == 0 || opens(words(1))) return;

  std::array<Col, 41> cols{};
  int ncol = 0, iatcol = 0;
  while (true) {
    // A header line: the words name the columns.
    ncol = stored(nw);
    // Cleared for each header, so every table needs its own atom column.
    iatcol = 0;
    for (int k = 1; k <= ncol; ++k) {
      FixedStr<7> w7(words(k).view());
      LOWCASE(w7, 7);
      cols[std::size_t(k)] = column_of(w7.view());
      if (cols[std::size_t(k)] == Col::Atom) iatcol = k;
    }
    if (iatcol == 0) {
      GIVEUP();
      put(" label 'atom' must appear in &atomic list:");
      list_items(words, nw);
      SPLAT();
    }
    // Data lines up to the next header line or the end of the section.
    while (true) {
      RDLINE(kInput, words, nw, 1);
      if (nw == 0 || opens(words(1))) return;
      if (header_word(words(1))) break;
      if (nw > ncol) {
        // Words without a column would be dropped unseen.
        GIVEUP();
        fio::fwrite(iout.iout, "(a,i3,a,i3,a)", " &atomic data line with", stored(nw), " items under a header of",
                    ncol, " columns:");
        list_items(words, nw);
        SPLAT();
      }
      // The atom is looked up before any value is applied, so its column may stand anywhere in the
      // table.
      const int i = atom_of(words(iatcol));
      for (int k = 1; k <= stored(nw); ++k) {
        const std::string_view t = words(k).trimmed();
        // A dash or question mark leaves the default in place: under "atom basis vdw" the line "O1
        // - 1.6" changes the vdw radius alone. Columns missing at the end of a short line are left
        // in the same way.
        if (t == "-" || t == "?") continue;
        apply_column(cols[std::size_t(k)], words(k), i);
      }
    }
  }
}

void NATATCHK() {
  const int natom = molsize.natom;
  if (kwopts.ip(28) > 2) {
    put("  Atom Basis  Grid   Daf Charge");
    for (int i = 1; i <= natom; ++i)
      fio::fwrite(iout.iout, "(4i6,i7)", i, atomtab.iatbas(i), atomtab.iatgrd(i), atomtab.iatdaf(i),
                  atomtab.iatnuc(i));
  }
  // One atom with a nucleus but no basis functions sets iguess to 0, unless it is 1 or 3, the
  // values CHECKEY gives when it finds a source. CHECKEY and KEYATOMIC therefore have to come
  // before this.
  for (int i = 1; i <= natom; ++i) {
    if (atomtab.iatbas(i) == 0 && atomtab.iatnuc(i) != 0) {
      if (gsssrc.iguess != 1 && gsssrc.iguess != 3) gsssrc.iguess = 0;
      break;
    }
  }
  // The range test stands first, so an atom number outside 1 to npa makes the pair invalid before
  // it can be used as an index.
  auto whole = [](int i) { return i >= 1 && i <= plimit::npa && atomtab.iatbas(i) != 0 && atomtab.iatnuc(i) != 0; };
  for (int p = 1; p <= paircnt.npair; ++p) {
    if (!whole(gvbpair.igvb1(p)) || !whole(gvbpair.igvb2(p))) {
      GIVEUP();
      put(" Can't have a GVB pair with an atom that doesn't have");
      put(" both an atomic number and a basis set attached to it");
      SPLAT();
    }
  }
}
