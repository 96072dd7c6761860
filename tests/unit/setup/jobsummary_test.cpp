// The job summary: the task, method and orbital lines chosen from the job
// state, the point group of one atom, the
// basis-function count with pure d functions, the whole summary against
// golden files written out by hand from the layouts (2X,A,2X,A; 2X,A,2X,I3;
// 2X,A,2X,I5; 2X,A,1X,A; 2X,A,F10.2,1X,A; checked against gfortran for the
// blank line "   ", a blank 8-character group name and the zero-length job
// name), the water job run by vyr at ip2=0, and failed writes.
#include "main/setup/jobsummary.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_checks.hpp"
#include "main/input/input_gen.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path kFixtures = source_dir() / "tests/fixtures/jobsummary";

// A labelled line of the summary: two blanks, the label, two blanks, text.
std::string row(const std::string& label, const std::string& text) { return "  " + label + "  " + text; }

class Summary : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();

    INPDEF();
    std::fill(uset.uset.begin(), uset.uset.end(), 0);
    taskflg.lmp2 = 0;  // the checks clear it for a job without MP2
    chkset.nwox = 0;
    optset.nzmat = 0;
    // Pairs that a test counts in lie between real atoms, so the pair table
    // of the listing can label them.
    std::fill(gvbpair.igvb1.begin(), gvbpair.igvb1.end(), 1);
    std::fill(gvbpair.igvb2.begin(), gvbpair.igvb2.end(), 1);
    paircnt.npair = 0;
    paircnt.ngvbpr = 0;
    molsize.natom = 0;
    symnam.grpnam = "";
    dcntab.ntrue = 0;
    dcntab.n6d = 0;
    elecnt = elecnt_blk{};
    orbcnt = orbcnt_blk{};
    hamshell.nshl = 0;
    hamopt.ihamtyp = 0;
  }
  // The lines one routine writes on a fresh unit 7.
  template <class F>
  Lines lines_of(F routine) {
    dir_.connect(7, "unit7");
    routine(7);
    fio::close(7);
    return read_lines(dir_ / "unit7");
  }
  void atom(int i, int z, int nuc, double mass) {
    atomtab.iatno(i) = z;
    atomtab.iatnuc(i) = nuc;
    atprop.atmass(i) = mass;
  }
  // n atoms of atomic number z from position first on.
  void atoms(int& first, int z, int n) {
    for (int k = 0; k < n; ++k) atom(first++, z, 1, 1.0);
  }

};

// ---------------------------------------------------------------------------
// Task line

struct TaskCase {
  int igeopt, iqst, nzmat;
  const char* text;
};

TEST_F(Summary, TaskLineFollowsTheTask) {
  const TaskCase cases[] = {
      {1, 0, 0, "Geometry optimization"},
      {-1, 0, 0, "Calculate energy and gradient (\"single-point job\")"},
      {-3, 1, 2, "Calculate energy and gradient (\"single-point job\")"},
      {2, 1, 1, "LST/QST transition-state search"},
      {2, 3, 2, "LST/QST transition-state search"},
      // A QST search without a further path geometry is a plain search.
      {2, 1, 0, "Transition-state search"},
      {2, 0, 2, "Transition-state search"},
      {2, -1, 2, "Transition-state search"},
      {0, 1, 2, "Calculate energy (\"single-point job\")"},
      {3, 1, 2, "Calculate energy (\"single-point job\")"},
  };
  for (const TaskCase& c : cases) {
    taskflg.igeopt = c.igeopt;
    optset.iqst = c.iqst;
    optset.nzmat = c.nzmat;
    EXPECT_EQ(lines_of(TASKOUT), Lines{row("Task:               ", c.text)})
        << "igeopt " << c.igeopt << " iqst " << c.iqst << " nzmat " << c.nzmat;
  }
}

// ---------------------------------------------------------------------------
// Method lines

struct MethodCase {
  const char* what;
  int idft, multip, npair, igvball, ngvbpr, mp2, lmp2, nwox, jdft;
  const char* scf;
  const char* post;  // nullptr: no post-SCF line
};

TEST_F(Summary, MethodLinesFollowTheSettings) {
  const MethodCase cases[] = {
      {"closed shell", 0, 1, 0, 0, 0, 0, 0, 0, 0, "RHF", nullptr},
      {"open shell", 0, 3, 0, 0, 0, 0, 0, 0, 0, "ROHF", nullptr},
      {"gvb pairs", 0, 1, 2, 0, 2, 0, 0, 0, 0, "RGVB", "GVB"},
      {"gvb with restricted ci", 0, 1, 2, 0, 2, 0, 0, 2, 0, "RGVB", "GVB/WOX"},
      {"open-shell gvb", 0, 2, 1, 0, 1, 0, 0, 0, 0, "ROGVB", "GVB"},
      {"all pairs asked for", 0, 1, 0, 1, 0, 0, 0, 0, 0, "RHF", "GVB"},
      {"pairs counted by the checks", 0, 1, 0, 0, 1, 0, 0, 0, 0, "RHF", "GVB"},
      {"mp2", 0, 1, 0, 0, 0, 1, 0, 0, 0, "RHF", "MP2"},
      {"mp2 before gvb", 0, 1, 2, 0, 2, 2, 0, 0, 0, "RGVB", "MP2"},
      {"lmp2", 0, 1, 0, 0, 0, 1, 1, 0, 0, "RLMP2", "LMP2"},
      {"open-shell lmp2", 0, 3, 0, 0, 0, 1, 1, 0, 0, "ROLMP2", "LMP2"},
      {"gvb/lmp2", 0, 1, 2, 0, 2, 1, 1, 0, 0, "RGVB", "GVB/LMP2"},
      {"b3lyp", 22111, 1, 0, 0, 0, 0, 0, 0, 0, "B3LYP", nullptr},
      {"other functional", 1, 1, 0, 0, 0, 0, 0, 0, 0, "DFT", nullptr},
      {"named functional", -5, 1, 0, 0, 0, 0, 0, 0, 0, "G92/Becke3LYP", nullptr},
      {"customized functional", -1, 1, 0, 0, 0, 0, 0, 0, 0, "Customized Functional", nullptr},
      {"post-scf b3lyp", 0, 1, 0, 0, 0, 0, 0, 0, 22111, "RHF",
       "DFT=Becke_3_Parameter/HF+Slater+Becke88+VWN+LYP (B3LYP)"},
      {"post-scf open-shell svwn", 0, 2, 0, 0, 0, 0, 0, 0, 101, "ROHF", "RODFT=Slater+VWN"},
      {"post-scf named", 0, 1, 0, 0, 0, 0, 0, 0, -2, "RHF", "G92/BHandH"},
      {"gvb before post-scf dft", 0, 1, 1, 0, 1, 0, 0, 0, 2011, "RGVB", "GVB"},
  };
  for (const MethodCase& c : cases) {
    taskflg.idft = c.idft;
    paircnt.multip = c.multip;
    paircnt.npair = c.npair;
    methflg.igvball = c.igvball;
    paircnt.ngvbpr = c.ngvbpr;
    taskflg.mp2 = c.mp2;
    taskflg.lmp2 = c.lmp2;
    chkset.nwox = c.nwox;
    kw28.jdft = c.jdft;
    Lines want{row("SCF method:         ", c.scf)};
    if (c.post) want.push_back(row("Post-SCF method:    ", c.post));
    EXPECT_EQ(lines_of(METHODOUT), want) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Orbital lines

std::string count_row(const std::string& label, int n) {
  std::string v = std::to_string(n);
  return "  " + label + "  " + std::string(v.size() < 5 ? 5 - v.size() : 0, ' ') + v;
}

TEST_F(Summary, OrbitalLinesFollowTheHamiltonianType) {
  elecnt.nelec = 21;
  elecnt.nalpha = 12;
  elecnt.nbeta = 9;
  elecnt.navg = 4;
  orbcnt.ncore = 7;
  orbcnt.nopen = 3;
  orbcnt.ngvb = 0;
  orbcnt.nocc = 10;
  orbcnt.nvirt = 90;
  orbcnt.norb = 100;
  hamshell.nshl = 2;
  const Lines head{count_row("Total electrons:    ", 21)};
  const Lines spins{count_row("Alpha electrons:    ", 12), count_row("Beta electrons:     ", 9)};
  const Lines orbs{count_row("Total orbitals:     ", 100), count_row("Core orbitals:      ", 7)};
  const Lines open{count_row("Open-shell orbitals:", 3)};
  const Lines avg{count_row("Average orbitals:   ", 4)};
  const Lines tail{count_row("Occupied orbitals:  ", 10), count_row("Shells:             ", 2)};
  const auto join = [](std::initializer_list<Lines> parts) {
    Lines v;
    for (const Lines& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  struct Case {
    int ihamtyp;
    Lines want;
  };
  const Case cases[] = {
      {0, join({head, spins, orbs, open, tail})},  {1, join({head, spins, orbs, avg, tail})},
      {2, join({head, spins, orbs, open, tail})},  {3, join({head, orbs, tail})},
      {4, join({head, orbs, avg, tail})},          {-1, join({head, spins, orbs, tail})},
      {5, join({head, orbs, tail})},
  };
  for (const Case& c : cases) {
    hamopt.ihamtyp = c.ihamtyp;
    EXPECT_EQ(lines_of(ORBOUT2), c.want) << "ihamtyp " << c.ihamtyp;
  }

  // GVB pairs add their two lines before the occupied orbitals.
  hamopt.ihamtyp = 0;
  paircnt.npair = 3;
  orbcnt.ngvb = 6;
  const Lines pairs{count_row("GVB pairs:          ", 3), count_row("GVB orbitals:       ", 6)};
  EXPECT_EQ(lines_of(ORBOUT2), join({head, spins, orbs, open, pairs, tail}));
  // The checks' copy of the count alone does not.
  paircnt.npair = 0;
  paircnt.ngvbpr = 3;
  EXPECT_EQ(lines_of(ORBOUT2), join({head, spins, orbs, open, tail}));
}

// ---------------------------------------------------------------------------
// The whole summary

TEST_F(Summary, PointGroupOfOneAtomIsAtomic) {
  symnam.grpnam = "C2v";
  for (int natom : {0, 1, 2}) {
    molsize.natom = natom;
    const Lines got = lines_of(INPSUM);
    const std::string want = row("Point Group:        ", natom <= 1 ? "Atomic" : "C2v     ");
    EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << "natom " << natom;
  }
}

TEST_F(Summary, PureDFunctionsDropTheSurplusComponents) {
  dcntab.ntrue = 30;
  dcntab.n6d = 4;
  for (int numd : {0, 5, 6}) {
    gsssrc.numd = numd;
    const Lines got = lines_of(INPSUM);
    const std::string want = count_row("Basis functions:    ", numd == 5 ? 26 : 30);
    EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << "numd " << numd;
  }
}

TEST_F(Summary, BasisNameIsPrintedInUpperCaseFromACopy) {
  atbasnm.basis = "cc-pvtz";
  const Lines got = lines_of(INPSUM);
  EXPECT_NE(std::find(got.begin(), got.end(), row("Basis set:          ", "CC-PVTZ         ")), got.end());
  EXPECT_EQ(atbasnm.basis.trimmed(), "cc-pvtz");
}

TEST_F(Summary, BlankJobNameLeavesTheLabel) {
  inphdr.jobnam = "";
  const Lines got = lines_of(INPSUM);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[1], "  Job name:             ");
}

// The summary lines up to the listing must equal the golden; the listing
// follows with its heading and the summary ends with two blank lines.
void expect_summary(const Lines& got, const fs::path& golden) {
  const Lines want = read_lines(golden);
  ASSERT_FALSE(want.empty()) << golden;
  ASSERT_GE(got.size(), want.size() + 4);
  EXPECT_EQ(Lines(got.begin(), got.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(got[want.size()], "");
  EXPECT_EQ(got[want.size() + 1], " Non-default options chosen:");
  EXPECT_EQ(got[got.size() - 2], "   ");
  EXPECT_EQ(got[got.size() - 1], "   ");
}

TEST_F(Summary, OpenShellGvbJobMatchesGolden) {
  inphdr.jobnam = "Formaldehyde GVB test";
  taskflg.igeopt = 2;
  optset.iqst = 1;
  optset.nzmat = 2;
  atom(1, 6, 1, 12.0);
  atom(2, 8, 1, 15.99491462);
  atom(3, 1, 1, 1.007825032);
  atom(4, 1, 1, 1.007825032);
  atom(5, 0, 0, 0.0);
  atom(6, 1, 0, 1.007825032);
  molsize.natom = 6;
  paircnt.molchg = -1;
  paircnt.multip = 2;
  symnam.grpnam = "Cs";
  paircnt.npair = 2;
  paircnt.ngvbpr = 2;
  chkset.nwox = 2;
  atbasnm.basis = "6-31g*";
  dcntab.ntrue = 40;
  dcntab.n6d = 2;
  gsssrc.numd = 5;
  hamopt.ihamtyp = 0;
  elecnt.nelec = 17;
  elecnt.nalpha = 9;
  elecnt.nbeta = 8;
  orbcnt.norb = 38;
  orbcnt.ncore = 6;
  orbcnt.nopen = 1;
  orbcnt.ngvb = 4;
  orbcnt.nocc = 11;
  hamshell.nshl = 4;
  expect_summary(lines_of(INPSUM), kFixtures / "gvb_doublet.txt");
}

// The water job through vyr at ip2=0: the log holds the program's banner,
// then the summary of what the job state holds at that point.
TEST(SummaryJob, WaterLogMatchesGolden) {
  const fs::path vyr = bin_dir() / "vyr";
  ASSERT_TRUE(fs::exists(vyr)) << vyr;
  const fs::path mass = source_dir() / "data/default.mass";
  const JobDir job;
  const fs::path& d = job.path();
  fs::copy_file(kFixtures / "water.in", d / "water.in");
  const std::string cmd = "cd '" + d.string() + "' && env -u FORT50 FORT12=water.in " + vyr_data_files() + " FORT23='" + mass.string() +
                          "' '" + vyr.string() + "' '*PATH*water' >console 2>&1";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << read_file(d / "console");
  Lines log = read_lines(d / "water.txt");
  ASSERT_FALSE(log.empty());
  log.erase(log.begin());  // the banner
  expect_summary(log, kFixtures / "water_log.txt");
  // The summary takes the place of the end line.
  EXPECT_EQ(std::find(log.begin(), log.end(), "vyr (input checking) done."), log.end());
}

// ---------------------------------------------------------------------------
// Failed writes end the run naming the routine.

struct FailCase {
  const char* what;
  void (*routine)(int);
  const char* subr;
};

TEST_F(Summary, FailedWriteEndsTheRun) {
  const FailCase cases[] = {
      {"INPSUM", INPSUM, "ipsum"},
      {"TASKOUT", TASKOUT, "taskout"},
      {"METHODOUT", METHODOUT, "methodout"},
      {"ORBOUT2", ORBOUT2, "methodout"},
  };
  for (const FailCase& c : cases) {
    fio::flush_all();
    EXPECT_EXIT(
        {
          dir_.connect(6, "out");
          // A unit connected for unformatted records refuses text lines.
          fio::OpenSpec conn;
          conn.status = fio::Status::Replace;
          conn.form = fio::Form::Unformatted;
          conn.file = (dir_ / "binary").string();
          fio::open(30, conn);
          c.routine(30);
        },
        ::testing::ExitedWithCode(1), "")
        << c.what;
    const std::string out = read_file(dir_ / "out");
    EXPECT_NE(out.find(std::string("Error writing to unit 30 in subr ") + c.subr + "\n"), std::string::npos)
        << c.what << "\n" << out;
  }
}

}  // namespace
