// The closure's two shortcuts give what the plain procedure gives: the
// lookup of products by centre maps fills the multiplication table as the
// matrix lookup of nextproduct does, and the map the closure expects of a
// new product is the one the full operation test finds. Checked on every
// reference molecule (tests/fixtures/pointgroup/molecules.txt), as built and
// after a random rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pointgroup/pg.hpp"
#include "tests/support/refmolecules.hpp"

namespace {

struct Molecule {
  std::string name;
  std::vector<int> type;
  std::vector<double> xyz;
};

const std::vector<Molecule>& molecules() {
  static const std::vector<Molecule> all = [] {
    std::vector<Molecule> v;
    for (const RefMolecule& r : reference_molecules()) {
      Molecule m{r.name, {}, {}};
      for (const RefCentre& c : r.centres) {
        m.type.push_back(c.type);
        m.xyz.insert(m.xyz.end(), c.x.begin(), c.x.end());
      }
      v.push_back(m);
    }
    return v;
  }();
  return all;
}

std::vector<double> rotated(const std::vector<double>& xyz, unsigned seed) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> d;
  double q[4] = {d(g), d(g), d(g), d(g)};
  const double s = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& c : q) c /= s;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                       2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                       2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
  std::vector<double> out(xyz.size());
  for (std::size_t i = 0; i < xyz.size(); i += 3)
    for (int a = 0; a < 3; ++a)
      out[i + a] = r[3 * a] * xyz[i] + r[3 * a + 1] * xyz[i + 1] + r[3 * a + 2] * xyz[i + 2];
  return out;
}

class ClosureLookup : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { pg::release_all(); }

  void check(const std::vector<double>& xyz) {
    const Molecule& m = molecules()[GetParam()];
    const int n = int(m.type.size());
    std::vector<int> number(n);
    for (int i = 0; i < n; ++i) number[i] = i + 1;
    ASSERT_EQ(pg::set_centres(n, xyz.data(), m.type.data(), number.data()), 1);
    pg::reset_search(true);
    pg::Name16 name{};
    ASSERT_EQ(pg::findgroup(name, 4), 1);
    const int nops = pg::nops;
    ASSERT_GE(pg::mlt_dim, nops);
    // Every map as the full test finds it.
    for (int k = 0; k < nops; ++k) {
      ASSERT_EQ(pg::testop(pg::oplist[k].mat), 1) << "operation " << k;
      for (int j = 0; j < n; ++j) EXPECT_EQ(pg::testop_map()[j], pg::oplist[k].map[j]) << k << " " << j;
    }
    // The table as the matrix lookup fills it.
    std::vector<int> closed(std::size_t(nops) * nops);
    for (int a = 0; a < nops; ++a)
      for (int b = 0; b < nops; ++b) {
        closed[std::size_t(a) * nops + b] = pg::mlttbl[a][b];
        pg::mlttbl[a][b] = pg::kUnknown;
      }
    pg::Mat3 prod;
    ASSERT_EQ(pg::nextproduct(0, nops, prod), 0) << "a product outside the list";
    for (int a = 0; a < nops; ++a)
      for (int b = 0; b < nops; ++b)
        ASSERT_EQ(int(pg::mlttbl[a][b]), closed[std::size_t(a) * nops + b]) << name.data() << " " << a << " x " << b;
  }
};

TEST_P(ClosureLookup, AsBuilt) { check(molecules()[GetParam()].xyz); }
TEST_P(ClosureLookup, Rotated) { check(rotated(molecules()[GetParam()].xyz, 7u + unsigned(GetParam()))); }

INSTANTIATE_TEST_SUITE_P(Molecules, ClosureLookup, ::testing::Range(0, int(molecules().size())),
                         [](const auto& info) { return molecules()[info.param].name; });

}  // namespace
