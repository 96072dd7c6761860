// The number reader's long path (more digits than an exact double product
// takes) against strtod, the statement buffers of the readers and writers
// (values kept in the statement up to eight, then on the heap; the record
// buffer kept between statements) and the cache of compiled formats.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/win32/fio.hpp"

namespace {

bool bits_equal(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string bits(double x) {
  char b[64];
  std::snprintf(b, sizeof b, "%a", x);
  return b;
}

// The text strtod reads for a field: blanks dropped, the exponent letters
// D, d, Q, q written as e, and an exponent given by its sign alone
// ("1.5-3") preceded by an e.
std::string strtod_text(std::string_view f) {
  std::string t;
  bool mantissa = true;
  for (char c : f) {
    if (c == ' ') continue;
    if (c == 'd' || c == 'D' || c == 'q' || c == 'Q' || c == 'E') c = 'e';
    if (mantissa && c == 'e') mantissa = false;
    if (mantissa && (c == '+' || c == '-') && !t.empty() && t.back() != '+' && t.back() != '-') {
      t.push_back('e');
      mantissa = false;
    }
    t.push_back(c);
  }
  return t;
}

double oracle(std::string_view f) { return std::strtod(strtod_text(f).c_str(), nullptr); }

TEST(LongReal, EdgeCasesAgreeWithStrtod) {
  const char* fields[] = {
      // 17 to 20 significant digits, as the point-group files write them
      "-6.5127745370286911", "6.5127745370286911", "2.1709248456762271", "0.80901699437494745",
      "12345678901234567890", "1.2345678901234567890e-5", "9007199254740993", "9007199254740992.5",
      "18014398509481985", "0.10000000000000000555", "0.1000000000000000055511151231257827",
      // exponent letters and their absence, signs, blanks inside the field
      "1.23456789012345678d+10", "1.23456789012345678D-10", "1.23456789012345678e+10",
      "1.23456789012345678E-10", "1.23456789012345678q3", "1.23456789012345678Q-3",
      "1.23456789012345678+10", "1.23456789012345678-10", "+1.23456789012345678e1", "-1.23456789012345678e1",
      "  1.234 5678 9012 3456 78e 1", "-  9.87654321098765432 1", "1234567890123456789 e-30",
      // the ends of the range: the largest double, overflow, the smallest
      // normal, subnormals, underflow, the halfway point below the smallest
      // subnormal
      "1.7976931348623157e308", "1.79769313486231580793e308", "1.797693134862315807937289714053e308",
      "1.8e308", "-1.8e308", "17976931348623159e292", "2.2250738585072014e-308", "2.2250738585072011e-308",
      "2.22507385850720113605e-308", "4.9406564584124654e-324", "2.4703282292062327e-324",
      "2.4703282292062328e-324", "2.4703282292062327208828e-324", "1.23456789012345678e-320",
      "1e-400", "-1e-400", "12345678901234567890e-400", "1e-9999", "1e9999", "-0.00000000000000000000000",
      // very long mantissas
      "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899",
      "0.000000000000000000000000000000000000000000000000000000000000000000000012345678901234567",
  };
  for (const char* f : fields) {
    double v = 42.0;
    ASSERT_TRUE(fio::read_real_field(f, 0, v)) << f;
    const double want = oracle(f);
    EXPECT_TRUE(bits_equal(v, want)) << f << ": " << bits(v) << " against " << bits(want);
  }
}

// The exact decimal value of the point halfway between x and the next
// double up (printed exactly by glibc from the long double, which holds it
// exactly), and texts just below and above it. At the point itself the
// result is the neighbour with the even last bit (closed form); a digit
// more or less decides for one side.
TEST(LongReal, HalfwayPointsRoundToEven) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(1.0, 2.0);
  std::uniform_int_distribution<int> expo(-60, 60);
  for (int n = 0; n < 2000; ++n) {
    const double x = std::ldexp(mant(rng), expo(rng));
    const double up = std::nextafter(x, INFINITY);
    const long double mid = (static_cast<long double>(x) + static_cast<long double>(up)) / 2;
    char text[256];
    std::snprintf(text, sizeof text, "%.120Le", mid);
    std::string exact(text);
    // Trailing zeros of the mantissa do not change the value; keep the
    // field shorter.
    const std::size_t epos = exact.find('e');
    std::string m = exact.substr(0, epos), e = exact.substr(epos);
    while (m.back() == '0') m.pop_back();
    ASSERT_EQ(static_cast<long double>(std::strtold((m + e).c_str(), nullptr)), mid) << m << e;
    std::uint64_t xb;
    std::memcpy(&xb, &x, sizeof xb);
    const double even = (xb & 1) == 0 ? x : up;
    double v = 0;
    ASSERT_TRUE(fio::read_real_field(m + e, 0, v));
    ASSERT_TRUE(bits_equal(v, even)) << m << e;
    ASSERT_TRUE(fio::read_real_field(m + "1" + e, 0, v));  // just above the point
    ASSERT_TRUE(bits_equal(v, up)) << m << "1" << e;
    // Just below: the last digit lowered by one, nines appended.
    std::string below = m;
    std::size_t i = below.size() - 1;
    while (below[i] == '0' || below[i] == '.') {
      if (below[i] == '0') below[i] = '9';
      --i;
    }
    below[i] = static_cast<char>(below[i] - 1);
    ASSERT_TRUE(fio::read_real_field(below + "999" + e, 0, v));
    ASSERT_TRUE(bits_equal(v, x)) << below << "999" << e;
  }
}

// Random long texts in every spelling the reader takes: the same double as
// strtod reads from the cleaned text.
TEST(LongReal, RandomTextsAgreeWithStrtod) {
  std::mt19937_64 rng(2024);
  const char letters[] = {'e', 'E', 'd', 'D', 'q', 'Q', '\0'};
  for (int n = 0; n < 100000; ++n) {
    std::string f;
    if (rng() % 3 == 0) f += (rng() % 2) ? '-' : '+';
    const int nd = 17 + static_cast<int>(rng() % 12);
    const int point = static_cast<int>(rng() % (nd + 1));
    for (int i = 0; i < nd; ++i) {
      if (i == point) f += '.';
      f += static_cast<char>('0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
      if (rng() % 40 == 0) f += ' ';
    }
    const int ex = static_cast<int>(rng() % 700) - 350;
    const char letter = letters[rng() % 7];
    if (letter) f += letter;
    if (ex < 0) f += '-';
    else if (!letter || rng() % 2) f += '+';
    f += std::to_string(ex < 0 ? -ex : ex);
    double v = 42.0;
    ASSERT_TRUE(fio::read_real_field(f, 0, v)) << f;
    const double want = oracle(f);
    ASSERT_TRUE(bits_equal(v, want)) << f << ": " << bits(v) << " against " << bits(want);
  }
}

// The implied decimals (Fw.d without a point) and the scale of a long
// field shift the exponent exactly.
TEST(LongReal, ImpliedDecimalsOfLongFields) {
  double v = 0;
  ASSERT_TRUE(fio::read_real_field("123456789012345678901", 9, v));
  EXPECT_TRUE(bits_equal(v, std::strtod("123456789012.345678901", nullptr))) << bits(v);
  ASSERT_TRUE(fio::read_real_field("123456789012345678901e-3", 9, v));
  EXPECT_TRUE(bits_equal(v, std::strtod("123456789.012345678901", nullptr))) << bits(v);
}

// ---------------------------------------------------------------------------
// Statement buffers

// Statements of 0 to 30 values, across the eight held in the statement
// itself: formatted and list-directed reads and writes see every value in
// order.
TEST(StatementValues, EveryCountReadsAndWritesAllValues) {
  for (int n = 0; n <= 30; ++n) {
    std::vector<std::int32_t> in(static_cast<std::size_t>(n));
    std::string rec, list;
    fio::Items items;
    for (int i = 0; i < n; ++i) {
      char b[8];
      std::snprintf(b, sizeof b, "%4d", 100 + i);
      rec += b;
      list += " " + std::to_string(100 + i);
      items.add(100 + i);
    }
    std::vector<std::int32_t> got(static_cast<std::size_t>(n), -1), got_list(static_cast<std::size_t>(n), -1);
    fio::Targets t, tl;
    for (auto& g : got) t.add(g);
    for (auto& g : got_list) tl.add(g);
    ASSERT_EQ(fio::read_text(rec, "(30i4)", t), 0) << n;
    if (n > 0) {
      ASSERT_EQ(fio::read_text_list(list, tl), 0) << n;
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(got[std::size_t(i)], 100 + i) << n;
      EXPECT_EQ(got_list[std::size_t(i)], 100 + i) << n;
    }
    const auto out = fio::format("(30i4)", items);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], rec) << n;
    // A copy keeps its values, held in the statement or on the heap.
    const fio::Items copy = items;
    EXPECT_EQ(fio::format("(30i4)", copy)[0], rec) << n;
  }
  // The variadic forms hold up to eight values in place; more go on.
  std::int32_t a[10] = {};
  const int ios = fio::read_text("1 2 3 4 5 6 7 8 9 10", "(10i2)",
                                 fio::Targets(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]));
  ASSERT_EQ(ios, 0);
  EXPECT_EQ(a[8], 9);
  EXPECT_EQ(a[9], 10);
}

struct Lines {
  std::vector<std::string> recs;
  std::size_t next = 0;
};

bool next_line(void* ctx, std::string& rec) {
  auto* l = static_cast<Lines*>(ctx);
  if (l->next >= l->recs.size()) return false;
  rec = l->recs[l->next++];
  return true;
}

// A record source that reads a text itself while the outer statement holds
// the thread's record buffer: both see their own records.
bool nested_source(void* ctx, std::string& rec) {
  auto* l = static_cast<Lines*>(ctx);
  if (l->next >= l->recs.size()) return false;
  std::int32_t inner = 0;
  EXPECT_EQ(fio::read_text("  77", "(i4)", fio::Targets(inner)), 0);
  EXPECT_EQ(inner, 77);
  rec = l->recs[l->next++];
  return true;
}

TEST(StatementRecords, NestedReadsAndLongThenShortRecords) {
  Lines l{{"   1   2", "   3"}};
  std::int32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(fio::format_read("(2i4)", nested_source, &l, fio::Targets(a, b, c)), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  // A long record, then a short one: nothing of the first shows through
  // the padding of the second.
  const std::string long_rec(200000, '9');
  std::int64_t x = 0;
  ASSERT_EQ(fio::read_text(long_rec, "(i18)", fio::Targets(x)), 0);
  EXPECT_EQ(x, 999999999999999999);
  Lines s{{"12"}};
  ASSERT_EQ(fio::format_read("(i18)", next_line, &s, fio::Targets(x)), 0);
  EXPECT_EQ(x, 12);
  Lines e{{}};
  ASSERT_EQ(fio::format_read("(i3)", next_line, &e, fio::Targets(x)), fio::kEnd);
}

// A list-directed value is taken from the record it stands in: values at
// the end of one record, a repeated value used again after the next record
// is fetched, and a long value.
TEST(StatementRecords, ListValuesAcrossRecords) {
  Lines l{{" 2*1.2345678901234567890123", "-6.5127745370286911 7", "  3.25"}};
  double v[5] = {};
  ASSERT_EQ(fio::list_read(next_line, &l, fio::Targets(v[0], v[1], v[2], v[3], v[4])), 0);
  EXPECT_TRUE(bits_equal(v[0], std::strtod("1.2345678901234567890123", nullptr)));
  EXPECT_TRUE(bits_equal(v[1], v[0]));
  EXPECT_TRUE(bits_equal(v[2], std::strtod("-6.5127745370286911", nullptr)));
  EXPECT_EQ(v[3], 7.0);
  EXPECT_EQ(v[4], 3.25);
  Lines r{{" 3*0.5", " 9"}};
  double w[4] = {};
  ASSERT_EQ(fio::list_read(next_line, &r, fio::Targets(w[0], w[1], w[2], w[3])), 0);
  EXPECT_EQ(w[2], 0.5);
  EXPECT_EQ(w[3], 9.0);
}

// ---------------------------------------------------------------------------
// Compiled formats are cached by their text: a format used again, with
// others in between, writes what the same format writes when it is parsed
// afresh (spelled with other blanks and letter case, it is a new text).
TEST(FormatCache, CachedFormatsWriteAsFreshOnes) {
  struct F {
    const char* layout;
    const char* fresh;
  };
  const F formats[] = {
      {"(1x,i5,5f12.6)", "( 1X , I5 , 5F12.6 )"},
      {"(2(1x,a,2(i3,f8.3)),/,3x,e14.6e3)", "(2( 1X,A,2(I3,F8.3 )), /, 3X, E14.6E3)"},
      {"(a,3(i2,:,'-'))", "( A , 3( I2 , : , '-' ) )"},
      {"(1pe15.6,1pe14.3,d20.10)", "(1P E15.6, 1P E14.3, D20.10)"},
      {"(i4/(2f10.4))", "(I4 / ( 2F10.4 ))"},
      {"(sp,i5,ss,i5,g12.4,l3)", "(SP, I5, SS, I5, G12.4, L3)"},
      {"(t10,a,tl4,i3,tr2,i3)", "(T10, A, TL4, I3, TR2, I3)"},
  };
  auto items = [] {
    fio::Items it;
    it.add("ab");
    for (int i = 0; i < 6; ++i) {
      it.add(i * 7 - 3);
      it.add(0.125 * i - 1.0);
    }
    it.add(true);
    return it;
  };
  const fio::Items values = items();
  for (int pass = 0; pass < 3; ++pass) {
    for (const F& f : formats) {
      // A text that is not one of the cached ones passes through the cache
      // too.
      std::string other = "(i" + std::to_string(pass + 2) + ")";
      fio::format(other, fio::Items(1));
      EXPECT_EQ(fio::format(f.layout, values), fio::format(f.fresh, values)) << f.layout;
    }
  }
  // Thousands of formats made at run time (the cache starts over when it
  // grows large): the first ones still write as before.
  const auto before = fio::format(formats[1].layout, values);
  for (int w = 1; w < 5000; ++w) fio::format("(i" + std::to_string(w) + ")", fio::Items(w));
  EXPECT_EQ(fio::format(formats[1].layout, values), before);
}

}  // namespace
