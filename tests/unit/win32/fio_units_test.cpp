// The unit table and the transfers of the file layer: default names,
// connections, Fortran's positioning rules, record framing, direct access,
// and the fatal I/O error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/win32/fio.hpp"
#include "tests/support/jobdir.hpp"

namespace fio::detail {
// Lowers the length at which an unformatted record is split, so that SubrecordLayout can use
// 8-byte pieces instead of huge records. TearDown passes 0 to lift that limit again.
void set_max_subrecord(std::int64_t n);
}

namespace {

namespace fs = std::filesystem;

// Reads the bytes as they are on disk, with no newline translation. A file that cannot be opened
// gives an empty string, the same as an empty file, so tests that expect absence ask
// fio::file_exists instead.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is closed when the function returns, so the bytes are on file before a unit opens it.
// A plain C string ends at its first NUL; images from le32 arrive as std::string and keep their
// zero bytes.
void spit(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Little-endian image of 32-bit values.
std::string le32(std::initializer_list<std::int32_t> v) {
  // Built byte by byte, so the image does not depend on the host's byte order. The shift is done
  // on the unsigned value: -8 becomes f8 ff ff ff, the form a negative record count has on disk.
  std::string s;
  for (std::int32_t x : v) {
    const auto u = static_cast<std::uint32_t>(x);
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((u >> (8 * k)) & 0xff));
  }
  return s;
}

// Copies the bit pattern with memcpy, since reading a double through an integer pointer is
// undefined, then emits the low byte first.
std::string le64(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, 8);
  std::string s;
  for (int k = 0; k < 8; ++k) s.push_back(static_cast<char>((u >> (8 * k)) & 0xff));
  return s;
}

// Describes a connection by name; access and record length keep the defaults of OpenSpec, which
// the tests use for sequential files.
fio::OpenSpec spec_of(std::string file, fio::Status st = fio::Status::Unknown, fio::Form form = fio::Form::Formatted,
                      fio::Position pos = fio::Position::AsIs) {
  fio::OpenSpec s;
  s.file = std::move(file);
  s.status = st;
  s.form = form;
  s.position = pos;
  return s;
}

// Describes an unformatted direct access file. recl counts 4-byte words, not bytes: recl 4 means
// 16-byte records. The status stays at the default of OpenSpec, so reopening keeps the contents.
fio::OpenSpec direct_of(std::string file, std::int64_t recl) {
  fio::OpenSpec s;
  s.file = std::move(file);
  s.form = fio::Form::Unformatted;
  s.access = fio::Access::Direct;
  s.recl = recl;
  return s;
}

// Collects records from the current position until a read returns a nonzero status, which must be
// kEnd. The unit is left past the end of the file, so a caller that goes back needs one backspace
// for the end itself before the next one crosses a record.
std::vector<std::string> read_all(int unit) {
  std::vector<std::string> v;
  std::string rec;
  int ios = 0;
  for (;;) {
    // Passing a status makes the end of the file return here; without it the read would end the
    // process with code 2.
    fio::read_record(unit, rec, &ios);
    if (ios != 0) break;
    v.push_back(rec);
  }
  EXPECT_EQ(ios, fio::kEnd);
  return v;
}

// Every test runs in a fresh working directory; the units it used are
// closed afterwards.
class Fio : public ::testing::Test {
 protected:
  // The console units 5 and 6 stay connected for the next test.
  void TearDown() override {
    // Closing a unit that is not connected does nothing, so the loop need not know which units a
    // test used. A test that takes a unit number of 100 or more must close it itself.
    for (int u = 1; u < 100; ++u)
      if (u != 5 && u != 6) fio::close(u);
    // Reset even if a test stopped at a failed ASSERT, or later tests would find their records
    // split into small pieces.
    fio::detail::set_max_subrecord(0);
  }
  // As a member it outlives TearDown, so the units are closed while the working directory is still
  // there.
  JobDir dir_;
};

// ---------------------------------------------------------------------------
// Default names and the connection on first use

TEST_F(Fio, DefaultNames) {
  struct Case {
    int unit;
    const char* env;  // nullptr: unset
    const char* expect;
  } cases[] = {
      {7, nullptr, "fort.7"},
      {81, nullptr, "fort.81"},
      {7, "matrices/store.bin", "matrices/store.bin"},
      {50, "/abs/path/job.sav", "/abs/path/job.sav"},
      {7, "", "fort.7"},  // an empty value names no file
  };
  // Unit 7 occurs in several rows, so each row sets or clears its variable first and removes it
  // afterwards. A value left behind would redirect later rows, and later tests that expect fort.N.
  for (const Case& c : cases) {
    const std::string var = "FORT" + std::to_string(c.unit);
    if (c.env)
      ::setenv(var.c_str(), c.env, 1);
    else
      ::unsetenv(var.c_str());
    EXPECT_EQ(fio::default_name(c.unit), c.expect) << var << "=" << (c.env ? c.env : "(unset)");
    ::unsetenv(var.c_str());
  }
}

TEST_F(Fio, FirstFormattedUseConnectsUnderDefaultName) {
  ::unsetenv("FORT31");
  // Asking about a unit must not connect it; the write below does that.
  EXPECT_FALSE(fio::is_open(31));
  fio::write_record(31, "first line");
  EXPECT_TRUE(fio::is_open(31));
  EXPECT_EQ(fio::inquire_name(31), "fort.31");
  fio::close(31);
  EXPECT_FALSE(fio::is_open(31));
  EXPECT_EQ(slurp("fort.31"), "first line\n");
}

TEST_F(Fio, FirstUnformattedUseFollowsFortVariable) {
  fs::create_directory("sub");
  ::setenv("FORT50", "sub/state", 1);
  const std::int32_t v = 7;
  // This write makes the connection, so FORT50 has to be set by now. The name is settled here:
  // removing the variable afterwards does not change what inquire_name returns.
  fio::uwrite(50, &v, 4);
  ::unsetenv("FORT50");
  EXPECT_EQ(fio::inquire_name(50), "sub/state");
  fio::close(50);
  // The 4-byte value stands between two counts of 4, twelve bytes in all.
  EXPECT_EQ(slurp("sub/state"), le32({4, 7, 4}));
}

TEST_F(Fio, FirstReadOfMissingFileCreatesItAndMeetsEnd) {
  // The state file probe: reading a unit whose file does not exist yet.
  fio::RecordIn rec;
  int ios = 0;
  // The new file is empty, and having no bytes where a leading count should start is the end of
  // the file, not a damaged record.
  fio::uread(50, rec, &ios);
  EXPECT_EQ(ios, fio::kEnd);
  EXPECT_TRUE(fio::file_exists("fort.50"));
}

// ---------------------------------------------------------------------------
// open, close, status, position

TEST_F(Fio, OpenUnderNewNameClosesOldConnection) {
  fio::open(12, spec_of("a.txt"));
  fio::write_record(12, "in a");
  // Unit 12 is still connected to a.txt. The second open has to write out the buffered line and
  // close that file, which the next check sees without any explicit close.
  fio::open(12, spec_of("b.txt"));
  EXPECT_EQ(slurp("a.txt"), "in a\n");  // flushed and closed
  fio::write_record(12, "in b");
  EXPECT_EQ(fio::inquire_name(12), "b.txt");
  fio::close(12);
  EXPECT_EQ(slurp("b.txt"), "in b\n");
  EXPECT_EQ(slurp("a.txt"), "in a\n");
}

TEST_F(Fio, ReopenSameFileAppliesOnlyPosition) {
  fio::open(12, spec_of("r.txt", fio::Status::Replace));
  // Both records are written before the reopen and the unit is not closed in between, so reading
  // them back shows that the second open lost neither the file nor buffered data.
  fio::write_record(12, "one");
  fio::write_record(12, "two");
  // Same file, same form: nothing is truncated; Rewind moves to the start.
  fio::open(12, spec_of("r.txt", fio::Status::Unknown, fio::Form::Formatted, fio::Position::Rewind));
  EXPECT_EQ(read_all(12), (std::vector<std::string>{"one", "two"}));
  // Append moves to the end; the next record follows the others.
  fio::open(12, spec_of("./r.txt", fio::Status::Old, fio::Form::Formatted, fio::Position::Append));
  fio::write_record(12, "three");
  fio::close(12);
  EXPECT_EQ(slurp("r.txt"), "one\ntwo\nthree\n");
}

// Fortran pads character values with blanks, so names arrive with blanks at the end. open and
// file_exists both drop them: three blanks on open and two on the query lead to the same file.
TEST_F(Fio, TrailingBlanksOfNameIgnored) {
  fio::open(12, spec_of("name.txt   "));
  EXPECT_EQ(fio::inquire_name(12), "name.txt");
  fio::write_record(12, "x");
  fio::close(12);
  EXPECT_TRUE(fio::file_exists("name.txt  "));
  EXPECT_FALSE(fio::file_exists("other.txt"));
  EXPECT_FALSE(fio::file_exists(""));
}

TEST_F(Fio, OpenStatuses) {
  spit("exists.txt", "old contents\n");
  // The rows run in order and share exists.txt. The Replace row empties it and therefore comes
  // last; the rows before it count on the old contents, and the New row also shows that a refused
  // open leaves them alone.
  struct Case {
    const char* file;
    fio::Status st;
    int ios;
    const char* after;  // contents after open + close; nullptr: file absent
  } cases[] = {
      {"missing.txt", fio::Status::Old, fio::kErrOpen, nullptr},
      {"exists.txt", fio::Status::Old, 0, "old contents\n"},
      {"exists.txt", fio::Status::New, fio::kErrOpen, "old contents\n"},
      {"fresh.txt", fio::Status::New, 0, ""},
      {"exists.txt", fio::Status::Unknown, 0, "old contents\n"},
      {"created.txt", fio::Status::Unknown, 0, ""},
      {"exists.txt", fio::Status::Replace, 0, ""},
  };
  for (const Case& c : cases) {
    // A value no call returns, so a successful open is seen to store 0 rather than leave the
    // status untouched.
    int ios = -99;
    fio::open(13, spec_of(c.file, c.st), &ios);
    EXPECT_EQ(ios, c.ios) << c.file << " status " << int(c.st);
    EXPECT_EQ(fio::is_open(13), c.ios == 0);
    // After a refused open this close has nothing to do; after a good one it frees unit 13 for the
    // next row.
    fio::close(13);
    if (c.after)
      EXPECT_EQ(slurp(c.file), c.after) << c.file;
    else
      EXPECT_FALSE(fio::file_exists(c.file)) << c.file;
  }
}

TEST_F(Fio, OpenFailureWithoutStatusIsFatal) {
  // The death test matches the child's standard error, while the fatal line goes to standard
  // output, so the child first points descriptor 1 at descriptor 2. The ^ and $ demand that the
  // message be the whole output.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        fio::open(12, spec_of("nothere.txt", fio::Status::Old));
      },
      ::testing::ExitedWithCode(2),
      "^" + regex_literal(" I/O error on unit 12 (file nothere.txt): open: No such file or directory\n") + "$");
}

TEST_F(Fio, OpenRefusals) {
  int ios = 0;
  fs::create_directory("adir");
  // Four different reasons give the same status: a directory as the file, a direct access record
  // length of 0, a scratch file with a name, and a negative unit number.
  fio::open(14, spec_of("adir"), &ios);
  EXPECT_EQ(ios, fio::kErrOpen);
  fio::open(14, direct_of("d.bin", 0), &ios);
  EXPECT_EQ(ios, fio::kErrOpen);
  fio::open(14, spec_of("named", fio::Status::Scratch), &ios);
  EXPECT_EQ(ios, fio::kErrOpen);
  fio::open(-3, spec_of("neg.txt"), &ios);
  EXPECT_EQ(ios, fio::kErrOpen);
  EXPECT_FALSE(fio::is_open(14));
}

TEST_F(Fio, ScratchFileLeavesNothingBehind) {
  fio::open(15, spec_of("", fio::Status::Scratch, fio::Form::Unformatted));
  // A scratch connection reports a name, yet no file exists under it even while the unit is open.
  // The transfers below still work through the open connection, and nothing remains to be removed
  // after a crash.
  const std::string name = fio::inquire_name(15);
  EXPECT_FALSE(name.empty());
  EXPECT_FALSE(fio::file_exists(name));
  const double x[3] = {1.5, -2.25, 3.0};
  fio::uwrite(15, x, sizeof x);
  // Writing leaves the position after the record; without the rewind the read would meet the end
  // of the file.
  fio::rewind(15);
  double y[3] = {};
  fio::uread(15, y, sizeof y);
  EXPECT_EQ(std::memcmp(x, y, sizeof x), 0);
  fio::close(15);
  EXPECT_FALSE(fio::file_exists(name));
}

TEST_F(Fio, CloseWithDelete) {
  fio::write_record(16, "temporary");
  EXPECT_TRUE(fio::file_exists("fort.16"));
  fio::close(16, true);
  EXPECT_FALSE(fio::file_exists("fort.16"));
  // Starts nonzero so that the 0 is seen to come from the close.
  int ios = -1;
  fio::close(16, false, &ios);  // not connected: nothing to do
  EXPECT_EQ(ios, 0);
}

TEST_F(Fio, AppendKeepsContents) {
  spit("log.txt", "earlier run\n");
  // Without Append an existing file is positioned at its start, and the first write would cut off
  // the earlier line, as the first row of WriteTruncatesAfterItsRecord shows.
  fio::open(17, spec_of("log.txt", fio::Status::Unknown, fio::Form::Formatted, fio::Position::Append));
  fio::write_record(17, "this run");
  fio::close(17);
  EXPECT_EQ(slurp("log.txt"), "earlier run\nthis run\n");
}

// ---------------------------------------------------------------------------
// Formatted sequential files

TEST_F(Fio, WriteTruncatesAfterItsRecord) {
  // A sequential write makes its record the last one in the file. Each row starts from the same
  // three lines, moves to some position, writes or ends the file there, and compares what is left.
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture anything; they name unit 18
    // directly, and the loop below must open that unit.
    void (*steps)();
    const char* contents;
  } cases[] = {
      {"write on an existing file opened as is", [] { fio::write_record(18, "new"); }, "new\n"},
      {"rewind, read one, write",
       [] {
         std::string r;
         fio::read_record(18, r);
         fio::write_record(18, "TWO");
       },
       "one\nTWO\n"},
      {"read two, backspace, write",
       [] {
         std::string r;
         fio::read_record(18, r);
         fio::read_record(18, r);
         // Two records have been read, so the position is after "two". One step back puts it
         // before "two"; the write then replaces that line, and "three" is lost with it.
         fio::backspace(18);
         fio::write_record(18, "2nd");
       },
       "one\n2nd\n"},
      {"read one, endfile",
       [] {
         std::string r;
         fio::read_record(18, r);
         // Cuts the file at the position without writing a record: "two" and "three" go, "one"
         // stays.
         fio::endfile(18);
       },
       "one\n"},
      {"read to the end, write",
       [] {
         std::string r;
         int ios = 0;
         while (ios == 0) fio::read_record(18, r, &ios);
         // The read that met the end does not block the write. The record goes straight after
         // "three", with no backspace needed first.
         fio::write_record(18, "four");
       },
       "one\ntwo\nthree\nfour\n"},
  };
  for (const Case& c : cases) {
    // Safe to rewrite by name because the unit was closed at the end of the previous row.
    spit("t.txt", "one\ntwo\nthree\n");
    fio::open(18, spec_of("t.txt", fio::Status::Old));
    c.steps();
    fio::close(18);
    EXPECT_EQ(slurp("t.txt"), c.contents) << c.what;
  }
}

TEST_F(Fio, ReadAfterWriteContinuesFromPosition) {
  fio::open(19, spec_of("rw.txt", fio::Status::Replace));
  fio::write_record(19, "alpha");
  fio::write_record(19, "beta");
  std::string r;
  int ios = 0;
  // Reading right after writing does not go back to the start. The records may still be in the
  // buffer, and the backspaces and reads that follow have to find them there without a close.
  fio::read_record(19, r, &ios);
  EXPECT_EQ(ios, fio::kEnd);  // the position is after the last record written
  fio::backspace(19);         // over the end of the file
  fio::backspace(19);
  fio::read_record(19, r);
  EXPECT_EQ(r, "beta");
  fio::rewind(19);
  fio::read_record(19, r);
  EXPECT_EQ(r, "alpha");
}

TEST_F(Fio, RecordsAreLines) {
  // A line end closes a record rather than separating two: "a\n\nb\n" gives three records, not
  // four, and a single "\n" gives one empty record. A last line without an end still counts, a
  // carriage return before the newline is dropped, and blanks are kept.
  struct Case {
    const char* bytes;
    std::vector<std::string> records;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"last line without end", {"last line without end"}},
      {"x\nlast", {"x", "last"}},
      {"dos\r\nlines\r\n", {"dos", "lines"}},
      {"  blanks kept  \n", {"  blanks kept  "}},
  };
  for (const Case& c : cases) {
    spit("lines.txt", c.bytes);
    fio::open(20, spec_of("lines.txt", fio::Status::Old));
    EXPECT_EQ(read_all(20), c.records) << "[" << c.bytes << "]";
    fio::close(20);
  }
}

TEST_F(Fio, LongRecordsAcrossBuffers) {
  const std::string big(700000, 'q');
  fio::open(21, spec_of("long.txt", fio::Status::Replace));
  fio::write_record(21, "short");
  fio::write_record(21, big);
  fio::write_record(21, "tail");
  fio::rewind(21);
  EXPECT_EQ(read_all(21), (std::vector<std::string>{"short", big, "tail"}));
  // Backspace over a record longer than the scan window.
  fio::backspace(21);
  fio::backspace(21);
  // This is the step over the long record. The unit was past the end, so the first backspace
  // crossed the end and the second crossed "tail".
  fio::backspace(21);
  std::string r;
  fio::read_record(21, r);
  EXPECT_EQ(r, big);
}

TEST_F(Fio, BackspaceOverLines) {
  // As gfortran: after the end of the file, one backspace moves back over the
  // end only; the next moves over the last record.
  spit("b.txt", "a\nb\nlast");
  fio::open(22, spec_of("b.txt", fio::Status::Old));
  std::vector<std::string> got = read_all(22);
  ASSERT_EQ(got.size(), 3u);
  fio::backspace(22);
  std::string r;
  int ios = 0;
  // The position is now after "last" but before the end, so this read meets the end again. That is
  // why two more backspaces are needed to stand before "last".
  fio::read_record(22, r, &ios);
  EXPECT_EQ(ios, fio::kEnd);
  fio::backspace(22);
  fio::backspace(22);
  fio::read_record(22, r);
  EXPECT_EQ(r, "last");
  // This time a record was read and not the end, so the first step crosses "last" and the second
  // crosses "b".
  fio::backspace(22);
  fio::backspace(22);
  fio::read_record(22, r);
  EXPECT_EQ(r, "b");
  fio::rewind(22);
  fio::backspace(22);  // at the start: no effect
  fio::read_record(22, r);
  EXPECT_EQ(r, "a");
}

TEST_F(Fio, EndOfFileWithStatus) {
  spit("one.txt", "only\n");
  fio::open(23, spec_of("one.txt", fio::Status::Old));
  std::string r;
  int ios = 0;
  fio::read_record(23, r, &ios);
  EXPECT_EQ(ios, 0);
  fio::read_record(23, r, &ios);
  EXPECT_EQ(ios, fio::kEnd);
  // Reading again past the end gives kEnd again, not a different error, so a caller may repeat the
  // read.
  fio::read_record(23, r, &ios);
  EXPECT_EQ(ios, fio::kEnd);
}

TEST_F(Fio, EndOfFileWithoutStatusIsFatal) {
  spit("one.txt", "only\n");
  // The first read succeeds, which shows that the process ends because of the second one and that
  // the message names the end of the file.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        fio::open(23, spec_of("one.txt", fio::Status::Old));
        std::string r;
        fio::read_record(23, r);
        fio::read_record(23, r);
      },
      ::testing::ExitedWithCode(2), "^" + regex_literal(" I/O error on unit 23 (file one.txt): read: end of file\n") + "$");
}

TEST_F(Fio, FormattedTransfersThroughFormats) {
  fio::open(24, spec_of("f.txt", fio::Status::Replace));
  // The record is one blank, "n=", 42 in five columns and 1.5 in eight: " n=   42   1.500". The 3x
  // in the read format below skips the blank and "n=" together.
  fio::fwrite(24, "(1x,a,i5,f8.3)", "n=", 42, 1.5);
  fio::lwrite(24, " free", 3);
  fio::rewind(24);
  std::int32_t n = 0;
  double x = 0;
  fio::read(24, "(3x,i5,f8.3)", fio::Targets(n, x));
  EXPECT_EQ(n, 42);
  EXPECT_EQ(x, 1.5);
  std::string r;
  fio::read_record(24, r);
  // List-directed output puts a blank of its own before the text, which already starts with one,
  // hence two. The layout of the number after it is not checked.
  EXPECT_EQ(r.substr(0, 6), "  free");
  fio::rewind(24);
  fio::read_record(24, r);
  EXPECT_EQ(r, " n=   42   1.500");
  int ios = 0;
  // The first five columns hold "  fre". The failed conversion gives a positive status and still
  // uses up the record, so the next read meets the end.
  fio::read(24, "(i5)", fio::Targets(n), &ios);  // " free" is no integer
  EXPECT_GT(ios, 0);
  fio::read(24, "(i5)", fio::Targets(n), &ios);
  EXPECT_EQ(ios, fio::kEnd);
}

// Each transfer has to fit the form and access of its connection. A mismatch returns kErrNotOpen,
// the same status as for a unit that is not connected at all.
TEST_F(Fio, WrongKindOfConnection) {
  fio::open(25, spec_of("u.bin", fio::Status::Replace, fio::Form::Unformatted));
  fio::open(26, direct_of("d.bin", 4));
  int ios = 0;
  fio::write_record(25, "text", &ios);
  EXPECT_EQ(ios, fio::kErrNotOpen);
  std::string r;
  fio::read_record(26, r, &ios);
  EXPECT_EQ(ios, fio::kErrNotOpen);
  const std::int32_t v = 1;
  fio::uwrite(26, &v, 4, &ios);
  EXPECT_EQ(ios, fio::kErrNotOpen);
  fio::dwrite(25, 1, &v, 4, &ios);
  EXPECT_EQ(ios, fio::kErrNotOpen);
  // Sequential transfers connect a unit on first use, but a direct one does not: the call carries
  // a record number and no record length to open the file with.
  fio::dwrite(27, 1, &v, 4, &ios);  // never opened
  EXPECT_EQ(ios, fio::kErrNotOpen);
  fio::rewind(26, &ios);
  EXPECT_EQ(ios, fio::kErrNotOpen);
}

// ---------------------------------------------------------------------------
// Unformatted sequential records

TEST_F(Fio, FramingBytes) {
  fio::open(30, spec_of("frame.bin", fio::Status::Replace, fio::Form::Unformatted));
  fio::RecordOut rec;
  // 4 + 8 + 4 = 16 bytes, the count expected on both sides of the record. The pieces follow each
  // other without padding.
  rec.put(std::int32_t(42)).put(0.1).bytes("ABC ", 4);
  fio::uwrite(30, rec);
  // Still takes eight bytes on file, two counts of 0, so it can be read and backspaced over like
  // other records.
  fio::uwrite(30, nullptr, 0);  // an empty record
  const std::int32_t big[3] = {-1, 0x01020304, 2147483647};
  fio::uwrite(30, big, sizeof big);
  fio::close(30);
  const std::string expect = le32({16, 42}) + le64(0.1) + "ABC " + le32({16}) + le32({0, 0}) +
                             le32({12, -1, 0x01020304, 2147483647, 12});
  EXPECT_EQ(slurp("frame.bin"), expect);
}

TEST_F(Fio, SubrecordLayout) {
  // A record longer than the subrecord limit, laid out as gfortran lays it
  // out with -fmax-subrecord-length=8: 8 + 8 + 4 bytes of data.
  fio::detail::set_max_subrecord(8);
  fio::open(31, spec_of("sub.bin", fio::Status::Replace, fio::Form::Unformatted));
  // 20 and 16 bytes against a limit of 8. A negative leading count says that another piece
  // follows, and a negative trailing count says that one came before. So a gets the pairs -8/8,
  // -8/-8 and 4/-4, and b gets -8/8 and 8/-8.
  const std::int32_t a[5] = {1, 2, 3, 4, 5}, b[4] = {1, 2, 3, 4};
  fio::uwrite(31, a, sizeof a);
  fio::uwrite(31, b, sizeof b);  // exactly two subrecords, no empty third
  const std::int32_t seven = 7;
  fio::uwrite(31, &seven, 4);
  // The file is read by name while the unit is still connected, so buffered records have to be
  // written out first.
  fio::flush(31);
  EXPECT_EQ(slurp("sub.bin"), le32({-8, 1, 2, 8, -8, 3, 4, -8, 4, 5, -4}) + le32({-8, 1, 2, 8, 8, 3, 4, -8}) +
                                  le32({4, 7, 4}));
  fio::rewind(31);
  fio::RecordIn in;
  fio::uread(31, in);
  ASSERT_EQ(in.size(), sizeof a);
  EXPECT_EQ(std::memcmp(in.buffer().data(), a, sizeof a), 0);
  // Passes over both pieces of b as one record, or the next read would not find the 7.
  fio::uskip(31);
  std::int32_t x = 0;
  fio::uread(31, &x, 4);
  EXPECT_EQ(x, 7);
  // Back over the one-piece record and the two split ones.
  fio::backspace(31);
  fio::backspace(31);
  fio::backspace(31);
  std::int32_t part[3] = {};
  fio::uread(31, part, sizeof part);  // the first 12 bytes, across a subrecord boundary
  EXPECT_EQ(part[0], 1);
  EXPECT_EQ(part[2], 3);
  // The short read took 8 bytes from the first piece and 4 from the second. It must also have
  // passed over the rest, the third piece included, for this read to return b.
  fio::uread(31, in);
  ASSERT_EQ(in.size(), sizeof b);
  EXPECT_EQ(std::memcmp(in.buffer().data(), b, sizeof b), 0);
}

TEST_F(Fio, ShortAndLongRecordReads) {
  fio::open(32, spec_of("s.bin", fio::Status::Replace, fio::Form::Unformatted));
  const double two[2] = {1.0, 2.0};
  fio::uwrite(32, two, sizeof two);
  const std::int32_t marker = 99;
  fio::uwrite(32, &marker, 4);
  fio::uwrite(32, two, sizeof two);
  fio::rewind(32);
  double three[3] = {};
  int ios = 0;
  // 24 bytes are requested and the record holds 16, which gives kEor.
  fio::uread(32, three, sizeof three, &ios);
  EXPECT_EQ(ios, fio::kEor);
  std::int32_t m = 0;
  fio::uread(32, &m, 4);  // the short record was passed over whole
  EXPECT_EQ(m, 99);
  double one = 0;
  fio::uread(32, &one, 8);  // a longer record is read in part
  EXPECT_EQ(one, 1.0);
  // The 16-byte record was passed over whole although 8 bytes were taken, so nothing is left.
  fio::uread(32, &m, 4, &ios);
  EXPECT_EQ(ios, fio::kEnd);
}

TEST_F(Fio, ShortRecordWithoutStatusIsFatal) {
  // Without a status the short record ends the process, and the message gives both lengths, the
  // one found and the one requested.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        fio::open(33, spec_of("s.bin", fio::Status::Replace, fio::Form::Unformatted));
        const std::int32_t v = 5;
        fio::uwrite(33, &v, 4);
        fio::rewind(33);
        double d;
        fio::uread(33, &d, 8);
      },
      ::testing::ExitedWithCode(2),
      "^" + regex_literal(" I/O error on unit 33 (file s.bin): read: record of 4 bytes, 8 bytes requested\n") + "$");
}

TEST_F(Fio, DamagedFrames) {
  // Each row is read in three ways: whole, into four bytes, and skipped. The three must agree. For
  // {8, 1} the four bytes asked for are present, but the record promises eight, so even the
  // partial read reports it. {-4, 1, 4} promises another piece that the file does not have.
  struct Case {
    const char* what;
    std::string bytes;
    int ios;
  } cases[] = {
      {"trailing count differs", le32({4, 1, 5}), fio::kErrRecord},
      {"file ends inside the data", le32({8, 1}), fio::kErrRecord},
      {"file ends before the trailing count", le32({4, 1}), fio::kErrRecord},
      {"file ends inside the leading count", std::string("\x04\x00", 2), fio::kErrRecord},
      {"huge leading count", le32({2000000000, 1, 2}), fio::kErrRecord},
      {"continuation missing", le32({-4, 1, 4}), fio::kErrRecord},
      {"empty file", "", fio::kEnd},
      {"sound record", le32({4, 1, 4}), 0},
  };
  for (const Case& c : cases) {
    spit("d.bin", c.bytes);
    fio::open(34, spec_of("d.bin", fio::Status::Old, fio::Form::Unformatted));
    fio::RecordIn in;
    int ios = -99;
    fio::uread(34, in, &ios);
    EXPECT_EQ(ios, c.ios) << c.what;
    // Called without a status, so it has to succeed even after a damaged record; the next way of
    // reading starts from the beginning again.
    fio::rewind(34);
    std::int32_t x;
    fio::uread(34, &x, 4, &ios);
    EXPECT_EQ(ios, c.ios) << c.what << " (partial read)";
    fio::rewind(34);
    fio::uskip(34, &ios);
    EXPECT_EQ(ios, c.ios) << c.what << " (skip)";
    fio::close(34);
  }
}

TEST_F(Fio, BackspaceOverDamagedRecordIsAnError) {
  // The second record has a leading count of 4 and a trailing count of 9. Going forward, the skip
  // finds the mismatch at its end; going backward, the 9 is met first and does not lead to a
  // leading count that agrees.
  spit("d.bin", le32({4, 1, 4}) + le32({4, 2, 9}));
  fio::open(35, spec_of("d.bin", fio::Status::Old, fio::Form::Unformatted));
  int ios = 0;
  fio::uskip(35);
  fio::uskip(35, &ios);
  EXPECT_EQ(ios, fio::kErrRecord);
  fio::backspace(35, &ios);
  EXPECT_EQ(ios, fio::kErrRecord);
}

TEST_F(Fio, UnformattedRewriteAfterRead) {
  fio::open(36, spec_of("w.bin", fio::Status::Replace, fio::Form::Unformatted));
  for (std::int32_t k = 1; k <= 3; ++k) fio::uwrite(36, &k, 4);
  fio::rewind(36);
  // Leaves the position after record 1, so the 40 replaces record 2 and record 3 is cut off. The
  // file shrinks from 36 to 24 bytes.
  fio::uskip(36);
  const std::int32_t d = 40;
  fio::uwrite(36, &d, 4);
  // No read has met the end here, so the first step crosses the 40 itself and the second crosses
  // record 1.
  fio::backspace(36);
  fio::backspace(36);
  std::int32_t x = 0;
  fio::uread(36, &x, 4);
  EXPECT_EQ(x, 1);
  fio::uread(36, &x, 4);
  EXPECT_EQ(x, 40);
  int ios = 0;
  fio::uread(36, &x, 4, &ios);
  EXPECT_EQ(ios, fio::kEnd);
  fio::close(36);
  EXPECT_EQ(slurp("w.bin"), le32({4, 1, 4, 4, 40, 4}));
}

TEST_F(Fio, LargeRecordRoundTrip) {
  // Larger than the buffers: written and read in place.
  std::vector<double> v(600000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = double(i) * 0.25;
  fio::open(37, spec_of("big.bin", fio::Status::Replace, fio::Form::Unformatted));
  fio::uwrite(37, v.data(), v.size() * 8);
  fio::uwrite(37, v.data(), 8);
  fio::rewind(37);
  fio::RecordIn in;
  fio::uread(37, in);
  ASSERT_EQ(in.size(), v.size() * 8);
  EXPECT_EQ(std::memcmp(in.buffer().data(), v.data(), in.size()), 0);
  fio::rewind(37);
  fio::uskip(37);
  // Starts at -1 because the value expected is 0.0, which a read that stored nothing could
  // otherwise imitate.
  double first = -1;
  fio::uread(37, &first, 8);
  EXPECT_EQ(first, 0.0);
  fio::close(37);
  // 4,800,000 bytes of data, 8 for the small record, and 16 for four counts of 4 bytes: the large
  // record is on file in one piece.
  EXPECT_EQ(fs::file_size("big.bin"), v.size() * 8 + 8 + 16);
}

// ---------------------------------------------------------------------------
// Direct access

TEST_F(Fio, DirectRecordsBeyondFourGigabytes) {
  // Records of 2^20 words (4 MiB): record 1100 starts beyond 4 GiB. The file
  // is sparse, so this costs nothing on disk.
  const std::int64_t recl = std::int64_t(1) << 20;
  // 4,194,304 bytes, so record 1100 starts at byte 4,609,540,096, more than a 32-bit offset can
  // hold.
  const std::size_t bytes = std::size_t(4 * recl);
  fio::open(40, direct_of("big.da", recl));
  EXPECT_EQ(fio::inquire_recl(40), recl);
  std::vector<double> rec(bytes / 8), back(bytes / 8);
  // The added half keeps each element away from 0, so the data cannot be confused with the zeros
  // of an unwritten record.
  for (std::size_t i = 0; i < rec.size(); ++i) rec[i] = double(i) + 0.5;
  fio::dwrite(40, 1100, rec.data(), bytes);
  EXPECT_EQ(fs::file_size("big.da"), 1100 * std::uintmax_t(bytes));
  fio::dread(40, 1100, back.data(), bytes);
  EXPECT_EQ(rec, back);
  // A record inside the file never written reads as zeros.
  fio::dread(40, 1099, back.data(), bytes);
  EXPECT_EQ(back, std::vector<double>(back.size(), 0.0));
  fio::close(40);
  // The data sit at (rec - 1) * 4 * recl.
  const int fd = ::open("big.da", O_RDONLY);
  ASSERT_GE(fd, 0);
  double x = 0;
  // Reads the file without fio, which would not notice a wrong offset used for both writing and
  // reading. Skipping 8 * 3 bytes leads to element 3, whose value is 3.5.
  ASSERT_EQ(::pread(fd, &x, 8, 1099 * std::int64_t(bytes) + 8 * 3), 8);
  ::close(fd);
  EXPECT_EQ(x, 3.5);
}

TEST_F(Fio, DirectShortRecordsArePaddedWithZeros) {
  // As gfortran: the rest of a short record is zeros, on disk and on re-read,
  // whatever the record held before.
  fio::open(41, direct_of("pad.da", 4));  // 16-byte records
  const std::int32_t full[4] = {11, 12, 13, 14}, two[2] = {21, 22};
  fio::dwrite(41, 1, full, 16);
  fio::dwrite(41, 2, full, 16);
  // Record 1 held 11 to 14. The short write must clear the 13 and 14 and not just replace the
  // first two words. Record 3 is new and lies at the end, where the padding has to bring the file
  // to its full 48 bytes.
  fio::dwrite(41, 1, two, 8);
  fio::dwrite(41, 3, two, 8);
  // Filled with -1 so that the zeros are seen to come from the file.
  std::int32_t back[4] = {-1, -1, -1, -1};
  fio::dread(41, 1, back, 16);
  EXPECT_EQ(std::vector<std::int32_t>(back, back + 4), (std::vector<std::int32_t>{21, 22, 0, 0}));
  fio::close(41);
  EXPECT_EQ(slurp("pad.da"), le32({21, 22, 0, 0, 11, 12, 13, 14, 21, 22, 0, 0}));
}

TEST_F(Fio, DirectRefusals) {
  fio::open(42, direct_of("r.da", 2));
  const double d = 1.0;
  // Records are 8 bytes long. Writing record 2 first makes the file 16 bytes and leaves record 1
  // as a hole, which may be read, while record 3 lies beyond the end.
  fio::dwrite(42, 2, &d, 8);
  struct Case {
    const char* what;
    bool write;
    // For INT64_MAX / 2 the byte position does not fit in 64 bits, so the number has to be refused
    // before it is multiplied. The record must also exist when no bytes are requested: record 2
    // gives 0 and record 3 an error.
    std::int64_t rec;
    std::size_t nbytes;
    int ios;
  } cases[] = {
      {"record 0", false, 0, 8, fio::kErrRecord},
      {"negative record", true, -1, 8, fio::kErrRecord},
      {"more than a record", true, 1, 9, fio::kErrRecord},
      {"more than a record, read", false, 1, 16, fio::kErrRecord},
      {"beyond the end of the file", false, 3, 8, fio::kErrRecord},
      {"far beyond", false, 1000000, 4, fio::kErrRecord},
      {"hole", false, 1, 8, 0},
      {"record number too large", true, INT64_MAX / 2, 8, fio::kErrRecord},
      {"part of the last record", false, 2, 4, 0},
      {"no bytes of the last record", false, 2, 0, 0},
      {"no bytes beyond the end", false, 3, 0, fio::kErrRecord},
  };
  for (const Case& c : cases) {
    // Two doubles, enough for the largest count in the table, 16 bytes.
    double buf[2] = {};
    int ios = -99;
    if (c.write)
      fio::dwrite(42, c.rec, buf, c.nbytes, &ios);
    else
      fio::dread(42, c.rec, buf, c.nbytes, &ios);
    EXPECT_EQ(ios, c.ios) << c.what;
  }
  EXPECT_EQ(fs::file_size("r.da"), 16u);  // no refused write touched the file
}

TEST_F(Fio, DirectFileKeepsContentsAcrossOpens) {
  // Work files are opened without a name and without a status: the next
  // program finds what the previous one left.
  ::unsetenv("FORT81");
  // The empty name leads to fort.81, and 6 words are 24 bytes, exactly the three doubles written
  // below.
  fio::OpenSpec s = direct_of("", 6);
  fio::open(81, s);
  const double v[3] = {1, 2, 3};
  fio::dwrite(81, 2, v, sizeof v);
  fio::close(81);
  fio::open(81, s);
  double w[3] = {};
  fio::dread(81, 2, w, sizeof w);
  EXPECT_EQ(w[2], 3.0);
  EXPECT_EQ(fio::inquire_name(81), "fort.81");
}

// ---------------------------------------------------------------------------
// Failures of the operating system, the fatal line, flushing at exit

TEST_F(Fio, FullDeviceIsReported) {
  if (!fio::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fio::open(43, spec_of("/dev/full"));
  int ios = 0;
  fio::write_record(43, "buffered", &ios);
  // The line only reaches the buffer, so the write succeeds. The device refuses it when the close
  // writes the buffer out.
  EXPECT_EQ(ios, 0);
  fio::close(43, false, &ios);
  EXPECT_EQ(ios, fio::kErrIo);
  // The unit is disconnected although the close failed; otherwise the close in TearDown, which
  // passes no status, could meet the same failure and end the process.
  EXPECT_FALSE(fio::is_open(43));
}

TEST_F(Fio, FullDeviceWithoutStatusIsFatal) {
  if (!fio::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        fio::open(43, spec_of("/dev/full"));
        fio::write_record(43, "lost");
        fio::flush(43);
      },
      ::testing::ExitedWithCode(2),
      "^" + regex_literal(" I/O error on unit 43 (file /dev/full): flush: No space left on device\n") + "$");
}

TEST_F(Fio, FatalLineAlsoOnOutputFile) {
  // Two files keep the two destinations apart: console.txt takes the child's standard output, and
  // out is the file connected to unit 6. The parent reads them after the child has ended, so no
  // pattern is needed for standard error.
  const std::string out = (dir_ / "out").string();
  const std::string console = (dir_ / "console.txt").string();
  EXPECT_EXIT(
      {
        const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        fio::open(6, spec_of(out, fio::Status::Replace));
        fio::write_record(6, " before the failure");
        fio::write_record(44, "pending line");  // flushed before the message
        fio::io_fatal(44, "read", "bad things");
      },
      ::testing::ExitedWithCode(2), "");
  const std::string line = " I/O error on unit 44 (file fort.44): read: bad things\n";
  // The fatal line follows the record already written to unit 6, so the buffered output keeps its
  // place before the message.
  EXPECT_EQ(slurp(out), " before the failure\n" + line);
  EXPECT_EQ(slurp(console), line);
  EXPECT_EQ(slurp("fort.44"), "pending line\n");
}

TEST_F(Fio, FailureOnOutputFileItselfReportedOnce) {
  if (!fio::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string console = (dir_ / "console.txt").string();
  EXPECT_EXIT(
      {
        const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        fio::open(6, spec_of("/dev/full"));
        fio::write_record(6, "lost");
        fio::flush_all();
      },
      ::testing::ExitedWithCode(2), "");
  // The message cannot go to unit 6, whose own flush has just failed. It appears once on standard
  // output, and the failure must not start a second report.
  EXPECT_EQ(slurp(console), " I/O error on unit 6 (file /dev/full): flush: No space left on device\n");
}

TEST_F(Fio, ExitFlushesEveryUnit) {
  // std::exit runs the exit handlers, and these have to write out both a formatted and an
  // unformatted unit that were connected on first use and not closed.
  EXPECT_EXIT(
      {
        fio::write_record(45, "never closed");
        const double d = 2.5;
        fio::uwrite(46, &d, 8);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp("fort.45"), "never closed\n");
  EXPECT_EQ(slurp("fort.46"), le32({8}) + le64(2.5) + le32({8}));
}

TEST_F(Fio, FailureAtExitFlushIsReported) {
  if (!fio::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The child asks for exit code 0 but has to end with 2: output lost in the last flush must not
  // pass for a successful run.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        fio::open(47, spec_of("/dev/full"));
        fio::write_record(47, "lost at exit");
        std::exit(0);
      },
      ::testing::ExitedWithCode(2),
      "^" + regex_literal(" I/O error on unit 47 (file /dev/full): flush: No space left on device\n") + "$");
}

TEST_F(Fio, ConsoleLineAfterBufferedStandardOutput) {
  const std::string console = (dir_ / "console.txt").string();
  // Unit 6 and console_line both end up on descriptor 1, and the record may still be buffered when
  // the console line is written. The file shows the order in which the two arrived.
  EXPECT_EXIT(
      {
        const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        fio::write_record(6, " on unit 6");  // preconnected: standard output
        fio::console_line(" ** console **");
        ::_exit(0);  // no exit flush: the console line flushed what preceded it
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp(console), " on unit 6\n ** console **\n");
}

TEST_F(Fio, PreconnectedUnits) {
  EXPECT_TRUE(fio::is_open(0));
  EXPECT_TRUE(fio::is_open(5));
  EXPECT_TRUE(fio::is_open(6));
  EXPECT_EQ(fio::inquire_recl(6), 0);
  // Unit 9 is not preconnected. The query gives an empty name and not fort.9, which is the name a
  // first use would connect.
  EXPECT_FALSE(fio::is_open(9));
  EXPECT_EQ(fio::inquire_name(9), "");
  // The child needs no dup2 here, since unit 0 already writes to the standard error that the death
  // test matches.
  EXPECT_EXIT(
      {
        fio::write_record(0, " to standard error");
        ::_exit(0);  // unit 0 on the console is not kept waiting
      },
      ::testing::ExitedWithCode(0), "^ to standard error\n$");
}

TEST_F(Fio, ReadOnlyFileCanBeRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  spit("ro.txt", "data\n");
  ::chmod("ro.txt", 0444);
  // The open succeeds although the file does not permit writing. The refusal comes at the first
  // write, as kErrIo, so programs that just read such files keep working.
  fio::open(48, spec_of("ro.txt", fio::Status::Old));
  std::string r;
  fio::read_record(48, r);
  EXPECT_EQ(r, "data");
  int ios = 0;
  fio::write_record(48, "more", &ios);
  EXPECT_EQ(ios, fio::kErrIo);
}

}  // namespace
