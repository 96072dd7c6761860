// The library's entry salcmain (symtry.xyz in), the driver findsymmetry with
// its search, alignment and symmetrization cycles, and the verbose prints of
// the molecule, the classes and the character table.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pointgroup/pg.hpp"
#include "pointgroup/salc.hpp"

namespace {
// Own copy of the caller's entry table. salcmain and tables_and_result test each entry point for
// null before calling it, so a caller may leave entries unset.
salc_entries g_entries;
}

void salc_set_entries(const salc_entries& e) { g_entries = e; }
const salc_entries& salc_get_entries() { return g_entries; }

namespace pg {

namespace {

constexpr std::size_t kLineLen = 1024;  // one line of symtry.xyz
constexpr int kInfiniteOrder = 4;       // order used in place of C-infinity
// Upper bound on search cycles. When the operation count still changes in the third cycle,
// search_cycles gives up with -1 and findsymmetry reports failure.
constexpr int kMaxCycles = 3;

// ---------------------------------------------------------------------------
// Fields of a line of symtry.xyz: blank-separated, every field complete.

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// Cursor over one line. It views the caller's buffer without owning it, so the buffer must outlive
// the object and the views it returns. NUL counts as blank, so a terminator written by the reader
// simply ends a field.
struct Fields {
  std::string_view line;
  std::size_t pos = 0;

  // The next field, empty at the end of the line.
  std::string_view next() {
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    std::size_t start = pos;
    while (pos < line.size() && !is_blank(line[pos])) ++pos;
    return line.substr(start, pos - start);
  }
};

// An optionally signed decimal integer, the whole field, within int range.
bool parse_int(std::string_view f, int& v) {
  // v is written only on success, which lets salcmain keep its presets when a field is missing or
  // malformed.
  std::size_t i = 0;
  bool neg = false;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) neg = f[i++] == '-';
  if (i == f.size()) return false;
  long long acc = 0;
  for (; i < f.size(); ++i) {
    if (f[i] < '0' || f[i] > '9') return false;
    acc = acc * 10 + (f[i] - '0');
    // Checking after every digit keeps acc at or below 2147483648 before the next multiplication,
    // so it cannot overflow however long the field is. The limit is one above the largest int
    // because the sign is not applied yet: "-2147483648" passes, while "2147483648" gets through
    // here and is refused by the range test below.
    if (acc > 2147483648LL) return false;
  }
  if (neg) acc = -acc;
  if (acc > 2147483647LL || acc < -2147483648LL) return false;
  v = int(acc);
  return true;
}

// A decimal real: sign, digits with an optional point (at least one digit),
// an optional exponent e, E, d or D with optional sign and digits. Nothing
// else (no inf, nan or hexadecimal).
bool parse_real(std::string_view f, double& v) {
  // Each input character yields at most one character in buf, so a field under 128 characters
  // leaves room for the terminating NUL.
  if (f.empty() || f.size() >= 128) return false;
  char buf[128];
  std::size_t i = 0, n = 0;
  auto digits = [&]() {
    std::size_t c = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') buf[n++] = f[i++], ++c;
    return c;
  };
  if (f[i] == '+' || f[i] == '-') buf[n++] = f[i++];
  std::size_t mant = digits();
  if (i < f.size() && f[i] == '.') {
    buf[n++] = f[i++];
    mant += digits();
  }
  if (mant == 0) return false;
  if (i < f.size() && (f[i] == 'e' || f[i] == 'E' || f[i] == 'd' || f[i] == 'D')) {
    // strtod does not know the Fortran exponent letter, so d and D are rewritten as e: 1.5D-3
    // becomes 1.5e-3, that is 0.0015.
    buf[n++] = 'e';
    ++i;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) buf[n++] = f[i++];
    if (digits() == 0) return false;
  }
  if (i != f.size()) return false;
  buf[n] = '\0';
  v = std::strtod(buf, nullptr);
  // A well-formed number can still overflow; 1e999 comes back from strtod as infinity and is
  // refused here.
  return std::isfinite(v);
}

void bad_line(long lineno) { out("Fatal error in salcmain: bad line %ld of symtry.xyz\n", lineno); }

const char* truth(int flag) { return flag ? "True" : "False"; }

std::string_view opname_of(const symop& op, Name32& text) {
  opname(text, op.kind, op.order, op.power);
  return name_of(text);
}

void symmetrize(int variant) {
  if (variant == 1)
    symgeo_orbit();
  else
    symgeo_avg();
}

// The search cycles until the operation count is stable: 1, or -1.
int search_cycles(Name16& name) {
  for (int cycle = 1; cycle <= kMaxCycles; ++cycle) {
    reset_search(true);
    if (salc_verbose) printgeom();
    if (findgroup(name, kInfiniteOrder) == -1) return -1;
    // Operation count before this cycle changes the geometry. It is compared at the end with the
    // count found after alignment and symmetrization: 4 at first and 8 at the end means another
    // cycle, 4 and 4 means done.
    int first = nops;

    if (doalign) {
      int mode = 0;
      if (align_geo(name, mode) == -1) return -1;
      keep_orientation(nomull);
      // The operations were found in the old orientation, so they are dropped and searched again
      // on the aligned geometry. Passing false keeps ndctname, ndct and ncomp, which only the
      // start of a cycle clears.
      reset_search(false);
      if (findgroup(name, kInfiniteOrder) == -1) return -1;
    }

    // Stays 0 when dosymops is off, and symmetrize then takes the averaging route.
    int variant = 0;
    if (dosymops) variant = perfectops() ? 1 : 0;

    if (dosymgeo) {
      if (salc_chatty) con("\tSymmetrize geometry (%d) \n", variant);
      symmetrize(variant);
      reset_search(false);
      if (findgroup(name, kInfiniteOrder) == -1) return -1;
      // The search above rebuilt the operation list, so the variant is decided afresh before the
      // second symmetrization. No search follows that one, so the final count is the one from the
      // findgroup call just above.
      if (dosymops) variant = perfectops() ? 1 : 0;
      symmetrize(variant);
    }

    if (nops == first) return 1;
  }
  return -1;
}

// Everything after the search, up to the result file: 1, or -1.
int tables_and_result(Name16& name) {
  if (nops > 0 && pass_number != 0) {
    con("\tMolecule translated to center of mass \n");
    if (doalign) con("\tMolecule reoriented along symmetry axes\n");
  }

  if (classes(nullptr) == -1) return -1;
  if (salc_verbose) printclasses();

  if (makechartable(name) == -1) return -1;
  if (salc_verbose) printchartab(name);

  // Must pass before sorting and the later tables: beyond this point nirrep equals nclass and
  // gorder equals nops.
  if (check_table_counts() == -1) return -1;

  if (salc_chatty) con("b4 sort %d\n", Lamx);
  if (sort(name) == -1) return -1;
  if (salc_debug) {
    if (checkclassvectors() == -1) return -1;
    if (checkcharactertable(nirrep, nirrep) == -1) return -1;
  }
  // The classes are printed a second time because this listing shows them after sort.
  if (salc_verbose) {
    printclasses();
    printmlttbl();
  }
  if (salc_chatty) con("b4 makeorbitalmatrix %d\n", Lamx);
  if (makeorbitalmatrix(Lamx) == -1) return -1;
  if (salc_chatty) con("b4 setshtog %d\n", Lamx);
  if (setshtog(Lamx) == -1) return -1;
  if (salc_chatty) con("b4 JahnTeller %d\n", Lamx);
  if (JahnTeller(name) == -1) return -1;
  if (salc_debug && checkndct() == -1) return -1;
  if (salc_verbose && ncomp != nclass) printndct(name);

  const salc_entries& e = salc_get_entries();
  // Called only once every earlier step has succeeded, so a failed run never reaches the opening
  // of the result file.
  if (e.opsymlis) e.opsymlis();
  return writesymlis(name, dosymgeo);
}

int run(Name16& name, double tolr, double tolangle, double tolsmall) {
  salc_chatty = std::getenv("SALC_CHATTY") ? 1 : 0;
  salc_verbose = std::getenv("SALC_VERBOSE") ? 1 : 0;
  salc_debug = std::getenv("SALC_DEBUG") ? 1 : 0;
  // Only the presence of a variable counts, so even SALC_SYMGEO=0 switches the step off. These
  // four variables can only clear flags, never set them, and SALC_MULL overrides the value read
  // from symtry.xyz.
  if (std::getenv("SALC_SYMGEO")) dosymgeo = 0;
  if (std::getenv("SALC_SYMOPS")) dosymops = 0;
  if (std::getenv("SALC_ALIGN")) doalign = 0;
  if (std::getenv("SALC_MULL")) nomull = 0;

  if (salc_verbose) {
    con("\tdosymgeo = %s\n", truth(dosymgeo));
    con("\tdosymops = %s\n", truth(dosymops));
    con("\tdoalign = %s\n", truth(doalign));
    con("\tnomull = %s\n", truth(nomull));
    con("\t\n");
  }
  tol_r = tolr;
  tol_r2 = tolr * tolr;
  // Matching uses a looser tolerance when tol_r is tight: 1e-6 gives 1e-3, whereas 0.01 is used
  // unchanged.
  tol_match = tol_r >= 0.001 ? tol_r : std::sqrt(tol_r);
  tol_angle = tolangle;
  tol_small = tolsmall;
  if (salc_verbose) {
    con("\t|r| tolerance = %g\n", tol_r);
    con("\tangle tolerance = %g\n", tol_angle);
    con("\tsmall = %g\n", tol_small);
    con("\t\n");
  }

  // Both work copies get one slot per centre, so set_centres must have run before. An early return
  // here needs no cleanup, since findsymmetry calls release_all whatever the result.
  std::size_t n = std::size_t(ncenter);
  for (Coords* c : {&cxyz0, &cxyzw}) {
    if (newvector(c->x, n) != 1 || newvector(c->y, n) != 1 || newvector(c->z, n) != 1) {
      out("Fatal error in findsymmetry:  allocation.\n");
      return -1;
    }
  }
  // Saves the input coordinates in cxyz0 before the search cycles start.
  copygeom();

  if (search_cycles(name) == -1) return -1;
  return tables_and_result(name);
}

}  // namespace

// Compares what the search found with what the character table expects, classes first and then
// operations. Returns 1 on agreement; otherwise it prints the difference and returns -1.
int check_table_counts() {
  if (nirrep != nclass) {
    out("incorrect number of classes found\n");
    out("classes found %d, expected %d\n", nclass, nirrep);
    out("ops found %d, expected %d\n", nops, gorder);
    out("Found\tExpected\n");
    // The longer list sets the number of rows and the shorter one is padded with empty names: with
    // 5 classes found and 6 expected, the sixth row has a blank left column.
    int n = nclass > nirrep ? nclass : nirrep;
    for (int i = 0; i < n; ++i) {
      std::string_view found = i < nclass && std::size_t(i) < classname.size() ? name_of(classname[i]) : "";
      std::string_view table =
          i < nirrep && std::size_t(i) < tclassname.size() ? name_of(tclassname[i]) : "";
      out("%.*s\t%.*s\n", int(found.size()), found.data(), int(table.size()), table.data());
    }
    out("Operators:\n");
    for (int g = 0; g < nops; ++g) {
      Name32 text{};
      std::string_view nm = opname_of(oplist[g], text);
      out("%.*s", int(nm.size()), nm.data());
      out("\t%g\t%g\n", oplist[g].theta * kDeg, oplist[g].phi * kDeg);
    }
    return -1;
  }
  if (gorder != nops) {
    out("incorrect number of operations found\n");
    out("found %d, expected %d\n", nops, gorder);
    return -1;
  }
  return 1;
}

// Copies the caller's arrays into the global centre arrays; xyz holds packed x, y, z triples, so
// centre i starts at 3 * i. Returns 1 or -1. A negative n leaves the current molecule untouched,
// while a failed allocation zeroes the counts so that no loop runs over partly sized arrays.
int set_centres(int n, const double* xyz, const int* type, const int* number) {
  if (n < 0) return -1;
  std::size_t m = std::size_t(n);
  if (newvector(cxyz.x, m) != 1 || newvector(cxyz.y, m) != 1 || newvector(cxyz.z, m) != 1 ||
      newvector(unique, m) != 1 || newvector(center_no, m) != 1) {
    ncenter = nreal = 0;
    return -1;
  }
  ncenter = n;
  nreal = 0;
  for (std::size_t i = 0; i < m; ++i) {
    cxyz.x[i] = xyz[3 * i];
    cxyz.y[i] = xyz[3 * i + 1];
    cxyz.z[i] = xyz[3 * i + 2];
    unique[i] = type[i];
    center_no[i] = number[i];
    // nreal counts just the centres with a positive number; the others still take part in ncenter.
    if (number[i] > 0) ++nreal;
  }
  return 1;
}

// Turns the internal 1 or -1 into an exit-style code, 0 for success and 1 for failure. The work
// arrays and tables are released either way, but cxyz, unique and center_no stay with the caller.
int findsymmetry(Name16& name, double tolr, double tolangle, double tolsmall) {
  int result = run(name, tolr, tolangle, tolsmall);
  release_all();
  return result == 1 ? 0 : 1;
}

// Returns the search state to empty. Swapping with a temporary gives the storage back, which
// clear() need not do, and the counts are zeroed along with the arrays they describe so that the
// two never disagree.
void reset_search(bool cycle_start) {
  pvec<symop>().swap(oplist);
  nops = 0;
  mlttbl.release();
  mlt_dim = mlt_done = 0;
  has_inv = is_linear = 0;
  nclass = 0;
  pvec<std::uint8_t>().swap(classof);
  pvec<std::uint8_t>().swap(classsize);
  classmember.release();
  pvec<Name32>().swap(classname);
  pvec<Name32>().swap(tclassname);
  pvec<Name32>().swap(irrepname);
  chartab.release();
  nirrep = gorder = 0;
  if (cycle_start) {
    pvec<Name64>().swap(ndctname);
    ndct.release();
    ncomp = 0;
  }
}

void release_all() {
  reset_search(true);
  for (Coords* c : {&cxyz0, &cxyzw}) {
    pvec<double>().swap(c->x);
    pvec<double>().swap(c->y);
    pvec<double>().swap(c->z);
  }
}

// Needs cxyz0 already sized to ncenter, as run does before calling it.
void copygeom() {
  for (int i = 0; i < ncenter; ++i) {
    cxyz0.x[i] = cxyz.x[i];
    cxyz0.y[i] = cxyz.y[i];
    cxyz0.z[i] = cxyz.z[i];
  }
}

void printgeom() {
  con("\n\tMolecule geometry information (Angstrom):\n\n");
  con("Center\t\tUnique\t\tx\t\ty\t\tz\n");
  con("________\t________\t__________\t__________\t__________\n");
  for (int i = 0; i < ncenter; ++i)
    con("atom-%-3d\t%-8d\t%-16.8f%-16.8f%-.8f\n", i + 1, unique[i], cxyz.x[i], cxyz.y[i], cxyz.z[i]);
  con("\n");
}

void printclasses() {
  con("\n\tSummary of point group operations by class:\n\n");
  for (int c = 0; c < nclass; ++c) {
    std::string_view cn = name_of(classname[c]);
    con("\tClass %d:  %.*s\n", c + 1, int(cn.size()), cn.data());
    for (int m = 0; m < classsize[c]; ++m) {
      // Class members are zero-based indices into oplist; operations, classes and atoms are all
      // printed one higher.
      int g = classmember[c][m];
      const symop& op = oplist[g];
      Name32 text{};
      std::string_view nm = opname_of(op, text);
      con("\t\tOperation  #%d = ", g + 1);
      con("%.*s", int(nm.size()), nm.data());
      con("\t Axis:  theta=%g  phi=%g\n", op.theta * kDeg, op.phi * kDeg);
      con("\t\tcenter mapping:\n\t\t");
      for (int j = 0; j < ncenter && std::size_t(j) < op.map.size(); ++j) con("atom-%d ", op.map[j] + 1);
      con("\n\t\trotation matrix:\n");
      for (int r = 0; r < 3; ++r)
        con("\t\t|%14g\t%14g\t%14g\t|\n", op.mat[3 * r], op.mat[3 * r + 1], op.mat[3 * r + 2]);
    }
    con("\n");
  }
  con("\n");
}

void printchartab(const Name16& name) {
  std::string_view gn = name_of(name);
  con("\n\t\t Character Table \n");
  // Columns are printed in blocks of eight: a table with 12 irreps gives columns 0 to 7, then 8 to
  // 11 under a "continued" heading. The table is square, so nirrep bounds both rows and columns.
  for (int start = 0; start < nirrep; start += 8) {
    int end = start + 8 < nirrep ? start + 8 : nirrep;
    if (start == 0)
      con("\t%.*s\n\t    ", int(gn.size()), gn.data());
    else
      con("\n\t%.*s continued\n\t    ", int(gn.size()), gn.data());
    for (int c = start; c < end; ++c) {
      std::string_view cn = name_of(tclassname[c]);
      con("%-8.*s", int(cn.size()), cn.data());
    }
    for (int r = 0; r < nirrep; ++r) {
      std::string_view rn = name_of(irrepname[r]);
      con("\n    %-8.*s", int(rn.size()), rn.data());
      // Decided per row and per block, so the extra "Im" line appears only where one of the
      // columns shown has a nonzero imaginary part.
      bool complex_row = false;
      for (int c = start; c < end; ++c) {
        con("%-8.4f", chartab[r][c].real());
        if (chartab[r][c].imag() != 0) complex_row = true;
      }
      if (complex_row) {
        con("\nIm          ");
        for (int c = start; c < end; ++c) con("%-8.4f", chartab[r][c].imag());
      }
    }
    con("\n");
  }
  con("\n");
}

}  // namespace pg

// One run of the library on the molecule of symtry.xyz.
void salcmain() {
  using namespace pg;
  // Presets for each run. The first line of the input may replace nomull and pass_number, and run
  // may clear the flags from the environment.
  nomull = 1;
  doalign = dosymops = dosymgeo = 1;
  pass_number = 0;
  const double tolr = 1e-6, tolangle = 1e-5, tolsmall = 1e-6;

  const salc_entries& e = salc_get_entries();
  if (!e.rdsymxyz) return;
  if (e.opsymxyz) e.opsymxyz();

  char line[kLineLen];
  // The whole buffer is parsed, not just the part the reader fills, so blanks must cover the rest.
  // The same is done before each later line to wipe the previous one.
  std::memset(line, ' ', sizeof line);
  e.rdsymxyz(line, sizeof line);
  Fields f{std::string_view(line, sizeof line)};
  int count = 0;
  if (!parse_int(f.next(), count) || count < 0) {
    bad_line(1);
    return;
  }
  // Missing (or unreadable) trailing fields keep their presets.
  int v = 0;
  if (parse_int(f.next(), v)) {
    // A first line "5 0 2" gives count 5, nomull 0 and pass_number 2. If the second field is
    // unreadable, the third is not tried and both presets stand.
    nomull = v;
    if (parse_int(f.next(), v)) pass_number = v;
  }

  std::size_t n = std::size_t(count);
  pvec<double> xyz;
  pvec<int> type, number;
  if (newvector(xyz, 3 * n) != 1 || newvector(type, n) != 1 || newvector(number, n) != 1) {
    out("Fatal error in salcmain:  allocation.\n");
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::memset(line, ' ', sizeof line);
    e.rdsymxyz(line, sizeof line);
    Fields c{std::string_view(line, sizeof line)};
    if (!parse_int(c.next(), type[i]) || !parse_int(c.next(), number[i]) ||
        !parse_real(c.next(), xyz[3 * i]) || !parse_real(c.next(), xyz[3 * i + 1]) ||
        !parse_real(c.next(), xyz[3 * i + 2])) {
      bad_line(long(i) + 2);
      return;
    }
  }
  if (set_centres(count, xyz.data(), type.data(), number.data()) != 1) {
    out("Fatal error in salcmain:  allocation.\n");
    return;
  }

  Name16 name{};
  findsymmetry(name, tolr, tolangle, tolsmall);
  // A null argument flushes every open output stream, so the output is written out before control
  // returns to the caller.
  std::fflush(nullptr);

  // findsymmetry leaves the centre arrays alone, so they are freed here and the counts reset to
  // match.
  for (pvec<double>* a : {&cxyz.x, &cxyz.y, &cxyz.z}) pvec<double>().swap(*a);
  pvec<int>().swap(unique);
  pvec<int>().swap(center_no);
  ncenter = nreal = 0;
}
