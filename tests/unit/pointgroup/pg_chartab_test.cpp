// The character tables of makechartable, checked against the groups
// themselves: every table of the axial families up to n = 12 and the seven
// fixed tables is compared with the point group built from its generator
// matrices in this file (order, conjugacy classes and their names, the class
// multiplication constants). A table passes when a matching of its columns
// to the group's classes by name exists under which every row satisfies the
// class algebra and the orthogonality relations, that is when it is the
// group's character table. The worked cases, the exact characters of the
// cyclic families, the refused names and the class-name routines are
// checked with values derived by hand.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "main/win32/fio.hpp"
#include "pointgroup/pg.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

using pg::cplx;
using namespace pg_testing;
using Lines = std::vector<std::string>;
using M3 = std::array<double, 9>;

// ---------------------------------------------------------------------------
// The table under test

pg::Name16 name16(const std::string& s) {
  pg::Name16 n{};
  pg::set_name(n, s);
  return n;
}

int make(const std::string& name) { return pg::makechartable(name16(name)); }

std::vector<std::string> class_names() {
  std::vector<std::string> v;
  for (int c = 0; c < pg::nirrep; ++c) v.emplace_back(pg::name_of(pg::tclassname[c]));
  return v;
}
std::vector<std::string> rep_names() {
  std::vector<std::string> v;
  for (int r = 0; r < pg::nirrep; ++r) v.emplace_back(pg::name_of(pg::irrepname[r]));
  return v;
}

// The number of operations a class name stands for: its leading count, 1
// without one ("2C3" 2, "12C5^2" 12, "E" 1, "3sigma" 3).
int class_size(const std::string& name) {
  std::size_t i = 0;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  return i == 0 ? 1 : std::stoi(name.substr(0, i));
}

// ---------------------------------------------------------------------------
// The groups themselves

M3 scale(const M3& a, double s) {
  M3 b = a;
  for (double& x : b) x *= s;
  return b;
}
M3 rz(double alpha) { return rot_unit({0, 0, 1}, alpha); }
const M3 kSigmaH = {1, 0, 0, 0, 1, 0, 0, 0, -1};
const M3 kSigmaV = {1, 0, 0, 0, -1, 0, 0, 0, 1};  // the xz plane
const M3 kC2x = {1, 0, 0, 0, -1, 0, 0, 0, -1};
const M3 kInv = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
const M3 kC2z = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
const M3 kC3xyz = {0, 0, 1, 1, 0, 0, 0, 1, 0};  // (x, y, z) -> (z, x, y)
const M3 kSigmaD = {0, 1, 0, 1, 0, 0, 0, 0, 1};  // the plane x = y

// An operation as the class names see it: kind, order n and power k of
// S_n^k = sigma_h C_n^k (C_n^k for a proper one) about its axis turned so
// that its first nonzero component of z, y, x is positive; an improper
// power of odd order is odd (S3^5, not S3^2).
struct OpName {
  char kind;
  int n, k;
};

OpName classify(const M3& m) {
  const bool proper = det(m) > 0;
  const M3 r = proper ? m : scale(m, -1.0);
  const double cosa = std::clamp((r[0] + r[4] + r[8] - 1) / 2, -1.0, 1.0);
  std::array<double, 3> v = {(r[7] - r[5]) / 2, (r[2] - r[6]) / 2, (r[3] - r[1]) / 2};
  double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  std::array<double, 3> u = {0, 0, 1};
  double beta = 0;
  if (len > 1e-9) {
    u = {v[0] / len, v[1] / len, v[2] / len};
  } else if (cosa < 0) {  // a half turn: the axis from r + 1
    int best = 0;
    double bn = -1;
    for (int c = 0; c < 3; ++c) {
      double s = 0;
      for (int i = 0; i < 3; ++i) {
        const double x = r[3 * i + c] + (i == c ? 1 : 0);
        s += x * x;
      }
      if (s > bn) bn = s, best = c;
    }
    for (int i = 0; i < 3; ++i) u[i] = r[3 * i + best] + (i == best ? 1 : 0);
    const double l = std::sqrt(bn);
    for (double& x : u) x /= l;
  }
  const bool flip = u[2] < -1e-9 || (std::fabs(u[2]) <= 1e-9 && (u[1] < -1e-9 ||
                                                                 (std::fabs(u[1]) <= 1e-9 && u[0] < 0)));
  if (flip)
    for (double& x : u) x = -x;
  const double sina = v[0] * u[0] + v[1] * u[1] + v[2] * u[2];
  beta = std::atan2(sina, cosa);
  double alpha = proper ? beta : beta + kPi;
  alpha = std::fmod(alpha + 4 * kPi, 2 * kPi);
  const double f = alpha / (2 * kPi);
  for (int n = 1; n <= 60; ++n)
    for (int k = 0; k < n; ++k)
      if (std::fabs(f - double(k) / n) < 1e-7) {
        if (proper) return {'C', n, n == 1 ? 1 : k};
        return {'S', n, k % 2 == 0 ? k + n : k};
      }
  ADD_FAILURE() << "no rational turn for " << f;
  return {'?', 0, 0};
}

std::string opname(const OpName& o, int p) {
  if (o.kind == 'C' && o.n == 1) return "E";
  if (o.kind == 'S' && o.n == 2) return "i";
  if (o.kind == 'S' && o.n == 1) return "sigma";
  char buf[32];
  if (p == 1)
    std::snprintf(buf, sizeof buf, "%c%d", o.kind, o.n);
  else
    std::snprintf(buf, sizeof buf, "%c%d^%d", o.kind, o.n, p);
  return buf;
}

struct Group {
  std::vector<M3> ops;
  std::vector<std::vector<int>> prod;  // index of ops[a] ops[b]
  std::vector<int> cls;                // class of each operation
  std::vector<std::vector<int>> members;
  std::vector<std::string> names;  // named as the class search names them
};

int find(const std::vector<M3>& ops, const M3& m) {
  for (std::size_t i = 0; i < ops.size(); ++i)
    if (same(ops[i], m)) return int(i);
  return -1;
}

Group build(const std::vector<M3>& gens) {
  Group g;
  g.ops.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1});
  for (std::size_t i = 0; i < g.ops.size() && g.ops.size() <= 240; ++i)
    for (const M3& s : gens) {
      const M3 m = mul(g.ops[i], s);
      if (find(g.ops, m) < 0) g.ops.push_back(m);
    }
  const int n = int(g.ops.size());
  g.prod.assign(n, std::vector<int>(n));
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) g.prod[a][b] = find(g.ops, mul(g.ops[a], g.ops[b]));
  g.cls.assign(n, -1);
  for (int a = 0; a < n; ++a) {
    if (g.cls[a] >= 0) continue;
    const int c = int(g.members.size());
    g.members.emplace_back();
    for (int h = 0; h < n; ++h) {
      const int x = find(g.ops, mul(mul(g.ops[h], g.ops[a]), transpose(g.ops[h])));
      if (g.cls[x] < 0) {
        g.cls[x] = c;
        g.members[c].push_back(x);
      }
    }
  }
  for (const auto& mem : g.members) {
    // The largest order, the smallest ratio k/n and the kind of the last
    // member name the class, with its size in front when above 1.
    int nmax = 0;
    double rmin = 100000.0;
    OpName last{};
    for (int x : mem) {
      const OpName o = classify(g.ops[x]);
      nmax = std::max(nmax, o.n);
      rmin = std::min(rmin, double(o.k) / o.n);
      last = o;
    }
    const OpName o{last.kind, nmax, 0};
    const std::string op = opname(o, int(nmax * rmin + 0.5));
    g.names.push_back(mem.size() > 1 ? std::to_string(mem.size()) + op : op);
  }
  return g;
}

// A table column matches a class of the same size whose name is the
// column's name, or the column's name up to its "^" (the class of C3 and
// C3^2 axes pointing either way is named 4C3 from both sides).
bool column_matches(const std::string& col, const std::string& found) {
  if (col == found) return true;
  const std::size_t hat = col.find('^');
  return hat != std::string::npos && found == col.substr(0, hat);
}

// Class multiplication constants N[j][l][c]: pairs (a in j, b in l) whose
// product is the first member of c.
std::vector<double> class_constants(const Group& g) {
  const int nc = int(g.members.size());
  std::vector<double> N(std::size_t(nc) * nc * nc, 0.0);
  const int n = int(g.ops.size());
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      const int p = g.prod[a][b];
      const int c = g.cls[p];
      if (g.members[c][0] == p) N[(std::size_t(g.cls[a]) * nc + g.cls[b]) * nc + c] += 1;
    }
  return N;
}

// Every row, with column t in class map[t], satisfies the class algebra:
// w_j w_l = sum_c N_jlc w_c with w = size chi / dim.
bool algebra_holds(const Group& g, const std::vector<double>& N, const std::vector<int>& map) {
  const int nc = int(g.members.size());
  for (int r = 0; r < pg::nirrep; ++r) {
    std::vector<cplx> w(nc);
    const cplx dim = pg::chartab[r][0];
    for (int t = 0; t < nc; ++t)
      w[map[t]] = double(g.members[map[t]].size()) * pg::chartab[r][t] / dim;
    for (int j = 0; j < nc; ++j)
      for (int l = 0; l < nc; ++l) {
        cplx s = 0;
        for (int c = 0; c < nc; ++c) s += N[(std::size_t(j) * nc + l) * nc + c] * w[c];
        if (std::abs(s - w[j] * w[l]) > 1e-9 * (1 + std::abs(s))) return false;
      }
  }
  return true;
}

bool assign(const Group& g, const std::vector<double>& N, const std::vector<std::string>& cols,
            std::vector<int>& map, std::vector<bool>& used, int t) {
  const int nc = int(g.members.size());
  if (t == nc) return algebra_holds(g, N, map);
  for (int c = 0; c < nc; ++c) {
    if (used[c] || int(g.members[c].size()) != class_size(cols[t]) ||
        !column_matches(cols[t], g.names[c]))
      continue;
    used[c] = true;
    map[t] = c;
    if (assign(g, N, cols, map, used, t + 1)) return true;
    used[c] = false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The groups of the test: every axial family up to n = 12 and the fixed
// tables, each with the matrices that generate it.

struct Case {
  std::string name;
  std::vector<M3> gens;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> all_cases() {
  std::vector<Case> v;
  const double tau = 2 * kPi;
  for (int n = 1; n <= 12; ++n) {
    const M3 cn = rz(tau / n);
    auto nm = [n](const char* fmt) {
      char buf[16];
      std::snprintf(buf, sizeof buf, fmt, n);
      return std::string(buf);
    };
    v.push_back({nm("C%d"), {cn}});
    if (n == 1) continue;
    v.push_back({nm("C%dv"), {cn, kSigmaV}});
    v.push_back({nm("C%dh"), {cn, kSigmaH}});
    v.push_back({nm("D%d"), {cn, kC2x}});
    v.push_back({nm("D%dh"), {cn, kC2x, kSigmaH}});
    v.push_back({nm("D%dd"), {mul(kSigmaH, rz(tau / (2 * n))), kC2x}});
    if (n % 2 == 0) v.push_back({nm("S%d"), {mul(kSigmaH, rz(tau / n))}});
  }
  v.push_back({"Cs", {kSigmaH}});
  v.push_back({"Ci", {kInv}});
  // The icosahedron with vertices (0, +-1, +-phi) and their cyclic turns:
  // its two-fold axes are x, y, z, its three-fold axes the cube diagonals.
  const double phi = (1 + std::sqrt(5.0)) / 2, len = std::sqrt(1 + phi * phi);
  const M3 c5 = rot_unit({0, 1 / len, phi / len}, tau / 5);
  const std::vector<M3> t = {kC2z, kC3xyz};
  auto with = [&](std::vector<M3> base, std::initializer_list<M3> more) {
    base.insert(base.end(), more);
    return base;
  };
  v.push_back({"T", t});
  v.push_back({"Th", with(t, {kInv})});
  v.push_back({"Td", with(t, {kSigmaD})});
  v.push_back({"O", with(t, {rz(tau / 4)})});
  v.push_back({"Oh", with(t, {rz(tau / 4), kInv})});
  v.push_back({"I", with(t, {c5})});
  v.push_back({"Ih", with(t, {c5, kInv})});
  return v;
}

// nirrep, gorder and ncomp of each family.
std::array<int, 3> expected_sizes(const std::string& name) {
  static const std::vector<std::pair<std::string, std::array<int, 3>>> fixed = {
      {"Cs", {2, 2, 2}},    {"Ci", {2, 2, 2}},    {"T", {4, 12, 6}},
      {"Th", {8, 24, 12}},  {"Td", {5, 24, 10}},  {"O", {5, 24, 10}},
      {"Oh", {10, 48, 20}}, {"I", {5, 60, 16}},   {"Ih", {10, 120, 32}}};
  for (const auto& [nm, s] : fixed)
    if (nm == name) return s;
  const int n = std::atoi(name.c_str() + 1);
  const char last = name.back();
  const bool odd = n % 2 == 1;
  if (name[0] == 'S') return {n, n, n};
  if (name[0] == 'C' && last == 'h') return {2 * n, 2 * n, 2 * n};
  if (name[0] == 'C' && last != 'v') return {n, n, n};
  if (last == 'd') return {n + 3, 4 * n, 2 * n + 2};
  if (last == 'h') return odd ? std::array<int, 3>{n + 3, 4 * n, 2 * n + 2}
                              : std::array<int, 3>{n + 6, 4 * n, 2 * n + 4};
  return odd ? std::array<int, 3>{(n + 3) / 2, 2 * n, n + 1} : std::array<int, 3>{n / 2 + 3, 2 * n, n + 2};
}

class EveryTable : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_EQ(make(GetParam().name), 1); }
};

TEST_P(EveryTable, SizesAreTheFamilyRows) {
  const auto s = expected_sizes(GetParam().name);
  EXPECT_EQ(pg::nirrep, s[0]);
  EXPECT_EQ(pg::gorder, s[1]);
  EXPECT_EQ(pg::ncomp, s[2]);
  EXPECT_EQ(pg::tclassname.size(), std::size_t(pg::nirrep));
  EXPECT_EQ(pg::irrepname.size(), std::size_t(pg::nirrep));
  EXPECT_EQ(pg::chartab.nrow, std::size_t(pg::nirrep));
  EXPECT_EQ(pg::chartab.ncol, std::size_t(pg::nirrep));
}

TEST_P(EveryTable, ClassSizesAndDimensionsMakeTheOrder) {
  int classes = 0, squares = 0, comps = 0;
  for (const std::string& c : class_names()) classes += class_size(c);
  EXPECT_EQ(classes, pg::gorder);
  EXPECT_EQ(class_names()[0], "E");
  for (int r = 0; r < pg::nirrep; ++r) {
    const cplx d = pg::chartab[r][0];
    EXPECT_EQ(d.imag(), 0.0) << r;
    EXPECT_EQ(d.real(), std::round(d.real())) << r;
    EXPECT_GE(d.real(), 1.0) << r;
    squares += int(d.real() * d.real());
    comps += int(d.real());
  }
  EXPECT_EQ(squares, pg::gorder);
  EXPECT_EQ(comps, pg::ncomp);
}

TEST_P(EveryTable, RowsAndColumnsAreOrthogonal) {
  const std::vector<std::string> cls = class_names();
  for (int a = 0; a < pg::nirrep; ++a)
    for (int b = 0; b < pg::nirrep; ++b) {
      cplx s = 0;
      for (int c = 0; c < pg::nirrep; ++c)
        s += double(class_size(cls[c])) * pg::chartab[a][c] * std::conj(pg::chartab[b][c]);
      EXPECT_NEAR(std::abs(s - cplx(a == b ? pg::gorder : 0)), 0.0, 1e-9) << a << "," << b;
    }
  for (int c = 0; c < pg::nirrep; ++c)
    for (int d = 0; d < pg::nirrep; ++d) {
      cplx s = 0;
      for (int r = 0; r < pg::nirrep; ++r) s += pg::chartab[r][c] * std::conj(pg::chartab[r][d]);
      const double want = c == d ? double(pg::gorder) / class_size(cls[c]) : 0.0;
      EXPECT_NEAR(std::abs(s - want), 0.0, 1e-9) << cls[c] << "," << cls[d];
    }
}

TEST_P(EveryTable, IsTheCharacterTableOfTheGroup) {
  const Group g = build(GetParam().gens);
  ASSERT_EQ(int(g.ops.size()), pg::gorder);
  ASSERT_EQ(int(g.members.size()), pg::nirrep);
  const std::vector<std::string> cols = class_names();
  const std::vector<double> N = class_constants(g);
  std::vector<int> map(g.members.size(), -1);
  std::vector<bool> used(g.members.size(), false);
  std::string found;
  for (const std::string& s : g.names) found += " " + s;
  std::string table;
  for (const std::string& s : cols) table += " " + s;
  EXPECT_TRUE(assign(g, N, cols, map, used, 0)) << "classes of the group:" << found
                                                << "\ncolumns of the table:" << table;
}

// Real representations have imaginary parts exactly 0 (symtry.lis flags
// them real); complex ones come as a pair named ...a, ...b. No negative
// zero appears, and every name ends inside its 32 bytes.
TEST_P(EveryTable, RealRowsAreExactlyRealAndComplexRowsPair) {
  const std::vector<std::string> reps = rep_names();
  for (int r = 0; r < pg::nirrep; ++r) {
    double im = 0;
    for (int c = 0; c < pg::nirrep; ++c) {
      const cplx v = pg::chartab[r][c];
      im = std::max(im, std::fabs(v.imag()));
      EXPECT_FALSE(v.real() == 0.0 && std::signbit(v.real())) << reps[r] << " " << c;
      EXPECT_FALSE(v.imag() == 0.0 && std::signbit(v.imag())) << reps[r] << " " << c;
    }
    if (im < 1e-9) {
      for (int c = 0; c < pg::nirrep; ++c) EXPECT_EQ(pg::chartab[r][c].imag(), 0.0) << reps[r];
      continue;
    }
    ASSERT_EQ(reps[r].back(), 'a') << reps[r];
    ASSERT_LT(r + 1, pg::nirrep);
    EXPECT_EQ(reps[r + 1], reps[r].substr(0, reps[r].size() - 1) + "b");
    ++r;
  }
  for (int i = 0; i < pg::nirrep; ++i) {
    EXPECT_EQ(pg::tclassname[i][31], '\0');
    EXPECT_EQ(pg::irrepname[i][31], '\0');
    EXPECT_FALSE(pg::name_of(pg::irrepname[i]).empty());
  }
  // Names are unique.
  std::vector<std::string> sorted = reps;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

// The cyclic families carry exactly 1 for j = 0 and exactly (-1)^k for
// 2j = n: their one-dimensional real rows hold only +1 and -1, exactly.
TEST_P(EveryTable, OneDimensionalRealRowsAreExact) {
  for (int r = 0; r < pg::nirrep; ++r) {
    bool pm1 = true;
    for (int c = 0; c < pg::nirrep; ++c) {
      const cplx v = pg::chartab[r][c];
      pm1 = pm1 && std::fabs(std::fabs(v.real()) - 1) < 1e-9 && std::fabs(v.imag()) < 1e-9;
    }
    if (!pm1) continue;
    for (int c = 0; c < pg::nirrep; ++c) {
      const cplx v = pg::chartab[r][c];
      EXPECT_TRUE(v == cplx(1, 0) || v == cplx(-1, 0)) << r << " " << c << " " << v;
    }
  }
}

TEST_P(EveryTable, ClassVectorsPassTheLibraryCheck) {
  pg::classsize.assign(std::size_t(pg::nirrep), 0);
  const std::vector<std::string> cls = class_names();
  for (int c = 0; c < pg::nirrep; ++c) pg::classsize[c] = std::uint8_t(class_size(cls[c]));
  EXPECT_EQ(pg::checkcharactertable(pg::nirrep, pg::nirrep), 1);
}

INSTANTIATE_TEST_SUITE_P(Groups, EveryTable, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Worked cases

std::vector<cplx> row(int r) {
  std::vector<cplx> v;
  for (int c = 0; c < pg::nirrep; ++c) v.push_back(pg::chartab[r][c]);
  return v;
}
std::vector<cplx> reals(std::initializer_list<double> x) {
  std::vector<cplx> v;
  for (double d : x) v.emplace_back(d, 0.0);
  return v;
}

TEST(Chartab, C1IsOneClassOneRepresentation) {
  ASSERT_EQ(make("C1"), 1);
  EXPECT_EQ(pg::nirrep, 1);
  EXPECT_EQ(pg::gorder, 1);
  EXPECT_EQ(pg::ncomp, 1);
  EXPECT_EQ(class_names(), Lines{"E"});
  EXPECT_EQ(rep_names(), Lines{"A"});
  EXPECT_EQ(pg::chartab[0][0], cplx(1, 0));
}

TEST(Chartab, C2v) {
  ASSERT_EQ(make("C2v"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "C2", "sigma", "sigma"}));
  EXPECT_EQ(rep_names(), (Lines{"A1", "A2", "B1", "B2"}));
  EXPECT_EQ(row(0), reals({1, 1, 1, 1}));
  EXPECT_EQ(row(1), reals({1, 1, -1, -1}));
  EXPECT_EQ(row(2), reals({1, -1, 1, -1}));
  EXPECT_EQ(row(3), reals({1, -1, -1, 1}));
}

TEST(Chartab, D3h) {
  ASSERT_EQ(make("D3h"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "2S3", "2C3", "sigma", "3C2", "3sigma"}));
  EXPECT_EQ(rep_names(), (Lines{"A1p", "A2p", "A1pp", "A2pp", "Epp", "Ep"}));
  // E'' and E' by hand: chi(S3) = 2 cos 60 (-1) ... with chi(sigma) -2 / 2.
  EXPECT_EQ(row(4), reals({2, 1, -1, -2, 0, 0}));
  EXPECT_EQ(row(5), reals({2, -1, -1, 2, 0, 0}));
}

TEST(Chartab, C4hClasses) {
  ASSERT_EQ(make("C4h"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "C4", "C2", "C4^3", "i", "S4^3", "sigma", "S4"}));
  EXPECT_EQ(rep_names(), (Lines{"Ag", "Bg", "Ega", "Egb", "Au", "Bu", "Eua", "Eub"}));
}

TEST(Chartab, D6hImproperClasses) {
  ASSERT_EQ(make("D6h"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "2C6", "2C3", "C2", "3C2", "3C2", "i", "2S3", "2S6", "sigma",
                                  "3sigma", "3sigma"}));
  EXPECT_EQ(rep_names(), (Lines{"A1g", "A2g", "B1g", "B2g", "E1g", "E2g", "A1u", "A2u", "B1u", "B2u",
                                "E1u", "E2u"}));
}

TEST(Chartab, C5PairsE1aWithJ1AndE1bWithJ3) {
  ASSERT_EQ(make("C5"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "C5", "C5^2", "C5^3", "C5^4"}));
  EXPECT_EQ(rep_names(), (Lines{"A", "E1a", "E1b", "E2a", "E2b"}));
  const int js[5] = {0, 1, 3, 2, 4};
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 5; ++k) {
      const cplx want = std::polar(1.0, 2 * kPi * js[r] * k / 5);
      EXPECT_NEAR(std::abs(pg::chartab[r][k] - want), 0.0, 1e-14) << r << " " << k;
    }
}

TEST(Chartab, EvenCyclicGroupsPairJWithHalfNPlusJ) {
  ASSERT_EQ(make("C6"), 1);
  EXPECT_EQ(rep_names(), (Lines{"A", "B", "E1a", "E1b", "E2a", "E2b"}));
  const int js[6] = {0, 3, 1, 4, 2, 5};
  for (int r = 0; r < 6; ++r)
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(std::abs(pg::chartab[r][k] - std::polar(1.0, 2 * kPi * js[r] * k / 6)), 0.0, 1e-14);
  EXPECT_EQ(row(1), reals({1, -1, 1, -1, 1, -1}));
  ASSERT_EQ(make("C4"), 1);
  EXPECT_EQ(rep_names(), (Lines{"A", "B", "Ea", "Eb"}));
  ASSERT_EQ(make("C3"), 1);
  EXPECT_EQ(rep_names(), (Lines{"A", "Ea", "Eb"}));
}

TEST(Chartab, CsAndCi) {
  ASSERT_EQ(make("Cs"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "sigma"}));
  EXPECT_EQ(rep_names(), (Lines{"Ap", "App"}));
  EXPECT_EQ(row(1), reals({1, -1}));
  ASSERT_EQ(make("Ci"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "i"}));
  EXPECT_EQ(rep_names(), (Lines{"Ag", "Au"}));
  EXPECT_EQ(row(1), reals({1, -1}));
}

TEST(Chartab, ImproperAxialNames) {
  struct Want {
    const char* group;
    Lines classes, reps;
  };
  const Want wants[] = {
      {"C3h", {"E", "C3", "C3^2", "sigma", "S3", "S3^5"}, {"Ap", "Epa", "Epb", "App", "Eppa", "Eppb"}},
      {"C6h",
       {"E", "C6", "C3", "C2", "C3^2", "C6^5", "i", "S3^5", "S6^5", "sigma", "S6", "S3"},
       {"Ag", "Bg", "E1ga", "E1gb", "E2ga", "E2gb", "Au", "Bu", "E1ua", "E1ub", "E2ua", "E2ub"}},
      {"S4", {"E", "S4", "C2", "S4^3"}, {"A", "B", "Ea", "Eb"}},
      {"S6", {"E", "C3", "C3^2", "i", "S6^5", "S6"}, {"Ag", "Ega", "Egb", "Au", "Eua", "Eub"}},
      {"S2", {"E", "i"}, {"Ag", "Au"}},
      {"D2d", {"E", "2S4", "C2", "2C2", "2sigma"}, {"A1", "A2", "B1", "B2", "E"}},
      {"D6d",
       {"E", "2S12", "2C6", "2S4", "2C3", "2S12^5", "C2", "6C2", "6sigma"},
       {"A1", "A2", "B1", "B2", "E1", "E2", "E3", "E4", "E5"}},
      {"D3d", {"E", "2C3", "3C2", "i", "2S6", "3sigma"}, {"A1g", "A2g", "Eg", "A1u", "A2u", "Eu"}},
      {"D5d",
       {"E", "2C5", "2C5^2", "5C2", "i", "2S10^3", "2S10", "5sigma"},
       {"A1g", "A2g", "E1g", "E2g", "A1u", "A2u", "E1u", "E2u"}},
      {"D5h",
       {"E", "2S5^3", "2C5", "2S5", "2C5^2", "sigma", "5C2", "5sigma"},
       {"A1p", "A2p", "A1pp", "A2pp", "E1pp", "E2p", "E2pp", "E1p"}},
      {"D8h",
       {"E", "2C8", "2C4", "2C8^3", "C2", "4C2", "4C2", "i", "2S8^3", "2S4", "2S8", "sigma", "4sigma",
        "4sigma"},
       {"A1g", "A2g", "B1g", "B2g", "E1g", "E2g", "E3g", "A1u", "A2u", "B1u", "B2u", "E1u", "E2u",
        "E3u"}},
      {"D2h",
       {"E", "C2", "C2", "C2", "i", "sigma", "sigma", "sigma"},
       {"Ag", "B1g", "B2g", "B3g", "Au", "B1u", "B2u", "B3u"}},
      {"D2", {"E", "C2", "C2", "C2"}, {"A", "B1", "B2", "B3"}},
      {"C3v", {"E", "2C3", "3sigma"}, {"A1", "A2", "E"}},
      {"C6v", {"E", "2C6", "2C3", "C2", "3sigma", "3sigma"}, {"A1", "A2", "B1", "B2", "E1", "E2"}},
      {"D5", {"E", "2C5", "2C5^2", "5C2"}, {"A1", "A2", "E1", "E2"}},
  };
  for (const Want& w : wants) {
    ASSERT_EQ(make(w.group), 1) << w.group;
    EXPECT_EQ(class_names(), w.classes) << w.group;
    EXPECT_EQ(rep_names(), w.reps) << w.group;
  }
}

// The S_n with n/2 even name their improper classes in lowest terms: S12^3
// is the operation S4, the name the class search gives it.
TEST(Chartab, S12NamesItsImproperClassesReduced) {
  ASSERT_EQ(make("S12"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "S12", "C6", "S4", "C3", "S12^5", "C2", "S12^7", "C3^2", "S4^3",
                                  "C6^5", "S12^11"}));
}

TEST(Chartab, FixedTables) {
  const double r3 = std::sqrt(3.0) / 2;
  ASSERT_EQ(make("T"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "4C3", "4C3^2", "3C2"}));
  EXPECT_EQ(rep_names(), (Lines{"A", "Ea", "Eb", "T"}));
  EXPECT_NEAR(std::abs(pg::chartab[1][1] - cplx(-0.5, r3)), 0.0, 1e-15);
  EXPECT_NEAR(std::abs(pg::chartab[2][1] - cplx(-0.5, -r3)), 0.0, 1e-15);
  ASSERT_EQ(make("Th"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "4C3", "4C3^2", "3C2", "i", "4S6", "4S6^5", "3sigma"}));
  EXPECT_EQ(rep_names(), (Lines{"Ag", "Au", "Ega", "Egb", "Eua", "Eub", "Tg", "Tu"}));
  const std::vector<cplx> ega = {1, {-0.5, r3}, {-0.5, -r3}, 1, 1, {-0.5, r3}, {-0.5, -r3}, 1};
  const std::vector<cplx> eua = {1, {-0.5, r3}, {-0.5, -r3}, 1, -1, {0.5, -r3}, {0.5, r3}, -1};
  for (int c = 0; c < 8; ++c) {
    EXPECT_NEAR(std::abs(pg::chartab[2][c] - ega[c]), 0.0, 1e-15) << c;
    EXPECT_NEAR(std::abs(pg::chartab[3][c] - std::conj(ega[c])), 0.0, 1e-15) << c;
    EXPECT_NEAR(std::abs(pg::chartab[4][c] - eua[c]), 0.0, 1e-15) << c;
  }
  EXPECT_EQ(row(7), reals({3, 0, 0, -1, -3, 0, 0, 1}));
  ASSERT_EQ(make("Td"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "8C3", "3C2", "6S4", "6sigma"}));
  EXPECT_EQ(rep_names(), (Lines{"A1", "A2", "E", "T1", "T2"}));
  ASSERT_EQ(make("O"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "6C4", "3C2", "8C3", "6C2"}));
  ASSERT_EQ(make("Oh"), 1);
  EXPECT_EQ(class_names(),
            (Lines{"E", "8C3", "6C2", "6C4", "3C2", "i", "6S4", "8S6", "3sigma", "6sigma"}));
  EXPECT_EQ(rep_names(), (Lines{"A1g", "A2g", "Eg", "T1g", "T2g", "A1u", "A2u", "Eu", "T1u", "T2u"}));
  EXPECT_EQ(row(8), reals({3, 0, -1, 1, -1, -3, -1, 0, 1, 1}));
  ASSERT_EQ(make("I"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "12C5", "12C5^2", "20C3", "15C2"}));
  EXPECT_EQ(rep_names(), (Lines{"A", "T1", "T2", "G", "H"}));
  EXPECT_EQ(pg::chartab[1][1].real(), 1.618033988749895);
  EXPECT_EQ(pg::chartab[1][2].real(), -0.6180339887498947);
  ASSERT_EQ(make("Ih"), 1);
  EXPECT_EQ(class_names(), (Lines{"E", "12C5", "12C5^2", "20C3", "15C2", "i", "12S10", "12S10^3",
                                  "20S6", "15sigma"}));
  EXPECT_EQ(rep_names(), (Lines{"Ag", "T1g", "T2g", "Gg", "Hg", "Au", "T1u", "T2u", "Gu", "Hu"}));
  EXPECT_EQ(row(6), reals({3, 1.618033988749895, -0.6180339887498947, 0, -1, -3, 0.6180339887498947,
                           -1.618033988749895, 0, 1}));
}

// Any last character but d, h or v is no family.
TEST(Chartab, TrailingLetterOtherThanDHVIsNoFamily) {
  ASSERT_EQ(make("D4"), 1);
  const Lines cls = class_names(), reps = rep_names();
  std::vector<std::vector<cplx>> rows;
  for (int r = 0; r < pg::nirrep; ++r) rows.push_back(row(r));
  const int n = pg::nirrep, g = pg::gorder, m = pg::ncomp;
  ASSERT_EQ(make("D4x"), 1);
  EXPECT_EQ(pg::nirrep, n);
  EXPECT_EQ(pg::gorder, g);
  EXPECT_EQ(pg::ncomp, m);
  EXPECT_EQ(class_names(), cls);
  EXPECT_EQ(rep_names(), reps);
  for (int r = 0; r < pg::nirrep; ++r) EXPECT_EQ(row(r), rows[r]);
}

// A smaller table after a larger one holds only its own rows.
TEST(Chartab, ASecondTableReplacesTheFirst) {
  ASSERT_EQ(make("Ih"), 1);
  ASSERT_EQ(make("C2"), 1);
  EXPECT_EQ(pg::nirrep, 2);
  EXPECT_EQ(pg::chartab.nrow, 2u);
  EXPECT_EQ(class_names(), (Lines{"E", "C2"}));
  EXPECT_EQ(rep_names(), (Lines{"A", "B"}));
  EXPECT_EQ(row(1), reals({1, -1}));
}

// ---------------------------------------------------------------------------
// Refused names

class ChartabOut : public JobTest<> {};

TEST_F(ChartabOut, UnknownNamesAreRefusedOnTheOutputFile) {
  const char* bad[] = {"S5", "X3", "S3", "C3d", "D3v", "S4h", "S4v", "ERROR!", "c3",
                       "C",  "C0", "D0h", "Cd", "C256", "C-3", "C99999999999999", ""};
  Lines want;
  for (const char* b : bad) {
    EXPECT_EQ(make(b), -1) << b;
    want.push_back(std::string("Unknown point group ") + b);
  }
  fio::flush_all();
  EXPECT_EQ(dir_.lines("out"), want);
}

TEST_F(ChartabOut, LargestAxisOrderIsTheOperationLimit) {
  ASSERT_EQ(make("C255"), 1);
  EXPECT_EQ(pg::nirrep, 255);
  EXPECT_EQ(pg::tclassname[254][0], 'C');
  EXPECT_EQ(pg::name_of(pg::tclassname[254]), "C255^254");
  fio::flush_all();
  EXPECT_TRUE(dir_.lines("out").empty());
}

// Under an address-space limit the tables cannot be taken: one line on the
// output file and -1, the program goes on.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif

// In a child: one refused name first (the output file then holds its
// buffer), the address space limited to what is in use and a quarter
// megabyte, then a table of 258 x 258 characters (over a megabyte).
[[noreturn]] void table_beyond_the_limit() {
  if (make("X3") != -1) std::_Exit(5);
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
  rlimit lim;
  lim.rlim_cur = lim.rlim_max = now + (rlim_t(1) << 18);
  setrlimit(RLIMIT_AS, &lim);
  const int rc = make("D255d");
  fio::flush_all();
  std::_Exit(rc == -1 ? 3 : 4);
}

TEST_F(ChartabOut, AllocationFailureIsReported) {
  if (kSanitizer) GTEST_SKIP() << "AddressSanitizer's allocator reports failed allocations itself";
  EXPECT_EXIT(table_beyond_the_limit(), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(dir_.lines("out"),
            (Lines{"Unknown point group X3", "Fatal error in makechartable:  allocation."}));
}

// ---------------------------------------------------------------------------
// Class-name routines, with values from the operations they name

TEST(ClassNames, Reduce) {
  struct R {
    int k, n, p, m;
  };
  for (const R& r : {R{4, 6, 2, 3}, R{5, 10, 1, 2}, R{3, 9, 1, 3}, R{5, 12, 5, 12}, R{0, 6, 0, 1}}) {
    int p = -9, m = -9;
    pg::reduce(r.k, r.n, p, m);
    EXPECT_EQ(p, r.p) << r.k << "/" << r.n;
    EXPECT_EQ(m, r.m) << r.k << "/" << r.n;
  }
}

// i C_n^k = sigma_h C_n^(k + n/2), named S_m^p with an odd p.
TEST(ClassNames, SpowerIsTheInversionTimesCnk) {
  struct R {
    int k, n, p, m;
  };
  const R rows[] = {
      {1, 4, 3, 4},  // i C4 = S4^3
      {3, 4, 1, 4},  // i C4^3 = S4
      {2, 4, 1, 1},  // i C2 = sigma
      {1, 3, 5, 6},  // i C3 = S6^5
      {2, 3, 1, 6},  // i C3^2 = S6
      {1, 6, 5, 3},  // i C6 = S3^5
      {5, 6, 1, 3},  // i C6^5 = S3
      {1, 5, 7, 10},  // i C5 = S10^7
  };
  for (const R& r : rows) {
    int p = -9, m = -9;
    pg::spower(r.k, r.n, p, m);
    EXPECT_EQ(p, r.p) << r.k << "/" << r.n;
    EXPECT_EQ(m, r.m) << r.k << "/" << r.n;
  }
}

TEST_F(ChartabOut, DnhspowerIsTheSmallerPowerOfThePair) {
  struct R {
    int k, n, p, m;
  };
  const R rows[] = {
      {1, 4, 1, 4},   // D4h: 2S4
      {1, 6, 1, 3},   // D6h: 2S3 (and D3h's 2S3)
      {2, 6, 1, 6},   // D6h: 2S6
      {1, 8, 3, 8},   // D8h: 2S8^3
      {2, 8, 1, 4},   // D8h: 2S4
      {3, 8, 1, 8},   // D8h: 2S8
      {1, 10, 3, 5},  // D5h: 2S5^3
      {3, 10, 1, 5},  // D5h: 2S5
  };
  for (const R& r : rows) {
    int p = -9, m = -9;
    pg::dnhspower(r.k, r.n, p, m);
    EXPECT_EQ(p, r.p) << r.k << "/" << r.n;
    EXPECT_EQ(m, r.m) << r.k << "/" << r.n;
  }
  fio::flush_all();
  EXPECT_TRUE(dir_.lines("out").empty());
}

// With an odd n the two powers fall on different denominators (5/3 and
// 1/1): a warning, and the first denominator.
TEST_F(ChartabOut, DnhspowerWarnsWhenTheDenominatorsDiffer) {
  int p = -9, m = -9;
  pg::dnhspower(1, 3, p, m);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(m, 3);
  fio::flush_all();
  EXPECT_EQ(dir_.lines("out"), Lines{"Confused in Dnh S3^5 and S1^1"});
}

}  // namespace
