// The basis set-up of whole molecules against psi4 1.3.2 (fixtures in
// tests/fixtures/basis/psi4/, made by tests/oracle/basis_psi4/
// make_psi4_fixtures.py from the same Gaussian-format files the library was
// made from). The library data/default.basis is read through unit 11 and
// the set-up runs as the setup program runs it (BASISET, FIXBASIS, BFBLOCK,
// BFBLOCK2, DECONPAS, RENORM), on the fixtures' geometries in bohr, every
// atom real and carrying the named basis. Checked: the Cartesian and true
// function counts of seven molecules in six basis sets and three heavy-atom
// molecules in lacvp**, the printed count line; the shells read for every
// element and set; the nuclear charges, core counts and potential terms of
// the ECP atoms; the renormalized coefficients; and the whole overlap matrix
// of three molecules assembled from the one-pair overlap tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/basis/basis_block.hpp"
#include "main/basis/basis_decon.hpp"
#include "main/basis/basis_set.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/basis/basis_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::string>;

using basis_testing::reset;

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool near_rel(double got, double want, double tol) {
  return std::fabs(got - want) <= tol * std::max(std::fabs(want), 1e-300);
}

// ---------------------------------------------------------------------------
// The fixture files: every line that is not a comment, split into words.

std::vector<Words> records(const std::string& file) {
  std::ifstream in(source_dir() / "tests/fixtures/basis/psi4" / file);
  EXPECT_TRUE(in) << "missing fixture " << file;
  std::vector<Words> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Words w;
    for (std::string x; s >> x;) w.push_back(x);
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

int num(const std::string& s) { return std::stoi(s); }
double real(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

struct FAtom {
  std::string symbol;
  int z = 0;
  double xyz[3] = {};
};
using Molecule = std::vector<FAtom>;

// "molecule NAME NATOM" followed by NATOM lines "atom I SYMBOL Z X Y Z".
std::map<std::string, Molecule> molecules(const std::vector<Words>& recs) {
  std::map<std::string, Molecule> m;
  for (std::size_t r = 0; r < recs.size(); ++r) {
    if (recs[r][0] != "molecule") continue;
    Molecule& mol = m[recs[r][1]];
    const int n = num(recs[r][2]);
    for (int i = 1; i <= n; ++i) {
      const Words& a = recs[r + std::size_t(i)];
      EXPECT_EQ(a[0], "atom");
      EXPECT_EQ(num(a[1]), i);
      FAtom at;
      at.symbol = a[2];
      at.z = num(a[3]);
      for (int c = 0; c < 3; ++c) at.xyz[c] = real(a[std::size_t(4 + c)]);
      mol.push_back(at);
    }
  }
  return m;
}

// A shell as psi4 built it: angular momentum, exponents, the coefficients of
// the file and (coefficients.txt only) psi4's normalized ones.
struct PShell {
  int k = 0, l = 0;
  std::vector<double> zeta, orig, coef;
};

// coefficients.txt: case -> atom (0-based) -> shells.
std::map<std::string, std::vector<std::vector<PShell>>> psi4_coefficients() {
  const std::vector<Words> recs = records("coefficients.txt");
  std::map<std::string, std::vector<std::vector<PShell>>> cases;
  std::vector<std::vector<PShell>>* cur = nullptr;
  std::size_t ia = 0;
  for (const Words& w : recs) {
    if (w[0] == "case") {
      cur = &cases[w[1] + " " + w[2]];
      cur->resize(std::size_t(num(w[3])));
    } else if (w[0] == "atom") {
      ia = std::size_t(num(w[1]) - 1);
      (*cur)[ia].reserve(std::size_t(num(w[3])));
    } else if (w[0] == "shell") {
      PShell s;
      s.k = num(w[1]);
      s.l = num(w[2]);
      EXPECT_EQ(s.k, int((*cur)[ia].size()) + 1);
      (*cur)[ia].push_back(s);
    } else if (w[0] == "prim") {
      PShell& s = (*cur)[ia].back();
      s.zeta.push_back(real(w[1]));
      s.orig.push_back(real(w[2]));
      s.coef.push_back(real(w[3]));
    }
  }
  return cases;
}

// ---------------------------------------------------------------------------
// Our contractions after the set-up: one per head primitive.

struct Contraction {
  int atom = 0, l = 0, head = 0;
  int first = 0;  // functions of the molecule before it
  std::vector<double> zeta, coef, rcoef;
};

std::vector<Contraction> contractions() {
  std::vector<Contraction> out;
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    for (int k = 1; k <= atbas.nash(ia); ++k) {
      const int n = atprim.jcont(k, ia);
      if (n <= 0) continue;
      Contraction c;
      c.atom = ia;
      c.l = atprim.lash(k, ia) - 1;
      c.head = k;
      // The one-pair overlap table numbers an atom's functions from the
      // atom's first primitive on; the molecule's from nast.
      c.first = atfunc.nast(ia - 1) + atprim.nfsh(k, ia) - atprim.nfsh(1, ia);
      for (int j = k; j < k + n; ++j) {
        c.zeta.push_back(atprim.zash(j, ia));
        c.coef.push_back(atprim.coef(j, ia));
        c.rcoef.push_back(basfix.rcoef(j, ia));
      }
      out.push_back(c);
    }
  }
  return out;
}

// Matches psi4's shells of a molecule to our contractions by atom, angular
// momentum, exponents and file coefficients (the two s shells of a cc-pVDZ
// heavy atom share their exponents, so exponents alone are not enough); ours
// taken with their coefficients as read. Every psi4 shell must find exactly
// one contraction and every contraction one shell.
std::vector<std::vector<int>> match(const std::vector<std::vector<PShell>>& psi4,
                                    const std::vector<Contraction>& ours) {
  std::vector<std::vector<int>> idx(psi4.size());
  std::vector<int> used(ours.size(), 0);
  for (std::size_t ia = 0; ia < psi4.size(); ++ia) {
    for (const PShell& s : psi4[ia]) {
      int found = -1, hits = 0;
      for (std::size_t c = 0; c < ours.size(); ++c) {
        const Contraction& o = ours[c];
        if (o.atom != int(ia) + 1 || o.l != s.l || o.zeta.size() != s.zeta.size()) continue;
        bool same = true;
        for (std::size_t j = 0; j < s.zeta.size() && same; ++j)
          same = near_rel(o.zeta[j], s.zeta[j], 1e-12) && std::fabs(o.coef[j] - s.orig[j]) <= 1e-12;
        if (same) {
          found = int(c);
          ++hits;
        }
      }
      EXPECT_EQ(hits, 1) << "atom " << ia + 1 << " psi4 shell " << s.k;
      if (found >= 0) ++used[std::size_t(found)];
      idx[ia].push_back(found);
    }
  }
  for (std::size_t c = 0; c < ours.size(); ++c)
    EXPECT_EQ(used[c], 1) << "our contraction at atom " << ours[c].atom << " primitive " << ours[c].head;
  return idx;
}

// ---------------------------------------------------------------------------

class Psi4Basis : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest::SetUp();
    dir_.use_units({punit::iobas});
    ::setenv("FORT11", (source_dir() / "data/default.basis").c_str(), 1);
    reset(kwopts);
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    clear();
  }

  static void clear() {
    basis_testing::reset_basis_tables();
  }

  // The molecule with the basis `name` on every atom, all atoms real; the
  // output of the run on a fresh file `out_<tag>`.
  void load(const Molecule& mol, const std::string& name, const std::string& tag) {
    clear();
    dir_.connect_output("out_" + tag);
    molsize.natom = int(mol.size());
    for (int i = 1; i <= int(mol.size()); ++i) {
      const FAtom& a = mol[std::size_t(i - 1)];
      for (int c = 0; c < 3; ++c) atomtab.xyz(i, c + 1) = a.xyz[c];
      atomtab.iatno(i) = a.z;
      atomtab.iatbas(i) = 1;
      atomtab.iatnuc(i) = 1;
      atbasnm.bname(i) = name;
    }
  }
  static void road() {
    basis_testing::assemble_to_decon();
  }
  Lines out(const std::string& tag) { return dir_.lines("out_" + tag); }

  // The molecule's overlap matrix from the one-pair tables, nfb x nfb.
  static std::vector<double> overlap() {
    constexpr int ld = plimit::nafmx;
    const int nfb = basdim.nfb;
    std::vector<double> s(std::size_t(nfb) * std::size_t(nfb), 0.0), tab(std::size_t(ld) * ld);
    for (int ia = 1; ia <= molsize.natom; ++ia)
      for (int ja = 1; ja <= molsize.natom; ++ja) {
        std::fill(tab.begin(), tab.end(), 0.0);
        SINTAB(ia, ja, ld, ld, tab.data(), plimit::npa, plimit::nsh, atbas.nash.data(), atprim.lash.data(),
               atprim.nfsh.data(), atprim.zash.data(), basfix.rcoef.data(), atomtab.xyz.data());
        for (int j = 1; j <= atshell.naf(ja); ++j)
          for (int i = 1; i <= atshell.naf(ia); ++i)
            s[std::size_t(atfunc.nast(ja - 1) + j - 1) * std::size_t(nfb) + std::size_t(atfunc.nast(ia - 1) + i - 1)] =
                tab[std::size_t(j - 1) * ld + std::size_t(i - 1)];
      }
    return s;
  }
};

// Free-form lines as the program writes them (checked against gfortran's
// list-directed layout: a blank, the text, an integer in 12 columns).
std::string count_line(int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "  number of basis functions.... %12d", n);
  return buf;
}
std::string ecp_line(int natom) {
  if (natom == 1) return "  This run will use ECP on 1 atom";
  char buf[64];
  std::snprintf(buf, sizeof buf, "  This run will use ECP on %12d  atoms", natom);
  return buf;
}

// ---------------------------------------------------------------------------
// Counts: internal (Cartesian) functions nfb = psi4's Cartesian count, per
// atom too; the printed true count = psi4's nbf with the puream of its file
// (STO-3G and cc-pVDZ are 5d in both, the 6-31G family and lacvp** 6d), so
// a d shell counts 5 in cc-pVDZ and 6 in 6-31G*. The lacvp** runs also
// print the ECP line.

TEST_F(Psi4Basis, FunctionCountsArePsi4s) {
  const std::vector<Words> recs = records("counts.txt");
  const std::map<std::string, Molecule> mols = molecules(recs);
  ASSERT_EQ(mols.size(), 10u);
  std::map<std::string, std::vector<int>> atomcart;
  for (const Words& w : recs)
    if (w[0] == "atomcart") {
      std::vector<int>& v = atomcart[w[1] + " " + w[2]];
      for (std::size_t i = 3; i < w.size(); ++i) v.push_back(num(w[i]));
    }
  const std::map<std::string, int> necp = {{"fe_co5", 1}, {"hi", 1}, {"kbr", 2}};
  int cases = 0;
  for (const Words& w : recs) {
    if (w[0] != "count") continue;
    ++cases;
    const std::string& name = w[1];
    const std::string basis = lower(w[2]);
    const int nbf = num(w[3]), puream = num(w[4]), nsph = num(w[5]), ncart = num(w[6]);
    SCOPED_TRACE(name + " " + basis);
    const Molecule& mol = mols.at(name);
    const std::string tag = std::to_string(cases);
    load(mol, basis, tag);
    road();

    EXPECT_EQ(basdim.nfb, ncart);
    const std::vector<int>& want = atomcart.at(w[1] + " " + w[2]);
    ASSERT_EQ(want.size(), mol.size());
    std::vector<int> naf;
    for (int i = 1; i <= molsize.natom; ++i) naf.push_back(atshell.naf(i));
    EXPECT_EQ(naf, want);
    EXPECT_EQ(gsssrc.numd, puream ? 5 : 6);
    EXPECT_EQ(dcntab.ntrue, ncart);
    EXPECT_EQ(dcntab.ntrue - dcntab.n6d, nsph);
    Lines expect;
    if (necp.count(name)) expect.push_back(ecp_line(necp.at(name)));
    expect.push_back(count_line(nbf));
    EXPECT_EQ(out(tag), expect);
  }
  EXPECT_EQ(cases, 7 * 6 + 3);
}

// ---------------------------------------------------------------------------
// Shells: for every set and element psi4 used, the contractions we read
// (type, exponents, coefficients as the file gives them) are psi4's, one to
// one (the order may differ: the library keeps 6-31+G**'s d shell before
// its diffuse sp shell, psi4's file after it); the s and p halves of every
// SP line are paired, no other p shell is. LANL2DZ is what lacvp** gives K,
// Fe, Br and I.

TEST_F(Psi4Basis, ShellsAreThoseOfPsi4) {
  const std::vector<Words> recs = records("shells.txt");
  const std::map<std::string, int> znum = {{"H", 1},   {"C", 6},   {"N", 7},   {"O", 8},  {"S", 16},
                                           {"K", 19},  {"Fe", 26}, {"Br", 35}, {"I", 53}};
  int sets = 0;
  for (std::size_t r = 0; r < recs.size(); ++r) {
    if (recs[r][0] != "basis") continue;
    ++sets;
    const std::string name = recs[r][1] == "LANL2DZ" ? "lacvp**" : lower(recs[r][1]);
    const std::string& el = recs[r][2];
    SCOPED_TRACE(recs[r][1] + " " + el);
    std::vector<PShell> want(std::size_t(num(recs[r][3])));
    std::vector<bool> sp;
    std::size_t q = r + 1;
    for (PShell& s : want) {
      ASSERT_EQ(recs[q][0], "shell");
      sp.push_back(recs[q][4] == "sp");
      s.k = num(recs[q][1]);
      s.l = num(recs[q][2]);
      const int n = num(recs[q][3]);
      ++q;
      for (int j = 0; j < n; ++j, ++q) {
        ASSERT_EQ(recs[q][0], "prim");
        s.zeta.push_back(real(recs[q][1]));
        s.orig.push_back(real(recs[q][2]));
      }
    }
    FAtom a;
    a.symbol = el;
    a.z = znum.at(el);
    load({a}, name, std::to_string(sets));
    road();
    const std::vector<Contraction> ours = contractions();
    EXPECT_EQ(ours.size(), want.size());
    const std::vector<std::vector<int>> idx = match({want}, ours);
    // An SP line's p shell is paired with the s shell of the same
    // primitives; no other p shell is.
    for (std::size_t k = 0; k < want.size(); ++k) {
      const int c = idx[0][k];
      if (c < 0 || want[k].l != 1) continue;
      const int hp = ours[std::size_t(c)].head;
      if (sp[k]) {
        ASSERT_GE(idx[0][k - 1], 0);
        const int hs = ours[std::size_t(idx[0][k - 1])].head;
        EXPECT_EQ(atprim.ishl(hs, 1), hp - hs) << "sp shell " << k + 1;
        EXPECT_EQ(atprim.ishl(hp, 1), -1) << "sp shell " << k + 1;
      } else {
        EXPECT_EQ(atprim.ishl(hp, 1), 0) << "p shell " << k + 1;
      }
    }
  }
  EXPECT_EQ(sets, 6 * 5 + 4);
}

// ---------------------------------------------------------------------------
// ECP: after BASISET the nuclear charges (integer and real) of every atom
// are psi4's Z - n_ecp_core, the core counts lpcor psi4's n_ecp_core (0 on
// the 6-31G** atoms), their sum the molecule's; one line names the ECP
// atoms. The potential terms of K, Fe, Br and I are lanl2dz.gbs's as psi4
// read them: the local projection first, then s, p, ..., the power of 1/r
// 2 - N of the file's r^(N-2).

TEST_F(Psi4Basis, EcpChargesAndPotentialsArePsi4s) {
  const std::vector<Words> recs = records("ecp.txt");
  const std::map<std::string, Molecule> mols = molecules(records("counts.txt"));
  struct Core {
    int z, ncore, zeff;
  };
  std::map<std::string, std::vector<Core>> atomcore;
  std::map<std::string, int> molcore;
  std::map<std::string, int> ncore;
  for (const Words& w : recs) {
    if (w[0] == "atomcore") {
      std::vector<Core>& v = atomcore[w[1]];
      EXPECT_EQ(num(w[2]), int(v.size()) + 1);
      v.push_back({num(w[4]), num(w[5]), num(w[6])});
    } else if (w[0] == "molcore") {
      molcore[w[1]] = num(w[2]);
    } else if (w[0] == "ncore") {
      ncore[w[1]] = num(w[3]);
    }
  }
  ASSERT_EQ(atomcore.size(), 3u);
  EXPECT_EQ(ncore, (std::map<std::string, int>{{"K", 10}, {"Fe", 10}, {"Br", 28}, {"I", 46}}));

  // Where each element's potential is read: molecule and atom.
  std::map<std::string, std::pair<std::string, int>> where;
  for (const auto& [name, cores] : atomcore) {
    SCOPED_TRACE(name);
    const Molecule& mol = mols.at(name);
    ASSERT_EQ(cores.size(), mol.size());
    load(mol, "lacvp**", name);
    BASISET();
    int total = 0, necp = 0;
    for (int i = 1; i <= molsize.natom; ++i) {
      const Core& c = cores[std::size_t(i - 1)];
      SCOPED_TRACE("atom " + std::to_string(i));
      ASSERT_EQ(atomtab.iatno(i), c.z);
      EXPECT_EQ(ecptab.lpcor(i), c.ncore);
      EXPECT_EQ(atomtab.ichg(i), c.zeff);
      EXPECT_EQ(atomtab.charge(i), double(c.zeff));
      total += ecptab.lpcor(i);
      if (c.ncore > 0) {
        ++necp;
        where.emplace(mol[std::size_t(i - 1)].symbol, std::pair{name, i});
      } else {
        EXPECT_EQ(ecptab.lpmax(i), -1);
      }
    }
    EXPECT_EQ(total, molcore.at(name));
    EXPECT_EQ(ecptab.iecp, 1);
    EXPECT_EQ(out(name), Lines{ecp_line(necp)});
  }
  ASSERT_EQ(where.size(), 4u);

  // The potentials, element by element, from the molecule that holds it.
  int npot = 0;
  for (std::size_t r = 0; r < recs.size(); ++r) {
    if (recs[r][0] != "ecp") continue;
    ++npot;
    const std::string& el = recs[r][1];
    SCOPED_TRACE(el);
    const int lmax = num(recs[r][2]), nproj = num(recs[r][4]);
    EXPECT_EQ(num(recs[r][3]), ncore.at(el));
    const auto& [name, ia] = where.at(el);
    load(mols.at(name), "lacvp**", "pot_" + el);
    BASISET();
    EXPECT_EQ(ecptab.lpmax(ia), lmax);
    EXPECT_EQ(ecptab.lpcor(ia), ncore.at(el));
    std::size_t q = r + 1;
    int t = 0;
    for (int p = 1; p <= nproj; ++p) {
      ASSERT_EQ(recs[q][0], "proj");
      const int nterm = num(recs[q][2]);
      EXPECT_EQ(ecptab.nlp(p, ia), nterm) << "projection " << p << " (" << recs[q][1] << ")";
      ++q;
      for (int m = 1; m <= nterm; ++m, ++q) {
        ASSERT_EQ(recs[q][0], "term");
        ++t;
        EXPECT_EQ(ecpterm.ecppow(t, ia), 2 - num(recs[q][1])) << "term " << t;
        EXPECT_TRUE(near_rel(ecpterm.ecpexp(t, ia), real(recs[q][2]), 1e-14)) << "term " << t;
        EXPECT_TRUE(near_rel(ecpterm.ecpcof(t, ia), real(recs[q][3]), 1e-14)) << "term " << t;
      }
    }
    for (int p = nproj + 1; p <= 16; ++p) EXPECT_EQ(ecptab.nlp(p, ia), 0) << "projection " << p;
  }
  EXPECT_EQ(npot, 4);
}

// ---------------------------------------------------------------------------
// Renormalized coefficients: psi4's coef(j) is the file coefficient times
// the norm constant of x^L exp(-a r^2), scaled so that the contracted x^L
// component has unit norm; our rcoef after RENORM is the same. Compared:
// every shell of water 6-31G**, ethylene cc-pVDZ and HCN 6-31+G** (all s,
// p and d shells, the s and p halves of every SP line, and both cc-pVDZ s
// contractions over the same exponents): each is one contraction both in
// psi4 and here, since the library splits no shell line into pieces.

TEST_F(Psi4Basis, RenormalizedCoefficientsArePsi4s) {
  const auto cases = psi4_coefficients();
  ASSERT_EQ(cases.size(), 3u);
  const std::map<std::string, Molecule> mols = molecules(records("counts.txt"));
  for (const auto& [key, atoms] : cases) {
    SCOPED_TRACE(key);
    const std::string name = key.substr(0, key.find(' '));
    const std::string basis = lower(key.substr(key.find(' ') + 1));
    load(mols.at(name), basis, name);
    road();
    const std::vector<Contraction> before = contractions();
    RENORM();
    const std::vector<Contraction> ours = contractions();
    const std::vector<std::vector<int>> idx = match(atoms, before);
    int shells = 0;
    double worst = 0.0;
    for (std::size_t ia = 0; ia < atoms.size(); ++ia)
      for (std::size_t k = 0; k < atoms[ia].size(); ++k) {
        const int c = idx[ia][k];
        if (c < 0) continue;
        ++shells;
        const PShell& s = atoms[ia][k];
        for (std::size_t j = 0; j < s.coef.size(); ++j) {
          worst = std::max(worst, std::fabs(ours[std::size_t(c)].rcoef[j] / s.coef[j] - 1.0));
          EXPECT_TRUE(near_rel(ours[std::size_t(c)].rcoef[j], s.coef[j], 1e-10))
              << "atom " << ia + 1 << " psi4 shell " << s.k << " primitive " << j + 1 << ": "
              << ours[std::size_t(c)].rcoef[j] << " vs " << s.coef[j];
        }
      }
    EXPECT_EQ(shells, int(before.size()));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2e", worst);
    RecordProperty("max_rel_diff_" + name, buf);
  }
}

// ---------------------------------------------------------------------------
// Overlap: the matrix assembled from SINTAB over every atom pair (ia, ja),
// with the renormalized coefficients, is psi4's Cartesian AO overlap with
// psi4's functions taken in our order. psi4 normalizes every Cartesian
// component like x^L (its diagonal is 1/3 for xy), ours carry rmfac and so
// have unit norm: our diagonal must be 1, and both sides are compared as
// S_ij / sqrt(S_ii S_jj). Functions are matched by atom, shell (exponents
// and file coefficients) and the component's (lx, ly, lz).

struct OverlapCase {
  const char* molecule;
  const char* basis;
  const char* file;
};

TEST_F(Psi4Basis, OverlapMatrixIsPsi4s) {
  const auto shells = psi4_coefficients();
  const OverlapCase cases[] = {
      {"water", "6-31G**", "overlap_water_6-31gss.txt"},
      {"ethylene", "cc-pVDZ", "overlap_ethylene_cc-pvdz.txt"},
      {"hcn", "6-31+G**", "overlap_hcn_6-31pgss.txt"},
  };
  for (const OverlapCase& oc : cases) {
    SCOPED_TRACE(oc.file);
    const std::vector<Words> recs = records(oc.file);
    const std::map<std::string, Molecule> mols = molecules(recs);
    const Molecule& mol = mols.at(oc.molecule);
    int n = 0;
    struct Func {
      int atom, shell, l, e[3];
    };
    std::vector<Func> funcs;
    std::vector<double> ps;
    for (const Words& w : recs) {
      if (w[0] == "basis") {
        EXPECT_EQ(w[1], oc.basis);
        n = num(w[2]);
        ps.assign(std::size_t(n) * std::size_t(n), 0.0);
      } else if (w[0] == "func") {
        EXPECT_EQ(num(w[1]), int(funcs.size()) + 1);
        funcs.push_back({num(w[2]), num(w[3]), num(w[4]), {num(w[5]), num(w[6]), num(w[7])}});
      } else if (w[0] == "s") {
        const std::size_t i = std::size_t(num(w[1]) - 1), j = std::size_t(num(w[2]) - 1);
        ps[i * std::size_t(n) + j] = ps[j * std::size_t(n) + i] = real(w[3]);
      }
    }
    ASSERT_EQ(int(funcs.size()), n);
    ASSERT_EQ(std::count_if(recs.begin(), recs.end(), [](const Words& w) { return w[0] == "s"; }),
              std::ptrdiff_t(n) * (n + 1) / 2);

    load(mol, lower(oc.basis), oc.molecule);
    road();
    const std::vector<Contraction> before = contractions();
    RENORM();
    ASSERT_EQ(basdim.nfb, n);
    const auto& psh = shells.at(std::string(oc.molecule) + " " + oc.basis);
    const std::vector<std::vector<int>> idx = match(psh, before);

    // psi4's function i is our function perm[i].
    std::vector<int> perm(std::size_t(n), -1), hit(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
      const Func& f = funcs[std::size_t(i)];
      const int c = idx[std::size_t(f.atom - 1)][std::size_t(f.shell - 1)];
      ASSERT_GE(c, 0) << "psi4 function " << i + 1;
      const Contraction& o = before[std::size_t(c)];
      ASSERT_EQ(o.l, f.l);
      for (int mu = 1; mu <= shtab.ncart(o.l + 1); ++mu)
        if (shtab.lx(mu, o.l + 1) - 1 == f.e[0] && shtab.ly(mu, o.l + 1) - 1 == f.e[1] &&
            shtab.lz(mu, o.l + 1) - 1 == f.e[2])
          perm[std::size_t(i)] = o.first + mu - 1;
      ASSERT_GE(perm[std::size_t(i)], 0) << "psi4 function " << i + 1;
      ++hit[std::size_t(perm[std::size_t(i)])];
    }
    EXPECT_EQ(std::count(hit.begin(), hit.end(), 1), n);

    const std::vector<double> s = overlap();
    auto S = [&](int i, int j) { return s[std::size_t(j) * std::size_t(n) + std::size_t(i)]; };
    auto P = [&](int i, int j) { return ps[std::size_t(i) * std::size_t(n) + std::size_t(j)]; };
    for (int i = 0; i < n; ++i) EXPECT_NEAR(S(i, i), 1.0, 1e-12) << "our function " << i + 1;
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const int a = perm[std::size_t(i)], b = perm[std::size_t(j)];
        const double ours = S(a, b) / std::sqrt(S(a, a) * S(b, b));
        const double want = P(i, j) / std::sqrt(P(i, i) * P(j, j));
        worst = std::max(worst, std::fabs(ours - want));
        EXPECT_NEAR(ours, want, 1e-10) << "psi4 functions " << i + 1 << ", " << j + 1 << " (ours " << a + 1
                                       << ", " << b + 1 << ")";
        EXPECT_NEAR(S(a, b), S(b, a), 1e-14) << "ours " << a + 1 << ", " << b + 1;
      }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2e", worst);
    RecordProperty(std::string("max_diff_") + oc.molecule, buf);
  }
}

}  // namespace
