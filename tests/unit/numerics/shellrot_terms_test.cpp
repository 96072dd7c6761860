// The shell rotations of GETLROT and GETLROT1 against their straightforward
// form kept here (the base-3 term numbers decoded at every term, the
// products and sums in term order): the same bits for the shell types 1 to 8
// (the kept expansions up to 7 and the decoded terms above), for rotations
// of every kind, leading dimensions above the shell's size, and a shell
// table whose component order changed between calls.
#include "main/numerics/shellrot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "main/blocks/constants.hpp"
#include "main/runtime/constants.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Mat = std::vector<double>;

// The rotation of shell type l >= 3 term by term: every list of coordinates from its term number, its product
// rot(j1, k1) ... rot(jL, kL) added to a(i, t) (a(t, i) when transposed),
// then the normalization.
Mat plain_lrot(const double* rot, int lda, int l, bool transposed) {
  Mat a(static_cast<std::size_t>(lda * lda), 0.0);
  auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>((i - 1) + (j - 1) * lda)]; };
  auto R = [rot](int q, int c) { return rot[(q - 1) + (c - 1) * 3]; };
  const int nf = shtab.ncart(l), L = l - 1;
  long long nterm = 1;
  for (int m = 0; m < L; ++m) nterm *= 3;
  for (int i = 1; i <= nf; ++i) {
    std::vector<int> j;
    for (int r = 1; r < shtab.lx(i, l); ++r) j.push_back(1);
    for (int r = 1; r < shtab.ly(i, l); ++r) j.push_back(2);
    for (int r = 1; r < shtab.lz(i, l); ++r) j.push_back(3);
    for (long long term = 0; term < nterm; ++term) {
      long long rest = term;
      std::vector<int> k;
      int cnt[4] = {0, 0, 0, 0};
      for (int m = 0; m < L; ++m) {
        k.push_back(static_cast<int>(rest % 3) + 1);
        rest /= 3;
        ++cnt[k.back()];
      }
      double prod = R(j[0], k[0]);
      for (int m = 1; m < L; ++m) prod *= R(j[static_cast<std::size_t>(m)], k[static_cast<std::size_t>(m)]);
      int t = 0;
      for (int c = 1; c <= nf && t == 0; ++c)
        if (shtab.lx(c, l) - 1 == cnt[1] && shtab.ly(c, l) - 1 == cnt[2] && shtab.lz(c, l) - 1 == cnt[3]) t = c;
      if (transposed) {
        A(t, i) += prod;
      } else {
        A(i, t) += prod;
      }
    }
  }
  for (int i = 1; i <= nf; ++i)
    for (int t = 1; t <= nf; ++t) {
      if (transposed) {
        A(t, i) = A(t, i) * shtab.rmfac(i, l) / shtab.rmfac(t, l);
      } else {
        A(i, t) = A(i, t) * shtab.rmfac(i, l) / shtab.rmfac(t, l);
      }
    }
  return a;
}

// Proper and improper rotations with generic, exact and signed-zero
// elements.
std::vector<Mat> rotations() {
  std::vector<Mat> v;
  std::mt19937 g(112);
  std::normal_distribution<double> nd;
  for (int n = 0; n < 4; ++n) {
    double q[4], s = 0.0;
    for (double& x : q) {
      x = nd(g);
      s += x * x;
    }
    for (double& x : q) x /= std::sqrt(s);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double sign = n % 2 == 0 ? 1.0 : -1.0;  // odd ones improper
    v.push_back({sign * (1 - 2 * (y * y + z * z)), sign * 2 * (x * y + w * z), sign * 2 * (x * z - w * y),
                 sign * 2 * (x * y - w * z), sign * (1 - 2 * (x * x + z * z)), sign * 2 * (y * z + w * x),
                 sign * 2 * (x * z + w * y), sign * 2 * (y * z - w * x), sign * (1 - 2 * (x * x + y * y))});
  }
  v.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1});
  v.push_back({0, -1, 0, 1, 0, 0, 0, 0, -1});        // S4 about z
  v.push_back({-0.0, 1, 0, 0, -0.0, 1, 1, 0, -0.0});  // C3 about (1, 1, 1), signed zeros
  const double c = std::cos(0.4 * std::acos(-1.0)), s = std::sin(0.4 * std::acos(-1.0));
  v.push_back({c, s, 0, -s, c, 0, 0, 0, 1});  // C5
  return v;
}

class ShellTerms : public ::testing::Test {
 protected:
  void SetUp() override {
    PREPL();
    dir_.connect_output();
  }
  JobDir dir_;
};

TEST_F(ShellTerms, EveryTypeGivesThePlainFormsBits) {
  const std::vector<Mat> rots = rotations();
  for (int l = 1; l <= 8; ++l) {
    const int nf = shtab.ncart(l);
    for (int lda : {nf, nf + 3}) {
      for (std::size_t r = 0; r < rots.size(); ++r) {
        SCOPED_TRACE("l " + std::to_string(l) + " lda " + std::to_string(lda) + " rotation " + std::to_string(r));
        for (bool transposed : {false, true}) {
          Mat a(static_cast<std::size_t>(lda * lda), 7.0);
          if (transposed) {
            GETLROT1(rots[r].data(), a.data(), lda, l, 0);
          } else {
            GETLROT(rots[r].data(), a.data(), lda, l, 0);
          }
          if (l <= 2) {
            // s and p: the unit and the rotation itself, the rest untouched.
            for (int j = 1; j <= lda; ++j)
              for (int i = 1; i <= lda; ++i) {
                const double v = a[static_cast<std::size_t>((i - 1) + (j - 1) * lda)];
                const double want = i > nf || j > nf ? 7.0 : l == 1 ? 1.0 : rots[r][static_cast<std::size_t>((i - 1) + 3 * (j - 1))];
                EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << i << " " << j;
              }
            continue;
          }
          const Mat want = plain_lrot(rots[r].data(), lda, l, transposed);
          ASSERT_EQ(std::memcmp(a.data(), want.data(), a.size() * sizeof(double)), 0) << "transposed " << transposed;
        }
      }
    }
  }
}

// A shell table whose components come in another order builds its
// expansion again; the original order afterwards as well.
TEST_F(ShellTerms, ChangedComponentOrderIsFollowed) {
  const std::vector<Mat> rots = rotations();
  for (int l = 3; l <= 5; ++l) {
    SCOPED_TRACE(l);
    const int nf = shtab.ncart(l);
    Mat a(static_cast<std::size_t>(nf * nf));
    GETLROT(rots[0].data(), a.data(), nf, l, 0);
    // Swap the exponents and factors of the first and last components.
    auto swap_components = [&] {
      std::swap(shtab.lx(1, l), shtab.lx(nf, l));
      std::swap(shtab.ly(1, l), shtab.ly(nf, l));
      std::swap(shtab.lz(1, l), shtab.lz(nf, l));
      std::swap(shtab.rmfac(1, l), shtab.rmfac(nf, l));
    };
    swap_components();
    GETLROT(rots[2].data(), a.data(), nf, l, 0);
    Mat want = plain_lrot(rots[2].data(), nf, l, false);
    EXPECT_EQ(std::memcmp(a.data(), want.data(), a.size() * sizeof(double)), 0);
    swap_components();
    GETLROT(rots[2].data(), a.data(), nf, l, 0);
    want = plain_lrot(rots[2].data(), nf, l, false);
    EXPECT_EQ(std::memcmp(a.data(), want.data(), a.size() * sizeof(double)), 0);
  }
}

}  // namespace
