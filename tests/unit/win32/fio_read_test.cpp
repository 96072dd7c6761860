// Strict numeric reader, formatted and list-directed input of the file
// layer. What gfortran accepts and refuses for a large table of words is
// compared with gfortran itself by tests/oracle (read_oracle.f90); these
// cases cover the deliberate differences and the rules one by one.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/win32/fio.hpp"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

bool bits_equal(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ReadReal, RefusedOnPurpose) {
  // gfortran reads these; the file layer never does.
  const char* words[] = {"inf", "Inf", "-inf", "infinity", "Infinity", "nan", "NaN", "nan(1)", "0x1p3", "0X10",
                         // no mantissa digit before an exponent: gfortran reads 0
                         "e5", ".e5", "-.e5", "+e5", "--1", "+-1", "-+1", "++1", "d3"};
  for (const char* w : words) {
    double v = 42.0;
    EXPECT_FALSE(fio::read_real_field(w, 0, v)) << w;
  }
}

TEST(ReadReal, FieldRules) {
  struct C {
    const char* field;
    int d;
    double expect;
  };
  const C cases[] = {
      {"12345", 2, 123.45},        // implied decimal point
      {"1.5", 2, 1.5},             // an explicit point wins
      {"1e5", 2, 1000.0},          // scaling applies with an exponent too
      {"1+5", 0, 1e5},             // signed exponent without a letter
      {"1.5-3", 0, 1.5e-3},
      {"1.0d-3", 0, 1e-3},
      {"1.5q2", 0, 150.0},
      {"1.5E+3", 0, 1500.0},
      {" 1 2 ", 0, 12.0},          // embedded blanks are ignored
      {"1.5e 3", 0, 1500.0},
      {"", 0, 0.0},                // all blank reads as zero
      {"    ", 3, 0.0},
      {"+", 0, 0.0},
      {".5", 0, 0.5},
      {"1.", 0, 1.0},
      {"1.5e-0003", 0, 1.5e-3},
      {"1.5d+400", 0, kInf},       // overflow gives infinity, as gfortran
      {"-1.5d+400", 0, -kInf},
      {"1.5d-400", 0, 0.0},
      {"1e9999", 0, kInf},
  };
  for (const auto& c : cases) {
    double v = -7.0;
    ASSERT_TRUE(fio::read_real_field(c.field, c.d, v)) << c.field;
    EXPECT_EQ(v, c.expect) << c.field;
  }
}

TEST(ReadReal, BadData) {
  const char* words[] = {"1.5.3", "12a", "1e", "1e+", "1e ", "1,5", "1;", "T", "1d", "1e5.0", "1ee5",
                         "1e10000", "1e-10000", "\t1", "1\t", "1-"};
  for (const char* w : words) {
    double v = 0;
    EXPECT_FALSE(fio::read_real_field(w, 0, v)) << w;
  }
}

TEST(ReadReal, SignedZeros) {
  double v = 1;
  ASSERT_TRUE(fio::read_real_field("-0", 0, v));
  EXPECT_TRUE(bits_equal(v, -0.0));
  ASSERT_TRUE(fio::read_real_field("-.", 0, v));
  EXPECT_TRUE(bits_equal(v, -0.0));
  ASSERT_TRUE(fio::read_real_field("-", 0, v));  // a sign alone: +0, as gfortran
  EXPECT_TRUE(bits_equal(v, 0.0));
}

// The conversion is correctly rounded: compare with strtod on the same
// decimal text, including halfway cases that need every digit.
TEST(ReadReal, CorrectlyRounded) {
  const char* words[] = {
      "9007199254740993",                                          // 2**53 + 1: tie, to even
      "9007199254740995",
      "1.00000000000000011102230246251565404236316680908203125",   // 1 + 2**-53: tie
      "1.00000000000000011102230246251565404236316680908203126",
      "2.4703282292062327e-324",                                   // just below half the smallest subnormal
      "2.4703282292062328e-324",
      "1.7976931348623158e308",
      "0.1", "0.30000000000000004", "123456789012345678901234567890",
      "000000000000000000000000000000000000000000001.5",
  };
  for (const char* w : words) {
    double v = 0;
    ASSERT_TRUE(fio::read_real_field(w, 0, v)) << w;
    EXPECT_TRUE(bits_equal(v, std::strtod(w, nullptr))) << w;
  }
  // Long fields: 400 digits with a point in the middle.
  std::string big(200, '7');
  big += '.';
  big += std::string(200, '3');
  double v = 0;
  ASSERT_TRUE(fio::read_real_field(big, 0, v));
  EXPECT_TRUE(bits_equal(v, std::strtod(big.c_str(), nullptr)));
}

// Random decimal texts, short (the exact fast path) and long (strtod):
// the same double as strtod reads from the same text.
TEST(ReadReal, AgreesWithStrtodOnRandomTexts) {
  std::mt19937_64 gen(7);
  for (int n = 0; n < 20000; ++n) {
    std::string t;
    if (gen() % 3 == 0) t += '-';
    int nd = 1 + static_cast<int>(gen() % (n % 2 ? 17 : 40));
    int point = static_cast<int>(gen() % static_cast<std::uint64_t>(nd + 1));
    for (int i = 0; i < nd; ++i) {
      if (i == point) t += '.';
      t += static_cast<char>('0' + gen() % 10);
    }
    if (gen() % 2) t += "e" + std::to_string(static_cast<int>(gen() % 80) - 40);
    double v = 0;
    ASSERT_TRUE(fio::read_real_field(t, 0, v)) << t;
    ASSERT_TRUE(bits_equal(v, std::strtod(t.c_str(), nullptr))) << t;
  }
}

TEST(ReadInt, FieldRules) {
  struct C {
    const char* field;
    bool ok;
    std::int64_t expect;
  };
  const C cases[] = {
      {"42", true, 42},
      {"  -  3", true, -3},
      {"1 2", true, 12},
      {"", true, 0},
      {"   ", true, 0},
      {"+0", true, 0},
      {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"99999999999999999999999", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"1.5", false, 0},
      {"1e3", false, 0},
      {"12a", false, 0},
      {"\t1", false, 0},
  };
  for (const auto& c : cases) {
    std::int64_t v = -7;
    EXPECT_EQ(fio::read_int_field(c.field, v), c.ok) << c.field;
    if (c.ok) {
      EXPECT_EQ(v, c.expect) << c.field;
    }
  }
}

// ---------------------------------------------------------------------------
// Formatted input

struct Lines {
  std::vector<std::string> v;
  std::size_t i = 0;
};

bool next_line(void* ctx, std::string& rec) {
  auto* l = static_cast<Lines*>(ctx);
  if (l->i >= l->v.size()) return false;
  rec = l->v[l->i++];
  return true;
}

TEST(FormatRead, TextTargets) {
  FixedStr<4> f;
  EXPECT_EQ(fio::read_text("abcdefgh", "(a6)", fio::Targets(f)), 0);
  EXPECT_EQ(f.view(), "cdef");  // w > len: the rightmost len characters
  EXPECT_EQ(fio::read_text("abcdefgh", "(a2)", fio::Targets(f)), 0);
  EXPECT_EQ(f.view(), "ab  ");
  EXPECT_EQ(fio::read_text("ab", "(a)", fio::Targets(f)), 0);
  EXPECT_EQ(f.view(), "ab  ");  // short record: blank padded
  std::string s;
  EXPECT_EQ(fio::read_text("  rest of it  ", "(2x,a)", fio::Targets(s)), 0);
  EXPECT_EQ(s, "rest of it  ");  // a std::string under A takes the rest of the record
  EXPECT_EQ(fio::read_text("abc", "(a5)", fio::Targets(s)), 0);
  EXPECT_EQ(s, "abc  ");
}

TEST(FormatRead, RecordsAndReversion) {
  std::int32_t a = 0, b = 0, c = 0;
  Lines l{{"  1  2", "  3"}};
  EXPECT_EQ(fio::format_read("(2i3)", next_line, &l, fio::Targets(a, b, c)), 0);
  EXPECT_EQ(a + b * 10 + c * 100, 321);
  Lines l2{{"  1"}};
  a = b = -1;
  EXPECT_EQ(fio::format_read("(i3,/,i3)", next_line, &l2, fio::Targets(a, b)), fio::kEnd);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -1);
  Lines none{{}};
  EXPECT_EQ(fio::format_read("(i3)", next_line, &none, fio::Targets(a)), fio::kEnd);
  double x = 0, y = 0;
  EXPECT_EQ(fio::read_text(" 12345 1.5e1", "(f6.2,f6.0)", fio::Targets(x, y)), 0);
  EXPECT_EQ(x, 123.45);
  EXPECT_EQ(y, 15.0);
  EXPECT_EQ(fio::read_text("1 2", "(bz,i3)", fio::Targets(a)), 0);
  EXPECT_EQ(a, 102);
  EXPECT_EQ(fio::read_text("15", "(2p,f6.1)", fio::Targets(x)), 0);
  EXPECT_EQ(x, 0.015);
}

TEST(FormatRead, Int32Overflow) {
  std::int32_t a = 0;
  std::int64_t b = 0;
  EXPECT_EQ(fio::read_text("2147483648", "(i10)", fio::Targets(a)), fio::kErrFormat);
  EXPECT_EQ(fio::read_text("2147483648", "(i10)", fio::Targets(b)), 0);
  EXPECT_EQ(b, 2147483648LL);
}

// Targets that do not match their descriptor (gfortran stops the run).
TEST(FormatRead, Mismatches) {
  std::int32_t i = 0;
  double x = 0;
  std::string s;
  bool l = false;
  EXPECT_EQ(fio::read_text("   12", "(f5.2)", fio::Targets(i)), 0);  // an integer, not scaled
  EXPECT_EQ(i, 12);
  EXPECT_EQ(fio::read_text("  1.5", "(f5.2)", fio::Targets(i)), fio::kErrFormat);
  EXPECT_EQ(fio::read_text("  7", "(i3)", fio::Targets(x)), 0);
  EXPECT_EQ(x, 7.0);
  EXPECT_EQ(fio::read_text(" 1.5", "(i4)", fio::Targets(x)), fio::kErrFormat);
  EXPECT_EQ(fio::read_text("  ab", "(i4)", fio::Targets(s)), 0);
  EXPECT_EQ(s, "  ab");
  EXPECT_EQ(fio::read_text(" T", "(f2.0)", fio::Targets(l)), 0);
  EXPECT_TRUE(l);
  EXPECT_EQ(fio::read_text("12", "(a2)", fio::Targets(i)), fio::kErrFormat);
  EXPECT_EQ(fio::read_text("T", "(l1)", fio::Targets(x)), fio::kErrFormat);
  EXPECT_EQ(fio::read_text("abc", "(\"x\",i3)", fio::Targets(i)), fio::kErrFormat);  // literal on input
}

TEST(FormatReadDeathTest, NoDescriptorForTheTargets) {
  std::int32_t i = 0;
  EXPECT_EXIT(fio::read_text("1", "(1x)", fio::Targets(i)), testing::KilledBySignal(SIGABRT),
              "no data edit descriptor");
}

// ---------------------------------------------------------------------------
// List-directed input

TEST(ListRead, SeparatorsNullsAndRepeats) {
  double r[4] = {-1, -1, -1, -1};
  EXPECT_EQ(fio::read_text_list(" 1.5, ,3*2  ", fio::Targets(r[0], r[1], r[2], r[3])), 0);
  EXPECT_EQ(r[0], 1.5);
  EXPECT_EQ(r[1], -1);  // null value: unchanged
  EXPECT_EQ(r[2], 2.0);
  EXPECT_EQ(r[3], 2.0);
  double s[3] = {-1, -1, -1};
  EXPECT_EQ(fio::read_text_list("4 / 5", fio::Targets(s[0], s[1], s[2])), 0);
  EXPECT_EQ(s[0], 4);
  EXPECT_EQ(s[1], -1);
  std::int32_t i = 0;
  EXPECT_EQ(fio::read_text_list("1.5", fio::Targets(i)), fio::kErrFormat);
  EXPECT_EQ(fio::read_text_list("   ", fio::Targets(i)), fio::kEnd);
  EXPECT_EQ(fio::read_text_list("inf", fio::Targets(s[0])), fio::kErrFormat);
  EXPECT_EQ(fio::read_text_list("nan", fio::Targets(s[0])), fio::kErrFormat);
}

// gfortran refuses a repeated value going to targets of different types;
// r*c stands for r copies of c, so the file layer accepts it.
TEST(ListRead, RepeatAcrossTypes) {
  double x = 0;
  std::int32_t i = 0;
  EXPECT_EQ(fio::read_text_list("2*3", fio::Targets(x, i)), 0);
  EXPECT_EQ(x, 3.0);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(fio::read_text_list("2*1.5", fio::Targets(x, i)), fio::kErrFormat);  // 1.5 is no integer
}

TEST(ListRead, TextValues) {
  FixedStr<6> a, b;
  std::string s;
  EXPECT_EQ(fio::read_text_list("'it''s' abcdefghij", fio::Targets(a, b)), 0);
  EXPECT_EQ(a.view(), "it's  ");
  EXPECT_EQ(b.view(), "abcdef");
  EXPECT_EQ(fio::read_text_list("  longer-than-six,x", fio::Targets(s)), 0);
  EXPECT_EQ(s, "longer-than-six");
  Lines l{{"'ab", "cd' 7"}};  // a quoted value may go on in the next record
  std::int32_t i = 0;
  EXPECT_EQ(fio::list_read(next_line, &l, fio::Targets(s, i)), 0);
  EXPECT_EQ(s, "abcd");
  EXPECT_EQ(i, 7);
  Lines open{{"'ab"}};
  EXPECT_EQ(fio::list_read(next_line, &open, fio::Targets(s)), fio::kEnd);
}

TEST(ListRead, ValuesAcrossRecords) {
  Lines l{{"", "  1", "", " 2,", " ,4 5"}};
  std::int32_t v[4] = {0, 0, 0, 0};
  EXPECT_EQ(fio::list_read(next_line, &l, fio::Targets(v[0], v[1], v[2], v[3])), 0);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 0);  // null between the commas
  EXPECT_EQ(v[3], 4);
}

}  // namespace
