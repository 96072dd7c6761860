// Classes of the operation list, their alignment with the character table,
// the component table and the orthogonality checks.
//
// Most tests build their groups here, independently of the library's own
// search: operation matrices from axis-angle formulas, closed under products
// and classified by trace and axis, with character tables written out by
// hand (textbook tables). The tests of the last suite run the library's
// search and table builder on molecules with exact coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pointgroup/pg.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

using pg::cplx;
using namespace pg_testing;
using Lines = std::vector<std::string>;

// The golden ratio, about 1.618. Since 1 - kPhi = -1/kPhi = -0.618, it supplies both irrational
// characters of the icosahedral table, and it also fixes the direction of the five-fold axis in
// kIcoC5.
const double kPhi = (1.0 + std::sqrt(5.0)) / 2.0;

// ---------------------------------------------------------------------------
// Matrices

Mat3 ident() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
Mat3 inv3() { return {-1, 0, 0, 0, -1, 0, 0, 0, -1}; }
// Rotation by deg degrees counter-clockwise about the axis, and the improper
// rotation.
Mat3 rot(Vec3 axis, double deg) { return pg_testing::rot(axis, deg * kPi / 180.0); }
// The qualified call matters: inside this namespace the plain name finds the degree version first
// and hides the radian one from pg_testing, so an unqualified call would call this function again.
Mat3 srot(Vec3 axis, double deg) { return pg_testing::srot(axis, deg * kPi / 180.0); }

// The closure of the generators: E first, then products in the order found.
std::vector<Mat3> close_group(const std::vector<Mat3>& gens) {
  // E gets index 0 here. Later code relies on it, for example the walk through the powers of a
  // rotation that starts at op = 0, and the reorderings that begin at begin() + 1.
  std::vector<Mat3> g{ident()};
  // The vector grows while it is walked, so g.size() is read again on every pass and elements
  // found late are multiplied too. An index is used because push_back may move the storage. The
  // loop ends when the generators span a finite group: a 40 degree rotation gives nine elements
  // and then repeats.
  for (std::size_t a = 0; a < g.size(); ++a)
    for (const Mat3& b : gens) {
      // Multiplying by the generators on one side is enough, because in a finite group an inverse
      // is itself a power of the element, so every member is some product of generators.
      Mat3 p = mul(g[a], b);
      // Products of sines and cosines carry rounding errors, so membership is decided by same()
      // and not by exact equality. Otherwise slightly different copies of one operation would keep
      // the list growing.
      if (std::none_of(g.begin(), g.end(), [&](const Mat3& x) { return same(x, p); }))
        g.push_back(p);
    }
  return g;
}

// Kind, order, power and axis of an orthogonal matrix: the axis is turned to
// a non-negative z, the rotation angle measured about it; an improper
// operation's power is odd for an odd order.
pg::symop classify(const Mat3& m) {
  // Determinant expanded along the first row. For an orthogonal matrix it is +1 for a rotation and
  // -1 for an improper operation, so its sign is all that is needed.
  double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]);
  // An improper matrix is minus a proper rotation. The axis and angle are taken from that proper
  // part p, and the sign is brought back into the angle further down.
  Mat3 p = m;
  if (det < 0)
    for (double& x : p) x = -x;
  // The trace of a rotation is 1 + 2 cos(angle): a trace of 0 gives cos = -0.5 and 120 degrees.
  // Rounding can push the quotient just past 1 or -1, where acos returns NaN, hence the clamp.
  double ang = std::acos(std::clamp((p[0] + p[4] + p[8] - 1) / 2, -1.0, 1.0));
  Vec3 ax{0, 0, 1};
  bool axis = true;
  if (ang < 1e-8) {
    axis = false;
    ang = 0;
  } else if (ang > kPi - 1e-6) {
    // A half turn is symmetric, so the off-diagonal differences used in the general case vanish.
    // Instead the matrix equals 2 n n^T - 1 for the axis n, and the largest diagonal element marks
    // the largest component of n, which keeps the division by d well away from zero.
    int i = 0;
    for (int j = 1; j < 3; ++j)
      if (p[4 * j] > p[4 * i]) i = j;
    // The diagonal element is 2 n_i^2 - 1, so d is n_i. For a half turn about x the diagonal is 1,
    // -1, -1, which gives i = 0, d = 1 and the axis (1, 0, 0).
    double d = std::sqrt((p[4 * i] + 1) / 2);
    for (int j = 0; j < 3; ++j) ax[j] = (p[3 * j + i] + (i == j ? 1 : 0)) / 2 / d;
    ang = kPi;
  } else {
    // The antisymmetric part of a rotation matrix is sin(angle) times the axis components. acos
    // returned an angle between 0 and pi, so s is positive and the axis comes out with the sense
    // that makes the turn counter-clockwise.
    double s = 2 * std::sin(ang);
    ax = {(p[7] - p[5]) / s, (p[2] - p[6]) / s, (p[3] - p[1]) / s};
  }
  // Clears rounding noise before the sign test. A z component of -1e-17 on an axis in the xy plane
  // would otherwise flip the axis and turn the angle into its complement.
  for (double& x : ax)
    if (std::fabs(x) < 1e-10) x = 0;
  // The same rotation seen from the opposite axis has the angle 2 pi - ang. A turn of 240 degrees
  // about z first appears as 120 degrees about -z, and this step makes it 240 about +z, that is
  // C3^2.
  if (ax[2] < 0) {
    ax = {-ax[0], -ax[1], -ax[2]};
    ang = 2 * kPi - ang;
  }
  // The inversion is a half turn followed by a reflection in the perpendicular plane, so minus a
  // rotation by ang is a rotation-reflection by ang + pi. A mirror has ang = pi and ends at a full
  // turn; the inversion has ang = 0 and ends at half a turn.
  double a = det < 0 ? ang + kPi : ang;
  double x = std::fmod(a / (2 * kPi), 1.0);
  int n = 1, k = 0;
  // Finds the smallest denominator for which the fraction of a turn is k/n, so k/n is in lowest
  // terms. A turn of 240 degrees has x = 0.6667, which misses n = 1 and n = 2 and fits n = 3 with
  // k = 2.
  for (n = 1; n <= 24; ++n) {
    k = int(std::lround(x * n));
    if (std::fabs(x - double(k) / n) < 1e-7) break;
  }
  // Rounding can leave x just below 1 in place of 0. Then n = 1 and k = 1, and the remainder turns
  // this back into k = 0, the full turn.
  k %= n;
  pg::symop op;
  op.mat = m;
  if (det > 0) {
    op.kind = 'C';
    op.order = k == 0 ? 1 : n;
    op.power = k == 0 ? 1 : k;
  } else {
    op.kind = 'S';
    if (k == 0) {
      op.order = 1, op.power = 1;  // mirror
    } else if (n == 2) {
      op.order = 2, op.power = 1;  // inversion
    } else {
      op.order = n;
      // For odd n an even power of S_n contains an even number of reflections and would be a plain
      // rotation. Adding n keeps the angle and makes the power odd: two thirds of a turn gives n =
      // 3, k = 2 and is stored as S3^5. With even n, k is already odd because k/n is in lowest
      // terms.
      op.power = (n % 2 == 1 && k % 2 == 0) ? k + n : k;
    }
  }
  bool point = !axis && !(det < 0 && k == 0);  // E and the inversion
  if (!point) {
    // Polar angle from z and azimuth in the xy plane. The axis was turned to a non-negative z, so
    // theta lies between 0 and pi/2. The tests on missing perpendicular axes overwrite these two
    // angles to break the subgroup search.
    op.theta = std::atan2(std::sqrt(ax[0] * ax[0] + ax[1] * ax[1]), ax[2]);
    op.phi = std::atan2(ax[1], ax[0]);
  }
  return op;
}

// Puts the operations into the library's list with their product table.
void load(const std::vector<Mat3>& mats) {
  const int n = int(mats.size());
  // The list, the count and the product table must describe the same operations in the same order,
  // since class members and table entries are indices into this list. Any earlier list is dropped.
  pg::oplist.clear();
  for (const Mat3& m : mats) pg::oplist.push_back(classify(m));
  pg::nops = n;
  ASSERT_EQ(pg::newtable(pg::mlttbl, n, n), 1);
  // Both the size of the table and the part already worked out are set to n, because the loop
  // below fills every entry.
  pg::mlt_dim = pg::mlt_done = n;
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      // Entry [a][b] is the index of the matrix product a times b, so b acts first. The tests that
      // multiply by the inversion read the table with the inversion as the row.
      Mat3 p = mul(mats[a], mats[b]);
      int l = 0;
      while (l < n && !same(mats[l], p)) ++l;
      // A search that runs off the end means that the product is not in the list. Stopping here
      // keeps an index equal to n out of the table, where it would name no operation.
      ASSERT_LT(l, n) << "not closed";
      // Entries are single bytes. The largest group built here, Ih, has 120 operations, so its
      // indices fit.
      pg::mlttbl[a][b] = std::uint8_t(l);
    }
}

// ---------------------------------------------------------------------------
// Character tables

struct Table {
  // Column names carry the class size in front, as in "2C3", and no number means one member.
  // load_table reads the sizes from these names, so a missing prefix would change the group order.
  std::vector<std::string> cls, irr;
  // Indexed as ch[row][column], with one row per name in irr and one column per name in cls.
  // Column 0 must be E, because its characters are read as the dimensions.
  std::vector<std::vector<cplx>> ch;
};

// Takes the place of the library's table builder. It sets the table globals but leaves the found
// classes alone, so setup_group has to run as well before sort can compare the two. The table must
// be square.
void load_table(const Table& t) {
  const int n = int(t.cls.size());
  pg::nirrep = n;
  ASSERT_EQ(pg::newvector(pg::tclassname, n), 1);
  ASSERT_EQ(pg::newvector(pg::irrepname, n), 1);
  ASSERT_EQ(pg::newtable(pg::chartab, n, n), 1);
  pg::ncomp = 0;
  pg::gorder = 0;
  for (int i = 0; i < n; ++i) {
    pg::set_name(pg::tclassname[i], t.cls[i]);
    pg::set_name(pg::irrepname[i], t.irr[i]);
    for (int c = 0; c < n; ++c) pg::chartab[i][c] = t.ch[i][c];
    // The character of E is the dimension of the row, and a row contributes that many components.
    // For Td this adds up to 1 + 1 + 2 + 3 + 3 = 10.
    pg::ncomp += int(t.ch[i][0].real());
    // atoi stops at the first character that is not a digit, so "12C5^2" yields 12. Names such as
    // "E", "i" or "sigma" count as one operation. For Td the sum is 1 + 8 + 3 + 6 + 6 = 24.
    int size =
        std::isdigit(static_cast<unsigned char>(t.cls[i][0])) ? std::atoi(t.cls[i].c_str()) : 1;
    pg::gorder += size;
  }
}

// The cube root of unity exp(2 pi i / 3), the character of a three-fold rotation in the complex
// rows Ea and Eb of T.
const cplx w3(-0.5, 0.8660254037844386);
// Doubled, these give the characters of the two-dimensional C5v rows: 2 cos 72 = 0.618 and 2 cos
// 144 = -1.618.
const double c72 = std::cos(2 * kPi / 5), c144 = std::cos(4 * kPi / 5);

// Rows are orthogonal when weighted with the class sizes: A1 with E gives 1*2 + 2*(-1) + 3*0 = 0.
// Several tests below spoil one entry and expect the checks to notice it.
Table c3v_table() {
  return {{"E", "2C3", "3sigma"}, {"A1", "A2", "E"}, {{1, 1, 1}, {1, 1, -1}, {2, -1, 0}}};
}
// The same characters as C3v, since the two groups have the same structure. Just the name of the
// last class differs, which is what makes sort refuse one group's classes against the other's
// table.
Table d3_table() {
  return {{"E", "2C3", "3C2"}, {"A1", "A2", "E"}, {{1, 1, 1}, {1, 1, -1}, {2, -1, 0}}};
}
// E2 is E1 with all angles doubled. That exchanges the two cosines, because twice 144 is 288
// degrees, whose cosine is that of 72.
Table c5v_table() {
  return {{"E", "2C5", "2C5^2", "5sigma"},
          {"A1", "A2", "E1", "E2"},
          {{1, 1, 1, 1}, {1, 1, 1, -1}, {2, 2 * c72, 2 * c144, 0}, {2, 2 * c144, 2 * c72, 0}}};
}
// The class names are left empty on purpose; d2h_table fills them in before with_inversion copies
// them.
Table d2_rows() {
  return {
      {}, {"A", "B1", "B2", "B3"}, {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, -1}, {1, -1, -1, 1}}};
}
// The direct product with {E, i}: the improper column j is the inversion
// times the proper class perm[j]; rows in the given order of (proper row,
// sign) pairs with the suffix g or u.
Table with_inversion(const Table& p, const std::vector<std::string>& improper,
                     const std::vector<int>& perm, const std::vector<std::pair<int, int>>& rows) {
  Table t;
  t.cls = p.cls;
  t.cls.insert(t.cls.end(), improper.begin(), improper.end());
  // The caller fixes the row order, because tables do not agree on it: Th alternates the g and u
  // rows of each kind, while the other groups built here list all g rows first.
  for (auto [r, sign] : rows) {
    std::string name = p.irr[r];
    // "Ea" becomes "Ega": the suffix goes before a trailing a or b.
    char tail = name.back();
    // The length test keeps a one-letter name whole. "Ea" becomes "Ega" and "Eua", while "T1" has
    // no trailing letter and becomes "T1g" and "T1u".
    if (name.size() > 1 && (tail == 'a' || tail == 'b'))
      name = name.substr(0, name.size() - 1) + (sign > 0 ? "g" : "u") + tail;
    else
      name += sign > 0 ? "g" : "u";
    t.irr.push_back(name);
    std::vector<cplx> row = p.ch[r];
    // The inversion commutes with every operation and is represented by +1 or -1, so the character
    // of i times g is the sign times the character of g. A wrong perm would give a table whose
    // rows may still look plausible but do not fit the group's products.
    for (int j : perm) row.push_back(double(sign) * p.ch[r][j]);
    t.ch.push_back(row);
  }
  return t;
}
// For n = 2 the result is (0, 1), (1, 1), (0, -1), (1, -1).
std::vector<std::pair<int, int>> g_then_u(int n) {
  std::vector<std::pair<int, int>> r;
  for (int s : {1, -1})
    for (int i = 0; i < n; ++i) r.push_back({i, s});
  return r;
}
// All three two-fold columns share one name, and so do the three planes, so names cannot pair
// them. The axes may be taken in any order as long as column c + 4 holds the inversion times
// column c.
Table d2h_table() {
  Table d2 = d2_rows();
  d2.cls = {"E", "C2", "C2", "C2"};
  Table t = with_inversion(d2, {"i", "sigma", "sigma", "sigma"}, {0, 1, 2, 3}, g_then_u(4));
  t.irr[0] = "Ag";
  t.irr[4] = "Au";
  return t;
}
// Unlike in Td or O, the rotations by 120 and 240 degrees are not conjugate here, so they form two
// classes of four. Ea and Eb are complex conjugates of each other and count as two one-dimensional
// rows, so neither is split.
Table t_table() {
  return {{"E", "4C3", "4C3^2", "3C2"},
          {"A", "Ea", "Eb", "T"},
          {{1, 1, 1, 1}, {1, w3, std::conj(w3), 1}, {1, std::conj(w3), w3, 1}, {3, 0, 0, -1}}};
}
// Improper column j + 4 is the inversion times proper column j, so 4S6 stands with 4C3. Yet i C3
// about one and the same axis is S6^5, which is why the tests compare names of these classes just
// up to the caret.
Table th_table() {
  return with_inversion(t_table(), {"i", "4S6", "4S6^5", "3sigma"}, {0, 1, 2, 3},
                        {{0, 1}, {0, -1}, {1, 1}, {2, 1}, {1, -1}, {2, -1}, {3, 1}, {3, -1}});
}
Table td_table() {
  return {
      {"E", "8C3", "3C2", "6S4", "6sigma"},
      {"A1", "A2", "E", "T1", "T2"},
      {{1, 1, 1, 1, 1}, {1, 1, 1, -1, -1}, {2, -1, 2, 0, 0}, {3, 0, -1, 1, -1}, {3, 0, -1, -1, 1}}};
}
// The same characters as Td with rotations in place of the improper classes, but with the columns
// in another order. T1 has +1 on the quarter turns and T2 has -1.
Table o_table() {
  return {
      {"E", "6C4", "3C2", "8C3", "6C2"},
      {"A1", "A2", "E", "T1", "T2"},
      {{1, 1, 1, 1, 1}, {1, -1, 1, 1, -1}, {2, 0, 2, -1, 0}, {3, 1, -1, 0, -1}, {3, -1, -1, 0, 1}}};
}
// The proper half is the O table with its columns in another order, and the improper half follows
// yet another one. So perm picks 6C4 (column 3) for 6S4, 8C3 (1) for 8S6, 3C2 (4) for 3sigma and
// 6C2 (2) for 6sigma.
Table oh_table() {
  Table p{
      {"E", "8C3", "6C2", "6C4", "3C2"},
      {"A1", "A2", "E", "T1", "T2"},
      {{1, 1, 1, 1, 1}, {1, 1, -1, -1, 1}, {2, -1, 0, 0, 2}, {3, 0, -1, 1, -1}, {3, 0, 1, -1, -1}}};
  return with_inversion(p, {"i", "6S4", "8S6", "3sigma", "6sigma"}, {0, 3, 1, 4, 2}, g_then_u(5));
}
// On a rotation by a, T1 has the character 1 + 2 cos a: 1.618 for 72 degrees and -0.618 for 144.
// T2 has the two values exchanged.
Table i_table() {
  const double a = kPhi, b = 1 - kPhi;  // 1.618, -0.618
  return {
      {"E", "12C5", "12C5^2", "20C3", "15C2"},
      {"A", "T1", "T2", "G", "H"},
      {{1, 1, 1, 1, 1}, {3, a, b, 0, -1}, {3, b, a, 0, -1}, {4, -1, -1, 1, 0}, {5, 0, 0, -1, 1}}};
}
// The inversion adds half a turn, so C5 at 72 degrees becomes 252 degrees, an S10^7, which shares
// a class with S10^3. C5^2 at 144 becomes 324 degrees and belongs to S10. Hence perm crosses the
// two columns.
Table ih_table() {
  return with_inversion(i_table(), {"i", "12S10", "12S10^3", "20S6", "15sigma"}, {0, 2, 1, 3, 4},
                        g_then_u(5));
}

// Generators of the groups built here.
const Vec3 kZ{0, 0, 1}, kX{1, 0, 0}, kY{0, 1, 0}, k111{1, 1, 1};
// Points at a vertex of the icosahedron whose vertices are (0, +-1, +-kPhi) and its cyclic
// permutations. In that orientation (1, 1, 1) is a three-fold axis, so the two generators fit
// together. Another pairing of axes would in general not close to a finite group.
const Vec3 kIcoC5{0, 1, kPhi};

std::vector<Mat3> group_of(const std::string& name) {
  // Built once, on the first call. C1 has no generators, and its closure is E alone. The order of
  // the generators decides the order of the operations, and through it the numbering of the
  // classes.
  static const std::map<std::string, std::vector<Mat3>> gens = {
      {"C1", {}},
      {"Ci", {inv3()}},
      {"Cs", {mirror(kZ)}},
      {"C2h", {rot(kZ, 180), mirror(kZ)}},
      {"C4h", {rot(kZ, 90), mirror(kZ)}},
      {"C3v", {rot(kZ, 120), mirror(kY)}},
      {"C5v", {rot(kZ, 72), mirror(kY)}},
      {"D3", {rot(kZ, 120), rot(kX, 180)}},
      {"D2h", {rot(kZ, 180), rot(kY, 180), inv3()}},
      {"D6h", {rot(kZ, 60), rot(kX, 180), inv3()}},
      {"D3d", {rot(kZ, 120), rot(kX, 180), inv3()}},
      {"C9", {rot(kZ, 40)}},
      {"T", {rot(k111, 120), rot(kZ, 180)}},
      {"Th", {rot(k111, 120), rot(kZ, 180), inv3()}},
      {"Td", {srot(kZ, 90), rot(k111, 120)}},
      {"O", {rot(kZ, 90), rot(k111, 120)}},
      {"Oh", {rot(kZ, 90), rot(k111, 120), inv3()}},
      {"I", {rot(kIcoC5, 72), rot(k111, 120)}},
      {"Ih", {rot(kIcoC5, 72), rot(k111, 120), inv3()}},
  };
  // A name that is not in the map makes at() throw, so a misspelt group ends the test instead of
  // yielding an empty one.
  return close_group(gens.at(name));
}

std::string str(const pg::Name32& n) { return std::string(pg::name_of(n)); }
std::string str(const pg::Name64& n) { return std::string(pg::name_of(n)); }
std::string str(const pg::Name16& n) { return std::string(pg::name_of(n)); }
pg::Name16 name16(const std::string& s) {
  pg::Name16 n;
  pg::set_name(n, s);
  return n;
}
// The names come in the current class numbering, so the result changes after swapclass or sort.
std::vector<std::string> found_names() {
  std::vector<std::string> v;
  for (int c = 0; c < pg::nclass; ++c) v.push_back(str(pg::classname[c]));
  return v;
}
// The number in front of a class name (1 when there is none).
int prefix_count(const std::string& name) {
  return std::isdigit(static_cast<unsigned char>(name[0])) ? std::atoi(name.c_str()) : 1;
}
// The part of a name before its first '^'.
std::string before_caret(const std::string& name) { return name.substr(0, name.find('^')); }

// The library keeps its operations, classes and tables in pg globals. The fixture resets them
// before and after every test, so that no test sees the group of the one before it.
class ClassesTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    pg::reset_search(true);
    pg::salc_verbose = pg::salc_debug = pg::salc_chatty = 0;
    pg::tol_r = 1e-6;
    // This is the square of tol_r, so the two have to be changed together.
    pg::tol_r2 = 1e-12;
    pg::tol_match = 1e-3;
    pg::tol_small = 1e-6;
  }
  void TearDown() override {
    pg::salc_verbose = 0;
    pg::reset_search(true);
  }
  // The fatal error messages of the library are expected in this file of the job directory. An
  // empty list means that nothing was reported.
  Lines out() { return dir_.lines("out"); }
  // Loads the hand-listed or generated group and finds its classes.
  void setup_group(const std::vector<Mat3>& mats) {
    load(mats);
    // A null mask takes in the whole operation list; tests that want a subgroup call load and then
    // classes with a mask of their own.
    ASSERT_EQ(pg::classes(nullptr), 1);
  }
};

// The C3v operations in a fixed order: E, C3, C3^2 about z, then the mirror
// planes with their normals at 90, 210 and 330 degrees in the xy plane.
std::vector<Mat3> c3v_list() {
  // Tests refer to these entries by index: 1 and 2 are the rotations and 3 to 5 the mirrors. Entry
  // 3, with its normal along y, leaves x unchanged, which gives the split of E its simple numbers.
  auto normal = [](double deg) {
    return Vec3{std::cos(deg * kPi / 180), std::sin(deg * kPi / 180), 0};
  };
  return {ident(),
          rot(kZ, 120),
          rot(kZ, 240),
          mirror(normal(90)),
          mirror(normal(210)),
          mirror(normal(330))};
}
// D3: E, C3, C3^2, then two-fold axes at 0, 120 and 240 degrees.
std::vector<Mat3> d3_list() {
  auto axis = [](double deg) {
    return Vec3{std::cos(deg * kPi / 180), std::sin(deg * kPi / 180), 0};
  };
  return {ident(),           rot(kZ, 120),        rot(kZ, 240),
          rot(axis(0), 180), rot(axis(120), 180), rot(axis(240), 180)};
}

// ---------------------------------------------------------------------------
// opname

TEST(OpnameTest, NamesOfSingleOperations) {
  // The power is left out when it is 1. Order 1 reads as E for a proper and sigma for an improper
  // operation, S2 reads as i, and both cases of the kind letter are accepted.
  struct Case {
    char kind;
    int n, k;
    const char* name;
  };
  const Case cases[] = {
      {'C', 1, 1, "E"},    {'S', 2, 1, "i"},      {'S', 1, 1, "sigma"}, {'C', 2, 1, "C2"},
      {'C', 3, 1, "C3"},   {'C', 3, 2, "C3^2"},   {'C', 5, 2, "C5^2"},  {'S', 4, 3, "S4^3"},
      {'S', 3, 5, "S3^5"}, {'S', 10, 3, "S10^3"}, {'C', 12, 1, "C12"},  {'c', 1, 1, "E"},
      {'s', 2, 1, "i"},    {'s', 1, 1, "sigma"},  {'c', 4, 3, "C4^3"},  {'s', 6, 1, "S6"},
  };
  for (const Case& c : cases) {
    pg::Name32 text;
    // Filling the buffer first shows that opname ends the text itself and also sets the last byte,
    // instead of relying on a cleared buffer.
    text.fill('x');
    pg::opname(text, c.kind, c.n, c.k);
    EXPECT_EQ(str(text), c.name) << c.kind << c.n << "^" << c.k;
    EXPECT_EQ(text[31], '\0');
  }
}

TEST(OpnameTest, FprintopnameWritesTheSameNames) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  pg::fprintopname(f, 'C', 1, 1);
  std::fputc('|', f);
  pg::fprintopname(f, 'S', 6, 5);
  std::fputc('|', f);
  pg::fprintopname(f, 'S', 1, 1);
  std::fputc('|', f);
  pg::fprintopname(f, 'C', 4, 1);
  // A stream opened for update needs a repositioning call between writing and reading. The bars
  // written between the names show that fprintopname adds no padding of its own.
  std::rewind(f);
  char buf[64] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "E|S6^5|sigma|C4");
}

// ---------------------------------------------------------------------------
// classes

TEST_F(ClassesTest, C3vFromAnExplicitTable) {
  setup_group(c3v_list());
  ASSERT_EQ(pg::nclass, 3);
  EXPECT_EQ(std::vector<int>(pg::classof.begin(), pg::classof.end()),
            (std::vector<int>{0, 1, 1, 2, 2, 2}));
  EXPECT_EQ(std::vector<int>(pg::classsize.begin(), pg::classsize.end()),
            (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(found_names(), (Lines{"E", "2C3", "3sigma"}));
  // The member table has a row for every operation, the most classes there can be, and as many
  // columns as the largest class has members, here the three mirrors.
  ASSERT_EQ(pg::classmember.nrow, 6u);
  ASSERT_EQ(pg::classmember.ncol, 3u);
  EXPECT_EQ(pg::classmember[0][0], 0);
  EXPECT_EQ(pg::classmember[1][0], 1);
  EXPECT_EQ(pg::classmember[1][1], 2);
  EXPECT_EQ(pg::classmember[2][0], 3);
  EXPECT_EQ(pg::classmember[2][1], 4);
  EXPECT_EQ(pg::classmember[2][2], 5);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(pg::classname[c][31], '\0');
}

TEST_F(ClassesTest, D3NamesItsAxesClass) {
  setup_group(d3_list());
  EXPECT_EQ(found_names(), (Lines{"E", "2C3", "3C2"}));
  EXPECT_EQ(std::vector<int>(pg::classof.begin(), pg::classof.end()),
            (std::vector<int>{0, 1, 1, 2, 2, 2}));
}

TEST_F(ClassesTest, ClassesAreNumberedByTheirFirstOperation) {
  // Mirrors listed before the rotations: the class of mirrors is class 1.
  auto l = c3v_list();
  // The order is E, mirror, C3, mirror, mirror, C3^2. Operation 1 opens class 1 and operation 2
  // opens class 2, so classof reads 0, 1, 2, 1, 1, 2, and the members of a class are listed by
  // rising index.
  std::vector<Mat3> m{l[0], l[3], l[1], l[4], l[5], l[2]};
  setup_group(m);
  EXPECT_EQ(found_names(), (Lines{"E", "3sigma", "2C3"}));
  EXPECT_EQ(std::vector<int>(pg::classof.begin(), pg::classof.end()),
            (std::vector<int>{0, 1, 2, 1, 1, 2}));
  EXPECT_EQ(pg::classmember[1][0], 1);
  EXPECT_EQ(pg::classmember[1][1], 3);
  EXPECT_EQ(pg::classmember[1][2], 4);
}

TEST_F(ClassesTest, MaskLimitsClassesToTheSubgroup) {
  load(c3v_list());
  // The rotation subgroup C3 is abelian: C3 and C3^2 are no longer conjugate.
  const std::uint8_t rotations[6] = {1, 1, 1, 0, 0, 0};
  // Without the mirrors nothing in the mask carries C3 into C3^2. Operations outside the mask
  // still have entries in classof, marked kUnknown.
  ASSERT_EQ(pg::classes(rotations), 1);
  EXPECT_EQ(pg::nclass, 3);
  EXPECT_EQ(found_names(), (Lines{"E", "C3", "C3^2"}));
  EXPECT_EQ(std::vector<int>(pg::classof.begin(), pg::classof.end()),
            (std::vector<int>{0, 1, 2, pg::kUnknown, pg::kUnknown, pg::kUnknown}));
  // The width shrinks with the largest class: in an abelian subgroup every class has one member.
  EXPECT_EQ(pg::classmember.ncol, 1u);

  const std::uint8_t plane[6] = {1, 0, 0, 0, 1, 0};
  // The second call replaces the earlier result without a new load. The operation list and product
  // table still hold the full group, and the mask does the selection.
  ASSERT_EQ(pg::classes(plane), 1);
  EXPECT_EQ(found_names(), (Lines{"E", "sigma"}));
  EXPECT_EQ(pg::classof[4], 1);
  EXPECT_EQ(pg::classof[3], pg::kUnknown);
}

// The names and sizes of the classes of generated groups, and that they are
// the conjugacy classes: every conjugate of a member lies in its class.
struct NamingCase {
  const char* group;
  std::vector<std::string> names;  // in any order
};
class ClassNamingTest : public ClassesTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(ClassNamingTest, NamesSizesAndConjugacy) {
  const NamingCase& p = GetParam();
  auto mats = group_of(p.group);
  setup_group(mats);
  // Class numbers follow the list order, which comes from the closure, so both lists are sorted
  // before they are compared. Sorting also keeps repeated names, such as the two 3C2 classes of
  // D6h, which a set would merge.
  Lines got = found_names(), want = p.names;
  EXPECT_EQ(got[0], "E");
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  int total = 0;
  for (int c = 0; c < pg::nclass; ++c) {
    // The count in the name and the stored size must agree, as sort and the tables work with the
    // names.
    EXPECT_EQ(pg::classsize[c], prefix_count(str(pg::classname[c]))) << str(pg::classname[c]);
    total += pg::classsize[c];
    for (int m = 0; m < pg::classsize[c]; ++m) {
      const int a = pg::classmember[c][m];
      EXPECT_EQ(pg::classof[a], c);
      if (m > 0) {
        EXPECT_GT(a, pg::classmember[c][m - 1]);
      }
      for (const Mat3& g : mats) {
        // The matrices are orthogonal, so the transpose is the inverse and this is g a g^-1. It is
        // computed from the matrices and not from the product table, which makes it an independent
        // check.
        Mat3 conj = mul(mul(g, mats[a]), transpose(g));
        int l = 0;
        while (!same(mats[l], conj)) ++l;
        EXPECT_EQ(pg::classof[l], c);
      }
    }
  }
  // Each member was found to point back to its class, so with the sizes adding up to the group
  // order the classes cover the list without overlap.
  EXPECT_EQ(total, pg::nops);
}

// C4h is abelian and gives eight classes of one, so C4 and C4^3 appear separately. In C5v the
// mirrors join each rotation with its inverse, and the class is named by the lower power.
INSTANTIATE_TEST_SUITE_P(
    Groups, ClassNamingTest,
    ::testing::Values(
        NamingCase{"C1", {"E"}}, NamingCase{"Ci", {"E", "i"}}, NamingCase{"Cs", {"E", "sigma"}},
        NamingCase{"C2h", {"E", "C2", "i", "sigma"}},
        NamingCase{"C4h", {"E", "C4", "C2", "C4^3", "i", "S4", "S4^3", "sigma"}},
        NamingCase{"C5v", {"E", "2C5", "2C5^2", "5sigma"}},
        NamingCase{"D3d", {"E", "2C3", "3C2", "i", "2S6", "3sigma"}},
        NamingCase{"D6h",
                   {"E", "2C6", "2C3", "C2", "3C2", "3C2", "i", "2S3", "2S6", "sigma", "3sigma",
                    "3sigma"}},
        NamingCase{"Td", {"E", "8C3", "3C2", "6S4", "6sigma"}},
        NamingCase{"O", {"E", "6C4", "3C2", "8C3", "6C2"}},
        NamingCase{"Oh", {"E", "8C3", "6C2", "6C4", "3C2", "i", "6S4", "8S6", "3sigma", "6sigma"}},
        NamingCase{"I", {"E", "12C5", "12C5^2", "20C3", "15C2"}},
        NamingCase{
            "Ih",
            {"E", "12C5", "12C5^2", "20C3", "15C2", "i", "12S10", "12S10^3", "20S6", "15sigma"}}),
    [](const auto& info) { return std::string(info.param.group); });

// ---------------------------------------------------------------------------
// swapclass

TEST_F(ClassesTest, SwapclassExchangesNamesSizesMembersAndClassOf) {
  setup_group(c3v_list());
  // All four records have to move together. If classof kept the old numbers, the characters looked
  // up for an operation would come from the wrong column.
  pg::swapclass(1, 2);
  EXPECT_EQ(found_names(), (Lines{"E", "3sigma", "2C3"}));
  EXPECT_EQ(std::vector<int>(pg::classsize.begin(), pg::classsize.end()),
            (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(std::vector<int>(pg::classof.begin(), pg::classof.end()),
            (std::vector<int>{0, 2, 2, 1, 1, 1}));
  EXPECT_EQ(pg::classmember[1][0], 3);
  EXPECT_EQ(pg::classmember[1][2], 5);
  EXPECT_EQ(pg::classmember[2][0], 1);
  EXPECT_EQ(pg::classmember[2][1], 2);
  // Exchanging a class with itself must change nothing, and exchanging the pair again, with the
  // arguments reversed, must restore the first state.
  pg::swapclass(2, 2);
  EXPECT_EQ(found_names(), (Lines{"E", "3sigma", "2C3"}));
  pg::swapclass(2, 1);
  EXPECT_EQ(found_names(), (Lines{"E", "2C3", "3sigma"}));
  EXPECT_EQ(std::vector<int>(pg::classof.begin(), pg::classof.end()),
            (std::vector<int>{0, 1, 1, 2, 2, 2}));
}

// ---------------------------------------------------------------------------
// sort

TEST_F(ClassesTest, SortPlacesClassesByTableName) {
  auto l = c3v_list();
  setup_group({l[0], l[3], l[1], l[4], l[5], l[2]});
  load_table(c3v_table());
  // The classes come in as E, 3sigma, 2C3 and leave in the table's order. Operation 2 is C3 and
  // moves to class 1, while operation 1, a mirror, moves to class 2. The operations themselves
  // stay where they are.
  ASSERT_EQ(pg::sort(name16("C3v")), 1);
  EXPECT_EQ(found_names(), (Lines{"E", "2C3", "3sigma"}));
  EXPECT_EQ(pg::classof[2], 1);
  EXPECT_EQ(pg::classof[1], 2);
  EXPECT_EQ(pg::checkclassvectors(), 1);
}

TEST_F(ClassesTest, SortMatchesAPowerOnThePartBeforeTheCaret) {
  auto l = c3v_list();
  setup_group({l[0], l[3], l[1], l[4], l[5], l[2]});  // E, 3sigma, 2C3
  Table t = c3v_table();
  // At a later position the found class takes the table's name.
  t.cls = {"E", "2C3^2", "3sigma"};
  load_table(t);
  ASSERT_EQ(pg::sort(name16("C3v")), 1);
  EXPECT_EQ(found_names(), (Lines{"E", "2C3^2", "3sigma"}));
  EXPECT_EQ(pg::classof[2], 1);
  // At the same position it keeps its own name.
  setup_group(c3v_list());  // E, 2C3, 3sigma
  load_table(t);
  ASSERT_EQ(pg::sort(name16("C3v")), 1);
  EXPECT_EQ(found_names(), (Lines{"E", "2C3", "3sigma"}));
}

TEST_F(ClassesTest, SortFailureListsBothNameLists) {
  setup_group(c3v_list());
  Table t = c3v_table();
  // "2C3" and "E" can be placed, but no found class is called "3sigmav", and without a caret there
  // is no shorter form to match. Each reported pair gives the found name first and the table's
  // name second.
  t.cls = {"2C3", "E", "3sigmav"};
  load_table(t);
  EXPECT_EQ(pg::sort(name16("C3v")), -1);
  // The first two columns were placed before the third failed.
  EXPECT_EQ(out(), (Lines{"Fatal error in sort:  can't allign class names:", "2C3 vs 2C3", "E vs E",
                          "3sigma vs 3sigmav"}));
}

TEST_F(ClassesTest, SortSettlesTheD2hPlanesWithTheInversion) {
  // E, sigma(xy), C2(x), i, sigma(yz), C2(z), sigma(xz), C2(y): every class
  // has one member, and the names alone cannot tell the planes apart.
  std::vector<Mat3> m{ident(),    mirror(kZ),   rot(kX, 180), inv3(),
                      mirror(kX), rot(kZ, 180), mirror(kY),   rot(kY, 180)};
  setup_group(m);
  load_table(d2h_table());
  ASSERT_EQ(pg::sort(name16("D2h")), 1);
  EXPECT_EQ(found_names(), (Lines{"E", "C2", "C2", "C2", "i", "sigma", "sigma", "sigma"}));
  // Class 4 is the inversion, which stands at index 3 of the list above. With single-member
  // classes the product of two members names the partner class directly.
  const int inv = pg::classmember[4][0];
  EXPECT_EQ(inv, 3);
  for (int c = 1; c <= 3; ++c)
    EXPECT_EQ(pg::classmember[c + 4][0], pg::mlttbl[inv][pg::classmember[c][0]]) << c;
  EXPECT_EQ(pg::checkclassvectors(), 1);
  EXPECT_EQ(pg::checkcharactertable(pg::nclass, pg::nirrep), 1);
  // Two planes exchanged no longer fit the table.
  pg::swapclass(6, 7);
  EXPECT_EQ(pg::checkclassvectors(), -1);
}

// The Th, Ih and D(2m)h exchanges on generated groups: every list order
// that the classes can come in ends in the same placement.
struct SortCase {
  const char* group;
  Table (*table)();
};
class InversionSortTest : public ClassesTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(InversionSortTest, ImproperClassesFitTheTable) {
  auto mats = group_of(GetParam().group);
  // Proper operations first, then improper ones in reverse, and the reverse
  // of that, so the classes start in different orders.
  for (int variant = 0; variant < 3; ++variant) {
    // Variant 0 keeps the order of the closure, 1 reverses everything after E, and 2 moves the
    // improper operations ahead of the proper ones. E stays at index 0 in all three.
    std::vector<Mat3> m = mats;
    if (variant == 1) std::reverse(m.begin() + 1, m.end());
    if (variant == 2)
      std::stable_partition(m.begin() + 1, m.end(), [](const Mat3& x) {
        return x[0] * (x[4] * x[8] - x[5] * x[7]) - x[1] * (x[3] * x[8] - x[5] * x[6]) +
                   x[2] * (x[3] * x[7] - x[4] * x[6]) <
               0;
      });
    setup_group(m);
    load_table(GetParam().table());
    ASSERT_EQ(pg::nclass, pg::nirrep);
    ASSERT_EQ(pg::sort(name16(GetParam().group)), 1) << variant;
    for (int c = 0; c < pg::nclass; ++c) {
      const std::string want = str(pg::tclassname[c]), got = str(pg::classname[c]);
      // Names agree up to a power after '^': a class keeps its own power
      // where the table's differs, and classes of one prefix trade names
      // when the inversion exchanges them.
      EXPECT_EQ(before_caret(got), before_caret(want)) << variant;
      // The size is compared with the table's name and not with the found one, so a class that
      // took over a name must still have the right number of members.
      EXPECT_EQ(pg::classsize[c], prefix_count(want));
    }
    EXPECT_EQ(pg::checkclassvectors(), 1) << variant;
    EXPECT_EQ(pg::checkcharactertable(pg::nclass, pg::nirrep), 1);
  }
}

Table d6h_table() {
  // D6 rows over E, 2C6, 2C3, C2, 3C2', 3C2''; the improper columns i, 2S3,
  // 2S6, sigma, 3sigma, 3sigma are the inversion times those classes in
  // order (i C6 = S3^5, i C3 = S6^5).
  Table d6{{"E", "2C6", "2C3", "C2", "3C2", "3C2"},
           {"A1", "A2", "B1", "B2", "E1", "E2"},
           {{1, 1, 1, 1, 1, 1},
            {1, 1, 1, 1, -1, -1},
            {1, -1, 1, -1, 1, -1},
            {1, -1, 1, -1, -1, 1},
            {2, 1, -1, -2, 0, 0},
            {2, -1, -1, 2, 0, 0}}};
  return with_inversion(d6, {"i", "2S3", "2S6", "sigma", "3sigma", "3sigma"}, {0, 1, 2, 3, 4, 5},
                        g_then_u(6));
}
// The columns pair straight through: the inversion turns 2C3 into 2S6 and each two-fold axis into
// the mirror perpendicular to it.
Table d3d_table() {
  Table d3 = d3_table();
  return with_inversion(d3, {"i", "2S6", "3sigma"}, {0, 1, 2}, g_then_u(3));
}

INSTANTIATE_TEST_SUITE_P(Groups, InversionSortTest,
                         ::testing::Values(SortCase{"Th", th_table}, SortCase{"Ih", ih_table},
                                           SortCase{"D2h", d2h_table}, SortCase{"D6h", d6h_table},
                                           SortCase{"D3d", d3d_table}, SortCase{"Oh", oh_table}),
                         [](const auto& info) { return std::string(info.param.group); });

// ---------------------------------------------------------------------------
// projectrep

// The 2 x 2 block of the xy plane: the two-dimensional representation of
// C3v and D3, whose z axis every operation keeps.
std::array<double, 4> xy_block(const Mat3& m) { return {m[0], m[1], m[3], m[4]}; }

TEST_F(ClassesTest, ProjectrepOfC3vEOntoAMirror) {
  auto mats = c3v_list();
  setup_group(mats);
  load_table(c3v_table());
  const int nops = pg::nops;
  for (int sign : {1, -1}) {
    // The output starts at 7 so that an entry which projectrep does not write would show up. The
    // input is zero outside the subgroup of E and one mirror, and holds that subgroup's characters
    // inside it.
    std::vector<cplx> sub(nops, 0.0), outv(nops, 7.0);
    sub[0] = 1.0;
    sub[3] = double(sign);
    double norm = pg::projectrep(2, sub.data(), outv.data(), 2);
    // The component is tr(P D(g)) with P = (1 + sign D(sigma)) / 2.
    auto s = xy_block(mats[3]);
    // P projects onto the vectors that the mirror keeps (sign +1) or reverses (sign -1). Operation
    // 3 acts as diag(1, -1) in the plane, so P is diag(1, 0) or diag(0, 1).
    std::array<double, 4> P{(1 + sign * s[0]) / 2, sign * s[1] / 2, sign * s[2] / 2,
                            (1 + sign * s[3]) / 2};
    double sum = 0;
    for (int g = 0; g < nops; ++g) {
      auto d = xy_block(mats[g]);
      // The trace of a product is the sum of P_ij D_ji, which is why the off-diagonal entries 1
      // and 2 are crossed.
      double want = P[0] * d[0] + P[1] * d[2] + P[2] * d[1] + P[3] * d[3];
      EXPECT_NEAR(outv[g].real(), want, 1e-12) << g;
      EXPECT_EQ(outv[g].imag(), 0.0);
      // The factor 4 is the square of nsub = 2. For sign +1 the values are 1, -0.5, -0.5, 1, -0.5,
      // -0.5, whose squares add up to 3, so the norm is the square root of 12.
      sum += 4 * want * want;  // the norm is taken before the division by nsub
    }
    EXPECT_NEAR(norm, std::sqrt(sum), 1e-12);
    // At E the component is the trace of P, which is 1 for a projector onto a single direction.
    EXPECT_NEAR(outv[0].real(), 1.0, 1e-12);
  }
  // A2 has no component of the totally symmetric kind on the mirror.
  std::vector<cplx> sub(nops, 0.0), outv(nops, 7.0);
  // A2 is -1 on the mirrors, so the sum over the subgroup is 1*1 + 1*(-1) = 0. A norm of zero is
  // how a caller can tell that this subgroup representation does not occur in the row.
  sub[0] = sub[3] = 1.0;
  EXPECT_EQ(pg::projectrep(1, sub.data(), outv.data(), 2), 0.0);
  for (int g = 0; g < nops; ++g) EXPECT_EQ(std::abs(outv[g]), 0.0);
}

// ---------------------------------------------------------------------------
// JahnTeller

struct AxialCase {
  const char* group;
  std::vector<Mat3> (*ops)();
  Table (*table)();
  std::vector<std::string> names;
};
class AxialComponentTest : public ClassesTest, public ::testing::WithParamInterface<AxialCase> {};

TEST_P(AxialComponentTest, TwoDimensionalRowsSplitOverTheLastClass) {
  const AxialCase& p = GetParam();
  auto mats = p.ops();
  setup_group(mats);
  load_table(p.table());
  // sort has to come first: the split uses the last class, and the characters are looked up by
  // class number, so both must follow the table's order.
  ASSERT_EQ(pg::sort(name16(p.group)), 1);
  ASSERT_EQ(pg::JahnTeller(name16(p.group)), 1);
  Lines names;
  for (int t = 0; t < pg::ncomp; ++t) names.push_back(str(pg::ndctname[t]));
  EXPECT_EQ(names, p.names);
  EXPECT_EQ(pg::checkndct(), 1);
  // Each component is tr(P D(g)), P the projector of the subgroup
  // representation on the two-dimensional representation D: for E, the
  // xy block of the matrices; for E2 of C5v, the block of the doubled angle.
  const Mat3& s = mats[pg::classmember[pg::nclass - 1][0]];
  int t = 0;
  for (int r = 0; r < pg::nirrep; ++r) {
    // A one-dimensional row has nothing to split, and its component is the character of each
    // operation's class.
    if (pg::chartab[r][0].real() != 2.0) {
      for (int g = 0; g < pg::nops; ++g) EXPECT_EQ(pg::ndct[t][g], pg::chartab[r][pg::classof[g]]);
      ++t;
      continue;
    }
    // Row 3 of C5v is E2, in which a rotation acts with twice its angle. The traces confirm it: C5
    // acts as 144 degrees and gives 2 cos 144, the entry of E2 under 2C5.
    const int twice = std::string(p.group) == "C5v" && r == 3 ? 2 : 1;
    auto block = [&](const Mat3& m) {
      // m^twice on the plane: for twice = 2, the block of the product.
      auto d = xy_block(m);
      if (twice == 1) return d;
      // A rotation by a gives the rotation by 2a; a mirror stays a mirror with
      // its normal angle doubled.
      double det = d[0] * d[3] - d[1] * d[2];
      // For a rotation the first column is (cos a, sin a). For a mirror it has the same form, with
      // a being twice the angle of the mirror line, so one atan2 serves both cases.
      double a = std::atan2(d[2], d[0]);
      if (det > 0)
        return std::array<double, 4>{std::cos(2 * a), -std::sin(2 * a), std::sin(2 * a),
                                     std::cos(2 * a)};
      return std::array<double, 4>{std::cos(2 * a), std::sin(2 * a), std::sin(2 * a),
                                   -std::cos(2 * a)};
    };
    // The symmetric part comes first, then the antisymmetric one, in the order of the names: Ap
    // before App for a mirror, A before B for a two-fold axis.
    for (int sign : {1, -1}) {
      auto sb = block(s);
      std::array<double, 4> P{(1 + sign * sb[0]) / 2, sign * sb[1] / 2, sign * sb[2] / 2,
                              (1 + sign * sb[3]) / 2};
      for (int g = 0; g < pg::nops; ++g) {
        auto d = block(mats[g]);
        double want = P[0] * d[0] + P[1] * d[2] + P[2] * d[1] + P[3] * d[3];
        EXPECT_NEAR(pg::ndct[t][g].real(), want, 1e-12) << names[t] << " op " << g;
        EXPECT_NEAR(pg::ndct[t][g].imag(), 0.0, 1e-12);
      }
      ++t;
    }
  }
  EXPECT_EQ(t, pg::ncomp);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, AxialComponentTest,
    ::testing::Values(AxialCase{"C3v", c3v_list, c3v_table, {"A1", "A2", "E/Ap", "E/App"}},
                      AxialCase{"D3", d3_list, d3_table, {"A1", "A2", "E/A", "E/B"}},
                      AxialCase{"C5v",
                                [] { return group_of("C5v"); },
                                c5v_table,
                                {"A1", "A2", "E1/Ap", "E1/App", "E2/Ap", "E2/App"}}),
    [](const auto& info) { return std::string(info.param.group); });

TEST_F(ClassesTest, UnsplitTableCopiesCharactersPerOperation) {
  // Cs: no degenerate row; with SALC_VERBOSE the class of every operation.
  setup_group({ident(), mirror(kZ)});
  load_table({{"E", "sigma"}, {"Ap", "App"}, {{1, 1}, {1, -1}}});
  pg::salc_verbose = 1;
  // Capture has to start before the call, since the listing is printed while the components are
  // made. It counts operations and classes from 1, although the arrays start at 0.
  testing::internal::CaptureStdout();
  ASSERT_EQ(pg::JahnTeller(name16("Cs")), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n SymOp/Class_of_member \n   1        1 \n   2        2 \n");
  ASSERT_EQ(pg::ndct.nrow, 2u);
  EXPECT_EQ(str(pg::ndctname[0]), "Ap");
  EXPECT_EQ(str(pg::ndctname[1]), "App");
  EXPECT_EQ(pg::ndct[1][0], cplx(1.0));
  EXPECT_EQ(pg::ndct[1][1], cplx(-1.0));
  EXPECT_EQ(pg::ndctname[1][63], '\0');
  EXPECT_EQ(pg::checkndct(), 1);
  // Quiet without the switch.
  pg::salc_verbose = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(pg::JahnTeller(name16("Cs")), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The cubic and icosahedral groups: every split row yields as many
// components as its dimension, named in subgroup order; the components of a
// row add up to its characters and take the subgroup representation's values
// on the subgroup.
struct CubicCase {
  const char* group;
  Table (*table)();
  // The order of this list is part of the test: the components of one row must appear in it at
  // strictly rising positions, so no subgroup representation may be used twice for the same row.
  std::vector<std::string> sub;  // subgroup representations in order
  int ncomp;
};
class CubicComponentTest : public ClassesTest, public ::testing::WithParamInterface<CubicCase> {};

TEST_P(CubicComponentTest, SplitRowsYieldTheirDimension) {
  const CubicCase& p = GetParam();
  setup_group(group_of(p.group));
  load_table(p.table());
  ASSERT_EQ(pg::ncomp, p.ncomp);
  ASSERT_EQ(pg::gorder, pg::nops);
  ASSERT_EQ(pg::sort(name16(p.group)), 1);
  ASSERT_EQ(pg::checkclassvectors(), 1);
  ASSERT_EQ(pg::JahnTeller(name16(p.group)), 1);
  EXPECT_EQ(pg::checkndct(), 1);

  int t = 0;
  for (int r = 0; r < pg::nirrep; ++r) {
    const std::string irr = str(pg::irrepname[r]);
    const int dim = int(pg::chartab[r][0].real());
    std::vector<cplx> sum(pg::nops, 0.0);
    if (dim == 1) {
      EXPECT_EQ(str(pg::ndctname[t]), irr);
      for (int g = 0; g < pg::nops; ++g) sum[g] = pg::ndct[t][g];
      ++t;
    } else {
      std::size_t last = 0;
      for (int d = 0; d < dim; ++d, ++t) {
        const std::string name = str(pg::ndctname[t]);
        // Checking the prefix together with the slash keeps a row from accepting the components of
        // another one whose name merely begins alike.
        ASSERT_EQ(name.substr(0, irr.size() + 1), irr + "/") << name;
        auto at = std::find(p.sub.begin(), p.sub.end(), name.substr(irr.size() + 1));
        ASSERT_NE(at, p.sub.end()) << name;
        std::size_t pos = std::size_t(at - p.sub.begin());
        if (d > 0) {
          EXPECT_GT(pos, last) << name;
        }
        last = pos;
        // Each component belongs to one direction of the representation, so its value at E is the
        // trace of a rank-one projector, which is 1. Some components are complex, hence the
        // distance in the complex plane.
        EXPECT_NEAR(std::abs(pg::ndct[t][0] - 1.0), 0.0, 1e-12) << name;
        for (int g = 0; g < pg::nops; ++g) sum[g] += pg::ndct[t][g];
      }
    }
    // The projectors of a split row add up to the unit matrix, so at every operation the
    // components must add up to the row's character. Leaving one out or taking one twice would
    // show here.
    for (int g = 0; g < pg::nops; ++g)
      EXPECT_NEAR(std::abs(sum[g] - pg::chartab[r][pg::classof[g]]), 0.0, 1e-12)
          << irr << " op " << g;
  }
  EXPECT_EQ(t, pg::ncomp);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, CubicComponentTest,
    ::testing::Values(CubicCase{"T", t_table, {"A", "B1", "B2", "B3"}, 6},
                      CubicCase{"Th", th_table, {"A", "B1", "B2", "B3"}, 12},
                      CubicCase{"Td", td_table, {"A1", "A2", "B1", "B2"}, 10},
                      CubicCase{"O", o_table, {"A", "B1", "B2", "B3"}, 10},
                      CubicCase{"Oh", oh_table, {"A", "B1", "B2", "B3"}, 20},
                      CubicCase{"I", i_table, {"A", "E1a", "E1b", "E2a", "E2b"}, 16},
                      CubicCase{"Ih", ih_table, {"A", "E1a", "E1b", "E2a", "E2b"}, 32}),
    [](const auto& info) { return std::string(info.param.group); });

TEST_F(ClassesTest, TComponentsTakeTheD2ValuesOnTheTwofoldAxes) {
  setup_group(group_of("T"));
  load_table(t_table());
  ASSERT_EQ(pg::sort(name16("T")), 1);
  ASSERT_EQ(pg::JahnTeller(name16("T")), 1);
  // Class 3 is 3C2, so these are the three two-fold axes in member order. B1 is +1 on the first
  // and -1 on the other two, B2 is +1 on the second, and B3 on the third.
  const int e = pg::classmember[3][0], f = pg::classmember[3][1], g = pg::classmember[3][2];
  // T/B1, T/B2, T/B3 are rows 3, 4, 5.
  const double want[3][3] = {{1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(str(pg::ndctname[3 + s]), std::string("T/B") + char('1' + s));
    EXPECT_NEAR(pg::ndct[3 + s][e].real(), want[s][0], 1e-12);
    EXPECT_NEAR(pg::ndct[3 + s][f].real(), want[s][1], 1e-12);
    EXPECT_NEAR(pg::ndct[3 + s][g].real(), want[s][2], 1e-12);
  }
}

TEST_F(ClassesTest, IComponentsTakeTheC5ValuesOnTheSubgroup) {
  setup_group(group_of("I"));
  load_table(i_table());
  ASSERT_EQ(pg::sort(name16("I")), 1);
  ASSERT_EQ(pg::JahnTeller(name16("I")), 1);
  // The class 12C5 holds rotations by 72 and by 288 degrees. The phases below count from a
  // rotation of power 1; starting from a power 4 would exchange the a and b components.
  int c = -1;
  for (int m = 0; m < pg::classsize[1] && c < 0; ++m)
    if (pg::oplist[pg::classmember[1][m]].power == 1) c = pg::classmember[1][m];
  ASSERT_GE(c, 0);
  // H (the last five rows) splits into every representation of C5: each
  // component is w^(j m) on c^m, w = exp(2 pi i / 5).
  const int exponent[5] = {0, 1, -1, 2, -2};
  const char* sub[5] = {"A", "E1a", "E1b", "E2a", "E2b"};
  for (int s = 0; s < 5; ++s) {
    // H is the last row and has dimension 5, so with 16 components its parts are rows 11 to 15.
    const int t = pg::ncomp - 5 + s;
    EXPECT_EQ(str(pg::ndctname[t]), std::string("H/") + sub[s]);
    int op = 0;
    for (int m = 0; m < 5; ++m) {
      // For E2a, with exponent 2, and m = 2 the angle is 4/5 of a turn, 288 degrees. Index 0 is E,
      // and multiplying by c at the end of each pass leads through c, c^2, c^3 and c^4.
      const cplx want = std::polar(1.0, 2 * kPi * exponent[s] * m / 5);
      EXPECT_NEAR(std::abs(pg::ndct[t][op] - want), 0.0, 1e-12) << sub[s] << " power " << m;
      op = pg::mlttbl[c][op];
    }
  }
}

TEST_F(ClassesTest, IhS10ClassesOfOneNameAreSettledByTheInversion) {
  // When the found names cannot tell 12S10 from 12S10^3, class 7 must still
  // receive the products of the inversion with the 12C5 class.
  auto mats = group_of("Ih");
  for (int variant = 0; variant < 2; ++variant) {
    std::vector<Mat3> m = mats;
    if (variant == 1) std::reverse(m.begin() + 1, m.end());
    setup_group(m);
    // The name is made ambiguous on both sides, in the found classes and in table column 7. Sizes
    // do not help either, as both classes have twelve members, so the products with the inversion
    // have to decide.
    for (int c = 0; c < pg::nclass; ++c)
      if (str(pg::classname[c]) == "12S10^3") pg::set_name(pg::classname[c], "12S10");
    Table t = ih_table();
    t.cls[7] = "12S10";
    load_table(t);
    ASSERT_EQ(pg::sort(name16("Ih")), 1);
    const int inv = pg::classmember[5][0];
    // Column 7 was built as the inversion times column 1, so the product of the inversion with any
    // 12C5 operation has to land there.
    EXPECT_EQ(pg::classof[pg::mlttbl[inv][pg::classmember[1][0]]], 7) << variant;
    EXPECT_EQ(pg::checkclassvectors(), 1) << variant;
  }
}

TEST_F(ClassesTest, IcosahedralSearchForAPowerOneRotationEndsWithTheClass) {
  setup_group(group_of("I"));
  load_table(i_table());
  ASSERT_EQ(pg::sort(name16("I")), 1);
  // With every member at power 4 the search for a generator of C5 finds none. It has to stop after
  // the members of the class and report the failure.
  for (int m = 0; m < pg::classsize[1]; ++m) pg::oplist[pg::classmember[1][m]].power = 4;
  EXPECT_EQ(pg::JahnTeller(name16("I")), -1);
  EXPECT_EQ(out(), (Lines{"Fatal error in JahnTeller:  can't make C5 subgroup for I"}));
}

TEST_F(ClassesTest, TdWithoutPerpendicularPlanesFails) {
  setup_group(group_of("Td"));
  load_table(td_table());
  ASSERT_EQ(pg::sort(name16("Td")), 1);
  // Class 2 is 3C2 and class 4 the mirrors. Giving every mirror the direction of this axis leaves
  // no plane with its normal perpendicular to the axis, and C2v needs such planes through it.
  const pg::symop& e = pg::oplist[pg::classmember[2][0]];
  for (int m = 0; m < pg::classsize[4]; ++m) {
    pg::oplist[pg::classmember[4][m]].theta = e.theta;
    pg::oplist[pg::classmember[4][m]].phi = e.phi;
  }
  EXPECT_EQ(pg::JahnTeller(name16("Td")), -1);
  EXPECT_EQ(out(), (Lines{"Fatal error in JahnTeller:  can't make C2v subgroup for Td"}));
}

TEST_F(ClassesTest, OhWithoutPerpendicularAxesFails) {
  setup_group(group_of("Oh"));
  load_table(oh_table());
  ASSERT_EQ(pg::sort(name16("Oh")), 1);
  // Here class 4 is 3C2 and class 2 is 6C2. D2 consists of three mutually perpendicular two-fold
  // axes, so e and a single further axis do not make up the subgroup.
  const pg::symop& e = pg::oplist[pg::classmember[4][0]];
  // Only one of the six two-fold axes stays perpendicular to e.
  for (int m = 1; m < pg::classsize[2]; ++m) {
    pg::oplist[pg::classmember[2][m]].theta = e.theta;
    pg::oplist[pg::classmember[2][m]].phi = e.phi;
  }
  EXPECT_EQ(pg::JahnTeller(name16("Oh")), -1);
  EXPECT_EQ(out(), (Lines{"Fatal error in JahnTeller:  can't make D2 subgroup for Oh"}));
}

TEST_F(ClassesTest, ComponentsBeyondTheCountFailInsteadOfOverrunning) {
  setup_group(c3v_list());
  Table t = c3v_table();
  load_table(t);
  // The count set by load_table was 4 and sizes the component table. Lowering it afterwards
  // simulates a table that disagrees with its own dimensions, and the split has to stop at the
  // limit.
  pg::ncomp = 2;  // the split would give four rows
  EXPECT_EQ(pg::JahnTeller(name16("C3v")), -1);
  EXPECT_EQ(out(), (Lines{"Fatal error in JahnTeller:  too many components for C3v"}));
}

// ---------------------------------------------------------------------------
// The checks

TEST_F(ClassesTest, ChecksPassOnAGoodTableAndNameTheFirstBadPair) {
  setup_group(c3v_list());
  load_table(c3v_table());
  EXPECT_EQ(pg::checkcharactertable(3, 3), 1);
  EXPECT_EQ(pg::checkclassvectors(), 1);
  ASSERT_EQ(pg::JahnTeller(name16("C3v")), 1);
  EXPECT_EQ(pg::checkndct(), 1);
  EXPECT_EQ(out(), Lines{});

  // E's character on 2C3 changed from -1 to -0.5: with A1 the weighted sum
  // is 1*2 + 2*(-0.5) + 3*0 = 1.
  pg::chartab[2][1] = -0.5;
  // Representations are counted from 1 in the message, so "3,1" is E against A1, followed by the
  // value of the sum that should have been zero.
  EXPECT_EQ(pg::checkcharactertable(3, 3), -1);
  EXPECT_EQ(out(), (Lines{"Fatal error in checkcharactertable:  reps 3,1 not orthogonal 1"}));
}

TEST_F(ClassesTest, CheckclassvectorsFailsOnABadRow) {
  setup_group(c3v_list());
  Table t = c3v_table();
  t.ch[2][2] = 1;  // E: 2, -1, 1; with A1 the convolution is 2 - 2 + 3 at E
  load_table(t);
  EXPECT_EQ(pg::checkclassvectors(), -1);
  EXPECT_EQ(out(), (Lines{"Fatal error in checkclassvectors: rep 3 vs 1"}));
}

TEST_F(ClassesTest, CheckndctComparesRowsOverOperations) {
  setup_group(c3v_list());
  load_table(c3v_table());
  ASSERT_EQ(pg::JahnTeller(name16("C3v")), 1);
  // The rows now agree at all six operations, so their product sums to 1 six times, which is the 6
  // at the end of the message. No class sizes enter, because this sum runs over operations.
  for (int g = 0; g < pg::nops; ++g) pg::ndct[1][g] = 1.0;  // A2 made equal to A1
  EXPECT_EQ(pg::checkndct(), -1);
  EXPECT_EQ(out(), (Lines{"Fatal error in checkndct:  reps 2,1 not orthogonal 6"}));
}

TEST_F(ClassesTest, CheckcharactertableReadsOnlyTheGivenRowsAndColumns) {
  setup_group(c3v_list());
  load_table(c3v_table());
  pg::chartab[2][1] = -0.5;
  // The arguments are the number of columns and then of rows, so this compares just A1 and A2. The
  // spoilt entry belongs to the third row.
  EXPECT_EQ(pg::checkcharactertable(3, 2), 1);  // the bad row is not looked at
  // Complex rows are compared with the conjugate: T's Ea and Eb are orthogonal.
  setup_group(group_of("T"));
  load_table(t_table());
  ASSERT_EQ(pg::sort(name16("T")), 1);
  // With the conjugate, Ea against Eb gives 1 + 4 w3^2 + 4 conj(w3)^2 + 3 = 4 - 4 = 0. A plain
  // product without it would give 1 + 4 + 4 + 3 = 12.
  EXPECT_EQ(pg::checkcharactertable(4, 4), 1);
  EXPECT_EQ(pg::checkclassvectors(), 1);
}

// ---------------------------------------------------------------------------
// printndct

TEST_F(ClassesTest, PrintndctListsComponentsByOperation) {
  setup_group(c3v_list());
  load_table(c3v_table());
  ASSERT_EQ(pg::JahnTeller(name16("C3v")), 1);
  testing::internal::CaptureStdout();
  pg::printndct(name16("C3v"));
  // Every field is eight characters wide, including the headings, so a minus sign takes one of the
  // padding blanks. All values are real here, and no line of imaginary parts appears.
  const std::string want =
      "\n\tC3v (non-degenerate)\n\t    "
      "(  0)   (  1)   (  2)   (  3)   (  4)   (  5)   "
      "\n\t    E       C3      C3^2    sigma   sigma   sigma   "
      "\nA1\n\t    1.0000  1.0000  1.0000  1.0000  1.0000  1.0000  "
      "\nA2\n\t    1.0000  1.0000  1.0000  -1.0000 -1.0000 -1.0000 "
      "\nE/Ap\n\t    1.0000  -0.5000 -0.5000 1.0000  -0.5000 -0.5000 "
      "\nE/App\n\t    1.0000  -0.5000 -0.5000 -1.0000 0.5000  0.5000  "
      "\n\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
}

TEST_F(ClassesTest, PrintndctContinuesAfterEightOperationsWithImaginaryParts) {
  setup_group(group_of("C9"));
  // The component table is made by hand, because the test is about the layout. Each value equals
  // its operation index, so a value printed in the wrong column would be noticed.
  pg::ncomp = 1;
  ASSERT_EQ(pg::newvector(pg::ndctname, 1), 1);
  ASSERT_EQ(pg::newtable(pg::ndct, 1, 9), 1);
  pg::set_name(pg::ndctname[0], "X");
  // Only operation 8 has an imaginary part. The first block of eight therefore has no "Im" line
  // and the continued block has one, which shows that the decision is made for each block.
  for (int g = 0; g < 9; ++g) pg::ndct[0][g] = cplx(g, g == 8 ? 0.5 : 0.0);
  std::vector<std::string> names;
  for (int g = 0; g < 9; ++g) {
    pg::Name32 n;
    pg::opname(n, pg::oplist[g].kind, pg::oplist[g].order, pg::oplist[g].power);
    names.push_back(str(n));
  }
  ASSERT_EQ(names[0], "E");
  testing::internal::CaptureStdout();
  pg::printndct(name16("C9"));
  std::string want = "\n\tC9 (non-degenerate)\n\t    ";
  for (int g = 0; g < 8; ++g) want += "(  " + std::to_string(g) + ")   ";
  want += "\n\t    ";
  for (int g = 0; g < 8; ++g) want += (names[g] + "        ").substr(0, 8);
  want += "\nX\n\t    0.0000  1.0000  2.0000  3.0000  4.0000  5.0000  6.0000  7.0000  \n";
  want += "\n\tC9 (non-degenerate) continued\n\t    (  8)   \n\t    " +
          (names[8] + "        ").substr(0, 8);
  want += "\nX\n\t    8.0000  \nIm          0.5000  \n";
  want += "\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
}

// ---------------------------------------------------------------------------
// Real molecules through the library's search and table builder.

struct Atom {
  int type;
  double x, y, z;
};
struct Molecule {
  const char* group;
  std::vector<Atom> atoms;
};

// The images of a point under a group, as atoms of one type.
std::vector<Atom> orbit(const std::vector<Mat3>& g, Vec3 p, int type) {
  std::vector<Vec3> pts;
  for (const Mat3& m : g) {
    Vec3 q = act(m, p);
    // Operations that keep the point where it is, or send it to the same place, give one atom. A
    // general point under T yields 12 atoms, while the vertex (0, 1, kPhi) under Ih yields 12 from
    // 120 operations.
    bool seen = std::any_of(pts.begin(), pts.end(), [&](const Vec3& r) {
      return std::fabs(r[0] - q[0]) + std::fabs(r[1] - q[1]) + std::fabs(r[2] - q[2]) < 1e-9;
    });
    if (!seen) pts.push_back(q);
  }
  std::vector<Atom> a;
  for (const Vec3& q : pts) a.push_back({type, q[0], q[1], q[2]});
  return a;
}
std::vector<Atom> ring(int n, double r, double z, double start_deg, int type) {
  std::vector<Atom> a;
  for (int k = 0; k < n; ++k) {
    double t = (start_deg + 360.0 * k / n) * kPi / 180;
    a.push_back({type, r * std::cos(t), r * std::sin(t), z});
  }
  return a;
}
std::vector<Atom> join(std::vector<Atom> a, const std::vector<Atom>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Molecule molecule(const std::string& g) {
  const Vec3 p{0.31, 0.52, 0.93};  // a general point
  // Four atoms of four different types that do not lie in one plane, so no operation but E maps
  // the set onto itself.
  if (g == "C1")
    return {"C1", {{1, 0, 0, 0}, {2, 1.1, 0.2, 0.1}, {3, -0.3, 1.2, 0.4}, {4, 0.2, -0.5, 1.3}}};
  // Three different types in the plane z = 0 and not on one line, so that plane is the one
  // symmetry element left.
  if (g == "Cs") return {"Cs", {{1, 0, 0, 0}, {2, 1.1, 0.3, 0}, {3, -0.4, 1.2, 0}}};
  if (g == "C3v") return {"C3v", join({{7, 0, 0, 0.7}}, ring(3, 1.8, 0, 0, 1))};
  if (g == "C5v") return {"C5v", join({{6, 0, 0, 1.3}}, ring(5, 2.2, 0, 0, 1))};
  // The orbit of a point on no axis has one atom per operation, six here. The same construction
  // serves the other purely rotational groups T, O and I, which are hard to realise with simple
  // shapes.
  if (g == "D3") return {"D3", orbit(group_of("D3"), p, 1)};
  if (g == "D2h")
    return {"D2h",
            {{6, 0, 0, 1.26},
             {6, 0, 0, -1.26},
             {1, 1.74, 0, 2.32},
             {1, -1.74, 0, 2.32},
             {1, 1.74, 0, -2.32},
             {1, -1.74, 0, -2.32}}};
  if (g == "D6h") return {"D6h", join(ring(6, 2.64, 0, 0, 6), ring(6, 4.69, 0, 0, 1))};
  // The two rings are turned by 60 degrees against each other, which makes the shape staggered and
  // gives it an inversion centre. With equal starting angles there would be a horizontal mirror
  // plane instead.
  if (g == "D3d")
    return {"D3d", join(join({{6, 0, 0, 1.45}, {6, 0, 0, -1.45}}, ring(3, 1.9, 2.1, 0, 1)),
                        ring(3, 1.9, -2.1, 60, 1))};
  if (g == "T") return {"T", orbit(group_of("T"), p, 1)};
  // The point lies in the mirror plane x = 0, so the orbit has 12 atoms for 24 operations. The two
  // coordinates must differ, or the set would gain the four-fold axes of Oh, and their ratio must
  // not be kPhi, or it would become a regular icosahedron.
  if (g == "Th") return {"Th", join({{26, 0, 0, 0}}, orbit(group_of("Th"), {0, 1.1, 2.3}, 16))};
  if (g == "Td")
    return {"Td",
            {{6, 0, 0, 0},
             {1, 1.2, 1.2, 1.2},
             {1, 1.2, -1.2, -1.2},
             {1, -1.2, 1.2, -1.2},
             {1, -1.2, -1.2, 1.2}}};
  if (g == "O") return {"O", orbit(group_of("O"), p, 1)};
  if (g == "Oh")
    return {"Oh",
            {{16, 0, 0, 0},
             {9, 3, 0, 0},
             {9, -3, 0, 0},
             {9, 0, 3, 0},
             {9, 0, -3, 0},
             {9, 0, 0, 3},
             {9, 0, 0, -3}}};
  if (g == "I") return {"I", orbit(group_of("I"), p, 1)};
  if (g == "Ih") return {"Ih", orbit(group_of("Ih"), {0, 1, kPhi}, 5)};
  return {"?", {}};
}

class RealMoleculeTest : public ClassesTest {
 protected:
  // Search, table and classes; false (with a failure) when a step fails.
  void find(const std::string& g) {
    Molecule m = molecule(g);
    std::vector<CentreSpec> list;
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
      list.push_back({m.atoms[i].type, int(i) + 1, m.atoms[i].x, m.atoms[i].y, m.atoms[i].z});
    // Several tests call find twice, so the state of the previous molecule has to go before the
    // new centres are loaded.
    pg::reset_search(true);
    ASSERT_EQ(load_centres(list), 1);
    ASSERT_EQ(pg::findgroup(name_, 4), 1) << g;
    // Checks the group that the search found against the intended one, so wrong coordinates fail
    // here and not later in the class tests.
    ASSERT_EQ(str(name_), m.group);
    // Classes come from the found operations and the table from the group's name, so their numbers
    // need not agree by construction. The two comparisons below check that. The order is not
    // settled yet: callers still have to run sort.
    ASSERT_EQ(pg::classes(nullptr), 1);
    ASSERT_EQ(pg::makechartable(name_), 1);
    ASSERT_EQ(pg::nclass, pg::nirrep) << g;
    ASSERT_EQ(pg::nops, pg::gorder) << g;
  }
  // Filled by findgroup and then handed to makechartable, sort and JahnTeller, so it is valid only
  // after find has succeeded.
  pg::Name16 name_{};
};
class RealGroupTest : public RealMoleculeTest, public ::testing::WithParamInterface<const char*> {};

TEST_F(RealMoleculeTest, C1HasOneClassAndOneComponent) {
  // The assertions inside find leave just that function, so callers wrap it to stop the test as
  // well when a step fails.
  ASSERT_NO_FATAL_FAILURE(find("C1"));
  EXPECT_EQ(found_names(), Lines{"E"});
  ASSERT_EQ(pg::sort(name_), 1);
  ASSERT_EQ(pg::JahnTeller(name_), 1);
  ASSERT_EQ(pg::ncomp, 1);
  EXPECT_EQ(str(pg::ndctname[0]), str(pg::irrepname[0]));
  EXPECT_EQ(pg::ndct[0][0], cplx(1.0));
  EXPECT_EQ(pg::checkndct(), 1);
  EXPECT_EQ(pg::checkclassvectors(), 1);
}

TEST_F(RealMoleculeTest, SingleMemberClassesHaveNoCountAndBigClassesTwoDigits) {
  ASSERT_NO_FATAL_FAILURE(find("Ih"));
  Lines names = found_names();
  for (const char* n :
       {"i", "12C5", "12C5^2", "20C3", "15C2", "15sigma", "12S10", "12S10^3", "20S6"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  ASSERT_NO_FATAL_FAILURE(find("Cs"));
  EXPECT_EQ(found_names(), (Lines{"E", "sigma"}));
}

TEST_F(RealMoleculeTest, ThTableNameWithCaretMatchesAFoundS6Class) {
  ASSERT_NO_FATAL_FAILURE(find("Th"));
  Lines names = found_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "4S6"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "4S6^5"), names.end());  // a found name has no ^5
  ASSERT_EQ(pg::sort(name_), 1);
  EXPECT_EQ(str(pg::tclassname[6]), "4S6^5");
  // Position 6 must hold one of the two S6 classes. The found name may differ from the table's in
  // its power, so the caret part is cut off on the found side.
  EXPECT_EQ(before_caret(str(pg::classname[6])), "4S6");
}

TEST_P(RealGroupTest, SortAlignsClassesWithTheTable) {
  ASSERT_NO_FATAL_FAILURE(find(GetParam()));
  ASSERT_EQ(pg::sort(name_), 1);
  for (int c = 0; c < pg::nclass; ++c) {
    const std::string want = str(pg::tclassname[c]), got = str(pg::classname[c]);
    EXPECT_EQ(before_caret(got), before_caret(want)) << c;
    EXPECT_EQ(pg::classsize[c], prefix_count(want)) << want;
  }
  EXPECT_EQ(pg::checkclassvectors(), 1);
  EXPECT_EQ(pg::checkcharactertable(pg::nclass, pg::nirrep), 1);
  if (str(name_) == "D2h") {
    const int inv = pg::classmember[4][0];
    // For D2h the names say nothing about which plane belongs to which axis. Every class has one
    // member, so the inversion times the axis must be exactly the plane four columns later.
    EXPECT_EQ(pg::classmember[5][0], pg::mlttbl[inv][pg::classmember[1][0]]);
    EXPECT_EQ(pg::classmember[6][0], pg::mlttbl[inv][pg::classmember[2][0]]);
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, RealGroupTest,
                         ::testing::Values("Th", "Ih", "D2h", "D6h", "D3d", "Oh"),
                         [](const auto& info) { return std::string(info.param); });

struct RealSplit {
  const char* group;
  std::vector<std::string> sub;
};
class RealComponentTest : public RealMoleculeTest {};

TEST_F(RealComponentTest, SplitRowsOfTheCubicAndIcosahedralGroups) {
  const RealSplit cases[] = {
      {"T", {"A", "B1", "B2", "B3"}},
      {"Th", {"A", "B1", "B2", "B3"}},
      {"Td", {"A1", "A2", "B1", "B2"}},
      {"O", {"A", "B1", "B2", "B3"}},
      {"Oh", {"A", "B1", "B2", "B3"}},
      {"I", {"A", "E1a", "E1b", "E2a", "E2b"}},
      {"Ih", {"A", "E1a", "E1b", "E2a", "E2b"}},
  };
  for (const RealSplit& c : cases) {
    SCOPED_TRACE(c.group);
    ASSERT_NO_FATAL_FAILURE(find(c.group));
    ASSERT_EQ(pg::sort(name_), 1);
    ASSERT_EQ(pg::checkclassvectors(), 1);
    ASSERT_EQ(pg::JahnTeller(name_), 1);
    EXPECT_EQ(pg::checkndct(), 1);
    int t = 0;
    for (int r = 0; r < pg::nirrep; ++r) {
      const std::string irr = str(pg::irrepname[r]);
      const int dim = int(pg::chartab[r][0].real());
      std::size_t last = 0;
      for (int d = 0; d < dim; ++d, ++t) {
        // Guards the name lookup below: if the dimensions add up to more than ncomp, the test
        // stops before reading past the component table.
        ASSERT_LT(t, pg::ncomp);
        const std::string name = str(pg::ndctname[t]);
        if (dim == 1) {
          EXPECT_EQ(name, irr);
          continue;
        }
        ASSERT_EQ(name.substr(0, irr.size() + 1), irr + "/") << name;
        auto at = std::find(c.sub.begin(), c.sub.end(), name.substr(irr.size() + 1));
        ASSERT_NE(at, c.sub.end()) << name;
        if (d > 0) {
          EXPECT_GT(std::size_t(at - c.sub.begin()), last) << name;
        }
        last = std::size_t(at - c.sub.begin());
      }
    }
    EXPECT_EQ(t, pg::ncomp);
    // Each group starts from a cleared state, and SCOPED_TRACE adds the group's name to any
    // failure inside the loop.
    pg::reset_search(true);
  }
}

TEST_F(RealComponentTest, AxialGroupsNameTheirSplitRows) {
  ASSERT_NO_FATAL_FAILURE(find("C5v"));
  ASSERT_EQ(pg::sort(name_), 1);
  ASSERT_EQ(pg::JahnTeller(name_), 1);
  Lines names;
  for (int t = 0; t < pg::ncomp; ++t) names.push_back(str(pg::ndctname[t]));
  EXPECT_EQ(names, (Lines{"A1", "A2", "E1/Ap", "E1/App", "E2/Ap", "E2/App"}));
  EXPECT_EQ(pg::checkndct(), 1);

  pg::reset_search(true);
  ASSERT_NO_FATAL_FAILURE(find("D3"));
  ASSERT_EQ(pg::sort(name_), 1);
  ASSERT_EQ(pg::JahnTeller(name_), 1);
  names.clear();
  for (int t = 0; t < pg::ncomp; ++t) names.push_back(str(pg::ndctname[t]));
  EXPECT_EQ(names, (Lines{"A1", "A2", "E/A", "E/B"}));
  EXPECT_EQ(pg::checkndct(), 1);
}

TEST_F(RealComponentTest, SortFailsAgainstAnotherGroupsTable) {
  ASSERT_NO_FATAL_FAILURE(find("C3v"));
  // Replaces the C3v table with that of D3 while the found classes stay. Both groups have classes
  // of 1, 2 and 3 operations and identical characters, so the name of the last class is the one
  // thing that can reveal the mismatch.
  ASSERT_EQ(pg::makechartable(name16("D3")), 1);
  EXPECT_EQ(pg::sort(name16("D3")), -1);
  EXPECT_EQ(out(), (Lines{"Fatal error in sort:  can't allign class names:", "E vs E", "2C3 vs 2C3",
                          "3sigma vs 3C2"}));
}

}  // namespace
