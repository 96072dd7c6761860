// The pKa site of the geometry: the acidic hydrogen by the site or by its
// label, the heavy atom of the site, the proton added one angstrom from the
// site (opposite its bonds, or along (1, 2, 3) for a lone atom, with the
// clash retries), the acidic proton turned into a dummy atom, the
// molecular charge of the first pass and the formal charges of the second,
// and the fatal ends (no site, no heavy atom, no place for the proton,
// charges that do not add up, a full atom table).
//
// Positions of the added proton are checked against the closed form
// site + w / (|w| b), w the sum of the unit vectors from the bonded atoms
// to the site plus the offset (0.001, 0.002, -0.001) in single precision,
// b the bohr in angstrom, written out per case.
#include "main/geometry/pka.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/geometry/geom.hpp"
#include "main/input/nogeo.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fixed.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;
using V3 = std::array<double, 3>;

const double kBohr = sp(0.52917725);
const V3 kOffset = {sp(0.001), sp(0.002), -sp(0.001)};

template <class T>
void reset(T& block) {
  static const T zero{};
  block = zero;
}

struct Atom {
  const char* label;
  int z;
  double x, y, zc;  // angstrom
};

double cov_of(int z) {
  switch (z) {
    case 1: return 0.32;
    case 6: return 0.77;
    case 7: return 0.75;
    case 8: return 0.73;
    case 17: return 0.99;
    default: return 0.0;  // dummy atoms bond to nothing here
  }
}

double norm(const V3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The proton position for direction w (before normalisation), in bohr.
V3 place(const V3& site_bohr, const V3& w) {
  const double len = norm(w);
  return {site_bohr[0] + w[0] / (len * kBohr), site_bohr[1] + w[1] / (len * kBohr),
          site_bohr[2] + w[2] / (len * kBohr)};
}

class GeomPkaTest : public JobTest<> {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    JobTest::SetUp();
    reset(kwopts);
    for (auto& v : kwopts.ip) v = 1;
    reset(atomtab);
    reset(atlabel);
    reset(atprop);
    reset(distmat);
    reset(atinfo);
    reset(pkaflg);
    reset(paircnt);
    reset(zmatdef);
    convfac.bohr = kBohr;
    bondtab.covfac = sp(1.2);
    optset.intopt = 1;
    molsize.natom = 0;
  }

  // Atom table, labels, covalent radii, formal charges not given, and the
  // distance tables.
  void set_atoms(const std::vector<Atom>& atoms) {
    molsize.natom = int(atoms.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      const Atom& a = atoms[std::size_t(i - 1)];
      atlabel.atlab(i) = a.label;
      atomtab.iatno(i) = a.z;
      atomtab.ichg(i) = a.z;
      atomtab.charge(i) = a.z;
      atomtab.iatnuc(i) = a.z > 0 ? 1 : 0;
      atomtab.xyz(i, 1) = a.x / kBohr;
      atomtab.xyz(i, 2) = a.y / kBohr;
      atomtab.xyz(i, 3) = a.zc / kBohr;
      atprop.cov(i) = cov_of(a.z) / kBohr;
      atinfo.iformal(i) = 999;
      zmatdef.iztyp(i) = 0;
    }
    UNITVEC1(atomtab.xyz);
  }

  V3 xyz(int i) const { return {atomtab.xyz(i, 1), atomtab.xyz(i, 2), atomtab.xyz(i, 3)}; }

  void expect_at(int i, const V3& want) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(atomtab.xyz(i, k + 1), want[std::size_t(k)], 1e-12) << "atom " << i;
  }

  void expect_proton(int i) {
    EXPECT_EQ(atlabel.atlab(i).str(), "H_pk");
    EXPECT_EQ(atomtab.iatno(i), 1);
    EXPECT_EQ(atomtab.ichg(i), 1);
    EXPECT_EQ(atomtab.charge(i), 1.0);
    EXPECT_EQ(zmatdef.iztyp(i), 2);
  }
};

// Water: the oxygen and its two hydrogens (angstrom).
std::vector<Atom> water(const char* h2 = "H2") {
  return {{"O1", 8, 0.0, 0.0, 0.0}, {"H2", 1, 0.9572, 0.0, 0.0}, {h2, 1, -0.2400, 0.9266, 0.0}};
}

// Methanol's oxygen with its carbon along x and its hydrogen in the xy
// plane; a chlorine far away.
std::vector<Atom> methoxy() {
  return {{"C1", 6, 1.43, 0.0, 0.0}, {"O2", 8, 0.0, 0.0, 0.0}, {"H3", 1, -0.32, 0.9073, 0.0},
          {"Cl4", 17, 0.0, 0.0, 8.0}};
}

// ---------------------------------------------------------------------------
// The acidic hydrogen and the heavy atom

TEST_F(GeomPkaTest, FindhpkBySiteOrLabel) {
  struct Case {
    std::vector<Atom> atoms;
    int ipkat, ihpk;
    const char* label;  // label of ihpk afterwards ("" when none)
  };
  const std::vector<Case> cases = {
      // The site is the hydrogen: its label is marked.
      {water(), 3, 3, "H_pk"},
      // A dummy site is its own hydrogen too.
      {{{"O1", 8, 0, 0, 0}, {"X2", 0, 1, 0, 0}}, 2, 2, "X_pk"},
      // A heavy site: the last hydrogen labelled "pk" in columns 3-4 or
      // "pk " in columns 2-4; labels of heavy atoms do not count.
      {{{"O1", 8, 0, 0, 0}, {"H2pk", 1, 1, 0, 0}, {"HPK", 1, 0, 1, 0}, {"O_pk", 8, 0, 0, 1}}, 1, 3, "HPK"},
      {{{"O1", 8, 0, 0, 0}, {"HPK", 1, 0, 1, 0}, {"H_Pk", 1, 1, 0, 0}}, 1, 3, "H_Pk"},
      // "pk" elsewhere does not mark: columns 1-2, or 2-3 before a letter.
      {{{"O1", 8, 0, 0, 0}, {"pk1", 1, 1, 0, 0}, {"Hpkx", 1, 0, 1, 0}}, 1, 0, ""},
  };
  for (const Case& c : cases) {
    set_atoms(c.atoms);
    pkaflg.ipkat = c.ipkat;
    int ihpk = -1;
    FINDHPK(ihpk);
    EXPECT_EQ(ihpk, c.ihpk);
    if (c.ihpk > 0) {
      EXPECT_EQ(std::string(atlabel.atlab(c.ihpk).trimmed()), c.label);
    }
  }
}

TEST_F(GeomPkaTest, FindbasicNearestBondedHeavyAtom) {
  // A hydrogen between two oxygens, nearer the second; a tie keeps the
  // lower-numbered atom; a heavy site is its own heavy atom.
  set_atoms({{"O1", 8, 0, 0, 0}, {"H2", 1, 1.05, 0, 0}, {"O3", 8, 2.0, 0, 0}, {"O4", 8, 1.05, 0.90, 0}});
  std::vector<std::int32_t> ib(16, 0);
  auto bond = [&](int i, int j) { ib[std::size_t((j - 1) * 4 + i - 1)] = ib[std::size_t((i - 1) * 4 + j - 1)] = 1; };
  bond(1, 2);
  bond(2, 3);
  pkaflg.ipkat = 2;
  int ib_site = 0;
  FINDBASIC(ib.data(), ib_site);
  EXPECT_EQ(ib_site, 3);
  // O4 is the nearest heavy atom but not bonded.
  bond(2, 4);
  FINDBASIC(ib.data(), ib_site);
  EXPECT_EQ(ib_site, 4);

  set_atoms({{"O1", 8, -1, 0, 0}, {"H2", 1, 0, 0, 0}, {"O3", 8, 1, 0, 0}});
  std::vector<std::int32_t> tie = {0, 1, 0, 1, 0, 1, 0, 1, 0};
  FINDBASIC(tie.data(), ib_site);
  EXPECT_EQ(ib_site, 1);

  pkaflg.ipkat = 3;
  FINDBASIC(tie.data(), ib_site);
  EXPECT_EQ(ib_site, 3);
}

TEST_F(GeomPkaTest, FindbasicWithoutHeavyAtomIsFatal) {
  // Dihydrogen: the site's only bond is to a hydrogen.
  set_atoms({{"H1", 1, 0, 0, 0}, {"H2", 1, 0.74, 0, 0}});
  std::vector<std::int32_t> ib = {0, 1, 1, 0};
  pkaflg.ipkat = 1;
  const Lines msg = dir_.fatal_message([&] {
    int s = 0;
    FINDBASIC(ib.data(), s);
  });
  EXPECT_EQ(msg, Lines{" heavy atom not found in protonated group"});
}

// ---------------------------------------------------------------------------
// The added proton

TEST_F(GeomPkaTest, HadditOppositeTheBonds) {
  set_atoms(methoxy());
  std::vector<std::int32_t> ib(16, 0);
  COVBONDS(ib.data(), 4);
  HADDIT(ib.data(), 2);
  // Unit vectors to O2 from C1 (-1, 0, 0) and from H3 (0.32, -0.9073, 0)/r.
  const double r = std::sqrt(0.32 * 0.32 + 0.9073 * 0.9073);
  const V3 w = {-1.0 + 0.32 / r + kOffset[0], -0.9073 / r + kOffset[1], 0.0 + kOffset[2]};
  expect_at(5, place(xyz(2), w));
  // One angstrom from the site; natom is the caller's to raise.
  const V3 d = {atomtab.xyz(5, 1) - atomtab.xyz(2, 1), atomtab.xyz(5, 2) - atomtab.xyz(2, 2),
                atomtab.xyz(5, 3) - atomtab.xyz(2, 3)};
  EXPECT_NEAR(norm(d) * kBohr, 1.0, 1e-12);
  EXPECT_EQ(molsize.natom, 4);
}

TEST_F(GeomPkaTest, HadditLoneAtomAlong123) {
  set_atoms({{"Cl1", 17, 0.5, -0.25, 2.0}, {"O2", 8, 6.0, 0.0, 0.0}});
  std::vector<std::int32_t> ib(4, 0);
  HADDIT(ib.data(), 1);
  expect_at(3, place(xyz(1), {1.0 + kOffset[0], 2.0 + kOffset[1], 3.0 + kOffset[2]}));
}

TEST_F(GeomPkaTest, HadditSmallBondSumTakes123) {
  // Two bonds in opposite directions: the unit vectors cancel.
  set_atoms({{"C1", 6, -1.5, 0, 0}, {"O2", 8, 0, 0, 0}, {"C3", 6, 1.5, 0, 0}});
  std::vector<std::int32_t> ib(9, 0);
  COVBONDS(ib.data(), 3);
  ASSERT_EQ(ib[1], 1);
  HADDIT(ib.data(), 2);
  expect_at(4, place(xyz(2), {1.0 + kOffset[0], 2.0 + kOffset[1], 3.0 + kOffset[2]}));
}

// The successive tries of a lone atom: each adds the offset, the one after
// try n has component n reversed.
std::vector<V3> lone_tries(const V3& site) {
  std::vector<V3> pos;
  V3 v = {1.0, 2.0, 3.0};
  for (int t = 1; t <= 4; ++t) {
    for (int k = 0; k < 3; ++k) v[std::size_t(k)] += kOffset[std::size_t(k)];
    pos.push_back(place(site, v));
    if (t < 4) v[std::size_t(t - 1)] = -v[std::size_t(t - 1)];
  }
  return pos;
}

TEST_F(GeomPkaTest, HadditClashRetries) {
  for (int nblock = 1; nblock <= 3; ++nblock) {
    // Dummy atoms (bonded to nothing) where the first nblock tries land.
    std::vector<Atom> atoms = {{"O1", 8, 0.0, 0.0, 0.0}};
    const std::vector<V3> tries = lone_tries({0, 0, 0});
    for (int t = 0; t < nblock; ++t) {
      const V3& p = tries[std::size_t(t)];
      atoms.push_back({"X", 0, p[0] * kBohr + 0.05, p[1] * kBohr, p[2] * kBohr - 0.1});
    }
    set_atoms(atoms);
    const int n = molsize.natom;
    std::vector<std::int32_t> ib(std::size_t(n * n), 0);
    HADDIT(ib.data(), 1);
    expect_at(n + 1, tries[std::size_t(nblock)]);
  }
}

TEST_F(GeomPkaTest, HadditFourthClashIsFatal) {
  std::vector<Atom> atoms = {{"O1", 8, 0.0, 0.0, 0.0}};
  for (const V3& p : lone_tries({0, 0, 0})) atoms.push_back({"X", 0, p[0] * kBohr, p[1] * kBohr, p[2] * kBohr});
  set_atoms(atoms);
  std::vector<std::int32_t> ib(25, 0);
  const Lines msg = dir_.fatal_message([&] { HADDIT(ib.data(), 1); });
  EXPECT_EQ(msg, (Lines{" Sorry, couldn't figure out where to add", " a hydrogen to the basic atom.  ",
                        " Try adding it by hand in the input."}));
}

// A clash is nearer than 0.3 angstrom: an atom 0.31 angstrom from the first
// landing place leaves it.
TEST_F(GeomPkaTest, HadditNearbyAtomBeyondTheClashDistance) {
  const V3 p = lone_tries({0, 0, 0})[0];
  set_atoms({{"O1", 8, 0.0, 0.0, 0.0}, {"X2", 0, p[0] * kBohr, p[1] * kBohr, p[2] * kBohr + 0.31}});
  std::vector<std::int32_t> ib(4, 0);
  HADDIT(ib.data(), 1);
  expect_at(3, p);
}

// ---------------------------------------------------------------------------
// GETPKAT

TEST_F(GeomPkaTest, InactiveWithoutPkaKeywords) {
  set_atoms(water());
  paircnt.molchg = 0;
  GETPKAT(0);
  GETPKAT(1);
  EXPECT_EQ(molsize.natom, 3);
  EXPECT_EQ(pkaflg.ipkat, 0);
  EXPECT_EQ(paircnt.molchg, 0);
  EXPECT_TRUE(dir_.lines().empty());
}

// A hydrogen site, deprotonated form: "_pk", then a dummy atom; the charge
// drops in pass 0, the heavy neighbour's formal charge in pass 1.
TEST_F(GeomPkaTest, HydrogenSiteDeprotonated) {
  set_atoms(water("H3"));
  pkaflg.itypk = 1;
  pkaflg.ipkanohp = 1;
  pkaflg.ipkat = 3;
  paircnt.molchg = 0;
  GETPKAT(0);
  EXPECT_EQ(molsize.natom, 3);
  EXPECT_EQ(atlabel.atlab(3).str(), "X_pk");
  EXPECT_EQ(atomtab.iatno(3), 0);
  EXPECT_EQ(atomtab.ichg(3), 0);
  EXPECT_EQ(atomtab.charge(3), 0.0);
  EXPECT_EQ(paircnt.molchg, -1);
  EXPECT_EQ(pkaflg.ipkat, 3);

  // Pass 1 on the geometry read again (the hydrogen is a hydrogen again).
  set_atoms(water("H3"));
  const auto arrays = memtab.numarr;
  GETPKAT(1);
  EXPECT_EQ(paircnt.molchg, -1);
  EXPECT_EQ(atlabel.atlab(3).str(), "X_pk");
  EXPECT_EQ(atomtab.iatno(3), 0);
  EXPECT_EQ(pkaflg.ipkat, 1);
  EXPECT_EQ(atinfo.iformal(1), -1);
  EXPECT_EQ(atinfo.iformal(2), 999);
  EXPECT_EQ(molsize.natom, 3);
  EXPECT_EQ(memtab.numarr, arrays);
}

// A heavy site, protonated form, no acidic hydrogen: "H_pk" appended in
// both passes, placed in pass 1; the charge rises in pass 0, the site's
// formal charge in pass 1.
TEST_F(GeomPkaTest, HeavySiteProtonated) {
  set_atoms(methoxy());
  pkaflg.itypk = 1;
  pkaflg.ipkanohp = -1;
  pkaflg.ipkat = 2;
  paircnt.molchg = -1;
  GETPKAT(0);
  EXPECT_EQ(molsize.natom, 5);
  expect_proton(5);
  EXPECT_EQ(paircnt.molchg, 0);

  set_atoms(methoxy());
  atinfo.iformal(2) = -1;
  const auto arrays = memtab.numarr;
  GETPKAT(1);
  ASSERT_EQ(molsize.natom, 5);
  expect_proton(5);
  EXPECT_EQ(paircnt.molchg, 0);
  EXPECT_EQ(pkaflg.ipkat, 2);
  EXPECT_EQ(atinfo.iformal(2), 0);
  const double r = std::sqrt(0.32 * 0.32 + 0.9073 * 0.9073);
  expect_at(5, place(xyz(2), {-1.0 + 0.32 / r + kOffset[0], -0.9073 / r + kOffset[1], kOffset[2]}));
  // The distance tables include the new atom.
  EXPECT_NEAR(distmat.dist(2, 5) * kBohr, 1.0, 1e-12);
  EXPECT_NEAR(distmat.dist(5, 2) * kBohr, 1.0, 1e-12);
  EXPECT_EQ(memtab.numarr, arrays);
  // The geometry print names the new atom.
  bool named = false;
  for (const std::string& l : dir_.lines())
    if (l.rfind("  H_pk ", 0) == 0) named = true;
  EXPECT_TRUE(named);
}

// A formal charge not given counts as 0 when it moves.
TEST_F(GeomPkaTest, ProtonatedFormalChargeNotGiven) {
  set_atoms({{"N1", 7, 0, 0, 0}, {"H2", 1, 1.01, 0, 0}, {"H3", 1, -0.34, 0.95, 0}, {"H4", 1, -0.34, -0.48, 0.82}});
  pkaflg.itypk = 1;
  pkaflg.ipkanohp = -1;
  pkaflg.ipkat = 1;
  paircnt.molchg = 1;  // after pass 0
  GETPKAT(1);
  EXPECT_EQ(molsize.natom, 5);
  EXPECT_EQ(atinfo.iformal(1), 1);
}

// An acidic hydrogen present already: nothing appended, but a heavy site
// still raises the charge.
TEST_F(GeomPkaTest, ProtonatedWithAcidicHydrogenPresent) {
  set_atoms(water("H_pk"));
  pkaflg.itypk = 1;
  pkaflg.ipkanohp = -1;
  pkaflg.ipkat = 1;
  paircnt.molchg = 0;
  GETPKAT(0);
  EXPECT_EQ(molsize.natom, 3);
  EXPECT_EQ(paircnt.molchg, 1);
  EXPECT_EQ(atomtab.iatno(3), 1);
}

// Pass 0 without ipkat: the last "pk" label names the site.
TEST_F(GeomPkaTest, SiteFromLabels) {
  set_atoms({{"N1pk", 7, 0, 0, 0}, {"C2", 6, 1.47, 0, 0}, {"Opk", 8, 5, 0, 0}, {"H4", 1, 5.96, 0, 0}});
  pkaflg.ipkanohp = 1;
  paircnt.molchg = 0;
  GETPKAT(0);
  EXPECT_EQ(pkaflg.ipkat, 3);
  // No acidic hydrogen: the charge stays.
  EXPECT_EQ(paircnt.molchg, 0);
  EXPECT_EQ(molsize.natom, 4);
}

TEST_F(GeomPkaTest, NoSiteIsFatal) {
  set_atoms(water());
  pkaflg.itypk = 1;
  pkaflg.ipkanohp = -1;
  const Lines msg = dir_.fatal_message([] { GETPKAT(0); });
  EXPECT_EQ(msg, Lines{" no atom specified as the pK atom"});
}

TEST_F(GeomPkaTest, FullAtomTableIsFatal) {
  std::vector<Atom> atoms;
  static std::vector<std::string> labels;
  labels.clear();
  for (int i = 1; i <= 200; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "C%d", i);
    labels.push_back(buf);
  }
  for (int i = 1; i <= 200; ++i) atoms.push_back({labels[std::size_t(i - 1)].c_str(), 6, 3.0 * i, 0, 0});
  set_atoms(atoms);
  pkaflg.itypk = 1;
  pkaflg.ipkanohp = -1;
  pkaflg.ipkat = 7;
  for (int ipass : {0, 1}) {
    const Lines msg = dir_.fatal_message([ipass] { GETPKAT(ipass); });
    EXPECT_EQ(msg, Lines{" no room for the pKa proton: 200 atoms at most"}) << ipass;
  }
}

// Formal charges that do not add up to the molecular charge before the
// one-unit move: fatal in pass 1. Charges that add up already stay.
TEST_F(GeomPkaTest, FormalChargesMustAddUp) {
  struct Case {
    int nohp, molchg, q1, q2;
    bool fatal;
    int q1_after;
  };
  const Case cases[] = {
      {-1, 3, -1, 999, true, 0},   // sum -1: neither -1 + 1 nor -1 is 3
      {1, 2, 1, 0, true, 0},       // sum 1, deprotonated: 1 - 1 = 0 is not 2
      {-1, 0, -1, 999, false, 0},  // sum + 1 = molchg: the site rises
      {-1, -1, -1, 999, false, -1},  // sum = molchg: nothing moves
      {1, -1, 0, 999, false, -1},  // sum - 1 = molchg: the heavy atom drops
  };
  for (const Case& c : cases) {
    set_atoms(water("H_pk"));
    pkaflg.itypk = 1;
    pkaflg.ipkanohp = c.nohp;
    pkaflg.ipkat = 1;
    paircnt.molchg = c.molchg;
    atinfo.iformal(1) = c.q1;
    atinfo.iformal(2) = c.q2;
    if (c.fatal) {
      const int sum = c.q1 + (c.q2 == 999 ? 0 : c.q2);
      char l4[64], l5[64];
      std::snprintf(l4, sizeof l4, " molecular charge: %5d", c.molchg);
      std::snprintf(l5, sizeof l5, " sum of formal charges: %5d", sum);
      const Lines msg = dir_.fatal_message([] { GETPKAT(1); });
      EXPECT_EQ(msg, (Lines{" pKa calculations require specification", " of formal charges in the &atomic section",
                            " equal to the molecular charge", l4, l5}));
    } else {
      GETPKAT(1);
      EXPECT_EQ(atinfo.iformal(1), c.q1_after) << c.nohp << " " << c.molchg;
      EXPECT_EQ(atinfo.iformal(2), c.q2);
    }
  }
}

}  // namespace
