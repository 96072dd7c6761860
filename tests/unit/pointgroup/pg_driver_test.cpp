// The library's entry and driver: reading symtry.xyz (every field present or
// the pass fails with its line number), the environment switches and their
// console lines, the verbose prints, and whole runs on small molecules whose
// result files are checked against group theory: every written operation is
// an orthogonal matrix of the stated kind, order and power that maps the
// written molecule onto itself, the operations close into a group, the
// dimensions satisfy sum d^2 = |G| and the character rows are orthogonal.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pointgroup/pg.hpp"
#include "pointgroup/salc.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

using namespace pg_testing;

// ---------------------------------------------------------------------------
// The exchange files in memory: symtry.xyz served from g_files.xyz,
// symtry.lis collected in g_files.lis.

using FakeFiles = MemFiles;
// The name is a reference to the shared mem_files, so assigning FakeFiles{} to it resets that one
// object in place, with its input, its collected text and its open counters.
FakeFiles& g_files = mem_files;

using Atom = CentreSpec;

// ---------------------------------------------------------------------------
// symtry.lis read back.

struct LisOp {
  // The sense is +1 for a rotation and -1 for an improper operation; check_group compares it with
  // the determinant of the matrix. The angles below are in radians, since they go straight into
  // sin and cos.
  int order = 0, power = 0, sense = 0;
  double theta = 0, phi = 0;
  std::string name;
  // Row by row: element (i, j) sits at 3 * i + j.
  std::array<double, 9> mat{};
};
struct LisRow {
  std::string name;
  // Only rows whose flag is 1 take part in the orthogonality test of check_group.
  int flag = 0;
  std::vector<double> values;
};
struct Lis {
  std::string title, group;
  std::vector<std::array<double, 4>> centres;  // number, x, y, z
  std::vector<LisOp> ops;
  std::vector<int> dims;
  std::vector<LisRow> rows;
};

// A newline at the end of the text adds no empty last line, and an empty text gives no lines at
// all. The row loop of parse_lis relies on this to stop at the true end.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Gives an empty string for a blank line. Where the result goes to std::stoi, that throws and so
// ends the test as failed.
std::string last_word(const std::string& line) {
  std::istringstream in(line);
  std::string w, last;
  while (in >> w) last = w;
  return last;
}

// Parses the file; a layout fault is a test failure.
std::optional<Lis> parse_lis(const std::string& text) {
  std::vector<std::string> lines = split_lines(text);
  std::size_t at = 0;
  // Past the end this records a failure and hands back an empty line, so the parser never indexes
  // out of range. A numeric field taken from that empty line then throws in std::stoi.
  auto line = [&]() -> std::string {
    if (at >= lines.size()) {
      ADD_FAILURE() << "symtry.lis ends early";
      return "";
    }
    return lines[at++];
  };
  // Free-format values over as many lines as they take.
  auto values = [&](std::size_t n) {
    std::vector<double> v;
    // Values are taken by whole lines and the next item starts on a fresh line. A line holding
    // more numbers than are still wanted pushes the count above n and fails the check below, and
    // with n = 0 no line is consumed.
    while (v.size() < n && at < lines.size()) {
      std::istringstream in(lines[at++]);
      double d;
      while (in >> d) v.push_back(d);
    }
    // This check doesn't stop the parse, so the vector may come back short and callers must look
    // at its size before indexing. By now the index has moved past the lines read, so it equals
    // the 1-based number of the last one.
    EXPECT_EQ(v.size(), n) << "values before line " << at;
    return v;
  };
  Lis lis;
  lis.title = line();
  int ncentre = std::stoi(line());
  for (int i = 0; i < ncentre; ++i) {
    std::istringstream in(line());
    std::array<double, 4> c{};
    in >> c[0] >> c[1] >> c[2] >> c[3];
    lis.centres.push_back(c);
  }
  std::string head = line();
  // With start position 0, rfind can match only at the very beginning, which makes this a prefix
  // test. The group name is then the last word of the same line.
  if (head.rfind("Symmetry Information for Point Group ", 0) != 0) {
    ADD_FAILURE() << "group line: " << head;
    return std::nullopt;
  }
  lis.group = last_word(head);
  int nops = std::stoi(last_word(line()));
  for (int k = 0; k < nops; ++k) {
    std::string l = line();
    // The layout is fixed: three integers of width 5 fill columns 0 to 14, two reals of width 20
    // fill 15 to 54, two blanks follow, and the name starts at 57. A line of 58 characters is thus
    // the shortest that holds a name, and the check keeps the substr calls below in range.
    if (l.size() < 58) {
      ADD_FAILURE() << "operation line: " << l;
      return std::nullopt;
    }
    LisOp op;
    op.order = std::stoi(l.substr(0, 5));
    op.power = std::stoi(l.substr(5, 5));
    op.sense = std::stoi(l.substr(10, 5));
    op.theta = std::stod(l.substr(15, 20));
    op.phi = std::stod(l.substr(35, 20));
    EXPECT_EQ(l.substr(55, 2), "  ");
    op.name = l.substr(57);
    // The matrix starts on the line after the operation line. The loop is bounded by both sizes,
    // so a short matrix leaves zeros instead of reading beyond the vector.
    std::vector<double> m = values(9);
    for (std::size_t i = 0; i < 9 && i < m.size(); ++i) op.mat[i] = m[i];
    lis.ops.push_back(op);
  }
  int nirr = std::stoi(last_word(line()));
  // The dimensions share the free-format reader, which yields doubles, hence the conversion back
  // to int.
  for (double d : values(std::size_t(nirr))) lis.dims.push_back(int(d));
  // The blank at the end belongs to the expected heading.
  EXPECT_EQ(line(), "Character Table ");
  // No row count is read; rows are taken until the text runs out. Each is a line with name and
  // flag, followed by one value per operation, so a stray blank line at the end would turn into a
  // nameless row and fail on its value count.
  while (at < lines.size()) {
    std::istringstream in(line());
    LisRow row;
    in >> row.name >> row.flag;
    row.values = values(std::size_t(nops));
    lis.rows.push_back(row);
  }
  return lis;
}

// ---------------------------------------------------------------------------
// Group-theory checks of a result.

using M3 = std::array<double, 9>;

// types: the equivalence type of each written centre, in file order.
void check_group(const Lis& lis, const std::vector<int>& types) {
  // The ASSERT macros in here return from this function only. The calling test carries on after a
  // fatal failure, so callers check for themselves the sizes they index with.
  const std::size_t n = lis.ops.size();
  ASSERT_GT(n, 0u);
  ASSERT_EQ(lis.centres.size(), types.size());
  // The identity has to come first because the row check further down reads values[0] as the entry
  // at E.
  EXPECT_EQ(lis.ops[0].name, "E");
  for (const LisOp& op : lis.ops) {
    SCOPED_TRACE(op.name);
    // The transpose of the matrix. For an orthogonal matrix it is the inverse, so the product must
    // be the unit matrix.
    M3 t{op.mat[0], op.mat[3], op.mat[6], op.mat[1], op.mat[4], op.mat[7], op.mat[2], op.mat[5], op.mat[8]};
    EXPECT_LT(max_diff(mul(op.mat, t), M3{1, 0, 0, 0, 1, 0, 0, 0, 1}), 1e-9) << "orthogonal";
    EXPECT_NEAR(det(op.mat), double(op.sense), 1e-9);
    // The order divides the angle below, so zero has to be ruled out first. Worked traces: C3
    // gives 1 + 2 cos 120° = 0, a mirror (sense -1, order 1) gives -1 + 2 = 1, and the inversion
    // (sense -1, order 2) gives -1 - 2 = -3.
    ASSERT_GE(op.order, 1);
    // A rotation by 2 pi k/n about an axis has the trace 1 + 2 cos; the
    // improper one -1 + 2 cos.
    EXPECT_NEAR(op.mat[0] + op.mat[4] + op.mat[8],
                double(op.sense) + 2 * std::cos(2 * kPi * op.power / op.order), 1e-9);
    // The identity and the inversion treat all directions alike, so their stored angles mean
    // nothing and are not checked. A mirror has order 1 with sense -1 and does go through the axis
    // test, its axis being the plane normal.
    bool axis_free = (op.order == 1 && op.sense == 1) || (op.order == 2 && op.sense == -1);
    if (!axis_free) {
      // Unit vector along the stated axis. A rotation leaves it unchanged and an improper
      // operation reverses it, so each component must come back multiplied by the sense; a mirror,
      // for example, flips its own normal.
      double u[3] = {std::sin(op.theta) * std::cos(op.phi), std::sin(op.theta) * std::sin(op.phi),
                     std::cos(op.theta)};
      for (int i = 0; i < 3; ++i) {
        double mu = op.mat[3 * i] * u[0] + op.mat[3 * i + 1] * u[1] + op.mat[3 * i + 2] * u[2];
        EXPECT_NEAR(mu, op.sense * u[i], 1e-9) << "axis component " << i;
      }
    }
    // The operation carries every centre onto a centre of its type.
    for (std::size_t a = 0; a < lis.centres.size(); ++a) {
      // Element 0 of a centre is its number, so the coordinates are elements 1 to 3.
      const auto& c = lis.centres[a];
      double y[3];
      for (int i = 0; i < 3; ++i) y[i] = op.mat[3 * i] * c[1] + op.mat[3 * i + 1] * c[2] + op.mat[3 * i + 2] * c[3];
      bool found = false;
      // The loop stops at the first hit, so a later centre can't overwrite found with false.
      for (std::size_t b = 0; b < lis.centres.size() && !found; ++b) {
        const auto& d = lis.centres[b];
        double r2 = (y[0] - d[1]) * (y[0] - d[1]) + (y[1] - d[2]) * (y[1] - d[2]) + (y[2] - d[3]) * (y[2] - d[3]);
        // The bound applies to the squared distance, so 1e-12 allows a miss of 1e-6 in length.
        // Comparing the types keeps an atom from being accepted on the place of a different kind.
        found = types[a] == types[b] && r2 < 1e-12;
      }
      EXPECT_TRUE(found) << "centre " << a + 1;
    }
  }
  // Closure.
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b) {
      // The product of each ordered pair has to be in the list again. For a finite set of
      // invertible matrices this is enough to make a group, as the inverses then follow from the
      // powers.
      M3 p = mul(lis.ops[a].mat, lis.ops[b].mat);
      bool found = false;
      for (std::size_t c = 0; c < n && !found; ++c) found = max_diff(p, lis.ops[c].mat) < 1e-9;
      EXPECT_TRUE(found) << lis.ops[a].name << " x " << lis.ops[b].name;
    }
  // Representations: sum of squared dimensions = order; one component row
  // per dimension, each one-dimensional (1 at E); the first is totally
  // symmetric; different rows are orthogonal over the operations.
  int squares = 0, total = 0;
  for (int d : lis.dims) {
    squares += d * d;
    total += d;
  }
  // For C3v the dimensions 1, 1, 2 give 1 + 1 + 4 = 6 operations. The ten of D4h must be eight
  // ones and two twos: 8 + 8 = 16.
  EXPECT_EQ(std::size_t(squares), n);
  // A two-dimensional representation contributes two component rows, so C3v with dimensions 1, 1,
  // 2 has four rows. The loops below index the rows and their values and depend on these fatal
  // checks.
  ASSERT_EQ(lis.rows.size(), std::size_t(total));
  for (const LisRow& r : lis.rows) {
    ASSERT_EQ(r.values.size(), n) << r.name;
    EXPECT_NEAR(r.values[0], 1.0, 1e-9) << r.name;
  }
  for (double v : lis.rows[0].values) EXPECT_NEAR(v, 1.0, 1e-12);
  for (std::size_t r = 0; r < lis.rows.size(); ++r)
    for (std::size_t s = r + 1; s < lis.rows.size(); ++s) {
      // Rows with another flag are left out of the orthogonality check. For C3v, A1 against A2
      // sums to 1 + 1 + 1 - 1 - 1 - 1 = 0 over the identity, the two C3 and the three mirrors.
      if (lis.rows[r].flag != 1 || lis.rows[s].flag != 1) continue;
      double dot = 0;
      for (std::size_t g = 0; g < n; ++g) dot += lis.rows[r].values[g] * lis.rows[s].values[g];
      EXPECT_NEAR(dot, 0.0, 1e-9) << lis.rows[r].name << " . " << lis.rows[s].name;
    }
}

// Starts at element 1 because element 0 holds the centre number. The overload below does the same
// for input atoms, so lengths before and after a run can be compared.
double dist(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  return std::sqrt((a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]) + (a[3] - b[3]) * (a[3] - b[3]));
}
double dist(const Atom& a, const Atom& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A rotation that lines no symmetry element up with an axis.
std::vector<Atom> turned(std::vector<Atom> atoms) {
  // Angles in radians about x, y and z. The combined matrix is a proper rotation, so bond lengths
  // and handedness stay as they were; the atoms are taken by value and the caller's list is not
  // touched.
  const double a = 0.7, b = -0.4, c = 1.1;
  M3 rx{1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
  M3 ry{std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)};
  M3 rz{std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1};
  M3 r = mul(rz, mul(ry, rx));
  for (Atom& at : atoms) {
    // The old coordinates are copied first, since each new component needs all three of them.
    double x = at.x, y = at.y, z = at.z;
    at.x = r[0] * x + r[1] * y + r[2] * z;
    at.y = r[3] * x + r[4] * y + r[5] * z;
    at.z = r[6] * x + r[7] * y + r[8] * z;
  }
  return atoms;
}

// Water with its C2 axis along z, in the xz plane; ammonia with its C3 axis
// along z (bohr, about the centre of mass).
const std::vector<Atom> kWater = {{1, 1, 0.0, 0.0, -0.1243}, {2, 2, 1.4305, 0.0, 0.9865}, {2, 3, -1.4305, 0.0, 0.9865}};
// The three outer atoms start at 90° and follow at 210° and 330°, so the first lies on +y, at (0,
// 1.7717, -0.5926), and their x and y sums vanish. They share type 2 and are numbered 2 to 4.
std::vector<Atom> ammonia() {
  std::vector<Atom> a = {{1, 1, 0.0, 0.0, 0.1280}};
  for (int k = 0; k < 3; ++k) {
    double t = kPi / 2 + k * 2 * kPi / 3;
    a.push_back({2, 2 + k, 1.7717 * std::cos(t), 1.7717 * std::sin(t), -0.5926});
  }
  return a;
}

// SetUp and TearDown both walk this list, and saved_env_ holds its entries in the same order.
constexpr const auto& kSwitches = kSalcSwitches;

// Isolates each test from process-wide state: the environment switches, the library's file entries
// and the pg globals. SetUp saves and clears the switches and installs the in-memory files;
// TearDown puts the saved ones back and empties the pg state, which some tests fill by hand.
class DriverTest : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest<>::SetUp();
    // All switches are cleared, so one that happens to be set in the shell running the tests can't
    // change the expected text.
    for (const char* name : kSwitches) {
      const char* v = std::getenv(name);
      // The value is copied because the pointer from getenv may not outlive the unsetenv that
      // follows. An unset variable is kept apart from an empty one, since an empty switch still
      // counts as set.
      saved_env_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(name);
    }
    // What comes back are the entries in force before, which TearDown reinstalls.
    saved_ = use_mem_files();
  }
  void TearDown() override {
    salc_set_entries(saved_);
    pg::release_all();
    // A count of zero drops the centres that a test set by hand, so the next test doesn't start
    // with a molecule.
    pg::set_centres(0, nullptr, nullptr, nullptr);
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
      if (saved_env_[i])
        ::setenv(kSwitches[i], saved_env_[i]->c_str(), 1);
      else
        ::unsetenv(kSwitches[i]);
    }
  }

  static void set_switches(const std::vector<const char*>& names) {
    // The last argument makes setenv replace a value that is already there.
    for (const char* n : names) ::setenv(n, "", 1);  // only the presence counts
  }

  // One library run; returns the console text.
  static std::string run(const std::vector<std::string>& xyz) {
    // Only the input is replaced here. A test that counts file openings or expects no output after
    // an earlier run has to assign a new FakeFiles first.
    g_files.xyz = xyz;
    // Google Test allows one stdout capture at a time, so it must be ended here before the next
    // run, or a print test, starts its own.
    testing::internal::CaptureStdout();
    salcmain();
    return testing::internal::GetCapturedStdout();
  }

  // Messages in this file are separate from the captured console: the fatal line and the
  // class-count report go here, while the verbose prints go to stdout.
  std::vector<std::string> out_lines() { return dir_.lines("out"); }

  salc_entries saved_;
  std::vector<std::optional<std::string>> saved_env_;
};

// ---------------------------------------------------------------------------
// Reading symtry.xyz

// A line without all its fields fails the pass with its line number, before
// anything is searched or written.
TEST_F(DriverTest, FailsOnALineWithoutAllItsFields) {
  // A faultless centre line, so that each case below has a single fault and the reported line
  // number can only come from that one.
  const std::string ok = "        1        1    0.0000000000000000    0.0000000000000000    0.0000000000000000";
  struct Case {
    std::vector<std::string> xyz;
    int line;
  };
  const std::vector<Case> cases = {
      {{""}, 1},
      {{"   xx    0    1"}, 1},
      {{"   -2    0    1"}, 1},
      {{"  2.5    0    1", ok, ok}, 1},
      {{"    2    0    1", ok, "        1        2    0.0000000000000000    1.0000000000000000"}, 3},
      {{"    2    0    1", "        1        x    0.0    0.0    0.0", ok}, 2},
      {{"    2    0    1", "      1.5        1    0.0    0.0    0.0", ok}, 2},
      {{"    2    0    1", "        1        1    0.0    0.0    1.0e", ok}, 2},
      {{"    2    0    1", "        1        1    0.0    0.0    nan", ok}, 2},
      {{"    2    0    1", "        1        1    0.0    0.0x   0.0", ok}, 2},
      {{"    2    0    1", "        1        1    0.0    .      0.0", ok}, 2},
      {{"    3    0    1", ok, ok}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xyz[0] + " / line " + std::to_string(c.line));
    // The check below expects exactly one line in the out file, so each case needs its own, and
    // the open counters are reset for the same reason.
    dir_.connect_output();
    g_files = FakeFiles{};
    std::string console = run(c.xyz);
    EXPECT_EQ(out_lines(), std::vector<std::string>{"Fatal error in salcmain: bad line " + std::to_string(c.line) +
                                                    " of symtry.xyz"});
    EXPECT_EQ(console, "");
    // The input was opened once and the result file not at all, so a bad line can't leave a
    // half-written result.
    EXPECT_EQ(g_files.xyz_opened, 1);
    EXPECT_EQ(g_files.lis_opened, 0);
    EXPECT_EQ(g_files.lis, "");
    EXPECT_EQ(pg::ncenter, 0);
  }
}

// Integers and decimal reals in any blank-separated layout, with d or e
// exponents; the verbose molecule print shows what was read.
TEST_F(DriverTest, ReadsTheCentresInFreeLayout) {
  set_switches({"SALC_VERBOSE"});
  // The first line holds the count alone. The centre lines mix blanks and tabs, a plus sign,
  // numbers with a bare leading or trailing point, and both exponent letters: 0.5D+00 reads as
  // 0.5, 2.5d1 as 25. The sign of -0 survives into the print.
  std::string console = run({"3", "1 1 0.5D+00 -2. .25", "\t2  2  +1.5e1 0 -0", "0 -3 1E-3 2.5d1 -1.25"});
  const std::string geometry =
      "\n\tMolecule geometry information (Angstrom):\n\n"
      "Center\t\tUnique\t\tx\t\ty\t\tz\n"
      "________\t________\t__________\t__________\t__________\n"
      "atom-1  \t1       \t0.50000000      -2.00000000     0.25000000\n"
      "atom-2  \t2       \t15.00000000     0.00000000      -0.00000000\n"
      "atom-3  \t0       \t0.00100000      25.00000000     -1.25000000\n"
      "\n";
  EXPECT_NE(console.find(geometry), std::string::npos) << console;
}

// Line 1: the orientation switch is 1 and the pass number 0 when missing;
// SALC_MULL clears the switch whatever the file says.
TEST_F(DriverTest, KeepsThePresetsOfMissingFirstLineFields) {
  struct Case {
    const char* line1;
    bool mull;
    const char* nomull;
  };
  // The second field acts as a flag: 0 gives False, while 1, 7 or a missing field gives True. The
  // last case has 1 in the file and still gives False because of SALC_MULL.
  const Case cases[] = {
      {"    4", false, "True"},      {"    4    0", false, "False"},  {"    4    1    1", false, "True"},
      {"    4    7    0", false, "True"}, {"    4    1    1", true, "False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    ::unsetenv("SALC_MULL");
    set_switches({"SALC_VERBOSE"});
    if (c.mull) set_switches({"SALC_MULL"});
    std::vector<std::string> xyz = xyz_lines(ammonia(), 0, 0);
    // Replaces the generated first line; the count in each case stays 4 to match the four atoms
    // that follow.
    xyz[0] = c.line1;
    std::string console = run(xyz);
    const std::string head = std::string("\tdosymgeo = True\n\tdosymops = True\n\tdoalign = True\n\tnomull = ") +
                             c.nomull + "\n\t\n\t|r| tolerance = 1e-06\n\tangle tolerance = 1e-05\n\tsmall = 1e-06\n\t\n";
    // Only the start of the console is compared, so the later verbose prints don't matter here.
    EXPECT_EQ(console.substr(0, head.size()), head);
  }
}

// ---------------------------------------------------------------------------
// The verbose prints on states filled by hand

TEST_F(DriverTest, PrintsTheMolecule) {
  // The third z, 1e-9, is below the eight printed decimals and must appear as 0.00000000.
  const double xyz[] = {0, 0, -0.125, 0, 1.5, 1.0, 0.25, -2.5, 1e-9};
  const int type[] = {1, 2, 0}, number[] = {1, 2, -3};
  ASSERT_EQ(pg::set_centres(3, xyz, type, number), 1);
  // The third centre, with type 0 and a negative number, is printed but not counted as real.
  EXPECT_EQ(pg::nreal, 2);
  testing::internal::CaptureStdout();
  pg::printgeom();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n"
            "\tMolecule geometry information (Angstrom):\n"
            "\n"
            "Center\t\tUnique\t\tx\t\ty\t\tz\n"
            "________\t________\t__________\t__________\t__________\n"
            "atom-1  \t1       \t0.00000000      0.00000000      -0.12500000\n"
            "atom-2  \t2       \t0.00000000      1.50000000      1.00000000\n"
            "atom-3  \t0       \t0.25000000      -2.50000000     0.00000000\n"
            "\n");
}

void fill_table(const std::vector<std::string>& cls, const std::vector<std::string>& irr,
                const std::vector<std::vector<pg::cplx>>& tab) {
  // The rows are the representations and the columns the classes. The callers pass lists of equal
  // length, so the one count set here fits both directions.
  pg::nirrep = int(cls.size());
  ASSERT_EQ(pg::newvector(pg::tclassname, cls.size()), 1);
  ASSERT_EQ(pg::newvector(pg::irrepname, irr.size()), 1);
  ASSERT_EQ(pg::newtable(pg::chartab, irr.size(), cls.size()), 1);
  for (std::size_t c = 0; c < cls.size(); ++c) pg::set_name(pg::tclassname[c], cls[c]);
  for (std::size_t r = 0; r < irr.size(); ++r) {
    pg::set_name(pg::irrepname[r], irr[r]);
    for (std::size_t c = 0; c < cls.size(); ++c) pg::chartab[r][c] = tab[r][c];
  }
}

// Complex rows get their imaginary line; the columns come in blocks of 8 and
// an imaginary line appears only in a block where the row has one.
TEST_F(DriverTest, PrintsTheCharacterTable) {
  // The cube root of unity, exp(2 pi i / 3), and its conjugate. Both rows that use them must get
  // an imaginary line, with the signs of the second and third column exchanged between the two
  // rows.
  const pg::cplx w(-0.5, 0.8660254037844386), wc = std::conj(w);
  fill_table({"E", "C3", "C3^2"}, {"A", "Ea", "Eb"}, {{1, 1, 1}, {1, w, wc}, {1, wc, w}});
  pg::Name16 name{};
  pg::set_name(name, "C3");
  testing::internal::CaptureStdout();
  pg::printchartab(name);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n"
            "\t\t Character Table \n"
            "\tC3\n"
            "\t    E       C3      C3^2    \n"
            "    A       1.0000  1.0000  1.0000  \n"
            "    Ea      1.0000  -0.5000 -0.5000 \n"
            "Im          0.0000  0.8660  -0.8660 \n"
            "    Eb      1.0000  -0.5000 -0.5000 \n"
            "Im          0.0000  -0.8660 0.8660  \n"
            "\n");

  // The first table has to be released before the larger one is allocated into the same globals.
  pg::release_all();
  std::vector<std::string> cls, irr;
  std::vector<std::vector<pg::cplx>> tab(9, std::vector<pg::cplx>(9));
  for (int i = 0; i < 9; ++i) {
    cls.push_back("c" + std::to_string(i + 1));
    irr.push_back("r" + std::to_string(i + 1));
    // Entries depend only on column minus row, so a shifted row or column shows in the text. The
    // first row runs from 0 to 0.5 * 8 = 4, and its last value falls in the second block.
    for (int c = 0; c < 9; ++c) tab[std::size_t(i)][std::size_t(c)] = 0.5 * (c - i);
  }
  // The single imaginary part sits in column 9, so the imaginary line for r9 may appear in the
  // second block only. The real part there was already 0 and stays so.
  tab[8][8] = pg::cplx(0, 0.25);
  fill_table(cls, irr, tab);
  pg::set_name(name, "G9");
  testing::internal::CaptureStdout();
  pg::printchartab(name);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n"
            "\t\t Character Table \n"
            "\tG9\n"
            "\t    c1      c2      c3      c4      c5      c6      c7      c8      \n"
            "    r1      0.0000  0.5000  1.0000  1.5000  2.0000  2.5000  3.0000  3.5000  \n"
            "    r2      -0.5000 0.0000  0.5000  1.0000  1.5000  2.0000  2.5000  3.0000  \n"
            "    r3      -1.0000 -0.5000 0.0000  0.5000  1.0000  1.5000  2.0000  2.5000  \n"
            "    r4      -1.5000 -1.0000 -0.5000 0.0000  0.5000  1.0000  1.5000  2.0000  \n"
            "    r5      -2.0000 -1.5000 -1.0000 -0.5000 0.0000  0.5000  1.0000  1.5000  \n"
            "    r6      -2.5000 -2.0000 -1.5000 -1.0000 -0.5000 0.0000  0.5000  1.0000  \n"
            "    r7      -3.0000 -2.5000 -2.0000 -1.5000 -1.0000 -0.5000 0.0000  0.5000  \n"
            "    r8      -3.5000 -3.0000 -2.5000 -2.0000 -1.5000 -1.0000 -0.5000 0.0000  \n"
            "    r9      -4.0000 -3.5000 -3.0000 -2.5000 -2.0000 -1.5000 -1.0000 -0.5000 \n"
            "\n"
            "\tG9 continued\n"
            "\t    c9      \n"
            "    r1      4.0000  \n"
            "    r2      3.5000  \n"
            "    r3      3.0000  \n"
            "    r4      2.5000  \n"
            "    r5      2.0000  \n"
            "    r6      1.5000  \n"
            "    r7      1.0000  \n"
            "    r8      0.5000  \n"
            "    r9      0.0000  \n"
            "Im          0.2500  \n"
            "\n");
}

TEST_F(DriverTest, PrintsTheClasses) {
  // Three centres on the y axis. The half turn about x sends y to -y, so it keeps the first centre
  // and exchanges the other two, which is what the map 0, 2, 1 says.
  const double xyz[] = {0, 0, 0, 0, 1, 0, 0, -1, 0};
  const int type[] = {1, 2, 2}, number[] = {1, 2, 3};
  ASSERT_EQ(pg::set_centres(3, xyz, type, number), 1);
  pg::symop e, c2;
  e.mat = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  e.map.assign({0, 1, 2});
  c2.order = 2;
  // Stored in radians, printed as 90 degrees.
  c2.theta = 1.5707963267948966;
  c2.mat = {1, 0, 0, 0, -1, 0, 0, 0, -1};
  c2.map.assign({0, 2, 1});
  pg::oplist.push_back(e);
  pg::oplist.push_back(c2);
  pg::nops = 2;
  pg::nclass = 2;
  ASSERT_EQ(pg::newvector(pg::classsize, 2), 1);
  ASSERT_EQ(pg::newtable(pg::classmember, 2, 1), 1);
  ASSERT_EQ(pg::newvector(pg::classname, 2), 1);
  pg::classsize[0] = pg::classsize[1] = 1;
  // Class members are zero-based indices into oplist, while the print counts from one: index 0
  // appears as operation #1.
  pg::classmember[0][0] = 0;
  pg::classmember[1][0] = 1;
  pg::set_name(pg::classname[0], "E");
  pg::set_name(pg::classname[1], "C2");
  testing::internal::CaptureStdout();
  pg::printclasses();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n"
            "\tSummary of point group operations by class:\n"
            "\n"
            "\tClass 1:  E\n"
            "\t\tOperation  #1 = E\t Axis:  theta=0  phi=0\n"
            "\t\tcenter mapping:\n"
            "\t\tatom-1 atom-2 atom-3 \n"
            "\t\trotation matrix:\n"
            "\t\t|             1\t             0\t             0\t|\n"
            "\t\t|             0\t             1\t             0\t|\n"
            "\t\t|             0\t             0\t             1\t|\n"
            "\n"
            "\tClass 2:  C2\n"
            "\t\tOperation  #2 = C2\t Axis:  theta=90  phi=0\n"
            "\t\tcenter mapping:\n"
            "\t\tatom-1 atom-3 atom-2 \n"
            "\t\trotation matrix:\n"
            "\t\t|             1\t             0\t             0\t|\n"
            "\t\t|             0\t            -1\t             0\t|\n"
            "\t\t|             0\t             0\t            -1\t|\n"
            "\n"
            "\n");
}

// The found group against its table: the class listing side by side (an
// empty name where one list is shorter) and every operation with its axis in
// degrees; or the two operation-count lines; or nothing when both agree.
TEST_F(DriverTest, ListsTheClassesWhenTheCountsDisagree) {
  struct Op {
    char kind;
    int order, power;
    double theta, phi;
  };
  struct Case {
    std::vector<std::string> found, table;
    int gorder;
    int result;
    std::vector<std::string> out;
  };
  // All cases share these four operations, so the found count is always 4. The last is an improper
  // operation of order 1, listed as sigma, with its normal at 90 and 45 degrees.
  const std::vector<Op> ops = {{'C', 1, 1, 0, 0}, {'C', 2, 1, 0, 0}, {'C', 2, 1, kPi / 2, 0}, {'S', 1, 1, kPi / 2, kPi / 4}};
  // In order: more classes than the table, fewer classes than the table, equal classes but 4
  // operations against 8, and full agreement. The last case has sigma where the table has C2'' and
  // still returns 1, because counts are compared, not names.
  const std::vector<Case> cases = {
      {{"E", "C2", "C2'", "sigma"}, {"E", "2C3", "3sigma"}, 6, -1,
       {"incorrect number of classes found", "classes found 4, expected 3", "ops found 4, expected 6", "Found\tExpected",
        "E\tE", "C2\t2C3", "C2'\t3sigma", "sigma\t", "Operators:", "E\t0\t0", "C2\t0\t0", "C2\t90\t0",
        "sigma\t90\t45"}},
      {{"E", "C2"}, {"E", "C2", "sigma"}, 4, -1,
       {"incorrect number of classes found", "classes found 2, expected 3", "ops found 4, expected 4", "Found\tExpected",
        "E\tE", "C2\tC2", "\tsigma", "Operators:", "E\t0\t0", "C2\t0\t0", "C2\t90\t0", "sigma\t90\t45"}},
      {{"E", "C2", "C2'", "sigma"}, {"E", "C2", "C2'", "C2''"}, 8, -1,
       {"incorrect number of operations found", "found 4, expected 8"}},
      {{"E", "C2", "C2'", "sigma"}, {"E", "C2", "C2'", "C2''"}, 4, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out.empty() ? "agree" : c.out[0] + " " + c.out[1]);
    // The operations are appended and the tables allocated anew for each case, so what the
    // previous case left must go first.
    pg::release_all();
    dir_.connect_output();
    for (const Op& o : ops) pg::oplist.push_back(symop_of(o.kind, o.order, o.power, o.theta, o.phi));
    pg::nops = int(ops.size());
    pg::nclass = int(c.found.size());
    ASSERT_EQ(pg::newvector(pg::classname, c.found.size()), 1);
    for (std::size_t i = 0; i < c.found.size(); ++i) pg::set_name(pg::classname[i], c.found[i]);
    // The characters don't appear in the expected output; the ones merely fill the square table
    // that fill_table needs.
    std::vector<std::vector<pg::cplx>> tab(c.table.size(), std::vector<pg::cplx>(c.table.size(), 1.0));
    fill_table(c.table, c.table, tab);
    pg::gorder = c.gorder;
    EXPECT_EQ(pg::check_table_counts(), c.result);
    EXPECT_EQ(out_lines(), c.out);
  }
}

// ---------------------------------------------------------------------------
// Whole runs

TEST_F(DriverTest, FindsC2vForWaterAndOrientsItInTheYzPlane) {
  // The tilted input forces the run to find the axis itself instead of meeting it along z. The
  // pass number 1 given below makes it report both moves on the console.
  std::vector<Atom> in = turned(kWater);
  std::string console = run(xyz_lines(in, 0, 1));
  EXPECT_EQ(console, "\tMolecule translated to center of mass \n\tMolecule reoriented along symmetry axes\n");
  EXPECT_EQ(out_lines(), std::vector<std::string>{});
  EXPECT_EQ(g_files.lis_opened, 1);
  std::optional<Lis> lis = parse_lis(g_files.lis);
  ASSERT_TRUE(lis);
  EXPECT_EQ(lis->title, "Symmetrized geometry(AU) with C2v symmetry");
  EXPECT_EQ(lis->group, "C2v");
  ASSERT_EQ(lis->ops.size(), 4u);
  // One type per written centre: the first atom is alone in its type and the two others are
  // equivalent.
  check_group(*lis, {1, 2, 2});
  EXPECT_EQ(lis->dims, (std::vector<int>{1, 1, 1, 1}));
  ASSERT_EQ(lis->rows.size(), 4u);
  const char* names[] = {"A1", "A2", "B1", "B2"};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(lis->rows[std::size_t(r)].name, names[r]);
    EXPECT_EQ(lis->rows[std::size_t(r)].flag, 1);
  }
  // The geometry: numbers in order, bond lengths kept, the C2 axis along z
  // and the molecular plane yz.
  const auto& c = lis->centres;
  ASSERT_EQ(c.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c[std::size_t(i)][0], i + 1);
  EXPECT_NEAR(dist(c[0], c[1]), dist(kWater[0], kWater[1]), 1e-9);
  EXPECT_NEAR(dist(c[0], c[2]), dist(kWater[0], kWater[2]), 1e-9);
  EXPECT_NEAR(dist(c[1], c[2]), dist(kWater[1], kWater[2]), 1e-9);
  // The input molecule lies in the xz plane before it is tilted, so x = 0 for all centres shows
  // that the run chose the plane itself. Element 1 is x, as element 0 is the number.
  for (const auto& a : c) EXPECT_NEAR(a[1], 0.0, 1e-12);
  EXPECT_NEAR(c[0][2], 0.0, 1e-12);
  // The two equivalent atoms are mirror images in y at the same height, which places the C2 axis
  // on z.
  EXPECT_NEAR(c[1][2], -c[2][2], 1e-12);
  EXPECT_NEAR(c[1][3], c[2][3], 1e-12);
}

TEST_F(DriverTest, FindsC3vForAmmoniaWithItsComponentRows) {
  // Pass number 0: the molecule is still moved and turned, as the checks below show, but the
  // console stays empty.
  std::string console = run(xyz_lines(turned(ammonia()), 0, 0));
  EXPECT_EQ(console, "");
  EXPECT_EQ(out_lines(), std::vector<std::string>{});
  std::optional<Lis> lis = parse_lis(g_files.lis);
  ASSERT_TRUE(lis);
  EXPECT_EQ(lis->group, "C3v");
  ASSERT_EQ(lis->ops.size(), 6u);
  check_group(*lis, {1, 2, 2, 2});
  // The two-dimensional representation is written as two component rows, E/Ap and E/App, hence
  // three dimensions but four rows.
  EXPECT_EQ(lis->dims, (std::vector<int>{1, 1, 2}));
  ASSERT_EQ(lis->rows.size(), 4u);
  const char* names[] = {"A1", "A2", "E/Ap", "E/App"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(lis->rows[std::size_t(r)].name, names[r]);
  // Class by class: E, the two C3, the three mirrors; the C3 axis along z.
  std::vector<std::string> opnames;
  for (const LisOp& op : lis->ops) opnames.push_back(op.name);
  EXPECT_EQ(opnames, (std::vector<std::string>{"E", "C3", "C3^2", "sigma", "sigma", "sigma"}));
  EXPECT_NEAR(lis->ops[1].theta, 0.0, 1e-12);
  const auto& c = lis->centres;
  EXPECT_NEAR(c[0][1], 0.0, 1e-12);
  EXPECT_NEAR(c[0][2], 0.0, 1e-12);
  // The remaining equivalent atoms must share the height and the distance from z of the first one.
  // Their angles about the axis are left open here, as check_group already tests the three-fold
  // symmetry.
  for (int i = 2; i <= 3; ++i) {
    EXPECT_NEAR(c[std::size_t(i)][3], c[1][3], 1e-12);
    EXPECT_NEAR(std::hypot(c[std::size_t(i)][1], c[std::size_t(i)][2]), std::hypot(c[1][1], c[1][2]), 1e-12);
  }
}

// A single atom is linear: the four-fold stand-in for the infinite axis gives D4h.
TEST_F(DriverTest, GivesOneAtomD4h) {
  run(xyz_lines({{1, 1, 0.0, 0.0, 0.0}}, 0, 0));
  std::optional<Lis> lis = parse_lis(g_files.lis);
  ASSERT_TRUE(lis);
  EXPECT_EQ(lis->title, "Symmetrized geometry(AU) with D4h symmetry");
  EXPECT_EQ(lis->group, "D4h");
  EXPECT_EQ(lis->ops.size(), 16u);
  EXPECT_EQ(lis->dims.size(), 10u);
  check_group(*lis, {1});
  ASSERT_EQ(lis->centres.size(), 1u);
  // The lone atom keeps its number 1 and sits at the origin.
  EXPECT_EQ(lis->centres[0], (std::array<double, 4>{1, 0, 0, 0}));
}

// Water off its symmetry by 1e-4 bohr, C2 along x: with the three switches
// set the geometry comes back exactly as sent; without them it is made
// symmetric.
TEST_F(DriverTest, LeavesTheGeometryAloneWithTheThreeSwitches) {
  // The second and third atom differ in |y| by 1e-4, which makes their distances to the first
  // differ by about 7.6e-5. C2v is expected for this input in both runs.
  const std::vector<Atom> in = {{1, 1, -0.2486, 0.0, 0.0}, {2, 2, 0.9865, 1.4305, 0.0}, {2, 3, 0.9865, -1.4304, 0.0}};
  set_switches({"SALC_SYMGEO", "SALC_SYMOPS", "SALC_ALIGN"});
  std::string console = run(xyz_lines(in, 0, 1));
  EXPECT_EQ(console, "\tMolecule translated to center of mass \n");
  std::optional<Lis> lis = parse_lis(g_files.lis);
  ASSERT_TRUE(lis);
  EXPECT_EQ(lis->title, "Unsymmetrized geometry(AU)");
  EXPECT_EQ(lis->group, "C2v");
  ASSERT_EQ(lis->centres.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The console reports a translation, yet the written coordinates must equal the input to
    // 1e-15, so any shift has to be undone or kept out of the result.
    EXPECT_NEAR(lis->centres[i][1], in[i].x, 1e-15);
    EXPECT_NEAR(lis->centres[i][2], in[i].y, 1e-15);
    EXPECT_NEAR(lis->centres[i][3], in[i].z, 1e-15);
  }

  // The switches stay in the process environment between runs and must be removed before the
  // second one.
  for (const char* n : {"SALC_SYMGEO", "SALC_SYMOPS", "SALC_ALIGN"}) ::unsetenv(n);
  run(xyz_lines(in, 1, 0));
  lis = parse_lis(g_files.lis);
  ASSERT_TRUE(lis);
  EXPECT_EQ(lis->title, "Symmetrized geometry(AU) with C2v symmetry");
  check_group(*lis, {1, 2, 2});
  // The two lengths that differed in the input now agree to 1e-12, which shows that the geometry
  // itself was made symmetric.
  EXPECT_NEAR(dist(lis->centres[0], lis->centres[1]), dist(lis->centres[0], lis->centres[2]), 1e-12);
}

// What each switch adds on the console (ammonia, second pass).
TEST_F(DriverTest, PrintsWhatEachSwitchAsksFor) {
  const std::string moved = "\tMolecule translated to center of mass \n";
  const std::string turned_line = "\tMolecule reoriented along symmetry axes\n";
  struct Case {
    std::vector<const char*> env;
    std::vector<std::string> contains;  // in this order
    std::vector<std::string> lacks;
    const char* exactly;  // the whole console, when given
  };
  // Without a switch the two move lines are the whole console; SALC_DEBUG adds nothing to them and
  // SALC_ALIGN drops the second. SALC_VERBOSE has to print the class summary twice, once on each
  // side of the character table, which is why its heading is listed twice.
  const std::vector<Case> cases = {
      {{}, {}, {}, "\tMolecule translated to center of mass \n\tMolecule reoriented along symmetry axes\n"},
      {{"SALC_DEBUG"}, {}, {}, "\tMolecule translated to center of mass \n\tMolecule reoriented along symmetry axes\n"},
      {{"SALC_ALIGN"}, {}, {}, "\tMolecule translated to center of mass \n"},
      {{"SALC_VERBOSE"},
       {"\tdosymgeo = True\n\tdosymops = True\n\tdoalign = True\n\tnomull = False\n\t\n"
        "\t|r| tolerance = 1e-06\n\tangle tolerance = 1e-05\n\tsmall = 1e-06\n\t\n",
        "\n\tMolecule geometry information (Angstrom):\n\n", " Maximum number of atoms in one shell  3 \n",
        "Shell structure\n", moved + turned_line, "\n\tSummary of point group operations by class:\n\n",
        "\n\t\t Character Table \n\tC3v\n", "\n\tSummary of point group operations by class:\n\n",
        "\n\tOperator multiplication table:\n", "\n\tC3v (non-degenerate)\n"},
       {"b4 sort", "Symmetrize geometry"},
       nullptr},
      {{"SALC_CHATTY"},
       {" Update 1 grporder ", "\tThe Mulliken oriented geometry \n", "\tFound perfect set of operations \n",
        "\tSymmetrize geometry (1) \n", "\tThe new symmetrized geometry \n", moved + turned_line, "b4 sort 2\n",
        "b4 makeorbitalmatrix 2\n", "b4 setshtog 2\n", "b4 JahnTeller 2\n"},
       {"Molecule geometry information", "Character Table", "dosymgeo"},
       nullptr},
      {{"SALC_CHATTY", "SALC_SYMOPS"},
       {"\tSymmetrize geometry (0) \n", "\tA:The new symmetrized geometry \n"},
       {"perfect set"},
       nullptr},
      {{"SALC_VERBOSE", "SALC_SYMGEO", "SALC_SYMOPS", "SALC_ALIGN", "SALC_MULL"},
       {"\tdosymgeo = False\n\tdosymops = False\n\tdoalign = False\n\tnomull = False\n\t\n", moved},
       {turned_line},
       nullptr},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const char* e : c.env) label += std::string(e) + " ";
    SCOPED_TRACE(label);
    // Switches of the previous case would otherwise add to this one.
    for (const char* n : kSwitches) ::unsetenv(n);
    set_switches(c.env);
    std::string console = run(xyz_lines(turned(ammonia()), 0, 1));
    EXPECT_FALSE(g_files.lis.empty());
    if (c.exactly) {
      EXPECT_EQ(console, c.exactly);
    }
    // Each search starts behind the previous match, so order counts and a text listed twice must
    // occur twice. After a miss the position stays put, and the later texts are still looked for.
    std::size_t at = 0;
    for (const std::string& s : c.contains) {
      std::size_t p = console.find(s, at);
      EXPECT_NE(p, std::string::npos) << "missing or out of order: " << s;
      if (p != std::string::npos) at = p + s.size();
    }
    for (const std::string& s : c.lacks) EXPECT_EQ(console.find(s), std::string::npos) << s;
  }
  // A first cycle that settles prints the molecule once.
  for (const char* n : kSwitches) ::unsetenv(n);
  set_switches({"SALC_VERBOSE"});
  std::string console = run(xyz_lines(turned(ammonia()), 0, 1));
  // Counts the occurrences by restarting the search one character behind each hit.
  std::size_t count = 0;
  for (std::size_t p = console.find("Molecule geometry information"); p != std::string::npos;
       p = console.find("Molecule geometry information", p + 1))
    ++count;
  EXPECT_EQ(count, 1u);
}

// Each run starts from its own state: a failed pass leaves nothing behind
// that the next one would write.
TEST_F(DriverTest, StartsEachRunAfresh) {
  run(xyz_lines(turned(ammonia()), 0, 0));
  ASSERT_FALSE(g_files.lis.empty());
  // The globals have to be empty after a successful run too, not only after a failed one.
  EXPECT_EQ(pg::nops, 0);
  EXPECT_EQ(pg::ncenter, 0);
  EXPECT_TRUE(pg::oplist.empty());
  EXPECT_TRUE(pg::cxyz0.x.empty());

  g_files = FakeFiles{};
  // Two centres are announced and one is given, so this pass fails while reading and must not open
  // the result file.
  run({"    2    0    0", "        1        1    0.0    0.0    0.0"});
  EXPECT_EQ(g_files.lis_opened, 0);

  // Water right after the failed pass: any leftover centres or operations would spoil the group
  // found here.
  g_files = FakeFiles{};
  run(xyz_lines(kWater, 0, 0));
  std::optional<Lis> lis = parse_lis(g_files.lis);
  ASSERT_TRUE(lis);
  EXPECT_EQ(lis->group, "C2v");
}

}  // namespace
