// The &ham section in its two input styles, read from the input file (unit
// 12). The section line: "$ham" and "&ham" in column 1 only, the file read
// from its top. GVB2P5 style (KEYHAM1, HAMFILL1): a section with every kind
// of shell (a list ended by its first 0, an empty shell, a short record,
// blank fields, an E15.7 field without a point) through all the tables;
// lists, electrons and columns continued over several records; the
// boundary of 1000 occupied orbitals; every refusal with its exact lines.
// Morvath style (KEYHAM2, HAMFILL2): a section through the tables with all
// its echo lines, the section of only the core line, the ends of the shell
// list, the 149-shell limit, the electron count of a sum a hair below a
// whole number, and every refusal.
//
// Expected free-format and formatted lines and the values of the E15.7
// fields and of int(x*1.0000001) come from gfortran:
// tests/fixtures/hamin/echo_lines.f90 prints them.
#include "main/wavefn/wavefn_hamin.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

const std::string kErrHam = "  error reading Hamiltonians from .in file";
const std::string kErrWfn = "  error reading wavefunction from .in file";
const std::string kHeading = "  reading hamiltonians from .in file";
const std::string kGvb2p5 = "  GVB2P5 input style ";
const std::string kMorvath = "  Morvath input style";
const Lines kNoSection = {kErrHam, "  start of $ham section not found"};
const Lines kReadError1 = {" Error reading from unit 12 in subr keyham1"};
const Lines kReadError2 = {" Error reading from unit 12 in subr keyham2"};

// Values right-aligned in 15 columns each: one record of E15.7 fields.
std::string e15(const std::vector<std::string>& values) {
  std::string rec;
  for (const std::string& v : values) rec += std::string(15 - v.size(), ' ') + v;
  return rec + "\n";
}

// Integers in 5 columns each, 16 to a record: the records of a 16i5 list.
std::string i5(const std::vector<int>& values) {
  std::string out;
  for (std::size_t k = 0; k < values.size(); ++k) {
    char f[16];
    std::snprintf(f, sizeof f, "%5d", values[k]);
    out += f;
    if (k % 16 == 15 || k + 1 == values.size()) out += "\n";
  }
  return values.empty() ? "\n" : out;
}

std::vector<int> iota(int first, int n) {
  std::vector<int> v;
  for (int k = 0; k < n; ++k) v.push_back(first + k);
  return v;
}

// An empty column of a GVB2P5 shell jsh: the aj and bk records.
std::string zero_columns(int jsh) {
  const std::vector<std::string> z(std::size_t(jsh - 1), "0.");
  std::string col;
  for (std::size_t k = 0; k < z.size(); k += 5)
    col += e15(std::vector<std::string>(z.begin() + long(k), z.begin() + long(std::min(k + 5, z.size()))));
  return col + col;
}

class HamSection : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({punit::iogeo});
    reset();
  }
  // The blocks the readers use, cleared; 20 basis functions.
  void reset() {
    hamshell = hamshell_blk{};
    hamcoef = hamcoef_blk{};
    orbcnt = orbcnt_blk{};
    elecnt = elecnt_blk{};
    paircnt = paircnt_blk{};
    molsize = molsize_blk{};
    kw147 = kw147_blk{};
    basdim.nfb = 20;
  }
  // The input file: a &gen section, then `rest` (the &ham section line on).
  void input(const std::string& rest) {
    dir_.connect_input(punit::iogeo, "job.in", "JOB: shells\n&gen\nihamtyp=5\n&\n" + rest);
  }
  Lines fatal(void (*reader)()) { return dir_.fatal_message(reader); }
};

// ---------------------------------------------------------------------------
// The section line

struct ScanCase {
  const char* what;
  std::string text;  // the input file after the &gen section
  bool found;
};

TEST_F(HamSection, SectionLineOnlyLowerCaseInColumnOne) {
  const std::vector<ScanCase> cases = {
      {"&ham", "&ham\n", true},
      {"$ham", "$ham\n", true},
      {"a longer word", "&hamiltonians\n", true},
      {"after lines that are not it", " &ham\n$HAM\n&ha\n$ham\n", true},
      {"upper case", "$HAM\n", false},
      {"upper case, & sign", "&HAM\n", false},
      {"not in column 1", " &ham\n", false},
      {"too short", "&ha\n", false},
      {"no sign", "ham\n", false},
      {"no section at all", "", false},
  };
  for (void (*reader)() : {KEYHAM1, KEYHAM2}) {
    const bool gvb = reader == KEYHAM1;
    for (const ScanCase& c : cases) {
      SCOPED_TRACE(testing::Message() << (gvb ? "KEYHAM1: " : "KEYHAM2: ") << c.what);
      reset();
      elecnt.nelec = 4;
      // Two closed orbitals and no open shell in either style.
      input(c.text + (gvb ? "0 0\n\n&\n" : "2\n&\n"));
      if (!c.found) {
        EXPECT_EQ(fatal(reader), kNoSection);
        continue;
      }
      dir_.connect_output();
      reader();
      const Lines out = dir_.lines();
      ASSERT_GE(out.size(), 2u);
      EXPECT_EQ(Lines(out.begin(), out.begin() + 2), (Lines{kHeading, gvb ? kGvb2p5 : kMorvath}));
      EXPECT_EQ(orbcnt.ncore, 2);
      EXPECT_EQ(hamshell.nshl, 1);
    }
  }
}

// The file is read from its top whatever has been read of it; a unit not
// yet connected is read under its default name.
TEST_F(HamSection, SectionFoundFromTheTop) {
  input("&ham\n3\n&\n");
  std::string rec;
  int ios = 0;
  while (ios == 0) fio::read_record(punit::iogeo, rec, &ios);
  KEYHAM2();
  EXPECT_EQ(orbcnt.ncore, 3);

  fio::close(punit::iogeo);
  {
    FILE* f = std::fopen("fort.12", "w");
    std::fputs("&ham\n5\n", f);
    std::fclose(f);
  }
  KEYHAM2();
  EXPECT_EQ(orbcnt.ncore, 5);
  EXPECT_EQ(elecnt.nelec, 10);
}

// ---------------------------------------------------------------------------
// GVB2P5 style

// Shell 2: the list 5 6 0 9 (9 ignored); shell 3: no orbitals and no
// electrons; shell 4: orbital 7 on a short record. 11 electrons, 3 of them
// open: core orbitals 1..4.
TEST_F(HamSection, Gvb2p5SectionThroughTheTables) {
  elecnt.nelec = 11;
  for (int i = 1; i <= 21; ++i) hamshell.iorbshl(i) = 9;  // left from before
  input("&ham\n"
        " 4, 3\n"
        "    2         1\n"  // a blank field: shell 3 has 0 electrons
        "    5    6    0    9\n" +
        e15({"0.2500000E+00"}) + e15({"-0.1250000E+00"}) +
        "    0    0    0    0\n" +
        e15({"0.1000000E+01", "0.2000000E+01"}) + e15({"-0.6250000E-01", "-1.5"}) +
        "    7\n" +
        e15({"0.5", "0.625E+00", ".75"}) + e15({"-0.3750000E+00", "1234567", "-0.8750000E+00"}) +
        "&\n");
  dir_.connect_output();
  KEYHAM1();
  EXPECT_EQ(dir_.lines(), (Lines{kHeading, kGvb2p5}));

  const hamshell_blk& s = hamshell;
  EXPECT_EQ(s.nshl, 4);
  EXPECT_EQ(orbcnt.ncore, 4);
  EXPECT_EQ(orbcnt.nopen, 3);
  EXPECT_EQ(orbcnt.nocc, 7);
  EXPECT_EQ(molsize.nham, 4);
  EXPECT_EQ(kw147.mtest, 0);
  const std::vector<int> norbshl = {4, 2, 0, 1}, norbham = {4, 1, 1, 1}, ihamshl = {1, 2, 2, 4};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(s.norbshl(k), norbshl[k - 1]) << k;
    EXPECT_EQ(s.norbham(k), norbham[k - 1]) << k;
    EXPECT_EQ(s.ihamshl(k), ihamshl[k - 1]) << k;
  }
  // Orbitals 1..nfb (20) are cleared first; 21 is beyond nfb.
  const std::vector<int> iorbshl = {1, 1, 1, 1, 2, 2, 4, 0, 0, 0};
  const std::vector<int> iorbham = {1, 1, 1, 1, 2, 3, 4};
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(s.iorbshl(i), iorbshl[i - 1]) << i;
  for (int i = 11; i <= 20; ++i) EXPECT_EQ(s.iorbshl(i), 0) << i;
  EXPECT_EQ(s.iorbshl(21), 9);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(s.iorbham(i), iorbham[i - 1]) << i;
  EXPECT_EQ(s.ncrshlst, 1);
  EXPECT_EQ(s.nopshlst, 2);
  EXPECT_EQ(s.nprshlst, 0);
  EXPECT_EQ(s.ncrhamst, 1);
  EXPECT_EQ(s.nophamst, 2);
  EXPECT_EQ(s.nprhamst, 0);

  const hamcoef_blk& c = hamcoef;
  const std::vector<double> eff = {1.0, 0.5, 1.0e-12, 0.5};
  // Column j of each table, rows 1..4 (symmetric).
  const double aj[4][4] = {{2.0, 1.0, 2.0e-12, 1.0},
                           {1.0, 0.25, 1.0, 0.5},
                           {2.0e-12, 1.0, 2.0, 0.625},
                           {1.0, 0.5, 0.625, 0.75}};
  const double bk[4][4] = {{-1.0, -0.5, -1.0e-12, -0.5},
                           {-0.5, -0.125, -0.0625, -0.375},
                           {-1.0e-12, -0.0625, -1.5, 0.1234567},
                           {-0.5, -0.375, 0.1234567, -0.875}};
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(c.eff(j), eff[j - 1]) << j;
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(c.aj(i, j), aj[j - 1][i - 1]) << i << "," << j;
      EXPECT_EQ(c.bk(i, j), bk[j - 1][i - 1]) << i << "," << j;
    }
  }
}

// 17 open shells: the electrons take two records, every orbital list two
// (nread 17), the last shell's list fills both, and its columns take four
// records each. Shells 2..17 hold orbitals 3..18, shell 18 orbitals 19..35.
TEST_F(HamSection, Gvb2p5RecordsContinueByFormatReversion) {
  constexpr int kLast = 18;
  std::vector<int> nel(16, 1);
  nel.push_back(17);
  std::string text = "&ham\n17 17\n" + i5(nel);
  for (int jsh = 2; jsh <= kLast; ++jsh) {
    text += jsh < kLast ? i5({jsh + 1}) + "\n" : i5(iota(19, 17));
    std::vector<std::string> aj, bk;
    for (int i = 2; i <= jsh; ++i) {
      aj.push_back(std::to_string(100 * i + jsh) + ".");
      bk.push_back(std::to_string(-(100 * i + jsh)) + ".");
    }
    for (const auto* col : {&aj, &bk})
      for (std::size_t k = 0; k < col->size(); k += 5)
        text += e15(std::vector<std::string>(col->begin() + long(k), col->begin() + long(std::min(k + 5, col->size()))));
  }
  elecnt.nelec = 4 + 33;
  input(text + "&\n");
  KEYHAM1();

  const hamshell_blk& s = hamshell;
  EXPECT_EQ(s.nshl, kLast);
  EXPECT_EQ(orbcnt.ncore, 2);
  EXPECT_EQ(orbcnt.nopen, 33);
  EXPECT_EQ(orbcnt.nocc, 35);
  EXPECT_EQ(molsize.nham, 34);
  for (int jsh = 2; jsh < kLast; ++jsh) {
    EXPECT_EQ(s.iorbshl(jsh + 1), jsh);
    EXPECT_EQ(s.norbshl(jsh), 1);
  }
  EXPECT_EQ(s.norbshl(kLast), 17);
  for (int i = 19; i <= 35; ++i) EXPECT_EQ(s.iorbshl(i), kLast) << i;
  EXPECT_EQ(s.iorbham(35), 34);
  EXPECT_EQ(s.ihamshl(34), kLast);
  for (int j = 2; j <= kLast; ++j) {
    EXPECT_EQ(hamcoef.eff(j), 0.5) << j;
    for (int i = 2; i <= j; ++i) {
      const double v = 100.0 * i + j;
      EXPECT_EQ(hamcoef.aj(i, j), v) << i << "," << j;
      EXPECT_EQ(hamcoef.aj(j, i), v) << j << "," << i;
      EXPECT_EQ(hamcoef.bk(i, j), -v) << i << "," << j;
      EXPECT_EQ(hamcoef.bk(j, i), -v) << j << "," << i;
    }
  }
}

// Occupied orbitals up to 1000: core orbitals 1..998, open 999 and 1000.
TEST_F(HamSection, Gvb2p5ThousandOccupiedOrbitals) {
  basdim.nfb = 1200;
  elecnt.nelec = 1998;
  input("&ham\n2 1\n    2\n  999 1000\n" + zero_columns(2));
  KEYHAM1();
  EXPECT_EQ(orbcnt.ncore, 998);
  EXPECT_EQ(orbcnt.nocc, 1000);
  EXPECT_EQ(hamshell.norbshl(1), 998);
  EXPECT_EQ(hamshell.iorbshl(998), 1);
  EXPECT_EQ(hamshell.iorbham(1000), 3);
  EXPECT_EQ(hamshell.norbham(1), 998);
}

struct FailCase {
  const char* what;
  int nelec;
  int nopen;         // orbcnt.nopen when the reader starts
  std::string text;  // the section
  Lines want;
};

std::vector<std::string> zeros(int n) { return std::vector<std::string>(std::size_t(n), "    0"); }

std::string joined(const std::vector<std::string>& fields) {
  std::string s;
  for (const auto& f : fields) s += f;
  return s;
}

// The nelshl dump of a list 5 6 5 0 with nopen 500: the whole list of 150
// entries, 16 to a line.
Lines whole_list_dump() {
  Lines d = {"    5    6    5" + joined(zeros(13))};
  for (int k = 0; k < 8; ++k) d.push_back(joined(zeros(16)));
  d.push_back(joined(zeros(6)));
  return d;
}

TEST_F(HamSection, Gvb2p5Refusals) {
  const std::vector<FailCase> cases = {
      {"nread above 150", 4, 0, "&ham\n151 2\n", {kErrHam, "  Nread or Inshl too big          151           2", "  Max values are          150         149"}},
      {"150 open shells", 4, 0, "&ham\n3 150\n", {kErrHam, "  Nread or Inshl too big            3         150", "  Max values are          150         149"}},
      {"negative nread", 4, 0, "&ham\n-1 2\n", {kErrHam, "  illegal value for nread "}},
      {"negative inshl", 4, 0, "&ham\n2 -1\n", {kErrHam, "  illegal value for inshl "}},
      {"orbital above 5000", 4, 0, "&ham\n2 1\n    1\n 5001\n", {kErrHam, "  illegal value for iorb "}},
      {"negative orbital", 4, 0, "&ham\n2 1\n    1\n    5   -3\n", {kErrHam, "  illegal value for iorb "}},
      {"orbital twice in one list", 4, 3, "&ham\n4 1\n    2\n    5    6    5    0\n",
       {kErrHam, "  illegal value for iorb ", kErrWfn, "  illegal value for nelshl ", "    2", "    5    6    5"}},
      {"orbital in two shells", 4, 2, "&ham\n2 2\n    1    1\n    5    0\n" + zero_columns(2) + "    5    0\n",
       {kErrHam, "  illegal value for iorb ", kErrWfn, "  illegal value for nelshl ", "    1    1", "    5    0"}},
      {"more electrons than the shell holds", 4, 4, "&ham\n4 1\n    5\n    5    6    0    9\n",
       {kErrWfn, "  illegal value for nelshl ", "    5", "    5    6    0    9"}},
      {"negative electrons, negative nopen", 4, -2, "&ham\n2 1\n   -1\n    5\n", {kErrWfn, "  illegal value for nelshl ", "   -1", ""}},
      {"nopen beyond the list", 4, 500, "&ham\n4 1\n    2\n    5    6    5    0\n", [] {
         Lines w = {kErrHam, "  illegal value for iorb ", kErrWfn, "  illegal value for nelshl ", "    2"};
         for (const auto& l : whole_list_dump()) w.push_back(l);
         return w;
       }()},
      {"151 open orbitals", 8, 0, "&ham\n150 2\n    0    0\n" + i5(iota(5, 150)) + zero_columns(2) + i5({155}) + std::string(9, '\n') + zero_columns(3),
       {kErrHam, "  Nopen > Mxham          151         150"}},
      {"150 open orbitals need 151 Hamiltonians", 8, 0, "&ham\n150 1\n    0\n" + i5(iota(5, 150)) + zero_columns(2),
       {kErrHam, "  Nham > Mxham          151         150"}},
      {"odd closed-shell electrons", 10, 0, "&ham\n1 1\n    1\n    5\n" + zero_columns(2),
       {" Found odd number of electrons in closed-shell orbitals", "   ", "   Number of electrons:   10",
        "   Number of closed-shell electrons:    9", "   Number of open-shell electrons:    1",
        "   Molecular charge:   -1", "   Multiplicity:    2", "   ", " Possible causes of this error include incorrect",
        " multiplicity (multip), molecular charge (molchg)", " or missing atoms in the geometry (dangling bonds)."}},
      {"odd and negative", 0, 0, "&ham\n2 1\n    3\n    5    6\n" + zero_columns(2),
       {" Found odd number of electrons in closed-shell orbitals", "   ", "   Number of electrons:    0",
        "   Number of closed-shell electrons:   -3", "   Number of open-shell electrons:    3",
        "   Molecular charge:   -1", "   Multiplicity:    2", "   ", " Possible causes of this error include incorrect",
        " multiplicity (multip), molecular charge (molchg)", " or missing atoms in the geometry (dangling bonds)."}},
      {"more open electrons than electrons", 1, 0, "&ham\n2 1\n    3\n    5    6\n" + zero_columns(2),
       {kErrHam, "  illegal value for ncore "}},
      {"1050 occupied orbitals", 2099, 0, "&ham\n1 1\n    1\n 1050\n" + zero_columns(2),
       {"  too many occupied orbitals         1050        1000"}},
      {"1002 orbitals, nearly empty shell", 1998, 0, "&ham\n3 1\n    0\n 1000 1001 1002\n" + zero_columns(2),
       {"  too many occupied orbitals         1000        1000"}},
      {"core orbital in an open shell", 9, 0, "&ham\n1 1\n    1\n    3\n" + zero_columns(2),
       {"  Need to have all core orbital contiguous", "    1    1    2    0    0"}},
      {"gap before the open orbital", 9, 0, "&ham\n1 1\n    1\n    6\n" + zero_columns(2),
       {"  Need to have all open orbital contiguous ", "    1    1    1    1    0"}},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    paircnt.molchg = -1;
    paircnt.multip = 2;
    elecnt.nelec = c.nelec;
    orbcnt.nopen = c.nopen;
    basdim.nfb = 2000;
    input(c.text + "&\n");
    EXPECT_EQ(fatal(KEYHAM1), c.want);
  }
}

TEST_F(HamSection, Gvb2p5BadRecords) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no record after the section line", "&ham\n"},
      {"counts not numbers", "&ham\nfour three\n&\n"},
      {"electrons not integers", "&ham\n2 1\n  1.0\n"},
      {"no electrons record", "&ham\n2 1\n"},
      {"orbital list missing", "&ham\n2 1\n    1\n"},
      {"orbital list bad", "&ham\n2 1\n    1\n    5    x\n"},
      {"aj field bad", "&ham\n2 1\n    1\n    5\n" + e15({"0.5x"})},
      {"bk record missing", "&ham\n2 1\n    1\n    5\n" + e15({"0.5"})},
      {"second shell's list missing", "&ham\n2 2\n    1    1\n    5\n" + zero_columns(2)},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    elecnt.nelec = 9;
    input(text);
    EXPECT_EQ(fatal(KEYHAM1), kReadError1);
  }
}

// ---------------------------------------------------------------------------
// Morvath style

// Three core orbitals, shell 2 with orbitals 4 and 5, shell 3 with 6; the
// columns of shell 3 continue over records.
TEST_F(HamSection, MorvathSectionThroughTheTablesAndEcho) {
  input("&ham\n3\n2 0.5\n0.25\n-0.125\n1, 0.75\n1.0\n0.375\n-0.5 -0.1875\n&\n");
  dir_.connect_output();
  KEYHAM2();
  EXPECT_EQ(dir_.lines(), (Lines{kHeading, kMorvath,
                                 "  Ncore            3",
                                 "  norbshl(jsh)            2",
                                 "  eff(jsh)   0.50000000000000000     ",
                                 "  iorb            4",
                                 "  iorb            5",
                                 "  (aj(ish,jsh),ish=2,jsh)",
                                 "  0.2500000E+00",
                                 "  (bk(ish,jsh),ish=2,jsh)",
                                 " -0.1250000E+00",
                                 "  norbshl(jsh)            1",
                                 "  eff(jsh)   0.75000000000000000     ",
                                 "  iorb            6",
                                 "  (aj(ish,jsh),ish=2,jsh)",
                                 "  0.1000000E+01  0.3750000E+00",
                                 "  (bk(ish,jsh),ish=2,jsh)",
                                 " -0.5000000E+00 -0.1875000E+00",
                                 "  Total number of electrons    9.5000000000000000     "}));

  const hamshell_blk& s = hamshell;
  EXPECT_EQ(s.nshl, 3);
  EXPECT_EQ(orbcnt.ncore, 3);
  EXPECT_EQ(orbcnt.nopen, 3);
  EXPECT_EQ(orbcnt.nocc, 6);
  EXPECT_EQ(elecnt.nelec, 9);
  EXPECT_EQ(molsize.nham, 4);
  const std::vector<int> iorbshl = {1, 1, 1, 2, 2, 3, 0}, iorbham = {1, 1, 1, 2, 3, 4};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(s.iorbshl(i), iorbshl[i - 1]) << i;
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(s.iorbham(i), iorbham[i - 1]) << i;
  const std::vector<int> norbshl = {3, 2, 1}, norbham = {3, 1, 1, 1}, ihamshl = {1, 2, 2, 3};
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.norbshl(k), norbshl[k - 1]) << k;
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(s.norbham(k), norbham[k - 1]) << k;
    EXPECT_EQ(s.ihamshl(k), ihamshl[k - 1]) << k;
  }
  EXPECT_EQ(s.ncrshlst, 1);
  EXPECT_EQ(s.nopshlst, 2);
  EXPECT_EQ(s.ncrhamst, 1);
  EXPECT_EQ(s.nophamst, 2);
  EXPECT_EQ(s.nprshlst, 0);
  EXPECT_EQ(s.nprhamst, 0);

  const hamcoef_blk& c = hamcoef;
  const std::vector<double> eff = {1.0, 0.5, 0.75};
  const double aj[3][3] = {{2.0, 1.0, 1.5}, {1.0, 0.25, 1.0}, {1.5, 1.0, 0.375}};
  const double bk[3][3] = {{-1.0, -0.5, -0.75}, {-0.5, -0.125, -0.5}, {-0.75, -0.5, -0.1875}};
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(c.eff(j), eff[j - 1]) << j;
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(c.aj(i, j), aj[j - 1][i - 1]) << i << "," << j;
      EXPECT_EQ(c.bk(i, j), bk[j - 1][i - 1]) << i << "," << j;
    }
  }
}

// Six open shells: the echo of column 7 takes two lines.
TEST_F(HamSection, MorvathEchoFivePerLine) {
  std::string text = "&ham\n1\n";
  for (int jsh = 2; jsh <= 6; ++jsh) text += "1 0.5\n" + std::to_string(jsh - 1) + "*0.0\n" + std::to_string(jsh - 1) + "*0.0\n";
  text += "1 0.5\n0.5 0.25 0.125\n1 2 4\n6*-1.0\n";
  input(text);
  dir_.connect_output();
  KEYHAM2();
  const Lines out = dir_.lines();
  const Lines want = {"  (aj(ish,jsh),ish=2,jsh)",
                      "  0.5000000E+00  0.2500000E+00  0.1250000E+00  0.1000000E+01  0.2000000E+01",
                      "  0.4000000E+01"};
  ASSERT_GE(out.size(), 7u);
  EXPECT_EQ(Lines(out.end() - 7, out.end() - 4), want);
  EXPECT_EQ(hamshell.nshl, 7);
  EXPECT_EQ(hamcoef.aj(7, 4), 0.125);
  EXPECT_EQ(hamcoef.bk(2, 7), -1.0);
  EXPECT_EQ(elecnt.nelec, 8);
}

// The section of only its core line, ended in different ways.
TEST_F(HamSection, MorvathCoreOnly) {
  for (const char* end : {"&\n", "", "\n\n", "&zmat\nO 0.0 0.0 0.0\n&\n", "$end\n"}) {
    SCOPED_TRACE(end);
    reset();
    input(std::string("&ham\n 4\n") + end);
    KEYHAM2();
    EXPECT_EQ(hamshell.nshl, 1);
    EXPECT_EQ(orbcnt.ncore, 4);
    EXPECT_EQ(orbcnt.nopen, 0);
    EXPECT_EQ(orbcnt.nocc, 4);
    EXPECT_EQ(elecnt.nelec, 8);
    EXPECT_EQ(molsize.nham, 1);
    EXPECT_EQ(hamshell.norbshl(1), 4);
    EXPECT_EQ(hamshell.norbham(1), 4);
    EXPECT_EQ(hamshell.ihamshl(1), 1);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(hamshell.iorbshl(i), 1);
      EXPECT_EQ(hamshell.iorbham(i), 1);
    }
    EXPECT_EQ(hamshell.iorbshl(5), 0);
    EXPECT_EQ(hamcoef.eff(1), 1.0);
    EXPECT_EQ(hamcoef.aj(1, 1), 2.0);
    EXPECT_EQ(hamcoef.bk(1, 1), -1.0);
  }
}

// A record after a shell that is not a count and an occupation ends the
// list; the lines after it are not read.
TEST_F(HamSection, MorvathShellListEnds) {
  for (const char* end : {"&\n", "", "&gen\nbasis=sto-3g\n", "1 abc\n", "x 0.5\n2 0.5\n"}) {
    SCOPED_TRACE(end);
    reset();
    input(std::string("&ham\n2\n1 0.5\n1.0\n-0.5\n") + end);
    KEYHAM2();
    EXPECT_EQ(hamshell.nshl, 2);
    EXPECT_EQ(orbcnt.nocc, 3);
    EXPECT_EQ(elecnt.nelec, 5);
  }
}

// x = 2*eff of one orbital. The single-precision factor 1.0000001 counts
// 9.99999885 as 10, where 1.0000001 in double would give 9.
TEST_F(HamSection, MorvathElectronCount) {
  const std::vector<std::pair<double, int>> cases = {
      {9.9999999, 10}, {9.99999885, 10}, {9.9999, 9}, {9.5, 9}, {8.0, 8}};
  for (const auto& [x, nelec] : cases) {
    SCOPED_TRACE(x);
    orbcnt.ncore = 0;
    hamshell.nshl = 2;
    hamshell.norbshl(2) = 1;
    hamshell.iorbshl(1) = 2;
    hamcoef.eff(2) = x / 2;
    HAMFILL2();
    EXPECT_EQ(elecnt.nelec, nelec);
    EXPECT_EQ(orbcnt.nopen, 1);
    EXPECT_EQ(orbcnt.nocc, 1);
    EXPECT_EQ(molsize.nham, 2);
    EXPECT_EQ(hamshell.iorbham(1), 2);
    EXPECT_EQ(hamshell.ihamshl(2), 2);
  }
  dir_.connect_output();
  hamcoef.eff(2) = 9.9999999 / 2;
  HAMFILL2();
  EXPECT_EQ(dir_.lines(), Lines{"  Total number of electrons    9.9999999000000006     "});
}

// The Morvath sections of n open shells of one orbital each, on 1 core
// orbital, with empty columns.
std::string morvath_shells(int n) {
  std::string text = "&ham\n1\n";
  for (int jsh = 2; jsh <= n + 1; ++jsh) text += "1 0.5\n" + std::to_string(jsh - 1) + "*0.0\n" + std::to_string(jsh - 1) + "*0.0\n";
  return text + "&\n";
}

TEST_F(HamSection, MorvathShellLimit) {
  input(morvath_shells(148));
  KEYHAM2();
  EXPECT_EQ(hamshell.nshl, 149);
  EXPECT_EQ(molsize.nham, 149);
  EXPECT_EQ(hamshell.iorbshl(149), 149);
  EXPECT_EQ(hamshell.ihamshl(149), 149);
  EXPECT_EQ(elecnt.nelec, 150);

  // Shell 151 is refused before its record is read.
  input(morvath_shells(149));
  EXPECT_EQ(fatal(KEYHAM2), (Lines{kErrHam, "  Too many shells          151", "  Max value is          150"}));
}

// The orbitals end at 5000.
TEST_F(HamSection, MorvathLastOrbital) {
  basdim.nfb = 5000;
  input("&ham\n4990\n10 0.5\n0.0\n0.0\n&\n");
  KEYHAM2();
  EXPECT_EQ(orbcnt.nocc, 5000);
  EXPECT_EQ(hamshell.iorbshl(5000), 2);
  EXPECT_EQ(hamshell.iorbham(5000), 11);
}

TEST_F(HamSection, MorvathRefusals) {
  const std::vector<std::pair<std::string, Lines>> cases = {
      {"&ham\n-1\n", {kErrHam, "  illegal value for ncore "}},
      {"&ham\n5001\n", {kErrHam, "  illegal value for ncore "}},
      {"&ham\n2\n-1 0.5\n", {kErrHam, "  illegal value for norbshl "}},
      {"&ham\n4990\n11 0.5\n", {kErrHam, "  illegal value for norbshl "}},
      {"&ham\n0\n2147483647 0.5\n", {kErrHam, "  illegal value for norbshl "}},
      {"&ham\n1\n150 0.5\n0.0\n0.0\n", {kErrHam, "  Nham > Mxham          151         150"}},
      {"&ham\n1\n2 -1.0\n0.0\n0.0\n", {kErrHam, "  illegal value for eff "}},
      {"&ham\n1\n2 1e300\n0.0\n0.0\n", {kErrHam, "  illegal value for eff "}},
      {"&ham\n", kReadError2},
      {"&ham\nthree\n", kReadError2},
      {"&ham\n3\n1 0.5\nabc\n", kReadError2},
      {"&ham\n3\n1 0.5\n0.5\n", kReadError2},
      {"&ham\n3\n1 0.5\n0.5\n-0.5\n1 0.5\n0.5\n&\n", kReadError2},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    basdim.nfb = 5000;
    input(text);
    EXPECT_EQ(fatal(KEYHAM2), want);
  }
}

}  // namespace
