// ROTRD reads one atom pair's record of the bond-frame rotation file; HFREAD
// copies the held orbital results into the live blocks.
#include <gtest/gtest.h>

#include <vector>

#include "main/blocks/carried.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {
// Unit 61 under its default name, in a folder of the test's own.
class InTempDir : public ::testing::Test {
 protected:
  JobDir dir_;
};
}  // namespace

TEST_F(InTempDir, RotrdReadsTheRecordOfThePair) {
  molsize.natom = 3;
  fio::OpenSpec conn;
  conn.form = fio::Form::Unformatted;
  conn.access = fio::Access::Direct;
  conn.recl = 746;
  fio::open(61, conn);
  // Record (i-1)*natom + j of pair (2, 3) is 6; fill it with 1..373.
  std::vector<double> rec(373);
  for (int k = 0; k < 373; ++k) rec[k] = k + 1;
  fio::dwrite(61, 6, rec.data(), rec.size() * sizeof(double));
  ROTRD(2, 3);
  EXPECT_EQ(dfrot.dir(1), 1.0);
  EXPECT_EQ(dfrot.dir(3), 3.0);
  EXPECT_EQ(dfrot.p(1, 1), 4.0);
  EXPECT_EQ(dfrot.p(3, 3), 12.0);
  EXPECT_EQ(dfrot.d(1, 1), 13.0);
  EXPECT_EQ(dfrot.f(1, 1), 49.0);
  EXPECT_EQ(dfrot.g(1, 1), 149.0);
  EXPECT_EQ(dfrot.g(15, 15), 373.0);
}

TEST(Hfread, CopiesTheHeldSet) {
  for (int k = 1; k <= 8; ++k) car189.i(k) = 10 * k;
  for (int k = 1; k <= 5000; ++k) car188.r1(k) = -k;
  for (int k = 1; k <= 4; ++k) car188.r2(k) = 0.5 * k;
  HFREAD();
  EXPECT_EQ(orbcnt.ncore, 10);
  EXPECT_EQ(orbcnt.nocc, 40);
  EXPECT_EQ(orbcnt.nosav, 70);
  EXPECT_EQ(molsize.nham, 80);
  EXPECT_EQ(enrgs.eorb(1), -1.0);
  EXPECT_EQ(enrgs.eorb(5000), -5000.0);
  EXPECT_EQ(enrgs.energy(4), 2.0);
}
