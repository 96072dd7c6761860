// The basis of a &guess section. KEYGSS0: a table of section lines read from
// the input file (unit 12) and from a guess file (unit 70): equal and
// different names, '#' counted as '*', the section word alone, bad lines
// and missing sections with their exact messages, and the name lines of
// print level 2. GSSBAS: every set and element of data/default.basis read
// into the guess tables of one atom as tools/make_basis_library.py reports
// them, with the contraction heads grouping shells of one type; a shell
// line in pieces read as one shell whatever the job's own idecon, and the
// table of print level 4 in gfortran's layout. End to end: an iron complex
// in lacvp** whose orbitals are written in 6-31G** falls back to the
// default guess (iguess 10 in the state file), a water job guessed in
// 6-31G* keeps its guess and only announces the projection.
#include "main/basis/basis_guess.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/basis/basis_read.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/basis/library_summary.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int kNsh = 150;

// An input file whose &gen section holds more words on one line than the
// section line will: a name taken from a stale word slot would be "iguess".
std::string input_with(const std::string& section_line) {
  return "JOB: water\n&gen\nbasis=6-31g** iguess=1\n&\n" + section_line +
         "\n    1 Orbital Energy  -20.550000 Occupation  2.000000\n&\n";
}

std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "x ";
  return s;
}

class GuessName : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({punit::iogeo, punit::iotmp});
    kwopts.ip(10) = 1;
    kwopts.ip(194) = 1;
  }
  // The section text on unit iunit (the input file or the guess file).
  void source(int iunit, const std::string& text) {
    dir_.connect_input(iunit, iunit == punit::iogeo ? "job.in" : "job.gss", text);
  }
};

struct NameCase {
  const char* what;
  const char* basis;  // the &gen basis as stored
  std::string line;   // the section line
  int iproj;
  const char* gname;
  bool invalid = false;  // " invalid &guess line "
  bool missing = false;  // no section found
};

const std::vector<NameCase>& name_cases() {
  static const std::vector<NameCase> cases = {
      {"names equal", "6-31G**", "&guess basgss=6-31G**", 0, "6-31g**"},
      {"6-31g## against 6-31g**", "6-31g**", "&guess  basgss=6-31g##", 0, "6-31g**"},
      {"'#' in the job's name too", "6-31G##", "&guess basgss 6-31g**", 0, "6-31g**"},
      {"section word alone", "lacvp**", "&guess", 0, "lacvp**"},
      {"$ sign, upper case, name apart", "6-31g**", "$GUESS BASGSS 6-31G*", 1, "6-31g*"},
      {"commas between the words", "6-31g**", "&guess,basgss,6-31g**", 0, "6-31g**"},
      {"section word not first", "6-31g**", "orbitals &guess basgss=sto-3g", 1, "sto-3g"},
      {"keyword that begins with basgss", "6-31g**", "&guess basgss2=sto-3g", 1, "sto-3g"},
      {"words after the name", "6-31g**", "&guess basgss=6-31g** nmo=5", 0, "6-31g**"},
      {"name cut to 16 characters", "6-31g**", "&guess basgss=6-31g**-extended-set", 1, "6-31g**-extended"},
      {"one more polarization mark", "6-31g*", "&guess basgss=6-31g**", 1, "6-31g**"},
      {"second word not basgss", "6-31g**", "&guess orbitals=5", 0, "", true},
      {"second word shorter than basgss", "6-31g**", "&guess basgs=6-31g**", 0, "", true},
      {"basgss the last word", "6-31g**", "&guess basgss", 0, "", true},
      {"basgss= the last word", "6-31g**", "&guess basgss=", 0, "", true},
      {"name past the 40 words kept", "6-31g**", words(38) + "&guess basgss=sto-3g", 0, "", true},
      {"keyword past the 40 words kept", "6-31g**", words(39) + "&guess basgss=sto-3g", 0, "", true},
      {"&guesses is no section word", "6-31g**", "&guesses basgss=6-31g**", 0, "", false, true},
      {"&gues is no section word", "6-31g**", "&gues basgss=6-31g**", 0, "", false, true},
      {"no sign", "6-31g**", "guess basgss=6-31g**", 0, "", false, true},
  };
  return cases;
}

TEST_F(GuessName, SectionLinesFromBothSources) {
  for (const int iunit : {punit::iogeo, punit::iotmp}) {
    for (const NameCase& c : name_cases()) {
      SCOPED_TRACE(testing::Message() << "unit " << iunit << ": " << c.what);
      atbasnm.basis = c.basis;
      source(iunit, input_with(c.line));
      std::int32_t iproj = -7;
      FixedStr<16> gname("junk");
      if (c.invalid || c.missing) {
        const std::string source_line = iunit == punit::iogeo ? "  error reading wavefunction from .in file"
                                                              : "  error reading wavefunction from .gss file";
        const Lines want = c.invalid ? Lines{"  invalid &guess line "}
                                     : Lines{source_line, "  start of $guess section not found"};
        EXPECT_EQ(dir_.fatal_message([&] { KEYGSS0(iproj, gname, iunit); }), want);
        continue;
      }
      dir_.connect_output();
      KEYGSS0(iproj, gname, iunit);
      EXPECT_EQ(iproj, c.iproj);
      EXPECT_EQ(gname.view(), FixedStr<16>(c.gname).view());
      Lines want;
      if (c.iproj == 1) {
        FixedStr<16> current(c.basis);
        for (char& ch : current.c) ch = ch == '#' ? '*' : char(std::tolower(ch));
        want = {"  Project from guess basis.. " + gname.str(), "  to current basis set ..... " + current.str()};
      }
      EXPECT_EQ(dir_.lines(), want);
    }
  }
}

// The file is read from its first line whatever has been read of it.
TEST_F(GuessName, SectionLineFoundFromTheTop) {
  atbasnm.basis = "6-31g**";
  source(punit::iogeo, "&guess basgss=sto-3g\nline 2\nline 3\n&\n");
  std::string rec;
  fio::read_record(punit::iogeo, rec);
  fio::read_record(punit::iogeo, rec);
  std::int32_t iproj = 0;
  FixedStr<16> gname;
  KEYGSS0(iproj, gname, punit::iogeo);
  EXPECT_EQ(iproj, 1);
  EXPECT_EQ(gname, "sto-3g");
  fio::read_record(punit::iogeo, rec);
  EXPECT_EQ(rec, "line 2");
}

// The name lines in gfortran's list-directed layout: one blank, the texts
// and the 16-character names side by side (trailing blanks kept).
TEST_F(GuessName, PrintLevelTwoNamesBothBases) {
  const struct {
    const char* line;
    Lines out;
  } rows[] = {
      {"&guess basgss=6-31g##",
       {"  current basis ......... 6-31g**         ", "  initial guess basis ... 6-31g**         "}},
      {"&guess basgss=6-31g*",
       {"  current basis ......... 6-31g**         ", "  initial guess basis ... 6-31g*          ",
        "  Project from guess basis.. 6-31g*          ", "  to current basis set ..... 6-31g**         "}},
  };
  for (const int level : {1, 2, 3}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << "ip(10) " << level << ": " << r.line);
      kwopts.ip(10) = level;
      atbasnm.basis = "6-31G**";
      source(punit::iotmp, input_with(r.line));
      dir_.connect_output();
      std::int32_t iproj = 0;
      FixedStr<16> gname;
      KEYGSS0(iproj, gname, punit::iotmp);
      Lines want = r.out;
      if (level < 2) want.erase(want.begin(), want.begin() + 2);
      EXPECT_EQ(dir_.lines(), want);
    }
  }
}

// ---------------------------------------------------------------------------
// GSSBAS

using library_summary::Row;
std::vector<Row> summary() { return library_summary::rows(); }

class GuessBasis : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({punit::iobas});
    kwopts.ip(1) = 1;
    kwopts.ip(10) = 1;
    gsssrc.idecon = 0;
    atomtab = atomtab_blk{};
    gsstab = gsstab_blk{};
  }
  void real_library() { ::setenv("FORT11", (source_dir() / "data/default.basis").c_str(), 1); }
  void library(const std::string& text) { dir_.connect_input(punit::iobas, "basis.lib", text); }

  // Atom iat's guess columns and the atoms' columns beside it filled with
  // junk, as an earlier job's atom would leave them.
  static void junk(int iat) {
    for (int a = iat - 1; a <= iat + 1; ++a) {
      gsstab.nashg(a) = gsstab.lpmaxg(a) = gsstab.lpcorg(a) = -9;
      for (int k = 1; k <= kNsh; ++k) {
        gsstab.zashg(k, a) = gsstab.coefg(k, a) = gsstab.ecpexpg(k, a) = gsstab.ecpcofg(k, a) = -9.0;
        gsstab.lashg(k, a) = gsstab.iftrug(k, a) = gsstab.kssg(k, a) = gsstab.jcontg(k, a) = -9;
        gsstab.ecppowg(k, a) = -9;
      }
      for (int p = 1; p <= 16; ++p) gsstab.nlpg(p, a) = -9;
    }
  }
};

TEST_F(GuessBasis, EverySetAndElementAsTheLibraryScriptReports) {
  real_library();
  const std::vector<Row> rows = summary();
  ASSERT_EQ(rows.size(), 438u);
  const int iat = 7;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.request + " " + r.symbol);
    junk(iat);
    atomtab.iatno(iat) = r.z;
    FixedStr<16> gname(r.request);
    GSSBAS(iat, gname);
    EXPECT_EQ(gname.trimmed(), r.bname);
    EXPECT_EQ(gsstab.ncong, r.ncon);
    const int nash = gsstab.nashg(iat);
    ASSERT_EQ(nash, r.nash);
    EXPECT_EQ(gsstab.lpmaxg(iat), r.lpmax);
    EXPECT_EQ(gsstab.lpcorg(iat), r.lpcor);
    int nterm = 0;
    for (int p = 1; p <= 16; ++p) nterm += gsstab.nlpg(p, iat);
    EXPECT_EQ(nterm, r.nterm);
    double zsum = 0, csum = 0;
    for (int k = 1; k <= nash; ++k) {
      zsum += gsstab.zashg(k, iat);
      csum += gsstab.coefg(k, iat);
    }
    EXPECT_NEAR(zsum, r.zsum, 1e-11 * r.zsum);
    EXPECT_NEAR(csum, r.csum, 1e-11 * std::max(1.0, r.csum));
    // Beyond the primitives: type s and coefficient 1, as set before the read.
    for (int k = nash + 1; k <= kNsh; ++k) {
      ASSERT_EQ(gsstab.lashg(k, iat), 1) << k;
      ASSERT_EQ(gsstab.coefg(k, iat), 1.0) << k;
    }
    // The contraction heads: each shell's count at its first primitive, the
    // first primitive's index negated at the others, one type per shell,
    // the shells' functions adding up to the element's; zero beyond.
    int k = 1, shells = 0, nfun = 0;
    while (k <= nash) {
      const int n = gsstab.jcontg(k, iat);
      ASSERT_GT(n, 0) << k;
      for (int j = k + 1; j < k + n; ++j) {
        ASSERT_EQ(gsstab.jcontg(j, iat), -k) << j;
        ASSERT_EQ(gsstab.lashg(j, iat), gsstab.lashg(k, iat)) << j;
      }
      nfun += shtab.ncart(gsstab.lashg(k, iat));
      ++shells;
      k += n;
    }
    EXPECT_EQ(k, nash + 1);
    EXPECT_EQ(shells, r.ncon);
    EXPECT_EQ(nfun, r.nfun);
    for (int j = nash + 1; j <= kNsh; ++j) ASSERT_EQ(gsstab.jcontg(j, iat), 0) << j;
    // The atoms beside it keep what they held.
    for (const int a : {iat - 1, iat + 1}) {
      EXPECT_EQ(gsstab.nashg(a), -9);
      EXPECT_EQ(gsstab.lpcorg(a), -9);
      EXPECT_EQ(gsstab.jcontg(1, a), -9);
      EXPECT_EQ(gsstab.zashg(1, a), -9.0);
    }
  }
}

// A shell line in two pieces with their block classes: the job's reader
// makes two shells of it unless idecon is -1; the guess basis is always one.
const char* const kSplitLibrary =
    "BASIS tiny 6d\n"
    "H\n"
    "s 0 2 1 - 3 4\n"
    "   4.0   0.5\n"
    "   1.0   0.25\n"
    "   0.2   1.0\n"
    "p 0 1\n"
    "   0.8   1.0\n"
    "**\n";

TEST_F(GuessBasis, ShellLineInPiecesIsOneShellWhateverTheJobsIdecon) {
  for (const int idecon : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "idecon " << idecon);
    gsssrc.idecon = idecon;
    library(kSplitLibrary);
    atomtab.iatno(2) = 1;

    // The job's own reading of the line: two shells.
    std::int32_t ncon = 0, nash = 0, nd = 0, lpmax = 0, lpcor = 0;
    FArray<std::int32_t, kNsh> nprsh{}, lash{}, iftru{}, kss{}, ecppow{};
    FArray<double, kNsh> zash{}, coef{}, smgvb{}, ecpcof{}, ecpexp{};
    FArray<std::int32_t, 16> nlp{};
    FixedStr<16> bname("tiny");
    READBS(2, ncon, nprsh.data(), bname, zash.data(), coef.data(), lash.data(), smgvb.data(), nash, iftru.data(),
           kss.data(), nd, lpmax, lpcor, nlp.data(), ecppow.data(), ecpcof.data(), ecpexp.data(), gsssrc.idecon);
    EXPECT_EQ(ncon, 3);

    junk(2);
    FixedStr<16> gname("tiny");
    GSSBAS(2, gname);
    EXPECT_EQ(gsstab.ncong, 2);
    EXPECT_EQ(gsstab.nprshg(1), 3);
    EXPECT_EQ(gsstab.nprshg(2), 1);
    EXPECT_EQ(gsstab.nashg(2), 4);
    const std::vector<int> jcont = {gsstab.jcontg(1, 2), gsstab.jcontg(2, 2), gsstab.jcontg(3, 2),
                                    gsstab.jcontg(4, 2), gsstab.jcontg(5, 2)};
    EXPECT_EQ(jcont, (std::vector<int>{3, -1, -1, 1, 0}));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(gsstab.kssg(k, 2), -1) << k;
  }
}

// The table of print level 4, one line per primitive, in the layout that
// gfortran writes for these items (list-directed lines and
// (f12.5,f12.7,3i5)); nothing below level 4.
TEST_F(GuessBasis, PrintLevelFourListsThePrimitives) {
  const Lines table = {"",
                       "  ncong            2",
                       "  nashg(ia)            4",
                       "     zash      coef      lash iftru kss",
                       "     4.00000   0.5000000    1    0   -1",
                       "     1.00000   0.2500000    1    0   -1",
                       "     0.20000   1.0000000    1    0   -1",
                       "     0.80000   1.0000000    2    1   -1",
                       "  lpmaxg(ia)           -1",
                       "  lpcorg(ia)            0",
                       ""};
  for (const int level : {1, 3, 4, 5}) {
    SCOPED_TRACE(testing::Message() << "ip(10) " << level);
    kwopts.ip(10) = level;
    library(kSplitLibrary);
    dir_.connect_output();
    atomtab.iatno(1) = 1;
    FixedStr<16> gname("tiny");
    GSSBAS(1, gname);
    EXPECT_EQ(dir_.lines(), level >= 4 ? table : Lines{});
  }
}

// The iron potential of lacvp** at level 4: 18 primitive lines and the ECP
// of 10 core electrons with local projection d.
TEST_F(GuessBasis, PrintLevelFourWithAPotential) {
  real_library();
  kwopts.ip(10) = 4;
  atomtab.iatno(1) = 26;
  FixedStr<16> gname("lacvp**");
  GSSBAS(1, gname);
  const Lines out = dir_.lines();
  ASSERT_EQ(out.size(), 4u + 18u + 3u);
  EXPECT_EQ(out[2], "  nashg(ia)           18");
  EXPECT_EQ(out[22], "  lpmaxg(ia)            2");
  EXPECT_EQ(out[23], "  lpcorg(ia)           10");
}

TEST_F(GuessBasis, BasisMissingFromTheLibraryEndsTheRun) {
  real_library();
  atomtab.iatno(1) = 8;
  FixedStr<16> gname("nosuch-basis");
  EXPECT_EQ(dir_.fatal_message([&] { GSSBAS(1, gname); }), (Lines{"  basis set nosuch-basis     not found in file"}));
}

// ---------------------------------------------------------------------------
// Whole vyr jobs: the job cases of tests/jobs run again, the state file
// read back.

class GuessJob : public ::testing::Test {
 protected:
  // Runs vyr on the input file of a job case; returns its exit code.
  int run(const std::string& name, const std::string& input) {
    const fs::path vyr = bin_dir() / "vyr";
    EXPECT_TRUE(fs::exists(vyr)) << vyr;
    fs::copy_file(source_dir() / "tests/jobs/cases" / name / "files" / input, job_ / input);
    const std::string cmd = "cd '" + job_.path().string() + "' && env -u FORT50 FORT12=" + input + " " + vyr_data_files() + " FORT23='" +
                            (source_dir() / "data/default.mass").string() + "' '" + vyr.string() +
                            "' '*PATH*job' >console 2>&1";
    const int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st));
    return WEXITSTATUS(st);
  }
  std::int32_t saved_iguess() {
    gsssrc.iguess = -1;
    ioerr.ioerr = 0;
    iout.iout = iout.iout2 = 6;
    restore_state(job_ / "fort.50");
    return gsssrc.iguess;
  }
  static std::size_t count(const Lines& lines, const std::string& line) {
    return std::size_t(std::count(lines.begin(), lines.end(), line));
  }

  JobDir job_;
};

const Lines kCantTransform = {"  Can't transform the input wavefunction", "  to the current basis set.  Generating new",
                              "  initial guess for wavefunction instead."};

TEST_F(GuessJob, IronInLacvpGuessedInSixThirtyOneGFallsBackToTheDefaultGuess) {
  ASSERT_EQ(run("chk_guess_fe_ecp", "fe.in"), 0) << read_file(job_ / "console");
  const Lines out = read_lines(job_ / "out");
  const auto at = std::search(out.begin(), out.end(), kCantTransform.begin(), kCantTransform.end());
  EXPECT_NE(at, out.end());
  EXPECT_EQ(count(out, "  Project from guess basis.. 6-31g**         "), 1u);
  EXPECT_EQ(count(out, "  to current basis set ..... lacvp**         "), 1u);
  EXPECT_EQ(saved_iguess(), 10);
}

TEST_F(GuessJob, WaterGuessedInSixThirtyOneGStarKeepsItsGuess) {
  ASSERT_EQ(run("chk_guess_project_water", "w.in"), 0) << read_file(job_ / "console");
  const Lines out = read_lines(job_ / "out");
  const auto at = std::find(out.begin(), out.end(), "  Project from guess basis.. 6-31g*          ");
  ASSERT_NE(at, out.end());
  ASSERT_NE(at + 1, out.end());
  EXPECT_EQ(at[1], "  to current basis set ..... 6-31g**         ");
  EXPECT_EQ(std::search(out.begin(), out.end(), kCantTransform.begin(), kCantTransform.begin() + 1), out.end());
  EXPECT_EQ(saved_iguess(), 1);
}

}  // namespace
