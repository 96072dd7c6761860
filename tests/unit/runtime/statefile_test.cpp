// State file: the record table, round trips in a second process, the file
// size, the fatal ends of empty, short and inconsistent files, and damaged
// unit entries refused by the setup program itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/statefile.hpp"
#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace fs = std::filesystem;
using statefile::Entry;
using statefile::Item;

namespace {

// Every byte the table can reach, column capacity included.
std::size_t region_bytes(const Entry& e, const Item& it) {
  return std::size_t(e.maxcols - 1) * e.stride + std::size_t(it.n) * it.elsize;
}

template <class F>
void for_each_item(F f) {
  for (const Entry& e : statefile::main_entries())
    for (const Item& it : e.items) f(e, it);
  for (const Entry& e : statefile::sym_entries())
    for (const Item& it : e.items) f(e, it);
}

// Zero everything, as at program start, with the standard units.
void clear_all() {
  for_each_item([](const Entry& e, const Item& it) { std::memset(it.p, 0, region_bytes(e, it)); });
  ioerr.ioerr = 0;
  iout.iout = 6;
  iout.iout2 = 6;
}

void randomize_all(std::uint32_t rng_seed) {
  std::mt19937 g(rng_seed);
  for_each_item([&](const Entry& e, const Item& it) {
    auto* p = static_cast<unsigned char*>(it.p);
    const std::size_t n = region_bytes(e, it);
    if (it.ty == statefile::Ty::Text) {
      for (std::size_t k = 0; k < n; ++k) p[k] = static_cast<unsigned char>(' ' + g() % 95);
    } else {
      for (std::size_t k = 0; k < n; ++k) p[k] = static_cast<unsigned char>(g());
    }
  });
}

// The counts READIT checks, made consistent for natom atoms, nfb functions.
void make_consistent(int natom, int nfb, int isymm) {
  ioerr.ioerr = 0;  // the units the fatal path writes to
  iout.iout = 6;
  iout.iout2 = 6;
  molsize.natom = natom;
  basdim.nfb = nfb;
  symflag.isymm = isymm;
  inphdr.ncomln = 20;
  babelset.nbabel = 3;
  babelset.nbabelg = 100;
  geo23.natom2 = natom;
  geo23.natom3 = 0;
  pathlst.npath = 2;
  symflag.ngrdop = 4;
  symflag.nfoldop = 120;
  symcnt.nsymop = 8;
  reptab.nsytyp = 120;
  jkrec.jkrec(1) = 1000;
  jkrec.jkrec(2) = 1005;
  jkrec.jkrec(3) = 2000;
  jkrec.jkrec(4) = 4000;
  kwopts.iopt(5) = 0;
  // Basis counts of the atoms: nfb spread over the atoms, at most 62 each.
  atfunc.nast(0) = 0;
  for (int ia = 1; ia <= 200; ++ia) {
    atshell.naf(ia) = ia <= natom ? nfb / natom + (ia <= nfb % natom ? 1 : 0) : 0;
    atfunc.nast(ia) = atfunc.nast(ia - 1) + atshell.naf(ia);
    atbas.nash(ia) = 150;
    blkrot.ncblk(ia) = 36;
    bfblk.nsbl(ia) = 36;
  }
  // Strips: nfb split as evenly as possible into at most 20 strips.
  const int nstrip = nfb == 0 ? 1 : std::min(20, std::max(1, nfb / 4));
  striplay.nstrip = nstrip;
  int widest = 0, left = nfb;
  for (int k = 1; k <= nstrip; ++k) {
    striplay.nswid(k) = left / (nstrip - k + 1);
    left -= striplay.nswid(k);
    widest = std::max(widest, striplay.nswid(k));
  }
  stripsz.mtrip = widest;
  for (int ia = 1; ia <= 200; ++ia) {
    striplay.atstrip(ia) = 1 + (ia - 1) % nstrip;
    striplay.atoff(ia) = 0;
  }
  // Store directories: matrices 6, 17 and 1001 stored whole; two triangles.
  for (int k = 1; k <= 5000; ++k) nxndir.indnxn(k) = -1000, nxndir.indnxnl(k) = -1000;
  for (int s = 1; s <= 10000; ++s) nxndir.inxn(s) = 0;
  const int mats[3] = {6, 17, 1001};
  for (int m = 0; m < 3; ++m) {
    nxndir.indnxn(mats[m]) = m * nstrip;
    for (int j = 1; j <= nstrip; ++j) nxndir.inxn(m * nstrip + j) = m * nstrip + j;
  }
  nxndir.nxnlook = nxndir.numnxn = 3 * nstrip;
  nxndir.lnxnl = nfb * (nfb + 1) / 2;
  nxndir.numnxnl = 2;
  nxndir.indnxnl(17) = 1;
  nxndir.indnxnl(6) = 2;
}

// The bytes the file should carry, gathered straight from the blocks.
std::vector<unsigned char> saved_image() {
  std::vector<unsigned char> out;
  const int natom = molsize.natom, nfb = basdim.nfb;
  auto walk = [&](const std::vector<Entry>& t) {
    for (const Entry& e : t) {
      const int nrec = e.ncols < 0 ? natom : (e.ncols == 0 ? 1 : e.ncols);
      for (int c = 0; c < nrec; ++c)
        for (const Item& it : e.items) {
          std::size_t n = it.n;
          if (it.cnt == statefile::Cnt::Nfb) n = nfb > 0 ? nfb : 0;
          if (it.cnt == statefile::Cnt::Natom) n = natom;
          const auto* p = static_cast<const unsigned char*>(it.p) + std::size_t(c) * e.stride;
          out.insert(out.end(), p, p + n * it.elsize);
        }
    }
  };
  walk(statefile::main_entries());
  if (symflag.isymm > 0) walk(statefile::sym_entries());
  return out;
}

struct ChildResult {
  int code = -1;
  std::string out;
};

// Runs fn in a forked process with its standard output in a file; the exit
// code is fn's _exit code, or the code of the fatal path it took.
ChildResult run_child(const std::function<int()>& fn) {
  std::fflush(nullptr);
  const std::string log = (fs::current_path() / "child.out").string();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::close(fd);
    int rc = fn();
    fio::flush_all();
    std::fflush(nullptr);
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ChildResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(log);
  r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

// Unformatted records of a file, read with their frames checked.
void write_frames(const std::string& path, const std::vector<std::string>& recs) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& r : recs) {
    const std::uint32_t n = static_cast<std::uint32_t>(r.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    out.write(r.data(), n);
    out.write(reinterpret_cast<const char*>(&n), 4);
  }
}

// Index of the first record of entry id for the current counts.
std::size_t first_record(const std::string& id) {
  const int natom = molsize.natom, nfb = basdim.nfb;
  std::size_t k = 0;
  auto scan = [&](const std::vector<Entry>& t) -> bool {
    for (const Entry& e : t) {
      if (id == e.id) return true;
      if (e.record_bytes(natom, nfb)) k += std::size_t(e.records(natom));
    }
    return false;
  };
  if (scan(statefile::main_entries()) || scan(statefile::sym_entries())) return k;
  ADD_FAILURE() << "no entry " << id;
  return k;
}

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override { clear_all(); }
  // Writes a consistent random state; returns its image.
  std::vector<unsigned char> save(int natom, int nfb, int isymm, std::uint32_t rng_seed) {
    randomize_all(rng_seed);
    make_consistent(natom, nfb, isymm);
    std::vector<unsigned char> img = saved_image();
    SAVEIT();
    return img;
  }
  JobDir dir_{punit::iosave};
};

// ---------------------------------------------------------------------------

TEST_F(StateFile, TableListsEveryEntryOnceInOrder) {
  std::vector<std::string> want;
  for (int k = 1; k <= 208; ++k) {
    want.push_back(std::to_string(k));
    if (k == 66) for (const char* s : {"66a", "66b", "66c", "66d", "66e"}) want.push_back(s);
    if (k == 77) want.push_back("77a");
    if (k == 99) want.push_back("99a");
  }
  std::vector<std::string> got;
  for (const Entry& e : statefile::main_entries()) got.push_back(e.id);
  EXPECT_EQ(got, want);
  std::vector<std::string> sym;
  for (const Entry& e : statefile::sym_entries()) sym.push_back(e.id);
  EXPECT_EQ(sym, (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S7a", "S7b", "S8", "S9",
                                           "S10", "S11", "S12", "S13", "S13a", "S14"}));
}

// Record sizes at natom = 3, nfb = 7, counted from the record list by hand.
TEST_F(StateFile, RecordSizesMatchTheRecordList) {
  struct Case { const char* id; std::size_t bytes; int records; };
  const Case cases[] = {
      {"1", 4, 1}, {"3", 28, 1}, {"6", 35 * 256, 1}, {"8", 129 * 4 + 12 + 129 * 10, 1},
      {"10", 4 * 100 * 16, 1}, {"11", 150 * 8, 3}, {"13", 150 * 4, 3}, {"14", 7 * 8, 1},
      {"19", 16 + 200 * 16, 1}, {"21", 16 * 4 + 400 * 4 + 8 * 4 + 4, 1}, {"27", 8 + 36 * 8, 1},
      {"43", 801 * 8, 1}, {"47", 3 * 4, 36}, {"48", 7 * 4, 1}, {"49", 2601 * 8 + (7803 + 61) * 4, 1},
      {"54", 603 * 4, 1}, {"57", 23 * 8, 1}, {"60", 800 * 8 + 400 * 4, 1}, {"62", 1200 * 8 + 8, 1},
      {"65", 500 * 8 + 1000 * 4, 1}, {"66a", 3 * 8, 3}, {"66e", 3 * 8, 3}, {"71", 40002 * 4, 1},
      {"73", 320 * 8 + 32000 * 4, 1}, {"74", 304 * 4, 1}, {"77a", 3 * 4, 3}, {"81", 45150 * 8, 1},
      {"83", 1000 * 8 + 1500 * 4, 1}, {"84", 1307 * 4, 1}, {"98", 43200 * 4, 1}, {"99a", 12, 3},
      {"104", 15002 * 4, 1}, {"105", 5002 * 4, 1}, {"108", 427 * 8 + 8, 1}, {"112", 309 * 8, 1},
      {"116", 16000 * 12, 1}, {"120", 80000 * 8 + 4, 1}, {"121", 5000 * 8 + 261 * 4, 1},
      {"123", 9, 1}, {"124", 330 * 4, 1}, {"126", 9834 * 8 + 405 * 4, 1}, {"135", 80 + 60, 1},
      {"137", 260 * 8 + 32 * 4, 1}, {"138", 56 + 24, 1}, {"140", 24000 * 4, 1},
      {"141", 2400 * 8 + 7201 * 4, 1}, {"142", 4604 * 4, 1}, {"143", 600 * 12, 1}, {"153", 8 + 28, 1},
      {"158", 8000, 1}, {"159", 416, 1}, {"161", 10, 1}, {"162", 2200, 1}, {"165", 8 + 1920, 1},
      {"180", 1200, 3}, {"182", 600, 3}, {"191", 42650 * 4, 1}, {"197", 45454 * 4, 1},
      {"204", 2211 * 4, 1}, {"207", 10051 * 4, 1}, {"208", 10202 * 4, 1}, {"S5", 1080 * 8 + 96000, 1},
      {"S7a", 12, 3}, {"S14", 115200, 1}};
  for (const Case& c : cases) {
    const Entry* e = nullptr;
    for (const Entry& x : statefile::main_entries()) if (c.id == std::string(x.id)) e = &x;
    for (const Entry& x : statefile::sym_entries()) if (c.id == std::string(x.id)) e = &x;
    ASSERT_NE(e, nullptr) << c.id;
    EXPECT_EQ(e->record_bytes(3, 7), c.bytes) << c.id;
    EXPECT_EQ(e->records(3), c.records) << c.id;
  }
}

// The records that depend on the counts: none of them at natom = nfb = 0.
TEST_F(StateFile, CountDependentRecordsVanishAtZero) {
  const char* nfb_entries[] = {"14", "45", "46", "48", "85", "86", "102", "128", "131", "168", "169", "174", "175", "177"};
  for (const Entry& e : statefile::main_entries()) {
    bool is_nfb = false;
    for (const char* id : nfb_entries) is_nfb |= (std::string(id) == e.id);
    if (is_nfb) {
      EXPECT_EQ(e.record_bytes(5, 0), 0u) << e.id;
      EXPECT_GT(e.record_bytes(0, 7), 0u) << e.id;
    } else if (e.ncols != 0) {  // per atom, per column of an atom table
      EXPECT_EQ(e.record_bytes(0, 7), 0u) << e.id;
      EXPECT_GT(e.record_bytes(3, 0), 0u) << e.id;
    } else {
      EXPECT_GT(e.record_bytes(0, 0), 0u) << e.id;
    }
  }
}

struct Counts { int natom, nfb, isymm; };
void PrintTo(const Counts& c, std::ostream* os) {
  *os << "natom " << c.natom << " nfb " << c.nfb << " isymm " << c.isymm;
}
class StateRoundTrip : public StateFile, public ::testing::WithParamInterface<Counts> {};

TEST_P(StateRoundTrip, RestoredBitForBitInASecondProcess) {
  const Counts c = GetParam();
  const std::vector<unsigned char> img = save(c.natom, c.nfb, c.isymm, 1234u + c.natom + c.nfb + c.isymm);
  EXPECT_EQ(std::int64_t(fs::file_size("fort.50")), statefile::predicted_size(c.natom, c.nfb, c.isymm));
  ChildResult r = run_child([&] {
    if (fio::is_open(50)) fio::close(50);
    randomize_all(99);  // nothing of the old contents may survive by accident
    clear_all();
    READIT();
    return saved_image() == img ? 0 : 3;
  });
  EXPECT_EQ(r.code, 0) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Counts, StateRoundTrip,
                         ::testing::Values(Counts{0, 0, 0}, Counts{3, 7, 0}, Counts{3, 7, 1}, Counts{200, 5000, 1}),
                         [](const auto& info) {
                           return "natom" + std::to_string(info.param.natom) + "_nfb" +
                                  std::to_string(info.param.nfb) + "_isymm" + std::to_string(info.param.isymm);
                         });

TEST_F(StateFile, SecondSaveRewritesAndTruncates) {
  save(200, 5000, 1, 7);
  const std::vector<unsigned char> img = save(3, 7, 0, 8);
  EXPECT_EQ(std::int64_t(fs::file_size("fort.50")), statefile::predicted_size(3, 7, 0));
  ChildResult r = run_child([&] {
    clear_all();
    READIT();
    return saved_image() == img ? 0 : 3;
  });
  EXPECT_EQ(r.code, 0) << r.out;
}

TEST_F(StateFile, MemoryKeptStripsComeBackWithoutAPlace) {
  randomize_all(5);
  make_consistent(3, 7, 0);
  kwopts.iopt(5) = 1;
  // Matrix 5 lives in work-array blocks (any offsets), matrix 6 on unit 81.
  const int nstrip = striplay.nstrip;
  nxndir.indnxn(5) = nxndir.nxnlook;
  for (int j = 1; j <= nstrip; ++j) nxndir.inxn(nxndir.nxnlook + j) = -77777 + j;
  nxndir.nxnlook += nstrip;
  SAVEIT();
  ChildResult r = run_child([&] {
    clear_all();
    READIT();
    const int b5 = nxndir.indnxn(5), b6 = nxndir.indnxn(6);
    for (int j = 1; j <= nstrip; ++j) {
      if (nxndir.inxn(b5 + j) != 0) return 4;
      if (nxndir.inxn(b6 + j) != j) return 5;
    }
    return 0;
  });
  EXPECT_EQ(r.code, 0) << r.out;
}

// ---------------------------------------------------------------------------
// gfortran reads our file with plain READs and writes one that we restore.

std::string oracle() { return (bin_dir() / "state_oracle").string(); }
std::vector<std::string> run_lines(const std::string& cmd) {
  std::vector<std::string> lines;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return lines;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string l(buf);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    lines.push_back(l);
  }
  EXPECT_EQ(::pclose(p), 0) << cmd;
  return lines;
}
std::int64_t record_count(int natom, int nfb, int isymm) {
  std::int64_t n = 0;
  for (const Entry& e : statefile::main_entries())
    if (e.record_bytes(natom, nfb)) n += e.records(natom);
  if (isymm > 0)
    for (const Entry& e : statefile::sym_entries())
      if (e.record_bytes(natom, nfb)) n += e.records(natom);
  return n;
}

TEST_F(StateFile, GfortranReadsTheFirstEntriesAndSkipsTheRest) {
  randomize_all(21);
  make_consistent(3, 7, 1);
  ioerr.ioerr = 0;
  iout.iout = 6;
  iout.iout2 = 6;
  molsize.natcom = 20, molsize.nham = 30, molsize.molsz4 = 40, molsize.icfit = 50;
  molsize.molsz6 = 60, molsize.molsz7 = 70;
  for (int k = 1; k <= 6; ++k) basdim.nbasx(k) = -k;
  inphdr.jobnam = "water dimer";
  inphdr.comlin(20) = "last comment";
  SAVEIT();
  fio::flush(50);
  const std::vector<std::string> got = run_lines(oracle() + " read fort.50");
  std::vector<std::string> want = {"0", "6", "6", "3"};
  for (int k = 2; k <= 7; ++k) want.push_back(std::to_string(10 * k));
  want.push_back("7");
  for (int k = 1; k <= 6; ++k) want.push_back(std::to_string(-k));
  want.push_back("20");
  want.push_back("water dimer");
  want.push_back("last comment");
  want.push_back(std::to_string(record_count(3, 7, 1)));
  EXPECT_EQ(got, want);
}

TEST_F(StateFile, FileWrittenByGfortranIsRestored) {
  std::vector<unsigned char> img = save(3, 7, 1, 31);
  fio::close(50);
  run_lines(oracle() + " rewrite fort.50 fort.60");
  fs::rename("fort.60", "fort.50");
  iout.iout2 = 66;  // as the oracle wrote it
  img = saved_image();
  ChildResult r = run_child([&] {
    clear_all();
    READIT();
    return saved_image() == img ? 0 : 3;
  });
  EXPECT_EQ(r.code, 0) << r.out;
}

// ---------------------------------------------------------------------------
// Fatal ends: each case damages a good file and names the expected line.

struct Damage {
  const char* name;
  std::function<void(std::vector<std::string>&)> edit;  // edits the records
  const char* message;
};

// Shown by name in test listings and failure messages.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class StateFileDamage : public StateFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(StateFileDamage, EndsWithOneClearLineAndExitCode1) {
  save(3, 7, 1, 11);
  std::vector<std::string> recs = read_frames("fort.50");
  fio::close(50);
  GetParam().edit(recs);
  write_frames("fort.50", recs);
  ChildResult r = run_child([] {
    clear_all();
    READIT();
    return 0;
  });
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
}

void set_int(std::string& rec, std::size_t word, std::int32_t v) { std::memcpy(rec.data() + 4 * word, &v, 4); }

const Damage kDamages[] = {
    {"Empty", [](auto& r) { r.clear(); }, " is empty; no data restored"},
    {"TooManyAtoms", [](auto& r) { set_int(r[first_record("3")], 0, 201); }, "inconsistent: natom = 201"},
    {"NegativeAtoms", [](auto& r) { set_int(r[first_record("3")], 0, -1); }, "inconsistent: natom = -1"},
    {"TooManyFunctions", [](auto& r) { set_int(r[first_record("4")], 0, 5001); }, "inconsistent: nfb = 5001"},
    {"TooManyAtomFunctions", [](auto& r) { set_int(r[first_record("52")], 1, 63); }, "inconsistent: naf = 63 in entry 52"},
    {"TooManyPrimitives", [](auto& r) { set_int(r[first_record("53")], 0, 151); }, "inconsistent: nash = 151 in entry 53"},
    {"AtomOffsets", [](auto& r) { set_int(r[first_record("54")], 3, 5); }, "nast(natom) = 5, nfb is 7"},
    {"TooManyBlocks", [](auto& r) { set_int(r[first_record("96")], 2, 37); }, "inconsistent: ncblk = 37 in entry 96"},
    {"TooManySuperblocks", [](auto& r) { set_int(r[first_record("97")], 0, 37); }, "inconsistent: nsbl = 37 in entry 97"},
    {"LongRecord", [](auto& r) { r[first_record("7")] += "abcd"; }, "entry 7 has 208 bytes, 204 expected"},
    {"ShortAtomColumn", [](auto& r) { r[first_record("66a") + 2].resize(16); }, "entry 66a has 16 bytes, 24 expected"},
    {"EndsBeforeUnchecked", [](auto& r) { r.resize(first_record("57")); }, "the file ends before entry 57"},
    {"EndsBeforeChecked", [](auto& r) { r.resize(first_record("14")); }, "Error reading from unit  50 in subr rdvec"},
    {"EndsBeforeSymmetry", [](auto& r) { r.resize(first_record("S1")); }, "the file ends before entry S1"},
    {"StripWidths", [](auto& r) { set_int(r[first_record("102")], 0, 1); }, "strip widths add up to"},
    {"Mtrip", [](auto& r) { set_int(r[first_record("103")], 1, 99); }, "inconsistent: mtrip = 99"},
    {"SharedSlots", [](auto& r) { set_int(r[first_record("104")], 2 + 17 - 1, 0); }, "belongs to two matrices"},
    {"SlotBeyondReserved", [](auto& r) { set_int(r[first_record("104")], 2 + 5000 + 9000 - 1, 3); },
     "belongs to no matrix"},
    {"TriangleSize", [](auto& r) { set_int(r[first_record("105")], 0, 27); }, "lnxnl = 27"},
    {"SymmetryOps", [](auto& r) { set_int(r[first_record("166")], 0, 121); }, "nsymop = 121"},
    // A slot base at the top of the integer range is refused before it is
    // used (it once wrapped around and wrote before the slot table).
    {"SlotBaseAtIntMax", [](auto& r) { set_int(r[first_record("104")], 2 + 1 - 1, 2147483647); },
     "inconsistent: slots 2147483648 to 2147483648 of matrix 1 lie beyond the 3 reserved"},
    {"SlotBaseAtReservedEnd", [](auto& r) { set_int(r[first_record("104")], 2 + 2 - 1, 3); },
     "inconsistent: slots 4 to 4 of matrix 2 lie beyond the 3 reserved"},
    // Log and output units that name a file of the programs, or none: the
    // line still reaches the output file in force (this process's standard
    // output), not the unit restored.
    {"LogUnitIsTheInputFile", [](auto& r) { set_int(r[first_record("1")], 0, 12); },
     "inconsistent: ioerr = 12 in entry 1, a unit the programs use for their own files"},
    {"LogUnitNegative", [](auto& r) { set_int(r[first_record("1")], 0, -1); },
     "inconsistent: ioerr = -1 in entry 1, allowed 0 or more"},
    {"OutputUnitIsTheMassFile", [](auto& r) { set_int(r[first_record("2")], 0, 23); },
     "inconsistent: iout = 23 in entry 2, a unit the programs use for their own files"},
    {"OutputUnitIsStandardInput", [](auto& r) { set_int(r[first_record("2")], 0, 5); },
     "inconsistent: iout = 5 in entry 2, a unit the programs use for their own files"},
    {"OutputUnitIsTheLog", [](auto& r) { set_int(r[first_record("2")], 0, 0); },
     "inconsistent: iout = 0 in entry 2, a unit the programs use for their own files"},
    {"SecondOutputUnitIsTheStateFile", [](auto& r) { set_int(r[first_record("2")], 1, 50); },
     "inconsistent: iout2 = 50 in entry 2, a unit the programs use for their own files"},
    {"SecondOutputUnitNegative", [](auto& r) { set_int(r[first_record("2")], 1, -1); },
     "inconsistent: iout2 = -1 in entry 2, allowed 0 or more"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StateFileDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The file's bytes: every record framed by its length (4 bytes, little-endian)
// before and after, built here from the blocks record by record.

std::string framed_image() {
  std::string out;
  const int natom = molsize.natom, nfb = basdim.nfb;
  auto frame = [&](const std::string& rec) {
    const auto n = static_cast<std::uint32_t>(rec.size());
    unsigned char m[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                          static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    out.append(reinterpret_cast<const char*>(m), 4);
    out += rec;
    out.append(reinterpret_cast<const char*>(m), 4);
  };
  auto walk = [&](const std::vector<Entry>& t) {
    for (const Entry& e : t) {
      const bool per_col = e.ncols != 0;
      if (per_col && natom <= 0) continue;
      const int nrec = e.ncols < 0 ? natom : (e.ncols == 0 ? 1 : e.ncols);
      for (int c = 0; c < nrec; ++c) {
        std::string rec;
        for (const Item& it : e.items) {
          std::size_t n = it.n;
          if (it.cnt == statefile::Cnt::Nfb) n = nfb > 0 ? nfb : 0;
          if (it.cnt == statefile::Cnt::Natom) n = natom;
          const auto* p = static_cast<const char*>(it.p) + std::size_t(c) * e.stride;
          rec.append(p, n * it.elsize);
        }
        if (!rec.empty()) frame(rec);
      }
    }
  };
  walk(statefile::main_entries());
  if (symflag.isymm > 0) walk(statefile::sym_entries());
  return out;
}

class StateFileBytes : public StateFile, public ::testing::WithParamInterface<Counts> {};

// The whole file, for counts from none to the limits: small records, the
// per-atom and atom-pair columns, and records larger than the unit's buffer.
TEST_P(StateFileBytes, AreTheFramedRecordsOfTheBlocks) {
  const Counts c = GetParam();
  save(c.natom, c.nfb, c.isymm, 77u + c.natom);
  fio::flush(50);
  const std::string got = read_file("fort.50"), want = framed_image();
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  // A second save in the same run writes the same bytes again.
  SAVEIT();
  EXPECT_TRUE(read_file("fort.50") == want);
}

INSTANTIATE_TEST_SUITE_P(Counts, StateFileBytes,
                         ::testing::Values(Counts{0, 0, 0}, Counts{1, 1, 0}, Counts{3, 7, 1}, Counts{200, 5000, 1}),
                         [](const auto& info) {
                           return "natom" + std::to_string(info.param.natom) + "_nfb" +
                                  std::to_string(info.param.nfb) + "_isymm" + std::to_string(info.param.isymm);
                         });

// Damage to the frames themselves, made in the file's bytes: a trailing
// length that does not match, or a file that ends inside a record; in
// records read through the buffer (small) and records larger than it
// (entry 120, 640 kB), checked and unchecked.
struct FrameDamage {
  const char* name;
  const char* entry;
  int column;          // record of the entry, from 0
  bool cut;            // cut the file inside the record, else change its trailing length
  std::size_t at;      // cut: bytes of the record's data kept
  const char* message;
};
void PrintTo(const FrameDamage& d, std::ostream* os) { *os << d.name; }

class StateFrameDamage : public StateFile, public ::testing::WithParamInterface<FrameDamage> {};

TEST_P(StateFrameDamage, EndsWithTheLineOfItsEntry) {
  const FrameDamage& d = GetParam();
  save(3, 7, 1, 41);
  fio::close(50);
  const std::vector<std::string> recs = read_frames("fort.50");
  const std::size_t k = first_record(d.entry) + std::size_t(d.column);
  ASSERT_LT(k, recs.size());
  std::size_t off = 0;
  for (std::size_t j = 0; j < k; ++j) off += recs[j].size() + 8;
  std::string bytes = read_file("fort.50");
  if (d.cut) {
    bytes.resize(off + 4 + d.at);
  } else {
    bytes[off + 4 + recs[k].size()] ^= 0x01;
  }
  {
    std::ofstream out("fort.50", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  ChildResult r = run_child([] {
    clear_all();
    READIT();
    return 0;
  });
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find(d.message), std::string::npos) << r.out;
}

const FrameDamage kFrameDamages[] = {
    {"SmallTrailer", "7", 0, false, 0, "inconsistent: record of entry 7 cannot be read"},
    {"SmallCut", "7", 0, true, 100, "inconsistent: record of entry 7 cannot be read"},
    {"SmallCutBeforeTrailer", "7", 0, true, 204, "inconsistent: record of entry 7 cannot be read"},
    {"CheckedColumnTrailer", "11", 1, false, 0, "Error reading from unit  50 in subr rdvec"},
    {"CheckedColumnCut", "11", 2, true, 8, "Error reading from unit  50 in subr rdvec"},
    {"LargeTrailer", "120", 0, false, 0, "inconsistent: record of entry 120 cannot be read"},
    {"LargeCut", "120", 0, true, 300000, "inconsistent: record of entry 120 cannot be read"},
    {"LargeCutBeforeTrailer", "120", 0, true, 640004, "inconsistent: record of entry 120 cannot be read"},
    {"SymmetryTrailer", "S14", 0, false, 0, "inconsistent: record of entry S14 cannot be read"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StateFrameDamage, ::testing::ValuesIn(kFrameDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The setup program's restart road, run as the driver runs it: a state file
// whose log or output unit names one of the programs' own files (or no unit)
// is refused before anything is written there. The line goes to the output
// file "out"; the input file, the mass file and the state file keep every
// byte, and no other file appears.

struct BadUnit {
  const char* name;
  const char* entry;  // "1": ioerr; "2": iout, iout2
  std::size_t word;
  std::int32_t value;
  const char* message;
};
void PrintTo(const BadUnit& b, std::ostream* os) { *os << b.name; }

class RestoredUnits : public ::testing::TestWithParam<BadUnit> {
 protected:
  void SetUp() override {
    vyr_ = bin_dir() / "vyr";
    if (!fs::exists(vyr_)) GTEST_SKIP() << "no vyr in " << bin_dir();
    std::ofstream(dir_ / "water.in") << "JOB: water\n&gen\nbasis=6-31g**\n&\n&zmat\nO1\nH2 O1 0.96\n"
                                        "H3 O1 0.96 H2 104.5\n&\n";
    fs::copy_file(source_dir() / "data/default.mass", dir_ / "default.mass");
  }
  // Exit code of one run of vyr in the job's folder; the console goes to a
  // file beside it.
  int run() {
    const std::string cmd = "cd '" + dir_.string() + "' && env -u FORT50 FORT12=water.in " + vyr_data_files() + " FORT23=default.mass '" +
                            vyr_.string() + "' '*PATH*water' >'" + console_.string() + "' 2>&1";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // Every file of the folder but the output and log files, by name.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> m;
    for (const auto& f : fs::directory_iterator(dir_)) {
      const std::string name = f.path().filename().string();
      if (name != "out" && name != "water.txt") m[name] = read_file(f.path());
    }
    return m;
  }
  JobDir job_;
  const fs::path dir_ = job_ / "job";
  const fs::path console_ = job_ / "console";
  fs::path vyr_;
  bool made_ = fs::create_directory(dir_);
};

TEST_P(RestoredUnits, AreRefusedAndNoFileIsTouched) {
  const BadUnit& c = GetParam();
  ASSERT_EQ(run(), 0) << read_file(console_);  // the fresh road writes the state
  std::vector<std::string> recs = read_frames((dir_ / "fort.50").string());
  ASSERT_GT(recs.size(), 2u);
  set_int(recs[c.entry == std::string("1") ? 0 : 1], c.word, c.value);
  write_frames((dir_ / "fort.50").string(), recs);
  const std::map<std::string, std::string> before = files();
  const std::size_t out_before = read_file(dir_ / "out").size();
  const std::size_t log_before = read_file(dir_ / "water.txt").size();

  EXPECT_EQ(run(), 1) << read_file(console_);
  EXPECT_TRUE(files() == before) << "a file of the job changed or appeared";
  const std::string out = read_file(dir_ / "out").substr(out_before);
  EXPECT_NE(out.find("\n state file fort.50 inconsistent: " + std::string(c.message) + "\n"), std::string::npos)
      << out;
  EXPECT_EQ(read_file(dir_ / "water.txt").substr(log_before), "  ERROR: fatal error -- see standard output\n");
}

INSTANTIATE_TEST_SUITE_P(
    Units, RestoredUnits,
    ::testing::Values(
        BadUnit{"output_unit_12", "2", 0, 12, "iout = 12 in entry 2, a unit the programs use for their own files"},
        BadUnit{"output_unit_23", "2", 0, 23, "iout = 23 in entry 2, a unit the programs use for their own files"},
        BadUnit{"second_output_unit_50", "2", 1, 50,
                "iout2 = 50 in entry 2, a unit the programs use for their own files"},
        BadUnit{"log_unit_5", "1", 0, 5, "ioerr = 5 in entry 1, a unit the programs use for their own files"},
        BadUnit{"log_unit_12", "1", 0, 12, "ioerr = 12 in entry 1, a unit the programs use for their own files"},
        BadUnit{"output_unit_negative", "2", 0, -1, "iout = -1 in entry 2, allowed 0 or more"},
        BadUnit{"log_unit_negative", "1", 0, -1, "ioerr = -1 in entry 1, allowed 0 or more"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
