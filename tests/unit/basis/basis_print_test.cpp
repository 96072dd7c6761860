// Basis printouts: whole prints against gfortran's prints of the same tables
// (tests/fixtures/basis_print, made by basis_print_oracle.f90 from
// assembled_tables.dat and daf_tables.dat); the committed tables against
// the real assembly of each molecule; the column names that the vertical
// headers spell; hand-checked lines (the components of a d primitive, the
// pieces of a split shell line, the potential headings); the potential of a
// header without projections; and the printouts in a run of vyr.
#include "main/basis/basis_print.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/basis/basis_block.hpp"
#include "main/basis/basis_decon.hpp"
#include "main/basis/basis_set.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/basis/basis_testing.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Words = std::vector<std::string>;

const fs::path kFixtures = source_dir() / "tests/fixtures/basis_print";

using basis_testing::reset;

// ---------------------------------------------------------------------------
// The molecules of the committed tables, assembled as the setup program does.

struct AtomDef {
  const char* label;
  int z;
  double x, y, zc;  // bohr
};

struct MoleculeCase {
  const char* name;
  const char* basis;
  fs::path library;
  std::vector<AtomDef> atoms;
};

const std::vector<MoleculeCase>& molecule_cases() {
  static const std::vector<MoleculeCase> cases = {
      {"water", "6-31g**", source_dir() / "data/default.basis",
       {{"O1", 8, 0.0, 0.0, 0.0}, {"H2", 1, 0.0, 0.0, 1.814137}, {"H3", 1, 1.756355, 0.0, -0.454248}}},
      // Split shell lines of a small library: H's first s line in pieces of
      // 2 and 1 primitives, O's first sp line in pieces of 2 and 1, its d
      // line in two single primitives.
      {"split", "split-lines", kFixtures / "split.basis",
       {{"O1", 8, 0.0, 0.0, 0.0}, {"H2", 1, 0.0, 0.0, 1.814137}, {"H3", 1, 1.756355, 0.0, -0.454248}}},
      // Iodine's potential (lpmax 3) beside a hydrogen from the backup set.
      {"hi", "lacvp**", source_dir() / "data/default.basis",
       {{"H1", 1, 0.0, 0.0, 0.0}, {"I2", 53, 0.0, 0.0, 3.04}}},
  };
  return cases;
}

void clear_tables() {
  reset(molsize);
  basis_testing::reset_basis_tables();
  reset(atlabel);
  reset(atbasnm);
  reset(atblk);
  reset(daftabp);
  reset(striplay);
  for (int i = 1; i <= plimit::npa; ++i) ecptab.lpmax(i) = -1;
}

// The basis steps of the setup program's fresh road, up to the printouts,
// on the molecule with its library bound to unit 11.
void assemble(const MoleculeCase& m) {
  clear_tables();
  reset(kwopts);
  for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
  gsssrc = gsssrc_blk{};
  stripsz.mxstrip = 200;
  kw183.srlrc = sp(0.3);
  kw183.srlru = sp(0.3);
  if (fio::is_open(punit::iobas)) fio::close(punit::iobas);
  ::setenv("FORT11", m.library.c_str(), 1);
  molsize.natom = int(m.atoms.size());
  for (int i = 1; i <= molsize.natom; ++i) {
    const AtomDef& a = m.atoms[std::size_t(i - 1)];
    atlabel.atlab(i) = a.label;
    atlabel.atlab0(i) = a.label;
    atomtab.iatno(i) = a.z;
    atomtab.xyz(i, 1) = a.x;
    atomtab.xyz(i, 2) = a.y;
    atomtab.xyz(i, 3) = a.zc;
    atomtab.iatbas(i) = 1;
    atomtab.iatnuc(i) = 1;
    atbasnm.bname(i) = m.basis;
  }
  BASISET();
  FIXBASIS();
  BFBLOCK();
  BFBLOCK2();
  DECONPAS();
  RENORM();
  STRIPS();
  SETKSBL();
  fio::close(punit::iobas);
}

// ---------------------------------------------------------------------------
// The table files: one record per line, a keyword and its values; texts in
// single quotes (blanks kept); '#' starts a comment line.

std::string real_text(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}
std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

template <class... T>
std::string record(const std::string& key, const T&... v) {
  std::ostringstream s;
  s << key;
  ((s << ' ' << v), ...);
  return s.str();
}

// The printed tables of the molecule in the blocks, as records.
Lines table_records(const std::string& name) {
  Lines r;
  const int natom = molsize.natom;
  r.push_back(record("case", name, natom, basdim.nfb));
  for (int i = 1; i <= natom; ++i) {
    r.push_back(record("atom", i, quoted(atlabel.atlab(i).view()), quoted(atbasnm.bname(i).view()), atomtab.iatno(i),
                       atomtab.ichg(i), atbas.nash(i), atbas.nash1(i), atbas.nash2(i), atshell.naf(i),
                       atshell.naf1(i), atshell.naf2(i), atfunc.nast(i - 1), atfunc.nast1(i - 1),
                       atfunc.nast2(i - 1), blkrot.ncblk(i), bfblk.nsbl(i), bfblk.nsbl1(i), bfblk.nsbl2(i),
                       ecptab.lpmax(i), ecptab.lpcor(i)));
    for (int k = 1; k <= atbas.nash(i); ++k)
      r.push_back(record("prim", i, k, atprim.jcont(k, i), atprim.ishl(k, i), atprim.lash(k, i), atprim.nfsh(k, i),
                         real_text(atprim.zash(k, i)), real_text(atprim.coef(k, i)), real_text(basfix.rcoef(k, i))));
    if (ecptab.lpmax(i) != -1) {
      std::string nlp = record("nlp", i);
      int nterm = 0;
      for (int p = 1; p <= 16; ++p) {
        nlp += " " + std::to_string(ecptab.nlp(p, i));
        nterm += ecptab.nlp(p, i);
      }
      r.push_back(nlp);
      for (int t = 1; t <= nterm; ++t)
        r.push_back(record("ecp", i, t, ecpterm.ecppow(t, i), real_text(ecpterm.ecpexp(t, i)),
                           real_text(ecpterm.ecpcof(t, i))));
    }
    for (int j = 1; j <= bfblk.nsbl2(i); ++j)
      r.push_back(record("sblk", i, j, bfblk.nblkf(i, j), bfblk.icstrt2(i, j), bfblk.icend2(i, j),
                         bfblk.iskip2(i, j), atblk.ksbl(i, j), bfblk.mama(i, j), bfblk.ifstrt(i, j)));
  }
  for (int f = 1; f <= basdim.nfb; ++f) r.push_back(record("ndc", f, dcntab.ndc(f)));
  r.push_back("end");
  return r;
}

Words split_words(const std::string& line) {
  Words w;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
    } else if (line[i] == '\'') {
      const std::size_t e = line.find('\'', i + 1);
      w.push_back(line.substr(i + 1, e - i - 1));
      i = e + 1;
    } else {
      const std::size_t e = std::min(line.find(' ', i), line.size());
      w.push_back(line.substr(i, e - i));
      i = e;
    }
  }
  return w;
}

// The records of every case of a table file, by case name.
std::map<std::string, Lines> read_cases(const fs::path& file) {
  std::map<std::string, Lines> cases;
  Lines* cur = nullptr;
  for (const std::string& l : read_lines(file)) {
    if (l.empty() || l[0] == '#') continue;
    const Words w = split_words(l);
    if (w[0] == "case") cur = &cases[w[1]];
    if (cur) cur->push_back(l);
    if (w[0] == "end") cur = nullptr;
  }
  return cases;
}

const std::map<std::string, Lines>& committed_cases() {
  static const std::map<std::string, Lines> cases = [] {
    std::map<std::string, Lines> c = read_cases(kFixtures / "assembled_tables.dat");
    for (auto& [name, recs] : read_cases(kFixtures / "daf_tables.dat")) c[name] = recs;
    return c;
  }();
  return cases;
}

int num(const std::string& s) { return std::stoi(s); }
double real(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Puts the committed tables of a case into the blocks (all else cleared).
void load_case(const std::string& name) {
  clear_tables();
  const auto it = committed_cases().find(name);
  ASSERT_NE(it, committed_cases().end()) << "no committed tables for " << name;
  for (const std::string& l : it->second) {
    const Words w = split_words(l);
    const std::string& key = w[0];
    auto n = [&](std::size_t k) { return num(w[k]); };
    if (key == "case") {
      molsize.natom = n(2);
      basdim.nfb = n(3);
    } else if (key == "atom") {
      const int i = n(1);
      atlabel.atlab(i) = w[2];
      atbasnm.bname(i) = w[3];
      atomtab.iatno(i) = n(4);
      atomtab.ichg(i) = n(5);
      atbas.nash(i) = n(6);
      atbas.nash1(i) = n(7);
      atbas.nash2(i) = n(8);
      atshell.naf(i) = n(9);
      atshell.naf1(i) = n(10);
      atshell.naf2(i) = n(11);
      atfunc.nast(i - 1) = n(12);
      atfunc.nast1(i - 1) = n(13);
      atfunc.nast2(i - 1) = n(14);
      blkrot.ncblk(i) = n(15);
      bfblk.nsbl(i) = n(16);
      bfblk.nsbl1(i) = n(17);
      bfblk.nsbl2(i) = n(18);
      ecptab.lpmax(i) = n(19);
      ecptab.lpcor(i) = n(20);
    } else if (key == "prim") {
      const int i = n(1), k = n(2);
      atprim.jcont(k, i) = n(3);
      atprim.ishl(k, i) = n(4);
      atprim.lash(k, i) = n(5);
      atprim.nfsh(k, i) = n(6);
      atprim.zash(k, i) = real(w[7]);
      atprim.coef(k, i) = real(w[8]);
      basfix.rcoef(k, i) = real(w[9]);
    } else if (key == "nlp") {
      for (int p = 1; p <= 16; ++p) ecptab.nlp(p, n(1)) = n(std::size_t(1 + p));
    } else if (key == "ecp") {
      const int i = n(1), t = n(2);
      ecpterm.ecppow(t, i) = n(3);
      ecpterm.ecpexp(t, i) = real(w[4]);
      ecpterm.ecpcof(t, i) = real(w[5]);
    } else if (key == "sblk") {
      const int i = n(1), j = n(2);
      bfblk.nblkf(i, j) = n(3);
      bfblk.icstrt2(i, j) = n(4);
      bfblk.icend2(i, j) = n(5);
      bfblk.iskip2(i, j) = n(6);
      atblk.ksbl(i, j) = n(7);
      bfblk.mama(i, j) = n(8);
      bfblk.ifstrt(i, j) = n(9);
    } else if (key == "ndc") {
      dcntab.ndc(n(1)) = n(2);
    } else if (key == "label") {
      atlabel.atlab(n(1)) = w[2];
    } else if (key == "dprim") {
      const int i = n(1), k = n(2);
      daftabp.jcontd(k, i) = n(3);
      daftabp.lasd(k, i) = n(4);
      daftabp.nfshd(k, i) = n(5);
      daftabp.zasd(k, i) = real(w[6]);
      daftabp.rcoefd(k, i) = real(w[7]);
      daftabp.nasd(i) = std::max(daftabp.nasd(i), k);
    }
  }
}

// The first line where two prints differ, for the failure message.
std::string first_difference(const Lines& got, const Lines& want) {
  const std::size_t n = std::min(got.size(), want.size());
  for (std::size_t i = 0; i < n; ++i)
    if (got[i] != want[i])
      return "line " + std::to_string(i + 1) + ":\n  got  [" + got[i] + "]\n  want [" + want[i] + "]";
  return "lengths " + std::to_string(got.size()) + " and " + std::to_string(want.size());
}

class BasisPrintBase : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({punit::iobas});
  }
  // Starts the output file afresh.
  void clear_out() { dir_.connect(iout.iout, "out"); }
  Lines out() { return dir_.lines(); }
};

// ---------------------------------------------------------------------------
// The committed tables are the real assembly's. With BASIS_PRINT_TABLES_OUT
// set to a file name, the test writes the tables there instead
// (make_golden.sh uses it to remake assembled_tables.dat).

using BasisPrintTables = BasisPrintBase;

TEST_F(BasisPrintTables, AssemblyGivesTheCommittedTables) {
  const char* write_to = std::getenv("BASIS_PRINT_TABLES_OUT");
  Lines all = {
      "# Tables printed by the basis printouts, one case per molecule, written by",
      "# tests/unit/basis/basis_print_test.cpp (BasisPrintTables) from the basis",
      "# steps of the setup program (BASISET, FIXBASIS, BFBLOCK, BFBLOCK2, DECONPAS,",
      "# RENORM, STRIPS, SETKSBL) on the molecule; make_golden.sh remakes it.",
      "# case NAME NATOM NFB",
      "# atom I LABEL BNAME NUMAT ICHG NASH NASH1 NASH2 NAF NAF1 NAF2 NAST(I-1)",
      "#      NAST1(I-1) NAST2(I-1) NCBLK NSBL NSBL1 NSBL2 LPMAX LPCOR",
      "# prim I K JCONT ISHL LASH NFSH ZASH COEF RCOEF",
      "# nlp I NLP(1..16)            (atoms with a potential)",
      "# ecp I T ECPPOW ECPEXP ECPCOF",
      "# sblk I J NBLKF ICSTRT2 ICEND2 ISKIP2 KSBL MAMA IFSTRT",
      "# ndc F NDC(F)",
  };
  for (const MoleculeCase& m : molecule_cases()) {
    SCOPED_TRACE(m.name);
    dir_.connect(iout.iout, std::string("assembly_") + m.name);
    assemble(m);
    const Lines got = table_records(m.name);
    if (write_to) {
      all.insert(all.end(), got.begin(), got.end());
      continue;
    }
    const auto it = committed_cases().find(m.name);
    ASSERT_NE(it, committed_cases().end());
    EXPECT_EQ(got, it->second) << first_difference(got, it->second);
  }
  if (write_to) {
    std::ofstream f(write_to, std::ios::trunc);
    for (const std::string& l : all) f << l << '\n';
    ASSERT_TRUE(f.good()) << write_to;
  }
}

// ---------------------------------------------------------------------------
// Whole prints against gfortran's: the printers run as the setup program's
// main routine runs them at the print levels ip(1) and ip(9); the expected
// print is the oracle's files of the routines that must run, in order.

// The printout step of the setup program's fresh road.
void printout_step() {
  if (kwopts.ip(1) >= 2) PRINTBF();
  if (kwopts.ip(1) >= 3) PRINTBF1();
  if (kwopts.ip(1) >= 2) PRINTECP();
  if (kwopts.ip(9) >= 2) PRINTBL();
}

struct GoldenCase {
  const char* name;
  const char* tables;
  int ip1, ip9;  // 0 with PRINTDF alone
  std::vector<const char*> goldens;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

const GoldenCase kGoldenCases[] = {
    {"water_ip1_1", "water", 1, 1, {}},
    {"water_ip1_2", "water", 2, 1, {"water_printbf", "water_printecp"}},
    {"water_ip1_3", "water", 3, 1, {"water_printbf", "water_printbf1", "water_printecp"}},
    {"water_ip9_2", "water", 1, 2, {"water_printbl"}},
    {"split_ip1_3_ip9_2", "split", 3, 2, {"split_printbf", "split_printbf1", "split_printecp", "split_printbl"}},
    {"hi_ip1_2", "hi", 2, 1, {"hi_printbf", "hi_printecp"}},
    {"hi_ip1_3_ip9_2", "hi", 3, 2, {"hi_printbf", "hi_printbf1", "hi_printecp", "hi_printbl"}},
    {"daf", "daf", 0, 0, {"daf_printdf"}},
};

class BasisPrintGolden : public BasisPrintBase, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(BasisPrintGolden, MatchesGfortran) {
  const GoldenCase& c = GetParam();
  load_case(c.tables);
  if (c.ip1 == 0) {
    PRINTDF();
  } else {
    kwopts.ip(1) = c.ip1;
    kwopts.ip(9) = c.ip9;
    printout_step();
  }
  Lines want;
  for (const char* g : c.goldens) {
    const Lines part = read_lines(kFixtures / (std::string(g) + ".txt"));
    ASSERT_FALSE(part.empty()) << "missing golden " << g;
    want.insert(want.end(), part.begin(), part.end());
  }
  const Lines got = out();
  EXPECT_EQ(got, want) << first_difference(got, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, BasisPrintGolden, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Hand-checked lines.

using BasisPrint = BasisPrintBase;

// The lines that follow the (first) line equal to `anchor`.
Lines after(const Lines& out, const std::string& anchor) {
  const auto it = std::find(out.begin(), out.end(), anchor);
  if (it == out.end()) return {};
  return Lines(it + 1, out.end());
}

// The data lines of an atom in a table: lines starting with " LABL" (the
// label in four columns), up to the first empty line after them.
Lines atom_lines(const Lines& table, const std::string& label4) {
  Lines v;
  for (const std::string& l : table) {
    if (l.find_first_not_of(' ') == std::string::npos && !v.empty()) break;
    if (l.compare(0, 5, " " + label4) == 0) v.push_back(l);
  }
  return v;
}

// Columns [from, from + n) of a line (1-based), blanks trimmed.
std::string field(const std::string& l, std::size_t from, std::size_t n) {
  if (l.size() < from) return "";
  std::string s = l.substr(from - 1, n);
  const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The head of a data line: the label in four columns and the primitive
// number in five.
std::string head(const char* label, int k) {
  char b[16];
  std::snprintf(b, sizeof b, " %-4s%5d", label, k);
  return b;
}

// The line of a table that starts with the head of the primitive.
std::string primitive_line(const Lines& table, const char* label, int k) {
  const std::string h = head(label, k);
  for (const std::string& l : table)
    if (l.compare(0, h.size(), h) == 0) return l;
  return "";
}

// Oxygen's primitives in 6-31G**: s 1-6, sp (s 7-9, p 10-12), sp (s 13,
// p 14), d 15; the d function is true function 10 (after s, sp and sp:
// 1 + 4 + 4 functions).
TEST_F(BasisPrint, DPrimitiveHasSixComponentLinesWithTheirRatios) {
  load_case("water");
  PRINTBF();
  const Lines table = after(out(), "  Gaussian Functions - Normalized coefficients");
  const std::string h = head("O1", 15);
  const auto it = std::find_if(table.begin(), table.end(),
                               [&](const std::string& l) { return l.compare(0, h.size(), h) == 0; });
  ASSERT_NE(it, table.end());
  ASSERT_GT(table.end() - it, 6);
  const double rcoef = basfix.rcoef(15, 1);
  struct Comp {
    const char* label;
    const char* rmfac;
    double ratio;
  };
  const double r3 = std::sqrt(3.0);
  const Comp comps[6] = {{"XX", "1.000000", 1.0}, {"YY", "1.000000", 1.0}, {"ZZ", "1.000000", 1.0},
                         {"XY", "1.732051", r3},  {"XZ", "1.732051", r3},  {"YZ", "1.732051", r3}};
  // Columns: label 12-15, function 16-20, rmfac 51-65, rcoef*rmfac 66-80.
  for (int c = 0; c < 6; ++c) {
    const std::string& l = *(it + c);
    SCOPED_TRACE(l);
    EXPECT_EQ(field(l, 12, 4), comps[c].label);
    EXPECT_EQ(field(l, 16, 5), std::to_string(10 + c));
    EXPECT_EQ(field(l, 51, 15), comps[c].rmfac);
    EXPECT_NEAR(std::stod(field(l, 66, 15)), rcoef * comps[c].ratio, 5e-7);
    if (c > 0) {
      EXPECT_EQ(field(l, 1, 11), "");
    }
  }
  EXPECT_EQ(field(*it, 21, 15), "0.800000");  // the exponent
  // The next line is the first hydrogen's: its s function, true function 16.
  EXPECT_EQ(it[6].substr(0, 20), head("H2", 1) + "    S   16");
}

// The split lines: pieces of one shell line are one true function. Oxygen:
// s (6 primitives, function 1), the sp line in pieces (s 7-8, p 9-10, s 11,
// p 12: true functions 2 and 3-5; internal 2, 3-5, 6, 7-9), the sp line of
// one primitive (13, 14), the d line in pieces (15, 16: true 10-15,
// internal 14-19 and 20-25).
TEST_F(BasisPrint, SplitPiecesShareTrueNumbersAndKeepInternalOnes) {
  load_case("split");
  struct Piece {
    int k;
    int true_off, internal_off;
  };
  const Piece pieces[] = {{7, 1, 1}, {11, 1, 5}, {9, 2, 2}, {12, 2, 6}, {15, 9, 13}, {16, 9, 19}};
  PRINTBF();
  const Lines bf = out();
  clear_out();
  PRINTBF1();
  const Lines bf1 = out();
  const Lines shells_true = atom_lines(after(bf, "  Gaussian Functions - Shell information"), "O1  ");
  const Lines shells_int = atom_lines(after(bf1, "  Gaussian Functions - Shell information"), "O1  ");
  const Lines coefs_true = after(bf, "  Gaussian Functions - Normalized coefficients");
  const Lines coefs_int = after(bf1, "  Gaussian Functions - Normalized coefficients");
  ASSERT_EQ(shells_true.size(), 16u);
  ASSERT_EQ(shells_int.size(), 16u);
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.k);
    // The nfsh column (columns 22-26), 0-based.
    EXPECT_EQ(num(field(shells_true[std::size_t(p.k - 1)], 22, 5)), p.true_off);
    EXPECT_EQ(num(field(shells_int[std::size_t(p.k - 1)], 22, 5)), p.internal_off);
    // The fn column of the first component (columns 16-20), 1-based.
    EXPECT_EQ(num(field(primitive_line(coefs_true, "O1", p.k), 16, 5)), p.true_off + 1);
    EXPECT_EQ(num(field(primitive_line(coefs_int, "O1", p.k), 16, 5)), p.internal_off + 1);
  }
}

// The headings of the projections (the text before " Potential") and the
// term lines of a potential printout, after its first four lines.
void potential_lines(const Lines& o, Lines& headings, Lines& terms) {
  for (std::size_t i = 4; i < o.size(); ++i) {
    const std::string& l = o[i];
    const std::size_t at = l.find(" Potential");
    if (at != std::string::npos) headings.push_back(l.substr(1, at - 1));
    // Term lines: the power in column 21 after 20 blanks.
    if (l.size() > 20 && l.compare(0, 20, std::string(20, ' ')) == 0 && l[20] != ' ') terms.push_back(l);
  }
}

TEST_F(BasisPrint, PotentialHeadingsOfIodineAndTheAtomWithout) {
  load_case("hi");
  PRINTECP();
  const Lines o = out();
  // Label in columns 2-5, 12 blanks, the core electrons in five columns.
  const Lines want_head = {"  ",
                           "  Effective Core Potential ",
                           "  ",
                           "  Atom  Electrons represented by ECP",
                           " H1  " + std::string(12, ' ') + "    0",
                           " I2  " + std::string(12, ' ') + "   46",
                           std::string(14, ' ') + "Maximum angular term" + std::string(5, ' ') + "    3"};
  ASSERT_GE(o.size(), want_head.size());
  EXPECT_EQ(Lines(o.begin(), o.begin() + long(want_head.size())), want_head);
  Lines headings, terms;
  potential_lines(o, headings, terms);
  EXPECT_EQ(headings, (Lines{"F", "S-F", "P-F", "D-F"}));
  EXPECT_EQ(terms.size(), 20u);  // five terms in each projection
  ASSERT_FALSE(terms.empty());
  // Iodine's first term: power 2, exponent 1.0715702, coefficient -0.0747621.
  EXPECT_EQ(terms[0], std::string(20, ' ') + "2    1.0715702   -0.0747621");
}

// A potential header without projection lines may name any lpmax: the
// letters beyond K print as blanks, projections beyond the 16 of the table
// as headings without terms.
TEST_F(BasisPrint, PotentialBeyondTheLetterAndProjectionTables) {
  clear_tables();
  molsize.natom = 1;
  atlabel.atlab(1) = "X1";
  ecptab.lpmax(1) = 17;
  ecptab.lpcor(1) = 10;
  ecptab.nlp(1, 1) = 1;
  ecptab.nlp(16, 1) = 1;
  ecpterm.ecppow(1, 1) = 2;
  ecpterm.ecpexp(1, 1) = 1.5;
  ecpterm.ecpcof(1, 1) = -0.25;
  ecpterm.ecppow(2, 1) = 0;
  ecpterm.ecpexp(2, 1) = 0.5;
  ecpterm.ecpcof(2, 1) = 3.0;
  PRINTECP();
  Lines headings, terms;
  potential_lines(out(), headings, terms);
  ASSERT_EQ(headings.size(), 18u);
  EXPECT_EQ(headings[0], " ");
  EXPECT_EQ(headings[1], "S- ");
  EXPECT_EQ(headings[8], "J- ");
  EXPECT_EQ(headings[9], "K- ");
  EXPECT_EQ(headings[10], " - ");
  EXPECT_EQ(headings[17], " - ");
  EXPECT_EQ(terms, (Lines{"                    2    1.5000000   -0.2500000",
                          "                    0    0.5000000    3.0000000"}));
}

// ---------------------------------------------------------------------------
// The vertical headers: stacked letters of each column and the one-line
// titles spell the column names, each above dashes.

struct HeaderCase {
  const char* name;
  const char* tables;
  std::function<void()> print;
  const char* anchor;  // the line before the header lines (blank lines skipped)
  Lines columns;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

bool blank(const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; }

// The column names of the header after the anchor: the letters above the
// title line read downwards, the other words of the title line as they stand,
// in column order; every column of a name must have a dash below it.
Lines column_names(const Lines& out, const std::string& anchor, std::string& problems) {
  auto it = std::find(out.begin(), out.end(), anchor);
  if (it == out.end()) {
    problems = "no anchor";
    return {};
  }
  ++it;
  while (it != out.end() && blank(*it)) ++it;
  Lines stack;
  for (; it != out.end() && it->find('-') == std::string::npos; ++it) stack.push_back(*it);
  if (it == out.end() || stack.size() < 2) {
    problems = "no dash line";
    return {};
  }
  const std::string dashes = *it;
  const std::string title = stack.back();
  stack.pop_back();
  auto at = [](const std::string& l, std::size_t c) { return c < l.size() ? l[c] : ' '; };
  Lines names;
  for (std::size_t c = 0; c < title.size();) {
    if (title[c] == ' ') {
      ++c;
      continue;
    }
    std::string up;
    for (const std::string& l : stack)
      if (at(l, c) != ' ') up += at(l, c);
    std::size_t e = c;
    if (up.empty()) {
      while (e < title.size() && title[e] != ' ') ++e;
    } else {
      e = c + 1;
      if (e < title.size() && title[e] != ' ') problems += "vertical word with a wide title at " + std::to_string(c);
    }
    for (std::size_t d = c; d < e; ++d)
      if (at(dashes, d) != '-') problems += "no dash under column " + std::to_string(d + 1) + "; ";
    names.push_back(up + title.substr(c, e - c));
    c = e;
  }
  // No letter above the title line outside the named columns.
  for (const std::string& l : stack)
    for (std::size_t c = 0; c < l.size(); ++c)
      if (l[c] != ' ' && at(title, c) == ' ') problems += "letter above a blank at " + std::to_string(c + 1) + "; ";
  return names;
}

const Lines kShellColumns = {"atom", "shell", "jcont", "ishl", "l", "nfsh", "z", "coef", "rcoef"};
const Lines kCoefColumns = {"atom", "shell", "type", "fn", "z", "rcoef", "rmfac", "rcoef*rmfac"};

std::vector<HeaderCase> header_cases() {
  return {
      {"printbf_shells", "water", PRINTBF, "  Gaussian Functions - Shell information", kShellColumns},
      {"printbf_coefficients", "water", PRINTBF, "  Gaussian Functions - Normalized coefficients", kCoefColumns},
      {"printbf1_shells", "water", PRINTBF1, "  Gaussian Functions - Shell information", kShellColumns},
      {"printbf1_coefficients", "water", PRINTBF1, "  Gaussian Functions - Normalized coefficients", kCoefColumns},
      {"printbl_atoms", "water", PRINTBL, "  Gaussian Functions - Atom information",
       {"atom", "numat", "ichg", "nash", "nash1", "nash2", "naf", "naf1", "naf2", "nast", "nast1", "nast2", "ncblk",
        "nsbl", "nsbl1", "nsbl2"}},
      {"printbl_superblocks", "water", PRINTBL, "  Gaussian Functions - Superblock information",
       {"atom", "block", "nblkf", "icstr2", "icend2", "iskip2", "ksbl", "mama", "ifstrt"}},
      {"printdf_shells", "daf", PRINTDF, "  Dealiasing Functions - Shell information",
       {"atom", "shell", "jcont", "l", "nfsh", "z", "rcoef"}},
      {"printdf_coefficients", "daf", PRINTDF, "  Dealiasing Functions - Normalized coefficients", kCoefColumns},
  };
}

class BasisPrintHeader : public BasisPrintBase, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(BasisPrintHeader, SpellsTheColumnNames) {
  const HeaderCase& c = GetParam();
  load_case(c.tables);
  c.print();
  std::string problems;
  EXPECT_EQ(column_names(out(), c.anchor, problems), c.columns);
  EXPECT_EQ(problems, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, BasisPrintHeader, ::testing::ValuesIn(header_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A run of vyr: the example water job at ip(1) = 3 and ip(9) = 2 prints the
// four printouts one after the other, as the oracle wrote them.

TEST_F(BasisPrint, VyrPrintsTheBasisOfTheWaterJob) {
  std::string in = read_file(source_dir() / "examples/water/water.in");
  const std::string key = "basis=6-31g**\n";
  const std::size_t at = in.find(key);
  ASSERT_NE(at, std::string::npos) << in;
  in.insert(at + key.size(), "ip1=3\nip9=2\n");
  const fs::path job = dir_ / "job";
  fs::create_directories(job);
  std::ofstream(job / "water.in") << in;
  const fs::path data = source_dir() / "data";
  const std::string cmd = "cd '" + job.string() + "' && env -u FORT50 -u FORT81 -u FORT82 FORT12=water.in " + vyr_data_files() + " FORT23='" + (data / "default.mass").string() +
                          "' '" + (bin_dir() / "vyr").string() + "' '*PATH*water' >console 2>&1";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st)) << cmd;
  const Lines got = read_lines(job / "out");
  Lines want;
  for (const char* g : {"water_printbf", "water_printbf1", "water_printecp", "water_printbl"}) {
    const Lines part = read_lines(kFixtures / (std::string(g) + ".txt"));
    want.insert(want.end(), part.begin(), part.end());
  }
  ASSERT_GT(want.size(), 5u);
  // Aligned on the first line with text.
  const auto start = std::find(got.begin(), got.end(), want[1]);
  ASSERT_NE(start, got.end()) << "no basis printout in " << (job / "out");
  ASSERT_NE(start, got.begin());
  const Lines window(start - 1, start - 1 + long(std::min<std::size_t>(want.size(), std::size_t(got.end() - start + 1))));
  EXPECT_EQ(window, want) << first_difference(window, want);
}

}  // namespace
