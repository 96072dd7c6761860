// The QST starting geometry: the slots of the reactant and the product, the
// interpolated coordinates (a torsion interpolated the short way through
// trans), the end from which the fit starts, the warnings about an input
// Hessian or wavefunction, the nzmat 2 branch, and the fatal conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/geometry/ingeo.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_scan.hpp"
#include "main/input/keyreg.hpp"
#include "main/runtime/memory.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/runconstants.hpp"
#include "tests/unit/coords/coords_testing.hpp"

namespace {

using Lines = std::vector<std::string>;
using Geo = std::vector<double>;  // c(3, natom)
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// Vector from atom b to atom a. Atoms count from 1 while the coordinates are packed as x, y, z per
// atom, so atom 3 starts at c[6].
std::array<double, 3> sub(const Geo& c, int a, int b) {
  return {c[3 * (a - 1)] - c[3 * (b - 1)], c[3 * (a - 1) + 1] - c[3 * (b - 1) + 1],
          c[3 * (a - 1) + 2] - c[3 * (b - 1) + 2]};
}
double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double distance(const Geo& c, int a, int b) { return std::sqrt(dot(sub(c, a, b), sub(c, a, b))); }
// Angle in radians, 0 to pi, with its vertex at atom j: both vectors start there.
double angle(const Geo& c, int i, int j, int k) {
  const auto u = sub(c, i, j), v = sub(c, k, j);
  return std::acos(dot(u, v) / std::sqrt(dot(u, u) * dot(v, v)));
}
// Both atan2 arguments carry the same positive factor, so nothing has to be normalised. Unlike an
// acos this keeps the sign: torsions of 100 and -100 degrees come out different, which the
// interpolation tests depend on. The range is -pi to pi.
double dihedral(const Geo& c, int i, int j, int k, int l) {
  const auto b1 = sub(c, j, i), b2 = sub(c, k, j), b3 = sub(c, l, k);
  return std::atan2(std::sqrt(dot(b2, b2)) * dot(b1, cross(b2, b3)), dot(cross(b1, b2), cross(b2, b3)));
}
// Largest difference of a single x, y or z, with no alignment of the two geometries first. A
// rotated or shifted copy of the same molecule therefore counts as different, and the tests use
// this to tell which end a result was fitted from. Both arguments must have the same length.
double max_diff(const Geo& a, const Geo& b) {
  double d = 0.0;
  for (std::size_t e = 0; e < a.size(); ++e) d = std::max(d, std::abs(a[e] - b[e]));
  return d;
}

// Hydrogen peroxide (bohr) with the torsion H3-O1-O2-H4 of tau degrees,
// turned by phi degrees about z and shifted by dx along x.
Geo peroxide(double tau, double phi = 0.0, double dx = 0.0) {
  const double t = tau * kDeg, p = phi * kDeg;
  // The O-O axis lies along x and only H4 depends on t, turning about that axis. The O-O distance
  // of 2.74, both O-H distances of about 1.817 and both angles are therefore the same for every
  // tau, and two such molecules differ internally in the torsion alone.
  const Geo c = {-1.37, 0.0, 0.0, 1.37, 0.0, 0.0, -1.82, 1.76, 0.0, 1.82, 1.76 * std::cos(t), 1.76 * std::sin(t)};
  Geo r(c.size());
  for (int a = 0; a < 4; ++a) {
    // The rotation about z and the shift along x leave all six internal coordinates as they were;
    // they only give the end its own place and orientation.
    r[std::size_t(3 * a)] = std::cos(p) * c[std::size_t(3 * a)] - std::sin(p) * c[std::size_t(3 * a + 1)] + dx;
    r[std::size_t(3 * a + 1)] = std::sin(p) * c[std::size_t(3 * a)] + std::cos(p) * c[std::size_t(3 * a + 1)];
    r[std::size_t(3 * a + 2)] = c[std::size_t(3 * a + 2)];
  }
  return r;
}

// Positions 1..6 (free): O1-O2, O1-H3, O2-H4, H3-O1-O2, O1-O2-H4,
// H3-O1-O2-H4.
struct Coord {
  // Kind 1 is a distance, 2 an angle with its vertex at a2, 3 a torsion. Atom fields that a kind
  // does not need are 0.
  int kind, a1, a2, a3, a4;
};
const Coord kList[] = {{1, 1, 2, 0, 0}, {1, 1, 3, 0, 0}, {1, 2, 4, 0, 0},
                       {2, 3, 1, 2, 0}, {2, 1, 2, 4, 0}, {3, 3, 1, 2, 4}};

// Same order as kList, so entry k belongs to position k + 1: three distances in bohr, then two
// angles and the torsion in radians.
std::array<double, 6> values(const Geo& c) {
  return {distance(c, 1, 2), distance(c, 1, 3),    distance(c, 2, 4),
          angle(c, 3, 1, 2), angle(c, 1, 2, 4), dihedral(c, 3, 1, 2, 4)};
}

// Copies the common block's (atom, axis) layout into the packed order of Geo, so results can be
// compared with the molecules the tests build. Like slot and put, it handles exactly the four
// atoms of the peroxide.
Geo current() {
  Geo c(12);
  for (int a = 1; a <= 4; ++a)
    for (int k = 1; k <= 3; ++k) c[std::size_t(3 * (a - 1) + k - 1)] = atomtab.xyz(a, k);
  return c;
}
Geo slot(const FArray<double, plimit::npa, 3>& g) {
  Geo c(12);
  for (int a = 1; a <= 4; ++a)
    for (int k = 1; k <= 3; ++k) c[std::size_t(3 * (a - 1) + k - 1)] = g(a, k);
  return c;
}
void put(FArray<double, plimit::npa, 3>& g, const Geo& c) {
  for (int a = 1; a <= 4; ++a)
    for (int k = 1; k <= 3; ++k) g(a, k) = c[std::size_t(3 * (a - 1) + k - 1)];
}

// Prepares the common blocks QSTGEOM reads for a four-atom peroxide with six free internal
// coordinates. A test then sets the two ends with path, calls QSTGEOM and inspects the blocks and
// the output.
class QstGeom : public coordtest::CoordsTest {
 protected:
  void SetUp() override {
    CoordsTest::SetUp();
    // The common blocks are global and outlive a test, so each is put back to its default before
    // the values below are filled in.
    lagrtab = lagrtab_blk{};
    atomtab = atomtab_blk{};
    atlabel = atlabel_blk{};
    zmatdef = zmatdef_blk{};
    zvarval = zvarval_blk{};
    geo23 = geo23_blk{};
    symflag = symflag_blk{};
    sectcnt = sectcnt_blk{};
    gsssrc = gsssrc_blk{};
    kwopts = kwopts_blk{};
    for (int k = 1; k <= 500; ++k) kwopts.ip(k) = 1;
    // Forgets keywords that an earlier test registered with SETUSRIN; they would otherwise still
    // count as set by the user.
    CLEARKEYHASH();
    optset.inhess = 0;
    optset.intopt = 1;
    kw64.iunit = 1;

    // Every atom Cartesian, nothing frozen, no variable: no Z-matrix print.
    const char* labels[] = {"O1", "O2", "H3", "H4"};
    const int z[] = {8, 8, 1, 1};
    molsize.natom = 4;
    optcnt.nat3 = 12;
    for (int a = 1; a <= 4; ++a) {
      atlabel.atlab(a) = labels[a - 1];
      atomtab.iatno(a) = z[a - 1];
      atomtab.iatbas(a) = atomtab.iatgrd(a) = atomtab.iatdaf(a) = atomtab.iatnuc(a) = 1;
      zmatdef.iztyp(a) = 2;
    }
    // Without constraints the three counts agree. The constraint test raises nhess alone.
    optcnt.nopt = optcnt.nindy = optcnt.nhess = 6;
    for (int i = 1; i <= 6; ++i) {
      const Coord& q = kList[i - 1];
      optcoord.izty(i) = q.kind;
      optcoord.iz(i, 1) = q.a1;
      optcoord.iz(i, 2) = q.a2;
      optcoord.iz(i, 3) = q.a3;
      optcoord.iz(i, 4) = q.a4;
      // Identity order: position i of the optimizer is coordinate i of kList.
      optcoord.iord(i) = optcoord.iordx(i) = i;
    }
  }
  // Reactant as the current geometry, product saved as geometry 2.
  void path(const Geo& reactant, const Geo& product, double f) {
    put(atomtab.xyz, reactant);
    put(geo23.xyz2, product);
    geo23.natom2 = 4;
    geo23.natom3 = 0;
    // One saved geometry, the product in slot 2. QSTGEOM moves it to slot 3, puts the reactant in
    // slot 2 and raises nzmat to 2, so path has to be called again before every further run.
    optset.nzmat = 1;
    kwextra.qstinit = f;
  }
  // The lines between the banner and the title of the result.
  Lines middle() const {
    const Lines out = dir_.lines();
    const auto title = std::find(out.begin(), out.end(), " Initial geometry: (interpolated)");
    EXPECT_NE(title, out.end());
    EXPECT_GE(title - out.begin(), 5);
    return Lines(out.begin() + 4, title - 1);
  }
};

const Lines kBanner = {"", " **  Interpolating between reactant and product  **",
                       " **   to get initial geometry for optimization   **", ""};

TEST_F(QstGeom, EndsReproduceReactantAndProduct) {
  const Geo r = peroxide(100.0), p = peroxide(-100.0, 90.0, 0.5);
  for (double f : {0.0, 1.0}) {
    // Each pass starts a new output, so the line positions checked below count from the start of
    // this run.
    dir_.connect_output();
    path(r, p, f);
    QSTGEOM();
    EXPECT_EQ(optset.nzmat, 2);
    EXPECT_EQ(geo23.natom2, 4);
    EXPECT_EQ(geo23.natom3, 4);
    // The saved ends are compared exactly because they are plain copies. The current geometry is
    // fitted to internal coordinates and only has to agree within 1e-7.
    EXPECT_EQ(slot(geo23.xyz2), r);
    EXPECT_EQ(slot(geo23.xyz3), p);
    EXPECT_LT(max_diff(current(), f == 0.0 ? r : p), 1e-7) << f;
    const Lines out = dir_.lines();
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(Lines(out.begin(), out.begin() + 4), kBanner);
    EXPECT_EQ(out[4], "");
    EXPECT_EQ(out[5], " Initial geometry: (interpolated)");
    EXPECT_EQ(out[6], "                                angstroms");
  }
}

// Reactant torsion 100, product -100 degrees: the difference is 160
// degrees through trans, so the half-way torsion is 180, not 0. Up to 0.5
// the fit starts from the reactant, above it from the product, each in its
// own orientation.
TEST_F(QstGeom, InterpolatesAndStartsFromTheNearerEnd) {
  const Geo r = peroxide(100.0), p = peroxide(-100.0, 90.0, 0.5);
  struct Case {
    double f;
    bool from_product;
  };
  // 0.5 and 0.51 lie on either side of the switch of the starting end.
  for (const Case& c : {Case{0.5, false}, Case{0.51, true}, Case{0.25, false}, Case{0.75, true}}) {
    dir_.connect_output();
    path(r, p, c.f);
    QSTGEOM();
    const Geo g = current();
    const std::array<double, 6> q = values(g), q0 = values(r);
    // Distances and angles are equal at both ends, so they must not change at any f.
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(q[std::size_t(k)], q0[std::size_t(k)], 1e-7) << c.f << " " << k;
    // Follows the path through trans and brings it back into the range of dihedral: f = 0.25 gives
    // 140, 0.5 gives 180, and 0.75 gives 220, which becomes -140.
    double tau = 100.0 + 160.0 * c.f;
    if (tau > 180.0) tau -= 360.0;
    // The remainder makes 180 and -180 degrees equal, since rounding decides which of them the
    // half-way torsion shows.
    EXPECT_NEAR(std::remainder(q[5] - tau * kDeg, 2 * kPi), 0.0, 1e-7) << c.f;
    // The result keeps the place and orientation of the starting end (the
    // ends are 90 degrees apart about z).
    const Geo& start = c.from_product ? p : r;
    // The ends are far enough apart for the two limits to separate them: y of H3 is 1.76 in the
    // reactant and -1.82 in the product, a difference of 3.58.
    const Geo& other = c.from_product ? r : p;
    EXPECT_LT(max_diff(g, start), 0.7) << c.f;
    EXPECT_GT(max_diff(g, other), 1.5) << c.f;
  }
}

// With &coord constraints the value vectors reach nhess entries (GETDISP
// runs over them); the coordinates are interpolated as without them.
TEST_F(QstGeom, ConstraintEntriesBehindTheCoordinates) {
  lagrtab.nlagr = 3;
  // Nine entries, the last three of them behind the six coordinates.
  optcnt.nhess = optcnt.nopt + 3;
  path(peroxide(100.0), peroxide(-100.0, 90.0, 0.5), 0.5);
  QSTGEOM();
  // The half-way torsion may come out as pi or -pi, hence the absolute value.
  EXPECT_NEAR(std::abs(values(current())[5]), kPi, 1e-7);
}

TEST_F(QstGeom, TwoSavedGeometriesStayAndAreWarnedAbout) {
  // The input torsion of 40 degrees matches neither end, so a result equal to r at qstinit 0 shows
  // that the input geometry was replaced.
  const Geo r = peroxide(100.0), p = peroxide(-100.0, 90.0, 0.5), input = peroxide(40.0);
  put(atomtab.xyz, input);
  put(geo23.xyz2, r);
  put(geo23.xyz3, p);
  // Set by hand, because path would clear natom3 and reset nzmat to 1.
  geo23.natom2 = geo23.natom3 = 4;
  optset.nzmat = 2;
  kwextra.qstinit = 0.0;
  QSTGEOM();
  EXPECT_EQ(slot(geo23.xyz2), r);
  EXPECT_EQ(slot(geo23.xyz3), p);
  EXPECT_EQ(optset.nzmat, 2);
  EXPECT_LT(max_diff(current(), r), 1e-7);
  EXPECT_EQ(middle(), (Lines{"", " WARNING: initial geometry from &zmat section will be",
                             "          overwritten with geometry interpolated between",
                             "          reactant and product geometries.", "",
                             " WARNING: interpolated geometry will replace &zmat geometry"}));
}

TEST_F(QstGeom, InputHessianAndWavefunctionAreDropped) {
  const std::string kHess = " **      input-file Hessian cannot be used      **";
  const std::string kGuess = " **    input-file wavefunction cannot be used   **";
  // user lists the keywords to be marked as set by the user; the fields ending in _after are the
  // values expected once QSTGEOM has run.
  struct Case {
    const char* what;
    bool hess, guess;
    int inhess, iguess;
    std::vector<const char*> user;
    int inhess_after, iguess_after;
    Lines middle, log;
  };
  // An inhess of 2 or 3 falls back to 0 and an iguess of 1 becomes 10, each with a warning, but
  // only if the section is present and the user did not set the keyword. A section that leads to
  // no warning still leaves two blank lines in the output; without any section there are none.
  const Case cases[] = {
      {"no section", false, false, 2, 1, {}, 2, 1, {}, {}},
      {"&hess, inhess 2", true, false, 2, 0, {}, 0, 0, {"", kHess, ""},
       {"WARNING: input-file Hessian cannot be used"}},
      {"&hess, inhess 3", true, false, 3, 0, {}, 0, 0, {"", kHess, ""},
       {"WARNING: input-file Hessian cannot be used"}},
      {"&hess, inhess 1", true, false, 1, 0, {}, 1, 0, {"", ""}, {}},
      {"&hess, inhess 2 set by the user", true, false, 2, 0, {"inhess"}, 2, 0, {"", ""}, {}},
      {"&guess, iguess 1", false, true, 0, 1, {}, 0, 10, {"", kGuess, ""},
       {"WARNING: input-file wavefunction cannot be used"}},
      {"&guess, iguess 1 set by the user", false, true, 0, 1, {"iguess"}, 0, 1, {"", ""}, {}},
      {"&guess, iguess 0", false, true, 0, 0, {}, 0, 0, {"", ""}, {}},
      {"both", true, true, 2, 1, {}, 0, 10, {"", kHess, kGuess, ""},
       {"WARNING: input-file Hessian cannot be used", "WARNING: input-file wavefunction cannot be used"}},
      {"both set by the user", true, true, 3, 1, {"iguess", "inhess"}, 3, 1, {"", ""}, {}},
  };
  for (const Case& c : cases) {
    dir_.connect_output();
    dir_.connect_log();
    CLEARKEYHASH();
    for (const char* name : c.user) SETUSRIN(name, int(std::string(name).size()));
    sectcnt.isect(sect::hess) = c.hess ? 1 : 0;
    sectcnt.isect(sect::guess) = c.guess ? 1 : 0;
    optset.inhess = c.inhess;
    gsssrc.iguess = c.iguess;
    path(peroxide(100.0), peroxide(110.0), 0.5);
    QSTGEOM();
    // The section counts are cleared in every case, even where the user's keyword keeps its value.
    EXPECT_EQ(sectcnt.isect(sect::hess), 0) << c.what;
    EXPECT_EQ(sectcnt.isect(sect::guess), 0) << c.what;
    EXPECT_EQ(optset.inhess, c.inhess_after) << c.what;
    EXPECT_EQ(gsssrc.iguess, c.iguess_after) << c.what;
    EXPECT_EQ(middle(), c.middle) << c.what;
    EXPECT_EQ(dir_.lines("log.txt"), c.log) << c.what;
  }
}

TEST_F(QstGeom, PrintLevelThreeListsBothCoordinateTables) {
  kwopts.ip(70) = 3;
  path(peroxide(100.0), peroxide(-100.0), 0.5);
  QSTGEOM();
  const Lines out = dir_.lines();
  // Gives the line count n when the line is absent, so a position below n means it was found.
  const auto at = [&](const std::string& l) { return std::find(out.begin(), out.end(), l) - out.begin(); };
  const auto n = std::ptrdiff_t(out.size());
  EXPECT_LT(at(" QSTGEOM: nzmat,natom,natom2,natom3 =            1           4           4           0"), n);
  const auto interp = at(" ** Initial coordinates (interpolated)"), actual = at(" ** Initial coordinates (actual)");
  ASSERT_LT(interp, n);
  ASSERT_LT(actual, n);
  EXPECT_LT(interp, actual);
  EXPECT_EQ(out[std::size_t(interp + 2)], " Product/reactant geometries - units are hartrees, bohr, and radians:");
}

TEST_F(QstGeom, FatalConditions) {
  struct Case {
    const char* what;
    int nzmat;
    double f;
    Lines msg;
  };
  const Lines kRange = {" The qstinit keyword specifying the initial transition",
                        " state geometry must be between 0.0 (reactant geometry)", " and 1.0 (product geometry)."};
  const Case cases[] = {
      {"no product",
       0,
       0.5,
       {" To do a QST transition-state search you must specify a",
        " product geometry in the &zmat2 and/or &zvar2 section."}},
      {"qstinit below 0", 1, -0.01, kRange},
      {"qstinit above 1", 1, 1.01, kRange},
  };
  for (const Case& c : cases) {
    path(peroxide(100.0), peroxide(-100.0), c.f);
    // Must follow path, which sets nzmat to 1.
    optset.nzmat = c.nzmat;
    EXPECT_EQ(dir_.fatal_message([] { QSTGEOM(); }), c.msg) << c.what;
  }
}

// A product with another atom count than the reactant ends the run before
// anything is interpolated (the coordinates of one refer to atoms the
// other does not have).
TEST_F(QstGeom, ReactantAndProductOfDifferentSizeAreFatal) {
  const Lines msg = {" The reactant and product geometries of a QST search must", " have the same number of atoms."};
  for (int nzmat : {1, 2}) {
    for (int which : {2, 3}) {
      // With one saved geometry slot 3 is not in use, which leaves three combinations: the product
      // against the current molecule, and either of two saved ends being short.
      if (nzmat == 1 && which == 3) continue;
      path(peroxide(100.0), peroxide(-100.0), 0.5);
      optset.nzmat = nzmat;
      if (nzmat == 2) {
        // Fills slot 3 with a copy of slot 2, so the ends differ in nothing but the count lowered
        // below, 3 atoms against 4.
        geo23.natom3 = geo23.natom2;
        for (int i = 1; i <= geo23.natom2; ++i)
          for (int k = 1; k <= 3; ++k) geo23.xyz3(i, k) = geo23.xyz2(i, k);
      }
      (which == 2 ? geo23.natom2 : geo23.natom3) -= 1;
      EXPECT_EQ(dir_.fatal_message([] { QSTGEOM(); }), msg) << nzmat << " " << which;
    }
  }
}

// Two atoms 0.4 bohr apart at both ends (below 0.3 angstrom): the
// interpolated geometry is refused.
TEST_F(QstGeom, UnreasonableInterpolatedGeometryIsFatal) {
  // The torsions do not matter here: H3 is the same in both and H4 is overwritten, so the ends
  // become identical. The interpolated geometry then keeps the H-H distance of 0.4 bohr, about
  // 0.21 angstrom.
  Geo r = peroxide(100.0), p = peroxide(120.0);
  for (Geo* g : {&r, &p}) {
    (*g)[9] = (*g)[6] + 0.4;  // H4 next to H3
    (*g)[10] = (*g)[7];
    (*g)[11] = (*g)[8];
  }
  path(r, p, 0.5);
  EXPECT_EQ(dir_.fatal_message([] { QSTGEOM(); }), (Lines{" The interpolated geometry is physically unreasonable"}));
}

}  // namespace
