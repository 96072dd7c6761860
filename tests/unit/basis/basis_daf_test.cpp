// Atom types and the dealiasing-function file: the types of a molecule and
// their limit, the file's layout read into the job state (counts,
// connectivity parameters, element flags, sets per atom type), the lookup
// by reduced basis name and diffuse flag, the early stop, the all-analytic
// fallback, every fatal end, and a whole vyr run with the shipped file.
//
// The expected print lines are gfortran's list-directed and formatted
// layout of the same items, taken from gfortran's own output.
#include "main/basis/basis_daf.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int kDaf = punit::iodaf;

struct Atom {
  int z;
  const char* basis;
  int daf = 1;  // takes dealiasing functions
};

void set_atoms(const std::vector<Atom>& atoms) {
  atomtab = atomtab_blk{};
  atbasnm = atbasnm_blk{};
  molsize.natom = int(atoms.size());
  for (int i = 1; i <= molsize.natom; ++i) {
    const Atom& a = atoms[std::size_t(i - 1)];
    atomtab.iatno(i) = a.z;
    atomtab.iatdaf(i) = a.daf;
    atbasnm.bname(i) = a.basis;
  }
}

fs::path fixture(const std::string& name) { return source_dir() / "tests/fixtures/datafiles" / name; }

std::size_t count(const Lines& lines, const std::string& line) {
  return std::size_t(std::count(lines.begin(), lines.end(), line));
}

// The settings the fallback changes, at values of their own.
void set_fallback_inputs(int nops) {
  kw94.nops = nops;
  for (int g = 1; g <= 10; ++g) kw118.ggrid(g) = 10 + g;
  cuts.cut = {};
  cuts.cut(10) = 1.0e-3;
  cuts.cut(20) = sp(5.0e-4);
  cuts.cut(25) = 1.0e-6;
  cuts.cut(28) = 1.0e-7;
}

const Lines kWarning = {"  no dealiasing set available for atom            1", "  switch to all-analytic calculation"};

class DafTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    dir_.use_units({kDaf});
    std::fill(kwopts.ip.begin(), kwopts.ip.end(), 1);
    attype = attype_blk{};
    dafset = dafset_blk{};
    daftab = daftab_blk{};
    conpar = conpar_blk{};
    set_fallback_inputs(0);
  }
  // The molecule's types, then the file read from the fixture.
  void read(const std::string& name, const std::vector<Atom>& atoms) {
    set_atoms(atoms);
    ATMTYP();
    dir_.connect_input(kDaf, "fort.9", read_file(fixture(name)));
    READAF();
  }
  Lines out() { return dir_.lines(); }
  // dnay(1..n, t, inay, ida)
  static std::vector<int> list(int t, int inay, int ida, int n) {
    std::vector<int> v;
    for (int k = 1; k <= n; ++k) v.push_back(dafset.dnay(k, t, inay, ida));
    return v;
  }
  static std::vector<double> exps(int t, int n) {
    std::vector<double> v;
    for (int k = 1; k <= n; ++k) v.push_back(dafset.dafexp(k, t));
    return v;
  }
  static bool no_set_fallback() {
    return kw94.nops == 0 && kw118.ggrid(1) == 11 && cuts.cut(25) == 1.0e-6 && cuts.cut(10) == 1.0e-3;
  }
};

// ---------------------------------------------------------------------------
// Atom types

TEST_F(DafTest, TenAtomsOfThreeElementsMakeThreeTypesInFirstOccurrenceOrder) {
  set_atoms({{8, "6-31g**"}, {1, "6-31g**"}, {1, "6-31g**"}, {6, "6-31g**"}, {1, "6-31g**"},
             {1, "6-31g**"}, {8, "6-31g**"}, {6, "6-31g**"}, {1, "6-31g**"}, {1, "6-31g**"}});
  ATMTYP();
  EXPECT_EQ(attype.natmtyp, 3);
  const std::vector<int> want = {1, 2, 2, 3, 2, 2, 1, 3, 2, 2};
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(attype.latmtyp(i), want[std::size_t(i - 1)]) << i;
  for (int z = 1; z <= 103; ++z) EXPECT_EQ(attype.iatmtyp(z), z == 1 || z == 6 || z == 8 ? 1 : 0) << z;
  EXPECT_EQ(attype.ielmtyp(1), 8);
  EXPECT_EQ(attype.ielmtyp(2), 1);
  EXPECT_EQ(attype.ielmtyp(3), 6);
  EXPECT_EQ(attype.ielmtyp(4), 0);
  EXPECT_EQ(out(), Lines{});
}

// Names that differ only in marks make different types; a dummy atom has
// none; ip(27) 2 prints both tables, 25 counts a line.
TEST_F(DafTest, TypesByElementAndExactNamePrintedAtLevelTwo) {
  kwopts.ip(27) = 2;
  attype.latmtyp(4) = 77;  // a leftover the dummy atom must not keep
  set_atoms({{1, "6-31g"},
             {6, "6-31g*"},
             {6, "6-31g*"},
             {0, "6-31g*"},
             {6, "6-31g**"},
             {8, "6-31g*"},
             {6, "6-31g*"},
             {1, "6-31g"},
             {6, "6-31g**"},
             {103, "lacvp"}});
  ATMTYP();
  EXPECT_EQ(attype.natmtyp, 5);
  const std::vector<int> el = {1, 6, 6, 8, 103, 0, 0, 0};
  for (int t = 1; t <= 8; ++t) EXPECT_EQ(attype.ielmtyp(t), el[std::size_t(t - 1)]) << t;
  const Lines want = {
      "  IatmTyp",
      "  1  0  0  0  0  2  0  1  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
      "  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
      "  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
      "  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
      "  0  0  1",
      "  LatmTyp",
      "  1  2  2  0  3  4  2  1  3  5",
  };
  EXPECT_EQ(out(), want);
}

TEST_F(DafTest, EightTypesFitANinthIsFatalWithItsCount) {
  std::vector<Atom> atoms;
  for (int z = 1; z <= 8; ++z) atoms.push_back({z, "sto-3g"});
  set_atoms(atoms);
  ATMTYP();
  EXPECT_EQ(attype.natmtyp, 8);
  // A ninth basis name of an element already present.
  atoms.push_back({1, "6-31g"});
  set_atoms(atoms);
  const Lines want = {"  program limits exceeded: too many atom types",
                      "  mxattyp is            8  needs to be            9"};
  EXPECT_EQ(dir_.fatal_message([] { ATMTYP(); }), want);
}

// ---------------------------------------------------------------------------
// The file's layout

const std::vector<Atom> kCH2 = {{6, "6-31g**"}, {1, "6-31+g*"}, {1, "6-31+g*"}};

// Version 200, the counts with a copy code, one connectivity parameter, the
// element flags, a skipped iron set whose records run over several lines,
// then the carbon set (names of two basis lines) and the hydrogen set.
TEST_F(DafTest, TheWholeLayoutIsReadIntoTheJobState) {
  conpar.conpar(2) = 7.0;
  read("daf_layout.daf", kCH2);
  EXPECT_EQ(conpar.naynum, 1);
  EXPECT_EQ(conpar.conpar(1), 3.5);
  EXPECT_EQ(conpar.conpar(2), 7.0);
  EXPECT_EQ(daftab.dafcopy(1), 21);
  EXPECT_EQ(daftab.dafcopy(2), 0);
  for (int z = 1; z <= 103; ++z) EXPECT_EQ(daftab.dafelem(z, 1), z == 1 || z == 6 || z == 8 ? 1 : 0) << z;
  for (int z = 0; z <= 103; ++z) EXPECT_EQ(daftab.dafelem(z, 2), 0) << z;

  // Carbon (type 1): two exponents and one more integer per list.
  EXPECT_EQ(dafset.dafn1(1), 2);
  EXPECT_EQ(dafset.dafn2(1), 1);
  EXPECT_EQ(exps(1, 2), (std::vector<double>{1.5, 0.25}));
  EXPECT_EQ(list(1, 1, 1, 3), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(list(1, 2, 1, 3), (std::vector<int>{21, 22, 23}));
  EXPECT_EQ(list(1, 3, 1, 3), (std::vector<int>{31, 32, 33}));
  EXPECT_EQ(list(1, 1, 2, 3), (std::vector<int>{41, 42, 43}));
  EXPECT_EQ(list(1, 2, 2, 3), (std::vector<int>{51, 52, 53}));
  EXPECT_EQ(list(1, 3, 2, 3), (std::vector<int>{61, 62, 63}));
  EXPECT_EQ(dafset.dnay(4, 1, 1, 1), 0);
  EXPECT_EQ(dafset.dnay(1, 1, 1, 3), 0);
  // Hydrogen (type 2), under 6-31+g: its atoms' names have a plus.
  EXPECT_EQ(dafset.dafn1(2), 1);
  EXPECT_EQ(dafset.dafn2(2), 0);
  EXPECT_EQ(dafset.dafexp(1, 2), 0.75);
  const int want_h[2][3] = {{101, 102, 103}, {104, 105, 106}};
  for (int ida = 1; ida <= 2; ++ida)
    for (int inay = 1; inay <= 3; ++inay)
      EXPECT_EQ(dafset.dnay(1, 2, inay, ida), want_h[ida - 1][inay - 1]) << ida << " " << inay;
  EXPECT_TRUE(no_set_fallback());
  EXPECT_EQ(out(), Lines{});
}

const Lines kLevel2Head = {
    "  .daf file version number:          200",
    "  .daf file header line: ",
    " dafv0200  test sets: two ida lists, three inay lists                            ",
    "           1  ia     6-31g**         ",
    "           1  iatyp 6-31g                      1           0",
    "           2  ia     6-31+g*         ",
    "           2  iatyp 6-31g                      1           1",
    "           3  ia     6-31+g*         ",
    "           2  iatyp 6-31g                      1           1",
    "           1  naka sto-3g                     0           0",
    "           2  naka 6-31g                      0           0",
    "           3  naka 6-311g                     0           0",
};
const Lines kLevel4Carbon = {
    "  natmsav            1",
    "  nat,iatyp              6           1",
    "  n1,n2              2           1",
    "    1.500000    0.250000",
    "  ida,inay            1           1",
    "  ida,inay            1           2",
    "  ida,inay            1           3",
    "  ida,inay            2           1",
    "  ida,inay            2           2",
    "  ida,inay            2           3",
};
const Lines kLevel2Plus = {"           1  naka 6-31g                      0           1"};
const Lines kLevel4Hydrogen = {
    "  natmsav            2",
    "  nat,iatyp              1           2",
    "  n1,n2              1           0",
    "    0.750000",
    "  ida,inay            1           1",
    "  ida,inay            1           2",
    "  ida,inay            1           3",
    "  ida,inay            2           1",
    "  ida,inay            2           2",
    "  ida,inay            2           3",
};
const Lines kLevel2Tail = {"  Iexist(ia),ia=1,natom "};

Lines cat(std::initializer_list<const Lines*> parts) {
  Lines all;
  for (const Lines* p : parts) all.insert(all.end(), p->begin(), p->end());
  return all;
}

TEST_F(DafTest, LevelTwoPrintsTheHeaderTheTypesAndTheNames) {
  kwopts.ip(21) = 2;
  read("daf_layout.daf", kCH2);
  EXPECT_EQ(out(), cat({&kLevel2Head, &kLevel2Plus, &kLevel2Tail}));
}

TEST_F(DafTest, LevelFourAddsEachStoredSet) {
  kwopts.ip(21) = 4;
  read("daf_layout.daf", kCH2);
  EXPECT_EQ(out(), cat({&kLevel2Head, &kLevel4Carbon, &kLevel2Plus, &kLevel4Hydrogen, &kLevel2Tail}));
}

// A set listed under 6-31g serves both polarized carbons (one stored, one
// copied), not the diffuse one.
TEST_F(DafTest, ASetUnderTheBareNameServesThePolarizedTypesNotTheDiffuseOne) {
  read("daf_shared.daf", {{6, "6-31g*"}, {6, "6-31g**"}, {6, "6-31+g"}});
  ASSERT_EQ(attype.natmtyp, 3);
  for (int t = 1; t <= 2; ++t) {
    EXPECT_EQ(dafset.dafn1(t), 2) << t;
    EXPECT_EQ(dafset.dafn2(t), 1) << t;
    EXPECT_EQ(exps(t, 2), (std::vector<double>{4.0, 0.5})) << t;
    EXPECT_EQ(list(t, 1, 1, 3), (std::vector<int>{1, 2, 3})) << t;
    EXPECT_EQ(list(t, 2, 1, 3), (std::vector<int>{4, 5, 6})) << t;
  }
  EXPECT_EQ(dafset.dafn1(3), 0);
  EXPECT_EQ(list(3, 1, 1, 3), (std::vector<int>{0, 0, 0}));
  const Lines want = {"  no dealiasing set available for atom            3", "  switch to all-analytic calculation"};
  EXPECT_EQ(out(), want);
  EXPECT_EQ(kw94.nops, 1);
}

TEST_F(DafTest, ASetUnderTheDiffuseNameServesNeitherPolarizedType) {
  read("daf_plus_only.daf", {{6, "6-31g*"}, {6, "6-31g**"}});
  EXPECT_EQ(dafset.dafn1(1), 0);
  EXPECT_EQ(dafset.dafn1(2), 0);
  EXPECT_EQ(out(), kWarning);
}

// mxnay 2: no parameters, but the record's line is consumed (were it not,
// "9.9 9.9" would be taken for a set line of two words).
TEST_F(DafTest, MxnayTwoConsumesTheEmptyConnectivityRecord) {
  conpar.conpar(1) = 7.0;
  conpar.naynum = 5;
  read("daf_mxnay2.daf", {{6, "6-31g"}});
  EXPECT_EQ(conpar.naynum, 0);
  EXPECT_EQ(conpar.conpar(1), 7.0);
  EXPECT_EQ(dafset.dafexp(1, 1), 2.0);
  EXPECT_EQ(dafset.dnay(1, 1, 1, 1), 7);
  EXPECT_EQ(dafset.dnay(1, 1, 2, 1), 8);
  EXPECT_EQ(out(), Lines{});
}

// mxnay 1 keeps one list per ida, although the stored count is 0: the
// lists of the carbon set are two records, then the oxygen set follows.
TEST_F(DafTest, MxnayOneReadsOneListPerIda) {
  read("daf_mxnay1.daf", {{6, "6-31g"}, {8, "6-31g"}});
  EXPECT_EQ(conpar.naynum, 0);
  EXPECT_EQ(dafset.dnay(1, 1, 1, 1), 5);
  EXPECT_EQ(dafset.dnay(1, 1, 1, 2), 6);
  EXPECT_EQ(dafset.dnay(1, 1, 2, 1), 0);
  EXPECT_EQ(dafset.dafexp(1, 2), 3.0);
  EXPECT_EQ(dafset.dnay(1, 2, 1, 1), 9);
  EXPECT_EQ(dafset.dnay(1, 2, 1, 2), 10);
  EXPECT_EQ(out(), Lines{});
}

// Once every type has a set the rest of the file is not read: with carbon
// alone the garbage after its set goes unseen; a hydrogen type makes the
// reader go on into it.
TEST_F(DafTest, ReadingStopsWhenEveryTypeHasASet) {
  read("daf_early.daf", {{6, "6-31g"}, {6, "6-31g"}});
  EXPECT_EQ(dafset.dafexp(1, 1), 2.0);
  EXPECT_EQ(out(), Lines{});

  set_atoms({{6, "6-31g"}, {1, "6-31g"}});
  ATMTYP();
  const Lines msg = dir_.fatal_message([] { READAF(); }, "out2");
  ASSERT_FALSE(msg.empty());
  EXPECT_EQ(msg[0], "  Expected the following to be an integer:");
}

// Two sets for carbon, then one for hydrogen: the second carbon set wins
// and the hydrogen set is still read.
TEST_F(DafTest, TheLastOfTwoSetsWinsAndTheOtherTypesSetIsStillRead) {
  read("daf_double.daf", {{6, "6-31g"}, {1, "6-31g"}});
  EXPECT_EQ(dafset.dafn1(1), 2);
  EXPECT_EQ(exps(1, 2), (std::vector<double>{2.0, 2.5}));
  EXPECT_EQ(list(1, 1, 1, 2), (std::vector<int>{21, 22}));
  EXPECT_EQ(list(1, 2, 1, 2), (std::vector<int>{23, 24}));
  EXPECT_EQ(dafset.dafn1(2), 1);
  EXPECT_EQ(dafset.dafn2(2), 1);
  EXPECT_EQ(dafset.dafexp(1, 2), 0.5);
  EXPECT_EQ(list(2, 1, 1, 2), (std::vector<int>{31, 32}));
  EXPECT_EQ(list(2, 2, 1, 2), (std::vector<int>{33, 34}));
  EXPECT_TRUE(no_set_fallback());
  EXPECT_EQ(out(), Lines{});
}

// ---------------------------------------------------------------------------
// The all-analytic fallback

void expect_fallback_settings() {
  EXPECT_EQ(kw94.nops, 1);
  for (int g : {1, 2, 3, 4, 6}) EXPECT_EQ(kw118.ggrid(g), 0) << g;
  for (int g : {5, 7, 8, 9, 10}) EXPECT_EQ(kw118.ggrid(g), 10 + g) << g;
  EXPECT_EQ(cuts.cut(25), 1.000000013351432e-10);
  EXPECT_EQ(cuts.cut(28), 1.000000013351432e-10);
  EXPECT_EQ(cuts.cut(10), sp(5.0e-4));
  EXPECT_EQ(cuts.cut(20), sp(5.0e-4));
}

// The shipped file has no sets: every atom lacks one, the pair of lines
// comes once, for the first.
TEST_F(DafTest, TheShippedFileSwitchesWaterToAllAnalyticWithOneWarning) {
  set_atoms({{8, "6-31g**"}, {1, "6-31g**"}, {1, "6-31g**"}});
  ATMTYP();
  dir_.connect_input(kDaf, "fort.9", read_file(source_dir() / "data/default.daf"));
  READAF();
  EXPECT_EQ(out(), kWarning);
  expect_fallback_settings();
  EXPECT_EQ(conpar.naynum, 0);
  EXPECT_EQ(daftab.dafcopy(1), 0);
}

TEST_F(DafTest, WithNopsOneOnInputTheSameSettingsChangeSilently) {
  set_fallback_inputs(1);
  read("daf_shared.daf", {{8, "6-31g**"}, {6, "6-31g"}});
  EXPECT_EQ(out(), Lines{});
  expect_fallback_settings();
}

// Atoms that take no dealiasing functions, and dummy atoms, need no set.
TEST_F(DafTest, AtomsWithoutTheDafFlagNeedNoSet) {
  read("daf_shared.daf", {{6, "6-31g"}, {1, "6-31g", 0}, {0, "6-31g"}});
  EXPECT_EQ(out(), Lines{});
  EXPECT_TRUE(no_set_fallback());
}

// ---------------------------------------------------------------------------
// Fatal ends

struct FatalCase {
  const char* file;
  Lines message;
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.file; }

const Lines kOldVersion = {"  sorry, old format daf input files are", "  no longer supported.  Check that your",
                           "  data directory contains the current version"};
const Lines kInvalid = {"  Invalid format in daf file"};

const FatalCase kFatalCases[] = {
    {"daf_old_version.daf", kOldVersion},
    {"daf_no_tag.daf", kOldVersion},
    {"daf_empty.daf", kOldVersion},
    {"daf_mxnay_over.daf", {"  whoops...redimension dnay, and llist"}},
    {"daf_nida_over.daf", {"  whoops...redimension llist", "          11          10"}},
    {"daf_short_set.daf", kInvalid},
    {"daf_mxdl.daf", {"  Recompile with mxdl >           41"}},
    // Handled here although the format leaves them open.
    {"daf_no_count.daf", kInvalid},
    {"daf_nida_negative.daf", kInvalid},
    {"daf_mxnay_zero.daf", kInvalid},
    {"daf_many_names.daf", kInvalid},
    {"daf_z_zero.daf", kInvalid},
    {"daf_z_high.daf", kInvalid},
    {"daf_negative_count.daf", kInvalid},
    // Read errors in value and header records.
    {"daf_bad_exponent.daf", {" Error reading from unit  9 in subr newdaf"}},
    {"daf_bad_conpar.daf", {" Error reading from unit  9 in subr readaf"}},
    {"daf_bad_elements.daf", {" Error reading from unit  9 in subr readaf"}},
    {"daf_bad_version.daf", {" Error reading from unit  9 in subr readaf"}},
};

class DafFatal : public JobTest<::testing::TestWithParam<FatalCase>> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({kDaf});
    std::fill(kwopts.ip.begin(), kwopts.ip.end(), 1);
    set_atoms({{6, "6-31g"}});
    ATMTYP();
  }
};

TEST_P(DafFatal, EndsWithItsMessage) {
  dir_.connect_input(kDaf, "fort.9", read_file(fixture(GetParam().file)));
  EXPECT_EQ(dir_.fatal_message([] { READAF(); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Files, DafFatal, ::testing::ValuesIn(kFatalCases));

using DafFile = DafTest;

// The file must exist: it is opened, never created.
TEST_F(DafFile, AMissingFileEndsThroughTheOpenErrorAndIsNotCreated) {
  set_atoms({{6, "6-31g"}});
  ATMTYP();
  const Lines want = {" Error opening file fort.9 in subr readaf", " [ runtime error code     10 ]"};
  EXPECT_EQ(dir_.fatal_message([] { READAF(); }), want);
  EXPECT_FALSE(fs::exists(dir_ / "fort.9"));

  ::setenv("FORT9", "nowhere.daf", 1);
  const Lines bound = {" Error opening file nowhere.daf in subr readaf", " [ runtime error code     10 ]"};
  EXPECT_EQ(dir_.fatal_message([] { READAF(); }, "out2"), bound);
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.daf"));
  ::unsetenv("FORT9");
}

// The end of the file inside a value record is the file layer's failure.
TEST_F(DafFile, TheEndOfTheFileInsideARecordIsTheFileLayersFailure) {
  set_atoms({{6, "6-31g"}});
  ATMTYP();
  dir_.connect_input(kDaf, "fort.9", read_file(fixture("daf_eof_in_record.daf")));
  EXPECT_EXIT(
      {
        dir_.connect_output("out2");
        READAF();
      },
      ::testing::ExitedWithCode(2), "");
  const Lines got = dir_.lines("out2");
  const std::string want = " I/O error on unit 9 (file " + (dir_ / "fort.9").string() + "): read: end of file";
  EXPECT_EQ(count(got, want), 1u) << join(got);
}

// ---------------------------------------------------------------------------
// Whole runs of vyr

class DafJob : public ::testing::Test {
 protected:
  // vyr on the water example (with extra &gen lines) in the job folder;
  // data is the environment that binds the data files.
  int run(const std::string& data, const std::string& gen_extra = "") {
    std::string in = read_file(source_dir() / "examples/water/water.in");
    const std::string key = "basis=6-31g**\n";
    const std::size_t at = in.find(key);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) in.insert(at + key.size(), gen_extra);
    std::ofstream(job_ / "water.in") << in;
    const std::string cmd = "cd '" + job_.path().string() + "' && env -u FORT50 -u FORT9 FORT12=water.in " + data +
                            " FORT23='" + (source_dir() / "data/default.mass").string() + "' '" +
                            (bin_dir() / "vyr").string() + "' '*PATH*water' >console 2>&1";
    const int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st));
    return WEXITSTATUS(st);
  }
  void restore_state() {
    ioerr.ioerr = 0;
    iout.iout = iout.iout2 = 6;
    ::restore_state(job_ / "fort.50");
  }
  JobDir job_;
};

TEST_F(DafJob, WaterWithTheShippedFilesRunsAllAnalytic) {
  ASSERT_EQ(run(vyr_data_files()), 0) << read_file(job_ / "console");
  const Lines out = read_lines(job_ / "out");
  EXPECT_EQ(count(out, kWarning[0]), 1u);
  EXPECT_EQ(count(out, kWarning[1]), 1u);
  const auto at = std::search(out.begin(), out.end(), kWarning.begin(), kWarning.end());
  EXPECT_NE(at, out.end());

  kw94.nops = 0;
  kw118.ggrid = {};
  cuts.cut = {};
  restore_state();
  EXPECT_EQ(kw94.nops, 1);
  for (int g : {1, 2, 3, 4, 6}) EXPECT_EQ(kw118.ggrid(g), 0) << g;
  EXPECT_EQ(cuts.cut(25), 1.000000013351432e-10);
  EXPECT_EQ(cuts.cut(28), 1.000000013351432e-10);
  EXPECT_EQ(cuts.cut(10), cuts.cut(20));
  EXPECT_EQ(conpar.naynum, 0);
}

// nops and a cutoff given on input: the listing names the analytic run and
// its cutoff table holds the replaced values (cut(10), cut(25) and cut(28)
// default to 0.01, 1e-8 and 1e-6).
TEST_F(DafJob, TheJobSettingsListingShowsTheFallback) {
  ASSERT_EQ(run(vyr_data_files(), "nops=0\ncut20=2.0e-4\n"), 0) << read_file(job_ / "console");
  const Lines out = read_lines(job_ / "out");
  EXPECT_EQ(count(out, kWarning[0]), 1u);
  EXPECT_EQ(count(out, "   Fully analytic SCF calculation: pseudospectral method not used"), 1u);
  bool smin = false, cucon = false, eps = false;
  for (const std::string& l : out) {
    if (l.find("smin updat  2.000E-04") != std::string::npos) smin = true;
    if (l.find("cucon.....  1.000E-10") != std::string::npos) cucon = true;
    if (l.find("epsaabc...  1.000E-10") != std::string::npos) eps = true;
  }
  EXPECT_TRUE(smin && cucon && eps) << join(out);
}

// Without a bound file the default name fort.9 must exist: the run ends
// naming it and leaves no such file behind.
TEST_F(DafJob, WithoutTheFileTheRunEndsNamingItsDefaultName) {
  const fs::path data = source_dir() / "data";
  const std::string others = "FORT11='" + (data / "default.basis").string() + "' FORT10='" +
                             (data / "default.grid").string() + "' FORT13='" + (data / "default.cutoff").string() +
                             "'";
  EXPECT_EQ(run(others), 1);
  const Lines out = read_lines(job_ / "out");
  EXPECT_EQ(count(out, " Error opening file fort.9 in subr readaf"), 1u) << join(out);
  EXPECT_FALSE(fs::exists(job_ / "fort.9"));
}

}  // namespace
