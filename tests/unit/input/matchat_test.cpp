// Atom references by number and by label, and their fatal messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/blocks/geometry.hpp"
#include "main/input/matchat.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Strings = std::vector<std::string>;

// Checks how MATCHAT turns an atom reference, either a number or a label, into an atom index, and
// which message it ends with when it can't. SetUp refills the global label table before each test,
// so a test needs to pass only nnext, the reference and a result variable. Only atoms 1 to nnext -
// 1 may be referenced, and the failing calls go through fatal(), which hands back the message
// lines for comparison.
class Matchat : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* labels[] = {"C1", "H2", "H3", "O4", "N5", "X6", "Cl7", "H2", "Fe9"};
    // The table is global, so labels left by another test are blanked first. Atom 200 stays blank,
    // yet the reference "200" with nnext 201 must still find it by number.
    for (int k = 1; k <= 200; ++k) atlabel.atlab(k) = "";
    for (int k = 1; k <= 9; ++k) atlabel.atlab(k) = labels[k - 1];
  }
  template <class F>
  Strings fatal(F body) {
    return dir_.fatal_message(body);
  }
  JobDir dir_;
};

TEST_F(Matchat, References) {
  struct Row {
    int nnext;
    const char* label;
    int iat;
  };
  const Row rows[] = {
      {5, "3", 3},     {5, "4   ", 4}, {10, "9", 9},   {201, "200", 200}, {5, "H2@", 2}, {5, "H2", 2},
      {10, "H2  ", 2},  // the first equal label
      {10, "Cl7@", 7},  {10, "Fe9", 9},  {5, "C1@ ", 1}, {10, "007", 7},
  };
  for (const Row& r : rows) {
    int iat = -1;
    MATCHAT(r.nnext, r.label, iat);
    EXPECT_EQ(iat, r.iat) << r.label << " nnext " << r.nnext;
  }
}

TEST_F(Matchat, NumberOutOfRange) {
  struct Row {
    int nnext;
    const char* label;
    const char* number;
    const char* count;
  };
  // Each number is 0 or at least nnext, and the reported count is nnext - 1. With nnext 5, "007"
  // is read as 7 and printed without its zeros against a count of 4.
  const Row rows[] = {{5, "5", "   5", "   4"}, {5, "0", "   0", "   4"}, {1, "1", "   1", "   0"},
                      {10, "9999", "9999", "   9"}, {5, "007", "   7", "   4"}};
  for (const Row& r : rows) {
    EXPECT_EQ(fatal([&] {
                int iat = 0;
                MATCHAT(r.nnext, r.label, iat);
              }),
              (Strings{std::string("Illegal atom number: ") + r.number, "",
                       std::string("There are only ") + r.count + " atoms in the molecule."}))
        << r.label;
  }
}

TEST_F(Matchat, NumberThatIsNotOne) {
  // The leading digit makes this a number rather than an unknown label, so the integer message is
  // expected.
  EXPECT_EQ(fatal([] {
              int iat = 0;
              MATCHAT(5, "1x", iat);
            }),
            (Strings{"  Expected the following to be an integer:", "   \"1x  \""}));
}

TEST_F(Matchat, UnknownLabel) {
  struct Row {
    int nnext;
    const char* label;
    const char* shown;
    Strings labels;
  };
  // The list shows the nnext - 1 labels defined so far, seven to a line: nnext 10 gives nine
  // labels on two lines, nnext 8 fills one line exactly.
  const Row rows[] = {
      {5, "h2", "h2  ", {"  C1   H2   H3   O4  "}},             // case counts
      {10, "Zn@", "Zn  ", {"  C1   H2   H3   O4   N5   X6   Cl7 ", " H2   Fe9 "}},
      {8, " C1", " C1 ", {"  C1   H2   H3   O4   N5   X6   Cl7 "}},  // blanks count
      {5, "N5", "N5  ", {"  C1   H2   H3   O4  "}},              // not among the first nnext - 1
      {1, "C1", "C1  ", {""}},                                     // no atom yet
  };
  for (const Row& r : rows) {
    Strings want = {std::string("  Unrecognized atom label \"") + r.shown + "\"", "",
                    "  Only these atom labels are defined so far:"};
    want.insert(want.end(), r.labels.begin(), r.labels.end());
    EXPECT_EQ(fatal([&] {
                int iat = 0;
                MATCHAT(r.nnext, r.label, iat);
              }),
              want)
        << r.label;
  }
}

}  // namespace
