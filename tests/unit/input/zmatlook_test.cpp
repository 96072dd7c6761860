// Cartesian counts of the Z-matrix tables and the coordinate-list lookups.
#include "main/input/zmatlook.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "main/blocks/all.hpp"

namespace {

using ZmatLookTest = ::testing::Test;


TEST_F(ZmatLookTest, CartinCountsCartesianComponents) {
  zmatdef = zmatdef_blk{};
  zvarnam = zvarnam_blk{};
  atomtab = atomtab_blk{};
  molsize.natom = 3;
  for (int i = 1; i <= 3; ++i) {
    zmatdef.iztyp(i) = 2;
    atomtab.iatnuc(i) = 1;
  }
  atomtab.iatnuc(3) = 0;          // a ghost atom
  zmatdef.izf(1, 1) = 1;          // frozen x of a real atom
  zmatdef.izf(3, 2) = 1;          // frozen y of the ghost
  zmatdef.izf(3, 3) = 1;
  zmatdef.izr(2, 3) = 1;          // constrained z
  zmatdef.izv(2, 1) = 1;          // variable used twice
  zmatdef.izv(2, 2) = -1;
  zmatdef.izv(1, 3) = 2;          // variable used once
  zvarnam.zvuse(1) = 2;
  zvarnam.zvuse(2) = 1;
  int iall = -1, ncart = -1, nvar = -1, nfrz = -1, nghost = -1;
  CARTIN(iall, ncart, nvar, nfrz, nghost);
  EXPECT_EQ(iall, 1);
  EXPECT_EQ(ncart, 3);
  EXPECT_EQ(nghost, 2);
  EXPECT_EQ(nfrz, 1);
  EXPECT_EQ(nvar, 2);

  // One Z-matrix atom: iall 0, the Cartesian atoms still counted.
  zmatdef.iztyp(2) = 0;
  CARTIN(iall, ncart, nvar, nfrz, nghost);
  EXPECT_EQ(iall, 0);
  EXPECT_EQ(ncart, 3);
  EXPECT_EQ(nghost, 2);
  EXPECT_EQ(nfrz, 0);
  EXPECT_EQ(nvar, 0);
}

TEST_F(ZmatLookTest, LookupsFindTheFirstMatchInAnyAllowedOrder) {
  constexpr int ld = 6;
  std::int32_t kind[ld] = {};
  std::int32_t at[ld * 4] = {};
  auto set = [&](int n, int k, int a, int b, int c, int d) {
    kind[n - 1] = k;
    at[n - 1] = a;
    at[n - 1 + ld] = b;
    at[n - 1 + 2 * ld] = c;
    at[n - 1 + 3 * ld] = d;
  };
  set(1, 1, 2, 1, 0, 0);  // stretch 2-1
  set(2, 2, 3, 1, 2, 0);  // bend 3-1-2
  set(3, 6, 4, 2, 5, 0);  // second half of a linear bend 4-2-5
  set(4, 3, 4, 3, 2, 1);  // torsion 4-3-2-1
  set(5, 8, 3, 0, 0, 0);  // y of atom 3
  set(6, 1, 1, 2, 0, 0);  // the same stretch again
  const int n = 6;
  struct Case {
    const char* what;
    int got, want;
  };
  const Case cases[] = {
      {"stretch as stored", IDIDBON(kind, at, ld, n, 2, 1), 1},
      {"stretch reversed", IDIDBON(kind, at, ld, n, 1, 2), 1},
      {"stretch absent", IDIDBON(kind, at, ld, n, 1, 3), 0},
      {"bend as stored", IDIDANG(kind, at, ld, n, 3, 1, 2), 2},
      {"bend reversed", IDIDANG(kind, at, ld, n, 2, 1, 3), 2},
      {"bend with another apex", IDIDANG(kind, at, ld, n, 1, 3, 2), 0},
      {"linear-bend half", IDIDANG(kind, at, ld, n, 5, 2, 4), 3},
      {"torsion as stored", IDIDTOR(kind, at, ld, n, 4, 3, 2, 1), 4},
      {"torsion reversed", IDIDTOR(kind, at, ld, n, 1, 2, 3, 4), 4},
      {"torsion ends swapped", IDIDTOR(kind, at, ld, n, 1, 3, 2, 4), 4},
      {"torsion middle swapped only", IDIDTOR(kind, at, ld, n, 4, 2, 3, 1), 0},
      {"cartesian y", IDIDCART(kind, at, ld, n, 3, 2), 5},
      {"cartesian x absent", IDIDCART(kind, at, ld, n, 3, 1), 0},
      {"beyond nopt", IDIDCART(kind, at, ld, 4, 3, 2), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
