// The program frame: the stem of the command line, the line-buffered output,
// the exit routine, the fatal-error path and the timers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "main/blocks/runtime.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"
#include "tests/support/jobdir.hpp"

// The main routine that program_start hands the stem to: it reports the stem
// on stderr and ends the process, or returns when the stem says so.
void FORTMAIN(std::string_view stem, int len) {
  // Returning hands control back to program_start, which must then end the process itself;
  // ReturnFromTheMainRoutineExitsWithReasonZero relies on this. With other stems the routine stops
  // at 42, a code that tells "main routine reached" from the exit path's 0 and 1.
  if (stem == "return") return;
  std::fprintf(stderr, "stem=[%.*s] len=%d\n", static_cast<int>(stem.size()), stem.data(), len);
  std::fflush(stderr);
  std::_Exit(42);
}

namespace {

// Every digit written as 'd', for lines that hold times.
std::string digits_as_d(std::string s) {
  // Digits are replaced one for one, so field widths and punctuation still count: "001:02:03"
  // becomes "ddd:dd:dd".
  for (char& c : s)
    if (c >= '0' && c <= '9') c = 'd';
  return s;
}

// Units 6 and 0 on files of their own, for one test.
class FrameFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.connect_output("out");
    dir_.connect_log("log");
  }
  std::vector<std::string> out() { return dir_.lines("out"); }
  std::vector<std::string> log() { return dir_.lines("log"); }
  JobDir dir_;
};

// ---------------------------------------------------------------------------
// The stem: everything after the first "*PATH*", stars as blanks.
TEST(FrameStartDeathTest, StemOfTheCommandLine) {
  struct Row {
    std::vector<std::string> args;
    std::string stem;
  };
  // Arguments after the marker's own are joined with a blank, so "*PATH*b*c" and "d" give "b c d".
  // A second marker is plain text whose stars turn into blanks, and a lower-case marker does not
  // count. The last row, 1023 characters, is the longest stem accepted here.
  const Row rows[] = {
      {{"*PATH*my*job"}, "my job"},
      {{"*PATH*my*job**"}, "my job  "},
      {{}, ""},
      {{"my", "job"}, ""},
      {{"*PATH*"}, ""},
      {{"x*PATH*y"}, "y"},
      {{"a", "*PATH*b*c", "d"}, "b c d"},
      {{"*PATH*one*PATH*two"}, "one PATH two"},
      {{"*path*lower"}, ""},
      {{"*PATH*" + std::string(1023, 'q')}, std::string(1023, 'q')},
  };
  for (const Row& r : rows) {
    std::vector<std::string> store = {"prog"};
    store.insert(store.end(), r.args.begin(), r.args.end());
    // The pointers lead into the strings of store, so they are taken after store has its final
    // size; a later insertion could move the strings. The closing null is not counted in the argc
    // passed below.
    std::vector<char*> argv;
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    // This is a regular expression, hence the escaped brackets. The stem goes in unescaped, which
    // works while the rows hold just letters and blanks. The brackets and the length make trailing
    // blanks visible: "my job  " must report len=8.
    const std::string want =
        "stem=\\[" + r.stem + "\\] len=" + std::to_string(r.stem.size()) + "\n";
    EXPECT_EXIT(program_start(int(store.size()), argv.data()), ::testing::ExitedWithCode(42), want)
        << store.back();
  }
}

TEST(FrameStartDeathTest, StemLongerThanTheBufferIsRefused) {
  // One character more than the longest stem accepted in the table above.
  std::string prog = "prog", arg = "*PATH*" + std::string(1024, 'q');
  char* argv[] = {prog.data(), arg.data(), nullptr};
  // Refused before the main routine runs: exit reason 1, no stem report.
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "w", stdout);
        program_start(2, argv);
      },
      ::testing::ExitedWithCode(1), "^$");
}

TEST(FrameStartDeathTest, ReturnFromTheMainRoutineExitsWithReasonZero) {
  std::string prog = "prog", arg = "*PATH*return";
  char* argv[] = {prog.data(), arg.data(), nullptr};
  JobDir dir;
  // The statement runs in a child process, so its changes to memory are lost here, but the file it
  // writes stays and can be read afterwards.
  EXPECT_EXIT(
      {
        dir.connect(6, "out");
        program_start(2, argv);
      },
      ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> lines = read_lines(dir / "out");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], " Reason for exit: Normal completion");
}

// ---------------------------------------------------------------------------
TEST(FrameExitReasons, Table) {
  EXPECT_STREQ(exit_reason_text(0), "Normal completion");
  EXPECT_STREQ(exit_reason_text(1), "No error text returned (see output file for details)");
  std::set<std::string> seen;
  for (int code = 0; code <= 101; ++code) {
    const char* t = exit_reason_text(code);
    // Must stop the test on null, because the next lines build a std::string from the pointer.
    ASSERT_NE(t, nullptr) << code;
    EXPECT_GT(std::string(t).size(), 0u) << code;
    EXPECT_LT(std::string(t).size(), 100u) << code;
    EXPECT_TRUE(seen.insert(t).second) << "same text twice: " << t;
  }
  // The valid codes are 0 to 101; the neighbours on both sides give null, which the exit routine's
  // test below sees as a missing reason line.
  EXPECT_EQ(exit_reason_text(-1), nullptr);
  EXPECT_EQ(exit_reason_text(102), nullptr);
}

TEST(FrameExitDeathTest, LinesAndExitCode) {
  struct Row {
    int code;
    const char* reason;  // nullptr: no reason line
  };
  // The codes without a text still end the process with the two time lines. An exit status keeps
  // the low eight bits, so -1 is seen as 255, while 150 is unchanged.
  const Row rows[] = {
      {0, "Normal completion"},
      {1, "No error text returned (see output file for details)"},
      {101, exit_reason_text(101)},
      {102, nullptr},
      {-1, nullptr},
      {150, nullptr},
  };
  JobDir dir;
  for (const Row& r : rows) {
    EXPECT_EXIT(
        {
          dir.connect(6, "out");
          exit_with_reason(r.code);
        },
        ::testing::ExitedWithCode(r.code & 0xff), "")
        << r.code;
    std::vector<std::string> lines = read_lines(dir / "out");
    // With a reason there are six lines: a blank one, the reason, then the four that are printed
    // in both cases. Dropping the first two lets the same checks serve both kinds of row.
    if (r.reason) {
      ASSERT_EQ(lines.size(), 6u) << r.code;
      EXPECT_EQ(lines[0], " ");
      EXPECT_EQ(lines[1], std::string(" Reason for exit: ") + r.reason);
      lines.erase(lines.begin(), lines.begin() + 2);
    }
    ASSERT_EQ(lines.size(), 4u) << r.code;
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(digits_as_d(lines[1]), " Wall Time: ddd:dd:dd");
    EXPECT_EQ(digits_as_d(lines[2]), " CPU Time:  ddd:dd:dd");
    EXPECT_EQ(lines[3], " ");
  }
}

TEST(FrameExitDeathTest, ExitHookPassesItsCode) {
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "w", stdout);
        exit_hook(7);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(FrameFiles, PlainStopPrintsNothing) {
  fio::write_record(6, "before the stop");
  fio::flush(6);  // the child must not inherit a filled buffer
  EXPECT_EXIT(plain_stop(), ::testing::ExitedWithCode(0), "^$");
  // The record written before the stop is all there is: no reason and no times, unlike
  // exit_with_reason.
  EXPECT_EQ(out(), (std::vector<std::string>{"before the stop"}));
}

// ---------------------------------------------------------------------------
// The line buffer is process-wide: each case ends with an empty line so the
// next one starts with an empty buffer.
TEST_F(FrameFiles, UnitPrintBuildsLines) {
  unit_print("Fatal error in sort:");
  unit_print("  can't allign class names:");
  unit_print("\n");
  unit_print_line(" ");
  unit_print_line("");
  // The newlines complete "a", "b" and an empty line; "c" stays in the buffer until the next call
  // ends it.
  unit_print("a\nb\n\nc");
  unit_print_line("");
  // A newline at the end of the text does not add a second, empty record.
  unit_print_line("ends in a newline\n");
  unit_print_line("\n");
  // The explicit lengths carry the text past the NUL, where a plain literal would stop. Output is
  // cut at the NUL, so "cut" stays buffered without a line end and the next call completes it as
  // "cutx".
  unit_print(std::string_view("cut\0lost\n", 9));
  unit_print_line(std::string_view("x\0y", 3));
  EXPECT_EQ(out(), (std::vector<std::string>{"Fatal error in sort:  can't allign class names:", " ", "",
                                             "a", "b", "", "c", "ends in a newline", "", "cutx"}));
}

TEST_F(FrameFiles, UnitPrintSplitsAtTheBufferSize) {
  // The buffer holds 1024 characters: "b" fills it and the line goes out, leaving "c". The 2048
  // characters that follow make two full lines and leave the buffer empty, so the last
  // unit_print_line adds an empty fifth line.
  unit_print(std::string(1023, 'a'));
  unit_print("bc");
  unit_print_line("");
  unit_print(std::string(2048, 'z'));
  unit_print_line("");
  const std::vector<std::string> lines = out();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string(1023, 'a') + "b");
  EXPECT_EQ(lines[1], "c");
  EXPECT_EQ(lines[2], std::string(1024, 'z'));
  EXPECT_EQ(lines[3], std::string(1024, 'z'));
  EXPECT_EQ(lines[4], "");
}

TEST_F(FrameFiles, FortioWritesOneRecord) {
  FORTIO("");
  FORTIO(" text with trailing blanks  ");
  EXPECT_EQ(out(), (std::vector<std::string>{"", " text with trailing blanks  "}));
}

// ---------------------------------------------------------------------------
TEST_F(FrameFiles, GiveupLines) {
  GIVEUP();
  EXPECT_EQ(out(), (std::vector<std::string>{"  ", "  ", "  ERROR: fatal error -- debug information follows",
                                             "  "}));
  EXPECT_EQ(log(), (std::vector<std::string>{"  ERROR: fatal error -- see standard output"}));
}

TEST_F(FrameFiles, SplatimePrintsTheTotals) {
  cputot.cputot(1) = 12.3456;
  cputot.cputot(2) = 1234567.0;
  SPLATIME();
  // The totals are process-wide and would carry over into other tests.
  cputot.cputot(1) = cputot.cputot(2) = 0.0;
  EXPECT_EQ(out(), (std::vector<std::string>{" Total cpu seconds     user:      12.346   user+sys: 1234567.000",
                                             "", "  "}));
}

TEST_F(FrameFiles, Fail2ReportersReturn) {
  // Trailing blanks of the names are dropped in the messages. Output and log use different field
  // widths for the numbers, so the expected lines differ in more than their ending.
  OPFAIL2("restart.in   ", "wrrestart ", 2);
  RDFAIL2(5, "rdin", -1);
  EXPECT_EQ(out(), (std::vector<std::string>{" Error opening file restart.in in subr wrrestart",
                                             " [ runtime error code      2 ]",
                                             " Error reading from unit  5 in subr rdin",
                                             " [ runtime error code     -1 ]"}));
  EXPECT_EQ(log(), (std::vector<std::string>{" Error opening file restart.in in subr wrrestart (  2)",
                                             " Error reading from unit   5 in subr rdin ( -1)"}));
}

TEST(FrameFatalDeathTest, EndWithReasonOne) {
  struct Row {
    const char* name;
    void (*call)();
  };
  // Lambdas without captures convert to plain function pointers, which can be compared. SPLAT must
  // stay at index 8, because the log check below finds it by rows[8].
  const Row rows[] = {
      {"DIE", [] { DIE("message"); }},
      {"OPERROR", [] { OPERROR("f", "s"); }},
      {"RDERROR", [] { RDERROR(1, "s"); }},
      {"WRERROR", [] { WRERROR(1, "s"); }},
      {"OPERROR2", [] { OPERROR2("f", "s", 1); }},
      {"CLERROR2", [] { CLERROR2(1, "s", 1); }},
      {"RDERROR2", [] { RDERROR2(1, "s", 1); }},
      {"WRERROR2", [] { WRERROR2(1, "s", 1); }},
      {"SPLAT", [] { SPLAT(); }},
  };
  JobDir dir;
  const std::filesystem::path out = dir / "out", log = dir / "log";
  for (const Row& r : rows) {
    EXPECT_EXIT(
        {
          dir.connect_output("out");
          dir.connect_log("log");
          r.call();
        },
        ::testing::ExitedWithCode(1), "")
        << r.name;
    const std::vector<std::string> lines = read_lines(out);
    ASSERT_GE(lines.size(), 6u) << r.name;
    // The reason is followed by a blank line, two time lines and a blank line, so it is fifth from
    // the end whatever the reporter printed before. The size check above keeps the subtraction
    // from wrapping.
    EXPECT_EQ(lines[lines.size() - 5], " Reason for exit: No error text returned (see output file for details)")
        << r.name;
    // Every reporter but SPLAT alone starts with GIVEUP and its log line.
    const std::vector<std::string> l = read_lines(log);
    EXPECT_EQ(l.empty() ? "" : l[0], r.call == rows[8].call ? "" : "  ERROR: fatal error -- see standard output")
        << r.name;
  }
}

TEST_F(FrameFiles, DieKeepsTrailingBlanksOfItsField) {
  const FixedStr<80> msg("eighty");
  EXPECT_EXIT(DIE(msg.view()), ::testing::ExitedWithCode(1), "");
  const std::vector<std::string> lines = out();
  ASSERT_GE(lines.size(), 5u);
  // GIVEUP's four lines come first, so the message is at index 4. The field is padded to its 80
  // characters: six letters and 74 blanks, after one leading blank.
  EXPECT_EQ(lines[4], " eighty" + std::string(74, ' '));
}

// ---------------------------------------------------------------------------
TEST_F(FrameFiles, TimersAtPrintLevels) {
  // Levels 0 and 1 print nothing, level 2 one line and level 3 three, which makes the four lines
  // counted at the end.
  for (int level : {0, 1, 2, 3}) {
    kwopts.ip(6) = level;
    double t1 = 0, t2 = 0;
    TIME1(t1, t2);
    EXPECT_EQ(t1, t2);
    const double start = t1;
    // Volatile keeps the compiler from removing the loop, so that some time can pass.
    volatile double sink = 0;
    for (int i = 0; i < 200000; ++i) sink = sink + 1.0 / (i + 1);
    TIME2(t1, t2, "step");
    // Replaced by the elapsed seconds whether printed or not.
    EXPECT_GE(t1, 0.0);
    // The clock is read again after TIME2, so the elapsed time cannot exceed this difference; 1e-9
    // allows for rounding.
    EXPECT_LE(t1, cpu_seconds() - start + 1e-9);
    EXPECT_EQ(t1, t2);
    TIME3(1.5, 2.25, "a label longer than ten");
    // Set afresh in each round, since TTIME adds to the totals even at levels that print nothing:
    // 10 + 0.5 and 20 + 0.25, both exact in binary.
    cputot.cputot(1) = 10.0;
    cputot.cputot(2) = 20.0;
    TTIME(0.5, 0.25, "job");
    EXPECT_EQ(cputot.cputot(1), 10.5);
    EXPECT_EQ(cputot.cputot(2), 20.25);
  }
  kwopts.ip(6) = 0;
  cputot.cputot(1) = cputot.cputot(2) = 0.0;
  const std::vector<std::string> lines = out();
  // Level 2: the total line; level 3: the two step lines and the total line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "  cpu seconds total thru job         user:    10.500   user+sys:    20.250");
  // The single digit before the point assumes that the loop takes less than ten seconds.
  EXPECT_EQ(digits_as_d(lines[1]), "  cpu seconds-  step        user:     d.ddd   user+sys:     d.ddd");
  EXPECT_EQ(lines[2], "  cpu seconds-  a label lo  user:     1.500   user+sys:     2.250");
  EXPECT_EQ(lines[3], lines[0]);
}

TEST(FrameTimers, Time4ReplacesByElapsed) {
  // The second start lies one second earlier, so its elapsed time must come out one second longer.
  double t1 = cpu_seconds(), t2 = t1 - 1.0;
  TIME4(t1, t2);
  EXPECT_GE(t1, 0.0);
  EXPECT_GE(t2, 1.0);
  EXPECT_NEAR(t2 - t1, 1.0, 1e-6);
}

TEST(FrameMisc, VersionAndCpuSeconds) {
  int iver = 0;
  GET_VERSION(iver);
  EXPECT_EQ(iver, 10001);
  const double a = cpu_seconds();
  const double b = cpu_seconds();
  EXPECT_GE(a, 0.0);
  EXPECT_GE(b, a);
}

TEST(FrameMisc, Setionum) {
  // Values that differ from the expected ones, so the checks fail if SETIONUM leaves a field
  // alone.
  ioerr.ioerr = 9;
  iout.iout = iout.iout2 = 9;
  SETIONUM();
  EXPECT_EQ(ioerr.ioerr, 0);
  EXPECT_EQ(iout.iout, 6);
  EXPECT_EQ(iout.iout2, 6);
}

}  // namespace
