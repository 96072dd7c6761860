// The restart input writer on synthetic job states: file codes, the
// rewritten &gen values, the branches that only the suite's other programs
// reach (&geo, &grad, &hess), the pair sections, the section copiers and the
// orbital-row printer. Whole jobs run under tests/jobs (cases rst_*).
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_scan.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/memory.hpp"
#include "main/coords/hessfile.hpp"
#include "main/setup/restart.hpp"
#include "main/input/zmatout.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace fs = std::filesystem;

namespace {

// The lines of the section that opens with the line `head`, up to and
// without its closing "&" line.
std::vector<std::string> section(const std::vector<std::string>& all, const std::string& head) {
  std::vector<std::string> v;
  std::size_t i = 0;
  while (i < all.size() && all[i] != head) ++i;
  for (++i; i < all.size() && all[i] != "&"; ++i) v.push_back(all[i]);
  return v;
}

class Restart : public ::testing::Test {
 protected:
  JobDir dir_{kRestartUnit, punit::iohess, punit::iogrid};

  void SetUp() override {
    dir_.connect_output();
    static const bool mem = (MEMINIT(), true);
    (void)mem;
    INPDEF();
    FACTORS();
    inphdr = inphdr_blk{};
    inphdr.hdrval(4) = "OFF";
    for (int k = 8; k <= 14; ++k) inphdr.hdrval(k) = "none";
    inphdr.ncomln = 0;
    sectcnt = sectcnt_blk{};
    hessopt.nhess = -1;
    molsize.natom = 2;
    basdim.nfb = 0;
    orbcnt = orbcnt_blk{};
    paircnt.npair = 0;
    lmppair.nlmpair = 0;
    lmpdel.ndeloc = 0;
    zmatdef = zmatdef_blk{};
    for (int i = 1; i <= 2; ++i) {
      zmatdef.iztyp(i) = 2;
      zmatdef.izf(i, 0) = 2;
      atlabel.atlab(i) = i == 1 ? "O1" : "H2";
      atlabel.atlab0(i) = i == 1 ? "o" : "h";
      for (int c = 1; c <= 3; ++c) atomtab.xyz(i, c) = 0.0;
      atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = 1;
    }
    atomtab.xyz(2, 3) = 1.5;
    zmatdef.iorient(1) = 3;
    zmatdef.iorient(2) = 1;
    zmatdef.iorient(3) = 2;
    const double none = 0.0;
    SAVHESS(&none, 1, 0);
    input("&zmat\no 0 0 0\nh 0 0 1\n&\n");
  }
  void TearDown() override { SETIONUM(); }
  void input(const std::string& text) { dir_.connect_input(punit::iogeo, "job.in", text); }
  void present(int k) { sectcnt.isect(k) = 1; }
  std::vector<std::string> run(int icode = 0, int iorb = -1, int iforce = 0, int istage = 0,
                               const std::string& name = "restart.in") {
    ZINOUT(icode, iorb, iforce, istage);
    if (fio::is_open(kRestartUnit)) fio::close(kRestartUnit);
    return read_lines(name);
  }
  // Lines a copier writes on unit 68, alone.
  template <class F>
  std::vector<std::string> copied(F body) {
    dir_.connect(kRestartUnit, "copy.txt");
    body();
    fio::close(kRestartUnit);
    return read_lines("copy.txt");
  }
};

TEST_F(Restart, FileNamesByCode) {
  struct Case {
    int code;
    const char* name;
  };
  for (const Case c : {Case{0, "restart.in"}, Case{3, "step.in"}, Case{-7, "iter07.in"}, Case{-12, "iter12.in"},
                       Case{-105, "iter05.in"}, Case{-123, "iter23.in"}})
    EXPECT_EQ(RESTART_NAME(c.code), c.name) << c.code;
}

TEST_F(Restart, StepFileEndsWithEndOfInput) {
  auto step = run(3, -1, 0, 0, "step.in");
  ASSERT_FALSE(step.empty());
  EXPECT_EQ(step.back(), "END_OF_INPUT");
  auto rst = run(0);
  ASSERT_FALSE(rst.empty());
  EXPECT_EQ(rst.back(), "&");
}

TEST_F(Restart, PositiveHessianCountWithoutForceWritesNothing) {
  hessopt.nhess = 2;
  ZINOUT(0, -1, 0, 0);
  EXPECT_FALSE(fs::exists("restart.in"));
  EXPECT_FALSE(fio::is_open(kRestartUnit));
}

TEST_F(Restart, HeaderCommentsAndBlankLine) {
  inphdr.ncomln = 3;
  inphdr.comlin(1) = "first comment";
  inphdr.comlin(2) = "";
  inphdr.comlin(3) = "   third  ";
  auto v = run();
  ASSERT_GE(v.size(), 5u);
  EXPECT_EQ(v[0], "first comment");
  EXPECT_EQ(v[1], " ");
  EXPECT_EQ(v[2], "   third");
  EXPECT_EQ(v[3], "  ");
  EXPECT_EQ(v[4], "&gen ");
}

// The blank line after the comments reads back as a blank comment; it is
// not written again, so the file does not grow from job to job.
TEST_F(Restart, TrailingBlankCommentsAreNotRepeated) {
  inphdr.ncomln = 2;
  inphdr.comlin(1) = "a comment";
  inphdr.comlin(2) = "";
  auto v = run();
  ASSERT_GE(v.size(), 3u);
  EXPECT_EQ(v[0], "a comment");
  EXPECT_EQ(v[1], "  ");
  EXPECT_EQ(v[2], "&gen ");
}

TEST_F(Restart, DelphiLineWhenSwitchedOn) {
  inphdr.hdrval(4) = "ON";
  inphdr.hdrval(5) = "b  ";
  inphdr.hdrval(6) = "c";
  auto v = run();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0], "DELPHI: ON b c");
}

TEST_F(Restart, GenCopyDropsRewrittenKeywords) {
  input("&gen basis=6-31G**, iqst=1 igeopt=1\n  itrvec -5 esolv0=1.0\n ipkat 3 idoabe 1\n"
        " mulken 1 noval\n&\n&zmat\no\nh\n&\n");
  present(sect::gen);
  auto v = section(run(), "&gen ");
  EXPECT_EQ(v, (std::vector<std::string>{"basis=6-31g** igeopt=1 ", "mulken=1 "}));
}

TEST_F(Restart, GenWithoutSectionHasOnlyRewrittenValues) {
  input("&zmat\no\nh\n&\n");
  optset.iqst = 1;
  optset.itrvec = -5;
  pkaflg.ipkanohp = 1;
  pkaflg.ipkat = 12;
  kw150.idoabe = 1;
  solvset.esolv0(1) = -76.25;
  solvset.esolv0(2) = 1.0;
  taskflg.isolv = 1;
  taskflg.igeopt = 1;
  linflag.nogas = 0;
  enrgs.energy(5) = -1.5;
  auto v = section(run(0, -1, 0, 1), "&gen ");
  EXPECT_EQ(v, (std::vector<std::string>{"iqst=1", "itrvec= -5", "ipkat=12", "esolv0=   -76.25000000000",
                                         "nogas=1", "idoabe=1", "energy=    -1.50000000000"}));
  optset.iqst = 0;
  optset.itrvec = 0;
  pkaflg.ipkanohp = 0;
  kw150.idoabe = 0;
  solvset.esolv0(2) = 0.0;
  EXPECT_TRUE(section(run(), "&gen ").empty());
}

TEST_F(Restart, GeoAndGradByStage) {
  hesinp.gener(1, 1) = 0.125;
  hesinp.gener(2, 3) = -2.0;
  auto none = run(0, -1, 0, 1);
  EXPECT_EQ(section(none, "&grad").size(), 0u);
  auto v = run(0, -1, 0, 2);
  auto geo = section(v, "&geo");
  ASSERT_EQ(geo.size(), 2u);
  EXPECT_EQ(geo[1], "H2     0.000000000000000E+00    0.000000000000000E+00    0.150000000000000E+01");
  auto grad = section(v, "&grad");
  ASSERT_EQ(grad.size(), 2u);
  EXPECT_EQ(grad[0], "O1     0.125000000000000E+00    0.000000000000000E+00    0.000000000000000E+00");
  EXPECT_EQ(grad[1], "H2     0.000000000000000E+00    0.000000000000000E+00   -0.200000000000000E+01");
}

TEST_F(Restart, HessianSections) {
  // Count record 0, as the setup program leaves it: no &hess.
  auto first = run();
  EXPECT_TRUE(std::find(first.begin(), first.end(), "&hess") == first.end());
  // A full 6 x 6 Hessian, count 1: rotated (identity) and written whole.
  std::vector<double> h(36);
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) h[std::size_t(i + 6 * j)] = 1.0 + i + j;
  SAVHESS(h.data(), 6, 6);
  hessopt.nhess = 1;
  zmatrot.rot = {};
  for (int k = 1; k <= 3; ++k) zmatrot.rot(k, k) = 1.0;
  auto v = run(0, -1, 1, 0);
  auto hs = section(v, "&hess");
  ASSERT_EQ(hs.size(), 9u);
  EXPECT_EQ(hs[0], "   1");
  EXPECT_EQ(hs[1], "   1  1.000000E+00");
  EXPECT_EQ(hs[7], "   6");
  EXPECT_EQ(hs[8], "   6  1.100000E+01");
  // A partial Hessian, count 5: "&hess" with k = 4, two columns, four tables.
  hessopt.nhess = 5;
  v = run(0, -1, 1, 0);
  auto it = std::find(v.begin(), v.end(), "&hess      4");
  ASSERT_NE(it, v.end());
  EXPECT_EQ(*(it + 1), "  1.000000E+00  2.000000E+00  3.000000E+00  4.000000E+00  5.000000E+00");
}

TEST_F(Restart, GvbPairs) {
  paircnt.npair = 1;
  gvbpair.igvb1(1) = 1;
  gvbpair.igvb2(1) = 2;
  gvbpair.igvb3(1) = 2;
  gvbpair.iwox(1) = 1;
  gvbci.cipr(1, 1) = 0.95;
  gvbci.cipr(1, 2) = -0.25;
  auto v = section(run(), "&gvb");
  EXPECT_EQ(v, (std::vector<std::string>{"  2  O1    H2    1  0.950000000000 -0.250000000000"}));
}

TEST_F(Restart, Lmp2ListsAndPairs) {
  lmppair.nlmpair = 3;
  lmppair.lmpai(1) = 1, lmppair.lmpaj(1) = 2;  // the pair of list 1, reversed below
  lmppair.lmpai(2) = 2, lmppair.lmpaj(2) = 1;
  lmppair.lmpai(3) = 2, lmppair.lmpaj(3) = 2;
  lmpdel.ndeloc = 1;
  lmpdel.idelocv = 0;
  lmpdel.ndelat(1) = 1;
  lmpdel.ideloc(1, 1) = 2, lmpdel.ideloc(2, 1) = 1, lmpdel.ideloc(3, 1) = 1;
  auto v = section(run(), "&lmp2");
  EXPECT_EQ(v, (std::vector<std::string>{"  H2    O1      O1  ", "  H2    H2  "}));
}

// A list of more than 19 atoms besides its pair does not fit one line of the
// next job's input: it is left out with a warning, and its pair, when listed,
// goes out as a plain pair.
TEST_F(Restart, Lmp2ListTooLongForOneLine) {
  lmppair.nlmpair = 1;
  lmppair.lmpai(1) = 1, lmppair.lmpaj(1) = 2;
  lmpdel.ndeloc = 2;
  lmpdel.idelocv = 1;
  lmpdel.ideloc(1, 1) = 1, lmpdel.ideloc(2, 1) = 2;
  lmpdel.ndelat(1) = 20;
  for (int k = 3; k <= 22; ++k) lmpdel.ideloc(k, 1) = 1 + k % 2;
  lmpdel.ideloc(1, 2) = 2, lmpdel.ideloc(2, 2) = 2;
  lmpdel.ndelat(2) = 19;
  for (int k = 3; k <= 21; ++k) lmpdel.ideloc(k, 2) = 1;
  auto v = section(run(), "&lmp2");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].size(), 128u);
  EXPECT_EQ(v[1], "  O1    H2  ");
  fio::flush(6);
  auto out = read_lines("out");
  bool warned = false;
  for (const auto& l : out) warned = warned || l.find("Warning: delocalization list") != std::string::npos;
  EXPECT_TRUE(warned);
}

TEST_F(Restart, DataFileLines) {
  inphdr.hdrval(8) = "user input";
  inphdr.hdrval(13) = "/lib/basis.dat";
  std::ofstream("fort.10") << "line one   \n\n  two\n";
  auto v = run();
  std::vector<std::string> tail(v.end() - 5, v.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"GRIDFILE: ", "line one", "", "  two", "BASISFILE: /lib/basis.dat"}));
}

TEST_F(Restart, CopysecSectionNamesMustEnd) {
  input("&delh a b &\n$del\n x y\n $end\n");
  auto v = copied([] { COPYSEC(kRestartUnit, "del", "&"); });
  EXPECT_EQ(v, (std::vector<std::string>{"&del", " x y", " &"}));
  v = copied([] { COPYSEC(kRestartUnit, "delh", "&"); });
  EXPECT_EQ(v, (std::vector<std::string>{"&delh a b &"}));
}

TEST_F(Restart, CopycoordKeepsFieldsWhole) {
  input("&coord\n#  o1 h2 h3 109.47\n\n c1,c2=1.234567\n&\n");
  auto v = copied([] { COPYCOORD(kRestartUnit, "coord", "&"); });
  EXPECT_EQ(v, (std::vector<std::string>{"&coord", " #    o1   h2   h3   109.47", "", " c1   c2   1.234567",
                                         "&"}));
  // Lines stay within the 132 columns the line reader reads: 66 short
  // fields go out with single blanks, a field of 132 characters alone.
  std::string many;
  for (int k = 0; k < 66; ++k) many += "x ";
  const std::string wide(132, 'y');
  input("&connect\n" + many + "\n" + wide + "\n&\n");
  v = copied([] { COPYCOORD(kRestartUnit, "connect", "&"); });
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[1], " " + many.substr(0, 131));
  EXPECT_EQ(v[2], wide);
}

TEST_F(Restart, CopyatomicTranslatesLabels) {
  input("&atomic\natom charge\nh 0.3\n 2 0.1\ncharge atom\n -1  o\n&\n");
  auto v = copied([] { COPYATOMIC(kRestartUnit, "atomic", "&"); });
  EXPECT_EQ(v, (std::vector<std::string>{"&atomic ", "atom charge", "H2 0.3", " 2 0.1", "charge atom", " -1  O1",
                                         "&"}));
}

TEST_F(Restart, PkaRowsInAtomic) {
  pkaflg.itypk = 1;
  pkacls.ivnew(1) = 2;
  atbasnm.bname(1) = "6-31g*";
  auto v = copied([] { PKATOMIC(kRestartUnit); });
  pkaflg.itypk = 0;
  pkacls.ivnew(1) = 0;
  EXPECT_EQ(v, (std::vector<std::string>{"atom basis", "O1   6-31g*+         "}));
}

// The restart input is written beside the earlier one and replaces it when
// complete. A write that fails (here under a file-size limit) gives the
// writer's warning and the run goes on; the earlier file stays as it was and
// no unfinished file is left.
TEST_F(Restart, FailedRewriteKeepsTheEarlierFile) {
  run(0);
  const std::string old = read_file("restart.in");
  ASSERT_FALSE(old.empty());
  inphdr.ncomln = 20;
  for (int k = 1; k <= 20; ++k) inphdr.comlin(k) = std::string(200, 'c');
  EXPECT_EXIT(
      {
        dir_.connect_output("out.limit");
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{};
        lim.rlim_cur = lim.rlim_max = 2048;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        ZINOUT(0, -1, 0, 0);
        std::exit(fs::exists("restart.in.new") ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file("restart.in"), old);
  const auto out = read_lines("out.limit");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], " Error writing to unit 68 in subr inout");
}

// The input file may be the restart input itself: the copiers read the
// earlier file whole while the new one is written.
TEST_F(Restart, InputMayBeTheFileItReplaces) {
  input("&gen basis=6-31G** igeopt=1\n mulken 1\n&\n&zmat\no 0 0 0\nh 0 0 1\n&\n");
  present(sect::gen);
  const std::vector<std::string> first = run(0);
  fio::OpenSpec conn;
  conn.file = "restart.in";
  conn.status = fio::Status::Old;
  fio::open(punit::iogeo, conn);
  EXPECT_EQ(run(0), first);
}

TEST_F(Restart, OrigatUnknownLabelIsFatal) {
  auto fatal = [] {
    int i = 0, f = 0;
    ORIGAT(3, "zz", i, f, 2);
  };
  EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(1), "");
  bool said = false;
  for (const auto& l : read_lines("out")) said = said || l == "  error in origat: undefined atom: zz";
  EXPECT_TRUE(said);
}

TEST_F(Restart, PrtlngWidthByLargestMagnitude) {
  struct Case {
    double big;
    const char* first;
  };
  for (const Case c : {Case{50.0, " 50.000000000000000"}, Case{-150.0, "-150.00000000000000"},
                       Case{5000.0, " 5000.0000000000000"}, Case{2.0e6, "    2000000.00000000000000"}}) {
    const double v[5] = {c.big, 1.0, 2.0, 3.0, 4.0};
    auto out = copied([&] { PRTLNG(5, v, 1, kRestartUnit); });
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].substr(0, std::string(c.first).size()), c.first) << c.big;
    EXPECT_EQ(out.size(), 2u);
  }
}

}  // namespace
