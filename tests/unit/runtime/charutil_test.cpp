// Text routines on fixed-length fields, the number readers, the joiners and
// the element-symbol lookup.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/runtime.hpp"
#include "main/runtime/charutil.hpp"
#include "main/runtime/elements.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

// Connects the output unit to a fresh file of a folder of its own for the
// lifetime of the object.
class OutputCapture {
 public:
  OutputCapture() { dir_.connect_output(); }
  std::vector<std::string> lines() { return dir_.lines(); }

 private:
  JobDir dir_;
};

// The text is taken by value, so f folds a private copy in place and the caller's row stays usable
// for the next call. The field length is the string's own size, which is what an n of 99 is held
// against.
std::string fold(std::string s, void (*f)(TextRef, int), int n) {
  f(TextRef(s.data(), s.size()), n);
  return s;
}

// ---------------------------------------------------------------------------
TEST(CharutilCaseFolding, FirstNCharacters) {
  struct Row {
    const char* text;
    int n;
    const char* lower;
    const char* upper;
  };
  // An n of zero or less folds nothing. The row with punctuation holds the ASCII neighbours of
  // both letter ranges, @ and [ around A to Z, ` and { around a to z, so a range that is off by
  // one shows up.
  const Row rows[] = {
      {"AbC dE", 6, "abc de", "ABC DE"},
      {"AbC dE", 2, "abC dE", "ABC dE"},
      {"AbC dE", 0, "AbC dE", "AbC dE"},
      {"AbC dE", -3, "AbC dE", "AbC dE"},
      {"AbC dE", 99, "abc de", "ABC DE"},  // never past the field
      {"Z@[`a{z09_", 10, "z@[`a{z09_", "Z@[`A{Z09_"},
      {"", 5, "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(fold(r.text, LOWCASE, r.n), r.lower) << r.text << " n=" << r.n;
    EXPECT_EQ(fold(r.text, UPCASE, r.n), r.upper) << r.text << " n=" << r.n;
  }
}

TEST(CharutilCaseFolding, WholeFieldUpToLastNonBlank) {
  // The tab is not a blank, so it counts as the last non-blank of the field. It and the blanks on
  // either side must come through both calls unchanged, and the second call starts from the
  // lowered text.
  std::string s = " MiXeD Case\t ";
  LOWERCASE(TextRef(s.data(), s.size()));
  EXPECT_EQ(s, " mixed case\t ");
  UPPERCASE(TextRef(s.data(), s.size()));
  EXPECT_EQ(s, " MIXED CASE\t ");
}

// ---------------------------------------------------------------------------
TEST(CharutilBlankPositions, LastFirstAndFirstBlank) {
  struct Row {
    std::string text;
    // Positions count from 1, and 0 means there is none. For "ab  " the last non-blank is at 2,
    // the first at 1 and the first blank at 3.
    int last, first, blank;
  };
  // For the blank position a tab counts only if a blank follows it somewhere: "ab\tc d" gives 3,
  // the tab, while "ab\tcd" gives 0. The last row passes its length explicitly because a plain
  // literal would end at the NUL, which counts as a non-blank.
  const Row rows[] = {
      {"    ", 0, 0, 1},
      {"", 0, 0, 0},
      {"ab  ", 2, 1, 3},
      {"ab cd", 5, 1, 3},
      {"ab\tc d", 6, 1, 3},   // a tab before the first blank
      {"ab c\td", 6, 1, 3},   // a tab after it does not count
      {"abcdef", 6, 1, 0},
      {"ab\tcd", 5, 1, 0},    // a tab but no blank
      {"  x", 3, 3, 1},
      {"x\t", 2, 1, 0},       // only the blank is blank
      {std::string("a\0 ", 3), 2, 1, 3},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(LNBLNK(r.text), r.last) << '"' << r.text << '"';
    EXPECT_EQ(INBLNK(r.text), r.first) << '"' << r.text << '"';
    EXPECT_EQ(IBLNK(r.text), r.blank) << '"' << r.text << '"';
  }
}

TEST(CharutilBlankPositions, ClenCountsOnlyTheFirstN) {
  struct Row {
    const char* text;
    int n, len;
  };
  // The length is that of the first n characters without their trailing blanks. With n = 4 the
  // fourth character of "abc de  " is a blank, so the answer is 3; with n = 50 the field's end
  // limits the search and the answer is 6.
  const Row rows[] = {
      {"abc de  ", 8, 6}, {"abc de  ", 5, 5}, {"abc de  ", 4, 3}, {"abc de  ", 3, 3},
      {"abc de  ", 0, 0}, {"abc de  ", -1, 0}, {"abc de  ", 50, 6}, {"        ", 8, 0},
  };
  for (const Row& r : rows) {
    // No row expects -1, so a routine that leaves its result unset fails.
    int len = -1, len1 = -1;
    CLEN(r.text, r.n, len);
    CLEN1(r.text, r.n, len1);
    EXPECT_EQ(len, r.len) << r.text << " n=" << r.n;
    EXPECT_EQ(len1, r.len) << r.text << " n=" << r.n;
  }
}

// ---------------------------------------------------------------------------
struct Words {
  int nw;
  std::vector<std::string> words;
  // Both ends are 1-based and inclusive, so a one-character word has equal start and end.
  std::vector<int> starts, ends;
};

Words cut(std::string_view line, int maxw) {
  // Fifty slots bound the maxw a caller may pass; the tests here go up to 40.
  int is[50], ie[50];
  // The filler -7 is no valid position. If nw counted a word whose slot was not set, the substr
  // below would get a huge offset and throw instead of returning plausible text.
  for (int k = 0; k < 50; ++k) is[k] = ie[k] = -7;
  Words w;
  CUTLINE2(line, maxw, View1<int>(is, 50), View1<int>(ie, 50), w.nw);
  for (int k = 0; k < w.nw; ++k) {
    w.starts.push_back(is[k]);
    w.ends.push_back(ie[k]);
    // Converts inclusive 1-based ends to offset and length: the b of "a=1, b = 2" has start and
    // end 6, which gives substr(5, 1).
    w.words.emplace_back(line.substr(std::size_t(is[k] - 1), std::size_t(ie[k] - is[k] + 1)));
  }
  return w;
}

TEST(CharutilCutline2, WordsBetweenSeparators) {
  struct Row {
    std::string line;
    int maxw;
    std::vector<std::string> words;
  };
  // Blanks, tabs, commas and equals signs separate words, and a run of them yields no empty word.
  // Words past maxw are dropped without an error, and a maxw of zero or less gives none.
  const Row rows[] = {
      {"a=1, b = 2", 40, {"a", "1", "b", "2"}},
      {"a=1, b = 2", 3, {"a", "1", "b"}},
      {"a=1, b = 2", 1, {"a"}},
      {"a=1, b = 2", 0, {}},
      {"a=1, b = 2", -1, {}},
      {"", 40, {}},
      {"      ", 40, {}},
      {",,==  ,", 40, {}},
      {"  basis\t6-31g** ,  x=y  ", 40, {"basis", "6-31g**", "x", "y"}},
      {"last\t", 40, {"last"}},
      {"one", 40, {"one"}},
  };
  for (const Row& r : rows) {
    const Words w = cut(r.line, r.maxw);
    EXPECT_EQ(w.nw, int(r.words.size())) << '"' << r.line << "\" maxw=" << r.maxw;
    EXPECT_EQ(w.words, r.words) << '"' << r.line << "\" maxw=" << r.maxw;
  }
}

TEST(CharutilCutline2, PositionsAreOneBased) {
  const Words w = cut("a=1, b = 2", 40);
  EXPECT_EQ(w.starts, (std::vector<int>{1, 3, 6, 10}));
  EXPECT_EQ(w.ends, (std::vector<int>{1, 3, 6, 10}));
  // The closing tab is left out of the last word, so cde ends at 8 although the line has 9
  // characters.
  const Words t = cut(" ab  cde\t", 40);
  EXPECT_EQ(t.starts, (std::vector<int>{2, 6}));
  EXPECT_EQ(t.ends, (std::vector<int>{3, 8}));
}

// ---------------------------------------------------------------------------
// Expected values are those of a gfortran internal read with the same
// "(dN.0)" or "(iN)" descriptor.
TEST(CharutilGetreal2, Tokens) {
  struct Row {
    std::string text;
    double x;
    int ierr;
  };
  const Row rows[] = {
      {"  1.5e-3 x", 1.5e-3, 0},
      {"7", 7.0, 0},
      {"42  ", 42.0, 0},
      {"-2.5d2", -250.0, 0},
      {"+.5", 0.5, 0},
      {".25E+1", 2.5, 0},
      {"1.0+05", 1.0e5, 0},  // exponent without a letter
      {"3.\t9 ", 3.0, 0},    // the tab before the first blank ends the token
      {"\t5 x", 0.0, 1},     // a tab first, then a blank: the token is empty
      {"\t 5", 0.0, 1},
      {"\t", 0.0, 1},        // a tab and nothing else: no blank ends it
      {"12345678901", 12345678901.0, 0},
      {"0.1", 0.1, 0},
      {"abc", 0.0, 1},
      {"e5", 0.0, 1},
      {"", 0.0, 1},
      {"     ", 0.0, 1},
      {"1.5x", 0.0, 1},
      {"1.2.3", 0.0, 1},
      {"1e", 0.0, 1},
      {".", 0.0, 0},  // gfortran reads a lone point or sign as 0
      {"+", 0.0, 0},
      {"inf", 0.0, 1},
      {"nan", 0.0, 1},
      {"0x10", 0.0, 1},
  };
  // The trace level is global state. It is set to 0 here because this test connects no output unit
  // for trace lines.
  kwopts.ip(70) = 0;
  for (const Row& r : rows) {
    // Refused rows expect 0.0, not -99, so the reader has to clear x on failure as well as set
    // ierr.
    double x = -99.0;
    int ierr = -99;
    GETREAL2(r.text, x, ierr);
    EXPECT_EQ(ierr, r.ierr) << '"' << r.text << '"';
    // The comparison is exact on purpose: the value read must be the same double the compiler
    // makes of the literal.
    EXPECT_EQ(x, r.x) << '"' << r.text << '"';
  }
}

TEST(CharutilGetreal2, TokensOfUpTo99Characters) {
  double x = -1;
  int ierr = -1;
  // A 1 and 98 zeros make 99 characters, the longest token accepted. One more zero is refused, and
  // since x then still holds 1e98, the 0.0 shows that it was reset.
  const std::string t99 = "1" + std::string(98, '0');
  GETREAL2(t99, x, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(x, 1e98);
  GETREAL2(t99 + "0", x, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(x, 0.0);
}

TEST(CharutilGetreal2, TraceLineAtLevel3) {
  OutputCapture out;
  double x;
  int ierr;
  // Level 2 must print nothing; the first expected line comes from the repeat of the same call at
  // level 3.
  kwopts.ip(70) = 2;
  GETREAL2("  1.5e-3 x", x, ierr);
  kwopts.ip(70) = 3;
  GETREAL2("  1.5e-3 x", x, ierr);
  GETREAL2("12345678901", x, ierr);
  GETREAL2("word", x, ierr);  // refused before a format is built
  // Puts the global level back so that later tests run without trace lines.
  kwopts.ip(70) = 0;
  // The width in the format is the token's length, 6 for 1.5e-3 and 11 for the digits, while the
  // text shown is the whole field with its leading blanks.
  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "getreal2: ch,form = \"  1.5e-3 x\"  \"(d6.0)\"",
                             "getreal2: ch,form = \"12345678901\"  \"(d11.0)\"",
                         }));
}

TEST(CharutilGetint2, Tokens) {
  struct Row {
    std::string text;
    int istart;
    int ival, ierr;
  };
  // Reading starts exactly at the 1-based istart, even inside a word: "12 34" from 2 gives 2. Nine
  // characters is the longest token taken, and a refused one leaves 0 in ival.
  const Row rows[] = {
      {"12 34", 3, 34, 0},
      {"12 34", 1, 12, 0},
      {"12 34", 2, 2, 0},
      {"  -7 ", 1, -7, 0},
      {"+5", 1, 5, 0},
      {"123456789", 1, 123456789, 0},
      {"12\t3", 1, 12, 0},
      {"ab12", 3, 12, 0},
      {"s  ", 2, 0, 0},   // a field of blanks reads as 0
      {"abc", 9, 0, 0},   // so does a start past the end
      {"1.5", 1, 0, 1},
      {"abc", 1, 0, 1},
      {"1234567890", 1, 0, 1},  // ten characters: too long for "(iN)"
      {"12-", 1, 0, 1},
      {"0x1", 1, 0, 1},
      {"\t5", 1, 0, 1},  // a leading tab belongs to the token: gfortran's (i2) refuses it
  };
  // Refused tokens write error lines to the output unit, so it must be connected before the loop
  // runs.
  OutputCapture out;
  for (const Row& r : rows) {
    int ival = -99, ierr = -99;
    GETINT2(r.text, ival, r.istart, ierr);
    EXPECT_EQ(ierr, r.ierr) << '"' << r.text << "\" from " << r.istart;
    EXPECT_EQ(ival, r.ival) << '"' << r.text << "\" from " << r.istart;
  }
}

TEST(CharutilGetint2, ErrorLinesShowTheTextFromIstart) {
  OutputCapture out;
  int ival = -1, ierr = -1;
  // The token from position 2 is the equals sign, which is no integer. The message quotes
  // everything from there to the end of the field, trailing blanks included.
  GETINT2("n= 1.5  ", ival, 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ival, 0);
  // A good token adds no line, so the two lines of the failed call are all that is expected.
  GETINT2("7", ival, 1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "  Expected the following to be an integer:",
                             "   \"= 1.5  \"",
                         }));
}

// ---------------------------------------------------------------------------
std::string add(std::string str, int n, std::string_view text, int tlen) {
  // The routine edits the copy in place and cannot lengthen it, so the result has the size of str,
  // padding included.
  ADDSTRG(TextRef(str.data(), str.size()), n, text, tlen);
  return str;
}
std::string chg(int k, std::string str, int n, std::string_view text, int tlen) {
  CHGSTRG(k, TextRef(str.data(), str.size()), n, text, tlen);
  return str;
}

TEST(CharutilAddstrg, AppendsBehindTheLastNonBlank) {
  struct Row {
    const char* str;
    int n;
    const char* text;
    int tlen;
    const char* result;
  };
  // Blanks inside str stay: in "ab  x   " the last non-blank is at 5, so the + goes to 6. Trailing
  // blanks of a longer text are not counted, which is why a blank text fits even a full field.
  const Row rows[] = {
      {"abc     ", 8, "de  ", 4, "abcde   "},
      {"        ", 8, "de", 2, "de      "},
      {"ab      ", 4, "cd", 2, "abcd    "},
      {"abcd    ", 8, "    ", 4, "abcd    "},  // a longer blank text adds nothing
      {"abcd", 4, "   ", 3, "abcd"},
      {"abcd", 4, "xyz", 0, "abcd"},
      {"ab  x   ", 8, "+", 1, "ab  x+  "},
      {"ab c    ", 8, "d e ", 4, "ab cd e "},
      {"abc     ", 8, "defg", 2, "abcde   "},  // only text(1..tlen)
  };
  for (const Row& r : rows)
    EXPECT_EQ(add(r.str, r.n, r.text, r.tlen), r.result) << r.str << " + " << r.text;
}

TEST(CharutilChgstrg, WritesFromPositionKPlusOne) {
  // k is the number of leading characters kept, so k = 2 puts X at position 3.
  EXPECT_EQ(chg(2, "abcdef  ", 8, "XY", 2), "abXYef  ");
  // The trailing blanks of the text are dropped first: 6 + 2 = 8 just fits, where 6 + 4 would not.
  EXPECT_EQ(chg(6, "abcdef  ", 8, "XY  ", 4), "abcdefXY");
  // A single blank is written as a real character, whereas the three blanks in the next check
  // change nothing.
  EXPECT_EQ(chg(1, "abcdef  ", 8, " ", 1), "a cdef  ");
  EXPECT_EQ(chg(3, "abcdef  ", 8, "   ", 3), "abcdef  ");
}

// The fatal messages go to the output file; the child connects it to a file
// that the parent reads after the child has ended.
class CharutilJoinDeathTest : public ::testing::Test {
 protected:
  // Called inside the EXPECT_EXIT statement, so it is the child process whose output unit gets
  // connected.
  void connect() { dir_.connect_output(); }
  bool has_line(const std::string& l) {
    for (const std::string& x : read_lines(dir_ / "out"))
      if (x == l) return true;
    return false;
  }
  JobDir dir_;
};

TEST_F(CharutilJoinDeathTest, AddstrgPastTheField) {
  struct Row {
    const char* str;
    int n;
    const char* text;
    int tlen;
    // The length the joined text would need, which the message reports: last non-blank of
    // str(1..n) plus length of the text. For "abcdef  " and "xyz" it is 6 + 3 = 9, one more than n
    // = 8.
    int need;
  };
  const Row rows[] = {
      {"abcdef  ", 8, "xyz", 3, 9},
      {"abcd", 4, " ", 1, 5},         // a one-character blank counts
      {"abcdefgh", 4, "x", 1, 5},     // only str(1..n) is looked at
      {"ab      ", 4, "cde", 3, 5},
      {"ab", 9, "cd", 2, 4},          // never past the field itself
  };
  for (const Row& r : rows) {
    EXPECT_EXIT(
        {
          connect();
          add(r.str, r.n, r.text, r.tlen);
        },
        ::testing::ExitedWithCode(1), "")
        << r.str << " + " << r.text;
    // The number is right-justified in 12 columns, so a 9 follows 11 blanks. The whole line has to
    // match.
    std::ostringstream want;
    want << "  Error in addstrg " << std::string(12 - std::to_string(r.need).size(), ' ') << r.need;
    EXPECT_TRUE(has_line(want.str())) << want.str();
  }
}

TEST_F(CharutilJoinDeathTest, ChgstrgBadPosition) {
  struct Row {
    int k;
    const char* text;
    int value;
  };
  // A k below 1 is reported as it stands. Otherwise the value is the end position that does not
  // fit in 8: 7 + 2 = 9, and 8 + 1 = 9 for the single blank.
  const Row rows[] = {{0, "xy", 0}, {-3, "xy", -3}, {7, "xy", 9}, {8, " ", 9}};
  for (const Row& r : rows) {
    EXPECT_EXIT(
        {
          connect();
          chg(r.k, "abcdef  ", 8, r.text, int(std::string_view(r.text).size()));
        },
        ::testing::ExitedWithCode(1), "")
        << "k=" << r.k;
    const std::string v = std::to_string(r.value);
    EXPECT_TRUE(has_line("  Error in chgstrg " + std::string(12 - v.size(), ' ') + v)) << "k=" << r.k;
  }
}

// ---------------------------------------------------------------------------
TEST(CharutilElements, TablesAgree) {
  std::set<std::string_view> seen;
  for (int z = 0; z <= kLastElement; ++z) {
    // Fatal for the test on a mismatch, because the next lines index the first character.
    ASSERT_EQ(element_cap[z].size(), 2u);
    std::string low(element_cap[z]);
    // Only the first letter is lowered; the second must already be lower case or a blank in the
    // capitalised table.
    low[0] = char(std::tolower(low[0]));
    EXPECT_EQ(element_low[z], low) << z;
    EXPECT_TRUE(seen.insert(element_low[z]).second) << "duplicate " << element_low[z];
  }
  // Textbook atomic numbers.
  EXPECT_EQ(element_cap[0], "X ");
  EXPECT_EQ(element_cap[1], "H ");
  EXPECT_EQ(element_cap[6], "C ");
  EXPECT_EQ(element_cap[26], "Fe");
  EXPECT_EQ(element_cap[53], "I ");
  EXPECT_EQ(element_cap[79], "Au");
  EXPECT_EQ(element_cap[92], "U ");
  EXPECT_EQ(element_cap[102], "No");
  // The table spells element 103 Lw, and the lookup refuses Lr further down.
  EXPECT_EQ(element_cap[103], "Lw");
}

TEST(CharutilNumatomic, Symbols) {
  struct Row {
    const char* sym;
    int z;
  };
  // Case does not matter and characters past the second are ignored, so Nox is No. When the pair
  // is no symbol the first letter alone decides: Cx gives 6 and Sg gives 16, that of S.
  const Row rows[] = {
      {"H ", 1}, {"h", 1},   {"He", 2},  {"HE", 2},  {"he", 2},  {"C", 6},   {"Ca", 20},
      {"Fe", 26}, {"U ", 92}, {"Lw", 103}, {"du", 0},  {"Du", 0},  {"X ", 0},  {"x", 0},
      {"Cx", 6},  {"Hq", 1},  {"Sg", 16}, {"Xq", 0},  {"Nox", 102}, {"W", 74},
  };
  for (const Row& r : rows) EXPECT_EQ(NUMATOMIC(r.sym), r.z) << r.sym;
}

TEST_F(CharutilJoinDeathTest, NumatomicUnknownSymbolStops) {
  // Neither the pair nor its first letter alone is a symbol in these, so the fallback to one
  // letter cannot rescue them.
  for (const char* sym : {"Zz", "Lr", "  ", "Qa"}) {
    // This stop ends with exit code 0, unlike the joiners' errors, which end with 1.
    EXPECT_EXIT(
        {
          connect();
          NUMATOMIC(sym);
        },
        ::testing::ExitedWithCode(0), "")
        << sym;
    const std::vector<std::string> lines = read_lines(dir_ / "out");
    // One line per symbol holds only because connecting the output starts the file afresh;
    // otherwise the second child's file would show two.
    ASSERT_EQ(lines.size(), 1u) << sym;
    EXPECT_NE(lines[0].find(std::string("\"") + sym + "\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("not recognized"), std::string::npos) << lines[0];
  }
}

}  // namespace
