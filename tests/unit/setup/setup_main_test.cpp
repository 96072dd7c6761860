// Starting values of a fresh job, the level copies of the per-element grid
// and dealiasing assignments, and the notices of the setup program.
#include "main/setup/setup_main.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Output unit 6 on a file of a fresh directory.
class Output : public ::testing::Test {
 protected:
  void SetUp() override { dir_.connect_output(); }
  Lines lines() { return dir_.lines(); }
  JobDir dir_;
};

// ---------------------------------------------------------------------------
// DOMTOU

// One atom type per element given; every grid and dealiasing level of each
// type filled with values that name type, level and position.
void fill_tables(const std::vector<int>& type_elements) {
  ZEROMTOU();
  for (int j = 1; j <= 8; ++j) attype.ielmtyp(j) = 0;
  for (std::size_t j = 0; j < type_elements.size(); ++j) attype.ielmtyp(int(j) + 1) = type_elements[j];
  conpar.naynum = 1;  // three angular blocks
  for (int j = 1; j <= 8; ++j) {
    dafset.dafn1(j) = 3;
    dafset.dafn2(j) = 2;
    for (int g = 1; g <= 10; ++g) {
      gridset.nradsh(j, g) = 10 * g + j;
      for (int k = 1; k <= 200; ++k) {
        gridset.gridrad(j, g, k) = 1000.0 * g + j + 0.001 * k;
        gridset.gridlrad(j, g, k) = 100000 * g + 1000 * j + k;
      }
    }
    for (int ida = 1; ida <= 10; ++ida)
      for (int b = 1; b <= 10; ++b)
        for (int k = 1; k <= 40; ++k) dafset.dnay(k, j, b, ida) = 1000000 * ida + 10000 * j + 100 * b + k;
  }
}

TEST(Domtou, GridCode24CopiesLevel4ToLevel2ForFlaggedElements) {
  fill_tables({8, 1, 8});  // types 1 and 3 are oxygen, type 2 hydrogen
  daftab.grdcopy(1) = 24;
  daftab.grdelem(8, 1) = 1;
  DOMTOU();
  for (int j : {1, 3}) {
    EXPECT_EQ(gridset.nradsh(j, 2), 40 + j);
    const int n = 40 + j;
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(gridset.gridrad(j, 2, k), 4000.0 + j + 0.001 * k);
      EXPECT_EQ(gridset.gridlrad(j, 2, k), 400000 + 1000 * j + k);
    }
    // Shells past the copied count keep what level 2 had.
    EXPECT_EQ(gridset.gridlrad(j, 2, n + 1), 200000 + 1000 * j + n + 1);
    // The source level is unchanged.
    EXPECT_EQ(gridset.nradsh(j, 4), 40 + j);
  }
  // Hydrogen is not flagged: its type keeps its own level 2.
  EXPECT_EQ(gridset.nradsh(2, 2), 22);
  EXPECT_EQ(gridset.gridlrad(2, 2, 1), 202001);
  // No dealiasing code: the sets are untouched.
  EXPECT_EQ(dafset.dnay(1, 1, 1, 2), 2010101);
}

TEST(Domtou, DafCodeCopiesTheDeclaredBlocksAndEntriesOnly) {
  fill_tables({6, 1});
  daftab.dafcopy(1) = 31;  // level 1 into level 3
  daftab.dafelem(6, 1) = 1;
  DOMTOU();
  // Three declared blocks, a + b = 5 entries each.
  for (int b = 1; b <= 3; ++b) {
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(dafset.dnay(k, 1, b, 3), 1000000 + 10000 + 100 * b + k) << b << " " << k;
    EXPECT_EQ(dafset.dnay(6, 1, b, 3), 3000000 + 10000 + 100 * b + 6);
  }
  EXPECT_EQ(dafset.dnay(1, 1, 4, 3), 3000000 + 10000 + 400 + 1);
  // The unflagged element and the other levels are untouched.
  EXPECT_EQ(dafset.dnay(1, 2, 1, 3), 3000000 + 20000 + 100 + 1);
  EXPECT_EQ(dafset.dnay(1, 1, 1, 2), 2000000 + 10000 + 100 + 1);
  // No grid code: the grids are untouched.
  EXPECT_EQ(gridset.nradsh(1, 3), 31);
}

TEST(Domtou, ElementFlagsOfOtherLevelsDoNotSelect) {
  fill_tables({8});
  daftab.grdcopy(1) = 21;
  daftab.grdelem(8, 2) = 1;  // flagged in level 2 only
  daftab.grdelem(8, 1) = 2;  // not 1
  DOMTOU();
  EXPECT_EQ(gridset.nradsh(1, 2), 21);
}

TEST(Domtou, ZeroMtouClearsFlagsAndCodes) {
  fill_tables({8});
  for (int l = 1; l <= 4; ++l) {
    daftab.grdcopy(l) = 12;
    daftab.dafcopy(l) = 12;
    for (int i = 0; i <= 103; ++i) {
      daftab.grdelem(i, l) = 1;
      daftab.dafelem(i, l) = 1;
    }
  }
  ZEROMTOU();
  for (int l = 1; l <= 4; ++l) {
    EXPECT_EQ(daftab.grdcopy(l), 0);
    EXPECT_EQ(daftab.dafcopy(l), 0);
    for (int i = 0; i <= 103; ++i) {
      EXPECT_EQ(daftab.grdelem(i, l), 0);
      EXPECT_EQ(daftab.dafelem(i, l), 0);
    }
  }
  DOMTOU();
  EXPECT_EQ(gridset.nradsh(1, 1), 11);
  EXPECT_EQ(gridset.nradsh(1, 2), 21);
}

// A code whose digit names no level would index outside the tables: it is
// refused with a line on the output file and nothing is copied.
class DomtouBadCode : public Output, public ::testing::WithParamInterface<int> {};

TEST_P(DomtouBadCode, IsRefused) {
  const int code = GetParam();
  fill_tables({8});
  daftab.grdcopy(1) = code;
  daftab.dafcopy(1) = code;
  daftab.grdelem(8, 1) = 1;
  daftab.dafelem(8, 1) = 1;
  DOMTOU();
  for (int g = 1; g <= 10; ++g) EXPECT_EQ(gridset.nradsh(1, g), 10 * g + 1);
  for (int ida = 1; ida <= 10; ++ida) EXPECT_EQ(dafset.dnay(1, 1, 1, ida), 1000000 * ida + 10101);
  const Lines out = lines();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(out[0].find(" grid copy code"), std::string::npos) << out[0];
  EXPECT_NE(out[0].find(std::to_string(code)), std::string::npos) << out[0];
  EXPECT_NE(out[1].find(" daf copy code"), std::string::npos) << out[1];
}

INSTANTIATE_TEST_SUITE_P(Codes, DomtouBadCode, ::testing::Values(4, 40, -24, 100, 345));

// ---------------------------------------------------------------------------
// GLOBAL0

TEST(Global0, StartsAFreshJob) {
  cputot.cputot(1) = 5.0;
  cputot.cputot(2) = 6.0;
  molsize.natom = 3;
  molsize.natcom = 4;
  molsize.nham = 7;  // not a starting value: kept
  molsize.molsz6 = 5;
  geo23.natom2 = 3;
  geo23.natom3 = 3;
  basdim.nfb = 25;
  symcnt.nsymop = 4;
  reptab.nsytyp = 4;
  linflag.ilinear = 1;
  orbcnt.ncore = 1;
  orbcnt.norb = 6;
  orbcnt.nosav = 9;  // the seventh count is kept
  hessopt.ihesx1 = 2;
  dcntab.ntrue = 25;
  dcntab.n6d = 1;
  enrgs.energy(6) = -76.0;
  enrgs.eorb(5000) = -20.5;
  atomtab.xyz(200, 3) = 1.5;
  atomtab.charge(1) = 8.0;
  atomtab.ichg(1) = 8;
  atomtab.iatno(200) = 1;
  atomtab.iatbas(1) = 1;  // the flag tables are kept
  car34.i = 3;
  car109.r = 2.5;
  orbsym.isosym(1) = 3;
  orbsym.imosym(5000) = 0;

  GLOBAL0();

  EXPECT_EQ(cputot.cputot(1), 0.0);
  EXPECT_EQ(cputot.cputot(2), 0.0);
  EXPECT_EQ(molsize.natom, 0);
  EXPECT_EQ(molsize.natcom, 0);
  EXPECT_EQ(molsize.nham, 7);
  EXPECT_EQ(molsize.molsz6, 0);
  EXPECT_EQ(geo23.natom2 + geo23.natom3, 0);
  EXPECT_EQ(basdim.nfb, 0);
  EXPECT_EQ(symcnt.nsymop, 0);
  EXPECT_EQ(reptab.nsytyp, 0);
  EXPECT_EQ(linflag.ilinear, 0);
  EXPECT_EQ(orbcnt.ncore, 0);
  EXPECT_EQ(orbcnt.norb, 0);
  EXPECT_EQ(orbcnt.nosav, 9);
  EXPECT_EQ(hessopt.ihesx1, 0);
  EXPECT_EQ(dcntab.ntrue + dcntab.n6d, 0);
  EXPECT_EQ(enrgs.energy(6), 0.0);
  EXPECT_EQ(enrgs.eorb(5000), 0.0);
  EXPECT_EQ(atomtab.xyz(200, 3), 0.0);
  EXPECT_EQ(atomtab.charge(1), 0.0);
  EXPECT_EQ(atomtab.ichg(1), 0);
  EXPECT_EQ(atomtab.iatno(200), 0);
  EXPECT_EQ(atomtab.iatbas(1), 1);
  EXPECT_EQ(car34.i, 0);
  EXPECT_EQ(car109.r, 0.0);
  EXPECT_EQ(orbsym.isosym(1), 1);
  EXPECT_EQ(orbsym.imosym(5000), 1);
}

// ---------------------------------------------------------------------------
// Notices

// WRITE(6,*) '*** KABOOM ***' and WRITE(6,'(E21.15)') x for x = EXP(x) from
// x = 1, as gfortran 12 prints them.
TEST_F(Output, KaboomPrintsTheOverflowingSeries) {
  KABOOM();
  const Lines want = {
      " *** KABOOM ***",
      "0.271828182845905E+01",
      "0.151542622414793E+02",
      "0.381427910476021E+07",
  };
  Lines got = lines();
  ASSERT_EQ(got.size(), 11u);
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]);
  for (std::size_t k = 4; k < got.size(); ++k) EXPECT_EQ(got[k], "             Infinity");
}

struct NoticeCase {
  void (*routine)(int);
  const char* release;
};
void PrintTo(const NoticeCase& n, std::ostream* os) { *os << n.release; }

class Notice : public Output, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(Notice, IsABoxLikeTheBanner) {
  GetParam().routine(6);
  const Lines got = lines();
  ASSERT_GE(got.size(), 3u);
  const std::string rule = "  +" + std::string(68, '-') + "+";
  EXPECT_EQ(got.front(), rule);
  EXPECT_EQ(got.back(), rule);
  std::string text;
  for (std::size_t k = 1; k + 1 < got.size(); ++k) {
    ASSERT_EQ(got[k].size(), rule.size()) << got[k];
    EXPECT_EQ(got[k].substr(0, 3), "  |");
    EXPECT_EQ(got[k].back(), '|');
    text += got[k];
  }
  EXPECT_NE(text.find(GetParam().release), std::string::npos) << text;
  EXPECT_NE(text.find("Torvex"), std::string::npos);
  EXPECT_NE(text.find("caution"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Releases, Notice,
                         ::testing::Values(NoticeCase{AWARN, "ALPHA release"}, NoticeCase{BWARN, "BETA release"}));

// ---------------------------------------------------------------------------
// The two roads of the setup program, run as the suite's driver runs it: a
// job directory, the input file and the mass file bound to their units, the
// command line *PATH*<stem>.

const char* const kWater =
    "JOB: water\n"
    "&gen\n"
    "basis=6-31g**\n"
    "&\n"
    "&zmat\n"
    "O1\n"
    "H2 O1 0.96\n"
    "H3 O1 0.96 H2 104.5\n"
    "&\n";

void spit(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Runs of vyr in the test's folder, and in fresh folders inside it.
class Roads : public ::testing::Test {
 protected:
  void SetUp() override {
    vyr_ = bin_dir() / "vyr";
    if (!fs::exists(vyr_)) GTEST_SKIP() << "no vyr in " << bin_dir();
    mass_ = source_dir() / "data/default.mass";
    spit(dir_ / "water.in", kWater);
  }
  fs::path fresh_dir() {
    const fs::path d = job_ / ("fresh" + std::to_string(++fresh_));
    fs::create_directories(d);
    return d;
  }
  // Exit code of one run of vyr in directory d.
  int run(const fs::path& d) {
    const std::string cmd = "cd '" + d.string() + "' && env -u FORT50 FORT12=water.in " + vyr_data_files() + " FORT23='" + mass_.string() +
                            "' '" + vyr_.string() + "' '*PATH*water' >console 2>&1";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // Size of the state file of a fresh water job.
  std::uintmax_t fresh_state_size() {
    const fs::path d = fresh_dir();
    spit(d / "water.in", kWater);
    EXPECT_EQ(run(d), 0);
    return fs::file_size(d / "fort.50");
  }
  JobDir job_;
  const fs::path dir_ = job_.path();
  fs::path vyr_, mass_;
  int fresh_ = 0;
};

TEST_F(Roads, FreshRoadThenRestartWithoutTheInputFile) {
  ASSERT_EQ(run(dir_), 0) << read_file(dir_ / "console");
  std::string out = read_file(dir_ / "out");
  EXPECT_EQ(count(out, "\n  start of program vyr\n"), 1u);
  EXPECT_EQ(count(out, "Restarting"), 0u);
  EXPECT_EQ(count(out, "\n  end of program vyr\n   \n"), 1u);
  EXPECT_TRUE(fs::exists(dir_ / "runflags"));
  const std::uintmax_t state = fs::file_size(dir_ / "fort.50");
  EXPECT_GT(state, 0u);
  EXPECT_EQ(read_file(dir_ / "water.txt").substr(read_file(dir_ / "water.txt").size() - 27),
            "vyr (input checking) done.\n");

  // A later step: the state file holds the job, the input is never read.
  fs::remove(dir_ / "water.in");
  ASSERT_EQ(run(dir_), 0) << read_file(dir_ / "console");
  out = read_file(dir_ / "out");
  const std::size_t second = out.rfind("\n  start of program vyr\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(out.substr(second), "\n  start of program vyr\n  Restarting with info read from unit 50\n"
                                "  Molecular Point Group: C2v     \n  Point Group used: C2v\n"
                                "  end of program vyr\n   \n");
  // The restored state is written back whole.
  EXPECT_EQ(fs::file_size(dir_ / "fort.50"), state);
  EXPECT_EQ(count(read_file(dir_ / "water.txt"), "vyr (input checking) done.\n"), 2u);
  EXPECT_FALSE(fs::exists(dir_ / "water.in"));
}

// A state file whose first record cannot be read selects the fresh road and
// is replaced by the new state from its start, whatever it held.
struct BadState {
  const char* name;
  std::string bytes;
};
// Shown by name in test listings and failure messages.
void PrintTo(const BadState& b, std::ostream* os) { *os << b.name; }

class UnreadableState : public Roads, public ::testing::WithParamInterface<BadState> {};

std::string frame(std::uint32_t n, const std::string& body, std::uint32_t tail) {
  std::string s(reinterpret_cast<const char*>(&n), 4);
  s += body;
  s.append(reinterpret_cast<const char*>(&tail), 4);
  return s;
}

TEST_P(UnreadableState, SelectsTheFreshRoad) {
  spit(dir_ / "fort.50", GetParam().bytes);
  ASSERT_EQ(run(dir_), 0) << read_file(dir_ / "console");
  const std::string out = read_file(dir_ / "out");
  EXPECT_EQ(count(out, "Restarting"), 0u);
  EXPECT_EQ(count(out, "  end of program vyr\n"), 1u);
  EXPECT_EQ(fs::file_size(dir_ / "fort.50"), fresh_state_size());
  // The state written is readable: the next step restarts from it.
  fs::remove(dir_ / "water.in");
  ASSERT_EQ(run(dir_), 0) << read_file(dir_ / "console");
  EXPECT_EQ(count(read_file(dir_ / "out"), "  Restarting with info read from unit 50\n"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableState,
    ::testing::Values(BadState{"empty", ""}, BadState{"three_bytes", "abc"},
                      // A frame that promises more bytes than the file holds.
                      BadState{"truncated_frame", std::string("\x00\x10\x00\x00", 4) + "abcdefgh"},
                      // A readable record shorter than the probe word.
                      BadState{"short_record", frame(2, "ab", 2)},
                      // Mismatched head and tail counts.
                      BadState{"bad_tail", frame(4, "abcd", 5)},
                      // Much longer than a state: what follows the new state is cut off.
                      BadState{"long_garbage", "xyz" + std::string(8 << 20, '\x7f')}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
