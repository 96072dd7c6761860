// Formatter and list-directed writer of the file layer. The full table of
// descriptors, widths and values is compared with gfortran itself by
// tests/oracle (format_oracle.f90); these cases pin the rules one by one
// so that a regression names the rule it breaks.
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/win32/fio.hpp"

namespace {

using Recs = std::vector<std::string>;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
  const char* layout;
  fio::Items items;
  Recs expect;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(fio::format(c.layout, c.items), c.expect) << "format " << c.layout;
  }
}

TEST(FormatNumbers, RoundingOfTheExactBinaryValue) {
  check({
      {"(f5.2)", fio::Items(0.125), {" 0.12"}},   // exact tie: to even
      {"(f5.2)", fio::Items(0.375), {" 0.38"}},
      {"(f3.0)", fio::Items(2.5), {" 2."}},
      {"(f3.0)", fio::Items(3.5), {" 4."}},
      {"(f4.1)", fio::Items(0.05), {" 0.1"}},     // 0.05 is a little above 1/20
      {"(f5.2)", fio::Items(1.005), {" 1.00"}},   // 1.005 is a little below
      {"(e10.3)", fio::Items(9.9996), {" 0.100E+02"}},
      {"(-3pf8.1)", fio::Items(150.0), {"     0.2"}},  // rounding left of the point
      {"(-3pf8.1)", fio::Items(250.0), {"     0.2"}},
  });
}

// glibc's printf rounds the exact binary value correctly; F and ES must
// give the same digits for any finite value and any number of decimals.
TEST(FormatNumbers, AgreeWithPrintfOnRandomValues) {
  std::mt19937_64 gen(20240611);
  char want[800];
  for (int n = 0; n < 20000; ++n) {
    std::uint64_t bits = gen();
    if (n % 2 == 0) {
      // Exponents of 1e-30 .. 1e30, where the exact paths are taken.
      bits = (bits & 0x800FFFFFFFFFFFFFull) | (static_cast<std::uint64_t>(923 + gen() % 200) << 52);
    }
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    int d = static_cast<int>(gen() % 21);
    std::string layout = "(f400." + std::to_string(d) + ")";
    std::string got = fio::format(layout, fio::Items(x))[0];
    got.erase(0, got.find_first_not_of(' '));
    std::snprintf(want, sizeof want, "%.*f%s", d, x, d == 0 ? "." : "");
    ASSERT_EQ(got, want) << layout << " of " << bits;
    // ES: the same significant digits and exponent as %.*e.
    layout = "(es40." + std::to_string(d) + "e4)";
    got = fio::format(layout, fio::Items(x))[0];
    got.erase(0, got.find_first_not_of(' '));
    std::snprintf(want, sizeof want, "%.*e", d, x);
    std::string w = want;
    std::size_t pe = w.find('e');
    std::size_t pg = got.find('E');
    ASSERT_EQ(got.substr(0, pg), w.substr(0, pe) + (d == 0 ? "." : "")) << layout << " of " << bits;
    ASSERT_EQ(std::stoi(got.substr(pg + 1)), std::stoi(w.substr(pe + 1))) << layout << " of " << bits;
  }
}

TEST(FormatNumbers, SignsAndZeros) {
  check({
      {"(f5.2)", fio::Items(-0.0), {"-0.00"}},
      {"(f5.2)", fio::Items(-0.001), {"-0.00"}},  // rounds to zero, keeps its sign
      {"(e12.4)", fio::Items(-0.0), {" -0.0000E+00"}},
      {"(1pe12.4)", fio::Items(0.0), {"  0.0000E+00"}},
      {"(2pe12.3)", fio::Items(0.0), {"   00.00E+00"}},
      {"(sp,f6.2,ss,f6.2)", fio::Items(1.5, 1.5), {" +1.50  1.50"}},
      {"(sp,i5.0)", fio::Items(0), {"     "}},     // Iw.0 of zero is blank
      {"(i0.0)", fio::Items(0), {" "}},
  });
}

TEST(FormatNumbers, OptionalLeadingZeroAndAsterisks) {
  check({
      {"(f4.2)", fio::Items(0.5), {"0.50"}},
      {"(f4.2)", fio::Items(-0.5), {"-.50"}},
      {"(f3.2)", fio::Items(-0.5), {"***"}},
      {"(f2.0)", fio::Items(0.4), {"0."}},          // "0" is required before a bare point
      {"(f2.0)", fio::Items(-0.4), {"**"}},
      {"(f0.3)", fio::Items(0.5), {".500"}},
      {"(f0.0)", fio::Items(0.4), {"0."}},
      {"(e9.3)", fio::Items(1.0), {"0.100E+01"}},
      {"(e8.3)", fio::Items(1.0), {".100E+01"}},
      {"(e8.3)", fio::Items(-1.0), {"********"}},
      {"(f10.3)", fio::Items(std::numeric_limits<double>::max()), {"**********"}},
      {"(i2)", fio::Items(123), {"**"}},
      {"(e12.3e1)", fio::Items(1e10), {"************"}},
  });
}

TEST(FormatNumbers, Exponents) {
  check({
      {"(e12.4)", fio::Items(1e100), {"  0.1000+101"}},  // three digits drop the letter
      {"(1pe12.4)", fio::Items(1e100), {"  1.0000+100"}},
      {"(1pe12.4)", fio::Items(1e-100), {"  1.0000-100"}},
      {"(d12.4)", fio::Items(1e-100), {"  0.1000D-99"}},
      {"(e12.4e3)", fio::Items(1e-100), {" 0.1000E-099"}},
      {"(es12.3)", fio::Items(1e100), {"   1.000+100"}},
      {"(2pe12.3)", fio::Items(1.5), {"   15.00E-01"}},
      {"(-1pe12.3)", fio::Items(2.5), {"   0.025E+02"}},
      {"(1pe15.6)", fio::Items(6.02214076e23), {"   6.022141E+23"}},
  });
}

TEST(FormatNumbers, IntegersAndMinimumDigits) {
  check({
      {"(i5)", fio::Items(42), {"   42"}},
      {"(i0)", fio::Items(-42), {"-42"}},
      {"(i5.3)", fio::Items(4), {"  004"}},
      {"(i0.3)", fio::Items(-5), {"-005"}},
      {"(i11)", fio::Items(std::numeric_limits<std::int32_t>::min()), {"-2147483648"}},
      {"(i20)", fio::Items(std::numeric_limits<std::int64_t>::min()), {"-9223372036854775808"}},
      {"(sp,i3)", fio::Items(5), {" +5"}},
  });
}

TEST(FormatNumbers, GeneralEditing) {
  check({
      {"(g12.4)", fio::Items(0.0), {"   0.000    "}},
      {"(g12.4)", fio::Items(1.0), {"   1.000    "}},
      {"(g12.4)", fio::Items(1e5), {"  0.1000E+06"}},
      {"(g12.4)", fio::Items(0.01), {"  0.1000E-01"}},
      {"(g12.4)", fio::Items(9999.5), {"  0.1000E+05"}},
      {"(g12.4)", fio::Items(0.099995), {"  0.1000    "}},
      // 0.95 is 0.94999999999999996: gfortran's boundary test puts it in
      // the F0 bucket.
      {"(g6.1)", fio::Items(0.95), {"1.    "}},
      {"(g5.1)", fio::Items(0.3), {"*****"}},       // no room for F(w-4): all asterisks
      {"(2pg12.3)", fio::Items(2.5e7), {"   25.00E+06"}},  // scale factor only for the E form
      {"(g8.3,g8.3,g8.3)", fio::Items(42, "abc", true), {"      42     abc       T"}},
      {"(g0)", fio::Items(3.0), {"3.0000000000000000"}},
      {"(g0)", fio::Items(1e100), {"0.10000000000000000E+101"}},
      {"(g0.3)", fio::Items(0.05), {"0.500E-1"}},
  });
}

TEST(FormatNumbers, InfinityAndNaN) {
  check({
      {"(f10.3)", fio::Items(kInf), {"  Infinity"}},
      {"(f8.3)", fio::Items(-kInf), {"    -Inf"}},
      {"(e12.3)", fio::Items(-kInf), {"   -Infinity"}},
      {"(f3.3)", fio::Items(kInf), {"Inf"}},
      {"(f2.3)", fio::Items(kInf), {"**"}},
      {"(sp,f8.3)", fio::Items(kInf), {"    +Inf"}},
      {"(sp,f3.1)", fio::Items(kInf), {"Inf"}},     // the plus goes first
      {"(f10.3)", fio::Items(kNaN), {"       NaN"}},
      {"(f2.1)", fio::Items(kNaN), {"**"}},
      {"(f0.1)", fio::Items(-kInf), {"-Inf"}},
  });
}

TEST(FormatText, TextAndLogicals) {
  check({
      {"(a3)", fio::Items("abcdef"), {"abc"}},
      {"(a8)", fio::Items("abc"), {"     abc"}},
      {"(a)", fio::Items("xyz  "), {"xyz  "}},       // A writes trailing blanks
      {"(l3,l1)", fio::Items(true, false), {"  TF"}},
      {"(\"it's\",' \"q\"')", fio::Items(), {"it's \"q\""}},
      {"('a''b',\"c\"\"d\")", fio::Items(), {"a'bc\"d"}},
  });
}

TEST(FormatLayout, RecordsReversionAndStops) {
  check({
      {"(3i3)", fio::Items(1, 2, 3, 4, 5, 6, 7), {"  1  2  3", "  4  5  6", "  7"}},
      // Reversion resumes at the last top-level group with its repeat count.
      {"(i3,2(i3,i2))", fio::Items(1, 2, 3, 4, 5, 6, 7, 8, 9), {"  1  2 3  4 5", "  6 7  8 9"}},
      {"(i2,2(1x,2(i2,\"-\")),i1)", fio::Items(1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3),
       {" 1  2- 3-  4- 5-6", "  7- 8-  9- 1-2", "  3-"}},
      {"(1pe12.4,(f8.3))", fio::Items(1.5, 2.5, 3.5), {"  1.5000E+00  25.000", "  35.000"}},  // kP persists
      // Literals after the last item are written up to the next data
      // descriptor; ':' stops at once.
      {"(i3,\"lit\",i3,\"after\")", fio::Items(1), {"  1lit"}},
      {"(2(i2,\"a\"),\"b\")", fio::Items(1, 2), {" 1a 2ab"}},
      {"(3(i2,:,\",\"))", fio::Items(1, 2, 3), {" 1, 2, 3"}},
      {"(i3,/)", fio::Items(1), {"  1", ""}},
      {"(i2,3/,i2)", fio::Items(1, 2), {" 1", "", "", " 2"}},
      {"(i3)", fio::Items(), {""}},
      {"(\"x\",i3)", fio::Items(), {"x"}},
  });
}

TEST(FormatLayout, Positioning) {
  check({
      {"(t5,i2,tr3,i2,t1,i1)", fio::Items(1, 2, 3), {"3    1    2"}},
      {"(t5,i2,tl10,i1)", fio::Items(1, 2), {"2    1"}},
      {"(a,t2,a)", fio::Items("abcdef", "X"), {"aXcdef"}},
      {"(a,5x)", fio::Items("ab"), {"ab"}},          // trailing positioning writes nothing
      {"(a,5x,/,a)", fio::Items("ab", "cd"), {"ab", "cd"}},
      {"(a,t20,a)", fio::Items("x", ""), {"x" + std::string(18, ' ')}},
      {"(1x,a4,i5)", fio::Items("C1", 3), {"   C1    3"}},
  });
}

TEST(FormatLayout, ArraysAndRangesAreItems) {
  std::vector<double> v = {1.0, 0.5, 0.25, 0.125, 0.0625, 1.0 / 3.0, 2.0};
  auto r = fio::format("(1x,5f12.6)", fio::Items(v));
  EXPECT_EQ(r, (Recs{"     1.000000    0.500000    0.250000    0.125000    0.062500",
                     "     0.333333    2.000000"}));
  FArray<int, 3> a;
  a(1) = 4;
  a(2) = -5;
  a(3) = 6;
  EXPECT_EQ(fio::format("(a,3i3)", fio::Items("n", a)), Recs{"n  4 -5  6"});
}

// gfortran stops the run for an item that does not match its descriptor;
// the formatter writes the most useful form instead.
TEST(FormatMismatch, ItemsAreConverted) {
  check({
      {"(f6.2)", fio::Items(3), {"  3.00"}},
      {"(e11.3)", fio::Items(std::int64_t{-20}), {" -0.200E+02"}},
      {"(i4)", fio::Items(2.7), {"   2"}},
      {"(i4)", fio::Items(-2.7), {"  -2"}},
      {"(i4)", fio::Items(kNaN), {"****"}},
      {"(i4)", fio::Items(1e300), {"****"}},
      {"(i5)", fio::Items("ab"), {"   ab"}},
      {"(f4.1)", fio::Items(true), {"   T"}},
      {"(l2,l2)", fio::Items(0, 2.5), {" F T"}},
      {"(a5)", fio::Items(42), {"   42"}},
      {"(a)", fio::Items(1.5), {"1.5"}},
      {"(a5)", fio::Items(1e300), {"*****"}},
      {"(a2)", fio::Items(false), {" F"}},
  });
}

TEST(FormatCache, SameTextFromAnotherBufferGivesTheSameProgram) {
  // A format built at run time, destroyed and rebuilt with other contents
  // (possibly at the same address) must be parsed anew.
  for (int w = 3; w <= 6; ++w) {
    std::string layout = "(i" + std::to_string(w) + ")";
    EXPECT_EQ(fio::format(layout, fio::Items(1)), Recs{std::string(static_cast<std::size_t>(w - 1), ' ') + "1"});
  }
  std::string a = "(f6.2)";
  std::string b = a;
  EXPECT_EQ(fio::format(a, fio::Items(1.0)), fio::format(b, fio::Items(1.0)));
  EXPECT_EQ(fio::format(" ( 2 X , I 3 ) ", fio::Items(5)), Recs{"    5"});  // blanks are insignificant
  EXPECT_EQ(fio::format("(1PE12.4)", fio::Items(2.0)), fio::format("(1pe12.4)", fio::Items(2.0)));
}

// A malformed format is a programming error: the run stops with a message
// naming the format.
TEST(FormatDeathTest, MalformedFormatsAbort) {
  const char* bad[] = {"i5",      "(i5",     "(q5)",  "(f5)",   "(e0.3)",  "(i3.5)", "(2:)", "(5h hello)",
                       "('abc)",  "(i5))",   "(,i5)", "(i5,)",  "(en10.3)", "(0x)",  "(a0)", "(g5)",
                       "(i5,,i3)", "(2t5)",  "(-i5)", "(e10.3e0)"};
  for (const char* layout : bad) {
    EXPECT_EXIT(fio::format(layout, fio::Items(1)), testing::KilledBySignal(SIGABRT), "malformed format") << layout;
  }
}

TEST(FormatDeathTest, FormatsThatCannotBeUsedAbort) {
  EXPECT_EXIT(fio::format("(e10.0)", fio::Items(1.5)), testing::KilledBySignal(SIGABRT), "scale factor");
  EXPECT_EXIT(fio::format("(5pe12.3)", fio::Items(1.5)), testing::KilledBySignal(SIGABRT), "scale factor");
  EXPECT_EXIT(fio::format("(g10.0)", fio::Items(1.5)), testing::KilledBySignal(SIGABRT), "G editing");
  EXPECT_EXIT(fio::format("(\"x\")", fio::Items(1)), testing::KilledBySignal(SIGABRT), "no data edit descriptor");
}

TEST(ListDirected, Layout) {
  struct L {
    fio::Items items;
    std::string expect;
  };
  const std::vector<L> cases = {
      {fio::Items(), ""},
      {fio::Items(""), " "},
      {fio::Items(1, -1), "           1          -1"},
      {fio::Items(std::int64_t{1}), "                    1"},
      {fio::Items(1.0), "   1.0000000000000000     "},
      {fio::Items(0.1), "  0.10000000000000001     "},
      {fio::Items(-0.0), "  -0.0000000000000000     "},
      {fio::Items(1e16), "   10000000000000000.     "},
      {fio::Items(1e17), "   1.0000000000000000E+017"},
      {fio::Items(1e-5), "   1.0000000000000001E-005"},
      {fio::Items(0.09999999), "   9.9999989999999997E-002"},
      {fio::Items(kInf, kNaN), "                  Infinity                       NaN"},
      {fio::Items("abc", "def", 1, "x", true, "y"), " abcdef           1 x T y"},
      {fio::Items("ends  ", 3), " ends             3"},
      {fio::Items(" Error in addstrg ", 12), "  Error in addstrg           12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fio::list_directed(c.items), Recs{c.expect});
  }
}

TEST(ListDirected, LongListsStayOneRecord) {
  std::vector<int> v(100, 7);
  auto r = fio::list_directed(fio::Items(v));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].size(), 1200u);
}

}  // namespace
