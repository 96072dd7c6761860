// The committed basis-set library data/default.basis read through READBS:
// every set and element that tools/make_basis_library.py reports in
// tests/fixtures/basis/library_summary.txt gives back its canonical name, d
// count, shell and primitive counts, function count, potential and sums of
// exponents and coefficients; every shell's exponents descend (the order the
// basis assembly demands). Known sizes of the standard sets (functions per
// element), published primitives (STO-3G hydrogen, the 6-31G** hydrogen p,
// the 6-31++G** hydrogen diffuse s), the LANL2DZ potential of iron written
// out by hand from the Gaussian-format source, and the elements a set leaves
// out.
#include "main/basis/basis_read.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/basis/library_summary.hpp"

namespace {

using Lines = std::vector<std::string>;

constexpr int kNsh = 150;

using library_summary::Row;
std::vector<Row> summary() { return library_summary::rows(); }

// The atom's columns as READBS fills them (filled with junk before the call).
struct Basis {
  int ncon = -9, nash = -9, nd = -9, lpmax = -9, lpcor = -9;
  FixedStr<16> bname;
  std::array<std::int32_t, kNsh> nprsh{}, lash{}, iftru{}, kss{}, ecppow{};
  std::array<double, kNsh> zash{}, coef{}, smgvb{}, ecpcof{}, ecpexp{};
  std::array<std::int32_t, 16> nlp{};

  // Cartesian functions of the shells (an sp line is an s and a p shell).
  int functions() const {
    int n = 0, k = 0;
    for (int s = 0; s < ncon; ++s) {
      n += shtab.ncart(lash[std::size_t(k)]);
      k += nprsh[std::size_t(s)];
    }
    return n;
  }
  int terms() const {
    int n = 0;
    for (int p : nlp) n += p;
    return n;
  }
};

class BasisLibrary : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({punit::iobas});
    ::setenv("FORT11", (source_dir() / "data/default.basis").c_str(), 1);
    atomtab = atomtab_blk{};
  }

  // Reads the basis `name` of an atom of atomic number z (atom 1).
  static Basis read(int z, const std::string& name) {
    Basis b;
    b.nprsh.fill(-9);
    b.lash.fill(-9);
    b.iftru.fill(-9);
    b.kss.fill(-9);
    b.ecppow.fill(-9);
    b.zash.fill(-9.0);
    b.coef.fill(-9.0);
    b.smgvb.fill(-9.0);
    b.ecpcof.fill(-9.0);
    b.ecpexp.fill(-9.0);
    b.nlp.fill(-9);
    atomtab.iatno(1) = z;
    b.bname = name;
    std::int32_t ncon = 0, nash = 0, nd = 0, lpmax = 0, lpcor = 0;
    READBS(1, ncon, b.nprsh.data(), b.bname, b.zash.data(), b.coef.data(), b.lash.data(), b.smgvb.data(), nash,
           b.iftru.data(), b.kss.data(), nd, lpmax, lpcor, b.nlp.data(), b.ecppow.data(), b.ecpcof.data(),
           b.ecpexp.data(), 0);
    b.ncon = ncon;
    b.nash = nash;
    b.nd = nd;
    b.lpmax = lpmax;
    b.lpcor = lpcor;
    return b;
  }
};

void expect_near_rel(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-11 * std::max(1.0, std::abs(want))) << what;
}

TEST_F(BasisLibrary, EverySetAndElementReadsAsTheScriptReports) {
  const std::vector<Row> rows = summary();
  ASSERT_EQ(rows.size(), 438u);  // the script's count: a truncated fixture fails here
  for (const Row& r : rows) {
    SCOPED_TRACE(r.request + " " + r.symbol);
    const Basis b = read(r.z, r.request);
    EXPECT_EQ(b.bname.trimmed(), r.bname);
    EXPECT_EQ(b.nd, r.nd);
    EXPECT_EQ(b.ncon, r.ncon);
    EXPECT_EQ(b.nash, r.nash);
    EXPECT_EQ(b.functions(), r.nfun);
    EXPECT_EQ(b.lpmax, r.lpmax);
    EXPECT_EQ(b.lpcor, r.lpcor);
    EXPECT_EQ(b.terms(), r.nterm);
    ASSERT_LE(b.nash, kNsh);
    ASSERT_LE(b.terms(), kNsh);
    double zsum = 0, csum = 0, esum = 0;
    int psum = 0;
    for (int k = 0; k < b.nash; ++k) {
      zsum += b.zash[std::size_t(k)];
      // An sp primitive's s and p coefficients are the two copies' coef.
      csum += b.coef[std::size_t(k)];
      EXPECT_EQ(b.kss[std::size_t(k)], -1);
      EXPECT_EQ(b.smgvb[std::size_t(k)], 1.0);
    }
    for (int t = 0; t < b.terms(); ++t) {
      esum += b.ecpexp[std::size_t(t)];
      psum += b.ecppow[std::size_t(t)];
    }
    expect_near_rel(zsum, r.zsum, "sum of exponents");
    expect_near_rel(csum, r.csum, "sum of coefficients");
    expect_near_rel(esum, r.esum, "sum of ECP exponents");
    EXPECT_EQ(psum, r.psum);

    // Shells: the primitives add up, one type per shell, exponents descend,
    // and the last shell's true-function offset closes the function count.
    int k = 0, total = 0;
    for (int s = 0; s < b.ncon; ++s) {
      const int n = b.nprsh[std::size_t(s)];
      ASSERT_GT(n, 0);
      total += n;
      for (int i = k + 1; i < k + n; ++i) {
        EXPECT_EQ(b.lash[std::size_t(i)], b.lash[std::size_t(k)]) << "shell " << s + 1;
        EXPECT_GE(b.zash[std::size_t(i - 1)], b.zash[std::size_t(i)]) << "shell " << s + 1 << " primitive " << i + 1;
      }
      if (s == b.ncon - 1) {
        EXPECT_EQ(b.iftru[std::size_t(k)] + shtab.ncart(b.lash[std::size_t(k)]), r.nfun) << "last shell";
      }
      k += n;
    }
    EXPECT_EQ(total, b.nash);
  }
}

// Basis functions (Cartesian) of standard sets, as their definitions give
// them: STO-3G one function per occupied shell (sp: 4, 3d: 6); 6-31G split
// valence; * adds six d to heavy atoms, ** a p to H and He; + an sp shell
// to heavy atoms, ++ an s to H; cc-pVDZ [2s1p] on H, [3s2p1d] on C, [4s3p1d]
// on Ar; LANL2DZ [3s3p2d] on iron.
TEST_F(BasisLibrary, StandardSetsHaveTheirKnownSizes) {
  struct Case {
    const char* name;
    int z;
    int functions;
    const char* bname;
    int nd;
  };
  const Case cases[] = {
      {"sto-3g", 1, 1, "sto-3g", 5},     {"STO-3G", 6, 5, "sto-3g", 5},       {"sto-3g", 14, 9, "sto-3g", 5},
      {"sto-3g", 19, 13, "sto-3g", 5},   {"sto-3g", 26, 19, "sto-3g", 5},     {"sto-3g", 53, 29, "sto-3g", 5},
      {"6-31g", 1, 2, "6-31g", 6},       {"6-31g", 6, 9, "6-31g", 6},         {"6-31g*", 1, 2, "6-31g*", 6},
      {"6-31g*", 6, 15, "6-31g*", 6},    {"6-31g**", 1, 5, "6-31g**", 6},     {"6-31g**", 2, 5, "6-31g**", 6},
      {"6-31g**", 6, 15, "6-31g**", 6},  {"6-31+g*", 6, 19, "6-31+g*", 6},    {"6-31+g**", 1, 5, "6-31+g**", 6},
      {"6-31++g*", 1, 3, "6-31++g*", 6}, {"6-31++g**", 1, 6, "6-31++g**", 6}, {"6-31++g**", 6, 19, "6-31++g**", 6},
      {"6-31++g**", 2, 5, "6-31++g**", 6}, {"cc-pvdz", 1, 5, "cc-pvdz", 5},   {"cc-pVDZ", 6, 15, "cc-pvdz", 5},
      {"cc-pvdz", 18, 19, "cc-pvdz", 5}, {"lacvp**", 26, 24, "lacvp**", 6},   {"lacvp", 26, 24, "lacvp", 6},
      {"lacvp**", 1, 5, "6-31g**", 6},   {"lacvp*", 1, 2, "6-31g*", 6},       {"lacvp", 6, 9, "6-31g", 6},
      {"lacvp*", 8, 15, "6-31g*", 6},
  };
  for (const Case& c : cases) {
    const Basis b = read(c.z, c.name);
    EXPECT_EQ(b.functions(), c.functions) << c.name << " Z=" << c.z;
    EXPECT_EQ(b.bname.trimmed(), c.bname) << c.name << " Z=" << c.z;
    EXPECT_EQ(b.nd, c.nd) << c.name << " Z=" << c.z;
  }
}

TEST_F(BasisLibrary, HydrogenPrimitivesAreThePublishedOnes) {
  // STO-3G hydrogen (zeta 1.24): one s shell of three primitives.
  const Basis sto = read(1, "sto-3g");
  ASSERT_EQ(sto.ncon, 1);
  ASSERT_EQ(sto.nash, 3);
  const double ez[3] = {3.42525091, 0.62391373, 0.16885540}, ec[3] = {0.15432897, 0.53532814, 0.44463454};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(sto.zash[k], ez[k]);
    EXPECT_EQ(sto.coef[k], ec[k]);
    EXPECT_EQ(sto.lash[k], 1);
  }
  // 6-31++G**: s(3), s(1), the diffuse s 0.036 and the polarization p 1.1.
  const Basis h = read(1, "6-31++g**");
  ASSERT_EQ(h.ncon, 4);
  EXPECT_EQ(std::vector<int>(h.nprsh.begin(), h.nprsh.begin() + 4), (std::vector<int>{3, 1, 1, 1}));
  EXPECT_EQ(h.zash[0], 18.7311370);
  EXPECT_EQ(h.zash[3], 0.1612778);
  EXPECT_EQ(h.zash[4], 0.036);
  EXPECT_EQ(h.lash[4], 1);
  EXPECT_EQ(h.zash[5], 1.1);
  EXPECT_EQ(h.lash[5], 2);
  EXPECT_EQ(h.coef[5], 1.0);
  EXPECT_EQ(h.iftru[5], 3);  // after three s functions
}

TEST_F(BasisLibrary, CarbonSpShellsShareTheirExponents) {
  // 6-31+G* carbon: s(6), sp(3), sp(1), the diffuse sp 0.0438, d 0.8.
  const Basis c = read(6, "6-31+g*");
  ASSERT_EQ(c.ncon, 8);
  EXPECT_EQ(std::vector<int>(c.nprsh.begin(), c.nprsh.begin() + 8), (std::vector<int>{6, 3, 3, 1, 1, 1, 1, 1}));
  // The sp(3) shell: s primitives 7-9, their p copies 10-12.
  for (std::size_t i = 6; i < 9; ++i) {
    EXPECT_EQ(c.lash[i], 1);
    EXPECT_EQ(c.lash[i + 3], 2);
    EXPECT_EQ(c.zash[i + 3], c.zash[i]);
    EXPECT_EQ(c.iftru[i], 1);
    EXPECT_EQ(c.iftru[i + 3], 2);
  }
  EXPECT_EQ(c.zash[6], 7.8682724);
  EXPECT_EQ(c.coef[6], -0.1193324);
  EXPECT_EQ(c.coef[9], 0.0689991);
  EXPECT_EQ(c.zash[14], 0.0438);  // the diffuse sp
  EXPECT_EQ(c.lash[16], 3);
  EXPECT_EQ(c.zash[16], 0.8);
}

// The LANL2DZ potential of iron, as lanl2dz.gbs gives it ("FE-ECP 2 10",
// projections d-ul, s-ul, p-ul; terms "k exponent coefficient" for
// r^(k-2)): the library holds the power of 1/r, 2 - k.
TEST_F(BasisLibrary, IronPotentialIsLanl2dzWithPowersOfOneOverR) {
  const Basis fe = read(26, "lacvp**");
  EXPECT_EQ(fe.bname.trimmed(), "lacvp**");
  EXPECT_EQ(fe.lpmax, 2);
  EXPECT_EQ(fe.lpcor, 10);
  EXPECT_EQ(std::vector<int>(fe.nlp.begin(), fe.nlp.begin() + 4), (std::vector<int>{3, 5, 5, 0}));
  struct Term {
    int power;
    double exponent, coefficient;
  };
  const Term want[13] = {
      // d (local): -10/r, then r^0 terms
      {1, 392.6149787, -10.0000000},
      {0, 71.1756979, -63.2667518},
      {0, 17.7320281, -10.9613338},
      // s - d
      {2, 126.0571895, 3.0000000},
      {1, 138.1264251, 18.1729137},
      {0, 54.2098858, 339.1231164},
      {0, 9.2837966, 317.1068012},
      {0, 8.6289082, -207.3421649},
      // p - d
      {2, 83.1759490, 5.0000000},
      {1, 106.0559938, 5.9535930},
      {0, 42.8284937, 294.2665527},
      {0, 8.7701805, 154.4244635},
      {0, 8.0397818, -95.3164249},
  };
  for (std::size_t t = 0; t < 13; ++t) {
    EXPECT_EQ(fe.ecppow[t], want[t].power) << "term " << t + 1;
    EXPECT_EQ(fe.ecpexp[t], want[t].exponent) << "term " << t + 1;
    EXPECT_EQ(fe.ecpcof[t], want[t].coefficient) << "term " << t + 1;
  }
  // The valence shells: s 6.422 (3), s (4), s 0.0363, p (3), p, p, d (4), d.
  EXPECT_EQ(std::vector<int>(fe.nprsh.begin(), fe.nprsh.begin() + 8), (std::vector<int>{3, 4, 1, 3, 1, 1, 4, 1}));
  EXPECT_EQ(fe.zash[0], 6.422);
  EXPECT_EQ(fe.zash[13], 37.08);
  EXPECT_EQ(fe.lash[13], 3);
}

TEST_F(BasisLibrary, BackupElementsCarryNoPotential) {
  // Argon under lacvp** is 6-31G** (no potential); potassium is LANL2DZ.
  const Basis ar = read(18, "lacvp**");
  EXPECT_EQ(ar.bname.trimmed(), "6-31g**");
  EXPECT_EQ(ar.lpmax, -1);
  EXPECT_EQ(ar.lpcor, 0);
  EXPECT_EQ(ar.terms(), 0);
  const Basis k = read(19, "lacvp**");
  EXPECT_EQ(k.bname.trimmed(), "lacvp**");
  EXPECT_EQ(k.lpcor, 10);
  const Basis pu = read(94, "lacvp**");
  EXPECT_EQ(pu.lpmax, 4);
  EXPECT_EQ(pu.lpcor, 78);
}

// Free-form message lines: one blank, then the items (a 16-character name
// whole, an integer in 12 columns).
std::string name16(const std::string& name) { return name + std::string(16 - name.size(), ' '); }

// Elements a set does not hold end the run with the reader's message, which
// names the last set tried with its marks removed.
TEST_F(BasisLibrary, ElementsLeftOutAreNotFound) {
  struct Case {
    const char* name;
    int z;
    const char* working;
  };
  const Case cases[] = {
      {"cc-pvdz", 26, "cc-pvdz"},  // 174 primitives: left out
      {"cc-pvdz", 19, "cc-pvdz"},  // not in the source
      {"sto-3g", 54, "sto-3g"},    // beyond iodine
      {"lacvp**", 58, "6-31g"},    // cerium: in neither lacvp** nor its backup
      {"6-31g", 37, "6-31g"},      // beyond krypton
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dir_.fatal_message([&] { read(c.z, c.name); }),
              Lines{"  basis set " + name16(c.working) + " not found for atom            1"})
        << c.name << " Z=" << c.z;
  }
}

TEST_F(BasisLibrary, MarksBeyondTheSetAreRefused) {
  struct Case {
    const char* name;
    Lines message;
  };
  const Case cases[] = {
      {"sto-3g*",
       {"  Illegal polarization for this basis set", "  Atom            1  Basis : " + name16("sto-3g*"),
        "  No polarization allowed"}},
      {"cc-pvdz**",
       {"  Illegal polarization for this basis set", "  Atom            1  Basis : " + name16("cc-pvdz**"),
        "  No polarization allowed"}},
      {"6-31g***",
       {"  Illegal polarization for this basis set", "  Atom            1  Basis : " + name16("6-31g***"),
        "  Only * or ** options allowed"}},
      {"6-31+++g",
       {"  Illegal diffuse functions for this basis set", "  Atom            1  Basis : " + name16("6-31+++g"),
        "  Only + or ++ options allowed"}},
      {"cc-pvdz+",
       {"  Illegal diffuse functions for this basis set", "  Atom            1  Basis : " + name16("cc-pvdz+"),
        "  No diffuse functions allowed"}},
      {"lacvp+",
       {"  Illegal diffuse functions for this basis set", "  Atom            1  Basis : " + name16("lacvp+"),
        "  No diffuse functions allowed"}},
  };
  for (const Case& c : cases) EXPECT_EQ(dir_.fatal_message([&] { read(6, c.name); }), c.message) << c.name;
}

}  // namespace
