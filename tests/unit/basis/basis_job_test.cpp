// The basis of the example water job, run through vyr as the driver runs it:
// the basis-function count on the output, the basis tables of the state file
// rebuilt bit for bit from the restart input and written back bit for bit by
// the restart road, the record length of the strip store opened for the
// job, and the state file's exponents read by gfortran.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using statefile::Entry;

// ---------------------------------------------------------------------------
// Runs of vyr

std::string water_input() { return read_file(source_dir() / "examples/water/water.in"); }

// The example job with the strips of the store at most `mxstrip` columns wide.
std::string water_with_mxstrip(int mxstrip) {
  std::string in = water_input();
  const std::string key = "basis=6-31g**\n";
  const std::size_t at = in.find(key);
  EXPECT_NE(at, std::string::npos) << in;
  if (at != std::string::npos) in.insert(at + key.size(), "mxstrip=" + std::to_string(mxstrip) + "\n");
  return in;
}

void spit(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// One run of vyr in folder d as examples/run.sh runs it: the input file on
// unit 12, the basis library on unit 11, the isotope masses on unit 23, the
// command line *PATH*water; every other unit on its default name in d.
int run_vyr(const fs::path& d, const std::string& input_name) {
  const fs::path data = source_dir() / "data";
  const std::string cmd = "cd '" + d.string() + "' && env -u FORT50 -u FORT81 -u FORT82 FORT12='" + input_name +
                          "' " + vyr_data_files() + " FORT23='" +
                          (data / "default.mass").string() + "' '" + (bin_dir() / "vyr").string() +
                          "' '*PATH*water' >console 2>&1";
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Standard output of a command run in folder d, and its exit code.
int run_captured(const fs::path& d, const std::string& cmd, std::string& out) {
  const fs::path file = d / "captured.txt";
  const int st = std::system(("cd '" + d.string() + "' && " + cmd + " >'" + file.string() + "'").c_str());
  out = read_file(file);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// The state file as records, grouped by the entries of the table


std::int32_t int_at(const std::string& rec, std::size_t word) {
  std::int32_t v = 0;
  if (rec.size() >= 4 * (word + 1)) std::memcpy(&v, rec.data() + 4 * word, 4);
  return v;
}

// The records of every entry written, by entry id, in file order.
struct StateImage {
  int natom = 0, nfb = 0, isymm = 0;
  std::vector<std::string> ids;  // file order
  std::map<std::string, std::vector<std::string>> records;
  std::size_t nrec = 0;
};

// Splits the records along the table with the counts the file itself holds
// (natom in entry 3, nfb in entry 4, isymm in entry 164); every record must
// have its entry's length and every record must belong to an entry.
StateImage split_state(const fs::path& path) {
  StateImage img;
  const std::vector<std::string> recs = read_frames(path);
  img.nrec = recs.size();
  if (recs.size() < 4) {
    ADD_FAILURE() << path << " holds " << recs.size() << " records";
    return img;
  }
  img.natom = int_at(recs[2], 0);
  img.nfb = int_at(recs[3], 0);
  std::size_t k = 0;
  auto walk = [&](const std::vector<Entry>& table) {
    for (const Entry& e : table) {
      const std::size_t bytes = e.record_bytes(img.natom, img.nfb);
      if (bytes == 0) continue;
      std::vector<std::string>& mine = img.records[e.id];
      img.ids.push_back(e.id);
      for (int c = 0; c < e.records(img.natom); ++c, ++k) {
        if (k >= recs.size()) {
          ADD_FAILURE() << path << " ends in entry " << e.id;
          return;
        }
        EXPECT_EQ(recs[k].size(), bytes) << path << " entry " << e.id << " record " << c + 1;
        mine.push_back(recs[k]);
      }
      if (std::string(e.id) == "164") img.isymm = int_at(mine[0], 0);
    }
  };
  walk(statefile::main_entries());
  if (img.isymm > 0) walk(statefile::sym_entries());
  EXPECT_EQ(k, recs.size()) << path << ": records after the last entry";
  return img;
}

// The blocks that hold basis data: every block of the basis set-up and the
// per-atom data files, the basis settings of the input (idecon, nosuper,
// numd) and the pair screening that carries the smallest exponent.
struct Block {
  const void* p;
  std::size_t n;
};
template <class B>
Block block(const B& b) {
  return {&b, sizeof b};
}
bool in_basis_block(const void* p) {
  const Block blocks[] = {block(basdim),  block(atbasnm),  block(atprim),  block(basfix),  block(atgroup),
                          block(gridset), block(dafset),   block(daftab),  block(dafcon),  block(shcnt),
                          block(shaux),   block(atshell),  block(atbas),   block(atfunc),  block(atblk),
                          block(bfblk),   block(blkrot),   block(bfatom),  block(cutset),  block(guesstab),
                          block(ecptab),  block(ecpterm),  block(dcntab),  block(smalltab), block(stripsz),
                          block(striplay), block(gsssrc),  block(pairscr)};
  const auto q = reinterpret_cast<std::uintptr_t>(p);
  for (const Block& b : blocks) {
    const auto lo = reinterpret_cast<std::uintptr_t>(b.p);
    if (q >= lo && q - lo < b.n) return true;
  }
  return false;
}

// The state-file entries that hold basis data: those with a field in one of
// the blocks above.
std::set<std::string> basis_entry_ids() {
  std::set<std::string> ids;
  for (const Entry& e : statefile::main_entries())
    for (const statefile::Item& it : e.items)
      if (in_basis_block(it.p)) ids.insert(e.id);
  return ids;
}

// The basis tables named one by one: dimensions, primitives, MGVB factors,
// shell tables, normalized coefficients, per-atom counts, contraction
// blocks and superblocks, function types, decontraction, ECP terms.
const char* const kNamedBasisEntries[] = {"4",  "11", "12", "13", "14", "15", "16", "17", "18",
                                          "20", "52", "53", "54", "96", "97", "98", "128", "129",
                                          "130", "131", "173", "174", "175", "180", "181", "182"};

TEST(BasisEntries, CoverTheNamedTablesAndTheirNeighbours) {
  const std::set<std::string> ids = basis_entry_ids();
  for (const char* id : kNamedBasisEntries) EXPECT_TRUE(ids.count(id)) << id;
  // The basis names and atom groups, the superblock classes, the shell
  // count, the strip layout, the guess and ECP headers travel too.
  for (const char* id : {"19", "21", "47", "48", "55", "66", "99", "101", "102", "103", "176", "177", "178", "179"})
    EXPECT_TRUE(ids.count(id)) << id;
  // Not basis data: the job name, the CPU totals, the options, the store
  // directory.
  for (const char* id : {"6", "65", "67", "104", "105"}) EXPECT_FALSE(ids.count(id)) << id;
}

// Entries of a and b that differ (or are written in one only), in a's order.
std::vector<std::string> differing(const StateImage& a, const StateImage& b) {
  std::vector<std::string> out;
  for (const std::string& id : a.ids) {
    const auto it = b.records.find(id);
    if (it == b.records.end() || it->second != a.records.at(id)) out.push_back(id);
  }
  for (const std::string& id : b.ids)
    if (!a.records.count(id)) out.push_back(id);
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

// Every basis entry of b is written and bit-identical to a's.
void expect_basis_entries_equal(const StateImage& a, const StateImage& b) {
  const std::set<std::string> basis = basis_entry_ids();
  const std::vector<std::string> diff = differing(a, b);
  std::size_t compared = 0;
  for (const std::string& id : basis) {
    const auto ia = a.records.find(id), ib = b.records.find(id);
    if (ia == a.records.end() && ib == b.records.end()) continue;  // written by neither
    ASSERT_TRUE(ia != a.records.end() && ib != b.records.end()) << "entry " << id << " written by one run only";
    EXPECT_TRUE(ia->second == ib->second) << "entry " << id << " differs; all differing entries: " << joined(diff);
    ++compared;
  }
  for (const char* id : kNamedBasisEntries) EXPECT_TRUE(a.records.count(id)) << "entry " << id << " not written";
  EXPECT_GE(compared, std::size(kNamedBasisEntries));
}

// ---------------------------------------------------------------------------
// The job runs

// The water job as in examples/: its input in the test's folder "job".
class WaterJob : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(bin_dir() / "vyr")) GTEST_SKIP() << "no vyr in " << bin_dir();
    fs::create_directories(job_);
    spit(job_ / "water.in", water_input());
  }
  fs::path fresh(const std::string& name) {
    const fs::path d = dir_ / name;
    fs::create_directories(d);
    return d;
  }
  JobDir dir_;
  const fs::path job_ = dir_ / "job";
};

// 6-31G** with Cartesian d shells: oxygen 1s, 2sp, 3sp and six d (15),
// each hydrogen 1s, 2s and three p (5); 25 in all.
TEST_F(WaterJob, PrintsTwentyFiveBasisFunctions) {
  ASSERT_EQ(run_vyr(job_, "water.in"), 0) << read_file(job_ / "console");
  const std::vector<std::string> out = read_lines(job_ / "out");
  EXPECT_EQ(std::count(out.begin(), out.end(), "  number of basis functions....           25"), 1) << join(out);

  const StateImage s = split_state(job_ / "fort.50");
  EXPECT_EQ(s.natom, 3);
  EXPECT_EQ(s.nfb, 25);
  // Entry 52: naf of each atom; entry 54: nast(0..npa), the functions
  // before each atom, running up to nfb.
  const std::string& naf = s.records.at("52").at(0);
  EXPECT_EQ(int_at(naf, 0), 15);
  EXPECT_EQ(int_at(naf, 1), 5);
  EXPECT_EQ(int_at(naf, 2), 5);
  const std::string& nast = s.records.at("54").at(0);
  EXPECT_EQ(int_at(nast, 0), 0);
  EXPECT_EQ(int_at(nast, 1), 15);
  EXPECT_EQ(int_at(nast, 2), 20);
  EXPECT_EQ(int_at(nast, 3), 25);
}

// restart.in, run in a fresh folder, sets up the same basis bit for bit.
TEST_F(WaterJob, RestartInputRebuildsTheBasisEntries) {
  ASSERT_EQ(run_vyr(job_, "water.in"), 0) << read_file(job_ / "console");
  ASSERT_TRUE(fs::exists(job_ / "restart.in"));
  const fs::path again = fresh("again");
  fs::copy_file(job_ / "restart.in", again / "restart.in");
  ASSERT_EQ(run_vyr(again, "restart.in"), 0) << read_file(again / "console");
  EXPECT_EQ(count(read_file(again / "out"), "  number of basis functions....           25\n"), 1u);

  const StateImage first = split_state(job_ / "fort.50");
  const StateImage second = split_state(again / "fort.50");
  EXPECT_EQ(second.nrec, first.nrec);
  expect_basis_entries_equal(first, second);
}

// A second run in the folder restores fort.50 and writes the basis back bit
// for bit.
TEST_F(WaterJob, RestartRoadWritesTheBasisEntriesBack) {
  ASSERT_EQ(run_vyr(job_, "water.in"), 0) << read_file(job_ / "console");
  fs::copy_file(job_ / "fort.50", dir_ / "first.50");
  ASSERT_EQ(run_vyr(job_, "water.in"), 0) << read_file(job_ / "console");
  EXPECT_EQ(count(read_file(job_ / "out"), "\n  Restarting with info read from unit 50\n"), 1u);

  const StateImage first = split_state(dir_ / "first.50");
  const StateImage second = split_state(job_ / "fort.50");
  EXPECT_EQ(second.nrec, first.nrec);
  expect_basis_entries_equal(first, second);
}

// gfortran reads the state file record by record and finds 6-31G**'s first
// oxygen exponent in atom 1's column of entry 11, hydrogen's in atoms 2 and
// 3; the exponents and coefficients it reads are those READIT restores, and
// its record count that of the table.
TEST_F(WaterJob, GfortranFindsTheOxygenExponentInEntry11) {
  const fs::path oracle = bin_dir() / "basis_state_oracle";
  ASSERT_TRUE(fs::exists(oracle)) << oracle;
  ASSERT_EQ(run_vyr(job_, "water.in"), 0) << read_file(job_ / "console");
  const std::string cmd = shell_word(oracle) + " " + shell_word(job_ / "fort.50") + " " + std::to_string(plimit::nsh);
  std::string out;
  ASSERT_EQ(run_captured(dir_.path(), cmd, out), 0) << out;

  std::istringstream in(out);
  std::string tag;
  int natom = -1, nfb = -1, nrec = -1;
  std::string first;
  std::map<std::pair<int, int>, std::uint64_t> zash, coef;
  while (in >> tag) {
    if (tag == "counts") {
      in >> natom >> nfb;
    } else if (tag == "first") {
      in >> first;
    } else if (tag == "zash" || tag == "coef") {
      int ia = 0, i = 0;
      std::string hex;
      in >> ia >> i >> hex;
      (tag == "zash" ? zash : coef)[{ia, i}] = std::stoull(hex, nullptr, 16);
    } else if (tag == "records") {
      in >> nrec;
    } else {
      FAIL() << "unexpected line " << tag;
    }
  }
  ASSERT_EQ(natom, 3);
  EXPECT_EQ(nfb, 25);
  EXPECT_EQ(first, "5484.6717000");
  auto bits = [](double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, 8);
    return b;
  };
  EXPECT_EQ(zash[std::make_pair(1, 1)], bits(5484.6717));
  EXPECT_EQ(zash[std::make_pair(2, 1)], bits(18.7311370));
  EXPECT_EQ(zash[std::make_pair(3, 1)], bits(18.7311370));

  // The same file split by the table, and restored by READIT.
  const StateImage s = split_state(job_ / "fort.50");
  EXPECT_EQ(std::size_t(nrec), s.nrec);
  ASSERT_EQ(s.records.at("11").size(), 3u);
  for (int ia = 1; ia <= 3; ++ia) {
    const std::string& zrec = s.records.at("11").at(ia - 1);
    const std::string& crec = s.records.at("12").at(ia - 1);
    ASSERT_EQ(zrec.size(), 8u * plimit::nsh);
    for (int i = 1; i <= plimit::nsh; ++i) {
      std::uint64_t z = 0, c = 0;
      std::memcpy(&z, zrec.data() + 8 * (i - 1), 8);
      std::memcpy(&c, crec.data() + 8 * (i - 1), 8);
      EXPECT_EQ(zash[std::make_pair(ia, i)], z) << ia << " " << i;
      EXPECT_EQ(coef[std::make_pair(ia, i)], c) << ia << " " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// The strip store of the job

struct StripCase {
  const char* name;
  int mxstrip;  // 0: the default
  std::vector<int> widths;
  int mtrip;
};
void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class JobStripStore : public WaterJob, public ::testing::WithParamInterface<StripCase> {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    WaterJob::SetUp();
    if (IsSkipped()) return;
    dir_.connect_output("restored.out");
    dir_.connect_log("restored.log");
    dir_.use_units({punit::iosave, punit::ionbyn, punit::ionxnl, punit::iowrk1, punit::iowrk2, punit::iowrk3,
                    punit::iodfrot});
  }
};

// The job's state, restored as the restart road restores it, gives the
// strips the atoms' counts make (15 + 5 + 5 columns); the store of those
// strips, opened by INITIO, has records of 2 nfb mtrip words. The length is
// read back three ways: the file layer's inquiry, the size of the file after
// a matrix is stored, and gfortran reading every record by direct access with
// 8 nfb mtrip bytes a record and finding the matrix in place.
TEST_P(JobStripStore, RecordsHoldTwoNfbMtripWords) {
  const StripCase& c = GetParam();
  if (c.mxstrip > 0) spit(job_ / "water.in", water_with_mxstrip(c.mxstrip));
  ASSERT_EQ(run_vyr(job_, "water.in"), 0) << read_file(job_ / "console");

  restore_state(job_ / "fort.50");
  const int nfb = basdim.nfb;
  ASSERT_EQ(nfb, 25);
  ASSERT_EQ(striplay.nstrip, int(c.widths.size()));
  for (std::size_t k = 0; k < c.widths.size(); ++k) EXPECT_EQ(striplay.nswid(long(k + 1)), c.widths[k]) << k;
  ASSERT_EQ(stripsz.mtrip, c.mtrip);

  INITIO();
  const std::int64_t words = 2 * std::int64_t(nfb) * c.mtrip;
  EXPECT_EQ(fio::inquire_recl(punit::ionbyn), words);

  // Matrix 6 always lives on the file: one record per strip.
  std::vector<double> a(std::size_t(nfb) * nfb);
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = 1.0 + double(k) / 64.0;
  int nr = nfb, nc = nfb;
  WRSTRIP(nr, nc, 6, 0, a.data());
  fio::close(punit::ionbyn);
  const int nrecs = int(c.widths.size());
  EXPECT_EQ(nxndir.numnxn, nrecs);
  EXPECT_EQ(fs::file_size(dir_ / "fort.81"), std::uintmax_t(nrecs) * std::uintmax_t(words) * 4u);

  const fs::path oracle = bin_dir() / "store_oracle";
  ASSERT_TRUE(fs::exists(oracle)) << oracle;
  spit(dir_ / "oracle.in", std::to_string(nfb) + " " + std::to_string(c.mtrip) + " " + std::to_string(nrecs) + "\n");
  std::string out;
  ASSERT_EQ(run_captured(dir_.path(), shell_word(oracle) + " <oracle.in", out), 0) << out;
  std::istringstream in(out);
  int rec = 0, pos = 0;
  std::string hex;
  std::size_t checked = 0, col0 = 0;
  int last_rec = 1;
  while (in >> rec >> pos >> hex) {
    if (rec != last_rec) {
      col0 += std::size_t(c.widths.at(std::size_t(last_rec - 1)));
      last_rec = rec;
    }
    const int width = c.widths.at(std::size_t(rec - 1));
    if (pos > nfb * width) continue;  // padding of a narrower strip
    std::uint64_t want = 0;
    std::memcpy(&want, &a[col0 * std::size_t(nfb) + std::size_t(pos - 1)], 8);
    EXPECT_EQ(std::stoull(hex, nullptr, 16), want) << "record " << rec << " position " << pos;
    ++checked;
  }
  EXPECT_EQ(checked, a.size());
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobStripStore,
                         ::testing::Values(StripCase{"one_strip", 0, {25}, 25},
                                           // Oxygen fills the first strip, the hydrogens share the second.
                                           StripCase{"mxstrip_15", 15, {15, 10}, 15}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
