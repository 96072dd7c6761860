// Gather writes and scatter reads of unformatted records: the same files,
// the same points of writing out and the same failures as the plain record
// writer and reader (kept here as the oracle), and files that gfortran wrote
// itself.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace fio::detail {
void set_max_subrecord(std::int64_t n);
}

namespace {

namespace fs = std::filesystem;

fio::OpenSpec unformatted(const std::string& file) {
  fio::OpenSpec s;
  s.file = file;
  s.form = fio::Form::Unformatted;
  s.status = fio::Status::Replace;
  return s;
}

// A record as the sizes of its pieces, and its bytes.
using Shape = std::vector<std::size_t>;

struct Records {
  std::vector<Shape> shapes;
  std::vector<std::vector<unsigned char>> bytes;  // one block per record

  explicit Records(std::vector<Shape> s, std::uint32_t seed) : shapes(std::move(s)) {
    std::mt19937 g(seed);
    for (const Shape& sh : shapes) {
      std::size_t n = 0;
      for (std::size_t p : sh) n += p;
      std::vector<unsigned char> b(n);
      for (auto& c : b) c = static_cast<unsigned char>(g());
      bytes.push_back(std::move(b));
    }
  }
  std::vector<fio::Piece> pieces(std::size_t r) const {
    std::vector<fio::Piece> v;
    const unsigned char* p = bytes[r].data();
    for (std::size_t n : shapes[r]) {
      v.push_back({p, n});
      p += n;
    }
    return v;
  }
};

// Written with the plain writer, each record made whole first.
void write_plain(int unit, const Records& recs, int* ios_at = nullptr, int* ios = nullptr) {
  for (std::size_t r = 0; r < recs.shapes.size(); ++r) {
    int st = 0;
    fio::uwrite(unit, recs.bytes[r].data(), recs.bytes[r].size(), ios ? &st : nullptr);
    if (st != 0) {
      *ios = st;
      *ios_at = int(r);
      return;
    }
  }
}

void write_gather(int unit, const Records& recs, int* ios_at = nullptr, int* ios = nullptr) {
  for (std::size_t r = 0; r < recs.shapes.size(); ++r) {
    const std::vector<fio::Piece> p = recs.pieces(r);
    int st = 0;
    fio::uwrite_gather(unit, p.data(), p.size(), ios ? &st : nullptr);
    if (st != 0) {
      *ios = st;
      *ios_at = int(r);
      return;
    }
  }
}

Shape repeat(std::size_t piece, std::size_t count) { return Shape(count, piece); }

struct Layout {
  const char* name;
  std::vector<Shape> shapes;
  std::int64_t max_subrecord;  // 0: gfortran's default
};
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

std::vector<Shape> many(std::size_t nrec, Shape one) { return std::vector<Shape>(nrec, std::move(one)); }

std::vector<Layout> layouts() {
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  std::vector<Layout> v;
  v.push_back({"OnePieceSmall", {{7}}, 0});
  v.push_back({"OnePieceLarge", {{5000}}, 0});
  v.push_back({"NoPieces", {{}, {0}, {0, 0}}, 0});
  v.push_back({"EmptyPiecesBetween", {{0, 4, 0, 3000, 0, 8, 0}, {0, 0, 2048, 0}}, 0});
  v.push_back({"ManyMixedPieces", {{4, 2047, 2048, 1, 9000, 16, 3, 100000, 8}}, 0});
  // Exactly the unit's buffer, one byte more, and far beyond it with more
  // pieces than one system call takes.
  v.push_back({"BufferExactly", {{kMiB}}, 0});
  v.push_back({"BufferExactlyAfterOne", {{4}, {kMiB}}, 0});
  v.push_back({"BufferAndOne", {{kMiB - 8, 9}}, 0});
  v.push_back({"LargerThanBufferManyPieces", {repeat(4096, 3000), {8}, repeat(12, 200)}, 0});
  v.push_back({"LargerThanBufferSmallPieces", {repeat(100, 30000)}, 0});
  // Many records, the output written out in the middle of many of them.
  v.push_back({"ManyRecordsAcrossTheBuffer", many(4000, {4, 3000, 700, 2100}), 0});
  v.push_back({"ManySmallRecords", many(100000, {4, 8}), 0});
  {
    std::vector<Shape> mix;
    std::mt19937 g(5);
    for (int r = 0; r < 3000; ++r) {
      Shape s;
      const int n = int(g() % 6);
      for (int k = 0; k < n; ++k) s.push_back(g() % 3 == 0 ? 2048 + g() % 20000 : g() % 600);
      mix.push_back(s);
    }
    v.push_back({"RandomRecords", mix, 0});
  }
  // Subrecords: pieces split across them.
  v.push_back({"SubrecordsSmall", {{10, 30}, {}, {16}, {17}, {5, 5, 5, 5}}, 16});
  v.push_back({"SubrecordsLargePieces", {{3000, 9000, 1}, {4096}}, 1000});
  v.push_back({"SubrecordsLargerThanBuffer", {{kMiB, kMiB / 2, 3}}, 300000});
  return v;
}

class FioGather : public ::testing::TestWithParam<Layout> {
 protected:
  void TearDown() override {
    for (int u : {41, 42, 43}) fio::close(u);
    fio::detail::set_max_subrecord(0);
  }
  JobDir dir_{41, 42, 43};
};

TEST_P(FioGather, WritesThePlainWritersBytesAndReadsThemBack) {
  const Layout& l = GetParam();
  fio::detail::set_max_subrecord(l.max_subrecord);
  const Records recs(l.shapes, 17);
  fio::open(41, unformatted("plain.bin"));
  fio::open(42, unformatted("gather.bin"));
  write_plain(41, recs);
  write_gather(42, recs);
  fio::uwrite_gather_end(42);
  fio::close(41);
  fio::close(42);
  const std::string plain = read_file("plain.bin"), gather = read_file("gather.bin");
  ASSERT_EQ(gather.size(), plain.size());
  ASSERT_TRUE(gather == plain);

  // Read back into pieces of the same shapes, and once into a shape of
  // another length (only measured, nothing copied, the next record follows).
  fio::OpenSpec old = unformatted("gather.bin");
  old.status = fio::Status::Old;
  fio::open(43, old);
  for (std::size_t r = 0; r < recs.shapes.size(); ++r) {
    const std::vector<unsigned char>& want = recs.bytes[r];
    std::vector<unsigned char> got(want.size() + 1, 0xa5);
    if (r % 7 == 3) {
      std::vector<fio::PieceIn> wrong = {{got.data(), got.size()}};
      std::uint64_t len = 99;
      int ios = -9;
      fio::uread_scatter(43, wrong.data(), wrong.size(), len, &ios);
      ASSERT_EQ(ios, 0) << "record " << r;
      EXPECT_EQ(len, want.size()) << "record " << r;
      EXPECT_EQ(got, std::vector<unsigned char>(want.size() + 1, 0xa5)) << "record " << r;
      continue;
    }
    std::vector<fio::PieceIn> p;
    unsigned char* at = got.data();
    for (std::size_t n : recs.shapes[r]) {
      p.push_back({at, n});
      at += n;
    }
    std::uint64_t len = 99;
    int ios = -9;
    fio::uread_scatter(43, p.data(), p.size(), len, &ios);
    ASSERT_EQ(ios, 0) << "record " << r;
    ASSERT_EQ(len, want.size()) << "record " << r;
    ASSERT_EQ(got.back(), 0xa5) << "record " << r;
    got.pop_back();
    ASSERT_TRUE(got == want) << "record " << r;
  }
  std::uint64_t len = 99;
  int ios = 0;
  fio::uread_scatter(43, nullptr, 0, len, &ios);
  EXPECT_EQ(ios, fio::kEnd);
  EXPECT_EQ(len, 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FioGather, ::testing::ValuesIn(layouts()),
                         [](const auto& info) { return std::string(info.param.name); });

class FioGatherUnit : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int u : {41, 42, 43}) fio::close(u);
    fio::detail::set_max_subrecord(0);
  }
  JobDir dir_{41, 42, 43};
};

// Pieces still waiting when the gather writes end are copied in their
// places: the memory may change afterwards, and later records follow them.
TEST_F(FioGatherUnit, PiecesWaitingAtTheEndAreCopied) {
  const Records recs(many(60, {4, 5000, 100, 3000, 1, 2048}), 3);
  fio::open(41, unformatted("plain.bin"));
  write_plain(41, recs);
  const std::int32_t after = 12345;
  fio::uwrite(41, &after, 4);
  fio::close(41);

  Records scratch = recs;
  fio::open(42, unformatted("gather.bin"));
  write_gather(42, scratch);
  fio::uwrite_gather_end(42);
  for (auto& b : scratch.bytes) std::fill(b.begin(), b.end(), 0x5a);
  fio::uwrite(42, &after, 4);
  fio::close(42);
  EXPECT_TRUE(read_file("gather.bin") == read_file("plain.bin"));
}

// A rewind and a read write the waiting pieces out first.
TEST_F(FioGatherUnit, ReadAfterGatherSeesTheRecords) {
  const Records recs(many(5, {8, 4000}), 9);
  fio::open(42, unformatted("gather.bin"));
  write_gather(42, recs);
  fio::rewind(42);
  for (std::size_t r = 0; r < 5; ++r) {
    fio::RecordIn in;
    fio::uread(42, in);
    EXPECT_EQ(in.buffer(), recs.bytes[r]) << r;
  }
}

// The points of writing out are those of the plain writer, so a failing
// write is reported at the same record, with the same status: a file size
// limit below the first buffer's worth, and a full device.
struct Limit {
  const char* name;
  const char* file;   // "" : a file of the folder under the size limit
  rlim_t fsize;
};
void PrintTo(const Limit& l, std::ostream* os) { *os << l.name; }

class FioGatherFailure : public FioGatherUnit, public ::testing::WithParamInterface<Limit> {};

// Both writers under the limit in this process; exits 0 when they failed at
// the same record with the same status (and, on files, left the same bytes).
[[noreturn]] void compare_failures(const Limit& lim, const Records& recs) {
  std::signal(SIGXFSZ, SIG_IGN);
  if (lim.fsize) {
    const rlimit r{lim.fsize, lim.fsize};
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  int at_plain = -1, ios_plain = 0, at_gather = -1, ios_gather = 0;
  fio::open(41, unformatted(lim.file[0] ? lim.file : "plain.bin"));
  write_plain(41, recs, &at_plain, &ios_plain);
  fio::open(42, unformatted(lim.file[0] ? lim.file : "gather.bin"));
  write_gather(42, recs, &at_gather, &ios_gather);
  bool same = at_plain == at_gather && ios_plain == ios_gather && at_plain > 0;
  if (!lim.file[0]) same = same && read_file("plain.bin") == read_file("gather.bin");
  std::fprintf(stderr, "plain %d %d gather %d %d\n", at_plain, ios_plain, at_gather, ios_gather);
  std::_Exit(same ? 0 : 3);
}

TEST_P(FioGatherFailure, AtTheSameRecordAsThePlainWriter) {
  const Limit& lim = GetParam();
  if (lim.file[0] && !fs::exists(lim.file)) GTEST_SKIP() << "no " << lim.file;
  const Records recs(many(2000, {4, 3000, 700, 2100, 16}), 23);
  EXPECT_EXIT(compare_failures(lim, recs), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Limits, FioGatherFailure,
                         ::testing::Values(Limit{"FileSizeLimit", "", 200000}, Limit{"FullDevice", "/dev/full", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a status the failure ends the run with the plain writer's line.
TEST_F(FioGatherUnit, FailureWithoutStatusEndsWithTheFileLayersLine) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Records recs(many(400, {8, 4000}), 1);
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        fio::open(42, unformatted("/dev/full"));
        write_gather(42, recs);
        fio::flush(42);
      },
      ::testing::ExitedWithCode(2),
      "^" + regex_literal(" I/O error on unit 42 (file /dev/full): write: No space left on device\n") + "$");
}

// ---------------------------------------------------------------------------
// Damaged files: the scatter read fails as the whole-record reader does,
// with the same status and the same line, and leaves the pieces alone.

struct Outcome {
  int code = -1;
  std::string line;  // the console, when the run ended there
  bool operator==(const Outcome&) const = default;
};

// Runs fn in a child with its standard output in a file.
Outcome in_child(const std::function<void()>& fn) {
  std::fflush(nullptr);
  const std::string log = (fs::current_path() / "child.out").string();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::close(fd);
    fn();
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.line = read_file(log);
  return o;
}

std::string le32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  std::string s(4, '\0');
  for (int k = 0; k < 4; ++k) s[k] = static_cast<char>((u >> (8 * k)) & 0xff);
  return s;
}
std::string frame(std::size_t n, char fill) { return le32(std::int32_t(n)) + std::string(n, fill) + le32(std::int32_t(n)); }

struct Damaged {
  const char* name;
  std::string bytes;  // the file; its second record is read as `want` bytes
  std::size_t want;
};
void PrintTo(const Damaged& d, std::ostream* os) { *os << d.name; }

std::vector<Damaged> damaged_files() {
  const std::size_t big = 600000;  // beyond the read buffer
  const std::string first = frame(12, 'a');
  std::vector<Damaged> v;
  v.push_back({"EndOfFile", first, 8});
  v.push_back({"CutInMarker", first + le32(8).substr(0, 2), 8});
  v.push_back({"CutInData", first + le32(100) + std::string(40, 'b'), 100});
  v.push_back({"CutInTrailer", first + le32(100) + std::string(100, 'b') + "x", 100});
  v.push_back({"TrailerDiffers", first + le32(100) + std::string(100, 'b') + le32(101), 100});
  v.push_back({"TrailerDiffersShorterWanted", first + le32(100) + std::string(100, 'b') + le32(101), 50});
  v.push_back({"MarkerAtMinimum", first + le32(INT32_MIN) + std::string(8, 'b'), 8});
  v.push_back({"MarkerBeyondFile", first + le32(20000000) + std::string(8, 'b'), 20000000});
  v.push_back({"LargeCutInData", first + le32(int(big)) + std::string(big / 2, 'b'), big});
  v.push_back({"LargeCutInTrailer", first + le32(int(big)) + std::string(big, 'b') + "xy", big});
  v.push_back({"LargeTrailerDiffers", first + le32(int(big)) + std::string(big, 'b') + le32(7), big});
  // A record straddling the end of the first read-ahead.
  const std::string pad = frame(256 * 1024 - 8 - 20, 'p');
  v.push_back({"StraddlingTrailerDiffers", pad + le32(1000) + std::string(1000, 'b') + le32(999), 1000});
  v.push_back({"StraddlingCut", pad + le32(1000) + std::string(500, 'b'), 1000});
  // Subrecords: a continued record whose next part is damaged.
  v.push_back({"SubrecordCut", first + le32(-8) + std::string(8, 'b') + le32(8) + le32(4) + "bb", 12});
  return v;
}

class FioScatterDamage : public FioGatherUnit, public ::testing::WithParamInterface<Damaged> {};

TEST_P(FioScatterDamage, FailsAsTheWholeRecordReader) {
  const Damaged& d = GetParam();
  {
    std::ofstream out("damaged.bin", std::ios::binary | std::ios::trunc);
    out.write(d.bytes.data(), std::streamsize(d.bytes.size()));
  }
  auto open_at_second = [] {
    fio::OpenSpec s = unformatted("damaged.bin");
    s.status = fio::Status::Old;
    fio::open(43, s);
    fio::uskip(43);
  };
  // With a status: the same code, and the pieces untouched.
  int ios_whole = 0, ios_scatter = 0;
  open_at_second();
  fio::RecordIn rec;
  fio::uread(43, rec, &ios_whole);
  fio::close(43);
  open_at_second();
  std::vector<unsigned char> a(d.want / 3, 0x11), b(d.want - d.want / 3, 0x22);
  const std::vector<fio::PieceIn> p = {{a.data(), a.size()}, {b.data(), b.size()}};
  std::uint64_t len = 99;
  fio::uread_scatter(43, p.data(), p.size(), len, &ios_scatter);
  fio::close(43);
  EXPECT_NE(ios_whole, 0);
  EXPECT_EQ(ios_scatter, ios_whole);
  EXPECT_EQ(len, 0u);
  EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](unsigned char c) { return c == 0x11; }));
  EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](unsigned char c) { return c == 0x22; }));

  // Without one: the same line and exit code.
  const Outcome whole = in_child([&] {
    open_at_second();
    fio::RecordIn r;
    fio::uread(43, r);
  });
  const Outcome scatter = in_child([&] {
    open_at_second();
    std::vector<unsigned char> x(d.want);
    const fio::PieceIn q = {x.data(), x.size()};
    std::uint64_t n = 0;
    fio::uread_scatter(43, &q, 1, n);
  });
  EXPECT_EQ(whole.code, 2);
  EXPECT_EQ(scatter, whole) << scatter.line << "\nwhole-record reader:\n" << whole.line;
}

INSTANTIATE_TEST_SUITE_P(Files, FioScatterDamage, ::testing::ValuesIn(damaged_files()),
                         [](const auto& info) { return std::string(info.param.name); });

// Records of every size around the read buffer, read straight after one
// another, with the next record's marker in and beyond the buffer.
TEST_F(FioGatherUnit, ScatterReadsRecordsOfEverySizeAroundTheBuffer) {
  std::vector<Shape> shapes;
  for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(4), std::size_t(262136), std::size_t(262140),
                        std::size_t(262141), std::size_t(262144), std::size_t(262145), std::size_t(300000),
                        std::size_t(2000000), std::size_t(3), std::size_t(131072), std::size_t(131068)})
    shapes.push_back({n / 2, n - n / 2});
  const Records recs(shapes, 29);
  fio::open(41, unformatted("plain.bin"));
  write_plain(41, recs);
  fio::close(41);
  fio::OpenSpec s = unformatted("plain.bin");
  s.status = fio::Status::Old;
  fio::open(43, s);
  for (std::size_t r = 0; r < shapes.size(); ++r) {
    std::vector<unsigned char> got(recs.bytes[r].size());
    const std::vector<fio::PieceIn> p = {{got.data(), shapes[r][0]}, {got.data() + shapes[r][0], shapes[r][1]}};
    std::uint64_t len = 0;
    fio::uread_scatter(43, p.data(), p.size(), len);
    ASSERT_EQ(len, got.size()) << r;
    ASSERT_TRUE(got == recs.bytes[r]) << r;
  }
}

// ---------------------------------------------------------------------------
// gfortran's own file: the records of binary_oracle's sequential file
// written item by item as gather pieces are the same bytes, and so are the
// subrecords of its writesub file (gfortran built with subrecords of 16
// bytes); both files read back through the scatter reader.

std::vector<double> seq_big() {
  std::vector<double> big(131072);
  for (int i = 1; i <= 131072; ++i) big[i - 1] = i * 0.5 + 1.0 / 3.0;
  return big;
}

TEST_F(FioGatherUnit, GfortransFilesAreWrittenAndReadAlike) {
  const fs::path oracle = bin_dir() / "binary_oracle", oracle_sub = bin_dir() / "binary_oracle_sub";
  ASSERT_TRUE(fs::exists(oracle) && fs::exists(oracle_sub)) << "no binary_oracle in " << bin_dir();
  ASSERT_EQ(std::system(("'" + oracle.string() + "' write >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("'" + oracle_sub.string() + "' writesub >/dev/null").c_str()), 0);

  const std::int32_t i42 = 42;
  const double r325 = 3.25;
  const char* c8 = "ABCDEFGH";
  const std::vector<double> big = seq_big();
  std::int32_t iv[10];
  for (int i = 1; i <= 10; ++i) iv[i - 1] = i * i - 50;
  const std::int32_t imin = INT32_MIN;
  const double e4[4] = {-0.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), 1e-300};
  fio::open(42, unformatted("seq_g.bin"));
  const fio::Piece r1[] = {{&i42, 4}, {&r325, 8}, {c8, 8}};
  const fio::Piece r3[] = {{big.data(), big.size() * 8}};
  const fio::Piece r4[] = {{iv, 40}, {"xyz", 3}, {&imin, 4}};
  const fio::Piece r5[] = {{e4, 32}, {"tail ", 5}};
  fio::uwrite_gather(42, r1, 3);
  fio::uwrite_gather(42, nullptr, 0);
  fio::uwrite_gather(42, r3, 1);
  fio::uwrite_gather(42, r4, 3);
  fio::uwrite_gather(42, r5, 2);
  fio::close(42);
  EXPECT_TRUE(read_file("seq_g.bin") == read_file("seq_f.bin"));

  fio::detail::set_max_subrecord(16);
  std::int32_t a[10], c[8];
  for (int i = 0; i < 10; ++i) a[i] = i + 1;
  for (int i = 0; i < 8; ++i) c[i] = 101 + i;
  const std::int32_t k99 = 99;
  fio::open(42, unformatted("sub_g.bin"));
  const fio::Piece s1[] = {{a, 12}, {a + 3, 28}};
  const fio::Piece s3[] = {{c, 16}, {c + 4, 16}};
  const fio::Piece s4[] = {{&k99, 4}};
  fio::uwrite_gather(42, s1, 2);
  fio::uwrite_gather(42, nullptr, 0);
  fio::uwrite_gather(42, s3, 2);
  fio::uwrite_gather(42, s4, 1);
  fio::close(42);
  fio::detail::set_max_subrecord(0);
  EXPECT_TRUE(read_file("sub_g.bin") == read_file("sub_f.bin"));

  // Read gfortran's files back into pieces.
  fio::OpenSpec s = unformatted("seq_f.bin");
  s.status = fio::Status::Old;
  fio::open(43, s);
  std::int32_t gi = 0;
  double gr = 0;
  char g8[8];
  const fio::PieceIn q1[] = {{&gi, 4}, {&gr, 8}, {g8, 8}};
  std::uint64_t len = 0;
  fio::uread_scatter(43, q1, 3, len);
  EXPECT_EQ(gi, 42);
  EXPECT_EQ(gr, 3.25);
  EXPECT_EQ(std::string(g8, 8), "ABCDEFGH");
  fio::uread_scatter(43, nullptr, 0, len);
  EXPECT_EQ(len, 0u);
  std::vector<double> gbig(big.size());
  const fio::PieceIn q3[] = {{gbig.data(), 8 * 1000}, {gbig.data() + 1000, 8 * (gbig.size() - 1000)}};
  fio::uread_scatter(43, q3, 2, len);
  EXPECT_EQ(gbig, big);
  fio::close(43);

  s.file = "sub_f.bin";
  fio::open(43, s);
  std::int32_t ga[10] = {};
  const fio::PieceIn t1[] = {{ga, 20}, {ga + 5, 20}};
  fio::uread_scatter(43, t1, 2, len);
  EXPECT_EQ(len, 40u);
  EXPECT_EQ(std::vector<std::int32_t>(ga, ga + 10), std::vector<std::int32_t>(a, a + 10));
}

}  // namespace
