// The Lewis data file: radius types, bonding and hybridization groups.
//
// The file (unit 15) is never opened here: the first read connects the
// unit's default file ($FORT15, else fort.15), which is created empty when it
// does not exist, so that a job without a data file reads no section at all.
// Headers are lines of words; the bodies of the bonding and hybridization
// sections are read with plain list-directed reads, case kept.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/wavefn/lewis.hpp"
#include "main/win32/fio.hpp"

lewdata_blk lewdata;

namespace {

constexpr int kUnit = punit::iolewis;

// Hybridization labels (columns 6-12 of an entry line) and their codes.
struct HybLabel {
  std::string_view label;
  int code;
};
constexpr std::array<HybLabel, 8> kHybLabels = {{
    {"s hybri", 1}, {"p hybri", 2}, {"d hybri", 3}, {"sp hybr", 5},
    {"sp2 hyb", 6}, {"sp3 hyb", 7}, {"sp3d hy", 8}, {"sp3d2 h", 9},
}};

[[noreturn]] void illegal_header(int iout) {
  GIVEUP();
  fio::fwrite(iout, "(a)", " Illegal header line in Lewis file");
  SPLAT();
}

// A line the tables cannot take: an element outside 1..103, a group, entry,
// list or radius type beyond the tables, or a radii line short of its words.
[[noreturn]] void illegal_data(int iout) {
  GIVEUP();
  fio::fwrite(iout, "(a)", " Illegal data line in Lewis file");
  SPLAT();
}

// Positions the file just after the header "<kind>... type<...> isect";
// false at the end of the file. Headers of the kind with another type are
// passed over with the lines of their sections.
bool find_header(std::string_view kind, int isect, int iout) {
  if (fio::is_open(kUnit)) fio::rewind(kUnit);
  Words80 words;
  int nw = 0;
  while (true) {
    RDLINE(kUnit, words, nw, 0);
    if (nw <= 0) return false;
    if (!words(1).view().starts_with(kind)) continue;
    if (nw < 3 || !words(2).view().starts_with("type")) illegal_header(iout);
    int itype = 0;
    GETINT(words(3).view(), itype, 1);
    if (itype == isect) return true;
  }
}

// Plain reads of a section body; any failure, the end of the file
// included, is the body's read error.
void next_line(std::string& rec) {
  int ios = 0;
  fio::read_record(kUnit, rec, &ios);
  if (ios != 0) RDERROR(kUnit, "readtypes");
}

int read_int() {
  std::int32_t v = 0;
  int ios = 0;
  fio::read_list(kUnit, fio::Targets(v), &ios);
  if (ios != 0) RDERROR(kUnit, "readtypes");
  return v;
}

// A count c and, when c >= 1, the c atomic numbers (free format, over as
// many lines as they take) into list(1..c).
template <class Store>
int read_list(int iout, Store store) {
  const int c = read_int();
  if (c > lewlim::kList) illegal_data(iout);
  if (c >= 1) {
    std::vector<std::int32_t> v(std::size_t(c), 0);
    int ios = 0;
    fio::Targets t;
    t.add(std::span<std::int32_t>(v));
    fio::read_list(kUnit, t, &ios);
    if (ios != 0) RDERROR(kUnit, "readtypes");
    for (int m = 1; m <= c; ++m) store(m, v[std::size_t(m - 1)]);
  }
  return c;
}

int read_element(int iout) {
  const int z = read_int();
  if (z < 1 || z > lewlim::kElements) illegal_data(iout);
  return z;
}

// First character of a marker line ('G' opens a group, '*' ends the
// element); a blank line reads as a blank.
char marker(const std::string& rec) { return rec.empty() ? ' ' : rec[0]; }

void read_bonding(int iout) {
  std::string rec;
  int z = read_element(iout);
  lewdata.nbondgrp(z) = 0;
  while (true) {
    next_line(rec);
    const char m = marker(rec);
    if (m == 'G') {
      const int g = lewdata.nbondgrp(z) + 1;
      if (g > lewlim::kGroups) illegal_data(iout);
      lewdata.nbondgrp(z) = g;
      for (int k = 1; k <= 3; ++k) {
        next_line(rec);  // caption
        lewdata.nbondval(z, g, k) =
            read_list(iout, [&](int i, std::int32_t v) { lewdata.bondval(z, g, k, i) = v; });
      }
    } else if (m == '*') {
      z = read_element(iout);
      lewdata.nbondgrp(z) = 0;
    } else {
      return;
    }
  }
}

int hyb_code(int iout, const std::string& rec) {
  const FixedStr<12> cols(rec);  // columns 1-12, blank-padded
  const std::string_view label = cols.view().substr(5, 7);
  for (const HybLabel& h : kHybLabels)
    if (label == h.label) return h.code;
  GIVEUP();
  fio::lwrite(iout, "Improper hybridization label in ");
  fio::lwrite(iout, "default.lewis.");
  SPLAT();
}

void read_hybridization(int iout) {
  std::string rec;
  int z = read_element(iout);
  lewdata.nhybgrp(z) = 0;
  while (true) {
    next_line(rec);
    const char m = marker(rec);
    if (m == 'G') {
      const int h = lewdata.nhybgrp(z) + 1;
      if (h > lewlim::kGroups) illegal_data(iout);
      lewdata.nhybgrp(z) = h;
      const int e = read_int();
      if (e > lewlim::kHybEntries) illegal_data(iout);
      lewdata.nhybent(z, h) = e;
      for (int j = 1; j <= e; ++j) {
        next_line(rec);
        lewdata.hybcode(z, h, j) = hyb_code(iout, rec);
        lewdata.nhybval(z, h, j) =
            read_list(iout, [&](int i, std::int32_t v) { lewdata.hybval(z, h, j, i) = v; });
      }
    } else if (m == '*') {
      z = read_element(iout);
      lewdata.nhybgrp(z) = 0;
    } else {
      return;
    }
  }
}

double real_word(const Words80& words, int k) {
  double x = 0.0;
  GETREAL(words(k).view(), x);
  return x;
}

int int_word(const Words80& words, int k) {
  int v = 0;
  GETINT(words(k).view(), v, 1);
  return v;
}

// The radii body: one radius type per line for every atom of its element,
// to the line of element 0, a "calculation..." line or the end of the
// file. Returns the number of element lines read.
int read_radii(int iout, const LewisAtoms& at, double bohr) {
  const bool pka = pkaflg.itypk > 0;
  Words80 words;
  int nw = 0, nread = 0;
  while (true) {
    RDLINE(kUnit, words, nw, 0);
    if (nw <= 0 || words(1).view().starts_with("calculation")) return nread;
    if (nw < 7) illegal_data(iout);
    const int z = int_word(words, 1);
    std::array<int, 5> crit{};
    for (int c = 0; c < 5; ++c) crit[std::size_t(c)] = int_word(words, c + 2);
    const double r = real_word(words, 7);
    if (z == 0) return nread;
    if (z < 1 || z > lewlim::kElements) illegal_data(iout);
    ++nread;
    // A pKa job reads the class radii r2 (every element), r3 (H and O) and
    // r4 (H); an atom whose class asks for a radius that its element's line
    // does not carry makes that line need it too.
    std::array<double, 3> rpk{};  // r2, r3, r4: words 8, 9, 10
    if (pka) {
      int need = 8;
      if (z == 1 || z == 8) need = 9;
      if (z == 1) need = 10;
      for (int a = 1; a <= at.n; ++a) {
        if (at.iz(a) != z) continue;
        const int cls = pkacls.ivnew(at.itab(a));
        if (cls == 3 || cls == 5) need = std::max(need, 9);
        if (cls == 6) need = std::max(need, 10);
      }
      if (std::min(nw, 40) < need) illegal_data(iout);
      for (int k = 8; k <= need; ++k) rpk[std::size_t(k - 8)] = real_word(words, k);
    }
    for (int a = 1; a <= at.n; ++a) {
      if (at.iz(a) != z) continue;
      double rad = r;
      if (pka) {
        const int cls = pkacls.ivnew(at.itab(a));
        if (cls == 1 || cls == 2 || cls == 4) rad = rpk[0];
        if (cls == 3 || cls == 5) rad = rpk[1];
        if (cls == 6) rad = rpk[2];
      }
      // The last slot belongs to the catch-all.
      const int t = lewdata.nradtyp(a) + 1;
      if (t >= lewlim::kRadTypes) illegal_data(iout);
      lewdata.nradtyp(a) = t;
      for (int c = 1; c <= 5; ++c) lewdata.radcrit(a, t, c) = crit[std::size_t(c - 1)];
      lewdata.radtyp(a, t) = rad / bohr;
    }
  }
}

}  // namespace

void READRAD(int isect, int iout, const LewisAtoms& at, double bohr) {
  std::fill(lewdata.nradtyp.begin(), lewdata.nradtyp.end(), 0);
  int nread = 0;
  if (find_header("radii", isect, iout)) nread = read_radii(iout, at, bohr);
  if (nread > 0) {
    fio::lwrite(iout);
    fio::lwrite(iout, " Setting radii using lewisfile information");
  }
  // Every atom ends with its catch-all: any criteria, its input radius.
  for (int a = 1; a <= at.n; ++a) {
    const int t = lewdata.nradtyp(a) + 1;
    lewdata.nradtyp(a) = t;
    for (int c = 1; c <= 5; ++c) lewdata.radcrit(a, t, c) = -1;
    lewdata.radtyp(a, t) = at.vdwrad(a);
  }
}

void READTYPES(int isect, int iout) {
  std::fill(lewdata.nbondgrp.begin(), lewdata.nbondgrp.end(), 0);
  std::fill(lewdata.nbondval.begin(), lewdata.nbondval.end(), 0);
  std::fill(lewdata.nhybgrp.begin(), lewdata.nhybgrp.end(), 0);
  std::fill(lewdata.nhybent.begin(), lewdata.nhybent.end(), 0);
  std::fill(lewdata.nhybval.begin(), lewdata.nhybval.end(), 0);
  std::fill(lewdata.hybcode.begin(), lewdata.hybcode.end(), 0);
  if (!find_header("bonding", isect, iout)) return;
  read_bonding(iout);
  if (!find_header("hybridization", isect, iout)) return;
  read_hybridization(iout);
}
