// Basis-function blocks: contraction blocks and the global Cartesian
// function numbers, superblocks of sp pairs (and a malformed pairing), the
// per-atom block limit, and the effective-exponent classes with their
// bounds, the library's preset classes and the per-function classes.
#include "main/basis/basis_block.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

// One shell line of a basis: type code, exponents and coefficients; an sp
// shell also has its p coefficients (same exponents). kss is the library's
// class of its primitives (-1: none).
struct Shell {
  int l;
  std::vector<double> z, c;
  std::vector<double> cp = {};  // non-empty: an sp shell
  int kss = -1;
};
using Atom = std::vector<Shell>;

int nfn(int l) { return l * (l + 1) / 2; }

// Fills the primitive tables as the basis assembly leaves them: every shell
// one contraction (jcont: its length at the head, minus the head elsewhere),
// an sp shell as its s block followed by its p block, paired through ishl
// (offset to the p partner on the s primitives, -1 on the p primitives).
void set_molecule(const std::vector<Atom>& atoms) {
  molsize.natom = int(atoms.size());
  int nfb = 0;
  atfunc.nast(0) = 0;
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    int h = 0, naf = 0;
    auto block = [&](int l, const std::vector<double>& z, const std::vector<double>& c, int ishl, int kss) {
      const int head = h + 1;
      for (std::size_t k = 0; k < z.size(); ++k) {
        ++h;
        atprim.lash(h, ia) = l;
        atprim.zash(h, ia) = z[k];
        atprim.coef(h, ia) = c[k];
        atprim.jcont(h, ia) = h == head ? int(z.size()) : -head;
        atprim.ishl(h, ia) = ishl;
        basloc.kss(h, ia) = kss;
      }
      naf += nfn(l);
    };
    for (const Shell& s : atoms[std::size_t(ia - 1)]) {
      if (s.cp.empty()) {
        block(s.l, s.z, s.c, 0, s.kss);
      } else {
        block(1, s.z, s.c, int(s.z.size()), s.kss);
        block(2, s.z, s.cp, -1, s.kss);
      }
    }
    atbas.nash(ia) = h;
    atshell.naf(ia) = naf;
    nfb += naf;
    atfunc.nast(ia) = nfb;
  }
  basdim.nfb = nfb;
}

class BlockTest : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest<>::SetUp();
    atprim = atprim_blk{};
    basloc = basloc_blk{};
    atbas = atbas_blk{};
    atshell = atshell_blk{};
    atfunc = atfunc_blk{};
    blkrot = blkrot_blk{};
    bfblk = bfblk_blk{};
    bfatom = bfatom_blk{};
    atblk = atblk_blk{};
    kwopts.ip = {};
    kw183.srlrc = sp(0.3);
    kw183.srlru = sp(0.3);
  }
  Lines out() { return dir_.lines(); }
};

// Atom 1: s (3 primitives), sp (2), d (1); atom 2: one s; atom 3: nothing.
const std::vector<Atom> kMol = {
    {{1, {10.0, 2.0, 0.5}, {0.2, 0.5, 0.4}},
     {1, {0.9, 0.2}, {-0.3, 1.1}, {0.6, 0.5}},
     {3, {0.8}, {1.0}}},
    {{1, {0.4}, {1.0}}},
    {}};

// ---------------------------------------------------------------------------
// BFBLOCK

TEST_F(BlockTest, ContractionBlocksOfEachAtom) {
  set_molecule(kMol);
  BFBLOCK();
  // Atom 1: s 1-3, the sp pair's s 4-5 and p 6-7, d 8.
  EXPECT_EQ(blkrot.ncblk(1), 4);
  const int st[] = {1, 4, 6, 8}, en[] = {3, 5, 7, 8}, l[] = {1, 1, 2, 3}, f[] = {1, 2, 3, 6};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(blkrot.ibkst(1, k), st[k - 1]) << k;
    EXPECT_EQ(blkrot.ibken(1, k), en[k - 1]) << k;
    EXPECT_EQ(blkrot.ibkl(1, k), l[k - 1]) << k;
    EXPECT_EQ(blkrot.ibkf(1, k), f[k - 1]) << k;
  }
  EXPECT_EQ(blkrot.ncblk(2), 1);
  EXPECT_EQ(blkrot.ibkst(2, 1), 1);
  EXPECT_EQ(blkrot.ibken(2, 1), 1);
  EXPECT_EQ(blkrot.ibkf(2, 1), 12);  // after atom 1's 11 functions
  EXPECT_EQ(blkrot.ncblk(3), 0);

  const std::vector<int> want = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1};
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(bfatom.ibftyp(i), want[std::size_t(i - 1)]) << i;
  EXPECT_EQ(bfatom.lmaxat(1), 3);
  EXPECT_EQ(bfatom.lmaxat(2), 1);
  EXPECT_EQ(bfatom.lmaxat(3), 0);
  EXPECT_EQ(bfatom.lmaxmol, 3);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(BlockTest, FunctionTypesNumberTheCartesianComponentsOfSToK) {
  // One atom per type code 1..9, one block each: the block's functions are
  // the global numbers after all components of the lower types, which are
  // sum over m < l of m(m+1)/2 = (l-1) l (l+1)/6 (s 1; p 2-4; d 5-10; ...;
  // k 121-165).
  std::vector<Atom> mol;
  for (int l = 1; l <= 9; ++l) mol.push_back({{l, {1.0}, {1.0}}});
  set_molecule(mol);
  BFBLOCK();
  int f = 1;
  for (int l = 1; l <= 9; ++l) {
    EXPECT_EQ(blkrot.ibkf(l, 1), f);
    EXPECT_EQ(bfatom.lmaxat(l), l);
    const int below = (l - 1) * l * (l + 1) / 6;
    for (int j = 1; j <= nfn(l); ++j) EXPECT_EQ(bfatom.ibftyp(f++), below + j) << l << " " << j;
  }
  EXPECT_EQ(f - 1, 165);
  EXPECT_EQ(bfatom.ibftyp(165), 165);
  EXPECT_EQ(bfatom.lmaxmol, 9);
}

TEST_F(BlockTest, ListingAtPrintLevelThree) {
  set_molecule(kMol);
  kwopts.ip(1) = 3;
  BFBLOCK();
  const Lines want = {
      "  Max angular momentum for molecule            3",
      "  Max angular momentum for each atom",
      "   3   1   0",
      "  Basis Function type for each basis function ",
      "   1   1   2   3   4   5   6   7   8   9  10",
      "   1",
      "",  // atom 3 has no functions
  };
  EXPECT_EQ(out(), want);
}

TEST_F(BlockTest, FunctionTypesWrapAtTwentyToALine) {
  set_molecule({{{2, {1.0}, {1.0}}, {5, {1.0}, {1.0}}, {3, {1.0}, {1.0}}}});  // p g d: 24 functions
  kwopts.ip(1) = 3;
  BFBLOCK();
  const Lines lines = out();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "   2   3   4  21  22  23  24  25  26  27  28  29  30  31  32  33  34  35   5   6");
  EXPECT_EQ(lines[5], "   7   8   9  10");
}

// An atom of n uncontracted s primitives: n blocks, n superblocks.
Atom s_singles(int n) {
  Atom a;
  for (int k = 1; k <= n; ++k) a.push_back({1, {double(k)}, {1.0}});
  return a;
}

TEST_F(BlockTest, ThirtySixBlocksFitAndThirtySevenAreFatal) {
  set_molecule({{{1, {1.0}, {1.0}}}, s_singles(36)});
  BFBLOCK();
  BFBLOCK2();
  EXPECT_EQ(blkrot.ncblk(2), 36);
  EXPECT_EQ(blkrot.ibkf(2, 36), 37);
  EXPECT_EQ(bfblk.nsbl(2), 36);
  EXPECT_EQ(bfblk.ifstrt(2, 36), 37);

  set_molecule({{{1, {1.0}, {1.0}}}, s_singles(40)});
  EXPECT_EQ(dir_.fatal_message([] { BFBLOCK(); }),
            (Lines{"  Bummer  ! atom            2  has           40",
                   " contraction blocks, yet npcb is only           36"}));
  EXPECT_EQ(dir_.fatal_message([] { BFBLOCK2(); }, "out2"),
            (Lines{"  Bummer  ! atom            2  has           40  contraction",
                   "  blocks, yet parameter npcb is only           36"}));
}

TEST_F(BlockTest, SpPairsJoinedInSuperblocksCountAgainstTheLimit) {
  // 36 sp shells: 72 contraction blocks, but only 36 superblocks.
  Atom a;
  for (int k = 1; k <= 36; ++k) a.push_back({1, {double(k)}, {1.0}, {1.0}});
  set_molecule({a});
  BFBLOCK2();
  EXPECT_EQ(bfblk.nsbl(1), 36);
  EXPECT_EQ(bfblk.nblkf(1, 36), 4);
  EXPECT_EQ(bfblk.ifstrt(1, 36), 141);
  EXPECT_EQ(dir_.fatal_message([] { BFBLOCK(); }),
            (Lines{"  Bummer  ! atom            1  has           72",
                   " contraction blocks, yet npcb is only           36"}));
}

// ---------------------------------------------------------------------------
// BFBLOCK2

TEST_F(BlockTest, SuperblocksJoinTheSpPair) {
  set_molecule(kMol);
  BFBLOCK2();
  // Atom 1: s 1-3; the sp pair headed by 4 (its s primitives 4-5, partner
  // 2 primitives further on); the p block forms none; d 8.
  ASSERT_EQ(bfblk.nsbl(1), 3);
  EXPECT_EQ(bfblk.nsbl1(1), 3);
  EXPECT_EQ(bfblk.nsbl2(1), 3);
  const int nf[] = {1, 4, 6}, st[] = {1, 4, 8}, en[] = {3, 5, 8}, sk[] = {0, 2, 0}, fs[] = {1, 2, 6};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(bfblk.nblkf(1, k), nf[k - 1]) << k;
    EXPECT_EQ(bfblk.icstrt2(1, k), st[k - 1]) << k;
    EXPECT_EQ(bfblk.icend2(1, k), en[k - 1]) << k;
    EXPECT_EQ(bfblk.iskip2(1, k), sk[k - 1]) << k;
    EXPECT_EQ(bfblk.ifstrt(1, k), fs[k - 1]) << k;
    EXPECT_EQ(bfblk.mama(1, k), 0);
  }
  EXPECT_EQ(bfblk.nsbl(2), 1);
  EXPECT_EQ(bfblk.ifstrt(2, 1), 12);
  EXPECT_EQ(bfblk.nsbl(3), 0);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(BlockTest, PairingWithADBlockIsABadSuperblockAndTheRunGoesOn) {
  // An s head whose ishl points at a d block: 1 + 6 functions.
  set_molecule({{{1, {2.0}, {1.0}}, {3, {2.0}, {1.0}}, {1, {0.5}, {1.0}}}});
  atprim.ishl(1, 1) = 1;
  atprim.ishl(2, 1) = -1;
  kwopts.ip(27) = 0;
  BFBLOCK2();
  EXPECT_EQ(out(), Lines{"  bad superblock "});
  ASSERT_EQ(bfblk.nsbl(1), 2);
  EXPECT_EQ(bfblk.nblkf(1, 1), 7);
  EXPECT_EQ(bfblk.iskip2(1, 1), 1);
  EXPECT_EQ(bfblk.ifstrt(1, 2), 8);
}

TEST_F(BlockTest, SuperblockListingAtPrintLevelSix) {
  set_molecule({kMol[1], kMol[0]});
  kwopts.ip(1) = 6;
  BFBLOCK2();
  const Lines want = {
      "  atom            1",
      "  icb,nblkf(ia,icb) icstrt2(ia,icb),icend2(ia,icb),iskip2(ia,icb)",
      "           1           1           1           1           0",
      "  atom            2",
      "  icb,nblkf(ia,icb) icstrt2(ia,icb),icend2(ia,icb),iskip2(ia,icb)",
      "           1           1           1           3           0",
      "           2           4           4           5           2",
      "           3           6           8           8           0",
  };
  EXPECT_EQ(out(), want);
}

// ---------------------------------------------------------------------------
// SETKSBL

struct ClassCase {
  const char* what;
  Shell shell;
  int ksbl;
};

// srlru 0.2 and srlrc sp(0.3) below: a single primitive is tested against
// srlru, a contraction (its weighted exponent here the plain mean) against
// srlrc.
const ClassCase kClassCases[] = {
    {"single below srlru", {1, {0.19}, {1.0}}, 0},
    {"single between srlru and srlrc", {1, {0.25}, {1.0}}, 1},
    {"contraction between srlru and srlrc", {1, {0.25, 0.25}, {0.5, 0.5}}, 0},
    {"contraction at srlrc", {1, {sp(0.3), sp(0.3)}, {0.5, 0.5}}, 1},
    {"contraction just below srlrc", {1, {0.3, 0.3}, {0.5, 0.5}}, 0},
    {"the double 0.8 lies below sp(0.8)", {1, {0.8}, {1.0}}, 1},
    {"sp(0.8) itself", {1, {sp(0.8)}, {1.0}}, 2},
    {"below 1", {1, {0.999}, {1.0}}, 2},
    {"1", {1, {1.0}, {1.0}}, 3},
    {"below 1.5", {3, {1.4999}, {1.0}}, 3},
    {"1.5", {2, {1.5}, {1.0}}, 4},
    {"large", {1, {2000.0}, {1.0}}, 4},
    // Weights |c|^3 = 5.832 and 1: zuse = (0.5 * 5.832 + 2) / 6.832 = 0.7196
    // (class 1); weights c^2 would give 0.854 (2), |c| 1.036 (3), signed
    // c^3 0.190 (0).
    {"cubed absolute coefficients", {1, {0.5, 2.0}, {-1.8, 1.0}}, 1},
    // The p coefficients of an sp pair do not enter: s alone gives 0.5025
    // (1); with the p primitives it would be 1.75 (4).
    {"sp pair by its s primitives", {1, {0.5, 3.0}, {1.0, 0.1}, {0.1, 1.0}}, 1},
    // A preset class is copied whatever the exponents.
    {"preset class", {1, {0.01, 0.02}, {1.0, 1.0}, {}, 3}, 3},
    {"preset class 0", {3, {50.0}, {1.0}, {}, 0}, 0},
};

TEST_F(BlockTest, ClassBoundsAndWeights) {
  for (const ClassCase& cc : kClassCases) {
    SetUp();
    kw183.srlru = 0.2;
    set_molecule({{cc.shell}});
    BFBLOCK2();
    SETKSBL();
    EXPECT_EQ(atblk.ksbl(1, 1), cc.ksbl) << cc.what;
    for (int f = 1; f <= basdim.nfb; ++f) EXPECT_EQ(atblk.ksclass(f), cc.ksbl) << cc.what << " " << f;
  }
}

TEST_F(BlockTest, FunctionClassesFollowTheirSuperblocks) {
  // Atom 1: s contraction of mean exponent 4 (4), the sp pair at 0.2 as a
  // contraction (0), d 0.9 (2); atom 2: s 0.4 as a single (1). 12 functions.
  std::vector<Atom> mol = kMol;
  mol[0][0] = {1, {6.0, 2.0}, {1.0, 1.0}};
  mol[0][1] = {1, {0.2, 0.2}, {1.0, 1.0}, {2.0, 0.0}};
  mol[0][2] = {3, {0.9}, {1.0}};
  set_molecule(mol);
  BFBLOCK2();
  SETKSBL();
  const std::vector<int> want = {4, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 1};
  for (int f = 1; f <= 12; ++f) EXPECT_EQ(atblk.ksclass(f), want[std::size_t(f - 1)]) << f;
  EXPECT_EQ(atblk.ksbl(1, 1), 4);
  EXPECT_EQ(atblk.ksbl(1, 2), 0);
  EXPECT_EQ(atblk.ksbl(1, 3), 2);
  EXPECT_EQ(atblk.ksbl(2, 1), 1);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(BlockTest, ClassListingShowsTheExponentUnlessPreset) {
  set_molecule({{{1, {0.5, 2.0}, {-1.8, 1.0}}, {2, {40.0}, {1.0}, {}, 2}}});
  kwopts.ip(27) = 4;
  BFBLOCK2();
  SETKSBL();
  const Lines want = {
      "",
      "  ia  icb  ksbl    zuse",
      "    1    1    1     0.71956",
      "    1    2    2",
  };
  EXPECT_EQ(out(), want);
}

}  // namespace
