// The line reader and the item readers of the input syntax: words of a line,
// numbers of a word (against gfortran reading the same words), the section
// finder and the fatal messages of the section parsers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/runtime.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;

// Connects unit u to an existing file for reading.
void connect_input(int u, const std::string& path) {
  // The file must exist before the call, since the status is Old. The unit stays connected until
  // the caller closes it, as Keyfind2ComparesSevenCharacters does with unit 34.
  fio::OpenSpec conn;
  conn.file = path;
  conn.status = fio::Status::Old;
  fio::open(u, conn);
}

// Output file of the test and the lines written to it.
class Reader : public ::testing::Test {
 protected:
  JobDir dir_;
  std::string in_ = (dir_ / "in.txt").string();
  void SetUp() override {
    dir_.connect_output();
    // At level 1 RDLINE does not echo the lines it reads, so out() holds nothing but warnings.
    // EchoAtPrintLevel raises the level to 2 for a single read.
    kwopts.ip(194) = 1;
  }
  void TearDown() override { SETIONUM(); }
  std::vector<std::string> out() { return dir_.lines(); }
  // Unit 33 reads the given text.
  void input(const std::string& text) { dir_.connect_input(33, "in.txt", text); }
  // Runs body in a child that ends through the fatal-error path; returns
  // the message lines.
  template <class F>
  std::vector<std::string> fatal(F body) {
    // The body sees what the test set up before the call, but its own changes to variables stay in
    // the child. A result has to be checked through the returned message lines.
    return dir_.fatal_message(body);
  }
};

// nw can be 41, the mark for more than forty words, while w has 40 slots. The second bound on k
// keeps the loop inside the array in that case.
std::vector<std::string> words_of(const Words80& w, int nw) {
  std::vector<std::string> v;
  for (int k = 1; k <= nw && k <= 40; ++k) v.emplace_back(w(k).trimmed());
  return v;
}

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------
TEST_F(Reader, WordsOfALine) {
  struct Row {
    const char* line;
    // With 0 the words are folded to lower case, with 1 they keep the case of the line.
    int iflag;
    Strings words;
  };
  // Blank, tab, comma and equals sign separate words, and a run of them counts as one separator,
  // so "B,,C==D" has no empty words. Quotes have no meaning to the reader: 'quoted text' comes
  // back as two words with the quote marks still on them.
  const Row rows[] = {
      {"  basis = 6-31G**, igeopt=1", 0, {"basis", "6-31g**", "igeopt", "1"}},
      {"  basis = 6-31G**, igeopt=1", 1, {"basis", "6-31G**", "igeopt", "1"}},
      {"A\tB,,C==D", 0, {"a", "b", "c", "d"}},
      {"'quoted text' \"x y\"", 0, {"'quoted", "text'", "\"x", "y\""}},
      {"&GEN  igeopt 1 $end", 0, {"&gen", "igeopt", "1", "$end"}},
      {"x", 0, {"x"}},
      {"ÄB", 0, {"\xc3\x84" "b"}},  // only A to Z are folded
  };
  // All rows go into one file, so each RDLINE call must use up exactly one line. A call that read
  // too much or too little would put the later rows out of step.
  std::string text;
  for (const Row& r : rows) text += std::string(r.line) + "\n";
  input(text);
  Words80 w;
  for (const Row& r : rows) {
    // Starting from -1 shows that RDLINE sets the count itself, also when it is 0.
    int nw = -1;
    RDLINE(33, w, nw, r.iflag);
    EXPECT_EQ(nw, int(r.words.size())) << r.line;
    EXPECT_EQ(words_of(w, nw), r.words) << r.line;
  }
  // The file is used up here; the end is reported as zero words and without a message.
  int nw = -1;
  RDLINE(33, w, nw, 0);
  EXPECT_EQ(nw, 0);
  EXPECT_TRUE(out().empty());
}

TEST_F(Reader, SlotsBeyondTheLineAreBlank) {
  input("one two three four\nfive six\n\n   \n\t,=\nseven\n");
  // The same w serves all reads on purpose: after the four-word line, slots 3 and 4 still hold
  // "three" and "four" unless the next read blanks them.
  Words80 w;
  int nw = 0;
  RDLINE(33, w, nw, 0);
  ASSERT_EQ(nw, 4);
  RDLINE(33, w, nw, 0);
  ASSERT_EQ(nw, 2);
  EXPECT_EQ(w(2).trimmed(), "six");
  for (int k = 3; k <= 40; ++k) EXPECT_TRUE(w(k).blank()) << "slot " << k << " holds " << w(k).trimmed();
  // Blank lines, also of separators only, are skipped.
  RDLINE(33, w, nw, 0);
  ASSERT_EQ(nw, 1);
  EXPECT_EQ(w(1).trimmed(), "seven");
  EXPECT_TRUE(w(2).blank());
  // The end of the file: no words at all.
  RDLINE(33, w, nw, 0);
  EXPECT_EQ(nw, 0);
  for (int k = 1; k <= 40; ++k) EXPECT_TRUE(w(k).blank()) << "slot " << k;
}

TEST_F(Reader, LongWordsKeepEightyCharacters) {
  // The word is 20 characters longer than a slot. The surplus is dropped and does not start a word
  // of its own, so the count stays 3 and "b" is still word 3.
  const std::string w100(100, 'q');
  input("a " + w100 + " b\n");
  Words80 w;
  int nw = 0;
  RDLINE(33, w, nw, 0);
  ASSERT_EQ(nw, 3);
  EXPECT_EQ(w(2).view(), std::string(80, 'q'));
  EXPECT_EQ(w(3).trimmed(), "b");
}

// n distinct short words (a..z, 0..9, ya, yb, ...), so that 45 of them fit
// in 132 columns.
std::string short_word(int k) {
  // Numbers 1 to 26 give a to z, 27 to 36 give 0 to 9, and from 37 on the words have two letters.
  // Word 40 is "yd" ('a' + 3), which the tests below look for in the last slot.
  if (k <= 26) return std::string(1, char('a' + k - 1));
  if (k <= 36) return std::string(1, char('0' + k - 27));
  return "y" + std::string(1, char('a' + k - 37));
}
std::string numbered_words(int n) {
  std::string s;
  // Forty-five words take 36 + 2 * 9 characters and 44 blanks, 98 columns in all, so the
  // forty-word limit is met well before the limit of 132 columns.
  for (int k = 1; k <= n; ++k) s += (k > 1 ? " " : "") + short_word(k);
  return s;
}

TEST_F(Reader, MoreThanFortyWordsAndLongLines) {
  const std::string cols132 = std::string(127, ' ') + "abcde";  // ends in column 132
  struct Row {
    std::string line;
    // A count of 41 stands for any number above forty: the lines with 41 and with 45 words both
    // give 41, and slot 40 holds "yd" in both cases.
    int nw;
    std::string last;  // the last word stored
    bool warned;
  };
  const Row rows[] = {
      {numbered_words(40), 40, "yd", false},
      {numbered_words(45), 41, "yd", true},
      {numbered_words(41), 41, "yd", true},
      {cols132, 1, "abcde", false},
      {cols132 + "   ", 1, "abcde", false},     // blanks past column 132 are no text
      {cols132 + "fgh", 1, "abcde", true},      // the word is cut at column 132
      {cols132 + "  xyz", 1, "abcde", true},
      {std::string(140, ' ') + "lost", 0, "", true},  // nothing in the 132 columns: a blank line
  };
  std::string text;
  for (const Row& r : rows) text += r.line + "\n";
  text += "next line\n";
  input(text);
  Words80 w;
  std::size_t warnings = 0;
  for (const Row& r : rows) {
    // The row with 140 blanks has no word inside the 132 columns. RDLINE warns about the text it
    // drops, treats the line as blank and goes on to "next line", so no call of its own belongs to
    // this row.
    if (r.nw == 0) continue;  // read together with the line after it
    int nw = 0;
    RDLINE(33, w, nw, 0);
    EXPECT_EQ(nw, r.nw) << r.line.substr(0, 40);
    // With a count of 41 the last word stored is in slot 40, as there is no slot 41.
    EXPECT_EQ(w(nw > 40 ? 40 : nw).trimmed(), r.last);
    const std::vector<std::string> lines = out();
    // The output file grows from read to read, so its length is compared with a running total and
    // the newest warning is the last line.
    if (r.warned) ++warnings;
    ASSERT_EQ(lines.size(), warnings) << r.line.substr(0, 40);
    if (r.warned) {
      EXPECT_EQ(lines.back().rfind(" Warning: input line with ", 0), 0u) << lines.back();
      EXPECT_NE(lines.back().find("the rest is ignored"), std::string::npos) << lines.back();
    }
  }
  int nw = 0;
  RDLINE(33, w, nw, 0);
  EXPECT_EQ(nw, 2);
  EXPECT_EQ(w(1).trimmed(), "next");
  // Four rows of the loop warned; the read that passed over the 140 blanks adds the fifth warning.
  EXPECT_EQ(out().size(), warnings + 1);
  const std::vector<std::string> lines = out();
  EXPECT_EQ(lines[1], " Warning: input line with more than 40 words; the rest is ignored: \"" +
                          std::string(trim_right(numbered_words(45).substr(0, 40))) + "\"");
  EXPECT_NE(lines[3].find("text past column 132"), std::string::npos);
  // Read again, the same lines are not reported again.
  fio::rewind(33);
  // The loop reads up to the end of the file, where the count is 0. Five lines are over a limit
  // again, yet the number of warnings does not change.
  do RDLINE(33, w, nw, 0);
  while (nw > 0);
  EXPECT_EQ(out().size(), warnings + 1);
}

TEST_F(Reader, EchoAtPrintLevel) {
  // The line has 14 + 70 + 5 = 89 columns, so the echo loses the last nine, among them " tail",
  // while the reader still finds that word as the fourth.
  const std::string line = "GEOMETRY Line " + std::string(70, 'x') + " tail";
  input(line + "\n");
  kwopts.ip(194) = 2;
  Words80 w;
  int nw = 0;
  RDLINE(33, w, nw, 0);
  kwopts.ip(194) = 1;
  EXPECT_EQ(nw, 4);
  const std::vector<std::string> lines = out();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], line.substr(0, 80));  // as read, before folding
}

TEST_F(Reader, ReadErrorIsFatal) {
  fio::OpenSpec conn;
  conn.file = in_;
  // RDLINE does a formatted read, which fails on a unit connected as unformatted. The open is
  // inside the child, so unit 33 of the parent is not touched.
  conn.form = fio::Form::Unformatted;
  conn.status = fio::Status::Replace;
  const std::vector<std::string> msg = fatal([&] {
    fio::open(33, conn);
    Words80 w;
    int nw = 0;
    RDLINE(33, w, nw, 0);
  });
  ASSERT_EQ(msg.size(), 1u);
  const std::string text = " Error reading from unit 33 in subr rdline";
  // The message is filled with blanks to 81 characters, and the comparison covers that padding
  // too.
  EXPECT_EQ(msg[0], text + std::string(81 - text.size(), ' '));
}

TEST_F(Reader, Rdline2SplitsRanges) {
  input("Atoms 1-5, 7-9 x-1 -3 a1-2\n\n2--3\n");
  Words80 w;
  int nw = 0;
  RDLINE2(33, w, nw, 0);
  // RDLINE2 splits before a dash that follows a digit, and the dash stays with the second part:
  // "1-5" becomes "1" and "-5", so the end of a range looks like a negative number. In "x-1" the
  // dash follows a letter and the word stays whole; "a1-2" is split because of the 1.
  EXPECT_EQ(words_of(w, nw), (Strings{"atoms", "1", "-5", "7", "-9", "x-1", "-3", "a1", "-2"}));
  RDLINE2(33, w, nw, 1);
  // The blank line is skipped as in RDLINE. In "2--3" the split comes at the first dash; the
  // second one follows a dash, not a digit, so "--3" stays together.
  EXPECT_EQ(words_of(w, nw), (Strings{"2", "--3"}));
  EXPECT_TRUE(w(3).blank());
  RDLINE2(33, w, nw, 0);
  EXPECT_EQ(nw, 0);
}

// ---------------------------------------------------------------------------
TEST_F(Reader, CutlineWidths) {
  FArray<FixedStr<256>, 40> w;
  int nw = 0;
  const std::string w256(256, 'z');
  const std::string line = "DIR: " + w256 + " /scratch";
  // The line is 270 characters long, less than the 500 given, and the scan ends with the text. A
  // word of exactly 256 characters still fits its slot.
  CUTLINE(line, 500, w, 256, nw);
  EXPECT_EQ(nw, 3);
  EXPECT_EQ(w(2).view(), w256);
  EXPECT_EQ(w(3).trimmed(), "/scratch");
  // Only the first n characters are cut.
  CUTLINE("abc def", 5, w, 256, nw);
  EXPECT_EQ(nw, 2);
  EXPECT_EQ(w(2).trimmed(), "d");
  // Words of wlen characters in wider slots.
  CUTLINE("abcdefgh", 8, w, 3, nw);
  EXPECT_EQ(nw, 1);
  EXPECT_EQ(w(1).trimmed(), "abc");
  // A 41st word stops the scan; the slots hold the first 40.
  Words80 w80;
  // The count stops at 41 although fifty words are given, the same mark for too many words that
  // RDLINE returns.
  CUTLINE(numbered_words(50), 500, w80, 80, nw);
  EXPECT_EQ(nw, 41);
  EXPECT_EQ(w80(40).trimmed(), "yd");
}

TEST_F(Reader, OverlongWordIsFatal) {
  // One character more than the longest word that CutlineWidths accepts. The second message line
  // repeats the input line after one blank.
  const std::string line = "JOB: " + std::string(257, 'y');
  const std::vector<std::string> msg = fatal([&] {
    FArray<FixedStr<256>, 40> w;
    int nw = 0;
    CUTLINE(line, 500, w, 256, nw);
  });
  ASSERT_EQ(msg.size(), 2u);
  EXPECT_EQ(msg[0], "  error in cutline: overlong word on following line");
  EXPECT_EQ(msg[1], " " + line);
}

// ---------------------------------------------------------------------------
// Number readers against gfortran.

std::string hex(double x) {
  std::uint64_t b;
  // The doubles are compared by their bits, so a difference in the last place or between 0.0 and
  // -0.0 shows, as it would not in rounded decimals; 1.0 gives 3FF0000000000000. Copying the bytes
  // avoids reading a double through an integer pointer.
  std::memcpy(&b, &x, 8);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(b));
  return buf;
}

std::string unescape(const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash followed by t becomes a tab. Other backslashes, one at the end of the text
    // included, are copied as they are.
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 't') {
      r.push_back('\t');
      ++i;
    } else {
      r.push_back(s[i]);
    }
  }
  return r;
}

// Runs f in a child process with the output unit on the file `out` of dir;
// returns the child's exit code and what f returned (empty when it did not
// return).
template <class F>
std::pair<int, std::string> in_child(JobDir& dir, const std::string& out, F f) {
  // The pipe carries the result of f and the exit code tells how the child ended. When f ends the
  // process itself, nothing is written and the string comes back empty.
  int fd[2];
  if (pipe(fd) != 0) return {-1, ""};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    // The log unit is the console's standard error: keep it quiet.
    if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), 2);
    dir.connect_output(out);
    const std::string s = f();
    // Code 98 keeps a failed write apart from 0, a normal return, and from 1, which the caller
    // takes as the fatal path.
    if (write(fd[1], s.data(), s.size()) < 0) _exit(98);
    // _exit runs no exit handlers and flushes no buffers, so the output units are flushed by hand
    // first. A plain exit would also run the cleanup that the child inherited from the test
    // process.
    fio::flush_all();
    _exit(0);
  }
  // The parent has to close its copy of the write end, or the read loop below would never see the
  // end of the pipe.
  close(fd[1]);
  std::string got;
  char buf[256];
  // The pipe is emptied before waiting for the child, since a child blocked on a full pipe would
  // never end.
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) got.append(buf, std::size_t(n));
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code; it is given as -1 and shows up as "crashed" in
  // the row.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, got};
}

TEST_F(Reader, NumberReadersAgreeWithGfortran) {
  const fs::path oracle = bin_dir() / "reader_oracle";
  const fs::path cases = source_dir() / "tests/oracle/reader_cases.txt";
  ASSERT_TRUE(fs::exists(oracle)) << oracle;
  ASSERT_TRUE(fs::exists(cases)) << cases;
  const std::string expect_path = (dir_ / "gfortran.txt").string();
  // The gfortran program reads the same case file and writes one row per case, in the layout built
  // below. The rows are compared as text, so the spacing counts too.
  ASSERT_EQ(std::system((oracle.string() + " " + cases.string() + " " + expect_path).c_str()), 0);
  const std::vector<std::string> expect = read_lines(expect_path);

  const std::string child_out = (dir_ / "child.txt").string();
  std::vector<std::string> got;
  std::ifstream in(cases);
  int ncase = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // A case is a start column, a bar, the text and a closing bar. Searching from both ends lets
    // the text hold bars of its own and keeps its trailing blanks: "3|ab 12 |" gives start 3 and
    // the text "ab 12 ".
    const std::size_t p1 = line.find('|'), p2 = line.rfind('|');
    if (p1 == std::string::npos || p2 <= p1) continue;
    // Without a number before the first bar the scan starts at column 1.
    const int istart = p1 > 0 ? std::stoi(line.substr(0, p1)) : 1;
    std::string text = unescape(line.substr(p1 + 1, p2 - p1 - 1));
    if (text.empty()) text = " ";
    ++ncase;
    std::string row = std::to_string(ncase) + " R";

    const FixedStr<80> word(text);
    // GETREAL ends the run on a bad word, so it is tried in a child; the value comes back as its
    // bits.
    auto [rc, val] = in_child(dir_, "child.txt", [&] {
      double x = -1.0;
      GETREAL(word, x);
      return hex(x);
    });
    row += rc == 0 ? " ok " + val : (rc == 1 ? " error" : " crashed");
    if (rc == 1) {
      // The file is read here, before the GETINT child below connects its output to the same name.
      const std::vector<std::string> msg = message_lines(read_lines(child_out));
      EXPECT_EQ(msg, (Strings{"  Error while reading input.", "  Expected the following to be a real number:",
                              std::string(word.view())}))
          << text;
    }

    std::tie(rc, val) = in_child(dir_, "child.txt", [&] {
      int v = -1;
      GETINT(text, v, istart);
      return std::to_string(v);
    });
    row += " I";
    row += rc == 0 ? " ok " + val : (rc == 1 ? " error" : " crashed");
    if (rc == 1) {
      // The message quotes the text from the start column on, counted from 1. A start beyond the
      // end leaves nothing to quote, and the test on the length keeps substr from throwing.
      const std::string rest = std::size_t(istart) <= text.size() ? text.substr(std::size_t(istart - 1)) : "";
      const std::vector<std::string> msg = message_lines(read_lines(child_out));
      EXPECT_EQ(msg, (Strings{"  Expected the following to be an integer:", "   \"" + rest + "\""})) << text;
    }

    double x = -1.0;
    int ierr = -1;
    // GETREAL2 and GETINT2 report through ierr and return, so they need no child. The row also
    // holds the value after an error, so what they leave in x and v must match as well.
    GETREAL2(text, x, ierr);
    row += std::string(" R2") + (ierr == 0 ? " ok   " : " error") + " " + hex(x);
    int v = -1;
    GETINT2(text, v, istart, ierr);
    row += std::string(" I2") + (ierr == 0 ? " ok   " : " error") + " " + std::to_string(v);
    got.push_back(row);
  }
  // The sizes must agree before the loop indexes expect with the positions of got.
  ASSERT_EQ(got.size(), expect.size());
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], expect[k]);
}

// A token that begins with a tab runs to the next blank or tab after it.
TEST_F(Reader, GetintTokenStartingWithATab) {
  const std::vector<std::string> msg = fatal([] {
    int v = 0;
    GETINT("\t5", v, 1);
  });
  EXPECT_EQ(msg, (Strings{"  Expected the following to be an integer:", "   \"\t5\""}));
  int v = 0;
  // A tab after the first character ends the token, so 12 is read and the 5 is ignored.
  GETINT("12\t5", v, 1);
  EXPECT_EQ(v, 12);
}

// Spellings that gfortran reads but the input syntax refuses, and the
// examples of the reader's description.
TEST_F(Reader, GetrealExamplesAndRefusals) {
  struct Row {
    const char* word;
    double x;
  };
  // A blank inside the word is skipped, so "1 5" is read as 15.
  for (const Row& r : {Row{"5", 5.0}, Row{"1.5d-2", 0.015}, Row{"-2.5E3", -2500.0}, Row{"1 5", 15.0}}) {
    double x = 0.0;
    GETREAL(r.word, x);
    EXPECT_EQ(x, r.x) << r.word;
  }
  // Refused are names for infinity and not-a-number, hexadecimal, an exponent without digits
  // before it, and two signs in a row.
  for (const char* word : {"inf", "-Infinity", "nan", "NaN(1)", "0x1p3", "e5", ".e5", "d-3", "--1", "+-1"}) {
    const std::vector<std::string> msg = fatal([&] {
      double x = 0.0;
      GETREAL(FixedStr<80>(word), x);
    });
    ASSERT_EQ(msg.size(), 3u) << word;
    EXPECT_EQ(msg[1], "  Expected the following to be a real number:");
    // The word is printed at its full width of 80 characters, trailing blanks included.
    EXPECT_EQ(msg[2], std::string(FixedStr<80>(word).view()));
  }
}

// ---------------------------------------------------------------------------
class Sections : public Reader {
 protected:
  // The text has openings with $ and with &, one that is the second word of its line, a name
  // longer than 16 characters, and one on the last line with nothing after it.
  void SetUp() override {
    Reader::SetUp();
    dir_.connect_input(punit::iogeo, "in.txt",
                       "JOB: test\n"
                       "$GEN basis 6-31G** $end\n"
                       "\n"
                       "&zmat  \n"
                       "C1\n"
                       "&\n"
                       "x &Guessfile-long-name\n"
                       "&hess17 3\n"
                       "&orbman\n");
  }
  void TearDown() override {
    fio::close(12);
    Reader::TearDown();
  }
};

TEST_F(Sections, KeyfindPositionsAfterTheOpeningLine) {
  struct Row {
    const char* name;
    int iflag;
    // The number of the word that matched, 0 when there is none. "$GEN basis 6-31G** $end" has
    // "$end" as word 4.
    int ipos;
    const char* first;   // word 1 of the line found
    const char* after;   // word 1 of the next line
  };
  // Whole names are compared after the delimiter, within 16 characters: "hess" does not match
  // "&hess17", nor "guessfile" the longer name. The case of the name given does not count.
  const Row rows[] = {
      {"gen", 1, 1, "$GEN", "&zmat"},
      {"GEN  ", 0, 1, "$gen", "&zmat"},
      {"end", 0, 4, "$gen", "&zmat"},  // a closing delimiter matches as well
      {"zmat", 0, 1, "&zmat", "c1"},
      {"guessfile-long-n", 0, 2, "x", "&hess17"},  // 16 characters compared
      {"guessfile-long-name", 0, 2, "x", "&hess17"},
      {"guessfile", 0, 0, "", ""},
      {"hess", 0, 0, "", ""},
      {"orbman", 0, 1, "&orbman", ""},
      {"nbo", 0, 0, "", ""},
  };
  for (const Row& r : rows) {
    Words80 w;
    int ipos = -1, nw = -1;
    // The rows are not in file order, and "gen" is found again after later lines were read, so
    // each call searches from the top of the file.
    KEYFIND(w, r.name, ipos, nw, r.iflag);
    EXPECT_EQ(ipos, r.ipos) << r.name;
    EXPECT_EQ(w(1).trimmed(), r.first) << r.name;
    if (ipos == 0) {
      EXPECT_EQ(nw, 0);
      continue;
    }
    // The unit stands just behind the opening line, where the parser of a section goes on reading.
    // For "orbman" no line follows, so word 1 is blank.
    RDLINE(12, w, nw, 0);
    EXPECT_EQ(w(1).trimmed(), r.after) << r.name;
  }
}

TEST_F(Sections, Keyfind2ComparesSevenCharacters) {
  // The file is taken off unit 12 before it is connected to unit 34, so it is on one unit at a
  // time; at the end unit 12 gets it back for TearDown.
  fio::close(12);
  connect_input(34, in_);
  struct Row {
    const char* name;
    int ipos;
  };
  // Seven characters are enough for a match here, so "guessfi" finds the long name. The name in
  // the file may be "$GEN", but the name passed in must be in lower case: "GEN" finds nothing.
  for (const Row& r : {Row{"gen    ", 1}, Row{"hess17 ", 1}, Row{"guessfi", 2}, Row{"hess   ", 0}, Row{"GEN    ", 0}}) {
    Words80 w;
    int ipos = -1, nw = -1;
    KEYFIND2(w, r.name, ipos, nw, 1, 34);
    EXPECT_EQ(ipos, r.ipos) << r.name;
  }
  fio::close(34);
  connect_input(12, in_);
}

TEST_F(Reader, BadkeyAndBadlistMessages) {
  Words80 w;
  // The word has 61 characters and the message shows 40 of them, 11 + 29. It keeps its case, and
  // blanks after the section name are dropped.
  w(3) = "NotAKeyword" + std::string(50, 'x');
  std::vector<std::string> msg = fatal([&] { BADKEY(w, 3, "gen     "); });
  EXPECT_EQ(msg, (Strings{"  'NotAKeyword" + std::string(29, 'x') + "' is not a valid keyword for the &gen section"}));
  w(1) = "igeop";
  msg = fatal([&] { BADKEY(w, 1, "gen"); });
  EXPECT_EQ(msg, (Strings{"  'igeop' is not a valid keyword for the &gen section"}));
  msg = fatal([] { BADLIST("atomic   "); });
  EXPECT_EQ(msg, (Strings{" The &atomic section of the input file is incomplete.",
                          " A blank line was encountered before the terminating $ or &."}));
}

}  // namespace
