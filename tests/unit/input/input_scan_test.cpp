// The input file: section scan and counts, the fatal cases of the scan, the
// echo, and the header lines with their listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/input/input_scan.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Strings = std::vector<std::string>;

// The input file is unit 12 under its default name, bound through FORT12.
class InputFile : public ::testing::Test {
 protected:
  JobDir dir_{punit::iogeo};
  std::string in_ = (dir_ / "job.in").string();

  void SetUp() override {
    setenv("FORT12", in_.c_str(), 1);
    dir_.connect_output();
  }
  void TearDown() override { SETIONUM(); }
  // This writes the file but connects nothing: VERIFY and RDIN open unit 12 themselves, and find
  // the file through FORT12.
  void input(const std::string& text) {
    std::ofstream f(in_, std::ios::binary);
    f << text;
  }
  Strings out() { return dir_.lines(); }
  template <class F>
  Strings fatal(F body) {
    return dir_.fatal_message(body);
  }
};

// ---------------------------------------------------------------------------
TEST(SectionTable, Entries) {
  // The position in this list is the entry number used for the counts. Entry 6 has a blank name,
  // which is why a lone delimiter is counted there.
  const char* names[] = {"gen",    "zmat",   "pointch", "gvb",    "hess",    "",      "guess",  "ham",
                         "zvar",   "echo",   "orbman",  "nbyn",   "efields", "plot",  "path",   "lmp2",
                         "zmat2",  "zvar2",  "atomic",  "zmat3",  "zvar3",   "connect", "tvec", "dafcon",
                         "insight", "nbo",   "core",    "choose", "del",     "delh",  "nrtstr", "deloc",
                         "coord",  "geo",    "grad",    "dipole", "polar",   "charges"};
  for (int k = 1; k <= 50; ++k) {
    // Entries 39 to 50 are blank. A name is filled up with blanks to 7 characters, so "gen" is
    // followed by four.
    const std::string want = k <= 38 ? names[k - 1] : "";
    EXPECT_EQ(secnam(k).view(), want + std::string(7 - want.size(), ' ')) << k;
  }
  // These constants are used as indexes into the table, so they have to move together with its
  // entries.
  EXPECT_EQ(sect::gen, 1);
  EXPECT_EQ(sect::guess, 7);
  EXPECT_EQ(sect::deloc, 32);
  EXPECT_EQ(sect::charges, 38);
}

TEST_F(InputFile, ScanCountsSections) {
  struct Row {
    std::string text;
    std::vector<std::pair<int, int>> counts;  // entry, count; all others 0
  };
  // Delimiters take turns: one opens a section, the next closes it, whatever name it carries. In
  // the second row &gen opens, &zmat closes, &guess opens and the lone & closes, so entries 1 and
  // 7 are counted and zmat is not.
  const Row rows[] = {
      {"JOB: x\n&GEN igeopt 1 &end\n$zmat\nC1\n$\n", {{1, 1}, {2, 1}}},
      {"&gen a 1\n&zmat\n&guess\n&\n", {{1, 1}, {7, 1}}},        // &zmat closes &gen
      {"&gen\n& &\n&\n$ham $\n", {{1, 1}, {6, 1}, {8, 1}}},         // a lone & opens entry 6
      {"& stuff &\n", {{6, 1}}},                                  // a blank name: entry 6
      {"X: &gen $dir\n", {{1, 1}}},                               // words anywhere on a line
      {"gen zmat\n", {}},
      {"", {}},
      {"&ZMAT2 &\n&zvar3 &\n&charges\n&end\n", {{17, 1}, {21, 1}, {38, 1}}},
      {"&gen &" + std::string(130, ' ') + "&zmat\n", {{1, 1}}},   // past column 132: not read
  };
  for (const Row& r : rows) {
    input(r.text);
    // Counts left from before must not survive, so all of them start at 7 and VERIFY has to set
    // the unused entries to 0 as well.
    for (int k = 1; k <= 50; ++k) sectcnt.isect(k) = 7;
    sectcnt.nsect = 0;
    VERIFY();
    EXPECT_EQ(sectcnt.nsect, 38);
    for (int k = 1; k <= 50; ++k) {
      int want = 0;
      for (auto [e, c] : r.counts)
        if (e == k) want = c;
      EXPECT_EQ(sectcnt.isect(k), want) << r.text << " entry " << k;
    }
    // VERIFY leaves unit 12 open. It is closed here because the next row writes the file anew.
    fio::close(12);
  }
}

TEST_F(InputFile, ScanRewindsAnOpenInput) {
  input("&gen\n&\n&zmat\n&\n");
  VERIFY();
  // The second call finds the unit at the end of the file and has to start over at the top. The
  // counts stay 1, as they are set afresh and not added to.
  VERIFY();
  EXPECT_EQ(sectcnt.isect(1), 1);
  EXPECT_EQ(sectcnt.isect(2), 1);
}

// The table printed after an unrecognized section: 4 blanks, then eight names
// per line, each a blank and the 7-character entry.
Strings allowed_lines() {
  Strings v;
  std::string line;
  // Thirty-eight names make four lines of eight and a last line of six, which the test for k == 38
  // stores.
  for (int k = 1; k <= 38; ++k) {
    if ((k - 1) % 8 == 0) line = "    ";
    line += " " + secnam(k).str();
    if (k % 8 == 0 || k == 38) v.push_back(line);
  }
  return v;
}

TEST_F(InputFile, ScanFatalCases) {
  struct Row {
    std::string text;
    Strings lines;
    bool table;  // the lines go on with the table of allowed sections
  };
  // The number of delimiters is odd when the last section is left open: "&gen" alone gives one,
  // "&gen & &zmat" gives three.
  const Strings odd = {"  bad input: odd number of delimiters found", "  beginning or end of section(s) unclear",
                       "  possible missing or misplaced '$' or '&' delimiter"};
  const Strings repeated = {" the input file.  Sections may not be repeated."};
  // The previous section is the last one that was opened, or " (none)" when the unknown name is
  // the first delimiter of the file.
  auto unknown = [](const std::string& name, const std::string& previous) {
    return Strings{" Unrecognized input-file section &" + name + " following",
                   " section &" + previous + ".  Allowed sections are: ", "  "};
  };
  // The scan knows nothing of header lines, so "$home" after DIR: is taken as a section. In the
  // row with two repeated sections &gvb repeats first in the file, but &zmat is reported, as entry
  // 2 comes before entry 4. The message prints the name at its 7-character width.
  const Row rows[] = {
      {"JOB: t\n&genx\n&\n", unknown("genx", " (none)"), true},
      // The name keeps 79 characters; the previous section is the last one opened.
      {"&gen &\n&zmat\n$\n&" + std::string(79, 'q') + "z &\n", unknown(std::string(79, 'q'), "zmat"), true},
      {"DIR: $home\n&gen &\n", unknown("home", " (none)"), true},  // a header word
      {"&gen &\n&Gen2 &\n", unknown("gen2", "gen"), true},
      {"&gen\nx\n", odd, false},
      {"&gen &\n&zmat\n", odd, false},
      {"&gen\n&\n&GEN\n&\n", {" Section &gen     appears more than once in", repeated[0]}, false},
      // Only the first repeated entry of the table is reported.
      {"&zmat &\n&gvb &\n&gvb &\n&zmat &\n", {" Section &zmat    appears more than once in", repeated[0]}, false},
      {"& &\n& &\n", {" Section &        appears more than once in", repeated[0]}, false},
  };
  for (const Row& r : rows) {
    input(r.text);
    Strings want = r.lines;
    if (r.table)
      for (const std::string& l : allowed_lines()) want.push_back(l);
    // VERIFY opens the file in the child, so unit 12 of the parent stays free and needs no close
    // between the rows.
    EXPECT_EQ(fatal([] { VERIFY(); }), want) << r.text;
  }
}

TEST_F(InputFile, MissingInputFileIsFatal) {
  std::remove(in_.c_str());
  const Strings msg = fatal([] { VERIFY(); });
  ASSERT_EQ(msg.size(), 2u);
  EXPECT_EQ(msg[0], " Error opening file iogeo in subr verify");
  // The start of this line is compared, not the code number in it.
  EXPECT_EQ(msg[1].rfind(" [ runtime error code ", 0), 0u) << msg[1];
}

// ---------------------------------------------------------------------------
TEST_F(InputFile, EchoCopiesEightyColumns) {
  // The line has 18 + 80 = 98 columns, of which the echo keeps 80. Trailing blanks are dropped,
  // but a blank line is still echoed and a tab is copied as it is.
  const std::string long_line = "&gen basis=sto-3g " + std::string(80, 'x');
  input("JOB: echo test  \n\n" + long_line + "\n\t tab\n&end   \n");
  // VERIFY goes first because it connects unit 12. It has read the file to its end, yet the echo
  // begins with the first line.
  VERIFY();
  INPECHO();
  EXPECT_EQ(out(), (Strings{"  ", " --------echo of input .in file:-----------------", "JOB: echo test", "",
                            long_line.substr(0, 80), "\t tab", "&end",
                            " ------------end of .in file---------------------", "  "}));
}

// ---------------------------------------------------------------------------
TEST_F(InputFile, HeaderLines) {
  // A header value can be set while its field is blank or "none"; after that, later lines for the
  // same field are ignored. So "/other" and "/ignored" lose against the values of DIR:, and
  // "later.grid" against "user input".
  Strings text = {
      "JOB: water",
      "JOB: second",                           // the name is set once
      "DIR: /exe /scr /outdir",
      "EXEC: /other",                          // the executables directory is set already
      "This is a comment, with = separators",
      "inv this line is skipped",
      "",                                      // a blank comment after the first
      "GRIDFILE:",                             // no file name: user input
      "GRIDFILE: later.grid",                  // not "none" any more
      "DAFFILE: none",
      "DAFFILE: atoms.daf",                    // "none" makes it settable again
      "WAVEFNFILE: NONE",
      "GUESSFILE: start.gss",                  // the same field as WAVEFNFILE:
      "basisfile: lower.bas",                  // case counts: a comment
      "BASISFILE: my.bas extra words",
      "CUTOFFFILE: c.cut",
      "LEWISFILE: l.lewis",
      "ATOMIGFILE: a.ig",
      "GPTSFILE: g.pts",
      "SCRATCH: /ignored",
      "  indented comment   ",
      "&gen igeopt 1",
      "comment after the first section is not stored",
      "JOB: too-late",
      "&end",
  };
  input(join(text));
  RDIN();
  EXPECT_EQ(inphdr.jobnam.trimmed(), "water");
  // DIR: fills values 1 to 3. Values 4 to 6 are not touched by these lines and show what RDIN sets
  // by itself.
  const char* want[] = {"/exe", "/scr", "/outdir", "OFF", "", "", "start.gss", "user input", "atoms.daf", "c.cut",
                        "l.lewis", "a.ig", "my.bas", "g.pts"};
  for (int k = 1; k <= 14; ++k) EXPECT_EQ(inphdr.hdrval(k).trimmed(), want[k - 1]) << k;
  // Stored are the line with separators, one blank line, the lower-case "basisfile:" line and the
  // indented one. Lines that start with "inv", keyword lines and text after the first section are
  // left out.
  ASSERT_EQ(inphdr.ncomln, 4);
  EXPECT_EQ(inphdr.comlin(1).trimmed(), "This is a comment, with = separators");
  EXPECT_EQ(inphdr.comlin(2).trimmed(), "");
  EXPECT_EQ(inphdr.comlin(3).trimmed(), "basisfile: lower.bas");
  EXPECT_EQ(inphdr.comlin(4).trimmed(), "  indented comment");
  // The listing has no line for the output directory or for values 4 to 6. Comments are printed
  // after four blanks, and a blank comment adds one more blank, which makes five.
  EXPECT_EQ(out(), (Strings{"  Job name: water",
                            "  Executables used: /exe",
                            "  Temporary files : /scr",
                            "  Wavefunction file: start.gss",
                            "  Grid file  : user input",
                            "  Daf file   : atoms.daf",
                            "  Cutoff file: c.cut",
                            "  Lewis file : l.lewis",
                            "  Guess file : a.ig",
                            "  Basis file : my.bas",
                            "  Gridpoints file : g.pts",
                            "  ",
                            "  Input file comments:",
                            "    This is a comment, with = separators",
                            "     ",
                            "    basisfile: lower.bas",
                            "      indented comment",
                            "  "}));
}

TEST_F(InputFile, HeaderDefaultsAndLimits) {
  // Twenty-one comments, a leading blank line, keywords without values and a
  // keyword line after the first section.
  Strings text = {"", "JOB:", "DIR: /only-exe", "SCRATCH:"};
  // This is one comment more than the twenty that are kept. The last one is dropped, and the
  // listing gets no extra line about it.
  for (int k = 1; k <= 21; ++k) text.push_back("comment " + std::to_string(k));
  text.push_back("$gen");
  // Keyword lines still count after the first section as long as the value is not set. Here "JOB:"
  // in the header had no name, so this one is taken; in HeaderLines "too-late" comes after a name
  // and is ignored.
  text.push_back("JOB: from-the-body");
  text.push_back("OUTPUT: /out");
  text.push_back("$end");
  input(join(text));
  // Values from an earlier run: RDIN has to start the comments from zero and put the defaults
  // back.
  inphdr.ncomln = 5;
  inphdr.hdrval(7) = "old";
  RDIN();
  EXPECT_EQ(inphdr.jobnam.trimmed(), "from-the-body");
  EXPECT_EQ(inphdr.hdrval(1).trimmed(), "/only-exe");
  EXPECT_TRUE(inphdr.hdrval(2).blank());
  EXPECT_EQ(inphdr.hdrval(3).trimmed(), "/out");
  // The default of this value is in upper case, the defaults of the later ones in lower case.
  EXPECT_EQ(inphdr.hdrval(7).trimmed(), "NONE");
  for (int k = 8; k <= 14; ++k) EXPECT_EQ(inphdr.hdrval(k).trimmed(), "none");
  ASSERT_EQ(inphdr.ncomln, 20);
  EXPECT_EQ(inphdr.comlin(1).trimmed(), "comment 1");
  EXPECT_EQ(inphdr.comlin(20).trimmed(), "comment 20");
  const Strings lines = out();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "  Job name: from-the-body");
  EXPECT_EQ(lines[1], "  Executables used: /only-exe");
  EXPECT_EQ(lines[2], "  Temporary files :  ");  // a blank value prints as one blank
  EXPECT_EQ(lines[3], "  ");
  EXPECT_EQ(lines[4], "  Input file comments:");
  // Four lines up to the blank one, the title, twenty comments and a closing blank line.
  EXPECT_EQ(lines.size(), 4u + 1u + 20u + 1u);
}

TEST_F(InputFile, HeaderWordsKeep256Characters) {
  const std::string dir(256, 'd');
  std::string comment;
  while (comment.size() < 300) comment += "cc ";
  // The first line is 267 columns long, so header lines are not held to the 132 columns of the
  // section scan. The comment has 300 characters and is cut at 256.
  input("DIR: " + dir + " /s /o\n" + comment + "\n$gen\n$end\n");
  RDIN();
  EXPECT_EQ(inphdr.hdrval(1).view(), dir);
  ASSERT_EQ(inphdr.ncomln, 1);
  EXPECT_EQ(inphdr.comlin(1).view(), comment.substr(0, 256));
}

TEST_F(InputFile, EmptyInputIsFatal) {
  // No bytes at all, blank lines, and a line of separators: none of them holds a word, and all
  // three count as empty.
  for (const char* text : {"", "\n\n   \n", "\t,=\n"}) {
    input(text);
    EXPECT_EQ(fatal([] { RDIN(); }), (Strings{" The input file is empty!"})) << text;
  }
}

}  // namespace
