// The bond-frame rotation file: unit 61 opened by the work-file set-up, one
// record of 2984 bytes per ordered atom pair at (i - 1) natom + j, holding the
// unit vector from atom j to atom i and the p, d, f and g rotations up to the
// pair's level (zeros above it, zeros throughout on the diagonal); the
// warning of a level above g, nothing without the unit, a failed write
// fatal; and gfortran reading the records by plain direct access.
#include "main/geometry/geom.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "main/basis/basis_rot.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Vec3 = std::array<double, 3>;
using Exps = std::array<int, 3>;

constexpr int kReals = 373;
constexpr std::size_t kBytes = 2984;
using Record = std::array<double, kReals>;

// Slots of a record: first real and size.
struct Slot {
  const char* name;
  int first, n;  // n x n matrix (the vector: n = 3, one column)
  int level;     // pair level from which it is filled
};
constexpr Slot kVecSlot{"v", 0, 3, 0};
constexpr Slot kSlots[] = {{"p", 3, 3, 2}, {"d", 12, 6, 3}, {"f", 48, 10, 4}, {"g", 148, 15, 5}};

class RotFile : public JobTest<> {
 protected:
  static void SetUpTestSuite() { PREPL(); }
  void SetUp() override {
    JobTest::SetUp();
    bfatom = bfatom_blk{};
    molsize.natom = 0;
  }

  // Atoms at xyz (bohr) with their highest shell levels; the unit-vector
  // tables as the distance code leaves them: (i, j) from atom i to atom j,
  // the diagonal never written (zero).
  void molecule(const std::vector<Vec3>& xyz, const std::vector<int>& lmax, int lmaxadd) {
    const int n = int(xyz.size());
    molsize.natom = n;
    for (int i = 1; i <= n; ++i) {
      bfatom.lmaxat(i) = lmax[std::size_t(i - 1)];
      for (int j = 1; j <= n; ++j) {
        const Vec3 d = to(xyz, i, j);
        distmat.unitx(i, j) = d[0];
        distmat.unity(i, j) = d[1];
        distmat.unitz(i, j) = d[2];
      }
    }
    bfatom.lmaxadd = lmaxadd;
  }

  // The unit vector from atom a to atom b (zero for a = b).
  static Vec3 to(const std::vector<Vec3>& xyz, int a, int b) {
    if (a == b) return {0, 0, 0};
    const Vec3& p = xyz[std::size_t(a - 1)];
    const Vec3& q = xyz[std::size_t(b - 1)];
    const Vec3 d = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {d[0] / r, d[1] / r, d[2] / r};
  }

  // The work files as the setup road opens them.
  static void open_work_files() {
    basdim.nfb = 4;
    stripsz.mtrip = 2;
    INITIO();
  }

  // fort.61, record by record.
  std::vector<Record> records() const {
    const std::string bytes = read_file(dir_ / "fort.61");
    EXPECT_EQ(bytes.size() % kBytes, 0u) << bytes.size();
    std::vector<Record> recs(bytes.size() / kBytes);
    for (std::size_t k = 0; k < recs.size(); ++k) std::memcpy(recs[k].data(), bytes.data() + k * kBytes, kBytes);
    return recs;
  }

  Lines out() const { return dir_.lines("out"); }
};

double slot_at(const Record& r, const Slot& s, int i, int j) { return r[std::size_t(s.first + (i - 1) + s.n * (j - 1))]; }

bool all_zero(const Record& r, const Slot& s) {
  const int len = s.first == 0 ? 3 : s.n * s.n;
  for (int k = 0; k < len; ++k)
    if (r[std::size_t(s.first + k)] != 0.0) return false;
  return true;
}

double fact(int k) { return k <= 1 ? 1.0 : k * fact(k - 1); }
double dfact(int k) { return k <= 0 ? 1.0 : (2 * k - 1) * dfact(k - 1); }  // (2k-1)!!

// The components of degree L in the shell order.
std::vector<Exps> components(int L) {
  std::vector<Exps> c;
  for (int t = 1; t <= (L + 1) * (L + 2) / 2; ++t) c.push_back({shtab.lx(t, L + 1) - 1, shtab.ly(t, L + 1) - 1, shtab.lz(t, L + 1) - 1});
  return c;
}

// Checks one off-diagonal record of bond vector u at the given level: the
// vector; p takes u to +z and is orthogonal; the column of z^L in the d, f
// and g slots is (u . x)^L in the normalized components; the slots above the
// level are zero.
void expect_pair_record(const Record& r, const Vec3& u, int level) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(r[std::size_t(k)], u[std::size_t(k)], 1e-15) << "vector " << k;
  const Slot& p = kSlots[0];
  for (int i = 1; i <= 3; ++i) {
    double pu = 0.0;
    for (int j = 1; j <= 3; ++j) pu += slot_at(r, p, i, j) * u[std::size_t(j - 1)];
    EXPECT_NEAR(pu, i == 3 ? 1.0 : 0.0, 1e-14) << "p u, row " << i;
    for (int k = 1; k <= 3; ++k) {
      double dot = 0.0;
      for (int j = 1; j <= 3; ++j) dot += slot_at(r, p, i, j) * slot_at(r, p, k, j);
      EXPECT_NEAR(dot, i == k ? 1.0 : 0.0, 1e-14) << "p p^T " << i << k;
    }
  }
  for (const Slot& s : kSlots) {
    if (level < s.level) {
      EXPECT_TRUE(all_zero(r, s)) << s.name << " slot above level " << level;
      continue;
    }
    const int L = s.level - 1;
    if (L < 2) continue;
    const std::vector<Exps> comps = components(L);
    int col = 0;
    for (std::size_t k = 0; k < comps.size(); ++k)
      if (comps[k] == Exps{0, 0, L}) col = int(k) + 1;
    for (int k = 1; k <= s.n; ++k) {
      const Exps e = comps[std::size_t(k - 1)];
      const double norm = std::sqrt(dfact(L) / (dfact(e[0]) * dfact(e[1]) * dfact(e[2])));
      const double want = fact(L) / (fact(e[0]) * fact(e[1]) * fact(e[2])) * std::pow(u[0], e[0]) *
                          std::pow(u[1], e[1]) * std::pow(u[2], e[2]) / norm;
      EXPECT_NEAR(slot_at(r, s, k, col), want, 1e-14) << s.name << " row " << k;
    }
  }
}

// ---------------------------------------------------------------------------

TEST_F(RotFile, DiatomicWithPFunctions) {
  const std::vector<Vec3> xyz = {{0, 0, 0}, {1, 2, 2}};
  molecule(xyz, {2, 2}, 0);
  open_work_files();
  ROTWRT();
  EXPECT_EQ(fs::file_size(dir_ / "fort.61"), 4 * kBytes);
  const std::vector<Record> r = records();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], Record{});
  EXPECT_EQ(r[3], Record{});
  // Record (1,2): the unit vector from atom 2 to atom 1.
  const double t = 1.0 / 3.0;
  EXPECT_NEAR(r[1][0], -t, 1e-15);
  EXPECT_NEAR(r[1][1], -2 * t, 1e-15);
  EXPECT_NEAR(r[1][2], -2 * t, 1e-15);
  expect_pair_record(r[1], {-t, -2 * t, -2 * t}, 2);
  expect_pair_record(r[2], {t, 2 * t, 2 * t}, 2);
  EXPECT_EQ(out(), Lines{});
}

TEST_F(RotFile, RecordsHoldWhatTheRotationRoutinesLeave) {
  const std::vector<Vec3> xyz = {{0.3, -0.4, 1.2}, {1.5, 0.8, -0.6}};
  molecule(xyz, {3, 2}, 2);
  open_work_files();
  ROTWRT();
  const std::vector<Record> r = records();
  ASSERT_EQ(r.size(), 4u);
  Record want{};
  const Vec3 u = to(xyz, 2, 1);
  want[0] = distmat.unitx(2, 1);
  want[1] = distmat.unity(2, 1);
  want[2] = distmat.unitz(2, 1);
  SETPROT1(want.data(), want.data() + 3, 0);
  SETDROT1(want.data() + 3, want.data() + 12, 0);
  SETFROT1(want.data() + 3, want.data() + 48, 0);
  SETGROT1(want.data() + 3, want.data() + 148, 0);
  EXPECT_EQ(r[1], want);
  expect_pair_record(r[1], u, 5);
}

TEST_F(RotFile, PairLevelsFillTheSlots) {
  // Level: the larger highest shell level of the two atoms plus the
  // derivative levels, at least 2.
  struct Case {
    int l1, l2, add, level;
  };
  const Case cases[] = {{1, 1, 0, 2}, {2, 1, 0, 2}, {1, 3, 0, 3}, {3, 1, 1, 4}, {2, 2, 2, 4},
                        {4, 5, 0, 5}, {3, 2, 2, 5}, {1, 1, 3, 4}};
  const std::vector<Vec3> xyz = {{0.5, -1, 0.25}, {-1, 0.75, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lmaxat " << c.l1 << " " << c.l2 << " lmaxadd " << c.add);
    fio::close(punit::iodfrot);
    fs::remove(dir_ / "fort.61");
    molecule(xyz, {c.l1, c.l2}, c.add);
    open_work_files();
    ROTWRT();
    const std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], Record{});
    EXPECT_EQ(r[3], Record{});
    expect_pair_record(r[1], to(xyz, 2, 1), c.level);
    expect_pair_record(r[2], to(xyz, 1, 2), c.level);
  }
  EXPECT_EQ(out(), Lines{});
}

TEST_F(RotFile, RecordNumbersRunOverOrderedPairs) {
  // Three atoms of levels s, p, d: pair levels 2, 3 and 3; a pair of level 2
  // after one of level 3 gets zeros in its d slot again.
  const std::vector<Vec3> xyz = {{0, 0, 0}, {0, 0, 1.5}, {2, -1, 0.5}};
  molecule(xyz, {1, 2, 3}, 0);
  open_work_files();
  ROTWRT();
  const std::vector<Record> r = records();
  ASSERT_EQ(r.size(), 9u);
  const int level[3][3] = {{1, 2, 3}, {2, 1, 3}, {3, 3, 1}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      SCOPED_TRACE(::testing::Message() << "pair " << i << " " << j);
      const Record& rec = r[std::size_t((i - 1) * 3 + j - 1)];
      if (i == j) {
        EXPECT_EQ(rec, Record{});
      } else {
        expect_pair_record(rec, to(xyz, j, i), level[i - 1][j - 1]);
      }
    }
  }
  // Atom 2 lies on +z from atom 1: record (2,1) holds (0, 0, 1) and p = 1.
  const Record& r21 = r[3];
  EXPECT_EQ((Vec3{r21[0], r21[1], r21[2]}), (Vec3{0, 0, 1}));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(slot_at(r21, kSlots[0], i, j), i == j ? 1.0 : 0.0);
}

TEST_F(RotFile, OneAtomGivesOneZeroRecord) {
  molecule({{1, 2, 3}}, {5}, 2);
  open_work_files();
  ROTWRT();
  EXPECT_EQ(fs::file_size(dir_ / "fort.61"), kBytes);
  EXPECT_EQ(records(), std::vector<Record>{Record{}});
  EXPECT_EQ(out(), Lines{});
}

TEST_F(RotFile, LevelAboveGWarnsAndWritesUpToG) {
  const std::vector<Vec3> xyz = {{0, 0, 0}, {0.3, -2, 1}};
  molecule(xyz, {5, 3}, 1);
  open_work_files();
  ROTWRT();
  EXPECT_EQ(out(), (Lines{"  Attempt to use too high angular momentum", "  in diatomic frame.  Set mframe=1",
                          "  atoms:            1           2   L:            6",
                          "  Attempt to use too high angular momentum", "  in diatomic frame.  Set mframe=1",
                          "  atoms:            2           1   L:            6"}));
  const std::vector<Record> r = records();
  ASSERT_EQ(r.size(), 4u);
  expect_pair_record(r[1], to(xyz, 2, 1), 5);
  expect_pair_record(r[2], to(xyz, 1, 2), 5);
  EXPECT_EQ(r[0], Record{});
}

TEST_F(RotFile, NothingWithoutTheUnit) {
  // A job without basis functions: the work files were never opened.
  molecule({{0, 0, 0}, {0, 0, 1}}, {2, 2}, 0);
  ASSERT_FALSE(fio::is_open(punit::iodfrot));
  ROTWRT();
  EXPECT_FALSE(fio::is_open(punit::iodfrot));
  EXPECT_FALSE(fs::exists(dir_ / "fort.61"));
  EXPECT_EQ(out(), Lines{});
}

TEST_F(RotFile, FailedWriteIsFatal) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  molecule({{0, 0, 0}, {0, 0, 1}}, {2, 2}, 0);
  fio::open(punit::iodfrot, fio::OpenSpec{"/dev/full", fio::Form::Unformatted, fio::Access::Direct,
                                          fio::Status::Unknown, fio::Position::AsIs, 746});
  EXPECT_EQ(dir_.fatal_message([] { ROTWRT(); }), Lines{" Error writing to unit 61 in subr rotwrt"});
}

TEST_F(RotFile, GfortranReadsTheRecords) {
  const fs::path oracle = bin_dir() / "rotwrt_oracle";
  ASSERT_TRUE(fs::exists(oracle)) << oracle;
  const std::vector<Vec3> xyz = {{0.3, -0.4, 1.2}, {1.5, 0.8, -0.6}};
  molecule(xyz, {3, 2}, 2);
  open_work_files();
  ROTWRT();
  fio::close(punit::iodfrot);
  const std::vector<Record> raw = records();
  ASSERT_EQ(raw.size(), 4u);
  ASSERT_EQ(std::system(("echo 4 | " + oracle.string() + " > oracle.out").c_str()), 0);
  const Lines got = read_lines(dir_ / "oracle.out");
  ASSERT_EQ(got.size(), 4u * kReals + 1);
  EXPECT_EQ(got.back(), "end");
  // gfortran's values, by record and place.
  std::vector<Record> seen(4);
  std::size_t line = 0;
  for (int irec = 1; irec <= 4; ++irec) {
    int k = 0;
    for (const Slot& s : {kVecSlot, kSlots[0], kSlots[1], kSlots[2], kSlots[3]}) {
      const int ncol = s.first == 0 ? 1 : s.n;
      for (int j = 1; j <= ncol; ++j) {
        for (int i = 1; i <= s.n; ++i, ++k, ++line) {
          std::istringstream is(got[line]);
          int rec = 0, ii = 0, jj = 0;
          std::string item, hex;
          is >> rec >> item >> ii >> jj >> hex;
          ASSERT_EQ(rec, irec) << got[line];
          ASSERT_EQ(item, s.name) << got[line];
          ASSERT_EQ(ii, i) << got[line];
          ASSERT_EQ(jj, j) << got[line];
          const std::uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
          std::memcpy(&seen[std::size_t(irec - 1)][std::size_t(k)], &bits, 8);
        }
      }
    }
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(seen[std::size_t(k)], raw[std::size_t(k)]) << "record " << k + 1;
  EXPECT_EQ(seen[0], Record{});
  EXPECT_EQ(seen[3], Record{});
  const Vec3 u12 = to(xyz, 2, 1), u21 = to(xyz, 1, 2);
  expect_pair_record(seen[1], u12, 5);
  expect_pair_record(seen[2], u21, 5);
  // Row 3 of the p rotation as gfortran indexes it is the bond direction.
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(slot_at(seen[1], kSlots[0], 3, j), u12[std::size_t(j - 1)], 1e-15);
}

}  // namespace
