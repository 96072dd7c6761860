// The closing tables of the job settings listing: the non-default option
// lists and their wrapping, the GVB and LMP2 pair tables, the per-atom table
// switch, the fixed charges, the DAF connectivity, the grid and daf copy
// requests, the babel files, and the listing written twice (log, then
// output) with the cutoff and per-element tables on the output both times.
//
// The golden files under tests/fixtures/fault_tables were written by
// gfortran from the layouts (make_goldens.f90 there); the other expected
// lines are written out by hand from the same layouts.
#include "main/setup/fault.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_checks.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_scan.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path kFixtures = source_dir() / "tests/fixtures/fault_tables";

// Index of the first line equal to s at or after from; -1 when none.
long find_line(const Lines& v, const std::string& s, std::size_t from = 0) {
  for (std::size_t i = from; i < v.size(); ++i)
    if (v[i] == s) return static_cast<long>(i);
  return -1;
}

const std::string kBlank = "  ";  // a free line holding one blank

class FaultTables : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();

    // A default job with nothing in the tables.
    INPDEF();
    std::fill(uset.uset.begin(), uset.uset.end(), 0);
    std::fill(sectcnt.isect.begin(), sectcnt.isect.end(), 0);
    scftyp.scftyp = "";
    chkset.nwox = 0;
    optcnt.nopt = 0;
    lagrtab.nlagr = 0;
    efldtab.nfield = 0;
    hessopt.nhess = 0;
    taskflg.lmp2 = 0;
    taskflg.isolv = 0;
    paircnt.npair = 0;
    lmppair.nlmpair = 0;
    lmpdel.ndeloc = 0;
    lmpdel.idelocv = 0;
    pchg.npch = 0;
    dafcon.idafcon = 0;
    daftab.grdcopy(1) = 0;
    daftab.dafcopy(1) = 0;
    babelset.nbabel = 0;
    babelset.nbabelg = 0;
    molsize.natom = 0;
    convfac.bohr = 0.52917721092;
    for (int i = 1; i <= 20; ++i) atlabel.atlab(i) = "A" + std::to_string(i);
  }

  // The tables alone, written on the output unit.
  Lines tables() {
    dir_.connect(6, "out");
    fault_tables(6);
    fio::flush_all();
    return read_lines(dir_ / "out");
  }
  // The whole listing on the output unit.
  Lines listing() {
    dir_.connect(6, "out");
    FAULT(6);
    fio::flush_all();
    return read_lines(dir_ / "out");
  }
  // The lines of the tables from the one that equals head to the end.
  Lines from(const std::string& head) {
    const Lines all = tables();
    const long b = find_line(all, head);
    EXPECT_GE(b, 0) << head;
    if (b < 0) return {};
    return Lines(all.begin() + b, all.end());
  }

};

// ---------------------------------------------------------------------------
// Option lists

TEST_F(FaultTables, DefaultJobPrintsOnlyTheOpeningBlankLine) {
  EXPECT_EQ(tables(), Lines{kBlank});
}

TEST_F(FaultTables, WrappingOptionListsMatchGolden) {
  const int ik[] = {1, 2, 3, 5, 10, 20, 50, 100, 200, 300, 499, 500};
  const int iv[] = {0, 3, 2, 100, -1, 5, 9, 2, 0, 3, 7, 42};
  for (int i = 0; i < 12; ++i) kwopts.ip(ik[i]) = iv[i];
  kwopts.ip(165) = 2;  // the usual value: not listed
  const int jk[] = {4, 7, 11, 12, 30, 60, 75, 101, 150, 222, 333, 444, 500};
  const int jv[] = {1, -3, 99, 100, 2, 1, 5, 12, -1, 3, 4, 6, -9};
  for (int i = 0; i < 13; ++i) kwopts.iopt(jk[i]) = jv[i];
  const int rk[] = {1, 9, 42, 77, 250, 500};
  const double rv[] = {0.5, -2.5e-7, 1.0e10, sp(0.3), 123456.789, -1.0e-100};
  for (int i = 0; i < 6; ++i) kwopts.opt(rk[i]) = rv[i];

  EXPECT_EQ(listing(), read_lines(kFixtures / "option_lists.out"));
}

// Which print levels count as changed.
struct PrintCase {
  const char* name;
  int k, value;
  const char* line;  // the entry line; nullptr when nothing is listed
};
const PrintCase kPrintCases[] = {
    {"SummaryRequestIsDefault", 2, 0, nullptr},
    {"Ip2ThreeIsListed", 2, 3, "      2= 3"},
    {"Ip165TwoIsDefault", 165, 2, nullptr},
    {"Ip165ZeroIsListed", 165, 0, "    165= 0"},
    {"HundredPrintsAsterisks", 7, 100, "      7=**"},
    {"NegativeLevel", 499, -4, "    499=-4"},
    {"LastMember", 500, 0, "    500= 0"},
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class PrintList : public FaultTables, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintList, Entry) {
  const PrintCase& c = GetParam();
  kwopts.ip(c.k) = c.value;
  const Lines got = tables();
  if (c.line == nullptr) {
    EXPECT_EQ(got, Lines{kBlank});
  } else {
    EXPECT_EQ(got, (Lines{kBlank, " Non-default print settings:", c.line, kBlank}));
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, PrintList, ::testing::ValuesIn(kPrintCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultTables, ElevenEntriesFillOneLine) {
  for (int k = 11; k <= 21; ++k) kwopts.iopt(k) = k - 10;
  EXPECT_EQ(from(" Temporary integer options set:"),
            (Lines{" Temporary integer options set:",
                   "     11= 1  12= 2  13= 3  14= 4  15= 5  16= 6  17= 7  18= 8  19= 9  20=10  21=11", kBlank}));
}

TEST_F(FaultTables, FourRealsFillOneLine) {
  for (int k = 1; k <= 4; ++k) kwopts.opt(k) = -k * 0.25;
  EXPECT_EQ(from(" Temporary real options set:"),
            (Lines{" Temporary real options set:",
                   "      1=   -2.5000E-01   2=   -5.0000E-01   3=   -7.5000E-01   4=   -1.0000E+00", kBlank}));
}

// ---------------------------------------------------------------------------
// Cutoff table

TEST_F(FaultTables, CutoffTableOnlyWhenACutoffWasSet) {
  EXPECT_EQ(find_line(tables(), "  keycut settings "), -1);
  uset.uset(3) = 1;
  EXPECT_GE(find_line(tables(), "  keycut settings "), 0);
}

// ---------------------------------------------------------------------------
// GVB pairs

TEST_F(FaultTables, GvbPairTable) {
  struct Pair {
    int a1, a2, type, wox;
    double c1, c2;
  };
  const Pair pairs[] = {
      {1, 2, 1, 1, 0.95, -0.3122},   {3, 12, 2, 0, 0.5, -0.5},
      {12, 3, 3, 2, 0.999999999, -1.0e-9}, {20, 20, 4, 1, 10.0, -100.0},
      {5, 6, 0, -1, 0.0, 0.0},
  };
  paircnt.npair = 5;
  for (int i = 1; i <= 5; ++i) {
    const Pair& p = pairs[i - 1];
    gvbpair.igvb1(i) = p.a1;
    gvbpair.igvb2(i) = p.a2;
    gvbpair.igvb3(i) = p.type;
    gvbpair.iwox(i) = p.wox;
    gvbci.cipr(i, 1) = p.c1;
    gvbci.cipr(i, 2) = p.c2;
  }
  const Lines all = tables();
  const long b = find_line(all, " GVB pair information:");
  ASSERT_GE(b, 0);
  const Lines expected = {
      " GVB pair information:",
      kBlank,
      " pair    type    atom1 atom2 wox        ci coefficients",
      " ---- ---------- ----- ----- ---   -------------------------",
      "   1  sigma bond  A1    A2    Y    0.950000000  -0.312200000",
      "   2   pi bond    A3    A12   N    0.500000000  -0.500000000",
      "   3    2nd pi    A12   A3    N    0.999999999  -0.000000001",
      "   4  lone pair   A20   A20   Y   10.000000000-100.000000000",
      "   5  lone pair   A5    A6    N    0.000000000   0.000000000",
      kBlank,
  };
  EXPECT_EQ(Lines(all.begin() + b, all.end()), expected);
}

// ---------------------------------------------------------------------------
// LMP2 pairs

class Lmp2Table : public FaultTables {
 protected:
  void add_entry(std::initializer_list<int> atoms) {
    const int e = ++lmpdel.ndeloc;
    int k = 0;
    for (int a : atoms) lmpdel.ideloc(++k, e) = a;
    lmpdel.ndelat(e) = k - 2;
  }
  void add_pair(int a, int b) {
    const int p = ++lmppair.nlmpair;
    lmppair.lmpai(p) = a;
    lmppair.lmpaj(p) = b;
  }
  const Lines head = {" User-specified LMP2 pairs:", kBlank, "  atom1 atom2  delocalization atoms",
                      " ----- -----  -----------------------------------"};
};

TEST_F(Lmp2Table, EntriesThenPairsNotOpeningAnEntry) {
  lmpdel.idelocv = 1;
  add_entry({1, 2, 3});
  add_entry({4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});  // 13 labels: two lines
  add_pair(1, 2);    // opens the first entry
  add_pair(5, 4);    // the second, reversed
  add_pair(1, 3);    // its own line
  add_pair(20, 19);  // its own line
  Lines expected = head;
  for (const char* l : {
           "  A1    A2      A3  ",
           "  A4    A5      A6    A7    A8    A9    A10   A11   A12   A13   A14   A15 ",
           "  A16 ",
           "  A1    A3  ",
           "  A20   A19 ",
       })
    expected.push_back(l);
  expected.push_back(kBlank);
  EXPECT_EQ(from(head[0]), expected);
}

TEST_F(Lmp2Table, PairsAloneWithoutDelocalization) {
  add_pair(2, 1);
  Lines expected = head;
  expected.push_back("  A2    A1  ");
  expected.push_back(kBlank);
  EXPECT_EQ(from(head[0]), expected);
}

TEST_F(Lmp2Table, EntriesNeedTheDelocalizationSwitch) {
  add_entry({1, 2, 3});
  lmpdel.idelocv = 0;
  EXPECT_EQ(tables(), Lines{kBlank});
}

// ---------------------------------------------------------------------------
// Per-atom settings

struct AtomCase {
  const char* name;
  int isolv, atomic, ip29;
  bool printed;
};
const AtomCase kAtomCases[] = {
    {"Solvation", 1, 0, 1, true},  {"AtomicSection", 0, 1, 1, true}, {"PrintLevelTwo", 0, 0, 2, true},
    {"NoneOfThem", 0, 0, 1, false}, {"NegativeSolvation", -1, 0, 0, false},
};

void PrintTo(const AtomCase& c, std::ostream* os) { *os << c.name; }

class AtomTable : public FaultTables, public ::testing::WithParamInterface<AtomCase> {};

TEST_P(AtomTable, PrintedWhenAsked) {
  const AtomCase& c = GetParam();
  taskflg.isolv = c.isolv;
  sectcnt.isect(sect::atomic) = c.atomic;
  kwopts.ip(29) = c.ip29;
  const Lines all = tables();
  const long b = find_line(all, "  atom    vdw   vdw2    cov     mass  grid  daf  charge   basis");
  EXPECT_EQ(b >= 0, c.printed);
  if (b >= 0) {
    // natom is 0: the heading alone, then the blank line.
    ASSERT_LT(static_cast<std::size_t>(b) + 1, all.size());
    EXPECT_EQ(all[static_cast<std::size_t>(b) + 1], kBlank);
  }
}

INSTANTIATE_TEST_SUITE_P(Switches, AtomTable, ::testing::ValuesIn(kAtomCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Fixed point charges

TEST_F(FaultTables, PointChargesMatchGolden) {
  const double q[] = {0.417, -0.834, 1.5};
  const double xyz[3][3] = {{0.0, 0.0, 0.0}, {1.43, -1.1, 0.25}, {-20.5, 3.0e-4, 7.0}};
  pchg.npch = 3;
  for (int i = 1; i <= 3; ++i) {
    pchg.pcq(i) = q[i - 1];
    for (int j = 1; j <= 3; ++j) pchg.pcxyz(i, j) = xyz[i - 1][j - 1];
  }
  EXPECT_EQ(listing(), read_lines(kFixtures / "point_charges.out"));
}

// ---------------------------------------------------------------------------
// DAF connectivity

TEST_F(FaultTables, ModifiedConnectivity) {
  dafcon.idafcon = 1;
  conpar.naynum = 3;
  for (int k = 1; k <= 10; ++k) dafcon.naydaf(k) = 10 * k;
  dafcon.rdaferr = 0.00125;
  EXPECT_EQ(tables(), (Lines{kBlank, "   Modified DAF connectivity according to: ",
                             "  naydaf   10   20   30", "    rdaferr...      0.0012500"}));
}

TEST_F(FaultTables, ModifiedConnectivityWithNegativeCount) {
  dafcon.idafcon = 1;
  conpar.naynum = -2;
  dafcon.rdaferr = -1.5;
  EXPECT_EQ(tables(), (Lines{kBlank, "   Modified DAF connectivity according to: ", "  naydaf",
                             "    rdaferr...     -1.5000000"}));
}

TEST_F(FaultTables, ConnectivityFromInput) {
  dafcon.idafcon = 2;
  molsize.natom = 2;
  dafcon.connd(1, 1) = 0;
  dafcon.connd(2, 1) = 3;
  dafcon.connd(2, 2) = 0;
  EXPECT_EQ(tables(), (Lines{kBlank, "   Read DAF connectivity from input file", "       ",
                             "         A1   A2  ", "  A1      0", "  A2      3    0", "       "}));
}

// ---------------------------------------------------------------------------
// Grid and daf copies

TEST_F(FaultTables, CopyRequests) {
  kwopts.ip(24) = 2;
  daftab.grdcopy(1) = 21;
  daftab.dafcopy(1) = 34;
  for (int z = 1; z <= 103; ++z) {
    daftab.grdelem(z, 1) = z == 1 ? 1 : 0;
    daftab.dafelem(z, 1) = z == 2 ? 1 : 0;
  }
  const Lines all = tables();
  // The listing's lines of the copy requests.
  const long g = find_line(all, "   Copy grid    1 into grid    2");
  const long d = find_line(all, "   Copy daf    4 into daf    3");
  ASSERT_GE(g, 1);
  ASSERT_GT(d, g);
  EXPECT_EQ(all[static_cast<std::size_t>(g) - 1], "");
  EXPECT_EQ(all[static_cast<std::size_t>(d) - 1], "");
  // Each is followed by its per-element table: a blank line, then hydrogen
  // and helium on the first row.
  ASSERT_LT(static_cast<std::size_t>(d) + 2, all.size());
  // Row 1 of the table: (3x,1x,i2,48x,1x,i2).
  EXPECT_EQ(all[static_cast<std::size_t>(g) + 2], "     1" + std::string(50, ' ') + "0");
  EXPECT_EQ(all[static_cast<std::size_t>(d) + 2], "     0" + std::string(50, ' ') + "1");
}

struct CopyCase {
  const char* name;
  int ip24, request;
};
const CopyCase kQuietCopies[] = {{"NoRequest", 2, 0}, {"PrintLevelOne", 1, 21}};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class QuietCopy : public FaultTables, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(QuietCopy, NothingPrinted) {
  kwopts.ip(24) = GetParam().ip24;
  daftab.grdcopy(1) = GetParam().request;
  daftab.dafcopy(1) = GetParam().request;
  Lines expected = {kBlank};
  if (GetParam().ip24 != 1) expected = {kBlank, " Non-default print settings:", "     24= 2", kBlank};
  EXPECT_EQ(tables(), expected);
}

INSTANTIATE_TEST_SUITE_P(Copies, QuietCopy, ::testing::ValuesIn(kQuietCopies),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Babel command files, the last step

TEST_F(FaultTables, WritesTheBabelFiles) {
  inphdr.jobnam = "Water";
  babelset.nbabel = 1;
  babelset.babel1(1) = "mol";
  babelset.babel2(1) = "mol";
  tables();
  EXPECT_EQ(read_lines(dir_ / "babel.com"), Lines{"babel -itolm restart.in -omol  Water.mol"});
}

// ---------------------------------------------------------------------------
// The listing on the log, then on the output

TEST_F(FaultTables, LogThenOutputPutsTheOutputOnlyTablesOnTheOutputTwice) {
  uset.uset(3) = 1;
  kwopts.ip(24) = 2;
  daftab.grdcopy(1) = 12;
  daftab.dafcopy(1) = 21;
  pchg.npch = 1;
  pchg.pcq(1) = 1.0;

  const Lines once = listing();  // one listing on the output alone

  dir_.connect(6, "out");
  dir_.connect(0, "log.txt");
  FAULT(0);
  FAULT(6);
  fio::flush_all();
  const Lines log = read_lines(dir_ / "log.txt");
  const Lines out = read_lines(dir_ / "out");

  // The output gets the tables of the first listing, then its own listing.
  ASSERT_GT(out.size(), once.size());
  EXPECT_TRUE(std::equal(once.begin(), once.end(), out.end() - static_cast<long>(once.size())));
  const Lines extra(out.begin(), out.end() - static_cast<long>(once.size()));

  // The cutoff table (heading, 18 lines, blank) and two per-element tables
  // (blank, ten rows, blank) are the lines the log does not get.
  const long c = find_line(once, "  keycut settings ");
  const long g = find_line(once, "   Copy grid    2 into grid    1");
  const long d = find_line(once, "   Copy daf    1 into daf    2");
  ASSERT_GE(c, 0);
  ASSERT_GE(g, 0);
  ASSERT_GE(d, 0);
  Lines iout_only(once.begin() + c, once.begin() + c + 20);
  iout_only.insert(iout_only.end(), once.begin() + g + 1, once.begin() + g + 13);
  iout_only.insert(iout_only.end(), once.begin() + d + 1, once.begin() + d + 13);
  EXPECT_EQ(extra, iout_only);

  Lines rest = once;
  rest.erase(rest.begin() + d + 1, rest.begin() + d + 13);
  rest.erase(rest.begin() + g + 1, rest.begin() + g + 13);
  rest.erase(rest.begin() + c, rest.begin() + c + 20);
  EXPECT_EQ(log, rest);
}

}  // namespace
