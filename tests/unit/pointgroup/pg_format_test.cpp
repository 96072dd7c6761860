// The writer's 16-decimal conversion against the C library's "%.16f": the
// same text for random reals of every magnitude it takes, for exact halves
// at the 17th decimal (rounded to even), for zeros of both signs and values
// that round to zero, and none for what it leaves to printf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "pointgroup/pg.hpp"

namespace {

std::string ours(double v) {
  char buf[64];
  const std::size_t n = pg::format_fixed16(v, buf);
  return std::string(buf, n);
}

std::string theirs(double v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.16f", v);
  return buf;
}

TEST(FormatFixed16, AgreesWithPrintfOverMagnitudes) {
  std::mt19937_64 g(12345u);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> expo(-80, 29);
  for (int i = 0; i < 200000; ++i) {
    const double v = std::ldexp(mant(g), expo(g));
    ASSERT_EQ(ours(v), theirs(v)) << v;
  }
}

TEST(FormatFixed16, AgreesOnReals) {
  std::mt19937_64 g(777u);
  std::uniform_int_distribution<std::uint64_t> bits;
  int tried = 0;
  while (tried < 100000) {
    std::uint64_t b = bits(g);
    double v;
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v) || !(std::fabs(v) < 1073741824.0)) continue;
    ++tried;
    ASSERT_EQ(ours(v), theirs(v)) << v;
  }
}

TEST(FormatFixed16, HalvesAtTheSeventeenthDecimalGoToEven) {
  // k / 2^17 has exactly 17 decimals ending in 5.
  for (int k = 1; k < 4096; k += 2) {
    const double v = std::ldexp(double(k), -17);
    ASSERT_EQ(ours(v), theirs(v)) << v;
    ASSERT_EQ(ours(-v), theirs(-v)) << -v;
  }
  EXPECT_EQ(ours(std::ldexp(1.0, -17)), "0.0000076293945312");
}

TEST(FormatFixed16, ZerosAndTinyValuesKeepTheirSign) {
  EXPECT_EQ(ours(0.0), "0.0000000000000000");
  EXPECT_EQ(ours(-0.0), "-0.0000000000000000");
  EXPECT_EQ(ours(-1e-30), "-0.0000000000000000");
  EXPECT_EQ(ours(4.9e-324), "0.0000000000000000");
  EXPECT_EQ(ours(5e-17), theirs(5e-17));
  EXPECT_EQ(ours(-0.8660254037844386), "-0.8660254037844386");
}

TEST(FormatFixed16, LeavesLargeAndNonFiniteValuesToPrintf) {
  EXPECT_EQ(pg::format_fixed16(1073741824.0, nullptr), 0u);
  EXPECT_EQ(pg::format_fixed16(-2e30, nullptr), 0u);
  EXPECT_EQ(pg::format_fixed16(INFINITY, nullptr), 0u);
  EXPECT_EQ(pg::format_fixed16(NAN, nullptr), 0u);
  EXPECT_EQ(ours(1073741823.75), theirs(1073741823.75));
}

}  // namespace
