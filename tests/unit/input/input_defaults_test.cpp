// The settings that INPDEF clears: whatever an earlier job left in them (in
// the same process), every byte is zero afterwards, as after filling them
// with 0 or 0.0; a block that is zero already stays as it is.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_gen.hpp"

namespace {

struct Cleared {
  const char* name;
  unsigned char* (*data)();
  std::size_t bytes;
  std::size_t elem;  // bytes of one element
};

template <class A>
constexpr std::size_t bytes_of(const A& a) {
  return static_cast<std::size_t>(a.end() - a.begin()) * sizeof(*a.begin());
}

#define CLEARED(a) \
  Cleared { #a, [] { return reinterpret_cast<unsigned char*>((a).data()); }, bytes_of(a), sizeof(*(a).begin()) }

// Every array INPDEF sets to zero.
const std::vector<Cleared>& cleared() {
  static const std::vector<Cleared> v = {
      CLEARED(kwopts.opt),    CLEARED(kwopts.iopt),  CLEARED(uset.uset),      CLEARED(kw29.xexl),
      CLEARED(kw29.xexnl),    CLEARED(kw29.xcorl),   CLEARED(kw29.xcornl),    CLEARED(kw27.yexl),
      CLEARED(kw27.yexnl),    CLEARED(kw27.ycorl),   CLEARED(kw27.ycornl),    CLEARED(pchg.pcxyz),
      CLEARED(pchg.pcq),      CLEARED(gvbci.nelpr),  CLEARED(gvbci.iorbpr),   CLEARED(gvbpair.igvb1),
      CLEARED(gvbpair.igvb2), CLEARED(gvbpair.igvb3), CLEARED(gvbpair.iwox),  CLEARED(atinfo.atinr1),
      CLEARED(atinfo.atinr2), CLEARED(atprop.vdw),   CLEARED(atprop.vdw2),    CLEARED(atprop.atmass),
      CLEARED(atprop.cov),    CLEARED(runsw.runsw),
  };
  return v;
}

#undef CLEARED

bool all_zero(const Cleared& c) {
  const unsigned char* p = c.data();
  for (std::size_t i = 0; i < c.bytes; ++i)
    if (p[i] != 0) return false;
  return true;
}

// What an earlier job may leave: a value in one element, at the start, the
// end, or past the first page; a negative zero (not all zero bytes); a
// single odd byte inside an element; the whole array set.
enum class Dirt { First, Last, PastFirstPage, NegativeZero, OneByte, Everything };

void soil(const Cleared& c, Dirt d) {
  unsigned char* p = c.data();
  const std::size_t n = c.bytes / c.elem;
  auto set_elem = [&](std::size_t i) {
    if (c.elem == sizeof(double)) {
      const double v = 0.75 + double(i);
      std::memcpy(p + i * c.elem, &v, sizeof v);
    } else {
      const std::int32_t v = 7 + std::int32_t(i);
      std::memcpy(p + i * c.elem, &v, sizeof v);
    }
  };
  switch (d) {
    case Dirt::First: set_elem(0); break;
    case Dirt::Last: set_elem(n - 1); break;
    case Dirt::PastFirstPage: set_elem(std::min(n - 1, 4096 / c.elem + 3)); break;
    case Dirt::NegativeZero:
      if (c.elem == sizeof(double)) {
        const double z = -0.0;
        std::memcpy(p + (n / 2) * c.elem, &z, sizeof z);
      } else {
        p[(n / 2) * c.elem + 3] = 0x80;  // the sign bit of an integer
      }
      break;
    case Dirt::OneByte: p[c.bytes - 1] = 1; break;
    case Dirt::Everything:
      for (std::size_t i = 0; i < n; ++i) set_elem(i);
      break;
  }
}

class InpdefClears : public ::testing::TestWithParam<Dirt> {};

TEST_P(InpdefClears, EveryByteOfEveryClearedArray) {
  INPDEF();
  for (const Cleared& c : cleared()) ASSERT_TRUE(all_zero(c)) << c.name << " after a first INPDEF";
  for (const Cleared& c : cleared()) {
    soil(c, GetParam());
    ASSERT_FALSE(all_zero(c)) << c.name;
  }
  INPDEF();
  for (const Cleared& c : cleared()) EXPECT_TRUE(all_zero(c)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Dirt, InpdefClears,
                         ::testing::Values(Dirt::First, Dirt::Last, Dirt::PastFirstPage, Dirt::NegativeZero,
                                           Dirt::OneByte, Dirt::Everything));

// One soiled array is cleared whole, its neighbours are cleared too, and the
// settings with other defaults are set as before around them.
TEST(InpdefClearsOneArray, NeighboursAndOtherDefaults) {
  INPDEF();
  for (const Cleared& c : cleared())
    if (std::string(c.name) == "pchg.pcq") soil(c, Dirt::Last);
  pchg.npch = 5;
  INPDEF();
  for (const Cleared& c : cleared()) EXPECT_TRUE(all_zero(c)) << c.name;
  EXPECT_EQ(pchg.npch, 0);
  EXPECT_EQ(kwopts.ip(1), 1);
  EXPECT_EQ(kwopts.ip(500), 1);
  EXPECT_EQ(atinfo.iformal(1), 999);
  EXPECT_EQ(gvbci.cipr(1, 1), double(0.9f));
  EXPECT_EQ(gvbci.cipr(plimit::nomx / 2, 2), double(-0.1f));
}

}  // namespace
