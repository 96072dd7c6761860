// The grid file (unit 10) and the cutoff file (unit 13).
//
// The grid file gives, per atom type and numbered grid, the radial values
// and shell codes of a radial grid; its groups are looked up by element and
// reduced basis name like the dealiasing sets. An atom that takes grid
// points and finds no section for one of the grids switches the job to an
// all-analytic calculation. The cutoff file gives up to 49 (older layout:
// 19) variants of the cutoff vector, each with three keys, and a small
// integer table at its head.
//
// Both files are data the job only reads: a file that is absent is an open
// error, never an empty file made on the spot.
#include "main/basis/basis_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/basis/basis_read.hpp"
#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kGridUnit = punit::iogrid;
constexpr int kCutUnit = punit::iocut;
constexpr int kTypes = plimit::mxattyp;
constexpr int kGrids = plimit::ngrdx;
constexpr int kShells = plimit::npr;
constexpr int kMaxZ = 103;
constexpr int kMaxNames = 40;   // names of one basis list
constexpr int kMaxWords = 40;   // words the line reader keeps
constexpr int kNameLen = 16;
constexpr int kCutSets = 50;    // columns of cutvec
constexpr int kCutLen = 100;    // entries of the cutoff vector
constexpr int kNoGrid = -1000;  // nhygrd of a grid no atom type can use

using Name = FixedStr<kNameLen>;

// Work tables of the grid read, per atom type: the basis name without its
// marks, whether it had a '*' or a '+', and per grid whether a section was
// stored.
FArray<Name, kTypes> typbas;
FArray<std::int32_t, kTypes> typpol, typdif;
FArray<std::int32_t, kTypes, kGrids> typgrd;

bool starts(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// A data file is connected under its unit's default name on first use and
// must exist; a later call reads it again from the top.
void open_data_file(int unit, std::string_view subr) {
  if (fio::is_open(unit)) {
    fio::rewind(unit);
    return;
  }
  fio::OpenSpec conn;
  conn.status = fio::Status::Old;
  int ios = 0;
  fio::open(unit, conn, &ios);
  if (ios != 0) OPERROR2(fio::default_name(unit), subr, ios);
}

// The first record of a data file as an n-character field; an empty file
// gives a blank header, which has no version tag.
template <std::size_t N>
FixedStr<N> read_header(int unit, std::string_view subr) {
  std::string rec;
  int ios = 0;
  fio::read_record(unit, rec, &ios);
  if (ios == fio::kEnd) return FixedStr<N>();
  if (ios != 0) RDERROR(unit, subr);
  return FixedStr<N>(rec);
}

// Position of tag in the header (0-based), npos when it has none.
template <std::size_t N>
std::size_t find_tag(const FixedStr<N>& header, std::string_view tag) {
  return header.view().find(tag);
}

// The version: the four characters after the tag, read as I4 (blanks are
// ignored; the header's end counts as blanks).
template <std::size_t N>
int read_version(const FixedStr<N>& header, std::size_t tag_at, std::size_t tag_len, int unit,
                 std::string_view subr) {
  const std::size_t from = tag_at + tag_len;
  const FixedStr<4> field(from < N ? header.view().substr(from) : std::string_view());
  std::int32_t v = 0;
  if (fio::read_text(field.view(), "(i4)", fio::Targets(v)) != 0) RDERROR(unit, subr);
  return v;
}

// An end of the file inside a value record ends the run as the file layer
// ends a failed read.
[[noreturn]] void end_inside_record(int unit) { fio::io_fatal(unit, "read", "end of file"); }

// The file layer's report of a failed list-directed read.
[[noreturn]] void failed_read(int unit, int ios) {
  if (ios == fio::kEnd) end_inside_record(unit);
  if (ios == fio::kEor) fio::io_fatal(unit, "read", "end of record");
  if (ios == fio::kErrFormat) fio::io_fatal(unit, "read", "data do not match the format");
  fio::io_fatal(unit, "read", "read failed (status " + std::to_string(ios) + ")");
}

[[noreturn]] void grid_format_error() {
  GIVEUP();
  fio::lwrite(iout.iout, " illegal format in grid file ");
  SPLAT();
}

[[noreturn]] void cutoff_error() {
  GIVEUP();
  fio::lwrite(iout.iout, " error reading cutoff file");
  SPLAT();
}

// The type's work entries from an atom's basis name: the name without its
// marks and whether it had any of each kind.
void fill_type(int iat, int t) {
  Name name = atbasnm.bname(iat);
  std::int32_t npol = 0, ndif = 0;
  POLDIF(name, kNameLen, npol, ndif);
  typbas(t) = name;
  typpol(t) = npol > 0 ? 1 : 0;
  typdif(t) = ndif > 0 ? 1 : 0;
}

// 25 integers of width 3 to a line.
void print_counts(std::string_view label, const std::int32_t* v, int n) {
  fio::lwrite(iout.iout, label);
  fio::fwrite(iout.iout, "(25i3)", std::span<const std::int32_t>(v, std::size_t(n)));
}

// The names of the current basis list: reduced, with their diffuse flags.
struct NameList {
  FArray<Name, kMaxNames> name;
  FArray<std::int32_t, kMaxNames> dif;
  int n = 0;
};

// The first atom type that the list gives a section of element nat: atoms
// of that element in input order, names in list order; a name matches the
// type's reduced name, or any name when it begins with "all", and must
// carry the same diffuse flag. 0 when none matches.
int find_type(const NameList& list, int nat) {
  if (attype.iatmtyp(nat) <= 0) return 0;
  for (int i = 1; i <= molsize.natom; ++i) {
    if (atomtab.iatno(i) != nat) continue;
    const int t = attype.latmtyp(i);
    if (t < 1 || t > kTypes) continue;
    for (int k = 1; k <= list.n; ++k) {
      const bool same_name = list.name(k) == typbas(t) || starts(list.name(k).view(), "all");
      if (same_name && list.dif(k) == typdif(t)) return t;
    }
  }
  return 0;
}

// Version 232 and later: a 6 x 10 table and up to 49 sets; before: 5 x 5
// and up to 19. A set is three keys and a count n, then n pairs (index,
// value) that replace entries of the set's copy of the cutoff vector. The
// older layout leaves a failed read of a set's keys to the file layer.
void read_cutoff_body(int nrow, int ncol, int maxsets, std::string_view subr, bool key_failures_to_layer) {
  for (int m = 1; m <= kCutSets; ++m)
    for (int k = 1; k <= kCutLen; ++k) cutset.cutvec(k, m) = cuts.cut(k);
  for (int m = 1; m <= 20; ++m)
    for (int k = 1; k <= 4; ++k) cutset.cutkey(k, m) = 0;

  for (int r = 1; r <= nrow; ++r) {
    fio::Targets row;
    for (int c = 1; c <= ncol; ++c) row.add(cutset.cutlev(r, c));
    int ios = 0;
    fio::read_list(kCutUnit, row, &ios);
    if (ios == fio::kEnd) cutoff_error();
    if (ios != 0) RDERROR(kCutUnit, subr);
  }

  for (int m = 1; m <= maxsets; ++m) {
    std::int32_t n = 0;
    int ios = 0;
    fio::read_list(kCutUnit, fio::Targets(cutset.cutkey(1, m), cutset.cutkey(2, m), cutset.cutkey(3, m), n), &ios);
    if (ios == fio::kEnd) return;
    if (ios != 0) {
      if (key_failures_to_layer) failed_read(kCutUnit, ios);
      RDERROR(kCutUnit, subr);
    }
    if (n <= 0) continue;
    // One statement of n pairs, which may span lines. Entries that the read
    // did not reach (the end of the file) or that were null keep their
    // marks: no index, and a NaN value, which no file can hold. A pair
    // without a value changes nothing; a value without an index is an error.
    constexpr std::int32_t kUnread = std::numeric_limits<std::int32_t>::min();
    std::vector<std::int32_t> idx(std::size_t(n), kUnread);
    std::vector<double> val(std::size_t(n), std::numeric_limits<double>::quiet_NaN());
    fio::Targets pairs;
    for (std::size_t j = 0; j < idx.size(); ++j) {
      pairs.add(idx[j]);
      pairs.add(val[j]);
    }
    fio::read_list(kCutUnit, pairs, &ios);
    if (ios != 0 && ios != fio::kEnd) RDERROR(kCutUnit, subr);
    for (std::size_t j = 0; j < idx.size(); ++j) {
      const bool has_value = !std::isnan(val[j]);
      if (idx[j] == kUnread) {
        if (has_value) cutoff_error();
        continue;
      }
      if (idx[j] < 1 || idx[j] > kCutLen) cutoff_error();
      if (has_value) cutset.cutvec(idx[j], m) = val[j];
    }
    if (ios == fio::kEnd) return;
  }
  cutoff_error();
}

}  // namespace

void INGRID() {
  open_data_file(kGridUnit, "ingrid");
  const FixedStr<60> header = read_header<60>(kGridUnit, "ingrid");
  const std::size_t at = find_tag(header, "gridv");
  if (at == std::string_view::npos) {
    GIVEUP();
    fio::lwrite(iout.iout, " sorry, no version number found in grid file");
    fio::lwrite(iout.iout, " this probably means that you are trying to");
    fio::lwrite(iout.iout, " use an obsolete input format or that the grid");
    fio::lwrite(iout.iout, " file does not exist");
    SPLAT();
  }
  const int iver = read_version(header, at, 5, kGridUnit, "ingrid");
  const bool debug = kwopts.ip(21) >= 2;
  if (debug) {
    fio::lwrite(iout.iout, " .grid file version number: ", iver);
    fio::lwrite(iout.iout, " .grid file header line: ");
    fio::lwrite(iout.iout, header);
  }
  if (iver < 200) {
    GIVEUP();
    fio::lwrite(iout.iout, " sorry, old format grid input files are");
    fio::lwrite(iout.iout, " no longer supported.  Check that your");
    fio::lwrite(iout.iout, " data directory contains the current version");
    SPLAT();
  }

  const int ntypes = std::min<int>(attype.natmtyp, kTypes);
  for (int t = 1; t <= ntypes; ++t)
    for (int g = 1; g <= kGrids; ++g) typgrd(t, g) = 0;

  const int natom = molsize.natom;
  for (int i = 1; i <= natom; ++i) {
    if (atomtab.iatno(i) == 0) continue;
    const int t = attype.latmtyp(i);
    if (debug) fio::lwrite(iout.iout, i, " ia     ", atbasnm.bname(i));
    if (t < 1 || t > kTypes) continue;
    fill_type(i, t);
    if (debug) fio::lwrite(iout.iout, t, " iatyp ", typbas(t), typpol(t), typdif(t));
  }
  if (debug) {
    print_counts(" IatmTyp", attype.iatmtyp.data(), kMaxZ);
    print_counts(" LatmTyp", attype.latmtyp.data(), natom);
  }

  // The count line: the number of grids and the level-1 copy code.
  Words80 words;
  int nw = 0;
  RDLINE(kGridUnit, words, nw, 0);
  if (nw == 0) grid_format_error();
  int ngrid = 0;
  GETINT(words(1).view(), ngrid, 1);
  if (debug) fio::lwrite(iout.iout, " Number of grid ", ngrid);
  if (ngrid < 0 || ngrid > kGrids) grid_format_error();
  gridset.ngrid = ngrid;
  int code = 0;
  if (nw > 1) GETINT(words(2).view(), code, 1);
  daftab.grdcopy(1) = code;
  if (code > 0) {
    fio::Targets flags;
    for (int z = 1; z <= kMaxZ; ++z) flags.add(daftab.grdelem(z, 1));
    int ios = 0;
    fio::read_list(kGridUnit, flags, &ios);
    if (ios == fio::kEnd) end_inside_record(kGridUnit);
    if (ios != 0) RDERROR(kGridUnit, "ingrid");
  }

  NEWGRID();

  if (debug)
    for (int g = 1; g <= ngrid; ++g) fio::fwrite(iout.iout, "(a,i5)", " Iexist(ia),ia=1,natom ", g);

  // An atom that takes grid points needs a section of every grid.
  for (int g = 1; g <= ngrid; ++g) {
    for (int i = 1; i <= natom; ++i) {
      if (atomtab.iatgrd(i) == 0 || atomtab.iatno(i) == 0) continue;
      const int t = attype.latmtyp(i);
      if (t >= 1 && t <= kTypes && typgrd(t, g) != 0) continue;
      if (kw94.nops == 0) {
        fio::lwrite(iout.iout, " warning: no grid available for atom: ", i, "  grid: ", g);
        fio::lwrite(iout.iout, " switch to all-analytic calculation");
      }
      kw94.nops = 1;
      gridset.nhygrd(g) = kNoGrid;
      cuts.cut(10) = cuts.cut(20);
      cuts.cut(25) = sp(1.0e-10);
      cuts.cut(28) = sp(1.0e-10);
    }
  }
  if (kw94.nops == 1)
    for (const int k : {1, 2, 3, 4, 6}) kw118.ggrid(k) = 0;  // gcoarse, gmedium, gfine, gufine, ggrad
}

void NEWGRID() {
  const bool debug = kwopts.ip(21) >= 2;
  for (int g = 1; g <= kGrids; ++g) gridset.nhygrd(g) = kNoGrid;

  NameList list;
  bool new_list = true;
  int ng = 0;
  FArray<std::int32_t, kGrids> nhytmp{};
  std::vector<double> rtemp;
  std::vector<std::int32_t> ltemp;
  Words80 words;
  int nw = 0;

  while (true) {
    RDLINE(kGridUnit, words, nw, 0);
    if (nw == 0) return;

    if (starts(words(1).view(), "basis")) {
      if (new_list) list.n = 0;
      new_list = false;
      ng = 0;
      // A line of more than 40 words lost its last ones.
      if (nw > kMaxWords || list.n + (nw - 1) > kMaxNames) grid_format_error();
      for (int k = 2; k <= nw; ++k) {
        Name name(words(k).view());
        std::int32_t npol = 0, ndif = 0;
        POLDIF(name, kNameLen, npol, ndif);
        const int j = ++list.n;
        list.name(j) = name;
        list.dif(j) = ndif > 0 ? 1 : 0;
        if (debug) fio::lwrite(iout.iout, j, " naka ", name, npol > 0 ? 1 : 0, list.dif(j));
      }
      continue;
    }
    new_list = true;

    bool grid_line = false;
    for (int k = 1; k <= std::min(nw, kMaxWords); ++k) grid_line = grid_line || starts(words(k).view(), "grid");
    if (grid_line) {
      if (++ng > gridset.ngrid) grid_format_error();
      gridset.gridclr(ng) = 0;
      fio::read_list(kGridUnit, fio::Targets(nhytmp(ng)));
      if (kwopts.iopt(21) == -1) nhytmp(ng) = -1;
      if (kwopts.iopt(21) == -2) nhytmp(ng) = 0;
      if (debug) fio::lwrite(iout.iout, ng, nhytmp(ng), " ng,nhytmp(ng) ");
      continue;
    }

    // An element block of the current grid section.
    if (nw < 2) grid_format_error();
    int nat = 0, nrsec = 0;
    GETINT(words(1).view(), nat, 1);
    GETINT(words(2).view(), nrsec, 1);
    if (debug) fio::lwrite(iout.iout, nat, nrsec, " nat,nrsec ");
    if (nat < 1 || nat > kMaxZ || ng == 0 || nrsec < 0) grid_format_error();
    if (nrsec > kShells) {
      GIVEUP();
      fio::lwrite(iout.iout, " error : No of radial shells is > than npr");
      fio::lwrite(iout.iout, " npr: ", kShells, "   used: ", nrsec);
      SPLAT();
    }
    rtemp.assign(std::size_t(nrsec), 0.0);
    ltemp.assign(std::size_t(nrsec), 0);
    {
      fio::Targets t;
      for (double& r : rtemp) t.add(r);
      fio::read_list(kGridUnit, t);
    }
    {
      fio::Targets t;
      for (std::int32_t& l : ltemp) t.add(l);
      fio::read_list(kGridUnit, t);
    }

    const int t = find_type(list, nat);
    if (debug) fio::lwrite(iout.iout, nat, t, " nat,iatyp,ineed");
    if (t == 0) continue;

    typgrd(t, ng) = 1;
    gridset.nradsh(t, ng) = nrsec;
    if (gridset.nhygrd(ng) == kNoGrid) gridset.nhygrd(ng) = nhytmp(ng);
    if (gridset.nhygrd(ng) != nhytmp(ng)) {
      // Basis groups that disagree on a grid's value.
      if (debug) fio::lwrite(iout.iout, " setting iopt21=-1", ng, gridset.nhygrd(ng), nhytmp(ng));
      kwopts.iopt(21) = -1;
      gridset.nhygrd(ng) = -1;
      nhytmp(ng) = -1;
    }
    if (kwopts.ip(21) >= 4) {
      fio::lwrite(iout.iout, " i,rtemp(i),ltemp(i)");
      for (int i = 1; i <= nrsec; ++i) fio::lwrite(iout.iout, i, rtemp[std::size_t(i - 1)], ltemp[std::size_t(i - 1)]);
    }
    // Codes 1..30 are stored as they are, -20..-1 as 31..50.
    int ibad = 0;
    for (int i = 1; i <= nrsec; ++i) {
      const int l = ltemp[std::size_t(i - 1)];
      gridset.gridrad(t, ng, i) = rtemp[std::size_t(i - 1)];
      if (l >= 1 && l <= 30)
        gridset.gridlrad(t, ng, i) = l;
      else if (l >= -20 && l <= -1)
        gridset.gridlrad(t, ng, i) = 30 - l;
      else
        ibad = i;
    }
    if (ibad > 0) {
      GIVEUP();
      fio::lwrite(iout.iout, " invalid value for lrad ");
      fio::lwrite(iout.iout, " allowed range [-20:-1] and [1:30] ");
      fio::lwrite(iout.iout, " elem,shell,value ", nat, ibad, ltemp[std::size_t(ibad - 1)]);
      SPLAT();
    }
    // Types of the element that differ only in polarization marks share the
    // section.
    const int ntypes = std::min<int>(attype.natmtyp, kTypes);
    for (int m = 1; m <= ntypes; ++m) {
      if (m == t || attype.ielmtyp(m) != nat || !(typbas(m) == typbas(t)) || typdif(m) != typdif(t)) continue;
      typgrd(m, ng) = 1;
      gridset.nradsh(m, ng) = nrsec;
      for (int i = 1; i <= nrsec; ++i) {
        gridset.gridrad(m, ng, i) = gridset.gridrad(t, ng, i);
        gridset.gridlrad(m, ng, i) = gridset.gridlrad(t, ng, i);
      }
    }
  }
}

void CUTIN() {
  open_data_file(kCutUnit, "cutin");
  cutset.cutlev = {};
  const FixedStr<80> header = read_header<80>(kCutUnit, "cutin");
  const std::size_t at = find_tag(header, "cutv");
  if (at == std::string_view::npos) {
    GIVEUP();
    fio::lwrite(iout.iout, " first line of cutoff file has illegal format:");
    fio::lwrite(iout.iout, header);
    SPLAT();
  }
  const int iver = read_version(header, at, 4, kCutUnit, "cutin");
  cutset.cutver = iver;
  if (kwopts.ip(22) >= 2) {
    fio::lwrite(iout.iout, " .cutoff file version number:", iver);
    fio::lwrite(iout.iout, " .cutoff file header line: ");
    fio::lwrite(iout.iout, header);
  }
  if (iver >= 232) {
    CUTIN232();
  } else if (iver >= 201) {
    CUTIN201();
  } else {
    GIVEUP();
    fio::lwrite(iout.iout, " old format cutoff files no longer supported");
    SPLAT();
  }
}

void CUTIN232() { read_cutoff_body(6, 10, kCutSets, "cutin232", /*key_failures_to_layer=*/false); }

void CUTIN201() { read_cutoff_body(5, 5, 20, "cutin201", /*key_failures_to_layer=*/true); }
