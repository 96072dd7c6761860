// The result file symtry.lis (unit 19): its opener, the piece writer the
// point-group library writes it with, and its reader RDSYM, which fills the
// symmetry tables of the job state from it.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/symmetry.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/symmetry/salcgeo.hpp"
#include "main/symmetry/salcgeo_open.hpp"
#include "main/symmetry/defsym_state.hpp"
#include "main/win32/fio.hpp"
#include "pointgroup/salc.hpp"

namespace {

constexpr int kUnit = punit::iosymlis;

// The text written since the last line end: the library's pieces do not end
// their lines themselves.
std::string g_pending;

void write_line(std::string_view line) {
  int ios = 0;
  fio::write_record(kUnit, line, &ios);
  if (ios != 0) WRERROR2(kUnit, "wrsymlis", ios);
}

// A partial last line goes out as a line of its own before the file is
// repositioned or read.
void flush_pending() {
  if (g_pending.empty()) return;
  const std::string line = std::move(g_pending);
  g_pending.clear();
  if (fio::is_open(kUnit)) write_line(line);
}

// ---------------------------------------------------------------------------
// Reading: every failure, the end of the file included, is the read error
// of rdsym.

[[noreturn]] void read_failed() { RDERROR(kUnit, "rdsym"); }

void read_plain_line() {
  std::string rec;
  int ios = 0;
  fio::read_record(kUnit, rec, &ios);
  if (ios != 0) read_failed();
}

// A free-format read: it goes on to the next lines until all its values
// are read.
void read_free(const fio::Targets& t) {
  int ios = 0;
  fio::read_list(kUnit, t, &ios);
  if (ios != 0) read_failed();
}

// The words of the next non-empty line, case kept.
int read_words(Words80& words) {
  int nw = 0;
  RDLINE(kUnit, words, nw, 1);
  if (nw <= 0) read_failed();
  return std::min(nw, 40);
}

int word_int(const FixedStr<80>& word) {
  std::int32_t v = 0;
  if (fio::read_text_list(word.trimmed(), fio::Targets(v)) != 0) read_failed();
  return v;
}

bool carries_anything(int i) {
  return atomtab.iatbas(i) != 0 || atomtab.iatgrd(i) != 0 || atomtab.iatdaf(i) != 0 || atomtab.iatnuc(i) != 0;
}

// Coordinates read from the file, taken over only at the end of a
// symmetric result.
struct WorkCoords {
  FArray<double, plimit::npa, 3> atoms;
  FArray<double, plimit::npchx, 3> charges;
  FArray<double, plimit::npa, 3> geo2;
  FArray<double, plimit::npa, 3> geo3;
};

// One centre line into row `expected` of a; its number must be that index.
template <class Table>
void read_centre(int p, int expected, std::string_view group, Table& a) {
  std::int32_t m = 0;
  double x = 0.0, y = 0.0, z = 0.0;
  read_free(fio::Targets(m, x, y, z));
  if (p > 2) fio::fwrite(iout.iout, "(i5,3f20.10)", m, x, y, z);
  if (m != expected) DIE(std::string(" Confusion in symtry.lis file (") + std::string(group) + ")");
  a(expected, 1) = x;
  a(expected, 2) = y;
  a(expected, 3) = z;
}

void wrong_centre_count(int n) {
  GIVEUP();
  fio::lwrite(iout.iout, " wrong number of atoms in symtry.lis file");
  fio::fwrite(iout.iout, "(a,i5)", "   ncenter : ", n);
  fio::fwrite(iout.iout, "(a,i5)", "     natom : ", molsize.natom);
  fio::fwrite(iout.iout, "(a,i5)", "    nptchg : ", pchg.npch);
  fio::fwrite(iout.iout, "(a,i5)", "    natom2 : ", geo23.natom2);
  fio::fwrite(iout.iout, "(a,i5)", "    natom3 : ", geo23.natom3);
  SPLAT();
}

// The operations of a symmetric result: the fixed-format line, the axis and
// the three matrix rows of each.
void read_operations(int p) {
  const int nsymop = symcnt.nsymop;
  for (int k = 1; k <= nsymop; ++k) {
    std::int32_t iord = 0, ipow = 0, isgn = 0;
    double thet = 0.0, phi = 0.0;
    FixedStr<8> name;
    int ios = 0;
    fio::read(kUnit, "(3i5,2f20.16,2x,a8)", fio::Targets(iord, ipow, isgn, thet, phi, name), &ios);
    if (ios != 0) read_failed();
    symcnt.iopord(k) = iord;
    symcnt.ioppow(k) = ipow;
    symcnt.iopsgn(k) = isgn;
    symrot.opthet(k) = thet;
    symrot.opphi(k) = phi;
    symnam.opnam(k) = name;
    if (p > 2) fio::fwrite(iout.iout, "(4i5,2f20.16,2x,a8)", k, iord, ipow, isgn, thet, phi, name);
    symrot.opaxis(1, k) = std::sin(thet) * std::cos(phi);
    symrot.opaxis(2, k) = std::sin(thet) * std::sin(phi);
    symrot.opaxis(3, k) = std::cos(thet);
    if (p > 2)
      fio::fwrite(iout.iout, "(a,3f10.5)", " axis(x,y,z) ", symrot.opaxis(1, k), symrot.opaxis(2, k),
                  symrot.opaxis(3, k));
    for (int i = 1; i <= 3; ++i)
      read_free(fio::Targets(symmap.rotop(i, 1, k), symmap.rotop(i, 2, k), symmap.rotop(i, 3, k)));
    if (p > 2) {
      fio::fwrite(iout.iout, "(a)", " rotation matrix read from symtry.lis file");
      for (int i = 1; i <= 3; ++i)
        fio::fwrite(iout.iout, "(3f20.15)", symmap.rotop(i, 1, k), symmap.rotop(i, 2, k), symmap.rotop(i, 3, k));
    }
  }
  if (p > 1) {
    fio::fwrite(iout.iout, "(a)", " List of all the symmetry operations :");
    fio::Items names;
    for (int k = 1; k <= nsymop; ++k) names.add(symnam.opnam(k));
    fio::write(iout.iout, "(4x,8(1x,a8))", names);
  }
}

// The representations, the character rows and the folding of the complex
// pairs into one symmetry type each.
void read_representations(int p) {
  Words80 words;
  int nw = read_words(words);
  const int nirr = word_int(words(nw));
  // The tables hold nopmx representations and symmetry types.
  if (nirr < 0 || nirr > plimit::nopmx) read_failed();
  std::array<std::int32_t, plimit::nopmx> dims{};
  {
    fio::Targets t;
    for (int i = 0; i < nirr; ++i) t.add(dims[std::size_t(i)]);
    read_free(t);
  }
  int nrow = 0;
  for (int i = 0; i < nirr; ++i) {
    if (dims[std::size_t(i)] < 0) read_failed();
    nrow += dims[std::size_t(i)];
    if (nrow > plimit::nopmx) read_failed();
  }
  symgrp.nirr = nirr;
  symgrp.idegen = 0;
  for (int i = 1; i <= nirr; ++i) {
    symgrp.irrdim(i) = dims[std::size_t(i - 1)];
    if (symgrp.irrdim(i) > 1) symgrp.idegen = 1;
  }
  for (int i = 1, r = 0; i <= nirr; ++i)
    for (int d = 1; d <= symgrp.irrdim(i); ++d) reptab.isyirr(++r) = i;

  const int nsymop = symcnt.nsymop;
  if (p > 3) fio::fwrite(iout.iout, "(a)", " Character Table ");
  read_plain_line();
  for (int r = 1; r <= nrow; ++r) {
    nw = read_words(words);
    if (nw < 2) read_failed();
    symnam.typnam(r) = words(1).view();
    reptab.nsyimg(r) = word_int(words(2));
    if (p > 3) fio::fwrite(iout.iout, "(1x,a8,i5)", symnam.typnam(r), reptab.nsyimg(r));
    fio::Targets t;
    for (int k = 1; k <= nsymop; ++k) t.add(symgrp.chitab(r, k));
    read_free(t);
    if (p > 3) {
      fio::Items row;
      for (int k = 1; k <= nsymop; ++k) row.add(symgrp.chitab(r, k));
      fio::write(iout.iout, "(6f12.6)", row);
    }
  }

  // A row flagged 0 holds the imaginary parts of the row before it; the
  // pair's names differ only in their last letter, which the kept type loses.
  int kept = 0;
  for (int r = 1; r <= nrow; ++r) {
    if (reptab.nsyimg(r) <= 0) continue;
    ++kept;
    symnam.typnam(kept) = symnam.typnam(r);
    reptab.nsyimg(kept) = reptab.nsyimg(r);
    reptab.isyirr(kept) = reptab.isyirr(r);
    if (reptab.nsyimg(kept) == 2) {
      FixedStr<8>& name = symnam.typnam(kept);
      if (const std::size_t n = trimmed_length(name.view()); n > 0) name(n) = ' ';
    }
  }
  reptab.nsytyp = kept;

  if (p > 1) {
    fio::lwrite(iout.iout, " No of Irreducible Representations ", nirr);
    fio::lwrite(iout.iout, " Dimension of Irreducible Representations ");
    fio::Items d, map, img, names;
    for (int i = 1; i <= nirr; ++i) d.add(symgrp.irrdim(i));
    fio::write(iout.iout, "(16i5)", d);
    fio::lwrite(iout.iout, " No of Symmetry Types ", reptab.nsytyp);
    for (int t = 1; t <= reptab.nsytyp; ++t) {
      map.add(reptab.isyirr(t));
      img.add(reptab.nsyimg(t));
      names.add(symnam.typnam(t));
    }
    fio::lwrite(iout.iout, " Mapping array to IRREP");
    fio::write(iout.iout, "(16i5)", map);
    fio::lwrite(iout.iout, " nsyimg array ");
    fio::write(iout.iout, "(16i5)", img);
    fio::lwrite(iout.iout, " Name of Symmetry Types ");
    fio::write(iout.iout, "(8(1x,a8))", names);
  }
}

}  // namespace

void OPSYMLIS() {
  flush_pending();
  open_exchange_file(kUnit, "symtry.lis", "** ERROR OPENING SYMTRY.LIS IN SUBR OPSYMLIS **", "opsymlis");
}

void WRSYMLIS(std::string_view text) {
  for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos; text.remove_prefix(nl + 1)) {
    g_pending.append(text.substr(0, nl));
    const std::string line = std::move(g_pending);
    g_pending.clear();
    write_line(line);
  }
  g_pending.append(text);
}

void RDSYMLIS(char* line, std::size_t len) {
  flush_pending();
  std::string rec;
  int ios = 0;
  fio::read_record(kUnit, rec, &ios);
  if (ios != 0) RDERROR2(kUnit, "rdsymlis", ios);
  assign_text(TextRef(line, len), rec);
}

void RDSYM(int mode) {
  OPSYMLIS();
  const int p = mode <= 0 ? kwopts.ip(61) : 1;
  const int natom = molsize.natom, npch = pchg.npch, natom2 = geo23.natom2, natom3 = geo23.natom3;

  read_plain_line();  // the geometry title
  std::int32_t n = 0;
  read_free(fio::Targets(n));
  if (p > 1) fio::lwrite(iout.iout, " Ncenter from symmetry file", n);
  if (n != natom + npch + natom2 + natom3) wrong_centre_count(n);

  auto work = std::make_unique<WorkCoords>();
  for (int i = 1; i <= natom; ++i)
    if (carries_anything(i)) read_centre(p, i, "atoms", work->atoms);
  for (int i = 1; i <= natom; ++i)
    if (!carries_anything(i)) read_centre(p, i, "dummies", work->atoms);
  for (int j = 1; j <= npch; ++j) read_centre(p, j, "pt charges", work->charges);
  for (int j = 1; j <= natom2; ++j) read_centre(p, j, "zmat2 atoms", work->geo2);
  for (int j = 1; j <= natom3; ++j) read_centre(p, j, "zmat3 atoms", work->geo3);

  Words80 words;
  int nw = read_words(words);
  symnam.grpnam = words(nw).view();
  if (p > 1) fio::lwrite(iout.iout, " Point Group Symmetry :  ", symnam.grpnam);
  nw = read_words(words);
  symcnt.nsymop = word_int(words(nw));
  if (p > 1) fio::lwrite(iout.iout, " Number of symmetry operations ", symcnt.nsymop);

  if (symcnt.nsymop > plimit::nopmx || symcnt.nsymop < 0) {
    GIVEUP();
    fio::lwrite(iout.iout, " nsymop <> NOPMX = ", symcnt.nsymop);
    SPLAT();
  }
  if (symcnt.nsymop == 0) {
    GIVEUP();
    fio::lwrite(iout.iout, " found zero symmetry operations in rdsym");
    SPLAT();
  }

  if (symcnt.nsymop == 1) {
    // The identity alone: C1, symmetry off, the coordinates as they were sent.
    PRESYM();
    symflag.isymm = 0;
  } else {
    if (mode == 0) {
      for (int c = 1; c <= 3; ++c) {
        for (int i = 1; i <= natom; ++i) atomtab.xyz(i, c) = work->atoms(i, c);
        for (int j = 1; j <= npch; ++j) pchg.pcxyz(j, c) = work->charges(j, c);
        for (int j = 1; j <= natom2; ++j) geo23.xyz2(j, c) = work->geo2(j, c);
        for (int j = 1; j <= natom3; ++j) geo23.xyz3(j, c) = work->geo3(j, c);
      }
    }
    read_operations(p);
    read_representations(p);
  }

  GETIOPMAP();
  LINMOL();
  ROTC();
  if (linflag.ilinear == 1) FIXLINEAR();
}

void connect_pointgroup_library() {
  salc_entries e;
  e.opsymxyz = &OPSYMXYZ;
  e.rdsymxyz = &RDSYMXYZ;
  e.opsymlis = &OPSYMLIS;
  e.wrsymlis = &WRSYMLIS;
  salc_set_entries(e);
}
