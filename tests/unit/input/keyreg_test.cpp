// The registry of user-set keywords: the hash against gfortran for every
// hash value, insertion and lookup with collisions, the full table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/input/keyreg.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Start slot for the whole name in a table of 128, before any collision is resolved.
int slot_of(const std::string& name) { return IKEYHASH(name, 128, int(name.size())); }

// n distinct lower-case names of up to 3 letters whose start slot is s.
Strings names_at(int s, std::size_t n) {
  // Names are tried in alphabetical order from "aaa", so the result is repeatable and a longer
  // request begins with the same names as a shorter one. It can return fewer than n when the
  // candidates run out, which is why a caller may check the size.
  Strings v;
  for (char a = 'a'; a <= 'z' && v.size() < n; ++a)
    for (char b = 'a'; b <= 'z' && v.size() < n; ++b)
      for (char c = 'a'; c <= 'z' && v.size() < n; ++c) {
        const std::string name{a, b, c};
        if (slot_of(name) == s) v.push_back(name);
      }
  return v;
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.connect_output();
    // Level 1 keeps the lookup trace out of the output; level 4 switches it on.
    kwopts.ip(70) = 1;
    CLEARKEYHASH();
  }
  void TearDown() override { SETIONUM(); }
  Strings out() { return dir_.lines(); }
  template <class F>
  Strings fatal(F body) {
    return dir_.fatal_message(body);
  }
  JobDir dir_;
};

// ---------------------------------------------------------------------------
TEST(KeyHash, WorkedExamples) {
  EXPECT_EQ(IKEYHASH("abc", 128, 3), 103);
  EXPECT_EQ(IKEYHASH("basis", 128, 5), 49);
  // Trailing blanks do not count; len limits the name.
  EXPECT_EQ(IKEYHASH("basis     ", 128, 10), 49);
  EXPECT_EQ(IKEYHASH("abcdef", 128, 3), 103);
  // The empty name has hash 0.
  EXPECT_EQ(IKEYHASH("    ", 128, 4), 0);
}

TEST(KeyHash, EveryHashValueAgreesWithGfortran) {
  const fs::path oracle = bin_dir() / "keyhash_oracle";
  ASSERT_TRUE(fs::exists(oracle)) << oracle;
  const JobDir dir;
  const std::string table = (dir / "keyhash_table.txt").string();
  ASSERT_EQ(std::system((oracle.string() + " " + table).c_str()), 0);
  std::ifstream in(table);
  int h = 0, slot = 0, n = 0, mismatches = 0;
  std::string hex;
  while (in >> h >> hex >> slot) {
    ASSERT_EQ(h, n) << "one line per hash value, in order";
    std::string name;
    // The name arrives as two hex digits per byte, so that blanks or unusual bytes in it cannot
    // upset the reading of blank-separated fields.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) name.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    const int got = IKEYHASH(name, 128, int(name.size()));
    // Every mismatch is counted, but only the first ten are reported one by one.
    if (got != slot && ++mismatches <= 10) ADD_FAILURE() << "h " << h << " name " << hex << ": " << got << " != " << slot;
    ++n;
  }
  // Catches a table that ended early: the loop would stop without complaint, and only the count
  // shows that all hash values 0..32766 were compared.
  EXPECT_EQ(n, 32767);
  EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------
TEST_F(Registry, ClearedTableKnowsNothing) {
  SETUSRIN("basis", 5);
  CLEARKEYHASH();
  EXPECT_EQ(keyreg.nkywd, 0);
  EXPECT_EQ(keyreg.nkylook, 0);
  EXPECT_EQ(keyreg.nkyprobe, 0);
  // The array has 129 entries, 0..128. Probing works modulo 128 and so uses only 0..127, but
  // clearing covers the last one too.
  for (int k = 0; k <= 128; ++k) {
    EXPECT_TRUE(keyreg.kywd(k).blank()) << k;
    EXPECT_EQ(keyreg.ikyset(k), 0) << k;
  }
  for (const char* name : {"basis", "igeopt", "abc", "x"}) EXPECT_EQ(ISUSRIN(name, 8), 0) << name;
  EXPECT_EQ(keyreg.nkywd, 0);
  // Failed lookups count as well: four questions, four lookups, and no entry made.
  EXPECT_EQ(keyreg.nkylook, 4);
}

TEST_F(Registry, EnterAndAsk) {
  SETUSRIN("basis   ", 8);
  SETUSRIN("basis", 5);  // the same name: one entry
  EXPECT_EQ(keyreg.nkywd, 1);
  EXPECT_EQ(keyreg.ikyset(49), 1);
  EXPECT_EQ(keyreg.kywd(49).view(), "basis     ");
  EXPECT_EQ(ISUSRIN("basis", 5), 1);
  EXPECT_EQ(ISUSRIN("basis     ", 10), 1);
  EXPECT_EQ(ISUSRIN("basi", 4), 0);
  EXPECT_EQ(ISUSRIN("BASIS", 5), 0);  // names are compared exactly
  // With 0 as second argument the slot is only looked up: a known name gives its slot, an unknown
  // one -1 without being entered.
  EXPECT_EQ(IKEYSLOT("basis", 0, 5), 49);
  EXPECT_EQ(IKEYSLOT("other", 0, 5), -1);
  EXPECT_EQ(keyreg.nkywd, 1);
  // Two SETUSRIN, four ISUSRIN and two IKEYSLOT calls make 8, so entering a name counts as a
  // lookup too.
  EXPECT_EQ(keyreg.nkylook, 8);
  // Ten characters fit; len cuts a longer field.
  SETUSRIN("_trust2_  ", 10);
  SETUSRIN("abcdefghijKLM", 10);
  EXPECT_EQ(ISUSRIN("abcdefghij", 10), 1);
  EXPECT_EQ(keyreg.nkywd, 3);
}

TEST_F(Registry, CollisionsFollowTheProbeSequence) {
  const Strings names = names_at(103, 5);
  ASSERT_EQ(names.size(), 5u);
  for (const std::string& n : names) SETUSRIN(n, int(n.size()));
  // Start slot s, then s+1, s+3, s+6, s+10 (modulo 128).
  const int slots[] = {103, 104, 106, 109, 113};
  // The step grows by one each time: the third name finds 103 and 104 taken and lands on 103+1+2 =
  // 106.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(keyreg.kywd(slots[i]).trimmed(), names[i]) << i;
    EXPECT_EQ(IKEYSLOT(names[i], 0, 3), slots[i]) << i;
    EXPECT_EQ(ISUSRIN(names[i], 3), 1) << i;
  }
  EXPECT_EQ(keyreg.nkywd, 5);
  // Inserting made 0+1+2+3+4 extra probes, the lookups as many again, twice.
  EXPECT_EQ(keyreg.nkyprobe, 30);
  // Five insertions plus two lookups for each of the five names.
  EXPECT_EQ(keyreg.nkylook, 15);
  // A name with the same start slot that was never entered.
  const Strings more = names_at(103, 6);
  EXPECT_EQ(ISUSRIN(more[5], 3), 0);
  // The sixth name passes the five occupied slots and stops at the first blank one, which adds
  // five probes to the 30.
  EXPECT_EQ(keyreg.nkyprobe, 35);
}

TEST_F(Registry, ProbesWrapAround) {
  const Strings names = names_at(126, 4);
  for (const std::string& n : names) SETUSRIN(n, 3);
  // The third name would go to 126+3 = 129, which wraps to 1, and the fourth to 126+6 = 132, which
  // wraps to 4.
  const int slots[] = {126, 127, 1, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(keyreg.kywd(slots[i]).trimmed(), names[std::size_t(i)]) << i;
  EXPECT_TRUE(keyreg.kywd(128).blank());
}

TEST_F(Registry, TableHolds128Names) {
  // With a table size that is a power of two, steps of 1, 2, 3 and so on reach every slot, so all
  // 128 names find a place.
  for (int k = 0; k < 128; ++k) SETUSRIN("k" + std::to_string(k), 4);
  EXPECT_EQ(keyreg.nkywd, 128);
  for (int k = 0; k < 128; ++k) EXPECT_FALSE(keyreg.kywd(k).blank()) << k;
  EXPECT_TRUE(keyreg.kywd(128).blank());
  for (int k = 0; k < 128; ++k) EXPECT_EQ(ISUSRIN("k" + std::to_string(k), 4), 1) << k;
  const int probes = keyreg.nkyprobe;
  EXPECT_EQ(IKEYSLOT("absent", 0, 6), -1);
  // A full table has no blank slot to end the search early, so an absent name costs the maximum of
  // 128 probes.
  EXPECT_EQ(keyreg.nkyprobe - probes, 128);
  EXPECT_EQ(fatal([] { SETUSRIN("k128", 4); }),
            (Strings{" Keyword table is full", " mxkywd, nkywd:    128   128", " islot:     -1"}));
}

TEST_F(Registry, LongNameIsFatal) {
  const Strings msg = fatal([] { ISUSRIN("abcdefghijk", 11); });
  EXPECT_EQ(msg, (Strings{" keyword too long in ikeyslot (max 10 char)"}));
}

TEST_F(Registry, TraceAtPrintLevelFour) {
  kwopts.ip(70) = 4;
  SETUSRIN("basis", 5);
  EXPECT_EQ(ISUSRIN("nothere", 7), 0);
  // Tracing goes off again before the file is read and the lines are counted.
  kwopts.ip(70) = 1;
  const Strings lines = out();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "ikeyslot: basis");
  EXPECT_EQ(lines[1], "ikeyslot: slot, probes:    49     0  name: basis     ");
  EXPECT_EQ(lines[2], "ikeyslot: nothere");
  // Only the slot is compared, since the probe count after it depends on where the name hashes.
  EXPECT_EQ(lines[3].rfind("ikeyslot: slot, probes:    -1", 0), 0u) << lines[3];
}

}  // namespace
