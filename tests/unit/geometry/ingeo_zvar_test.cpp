// The &zvar reader: plain variables, list and range scans, the scan table,
// the fatal messages of bad entries, the conversion of scan values on their
// first use and the keyword lookup.
#include "main/geometry/ingeo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

using Lines = std::vector<std::string>;

// Fixture for VZARBL, which reads one &zvar section into the global variable and scan tables.
// Tests look at those tables directly, so SetUp clears them and switches the debug output off.
class Zvar : public JobTest<> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    kwopts.ip(70) = 0;
    kwopts.ip(194) = 0;
    // A count of -1 cannot come from reading a section, so a call that never sets the count is
    // noticed.
    zmatdef.nzvar = -1;
    zvarval = zvarval_blk{};
    zvarnam = zvarnam_blk{};
    zvval = zvval_blk{};
  }
  // The input file on unit 12: a &zmat section, then the given text.
  void input(const std::string& sections) {
    // Other sections stand before the given text, so the reader has to find its own one. The file
    // is connected anew on each call, which lets one test read many inputs in turn.
    dir_.connect_input(punit::iogeo, "in", "JOB: t\n&gen\n&\n&zmat\nO1 0.0 0.0 0.0\n&\n" + sections);
  }
  // Reads a &zvar section with the given lines (igeo 1).
  void read(const std::string& body, int igeo = 1) {
    input(section(body, igeo));
    VZARBL(igeo);
  }
  static std::string section(const std::string& body, int igeo) {
    // Geometry 1 uses the bare name &zvar; 2 and 3 carry their number in it.
    const std::string name = igeo == 1 ? "&zvar" : "&zvar" + std::to_string(igeo);
    return name + "\n" + body + "&\n";
  }
  // The message of the fatal error that reading the section ends with.
  Lines fatal(const std::string& body, int igeo = 1) {
    input(section(body, igeo));
    // The tables may be left half filled when the error strikes, so callers compare the message
    // and not the tables.
    return dir_.fatal_message([igeo] { VZARBL(igeo); });
  }
  // Names sit in fields padded with blanks, which are trimmed so that they compare with plain
  // strings.
  static std::string name(int k) { return std::string(zvarnam.zvnam(k).trimmed()); }
  static std::vector<double> scan_values(int m) {
    std::vector<double> v;
    // Only the first iscan1 entries belong to the scan; later ones may be left over from an
    // earlier use of the same row.
    for (int j = 1; j <= zvarval.iscan1(m); ++j) v.push_back(zvarval.scanv(m, j));
    return v;
  }
};

// ---------------------------------------------------------------------------
// Plain variables

struct PlainCase {
  const char* body;
  std::vector<std::string> names;
  std::vector<double> values;
};

TEST_F(Zvar, PlainEntriesInEveryForm) {
  // An entry is a name and a value, and the next one may follow at once or on another line. Both =
  // and , only separate words, blank lines are skipped, and 1.5d0 with its Fortran exponent reads
  // as 1.5.
  const PlainCase cases[] = {
      {"r1 = 1.0\n", {"r1"}, {1.0}},
      {"r1 1.0\n", {"r1"}, {1.0}},
      {"r1=1.0, a1=109.5\n", {"r1", "a1"}, {1.0, 109.5}},
      {"r1 1.0 a1 109.5 d1 -60.0\n", {"r1", "a1", "d1"}, {1.0, 109.5, -60.0}},
      {"  r1   1.5d0\n\n a1 = 1e2\n", {"r1", "a1"}, {1.5, 100.0}},
      // Case is kept, so R1 and r1 are two variables; a long name keeps 8.
      {"R1 2 r1 3\n", {"R1", "r1"}, {2.0, 3.0}},
      {"verylongname 0.5 longname 0.25\n", {"verylong", "longname"}, {0.5, 0.25}},
      // A marker on the name is part of the name.
      {"r1# 1.0 r1 2.0\n", {"r1#", "r1"}, {1.0, 2.0}},
  };
  for (const PlainCase& c : cases) {
    // A stale use count is planted so that the check for 0 proves that the reader clears it with
    // each new variable.
    zvarnam.zvuse(1) = 9;
    read(c.body);
    // The loop indexes the expected lists by the count that was read, so a wrong count has to end
    // the test before it runs past them.
    ASSERT_EQ(zmatdef.nzvar, int(c.names.size())) << c.body;
    for (int k = 1; k <= zmatdef.nzvar; ++k) {
      EXPECT_EQ(name(k), c.names[std::size_t(k - 1)]) << c.body;
      EXPECT_EQ(zvval.zvval(k), c.values[std::size_t(k - 1)]) << c.body;
      EXPECT_EQ(zvval.izvfrz(k), 0) << c.body;
      EXPECT_EQ(zvval.izvcon(k), 0) << c.body;
      EXPECT_EQ(zvarnam.zvuse(k), 0) << c.body;
    }
    EXPECT_EQ(zvarval.nscan, 0) << c.body;
  }
}

TEST_F(Zvar, EntriesMayFollowTheSectionNameOnItsLine) {
  input("&zvar r1 1.25 a1 90\n d1 180\n&\n");
  VZARBL(1);
  ASSERT_EQ(zmatdef.nzvar, 3);
  EXPECT_EQ(name(1), "r1");
  EXPECT_EQ(zvval.zvval(2), 90.0);
  EXPECT_EQ(name(3), "d1");
}

TEST_F(Zvar, MarkersOnTheValueSetTheFlags) {
  // Variable k has the value k, which makes the check below a plain comparison with the index.
  // Both orders of # and * set both flags, and @ is accepted without setting either.
  read("r1 1.0# a1 2.0* d1 3.0*# x1 4.0#* y1 5.0@ z1 6.0\n");
  ASSERT_EQ(zmatdef.nzvar, 6);
  const int frozen[] = {1, 0, 1, 1, 0, 0};
  const int constrained[] = {0, 1, 1, 1, 0, 0};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(zvval.zvval(k), double(k)) << k;
    EXPECT_EQ(zvval.izvfrz(k), frozen[k - 1]) << k;
    EXPECT_EQ(zvval.izvcon(k), constrained[k - 1]) << k;
  }
}

TEST_F(Zvar, SectionEndsAtADelimiterWord) {
  // The section may end in the middle of a line or at the first word of one, with &end, $end or &,
  // or at the end of the file. Where x1 follows the end, it must not be read as a second variable.
  const char* inputs[] = {
      "&zvar\nr1 1.0 &end\nx1 2.0\n&\n",
      "&zvar\nr1 1.0\n$end x1 2.0\n",
      "&zvar\nr1 1.0\n&\n&atomic\nx1 2.0\n&\n",
      "&zvar\n\nr1 1.0\n",  // end of file
  };
  for (const char* text : inputs) {
    input(text);
    VZARBL(1);
    EXPECT_EQ(zmatdef.nzvar, 1) << text;
    EXPECT_EQ(name(1), "r1") << text;
  }
}

TEST_F(Zvar, AbsentSectionLeavesNoVariables) {
  input("&zvar2\nr1 1.0\n&\n");
  // The count is planted to tell the two behaviours apart: a call for geometry 3 leaves it alone,
  // while a call for geometry 1 sets it to 0 even though there is no section to read.
  zvarval.nscan = 2;
  VZARBL(3);
  EXPECT_EQ(zmatdef.nzvar, 0);
  EXPECT_EQ(zvarval.nscan, 2);  // geometries 2 and 3 keep the count
  VZARBL(1);
  EXPECT_EQ(zmatdef.nzvar, 0);
  EXPECT_EQ(zvarval.nscan, 0);
  zvarval.nscan = -3;  // no count below zero
  VZARBL(3);
  EXPECT_EQ(zvarval.nscan, 0);
  // The section for geometry 2 is still found after three calls that read through the file without
  // a match, so each call must search from the start.
  VZARBL(2);
  EXPECT_EQ(zmatdef.nzvar, 1);
}

// ---------------------------------------------------------------------------
// Scans

struct ScanCase {
  const char* body;
  // The style records what defined the scan: 1 end value and point count, 2 end value and step, 3
  // point count and step, 4 a list of values.
  int style;
  double step;
  std::vector<double> values;
  int start;  // start index
};

// Checks row m of the scan table and variable k that it belongs to. The two numbers differ once
// plain variables stand between the scans.
void expect_scan(int m, int k, const ScanCase& c) {
  SCOPED_TRACE(c.body);
  EXPECT_EQ(zvarval.iscan4(m), c.style);
  EXPECT_EQ(zvarval.iscan1(m), int(c.values.size()));
  EXPECT_EQ(zvarval.iscan2(m), c.start);
  EXPECT_EQ(zvarval.iscan3(m), k);
  // Zero means that the values are still in input units; CVTSCAN sets the kind when it converts
  // them.
  EXPECT_EQ(zvarval.iscan5(m), 0);
  EXPECT_NEAR(zvarval.scanx(m), c.step, 1e-14);
  // A wrong count does not stop the test, so the second bound keeps the loop inside the expected
  // values.
  for (int j = 1; j <= zvarval.iscan1(m) && j <= int(c.values.size()); ++j)
    EXPECT_NEAR(zvarval.scanv(m, j), c.values[std::size_t(j - 1)], 1e-12) << "value " << j;
  // The variable is frozen, not constrained, and starts at the start value.
  EXPECT_NEAR(zvval.zvval(k), c.values[std::size_t(c.start - 1)], 1e-12);
  // A scan sets the variable's frozen flag itself, so no marker is needed in the input, and a star
  // in the entry does not constrain the variable.
  EXPECT_EQ(zvval.izvfrz(k), 1);
  EXPECT_EQ(zvval.izvcon(k), 0);
}

TEST_F(Zvar, RangeScansInEveryForm) {
  const std::vector<double> quarter = {1.0, 1.25, 1.5, 1.75, 2.0};
  // With an end value and a step the count is the whole number of steps plus one: 1.0 / 0.25 gives
  // 4 steps and 5 points, while 1.0 / 0.3 gives 3 steps and ends at 0.9. With an end value and a
  // count the step is the range over the count less one: 1.0 / 4 is 0.25.
  const ScanCase cases[] = {
      // End value and step.
      {"r1 from 1.0 to 2.0 by 0.25", 2, 0.25, quarter, 1},
      {"r1 from 1.0 by 0.25 to 2.0", 2, 0.25, quarter, 1},
      {"r1 1.0 to 2.0 by 0.25", 2, 0.25, quarter, 1},
      {"r1 1.0 by 0.25 to 2.0", 2, 0.25, quarter, 1},
      {"r1 1.0 0.25 to 2.0", 2, 0.25, quarter, 1},
      {"r1* 1.0* to 2.0 by -0.25", 2, 0.25, quarter, 1},  // the step takes the sign of the range
      {"r1 from 2.0 to 1.0 by 0.25", 2, -0.25, {2.0, 1.75, 1.5, 1.25, 1.0}, 1},
      {"r1 from 0.0 to 1.0 by 0.3", 2, 0.3, {0.0, 0.3, 0.6, 0.9}, 1},  // stops short of the end
      // 0.3/0.1 is just below 3 in binary: the tolerance keeps the end point.
      {"r1 from 0.0 to 0.3 by 0.1", 2, 0.1, {0.0, 0.1, 0.2, 0.3}, 1},
      {"r1 from 1.0 to 1.0 by 0.5", 2, 0.5, {1.0}, 1},
      // End value and point count.
      {"r1 from 1.0 to 2.0 in 5", 1, 0.25, quarter, 1},
      {"r1 from 1.0 in 5 to 2.0", 1, 0.25, quarter, 1},
      {"r1 1.0 in 5 to 2.0", 1, 0.25, quarter, 1},
      {"r1 1.0 to 2.0 in 5.9", 1, 0.25, quarter, 1},  // the count is truncated
      {"r1 from 3.0 to 1.0 in 3", 1, -1.0, {3.0, 2.0, 1.0}, 1},
      // Point count and step.
      {"r1 1.0 0.25 5", 3, 0.25, quarter, 1},
      {"r1 1.0 0.25 in 5", 3, 0.25, quarter, 1},
      {"r1 1.0 in 5 by 0.25", 3, 0.25, quarter, 1},
      {"r1 1.0 by 0.25 in 5", 3, 0.25, quarter, 1},
      {"r1 from 1.0 by 0.25 in 5", 3, 0.25, quarter, 1},
      {"r1 from 1.0 in 5 by 0.25", 3, 0.25, quarter, 1},
      {"r1 from 1.0 5 0.25", 3, 0.25, quarter, 1},  // after "from": the count, then the step
      {"r1 2.0 -0.5 3", 3, -0.5, {2.0, 1.5, 1.0}, 1},
      {"r1 1.0 0.0 2", 3, 0.0, {1.0, 1.0}, 1},
      {"r1 1.0 0.25 1", 3, 0.25, {1.0}, 1},
      // A start index.
      {"r1 from 1.0 to 2.0 in 5 index 3", 1, 0.25, quarter, 3},
      {"r1 1.0 0.25 5 index 5", 3, 0.25, quarter, 5},
      {"r1 1.0 0.25 5 index 2.7", 3, 0.25, quarter, 2},
      // "s" takes one of the three values, and nothing uses it: the range
      // starts from the variable's value, 0 without a "from" value.
      {"r1 from s 7 to 2 in 5", 1, 0.5, {0.0, 0.5, 1.0, 1.5, 2.0}, 1},
  };
  for (const ScanCase& c : cases) {
    read(std::string(c.body) + "\n");
    ASSERT_EQ(zmatdef.nzvar, 1) << c.body;
    ASSERT_EQ(zvarval.nscan, 1) << c.body;
    expect_scan(1, 1, c);
  }
}

TEST_F(Zvar, ElevenPointsFromStartStepAndCount) {
  // Three bare numbers mean start, step and count, so the last point is 1.0 + 10 * 0.1 = 2.0.
  read("r1 1.0 0.1 11\n");
  ASSERT_EQ(zvarval.nscan, 1);
  EXPECT_EQ(zvarval.iscan4(1), 3);
  ASSERT_EQ(zvarval.iscan1(1), 11);
  // The step is stored as it was read and compares exactly; the points are computed from it and
  // need a tolerance.
  EXPECT_EQ(zvarval.scanx(1), 0.1);
  EXPECT_EQ(zvarval.scanv(1, 1), 1.0);
  EXPECT_NEAR(zvarval.scanv(1, 6), 1.5, 1e-15);
  EXPECT_NEAR(zvarval.scanv(1, 11), 2.0, 1e-15);
}

TEST_F(Zvar, ListScans) {
  // A list keeps the order in which it was written, has step 0 and needs no more than one value.
  // The index picks the start value, so index 2 sets r1 to 1.2. Markers on list values are
  // dropped.
  const ScanCase cases[] = {
      {"r1 at 1.0 1.2 1.4 index 2", 4, 0.0, {1.0, 1.2, 1.4}, 2},
      {"r1 at 1.0 1.2 1.4", 4, 0.0, {1.0, 1.2, 1.4}, 1},
      {"r1 at 3.0# 1.0* 2.0@", 4, 0.0, {3.0, 1.0, 2.0}, 1},
      {"r1 at -7", 4, 0.0, {-7.0}, 1},
      {"r1* at 1 2 3 index 3", 4, 0.0, {1.0, 2.0, 3.0}, 3},
  };
  for (const ScanCase& c : cases) {
    read(std::string(c.body) + "\n");
    ASSERT_EQ(zvarval.nscan, 1) << c.body;
    expect_scan(1, 1, c);
  }
}

TEST_F(Zvar, FiftyOnePointsFit) {
  // Points 0.0 to 5.0 in tenths are 51 values, the most a scan accepts; 52 are refused among the
  // fatal cases below.
  std::vector<double> tenths;
  for (int j = 0; j <= 50; ++j) tenths.push_back(j / 10.0);
  const ScanCase cases[] = {
      {"r1 from 0 to 5 by 0.1", 2, 0.1, tenths, 51},
      {"r1 from 0 to 5 in 51", 1, 0.1, tenths, 51},
      {"r1 0 0.1 51", 3, 0.1, tenths, 51},
  };
  for (const ScanCase& c : cases) {
    // Starting at index 51 also checks that the last place of the row is filled and can be used as
    // the start value, 5.0.
    read(std::string(c.body) + " index 51\n");
    ASSERT_EQ(zvarval.nscan, 1) << c.body;
    expect_scan(1, 1, c);
  }
}

TEST_F(Zvar, ListScanTakesTheValuesOfItsLine) {
  // A line holds 40 words: the name, "at" and 38 values; words past the
  // 40th are not read.
  for (int count : {38, 45}) {
    // With 45 values the line has 47 words, so the last seven are lost without an error and the
    // scan has the same 38 points as the shorter line.
    std::string line = "r1 at";
    for (int j = 1; j <= count; ++j) line.append(" ").append(std::to_string(j));
    read(line + "\n");
    ASSERT_EQ(zvarval.nscan, 1) << count;
    ASSERT_EQ(zvarval.iscan1(1), 38) << count;
    EXPECT_EQ(zvarval.scanv(1, 38), 38.0) << count;
  }
}

TEST_F(Zvar, ScanEntriesEndAtTheIndexValue) {
  // The number after index closes the entry, so d1 can follow on the same line. Without it, the
  // list after "at" would run on to the next name and fail there.
  read("r1 1.0\na1 at 90 100 110 index 2 d1 from 0 to 30 by 10 index 4\nx1 5 y1 6\n");
  ASSERT_EQ(zmatdef.nzvar, 5);
  ASSERT_EQ(zvarval.nscan, 2);
  // The first field only labels a failure here; the comparison uses style, step, values and start
  // index.
  expect_scan(1, 2, {"a1", 4, 0.0, {90.0, 100.0, 110.0}, 2});
  expect_scan(2, 3, {"d1", 2, 10.0, {0.0, 10.0, 20.0, 30.0}, 4});
  EXPECT_EQ(name(4), "x1");
  EXPECT_EQ(zvval.zvval(5), 6.0);
  // Scans freeze only their own variables, so the plain ones before and after them stay free.
  EXPECT_EQ(zvval.izvfrz(1), 0);
  EXPECT_EQ(zvval.izvfrz(4), 0);
}

TEST_F(Zvar, FiveScanCoordinatesFit) {
  // The table has room for five scans. The plain variable f adds none, while the one-point list c
  // takes a full place.
  read("a at 1 2\nb from 0 to 1 in 2\nc at 3\nd 0 1 2\ne 1 to 3 by 1\nf 9\n");
  ASSERT_EQ(zmatdef.nzvar, 6);
  ASSERT_EQ(zvarval.nscan, 5);
  const int styles[] = {4, 1, 4, 3, 2};
  for (int m = 1; m <= 5; ++m) {
    EXPECT_EQ(zvarval.iscan3(m), m) << m;
    EXPECT_EQ(zvarval.iscan4(m), styles[m - 1]) << m;
  }
  EXPECT_EQ(scan_values(5), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST_F(Zvar, GeometriesThreeAndTwoAddToTheScanCountAndOneStartsAfresh) {
  // Geometries 3 and 2 share one scan table, so the order of calls matters: after 3 the count is 2
  // and after 2 it is 4, since t is plain. The call for 1 starts again, which gives 5 and not 9.
  input(section("p at 1 2\nq 0 1 2\n", 3) + section("r at 5 6\ns 0 1 3\nt 1.5\n", 2) +
        section("u at 1 2 3 4\nv 1 0.5 2\nw 0 to 1 by 0.5\nx at 1\ny at 2\n", 1));
  VZARBL(3);
  EXPECT_EQ(zmatdef.nzvar, 2);
  EXPECT_EQ(zvarval.nscan, 2);
  VZARBL(2);
  EXPECT_EQ(zmatdef.nzvar, 3);
  ASSERT_EQ(zvarval.nscan, 4);
  EXPECT_EQ(zvarval.iscan3(3), 1);  // variable numbers restart with each geometry
  EXPECT_EQ(scan_values(3), (std::vector<double>{5.0, 6.0}));
  EXPECT_EQ(scan_values(4), (std::vector<double>{0.0, 1.0, 2.0}));
  VZARBL(1);
  EXPECT_EQ(zmatdef.nzvar, 5);
  ASSERT_EQ(zvarval.nscan, 5);
  // The rows are filled again from the first one, so the scans of geometries 3 and 2 are gone
  // after this call.
  EXPECT_EQ(scan_values(1), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(scan_values(3), (std::vector<double>{0.0, 0.5, 1.0}));
  EXPECT_EQ(zvarval.iscan3(5), 5);
}

TEST_F(Zvar, SixthScanCoordinateOfTheGeometriesTogetherIsFatal) {
  // Three scans from geometry 3 and two from geometry 2 fill the table. The entry u is only the
  // third scan of its own section, but the sixth in all.
  input(section("p at 1 2\nq 0 1 2\nr from 0 to 1 in 2\n", 3) + section("s at 5 6\nt 0 1 3\nu at 4\n", 2));
  VZARBL(3);
  ASSERT_EQ(zvarval.nscan, 3);
  const Lines lines = dir_.fatal_message([] { VZARBL(2); });
  EXPECT_EQ(lines, (Lines{" Bad geometry scan definition in &zvar2",
                          " (too many geometry scan coordinates were defined)", "", " u at 4 "}));
}

// ---------------------------------------------------------------------------
// Fatal entries

struct FatalCase {
  std::string body;  // the last line is the bad one
  Lines message;
};

// Builds the expected message: title, reason, blank line and the words of the bad line joined by
// single blanks, with one blank on each side. An empty reason leaves its line out.
Lines bad_scan(const std::string& reason, const std::string& words) {
  Lines l{" Bad geometry scan definition in &zvar"};
  if (!reason.empty()) l.push_back(" " + reason);
  l.push_back("");
  l.push_back(" " + words + " ");
  return l;
}

// This message has no line for a reason, so the blank line follows the title directly.
Lines indecipherable(const std::string& words) { return {" Indecipherable line in &zvar", "", " " + words + " "}; }

TEST_F(Zvar, BadEntriesAreFatal) {
  // These entries fill the scan table, so that the next scan is the sixth; only that last line is
  // shown in the message.
  const std::string five = "a at 1\nb at 2\nc at 3\nd at 4\ne at 5\n";
  // A count of 1 fails with an end value, as the step is the range over the count less one, but is
  // accepted with a given step. A missing number after "by" or "index" acts as 0 and meets the
  // ordinary range checks. Counts such as 1e20 exceed a 32-bit integer and still have to end in
  // the normal message. The range 0 to 5.1 by 0.1 has 52 points, one too many.
  const FatalCase cases[] = {
      {"r1 from 1.0 to 2.0 in 1\n",
       bad_scan("(geometry scan must have at least two steps)", "r1 from 1.0 to 2.0 in 1")},
      {"r1 from 1.0 to 2.0 in 0\n",
       bad_scan("(geometry scan must have at least two steps)", "r1 from 1.0 to 2.0 in 0")},
      {"r1 r2\n", bad_scan("(expected keyword \"at\" or \"from\")", "r1 r2")},
      {"r1 FROM 1\n", bad_scan("(expected keyword \"at\" or \"from\")", "r1 FROM 1")},
      {"r1 to 2.0\n", bad_scan("(expected keyword \"at\" or \"from\")", "r1 to 2.0")},
      {"r1 s 1\n", bad_scan("(expected keyword \"at\" or \"from\")", "r1 s 1")},
      {"r1 1.0 0.1 11 5\n", bad_scan("(extra data following geometry scan definition)", "r1 1.0 0.1 11 5")},
      {"r1 from 1 to 2 to 3\n", bad_scan("(keyword was repeated)", "r1 from 1 to 2 to 3")},
      {"r1 1.0 from 2.0\n", bad_scan("(keyword was repeated)", "r1 1.0 from 2.0")},
      {"r1 1.0 0.25 by 0.5\n", bad_scan("(keyword was repeated)", "r1 1.0 0.25 by 0.5")},
      {"r1 from 1 in 5 by 0.1 to 3\n", bad_scan("(keyword was repeated)", "r1 from 1 in 5 by 0.1 to 3")},
      {"r1 from 1 to 2 in 5 s 7\n", bad_scan("(keyword was repeated)", "r1 from 1 to 2 in 5 s 7")},
      {"r1 from 1 to 2 index in 5 index 1\n",
       bad_scan("(\"index\" keyword was repeated)", "r1 from 1 to 2 index in 5 index 1")},
      {"r1 from 1 in by 0.2\n", bad_scan("(deep confusion in vzarbl...)", "r1 from 1 in by 0.2")},
      {"r1 from 1 to 2\n", bad_scan("(incomplete data for setting up geometry scan)", "r1 from 1 to 2")},
      {"r1 1.0 2.0\n", bad_scan("(incomplete data for setting up geometry scan)", "r1 1.0 2.0")},
      {"r1 1.0 index 2\n", bad_scan("(incomplete data for setting up geometry scan)", "r1 1.0 index 2")},
      // The index value ends the entry: "by" would start the next one.
      {"r1 1.0 to 2.0 index 2 by 0.25\n",
       bad_scan("(incomplete data for setting up geometry scan)", "r1 1.0 to 2.0 index 2 by 0.25")},
      {"r1 from 1 to 2 in 52\n", bad_scan("(too many steps in geometry scan)", "r1 from 1 to 2 in 52")},
      {"r1 from 1 to 2 in 1e20\n", bad_scan("(too many steps in geometry scan)", "r1 from 1 to 2 in 1e20")},
      {"r1 from 0 to 5.1 by 0.1\n", bad_scan("(too many steps in geometry scan)", "r1 from 0 to 5.1 by 0.1")},
      {"r1 0 to 1e300 by 1e-300\n", bad_scan("(too many steps in geometry scan)", "r1 0 to 1e300 by 1e-300")},
      {"r1 1 0.1 52\n", bad_scan("(too many steps in geometry scan)", "r1 1 0.1 52")},
      // Sound replacements of a scan without points or with a division by zero.
      {"r1 1.0 to 2.0 by 0\n", bad_scan("(geometry scan step must not be zero)", "r1 1.0 to 2.0 by 0")},
      {"r1 from 1 to 1 by 0.0\n", bad_scan("(geometry scan step must not be zero)", "r1 from 1 to 1 by 0.0")},
      {"r1 from 1 to 2 by\n", bad_scan("(geometry scan step must not be zero)", "r1 from 1 to 2 by")},
      {"r1 1.0 0.1 0\n", bad_scan("(geometry scan must have at least one point)", "r1 1.0 0.1 0")},
      {"r1 1.0 by 0.1 in -2\n", bad_scan("(geometry scan must have at least one point)", "r1 1.0 by 0.1 in -2")},
      {"r1 1.0 0.1 0.9\n", bad_scan("(geometry scan must have at least one point)", "r1 1.0 0.1 0.9")},
      {"r1 at 1 2 3 index 4\n", bad_scan("(scan start index out of range)", "r1 at 1 2 3 index 4")},
      {"r1 at 1 2 3 index 0\n", bad_scan("(scan start index out of range)", "r1 at 1 2 3 index 0")},
      {"r1 from 1 to 2 in 5 index -1\n", bad_scan("(scan start index out of range)", "r1 from 1 to 2 in 5 index -1")},
      {"r1 1 0.5 3 index 1e12\n", bad_scan("(scan start index out of range)", "r1 1 0.5 3 index 1e12")},
      {"r1 at 1 2 index\n", bad_scan("(scan start index out of range)", "r1 at 1 2 index")},
      {"r1 at\n", bad_scan("(scan start index out of range)", "r1 at")},
      {five + "f at 6\n", bad_scan("(too many geometry scan coordinates were defined)", "f at 6")},
      {five + "f 0 to 1 in 2\n", bad_scan("(too many geometry scan coordinates were defined)", "f 0 to 1 in 2")},
      // Indecipherable lines.
      {"r1 1.0\nr2\n", indecipherable("r2")},
      {"r1 1.0 a1\n", indecipherable("r1 1.0 a1")},
      {"r1 at 1.0 foo\n", indecipherable("r1 at 1.0 foo")},
      {"r1 from 1 foo\n", indecipherable("r1 from 1 foo")},
      {"r1 at 1 2 index foo\n", indecipherable("r1 at 1 2 index foo")},
      {"r1 at 1 2 to 3\n", indecipherable("r1 at 1 2 to 3")},
  };
  for (const FatalCase& c : cases) EXPECT_EQ(fatal(c.body), c.message) << c.body;
}

TEST_F(Zvar, FatalMessagesNameTheGeometry) {
  // Only geometries 2 and 3 are numbered in these messages; the cases above show &zvar alone for
  // geometry 1.
  EXPECT_EQ(fatal("r1 1.0 to 2.0 by 0\n", 2),
            (Lines{" Bad geometry scan definition in &zvar2", " (geometry scan step must not be zero)", "",
                   " r1 1.0 to 2.0 by 0 "}));
  EXPECT_EQ(fatal("r1 at 1 2 index 3\n", 3),
            (Lines{" Bad geometry scan definition in &zvar3", " (scan start index out of range)", "",
                   " r1 at 1 2 index 3 "}));
  EXPECT_EQ(fatal("x1\n", 3), (Lines{" Indecipherable line in &zvar3", "", " x1 "}));
  EXPECT_EQ(fatal("x1 1\ny1\n", 2), (Lines{" Indecipherable line in &zvar2", "", " y1 "}));
}

// The line splits into the pairs R1# 1.0* and To 2.0 and a lone x, and the missing value of x is
// what makes it fail. The message repeats all five words, including those of the two sound
// entries.
TEST_F(Zvar, WordsOfTheLineAreShownAsWritten) {
  // Case and markers are kept; '=' and ',' separate words.
  // "To" is no keyword: it names the next variable.
  EXPECT_EQ(fatal("R1# = 1.0*, To=2.0 x\n"), indecipherable("R1# 1.0* To 2.0 x"));
}

// ---------------------------------------------------------------------------
// Too many variables and names defined twice

std::string many_variables(int n) {
  // Writes one entry a line, v1 1.5, v2 2.5 and so on. The halves are exact in binary, so the
  // values can be compared without a tolerance.
  std::string body;
  for (int k = 1; k <= n; ++k) {
    const std::string num = std::to_string(k);
    body.append("v").append(num).append(" ").append(num).append(".5\n");
  }
  return body;
}

TEST_F(Zvar, SixHundredVariablesFit) {
  read(many_variables(600));
  ASSERT_EQ(zmatdef.nzvar, 600);
  EXPECT_EQ(name(600), "v600");
  EXPECT_EQ(zvval.zvval(600), 600.5);
}

TEST_F(Zvar, SixHundredFirstVariableIsFatal) {
  // Here the message writes &zvar1 with its number, unlike the messages for bad entries.
  EXPECT_EQ(fatal(many_variables(601)), (Lines{" There are too many Z-matrix variables in &zvar1:  601",
                                               " A maximum of 600 variables are currently allowed."}));
  // Reading stops at the 601st name, so the count is 601 although one more entry follows on the
  // same line.
  EXPECT_EQ(fatal(many_variables(600) + "extra 1.0 more 2.0\n", 2),
            (Lines{" There are too many Z-matrix variables in &zvar2:  601",
                   " A maximum of 600 variables are currently allowed."}));
}

TEST_F(Zvar, NameDefinedTwiceIsFatalWithTheListOfVariables) {
  struct Twice {
    const char* before;  // the input up to the second definition
    const char* full;
    const char* name;
    int igeo;
  };
  // Names are compared after the cut to eight characters, so verylongname and verylongnamex are
  // the same variable verylong. It makes no difference whether the second definition is a plain
  // value or a scan, or whether it shares the line of the first.
  const Twice cases[] = {
      {"r1 1.0\na1 at 90 100\n", "r1 1.0\na1 at 90 100\nr1 2.0\n", "r1", 1},
      {"r1 1.0 a1 2.0\nd1 3\n", "r1 1.0 a1 2.0\nd1 3 a1 4\n", "a1", 2},
      {"r1 1.0 a1 2.0\n", "r1 1.0 a1 2.0 r1 3.0\n", "r1", 1},
      {"verylongname 0.5\n", "verylongname 0.5\nverylongnamex from 0 to 1 in 2\n", "verylong", 3},
      {"R1# 1\n", "R1# 1\nR1# at 1 2\n", "R1#", 1},
  };
  for (const Twice& c : cases) {
    // The list that follows the message, as the listing routine writes it
    // for the variables defined before the second name.
    read(c.before, c.igeo);
    // The order matters: the tables must still hold the earlier variables when the list is written
    // to its own file, and the output has to go back to the usual file before the fatal run, or
    // its message would end in the wrong place.
    dir_.connect_output("list");
    list_defined_zvars();
    Lines expected = dir_.lines("list");
    dir_.connect_output();
    const std::string where = c.igeo == 1 ? "&zvar" : "&zvar" + std::to_string(c.igeo);
    expected.insert(expected.begin(),
                    " Z-matrix variable \"" + std::string(c.name) + "\" is defined twice in " + where);
    // The full text is read from a new file, so the variables left by the first reading must not
    // count as already defined.
    EXPECT_EQ(fatal(c.full, c.igeo), expected) << c.full;
  }
}

// ---------------------------------------------------------------------------
// Debug listing

TEST_F(Zvar, DebugListingOfEachEntry) {
  kwopts.ip(70) = 3;
  read("r1 1.0# a1 at 90 100 110 120 130 140 index 2\n");
  const Lines out = dir_.lines();
  const Lines plain = {"zvar   1 : r1       =     1.000000     1     0"};
  // Five values go on a line, so the sixth starts a second one. The first line shows 100, the list
  // value at index 2, as the current value of a1, with the frozen flag set by the scan.
  const Lines scan = {"zvar   2 : a1       =   100.000000     1     0",
                      "    Scan coordinate  1  style = 4",
                      "      90.000000 100.000000 110.000000 120.000000 130.000000",
                      "     140.000000",
                      ""};
  // Looks for the wanted lines as one unbroken block anywhere in the output, because other debug
  // lines surround them. Adding the sizes in the bound, and not subtracting them, keeps it valid
  // when the output is shorter than the block.
  auto find = [&](const Lines& want) {
    for (std::size_t b = 0; b + want.size() <= out.size(); ++b)
      if (Lines(out.begin() + long(b), out.begin() + long(b + want.size())) == want) return true;
    return false;
  };
  EXPECT_TRUE(find(plain));
  EXPECT_TRUE(find(scan));
  // The item is the place of the word on the line: r1, 1.0#, a1 and then "at" as number 4.
  EXPECT_TRUE(find({"vzarbl: item,inan,iword =    4   1   5"}));  // "at" after the name a1
  EXPECT_TRUE(find({"CASE 1: from =     1.000000"}));
}

TEST_F(Zvar, NoDebugLinesBelowLevelThree) {
  // Level 2 already makes the &zmat reader print its atom centres, but the &zvar reader stays
  // silent until level 3.
  kwopts.ip(70) = 2;
  read("r1 1.0 a1 at 1 2\n");
  EXPECT_TRUE(dir_.lines().empty());
}

// ---------------------------------------------------------------------------
// Conversion of scan values

TEST_F(Zvar, ScanIsConvertedOnItsFirstUseOnly) {
  read("r1 1.0 0.5 3\na1 at 90 180\n");
  ASSERT_EQ(zvarval.nscan, 2);
  // The arguments are the scan row, the kind to record and the factor. The points 1.0, 1.5 and 2.0
  // become 2, 3 and 4, and the step 0.5 becomes 1.0.
  CVTSCAN(1, 1, 2.0);
  EXPECT_EQ(zvarval.iscan5(1), 1);
  EXPECT_EQ(scan_values(1), (std::vector<double>{2.0, 3.0, 4.0}));
  EXPECT_EQ(zvarval.scanx(1), 1.0);
  CVTSCAN(1, 2, 10.0);  // a second use changes nothing
  EXPECT_EQ(zvarval.iscan5(1), 1);
  EXPECT_EQ(scan_values(1), (std::vector<double>{2.0, 3.0, 4.0}));
  EXPECT_EQ(zvarval.scanx(1), 1.0);
  // The other coordinate is untouched until its own first use.
  EXPECT_EQ(zvarval.iscan5(2), 0);
  EXPECT_EQ(scan_values(2), (std::vector<double>{90.0, 180.0}));
  // A list has no step, so scanx is 0 before the conversion and remains 0 after it.
  CVTSCAN(2, 2, 0.5);
  EXPECT_EQ(zvarval.iscan5(2), 2);
  EXPECT_EQ(scan_values(2), (std::vector<double>{45.0, 90.0}));
  EXPECT_EQ(zvarval.scanx(2), 0.0);
  // The values past the point count stay as they were.
  EXPECT_EQ(zvarval.scanv(1, 4), 0.0);
}

TEST_F(Zvar, ConversionOfAnUndefinedCoordinateDoesNothing) {
  read("r1 at 1 2\n");
  const zvarval_blk before = zvarval;
  // Only row 1 is defined. Rows 2 and 5 lie inside the table but past the count, and -1, 0 and 6
  // lie outside it, where a write would hit other data.
  for (int m : {0, 2, 5, 6, -1}) CVTSCAN(m, 1, 3.0);
  // Comparing the raw bytes of the block covers its rows, counts and flags at once, so a stray
  // change anywhere in it fails the test.
  EXPECT_EQ(std::memcmp(&before, &zvarval, sizeof before), 0);
}

// ---------------------------------------------------------------------------
// Keyword lookup

TEST(Strlookup, FirstWholeWordMatch) {
  // Table entries are padded to five characters and the word to 80, so trailing blanks must not
  // count in the comparison. Leading ones do: " to" finds nothing.
  const Text table[] = {"from ", "to   ", "by   ", "in   ", "at   ", "index", "s    ", "S    "};
  // The result is the place in the table counted from 1, and 0 when nothing matches. Upper and
  // lower case differ, so s and S have places of their own, and neither a part of a keyword nor a
  // longer word matches it.
  const std::pair<const char*, int> cases[] = {
      {"from", 1}, {"to", 2},     {"by", 3},    {"in", 4},   {"at", 5}, {"index", 6}, {"s", 7},
      {"S", 8},    {"FROM", 0},   {"fro", 0},   {"froma", 0}, {"", 0},  {"indexes", 0}, {" to", 0},
  };
  for (const auto& [word, k] : cases) {
    // Starting from -1 shows that 0 is really written for a word that is not found, and not just
    // left over.
    int index = -1;
    STRLOOKUP(table, 8, FixedStr<80>(word).view(), index);
    EXPECT_EQ(index, k) << word;
  }
  const Text twice[] = {"ab", "cd", "ab"};
  int index = -1;
  // The word stands at places 1 and 3, and the first one is returned.
  STRLOOKUP(twice, 3, "ab", index);
  EXPECT_EQ(index, 1);
  STRLOOKUP(twice, 1, "cd", index);  // only the first n entries count
  EXPECT_EQ(index, 0);
  STRLOOKUP(twice, 0, "ab", index);
  EXPECT_EQ(index, 0);
}

}  // namespace
