// The redundant internal coordinates of small molecules against independent
// references (tests/fixtures/intcoord/, made by tests/oracle/intcoord_rank.py):
// the stretches are the bonds that Open Babel perceives (and the hydrogen
// bonds of the water dimer), the list is the committed one, and the B matrix
// of that list, differentiated numerically by the script, has the full rank
// 3N-6 (3N-5 linear) over the real atoms.
//
// VYR_INTCOORD_DUMP=1 writes the generated lists into the fixture folder
// instead of comparing them (the script then remakes the rank files).
#include "main/coords/optcoords.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/input_sections.hpp"
#include "main/runtime/charutil.hpp"
#include "main/win32/fixed.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/support/support.hpp"

namespace {

using Pair = std::pair<int, int>;
using Pairs = std::set<Pair>;

struct Coord {
  int kind = 0;
  std::array<int, 4> at{};
  bool operator==(const Coord&) const = default;
};
using List = std::vector<Coord>;

std::ostream& operator<<(std::ostream& o, const Coord& c) {
  return o << "{" << c.kind << ": " << c.at[0] << " " << c.at[1] << " " << c.at[2] << " " << c.at[3] << "}";
}

struct Case {
  const char* name;
  bool linear;  // the molecule is linear (3N-5)
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every molecule of the fixture folder.
constexpr Case kCases[] = {
    {"h2o", false},     {"nh3", false},          {"ch4", false},         {"c2h6", false},       {"c2h4", false},
    {"benzene", false}, {"cyclopropane", false}, {"propyne", false},     {"h2o2", false},       {"butyne", false},
    {"hcn", true},      {"co2", true},           {"water_dimer", false}, {"acetylene_x", true},
};
constexpr Case kLinearCases[] = {{"hcn", true}, {"co2", true}, {"acetylene_x", true}};

std::filesystem::path fixture(const std::string& file) { return source_dir() / "tests/fixtures/intcoord" / file; }

bool dumping() {
  const char* v = std::getenv("VYR_INTCOORD_DUMP");
  return v != nullptr && std::string(v) == "1";
}

struct Refs {
  Pairs bonds, hbonds;
};

// <name>.refs: "bond i j order" and "hbond i j distance" lines.
Refs read_refs(const std::string& name) {
  Refs r;
  for (const std::string& line : read_lines(fixture(name + ".refs"))) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string what;
    int i = 0, j = 0;
    EXPECT_TRUE(s >> what >> i >> j) << name << ": " << line;
    if (what == "bond")
      r.bonds.insert({i, j});
    else if (what == "hbond")
      r.hbonds.insert({i, j});
    else
      ADD_FAILURE() << name << ": " << line;
  }
  EXPECT_FALSE(r.bonds.empty()) << name;
  return r;
}

// <name>.list: one coordinate a line, kind and four atoms.
List read_list(const std::string& name) {
  List l;
  for (const std::string& line : read_lines(fixture(name + ".list"))) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Coord c;
    EXPECT_TRUE(s >> c.kind >> c.at[0] >> c.at[1] >> c.at[2] >> c.at[3]) << name << ": " << line;
    l.push_back(c);
  }
  return l;
}

// <name>.rank: "key values..." lines; the first value of each key.
std::map<std::string, std::string> read_rank(const std::string& name) {
  std::map<std::string, std::string> m;
  for (const std::string& line : read_lines(fixture(name + ".rank"))) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string key, rest;
    s >> key;
    std::getline(s >> std::ws, rest);
    m[key] = rest;
  }
  return m;
}

int number(const std::map<std::string, std::string>& m, const std::string& key) {
  const auto it = m.find(key);
  if (it == m.end()) {
    ADD_FAILURE() << "no " << key << " in the rank file";
    return -1;
  }
  return std::stoi(it->second);
}

// The position-weighted sum that the script writes for the list it ranked.
long long checksum(const List& l) {
  long long s = 0;
  for (std::size_t p = 0; p < l.size(); ++p) {
    const Coord& c = l[p];
    const long long v = c.kind + 10LL * c.at[0] + 1000LL * c.at[1] + 100000LL * c.at[2] + 10000000LL * c.at[3];
    s = (s + static_cast<long long>(p + 1) * v) % 1000000007LL;
  }
  return s;
}

// The geometry road up to the generator: the atoms of <name>.xyz in bohr
// (element X a dummy atom without any flag), the program's element radii,
// the distance tables, the connectivity, and the bond matrix that the
// coordinate choice hands to the generator (fragments joined, hydrogen
// bonds added). Returns the number of real atoms.
int load_molecule(const std::string& name, BondMatrix& ibond) {
  std::ifstream in(fixture(name + ".xyz"));
  EXPECT_TRUE(in) << name;
  int n = 0;
  std::string line;
  in >> n;
  std::getline(in, line);
  std::getline(in, line);
  EXPECT_GT(n, 0) << name;
  EXPECT_LE(n, plimit::npa) << name;
  atomtab = atomtab_blk{};
  atlabel = atlabel_blk{};
  molsize.natom = n;
  int nreal = 0;
  for (int i = 1; i <= n; ++i) {
    std::string sym;
    double x = 0, y = 0, z = 0;
    EXPECT_TRUE(in >> sym >> x >> y >> z) << name << " atom " << i;
    const bool dummy = sym == "X";
    atomtab.iatno(i) = dummy ? 0 : NUMATOMIC(sym);
    const int flag = dummy ? 0 : 1;
    atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = flag;
    atomtab.ichg(i) = atomtab.iatno(i);
    atomtab.charge(i) = atomtab.iatno(i);
    atomtab.xyz(i, 1) = x / convfac.bohr;
    atomtab.xyz(i, 2) = y / convfac.bohr;
    atomtab.xyz(i, 3) = z / convfac.bohr;
    atlabel.atlab(i) = sym + std::to_string(i);
    nreal += flag;
  }
  DEFRAD();
  UNITVEC();
  CONECT();
  ibond = BondMatrix{};
  BONDIT(ibond, bondtab.iconn);
  HBONDIT(ibond);
  return nreal;
}

class FintxCheck : public JobTest<::testing::TestWithParam<Case>> {
 protected:
  static void SetUpTestSuite() { set_up_constants(); }
  void SetUp() override {
    JobTest::SetUp();
    kwopts = kwopts_blk{};
    for (auto& v : kwopts.ip) v = 1;
    bondtab.covfac = sp(1.2);
    conpar = conpar_blk{};
    conpar.naynum = 4;
    conpar.conpar(3) = 6.0;
    dafcon.idafcon = 0;
    linflag = linflag_blk{};
    optcoord = optcoord_blk{};
    optcnt = optcnt_blk{};
    name_ = GetParam().name;
    nreal_ = load_molecule(name_, ibond_);
  }
  // FINTX on an empty list; the generated coordinates.
  List generate(int ilinear) {
    linflag.ilinear = ilinear;
    optcnt.nopt = 0;
    FINTX(ibond_);
    List l;
    EXPECT_LE(optcnt.nopt, optlim::kCoords) << name_;
    for (int p = 1; p <= optcnt.nopt && p <= optlim::kCoords; ++p) {
      l.push_back({optcoord.izty(p), {optcoord.iz(p, 1), optcoord.iz(p, 2), optcoord.iz(p, 3), optcoord.iz(p, 4)}});
      EXPECT_EQ(optcoord.izf(p), 0) << name_ << " coordinate " << p;
      EXPECT_EQ(optcoord.izv(p), 0) << name_ << " coordinate " << p;
      EXPECT_EQ(optcoord.izr(p), 0) << name_ << " coordinate " << p;
    }
    return l;
  }
  std::string name_;
  int nreal_ = 0;
  BondMatrix ibond_{};
};

Pairs stretches(const List& l) {
  Pairs p;
  for (const Coord& c : l)
    if (c.kind == 1) p.insert({c.at[0], c.at[1]});
  return p;
}

// The list's stretches are Open Babel's bonds; for the water dimer, which
// Open Babel sees as two molecules, they are its bonds and the one hydrogen
// bond H2...O4 that the script finds by its geometric rule (the bond that
// joins the two molecules for the generator).
TEST_P(FintxCheck, StretchesAreOpenBabelsBondsAndTheHydrogenBonds) {
  const Refs refs = read_refs(name_);
  EXPECT_EQ(refs.hbonds.empty(), name_ != "water_dimer");
  Pairs expected = refs.bonds;
  expected.insert(refs.hbonds.begin(), refs.hbonds.end());
  const List l = generate(0);
  EXPECT_EQ(stretches(l), expected);
  // Each bond once, and all stretches ahead of the bends and torsions.
  std::size_t nstretch = 0;
  while (nstretch < l.size() && l[nstretch].kind == 1) ++nstretch;
  EXPECT_EQ(nstretch, expected.size());
  for (std::size_t p = nstretch; p < l.size(); ++p) EXPECT_NE(l[p].kind, 1) << name_ << " coordinate " << p + 1;
}

// The generated list is the one the rank file was computed for.
TEST_P(FintxCheck, ListIsTheCommittedList) {
  const List l = generate(0);
  if (dumping()) {
    std::ofstream out(fixture(name_ + ".list"));
    out << "# " << name_ << ": coordinates generated from " << name_ << ".xyz: kind and four atoms\n";
    for (const Coord& c : l)
      out << c.kind << " " << c.at[0] << " " << c.at[1] << " " << c.at[2] << " " << c.at[3] << "\n";
    GTEST_SKIP() << "wrote " << name_ << ".list";
  }
  EXPECT_EQ(l, read_list(name_));
}

// The committed rank belongs to the committed list and is full: 3N-6 over
// the real atoms, 3N-5 for a linear molecule whose linear flag is not set.
TEST_P(FintxCheck, CommittedRankIsFull) {
  const List l = read_list(name_);
  const auto rank = read_rank(name_);
  EXPECT_EQ(number(rank, "coordinates"), static_cast<int>(l.size()));
  EXPECT_EQ(std::stoll(rank.at("checksum")), checksum(l));
  EXPECT_EQ(number(rank, "real_atoms"), nreal_);
  EXPECT_EQ(number(rank, "linear"), GetParam().linear ? 1 : 0);
  const int expected = 3 * nreal_ - (GetParam().linear ? 5 : 6);
  EXPECT_EQ(number(rank, "expected"), expected);
  EXPECT_EQ(number(rank, "rank"), expected);
}

// Angle at j between i and k, degrees, from the xyz coordinates.
double angle_deg(int i, int j, int k) {
  double u[3], v[3], uv = 0, uu = 0, vv = 0;
  for (int m = 0; m < 3; ++m) {
    u[m] = atomtab.xyz(i, m + 1) - atomtab.xyz(j, m + 1);
    v[m] = atomtab.xyz(k, m + 1) - atomtab.xyz(j, m + 1);
    uv += u[m] * v[m];
    uu += u[m] * u[m];
    vv += v[m] * v[m];
  }
  return std::acos(std::clamp(uv / std::sqrt(uu * vv), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

// The shape of the list against the reference bonds. A bend's two arms are
// reference bonds, or run along a straight chain of them (the bend through a
// linear segment, e.g. H-C1...C4 of 2-butyne, H3-O1...O4 across the linear
// hydrogen bond of the water dimer); a plain bend lies strictly between 0.25
// rad (14.32 degrees) and its supplement, a linear-bend half within it, and
// the halves come as a kind 5 directly followed by its kind 6. A torsion
// starts with a reference bond followed by a bonded or straight middle pair
// (the stored order may have the middle atoms exchanged and the chain
// reversed, so every reading is tried); its fourth atom is not tested, since
// the last, unrestricted search takes any atom still in play. No coordinate
// appears twice.
TEST_P(FintxCheck, BendsAndTorsionsFollowTheReferenceBonds) {
  const Refs refs = read_refs(name_);
  Pairs b = refs.bonds;
  b.insert(refs.hbonds.begin(), refs.hbonds.end());
  const auto bonded = [&](int i, int j) { return b.count({std::min(i, j), std::max(i, j)}) > 0; };
  const auto on_segment = [&](int j, int m, int k) {
    const double d = distmat.dist(j, k);
    return distmat.dist(j, m) + distmat.dist(m, k) - d < 1e-6 * d;
  };
  // j and k bonded, or joined by bonds through atoms that lie on the line j-k.
  const auto straight = [&](int j, int k) {
    std::vector<int> todo{j};
    std::set<int> seen{j};
    while (!todo.empty()) {
      const int m = todo.back();
      todo.pop_back();
      if (bonded(m, k)) return true;
      for (int n = 1; n <= molsize.natom; ++n)
        if (!seen.count(n) && n != k && bonded(m, n) && on_segment(j, n, k)) {
          seen.insert(n);
          todo.push_back(n);
        }
    }
    return false;
  };
  const double tol = 0.25 * 180.0 / 3.14159265358979323846;
  const List l = generate(0);
  int nbend = 0, ntors = 0;
  for (std::size_t p = 0; p < l.size(); ++p) {
    const Coord& c = l[p];
    const auto& a = c.at;
    for (std::size_t q = 0; q < p; ++q) EXPECT_FALSE(l[q] == c) << name_ << " twice: " << c;
    switch (c.kind) {
      case 1:
        break;
      case 2:
      case 5:
      case 6: {
        ++nbend;
        EXPECT_TRUE(straight(a[1], a[0]) && straight(a[1], a[2])) << name_ << " " << c;
        EXPECT_LT(a[0], a[2]) << name_ << " " << c;
        EXPECT_EQ(a[3], 0) << name_ << " " << c;
        const double th = angle_deg(a[0], a[1], a[2]);
        EXPECT_EQ(c.kind == 2, th > tol && th < 180.0 - tol) << name_ << " " << c << " at " << th << " degrees";
        if (c.kind == 5) {
          EXPECT_TRUE(p + 1 < l.size() && l[p + 1] == (Coord{6, a})) << name_ << " " << c;
        }
        if (c.kind == 6) {
          EXPECT_TRUE(p > 0 && l[p - 1] == (Coord{5, a})) << name_ << " " << c;
        }
        break;
      }
      case 3: {
        ++ntors;
        bool ok = false;
        for (const std::array<int, 4>& ch : {a, std::array<int, 4>{a[0], a[2], a[1], a[3]}})
          ok = ok || (bonded(ch[0], ch[1]) && straight(ch[1], ch[2])) ||
               (bonded(ch[3], ch[2]) && straight(ch[2], ch[1]));
        EXPECT_TRUE(ok) << name_ << " " << c;
        break;
      }
      default:
        ADD_FAILURE() << name_ << " unexpected kind " << c;
    }
  }
  // Every molecule here has three or more atoms; these have torsions too.
  EXPECT_GT(nbend, 0) << name_;
  if (name_ == "water_dimer" || name_ == "h2o2" || name_ == "c2h6" || name_ == "butyne") {
    EXPECT_GT(ntors, 0) << name_;
  }
}

// With the linear flag set the generator makes the stretches alone; the
// script's rank of those stretches is N-1.
class FintxCheckLinear : public FintxCheck {};

TEST_P(FintxCheckLinear, FlaggedLinearMoleculeGetsItsStretchesOnly) {
  List expected;
  for (const Coord& c : read_list(name_))
    if (c.kind == 1) expected.push_back(c);
  EXPECT_EQ(generate(1), expected);
  const auto rank = read_rank(name_);
  EXPECT_EQ(number(rank, "stretch_coordinates"), static_cast<int>(expected.size()));
  EXPECT_EQ(number(rank, "stretch_expected"), nreal_ - 1);
  EXPECT_EQ(number(rank, "stretch_rank"), nreal_ - 1);
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Molecules, FintxCheck, ::testing::ValuesIn(kCases), case_name);
INSTANTIATE_TEST_SUITE_P(LinearMolecules, FintxCheckLinear, ::testing::ValuesIn(kLinearCases), case_name);

}  // namespace
