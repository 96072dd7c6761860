// The result file symtry.lis: the piece writer (lines at the newlines inside
// the pieces, a partial line flushed before a rewind, the rest of an older
// file cut off), the line reader, the entry table handed to the library,
// and RDSYM on hand-written files: C1, a C3 molecule with its complex pair,
// C3v with a degenerate representation, the operation limit, the table
// limits, the centre checks and their messages, truncated files, and the
// listings of the print levels.
#include "main/symmetry/salcgeo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "pointgroup/salc.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/unit/symmetry/salc_testing.hpp"

namespace {

using Lines = std::vector<std::string>;

// Sixteen decimals are as many as the writer's %20.16f layout prints, so angles and matrix entries
// built from these constants come back from the file as the same doubles and can be compared
// exactly.
constexpr double kPi = 3.141592653589793;
constexpr double kS = 0.8660254037844386;  // sin 60 degrees
// Put into tables before a read so that an untouched entry can be told from one that was read.
// None of the hand-written files contains this value.
constexpr double kSentinel = -7.0;

// The writer's layouts, as the library prints them.
template <class... A>
std::string line(const char* layout, A... a) {
  // snprintf cuts whatever exceeds 255 characters without notice. The longest layout used here, a
  // centre line, takes 5 + 3 x 25 + 1 = 81.
  char buf[256];
  std::snprintf(buf, sizeof buf, layout, a...);
  return buf;
}
// One centre record: its number within its section, then x, y and z. RDSYM checks the number, so
// the order in which these lines are joined matters.
std::string centre(int m, double x, double y, double z) {
  return line("%5d %24.16f %24.16f %24.16f\n", m, x, y, z);
}
// One operation record: order n, power k of the rotation and sign, which is -1 for the mirror
// planes. The angles theta and phi give the direction of the axis or of the plane's normal; 0, 0
// is the z axis and pi/2, pi/2 the y axis. The matrix is held row by row.
struct Op {
  int n, k, sign;
  double theta, phi;
  const char* name;
  double m[3][3];
};
// Gives four lines: the head with the unpadded name at its end, then the three matrix rows. RDSYM
// stores row i, column j of operation k as rotop(i, j, k).
std::string operation(const Op& op) {
  std::string s = line("%5d%5d%5d", op.n, op.k, op.sign) + line("%20.16f%20.16f  ", op.theta, op.phi) + op.name + "\n";
  for (const auto& row : op.m) s += line("  %20.16f%20.16f%20.16f\n", row[0], row[1], row[2]);
  return s;
}
// The count comes from the list, so it agrees with the records that follow. Tests that need a
// count without matching records write the header by hand.
std::string operations(const std::vector<Op>& ops) {
  std::string s = line("No of Symmetry Operations  %5d\n", int(ops.size()));
  for (const Op& op : ops) s += operation(op);
  return s;
}
// Dimensions go out as floating-point numbers without decimals, sixteen to a line.
std::string irreps(const std::vector<int>& dims) {
  std::string s = line("No of Irreducible Representations  %5d\n", int(dims.size()));
  for (std::size_t i = 0; i < dims.size(); ++i) {
    s += line("%5.0f", double(dims[i]));
    // One condition covers both the full line and the last one, so exactly 16 dimensions end with
    // a single newline. 121 dimensions give seven full lines and one of nine.
    if (i % 16 == 15 || i + 1 == dims.size()) s += "\n";
  }
  return s;
}
// One row of the character table. Flag 1 marks a real row; flag 2 holds the real parts of a
// complex pair, and the row after it, with flag 0, the imaginary parts.
struct Row {
  const char* name;
  int flag;
  std::vector<double> chi;
};
// Characters are wrapped after four values. The six of C3v therefore take two lines per row, four
// and two, while the three of C3 fit on one.
std::string chartable(const std::vector<Row>& rows) {
  std::string s = "Character Table \n";
  for (const Row& r : rows) {
    s += line("%-20s %5d \n", r.name, r.flag);
    for (std::size_t k = 0; k < r.chi.size(); ++k) {
      s += line("%20.16f", r.chi[k]);
      if (k % 4 == 3 || k + 1 == r.chi.size()) s += "\n";
    }
  }
  return s;
}

std::string group(const char* name) { return line("Symmetry Information for Point Group %s\n", name); }

constexpr Op kE = {1, 1, 1, 0.0, 0.0, "E", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Rotation by +120 degrees about z: the first column (-0.5, kS, 0) is the image of the x axis.
constexpr Op kC3 = {3, 1, 1, 0.0, 0.0, "C3", {{-0.5, -kS, 0}, {kS, -0.5, 0}, {0, 0, 1}}};
// The square of C3 is also its inverse, so its matrix is the transpose of the one above.
constexpr Op kC32 = {3, 2, 1, 0.0, 0.0, "C3^2", {{-0.5, kS, 0}, {-kS, -0.5, 0}, {0, 0, 1}}};
// Mirror planes containing z, their normals at 90, 210 and 330 degrees.
constexpr Op kSig1 = {1, 1, -1, kPi / 2, kPi / 2, "sigma", {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
// A mirror is 1 - 2nn^T for its unit normal n. At 210 degrees n = (-kS, -0.5, 0), which gives 1 -
// 2 x 0.75 = -0.5, -2 x kS x 0.5 = -kS and 1 - 2 x 0.25 = 0.5.
constexpr Op kSig2 = {1, 1, -1, kPi / 2, 7 * kPi / 6, "sigma", {{-0.5, -kS, 0}, {-kS, 0.5, 0}, {0, 0, 1}}};
constexpr Op kSig3 = {1, 1, -1, kPi / 2, 11 * kPi / 6, "sigma", {{-0.5, kS, 0}, {kS, 0.5, 0}, {0, 0, 1}}};

// Each test starts from one small molecule whose blocks hold recognizable filler. It then puts a
// symtry.lis into the job folder, runs RDSYM and checks which blocks were overwritten and which
// kept their filler.
class LisTest : public JobTest<> {
 protected:
  // PrintLevelsListWhatWasRead calls this again inside its loop, so it has to set everything a
  // former RDSYM may have changed, not just what a fresh process lacks.
  void SetUp() override {
    JobTest::SetUp();
    salc_testing::start_exchange(dir_);
    // Has to follow start_exchange, which empties kwopts. At level 1 the reader lists nothing.
    kwopts.ip(61) = 1;
    linflag = linflag_blk{};
    symflag = symflag_blk{};
    // Nonzero on purpose: a C1 file makes RDSYM set it to 0, and that change would not show from
    // an emptied block.
    symflag.isymm = 8;
    symcnt = symcnt_blk{};
    symnam = symnam_blk{};
    reptab = reptab_blk{};
    std::fill(symrot.opthet.begin(), symrot.opthet.end(), kSentinel);
    std::fill(symmap.rotop.begin(), symmap.rotop.end(), kSentinel);
    std::fill(symgrp.chitab.begin(), symgrp.chitab.end(), kSentinel);
    symgrp.nirr = -1;
    // Atom 2 is a dummy; one point charge; geometries 2 and 3.
    molsize.natom = 3;
    // Atom 2 keeps the zero flags left by start_exchange, and that is what makes it a dummy.
    for (int i : {1, 3}) atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = 1;
    pchg.npch = 1;
    geo23.natom2 = geo23.natom3 = 3;
    for (int c = 1; c <= 3; ++c) {
      // No centre in the test files has 0.5 as a coordinate, so this value tells a kept position
      // from one taken from the file.
      for (int i = 1; i <= 3; ++i) atomtab.xyz(i, c) = geo23.xyz2(i, c) = geo23.xyz3(i, c) = 0.5;
      pchg.pcxyz(1, c) = 0.5;
    }
  }
  // The geometry sections for the molecule of SetUp: real atoms, dummies,
  // the charge, geometry 2 and geometry 3, with coordinates that tell them
  // apart (100 x group + 10 x number + component).
  static std::string geometry(const char* title = "Symmetrized geometry(AU) with C3 symmetry") {
    // The count covers the whole list of centres: 2 real atoms + 1 dummy + 1 charge + 3 atoms of
    // geometry 2 + 3 of geometry 3 = 10.
    std::string s = std::string(title) + "\n" + line("%5d \n", 10);
    // Numbers follow the sections and not the file: real atoms 1 and 3 come first, then dummy 2,
    // then charge 1. The large negative z of atom 3 fills almost the whole column of 24.
    s += centre(1, 11, 12, 13) + centre(3, 31, 32, -12345.5) + centre(2, 21, 22, 23) + centre(1, 111, 112, 113);
    for (int g : {2, 3})
      for (int j = 1; j <= 3; ++j) s += centre(j, 100 * g + 10 * j + 1, 100 * g + 10 * j + 2, 100 * g + 10 * j + 3);
    return s;
  }
  // Ea holds the cosines of 0, 120 and 240 degrees and Eb the sines, so together the two rows
  // describe one complex representation and its conjugate.
  static std::string c3_file() {
    return geometry() + group("C3") + operations({kE, kC3, kC32}) + irreps({1, 1, 1}) +
           chartable({{"A", 1, {1, 1, 1}}, {"Ea", 2, {1, -0.5, -0.5}}, {"Eb", 0, {0, kS, -kS}}});
  }
  // Three representations but four rows: the two-dimensional E is split into the components E/Ap
  // and E/App. The rows match the sum of the dimensions, 1 + 1 + 2.
  static std::string c3v_file() {
    return geometry("Symmetrized geometry(AU) with C3v symmetry") + group("C3v") +
           operations({kE, kC3, kC32, kSig1, kSig2, kSig3}) + irreps({1, 1, 2}) +
           chartable({{"A1", 1, {1, 1, 1, 1, 1, 1}},
                      {"A2", 1, {1, 1, 1, -1, -1, -1}},
                      {"E/Ap", 1, {1, -0.5, -0.5, 1, -0.5, -0.5}},
                      {"E/App", 1, {1, -0.5, -0.5, -1, 0.5, 0.5}}});
  }
  // An earlier RDSYM in the same test may have left the unit open, so it is closed before the file
  // is replaced beneath it. Binary mode keeps the newlines as given.
  void write_lis(const std::string& text) {
    if (fio::is_open(punit::iosymlis)) fio::close(punit::iosymlis);
    std::ofstream(dir_ / "symtry.lis", std::ios::binary) << text;
  }
  // Returns the lines of the fatal message. Callers compare the whole list, so an additional line
  // fails as well as a wrong one.
  Lines fatal_rdsym(const std::string& text) {
    write_lis(text);
    return dir_.fatal_message([] { RDSYM(0); });
  }
  // The expected values repeat the numbering of geometry(): 10 x number + component, with 100
  // added for the charge, 200 for geometry 2 and 300 for geometry 3. A centre stored in the wrong
  // place shows up by its value.
  void expect_coordinates_taken() {
    for (int c = 1; c <= 3; ++c) {
      EXPECT_EQ(atomtab.xyz(1, c), 10 + c);
      EXPECT_EQ(atomtab.xyz(2, c), 20 + c);
      EXPECT_EQ(pchg.pcxyz(1, c), 110 + c);
      for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(geo23.xyz2(j, c), 200 + 10 * j + c);
        EXPECT_EQ(geo23.xyz3(j, c), 300 + 10 * j + c);
      }
    }
    EXPECT_EQ(atomtab.xyz(3, 1), 31);
    EXPECT_EQ(atomtab.xyz(3, 3), -12345.5);
  }
  void expect_coordinates_kept() {
    for (int c = 1; c <= 3; ++c) {
      for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(atomtab.xyz(i, c), 0.5);
        EXPECT_EQ(geo23.xyz2(i, c), 0.5);
        EXPECT_EQ(geo23.xyz3(i, c), 0.5);
      }
      EXPECT_EQ(pchg.pcxyz(1, c), 0.5);
    }
  }
};

// RDSYM reports a missing, cut or unreadable file with this line alone, whereas the line reader
// RDSYMLIS adds a second line with the runtime error code.
const Lines kReadError = {" Error reading from unit 19 in subr rdsym"};

// ---------------------------------------------------------------------------
// WRSYMLIS, OPSYMLIS, RDSYMLIS

TEST_F(LisTest, PiecesBecomeLinesAtTheirNewlines) {
  OPSYMLIS();
  WRSYMLIS("Symmetry ");
  WRSYMLIS("Information");
  WRSYMLIS(" for\n\nPoint Group C2v\nA1 ");
  WRSYMLIS("   1 \n");
  EXPECT_EQ(dir_.text("symtry.lis"), "Symmetry Information for\n\nPoint Group C2v\nA1    1 \n");
  // A partial line goes out when the file is made ready again.
  WRSYMLIS("tail without end");
  // The unfinished line is still held back by the writer, so the file has not changed.
  EXPECT_EQ(dir_.text("symtry.lis"), "Symmetry Information for\n\nPoint Group C2v\nA1    1 \n");
  OPSYMLIS();
  // The flushed line gets a newline although its piece had none.
  EXPECT_EQ(dir_.text("symtry.lis"), "Symmetry Information for\n\nPoint Group C2v\nA1    1 \ntail without end\n");
}

TEST_F(LisTest, WritingAfterTheRewindCutsOffTheOlderRest) {
  std::ofstream(dir_ / "symtry.lis") << "an older file\nof three\nlines\n";
  OPSYMLIS();
  WRSYMLIS("new\n");
  EXPECT_EQ(dir_.text("symtry.lis"), "new\n");
  OPSYMLIS();
  WRSYMLIS("x");
  OPSYMLIS();
  EXPECT_EQ(dir_.text("symtry.lis"), "x\n");
}

TEST_F(LisTest, TheLineReaderPadsAndReportsTheEnd) {
  OPSYMLIS();
  WRSYMLIS("first\nsecond line");
  OPSYMLIS();
  // Filled with question marks so that the blanks after "first" must come from the reader and not
  // from the buffer.
  std::string buf(8, '?');
  RDSYMLIS(buf.data(), buf.size());
  EXPECT_EQ(buf, "first   ");
  RDSYMLIS(buf.data(), buf.size());
  // The three characters that do not fit are dropped with their line: the next read does not
  // deliver them but meets the end of the file.
  EXPECT_EQ(buf, "second l");
  EXPECT_EQ(dir_.fatal_message([&] { RDSYMLIS(buf.data(), buf.size()); }),
            (Lines{" Error reading from unit 19 in subr rdsymlis", " [ runtime error code     -1 ]"}));
}

TEST_F(LisTest, AWriteFailureEndsTheRun) {
  // /dev/full is the Linux device on which writes fail for lack of space. The unit is opened on it
  // beforehand, and OPSYMLIS goes on with the unit as it is.
  EXPECT_EQ(dir_.fatal_message([] {
              fio::OpenSpec full;
              full.file = "/dev/full";
              full.status = fio::Status::Old;
              fio::open(punit::iosymlis, full);
              OPSYMLIS();
              const std::string piece(1000, 'c');
              // About 2 MB in total, enough to overrun buffers between the writer and the device,
              // so that the failure surfaces inside the loop.
              for (int k = 0; k < 2000; ++k) WRSYMLIS(piece + "\n");
            }),
            (Lines{" Error writing to unit 19 in subr wrsymlis", " [ runtime error code     11 ]"}));
}

TEST_F(LisTest, TheLibraryGetsTheFourEntries) {
  // Emptied first, so the entries found below can only come from connect_pointgroup_library.
  salc_set_entries(salc_entries{});
  connect_pointgroup_library();
  const salc_entries& e = salc_get_entries();
  EXPECT_EQ(e.opsymxyz, &OPSYMXYZ);
  EXPECT_EQ(e.rdsymxyz, &RDSYMXYZ);
  EXPECT_EQ(e.opsymlis, &OPSYMLIS);
  EXPECT_EQ(e.wrsymlis, &WRSYMLIS);

  // Through them the library reads what SALCGEO wrote.
  molsize.natom = 1;
  pchg.npch = 0;
  geo23.natom2 = geo23.natom3 = 0;
  SALCGEO(1, 0, 1);
  e.opsymxyz();
  std::string buf(1024, '?');
  e.rdsymxyz(buf.data(), buf.size());
  // Three numbers in columns of five make 15 characters; the reader fills the other 1009 with
  // blanks.
  EXPECT_EQ(buf, "    1    0    1" + std::string(1024 - 15, ' '));
}

// ---------------------------------------------------------------------------
// RDSYM

TEST_F(LisTest, AnIdentityAloneMeansC1AndKeepsTheCoordinates) {
  // The rest of the file is not read: here it ends after the count.
  write_lis(geometry("Unsymmetrized geometry(AU)") + group("C1") + "No of Symmetry Operations      1\n");
  RDSYM(0);
  EXPECT_EQ(symflag.isymm, 0);
  EXPECT_EQ(symcnt.nsymop, 1);
  EXPECT_EQ(symnam.grpnam, "C1");
  expect_coordinates_kept();

  // With the operation and its tables present they are still not read.
  symflag.isymm = 8;
  // The doubled identity matrix and the angles 0.25 and 0.5 would stand out in the tables if the
  // reader went past the count.
  write_lis(geometry("Unsymmetrized geometry(AU)") + group("C1") +
            operations({{1, 1, 1, 0.25, 0.5, "E", {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}}}) + irreps({1}) +
            chartable({{"A", 1, {1}}}));
  RDSYM(0);
  EXPECT_EQ(symflag.isymm, 0);
  EXPECT_EQ(symrot.opthet(1), kSentinel);
  EXPECT_EQ(symgrp.chitab(1, 1), kSentinel);
  expect_coordinates_kept();
}

TEST_F(LisTest, AC3MoleculeFoldsItsComplexPairIntoOneType) {
  write_lis(c3_file());
  RDSYM(0);
  expect_coordinates_taken();
  EXPECT_EQ(symflag.isymm, 8);
  EXPECT_EQ(symnam.grpnam, "C3");
  ASSERT_EQ(symcnt.nsymop, 3);
  const int ord[] = {1, 3, 3}, pow[] = {1, 1, 2};
  const char* names[] = {"E", "C3", "C3^2"};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(symcnt.iopord(k), ord[k - 1]);
    EXPECT_EQ(symcnt.ioppow(k), pow[k - 1]);
    EXPECT_EQ(symcnt.iopsgn(k), 1);
    EXPECT_EQ(symnam.opnam(k), names[k - 1]);
    EXPECT_EQ(symrot.opthet(k), 0.0);
    // The axis is z.
    EXPECT_EQ(symrot.opaxis(1, k), 0.0);
    EXPECT_EQ(symrot.opaxis(2, k), 0.0);
    EXPECT_EQ(symrot.opaxis(3, k), 1.0);
  }
  // Rows as written: C3 takes x to (cos 120, sin 120, 0), and C3 twice is C3^2.
  EXPECT_EQ(symmap.rotop(1, 1, 2), -0.5);
  // The indices are row, column, operation. Entry (2, 1) is positive and (1, 2) negative, so a
  // reader that swapped rows and columns would turn C3 into its inverse.
  EXPECT_EQ(symmap.rotop(2, 1, 2), kS);
  EXPECT_EQ(symmap.rotop(1, 2, 2), -kS);
  EXPECT_EQ(symmap.rotop(3, 3, 2), 1.0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      // For entry (1, 1) the sum is 0.25 - 0.75 + 0 = -0.5, as in C3^2.
      double p = 0;
      for (int l = 1; l <= 3; ++l) p += symmap.rotop(i, l, 2) * symmap.rotop(l, j, 2);
      EXPECT_NEAR(p, symmap.rotop(i, j, 3), 1e-15) << i << j;
      EXPECT_EQ(symmap.rotop(i, j, 1), i == j ? 1.0 : 0.0);
    }

  EXPECT_EQ(symgrp.nirr, 3);
  // Stays 0 because no dimension exceeds 1; the C3v test, with its two-dimensional E, expects 1.
  EXPECT_EQ(symgrp.idegen, 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(symgrp.irrdim(i), 1);
  // A and the pair Ea/Eb: two types, the second complex and named E.
  ASSERT_EQ(reptab.nsytyp, 2);
  EXPECT_EQ(symnam.typnam(1), "A");
  // The type takes the name of the first row, Ea, without its final letter.
  EXPECT_EQ(symnam.typnam(2), "E");
  // nsyimg counts the rows of chitab a type uses: one for a real type, two for a complex one.
  EXPECT_EQ(reptab.nsyimg(1), 1);
  EXPECT_EQ(reptab.nsyimg(2), 2);
  EXPECT_EQ(reptab.isyirr(1), 1);
  // The pair points to its first member, representation 2. Representation 3 has no type of its
  // own, which is why nsytyp is smaller than nirr here.
  EXPECT_EQ(reptab.isyirr(2), 2);
  // The characters keep the rows as read: real parts, then the imaginary
  // parts of the pair's first member.
  const double chi[3][3] = {{1, 1, 1}, {1, -0.5, -0.5}, {0, kS, -kS}};
  for (int r = 1; r <= 3; ++r)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(symgrp.chitab(r, k), chi[r - 1][k - 1]) << r << k;
  // |chi|^2 summed over the group is the group order for each member.
  double norm = 0;
  // The three terms are 1 + 0, 0.25 + 0.75 and 0.25 + 0.75.
  for (int k = 1; k <= 3; ++k)
    norm += symgrp.chitab(2, k) * symgrp.chitab(2, k) + symgrp.chitab(3, k) * symgrp.chitab(3, k);
  EXPECT_NEAR(norm, 3.0, 1e-15);
  EXPECT_EQ(dir_.lines("out"), Lines{});
}

TEST_F(LisTest, C3vHasFourRowsForThreeRepresentations) {
  write_lis(c3v_file());
  RDSYM(0);
  EXPECT_EQ(symnam.grpnam, "C3v");
  ASSERT_EQ(symcnt.nsymop, 6);
  // Operations 4 to 6 are the mirror planes; 1 to 3 are the same rotations as in the C3 file.
  for (int k = 4; k <= 6; ++k) {
    EXPECT_EQ(symcnt.iopord(k), 1);
    EXPECT_EQ(symcnt.ioppow(k), 1);
    EXPECT_EQ(symcnt.iopsgn(k), -1);
    EXPECT_EQ(symnam.opnam(k), "sigma");
    // The normal lies in the xy plane and is the eigenvector of -1.
    EXPECT_NEAR(symrot.opaxis(3, k), 0.0, 1e-15);
    for (int i = 1; i <= 3; ++i) {
      double mn = 0;
      for (int j = 1; j <= 3; ++j) mn += symmap.rotop(i, j, k) * symrot.opaxis(j, k);
      EXPECT_NEAR(mn, -symrot.opaxis(i, k), 1e-15) << k << i;
    }
  }
  // RDSYM derives the axis from the angles: with theta = pi/2 and phi = 210 degrees it is (cos
  // 210, sin 210, 0) = (-kS, -0.5, 0). The tolerance allows for rounding in sine and cosine.
  EXPECT_NEAR(symrot.opaxis(1, 5), -kS, 1e-15);
  EXPECT_NEAR(symrot.opaxis(2, 5), -0.5, 1e-15);
  EXPECT_EQ(symgrp.nirr, 3);
  EXPECT_EQ(symgrp.irrdim(3), 2);
  EXPECT_EQ(symgrp.idegen, 1);
  ASSERT_EQ(reptab.nsytyp, 4);
  const char* names[] = {"A1", "A2", "E/Ap", "E/App"};
  // Both components of E lead back to representation 3, so isyirr may repeat a number.
  const int irr[] = {1, 2, 3, 3};
  for (int t = 1; t <= 4; ++t) {
    EXPECT_EQ(symnam.typnam(t), names[t - 1]);
    EXPECT_EQ(reptab.nsyimg(t), 1);
    EXPECT_EQ(reptab.isyirr(t), irr[t - 1]);
  }
  // The two components add up to the characters of E: 2, -1, -1, 0, 0, 0;
  // the values were read across two lines per row.
  const double e[] = {2, -1, -1, 0, 0, 0};
  // For operation 5 the components are -0.5 and 0.5, for operation 4 they are 1 and -1. Such
  // values have no rounding error, so exact comparison holds.
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(symgrp.chitab(3, k) + symgrp.chitab(4, k), e[k - 1]) << k;
  EXPECT_EQ(symgrp.chitab(2, 6), -1.0);
}

// The reader's own listing: the lines before those of the steps it calls at
// its end (atom map, moment matrix, rotational symmetry number), which print
// by ip(61) themselves.
Lines reader_part(const Lines& all) {
  // Without one of the three headings the whole listing is returned. The symmetry number is
  // matched by its beginning since its value follows on the same line.
  Lines v;
  for (const std::string& l : all) {
    if (l == "  Center mapping for each atom" || l == "  Eigenvalues of moment matrix" ||
        l.rfind("    rotational symmetry number:", 0) == 0)
      break;
    v.push_back(l);
  }
  return v;
}

TEST_F(LisTest, OtherModesKeepTheCoordinatesAndPrintAsLevelOne) {
  // Level 4 would list everything in mode 0; with RDSYM(1) the listing stays empty, yet the
  // symmetry tables are filled as usual.
  kwopts.ip(61) = 4;
  write_lis(c3_file());
  RDSYM(1);
  expect_coordinates_kept();
  EXPECT_EQ(reptab.nsytyp, 2);
  EXPECT_EQ(reader_part(dir_.lines("out")), Lines{});
}

// Copies of the identity do not form a group of order n, but RDSYM does not test that, which makes
// files of any size easy to build. n must be at least 1 because of chi.back().
std::string many_operations(int n) {
  std::vector<Op> ops(std::size_t(n), kE);
  std::vector<Row> rows;
  std::vector<double> chi(std::size_t(n), 1.0);
  // Marks the last column, so the check of chitab(120, 120) against its neighbour shows that the
  // far corner of the table was filled from the right place.
  chi.back() = 0.5;
  for (int r = 0; r < n; ++r) rows.push_back({"A", 1, chi});
  return group("C120") + operations(ops) + irreps(std::vector<int>(std::size_t(n), 1)) + chartable(rows);
}

TEST_F(LisTest, OneHundredTwentyOperationsAreAcceptedAndOneMoreIsFatal) {
  write_lis(geometry() + many_operations(120));
  RDSYM(0);
  EXPECT_EQ(symcnt.nsymop, 120);
  EXPECT_EQ(symnam.opnam(120), "E");
  EXPECT_EQ(reptab.nsytyp, 120);
  EXPECT_EQ(symgrp.irrdim(120), 1);
  EXPECT_EQ(symgrp.chitab(120, 120), 0.5);
  EXPECT_EQ(symgrp.chitab(120, 119), 1.0);

  EXPECT_EQ(fatal_rdsym(geometry() + many_operations(121)), Lines{"  nsymop <> NOPMX =          121"});
  // These two files end right after the count and still give their own messages instead of a read
  // error, so the count is checked before the first operation is read. Zero has a message of its
  // own; negative and too large counts share the other.
  EXPECT_EQ(fatal_rdsym(geometry() + group("C1") + "No of Symmetry Operations      0\n"),
            Lines{"  found zero symmetry operations in rdsym"});
  EXPECT_EQ(fatal_rdsym(geometry() + group("C1") + "No of Symmetry Operations     -2\n"),
            Lines{"  nsymop <> NOPMX =           -2"});
}

TEST_F(LisTest, TablesBeyondTheirLimitsAreReadErrors) {
  const std::string head = geometry() + group("C2") + operations({kE, kE});
  const std::string tail = chartable({{"A", 1, {1, 1}}, {"B", 1, {1, -1}}});
  // 121 representations, a dimension total of 121, a negative dimension.
  EXPECT_EQ(fatal_rdsym(head + irreps(std::vector<int>(121, 1)) + tail), kReadError);
  // Three representations are few enough, but 1 + 60 + 60 = 121 rows would not fit into the table
  // of 120.
  EXPECT_EQ(fatal_rdsym(head + irreps({1, 60, 60}) + tail), kReadError);
  // The total, 2 - 1 + 1 = 2, agrees with the two rows in the tail, so the negative dimension has
  // to be rejected for itself.
  EXPECT_EQ(fatal_rdsym(head + irreps({2, -1, 1}) + tail), kReadError);
  // The same file with a fitting table is read.
  write_lis(head + irreps({1, 1}) + tail);
  RDSYM(0);
  EXPECT_EQ(reptab.nsytyp, 2);
  EXPECT_EQ(symnam.typnam(2), "B");
}

TEST_F(LisTest, AFileOfAnotherMoleculeListsTheCounts) {
  // With no charge and no further geometries the molecule has 3 centres against the 10 in the
  // file. The total is compared before the centre numbers are looked at.
  pchg.npch = 0;
  geo23.natom2 = geo23.natom3 = 0;
  EXPECT_EQ(fatal_rdsym(c3_file()), (Lines{"  wrong number of atoms in symtry.lis file", "   ncenter :    10",
                                           "     natom :     3", "    nptchg :     0", "    natom2 :     0",
                                           "    natom3 :     0"}));
}

TEST_F(LisTest, CentresOutOfOrderAreConfusion) {
  const std::string good = geometry();
  struct Case {
    std::string from, to;
    const char* group;
  };
  // Only the centre number changes, one section per case: a dummy among the atoms, an atom among
  // the dummies, a zero, a repeated number and a negative one.
  const Case cases[] = {
      {centre(1, 11, 12, 13), centre(2, 11, 12, 13), "atoms"},
      {centre(2, 21, 22, 23), centre(3, 21, 22, 23), "dummies"},
      {centre(1, 111, 112, 113), centre(0, 111, 112, 113), "pt charges"},
      {centre(2, 221, 222, 223), centre(1, 221, 222, 223), "zmat2 atoms"},
      {centre(3, 331, 332, 333), centre(-3, 331, 332, 333), "zmat3 atoms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    std::string text = c3_file();
    // The coordinates are unique within the file, so the search finds the intended centre even
    // though the numbers 1 to 3 occur in several sections.
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    EXPECT_EQ(fatal_rdsym(text), Lines{std::string("  Confusion in symtry.lis file (") + c.group + ")"});
  }
}

TEST_F(LisTest, AMissingEmptyOrCutFileIsAReadError) {
  // The job folder has no symtry.lis yet; this has to run before the first fatal_rdsym, which
  // creates one.
  EXPECT_EQ(dir_.fatal_message([] { RDSYM(0); }), kReadError);
  EXPECT_EQ(fatal_rdsym(""), kReadError);
  // Every cut after a line but the last of a complete file.
  const std::string full = c3v_file();
  std::size_t cuts = 0;
  // The condition at + 1 < size stops before the final newline, since cutting there would leave
  // the file complete.
  for (std::size_t at = full.find('\n'); at + 1 < full.size(); at = full.find('\n', at + 1), ++cuts) {
    SCOPED_TRACE(cuts);
    EXPECT_EQ(fatal_rdsym(full.substr(0, at + 1)), kReadError);
  }
  // The file has 12 lines of geometry, 1 for the group, 1 + 6 x 4 for the operations, 2 for the
  // dimensions and 1 + 4 x 3 for the characters: 53 lines, hence 52 cuts.
  EXPECT_EQ(cuts, 52u);
  // A value that is no number.
  std::string bad = full;
  // The pattern is the line of dimensions, 1 1 2. It occurs nowhere earlier in the file, and the
  // replacement has the same 15 characters, so the columns stay in place.
  bad.replace(bad.find("    1    1    2"), 15, "    1    x    2");
  EXPECT_EQ(fatal_rdsym(bad), kReadError);
}

TEST_F(LisTest, PrintLevelsListWhatWasRead) {
  kwopts.ip(61) = 4;
  write_lis(c3_file());
  RDSYM(0);
  const Lines out = reader_part(dir_.lines("out"));
  const Lines want = {
      "  Ncenter from symmetry file          10",
      "    1       11.0000000000       12.0000000000       13.0000000000",
      "    3       31.0000000000       32.0000000000   -12345.5000000000",
      "    2       21.0000000000       22.0000000000       23.0000000000",
      "    1      111.0000000000      112.0000000000      113.0000000000",
      "    1      211.0000000000      212.0000000000      213.0000000000",
      "    2      221.0000000000      222.0000000000      223.0000000000",
      "    3      231.0000000000      232.0000000000      233.0000000000",
      "    1      311.0000000000      312.0000000000      313.0000000000",
      "    2      321.0000000000      322.0000000000      323.0000000000",
      "    3      331.0000000000      332.0000000000      333.0000000000",
      "  Point Group Symmetry :  C3      ",
      "  Number of symmetry operations            3",
      "    1    1    1    1  0.0000000000000000  0.0000000000000000  E       ",
      " axis(x,y,z)    0.00000   0.00000   1.00000",
      " rotation matrix read from symtry.lis file",
      "   1.000000000000000   0.000000000000000   0.000000000000000",
      "   0.000000000000000   1.000000000000000   0.000000000000000",
      "   0.000000000000000   0.000000000000000   1.000000000000000",
      "    2    3    1    1  0.0000000000000000  0.0000000000000000  C3      ",
      " axis(x,y,z)    0.00000   0.00000   1.00000",
      " rotation matrix read from symtry.lis file",
      "  -0.500000000000000  -0.866025403784439   0.000000000000000",
      "   0.866025403784439  -0.500000000000000   0.000000000000000",
      "   0.000000000000000   0.000000000000000   1.000000000000000",
      "    3    3    2    1  0.0000000000000000  0.0000000000000000  C3^2    ",
      " axis(x,y,z)    0.00000   0.00000   1.00000",
      " rotation matrix read from symtry.lis file",
      "  -0.500000000000000   0.866025403784439   0.000000000000000",
      "  -0.866025403784439  -0.500000000000000   0.000000000000000",
      "   0.000000000000000   0.000000000000000   1.000000000000000",
      " List of all the symmetry operations :",
      "     E        C3       C3^2    ",
      " Character Table ",
      " A           1",
      "    1.000000    1.000000    1.000000",
      " Ea          2",
      "    1.000000   -0.500000   -0.500000",
      " Eb          0",
      "    0.000000    0.866025   -0.866025",
      "  No of Irreducible Representations            3",
      "  Dimension of Irreducible Representations ",
      "    1    1    1",
      "  No of Symmetry Types            2",
      "  Mapping array to IRREP",
      "    1    2",
      "  nsyimg array ",
      "    1    2",
      "  Name of Symmetry Types ",
      " A        E       ",
  };
  EXPECT_EQ(out, want);

  // Level 3 leaves out the character table, level 2 also the echo of the
  // centres and operations, level 1 prints nothing.
  auto without = [&](auto drop) {
    // Builds the shorter listings from the full one by index, so the lines that remain must be the
    // same text in the same order.
    Lines v;
    for (std::size_t i = 0; i < want.size(); ++i)
      if (!drop(i)) v.push_back(want[i]);
    return v;
  };
  // Indices into want: 0 is the centre count, 1 to 10 the centres, 13 to 30 three operations of
  // six lines, 31 and 32 the list of names, 33 to 39 the character table. A line added to want
  // shifts these bounds.
  const std::size_t table = 33, table_end = 40, ops_end = 31;
  for (int level : {3, 2, 1}) {
    SCOPED_TRACE(level);
    // Resets the blocks and the job folder between levels; the comparison below expects the
    // listing of this pass alone.
    SetUp();
    kwopts.ip(61) = level;
    write_lis(c3_file());
    RDSYM(0);
    // Stays empty for level 1, where nothing may be printed.
    Lines expect;
    if (level == 3) expect = without([&](std::size_t i) { return i >= table && i < table_end; });
    if (level == 2)
      expect = without([&](std::size_t i) {
        // The list of operation names at 31 and 32 is kept at level 2; only the records of the
        // single operations go.
        return (i >= 1 && i < 11) || (i >= 13 && i < ops_end) || (i >= table && i < table_end);
      });
    EXPECT_EQ(reader_part(dir_.lines("out")), expect);
  }
}

TEST_F(LisTest, WrittenInPiecesAndReadBack) {
  // The file of the C3v test, as the library would write it, in pieces of
  // seven characters: RDSYM finds the same tables.
  const std::string text = c3v_file();
  OPSYMLIS();
  // Pieces of seven end in the middle of numbers and names, so lines must be put together across
  // calls. substr shortens the last piece by itself.
  for (std::size_t at = 0; at < text.size(); at += 7) WRSYMLIS(std::string_view(text).substr(at, 7));
  // The unit is still open from writing, and the test neither flushes nor rewinds it: RDSYM has to
  // find the complete file in that state.
  RDSYM(0);
  expect_coordinates_taken();
  EXPECT_EQ(symcnt.nsymop, 6);
  EXPECT_EQ(reptab.nsytyp, 4);
  EXPECT_EQ(symnam.typnam(4), "E/App");
  // The very last value of the file, which would be missing if the end of the text had not reached
  // the reader.
  EXPECT_EQ(symgrp.chitab(4, 6), 0.5);
  EXPECT_EQ(dir_.text("symtry.lis"), text);
}

}  // namespace
