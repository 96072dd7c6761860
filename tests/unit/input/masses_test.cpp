// The isotope-mass file: the shipped data/default.mass against published
// masses, the reader's refusals of malformed files, and the choice of
// isotope per atom.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/input/masses.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;

// The mass table and the atom arrays are global, so a test first loads a table with read_shipped
// or read_text, then describes its atoms with atoms(), and only then calls SETMASS.
class Masses : public ::testing::Test {
 protected:
  JobDir dir_{punit::iomass};
  std::string mass_ = (dir_ / "default.mass").string();

  void SetUp() override { dir_.connect_output(); }
  void TearDown() override { SETIONUM(); }
  void read_shipped() {
    // FORT23 names the file for unit 23 and has to be set before READMASS opens it.
    setenv("FORT23", (source_dir() / "data" / "default.mass").c_str(), 1);
    READMASS();
  }
  void read_text(const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is
    // completely on disk before READMASS reads it.
    std::ofstream(mass_, std::ios::binary) << text;
    setenv("FORT23", mass_.c_str(), 1);
    READMASS();
  }
  // Runs body in a child that ends through the fatal-error path; returns the
  // message lines.
  template <class F>
  std::vector<std::string> fatal(F body) {
    return dir_.fatal_message(body);
  }
  // One real atom of atomic number z per entry, isotope numbers as given.
  static void atoms(const std::vector<std::pair<int, int>>& z_iso) {
    // Isotope numbers follow the convention of SETMASS: -1 asks for the default isotope, 0 for the
    // average, and a positive number for that isotope.
    molsize.natom = int(z_iso.size());
    for (int i = 1; i <= molsize.natom; ++i) {
      atomtab.iatno(i) = z_iso[std::size_t(i - 1)].first;
      atomtab.iatfl6(i) = z_iso[std::size_t(i - 1)].second;
      atomtab.iatnuc(i) = 1;
      // A zero mass means "not given" and lets SETMASS fill it in; a nonzero one would be kept.
      atprop.atmass(i) = 0.0;
    }
  }
};

// Builds one record in fixed columns: atomic number in 1-3, isotope in 8-10, mass in 13-25 and the
// default flag in 26-27. For carbon-12 the mass field holds " 12.000000000" and the flag field "
// 1".
std::string rec(int z, int iso, double mass, int flag) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%3d    %3d  %13.9f%2d\n", z, iso, mass, flag);
  return buf;
}

// ---------------------------------------------------------------------------
TEST_F(Masses, ShippedFileCoversEveryElementOnce) {
  read_shipped();
  ASSERT_GT(masstab.nmass, 103);
  // ifirst has one entry more than there are elements, so that the records of z are always
  // ifirst(z) up to ifirst(z+1)-1, also for z 103.
  EXPECT_EQ(masstab.ifirst(104), masstab.nmass + 1);
  for (int z = 1; z <= 103; ++z) {
    const int b = masstab.ifirst(z), e = masstab.ifirst(z + 1);
    ASSERT_LT(b, e) << "no records for Z=" << z;
    int defaults = 0, averages = 0;
    for (int k = b; k < e; ++k) {
      EXPECT_EQ(masstab.mzat(k), z);
      // Adds 1 for each record flagged as default. The sum must end at exactly 1, or SETMASS would
      // have no default, or an ambiguous one, for the element.
      defaults += masstab.mdef(k) == 1;
      averages += masstab.miso(k) == 0;
      // An isotope's mass lies within half a unit of its mass number.
      if (masstab.miso(k) > 0) {
        // Records with isotope number 0 are averages and have no mass number to compare with,
        // hence the condition around this check.
        EXPECT_NEAR(masstab.amass(k), masstab.miso(k), 0.5) << "Z=" << z;
      }
    }
    EXPECT_EQ(defaults, 1) << "Z=" << z;
    EXPECT_EQ(averages, 1) << "Z=" << z;
  }
}

// Published values: isotope masses of the 2020 atomic mass evaluation and
// IUPAC standard atomic weights (the file carries the 1995 evaluation, whose
// masses of the heavier isotopes differ in the sixth decimal).
TEST_F(Masses, AtomsTakePublishedMassesFromTheShippedFile) {
  read_shipped();
  struct Row {
    int z;
    int iso;                              // -1: default isotope, 0: average
    double mass;
    // Tolerances are set per row: tight for light isotopes, wider where the evaluations differ or
    // an average is rounded.
    double tol;
  };
  const Row rows[] = {
      {1, -1, 1.00782503, 1e-8},  {6, -1, 12.0, 1e-9},      {8, -1, 15.99491462, 1e-8},
      {1, 0, 1.008, 1e-3},        {6, 0, 12.011, 1e-3},     {8, 0, 15.999, 1e-3},
      {1, 2, 2.01410178, 1e-8},   {17, -1, 34.96885268, 1e-5}, {26, -1, 55.93493633, 1e-5},
      {92, -1, 238.05078694, 1e-5}, {43, -1, 97.9072, 1e-3},  {53, 0, 126.90447, 1e-3},
  };
  std::vector<std::pair<int, int>> list;
  for (const Row& r : rows) list.emplace_back(r.z, r.iso);
  atoms(list);
  SETMASS();
  // Atom i was built from rows[i-1], as atoms() numbers from 1 in list order.
  for (int i = 1; i <= molsize.natom; ++i) {
    const Row& r = rows[i - 1];
    EXPECT_NEAR(atprop.atmass(i), r.mass, r.tol) << "Z=" << r.z << " isotope " << r.iso;
  }
}

TEST_F(Masses, AtomsKeepGivenMassesAndSkipGhosts) {
  read_shipped();
  atoms({{1, -1}, {1, -1}, {0, -1}, {6, -1}});
  // Must follow atoms(), which sets every mass to zero and every iatnuc to 1.
  atprop.atmass(1) = 3.5;    // given in &atomic
  atomtab.iatnuc(2) = 0;     // carries no charge
  SETMASS();
  EXPECT_EQ(atprop.atmass(1), 3.5);
  EXPECT_EQ(atprop.atmass(2), 0.0);
  // Atomic number 0 has no records to look up; such an atom keeps mass 0 and does not cause an
  // error.
  EXPECT_EQ(atprop.atmass(3), 0.0);
  EXPECT_EQ(atprop.atmass(4), 12.0);
}

TEST_F(Masses, ElementsWithoutRecordsShareTheNextFirstIndex) {
  // Lines before the one starting with asterisks are free text. The three records after it are two
  // for hydrogen (1 and 2) and one for oxygen (3).
  read_text("free text\n**** records\n" + rec(1, 1, 1.0078, 1) + rec(1, 2, 2.0141, 0) + rec(8, 16, 15.9949, 1));
  EXPECT_EQ(masstab.nmass, 3);
  EXPECT_EQ(masstab.ifirst(1), 1);
  // Elements 2..7 have no records, so their start equals that of the following element and their
  // range is empty. Beyond oxygen every start is 4, one past the last record.
  for (int z = 2; z <= 8; ++z) EXPECT_EQ(masstab.ifirst(z), 3) << z;
  for (int z = 9; z <= 104; ++z) EXPECT_EQ(masstab.ifirst(z), 4) << z;
}

TEST_F(Masses, NoMarkerLeavesTheTableEmpty) {
  // A well-formed record without a marker line before it is not read; the table is empty and every
  // start is 1, which is not an error at this stage.
  read_text(rec(1, 1, 1.0078, 1));
  EXPECT_EQ(masstab.nmass, 0);
  for (int z = 1; z <= 104; ++z) EXPECT_EQ(masstab.ifirst(z), 1);
}

TEST_F(Masses, MalformedFilesAreRefused) {
  const std::string head = "****\n";
  std::string many = head;
  // The atomic number rises by one every 50 records and reaches 1+5000/50 = 101 at the last, so
  // range and order are valid and only the table's capacity of 5000 is exceeded.
  for (int k = 0; k < 5001; ++k) many += rec(1 + k / 50, k % 50, 1.0, 0);
  struct Row {
    const char* what;
    std::string text;
    // Expected third line of the message. Record numbers count from the marker line, so the first
    // record after it is 1.
    std::string why;
  };
  const Row rows[] = {
      {"atomic number 0", head + rec(1, 1, 1.0, 1) + rec(0, 1, 1.0, 1),
       " record    2 of the isotope-mass file: atomic number outside 1..103:     0"},
      {"atomic number 104", head + rec(104, 1, 1.0, 1),
       " record    1 of the isotope-mass file: atomic number outside 1..103:   104"},
      {"descending", head + rec(2, 4, 4.0, 1) + rec(1, 1, 1.0, 1),
       " record    2 of the isotope-mass file: elements out of order at atomic number     1"},
      {"not contiguous", head + rec(1, 1, 1.0, 1) + rec(2, 4, 4.0, 1) + rec(1, 2, 2.0, 0),
       " record    3 of the isotope-mass file: elements out of order at atomic number     1"},
      {"5001 records", many, " record 5001 of the isotope-mass file: more records than the table holds:  5000"},
  };
  for (const Row& r : rows) {
    std::ofstream(mass_, std::ios::binary) << r.text;
    setenv("FORT23", mass_.c_str(), 1);
    const std::vector<std::string> msg = fatal([] { READMASS(); });
    // The middle line is not compared, but the count must be right before msg[2] is used.
    ASSERT_EQ(msg.size(), 3u) << r.what;
    EXPECT_EQ(msg[0], " Error reading from unit 23 in subr readmass") << r.what;
    EXPECT_EQ(msg[2], r.why) << r.what;
  }
}

TEST_F(Masses, BadNumberIsAReadError) {
  // The stray x sits inside the mass column, so the conversion of the number fails and not one of
  // the table checks.
  std::ofstream(mass_, std::ios::binary) << "****\n  1      1    1.00x825032 1\n";
  setenv("FORT23", mass_.c_str(), 1);
  const std::vector<std::string> msg = fatal([] { READMASS(); });
  ASSERT_FALSE(msg.empty());
  EXPECT_EQ(msg[0], " Error reading from unit 23 in subr readmass");
}

TEST_F(Masses, MissingFileIsNotCreated) {
  // No test step has written this file in the fresh job directory, so READMASS finds the name but
  // nothing to open.
  setenv("FORT23", mass_.c_str(), 1);
  const std::vector<std::string> msg = fatal([] { READMASS(); });
  ASSERT_FALSE(msg.empty());
  EXPECT_EQ(msg[0], " Error opening file " + mass_ + " in subr readmass");
  EXPECT_FALSE(fs::exists(mass_));
}

TEST_F(Masses, UnknownIsotopeIsFatal) {
  read_text("****\n" + rec(6, 12, 12.0, 1) + rec(6, 13, 13.00335, 0));
  // The first atom's isotope 13 is present and must pass; the message then has to name atom 2 with
  // isotope 14.
  atoms({{6, 13}, {6, 14}});
  const std::vector<std::string> msg = fatal([] { SETMASS(); });
  const std::vector<std::string> want = {" requested isotope mass not found in ", " mass file (default.mass)",
                                         " atom, Z, isotope     2    6   14"};
  EXPECT_EQ(msg, want);
}

TEST_F(Masses, ElementWithoutDefaultIsFatal) {
  // The only carbon record carries flag 0, so a request for the default finds nothing although the
  // element is in the table. The message shows the request as isotope -1.
  read_text("****\n" + rec(6, 12, 12.0, 0));
  atoms({{6, -1}});
  const std::vector<std::string> msg = fatal([] { SETMASS(); });
  ASSERT_EQ(msg.size(), 3u);
  EXPECT_EQ(msg[2], " atom, Z, isotope     1    6   -1");
}

}  // namespace
