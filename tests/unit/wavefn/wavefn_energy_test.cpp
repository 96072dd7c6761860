// The energy expression of the shell and coupling tables against energies
// computed from Slater determinants: for each wavefunction SETHAMS builds
// the tables, the test forms
//   E = sum_i 2 eff(s_i) h_ii + sum_ij (aj(s_i,s_j) J_ij + bk(s_i,s_j) K_ij)
// over the occupied orbitals with the committed random integrals, and
// compares with <Psi|H|Psi> of the same wavefunction evaluated by the
// Slater-Condon rules (tests/oracle/ham_energy.py, fixtures in
// tests/fixtures/ham_energy/).
#include "main/wavefn/wavefn_ham.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/wavefn/wavefn_testing.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path("tests") / "fixtures" / "ham_energy";

// Absolute, for energies of order 15 to 50 hartree stored with 17
// significant digits: the sums over at most 10 x 10 orbital pairs round at
// about 1e-14, while a wrong coefficient moves E by the size of an
// integral (0.01 to 3 here).
constexpr double kTolerance = 1e-12;

// One-electron matrix and the full two-electron array, 1-based.
struct Integrals {
  int n = 0;
  std::vector<double> h, g;
  double& H(int i, int j) { return h[(i - 1) + n * (j - 1)]; }
  double& G(int i, int j, int k, int l) { return g[(i - 1) + n * ((j - 1) + n * ((k - 1) + n * (l - 1)))]; }
  double J(int i, int j) { return G(i, i, j, j); }
  double K(int i, int j) { return G(i, j, j, i); }
};

struct Case {
  std::map<std::string, long> word;           // ihamtyp, ichg, ..., nbeta
  std::vector<std::array<double, 2>> cipr;  // c1, c2 of each pair
  double energy = 0.0;
};

// The lines of a fixture file without its comment lines.
std::vector<std::string> data_lines(const std::string& name) {
  std::ifstream in(source_dir() / kFixtures / name);
  EXPECT_TRUE(in.good()) << name;
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

// Reads integrals.txt and spreads each unique (ij|kl) over its 8 places.
Integrals read_integrals() {
  Integrals x;
  int nh = 0, ng = 0;
  for (const std::string& line : data_lines("integrals.txt")) {
    std::istringstream is(line);
    std::string tag;
    is >> tag;
    if (tag == "n") {
      is >> x.n;
      x.h.assign(std::size_t(x.n) * x.n, NAN);
      x.g.assign(std::size_t(x.n) * x.n * x.n * x.n, NAN);
    } else if (tag == "h") {
      int i, j;
      double v;
      is >> i >> j >> v;
      x.H(i, j) = x.H(j, i) = v;
      ++nh;
    } else if (tag == "g") {
      int i, j, k, l;
      double v;
      is >> i >> j >> k >> l >> v;
      for (auto [a, b] : {std::array{i, j}, std::array{j, i}})
        for (auto [c, d] : {std::array{k, l}, std::array{l, k}}) x.G(a, b, c, d) = x.G(c, d, a, b) = v;
      ++ng;
    }
    EXPECT_FALSE(is.fail()) << line;
  }
  // Every entry given once: the lower triangle of h and the unique pairs of
  // pairs of (ij|kl); no NaN may be left in either array.
  const int np = x.n * (x.n + 1) / 2;
  EXPECT_EQ(nh, np);
  EXPECT_EQ(ng, np * (np + 1) / 2);
  for (double v : x.h) EXPECT_FALSE(std::isnan(v));
  for (double v : x.g) EXPECT_FALSE(std::isnan(v));
  return x;
}

std::map<std::string, Case> read_cases() {
  std::map<std::string, Case> cases;
  Case* c = nullptr;
  for (const std::string& line : data_lines("cases.txt")) {
    std::istringstream is(line);
    std::string key;
    is >> key;
    if (key == "case") {
      std::string name;
      is >> name;
      c = &cases[name];
    } else if (key == "end") {
      c = nullptr;
    } else if (c == nullptr) {
      ADD_FAILURE() << "outside a case: " << line;
    } else if (key == "cipr") {
      int k;
      std::array<double, 2> v;
      is >> k >> v[0] >> v[1];
      EXPECT_EQ(k, int(c->cipr.size()) + 1) << line;
      c->cipr.push_back(v);
    } else if (key == "energy") {
      is >> c->energy;
    } else {
      is >> c->word[key];
    }
    EXPECT_FALSE(is.fail()) << line;
  }
  return cases;
}

Integrals& integrals() {
  static Integrals x = read_integrals();
  return x;
}

const std::map<std::string, Case>& cases() {
  static const std::map<std::string, Case> c = read_cases();
  return c;
}

// The job state of one atom with the case's charge, spin, pairs and
// Hamiltonian type; everything else as after the defaults, quiet.
void set_job(const Case& c, int norb) {
  reset_wavefn_job();

  const auto w = [&](const char* key) { return int(c.word.at(key)); };
  molsize.natom = 1;
  atomtab.ichg(1) = w("ichg");
  atomtab.iatno(1) = w("iatno");
  atomtab.iatnuc(1) = 1;
  ecptab.lpcor(1) = w("lpcor");
  paircnt.molchg = w("molchg");
  paircnt.multip = w("multip");
  paircnt.npair = paircnt.ngvbpr = w("npair");
  for (std::size_t k = 0; k < c.cipr.size(); ++k) {
    gvbci.cipr(k + 1, 1) = c.cipr[k][0];
    gvbci.cipr(k + 1, 2) = c.cipr[k][1];
  }
  hamopt.ihamtyp = w("ihamtyp");
  // The high-spin cases without pairs keep the set-up's own open-shell
  // coefficients (irohf 0); all others run with the default irohf 2, under
  // which the ROHF set must not apply to them (singlets, GVB pairs).
  const bool rohf_applies = w("ihamtyp") == 0 && w("npair") == 0 && w("multip") > 1;
  kw89.irohf = rohf_applies ? 0 : 2;
  orbcnt.norb = norb;
  basdim.nfb = norb;
}

class HamEnergy : public JobTest<::testing::TestWithParam<const char*>> {};

TEST_P(HamEnergy, MatchesDeterminantEnergy) {
  Integrals& x = integrals();
  const auto it = cases().find(GetParam());
  ASSERT_NE(it, cases().end()) << "no case " << GetParam() << " in cases.txt";
  const Case& c = it->second;

  set_job(c, x.n);
  SETHAMS(0);

  EXPECT_EQ(elecnt.nelec, c.word.at("ichg") - c.word.at("molchg"));
  EXPECT_EQ(elecnt.nalpha, c.word.at("nalpha"));
  EXPECT_EQ(elecnt.nbeta, c.word.at("nbeta"));
  const int nocc = orbcnt.nocc;
  ASSERT_EQ(nocc, c.word.at("nocc"));
  ASSERT_LE(nocc, x.n);
  for (int i = 1; i <= nocc; ++i) {
    ASSERT_GE(hamshell.iorbshl(i), 1) << "orbital " << i;
    ASSERT_LE(hamshell.iorbshl(i), hamshell.nshl) << "orbital " << i;
  }

  double e = 0.0;
  for (int i = 1; i <= nocc; ++i) {
    const int si = hamshell.iorbshl(i);
    e += 2.0 * hamcoef.eff(si) * x.H(i, i);
    for (int j = 1; j <= nocc; ++j) {
      const int sj = hamshell.iorbshl(j);
      e += hamcoef.aj(si, sj) * x.J(i, j) + hamcoef.bk(si, sj) * x.K(i, j);
    }
  }
  EXPECT_NEAR(e, c.energy, kTolerance);
}

// The wavefunctions of cases.txt (orbitals: closed, open, then the first
// and the second natural orbitals of the pairs).
const char* const kCases[] = {
    "closed_shell",         // 4 doubly occupied
    "doublet_cation",       // 3 closed + 1 open, molchg 1
    "triplet",              // 3 closed + 2 open alpha
    "quartet_anion",        // 2 closed + 3 open alpha, molchg -1
    "open_singlet",         // type 2: (|core a b~| - |core a~ b|)/sqrt 2
    "one_pair",             // 3 closed + one GVB pair
    "two_pairs",            // 3 closed + two pairs (orbitals 4,6 and 5,7)
    "pair_beside_open",     // 2 closed + 1 open + one pair, doublet
    "three_pairs_no_core",  // pairs only
    "atom_B",               // type 1: 1 alpha in the p subshell
    "atom_C",               // 2 alpha
    "atom_N",               // 3 alpha
    "atom_O",               // 3 alpha, 1 beta
    "atom_F",               // 3 alpha, 2 beta
    "atom_O_ecp",           // O with the 1s pair in the core potential
    "atom_Ne",              // no open subshell: type 1 falls back to closed
};

INSTANTIATE_TEST_SUITE_P(Wavefunctions, HamEnergy, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
