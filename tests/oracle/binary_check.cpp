// The file layer's side of the binary oracle (see binary_oracle.f90): reads
// the files gfortran wrote and checks every value, writes the same records
// itself and requires the files to be identical byte for byte, and leaves
// the *_c files that gfortran then reads back.
//
// Run in the directory where `binary_oracle write` and `binary_oracle
// writesub` ran. Prints "OK", or one line per mismatch and exits with 1.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "main/win32/fio.hpp"

namespace fio::detail {
// The limit on subrecord size, in bytes. write_sub sets 16 before it opens its file and sets 0
// again after the close, so the files that sequences() writes later do not inherit the small
// limit.
void set_max_subrecord(std::int64_t n);
}

namespace {

// Starts true and is cleared by fail() alone. A mismatch therefore does not stop the run: the
// remaining checks still report theirs, and main turns the flag into the exit code at the end.
bool g_ok = true;

void fail(const std::string& what) {
  std::printf("MISMATCH: %s\n", what.c_str());
  g_ok = false;
}

// Reads in binary mode, so that no line-end translation hides a difference. A file that cannot be
// opened comes back as an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two missing files would compare equal as empty strings, so that case is tested first and fails.
// One missing file shows up as a size mismatch with 0 bytes.
void same_bytes(const std::string& ours, const std::string& theirs) {
  const std::string a = slurp(ours), b = slurp(theirs);
  if (a.empty() && b.empty()) return fail(ours + ": both files empty or missing");
  if (a.size() != b.size())
    return fail(ours + " has " + std::to_string(a.size()) + " bytes, " + theirs + " " + std::to_string(b.size()));
  if (a != b) {
    // The sizes are equal here and the contents are not, so the scan meets a difference before the
    // end. The reported offset counts from 0.
    std::size_t i = 0;
    while (a[i] == b[i]) ++i;
    fail(ours + " differs from " + theirs + " at byte " + std::to_string(i));
  }
}

fio::OpenSpec seq_spec(const char* name, fio::Status st, fio::Form form = fio::Form::Unformatted) {
  fio::OpenSpec s;
  s.file = name;
  s.form = form;
  s.status = st;
  return s;
}

fio::OpenSpec direct_spec(const char* name, fio::Status st) {
  fio::OpenSpec s = seq_spec(name, st);
  s.access = fio::Access::Direct;
  // Six words of 4 bytes make 24, which is exactly the three doubles of record 1 or the six
  // integers of record 3 in write_direct.
  s.recl = 6;  // words
  return s;
}

// One record of 131072 * 8 = 1048576 bytes. The third added to each value fills the low bits of
// the mantissa, so a damaged byte is unlikely to go unseen. The file from gfortran must hold the
// same values, so this formula cannot change on one side alone.
std::vector<double> big_values() {
  std::vector<double> big(131072);
  for (int i = 1; i <= 131072; ++i) big[std::size_t(i - 1)] = i * 0.5 + 1.0 / 3.0;
  return big;
}

// Runs from 1 - 50 = -49 to 100 - 50 = 50, so both signs occur.
std::vector<std::int32_t> iv_values() {
  std::vector<std::int32_t> iv(10);
  for (int i = 1; i <= 10; ++i) iv[std::size_t(i - 1)] = i * i - 50;
  return iv;
}

// ---------------------------------------------------------------------------
// Unformatted sequential file

void write_seq(const char* name) {
  fio::open(20, seq_spec(name, fio::Status::Replace));
  fio::RecordOut r;
  // Items are packed without padding: 4 + 8 + 8 = 20 bytes, the size read_seq asks for.
  r.put(std::int32_t(42)).put(3.25).bytes("ABCDEFGH", 8);
  fio::uwrite(20, r);
  // A record of length zero still counts as a record; read_seq expects to find it between records
  // 1 and 3.
  fio::uwrite(20, nullptr, 0);
  const std::vector<double> big = big_values();
  fio::uwrite(20, big.data(), big.size() * sizeof(double));
  // Keeps the bytes of record 1 out of record 4, which has to be 10 * 4 + 3 + 4 = 47 bytes long.
  // The three characters put the last integer at the odd offset 43.
  r.clear();
  const std::vector<std::int32_t> iv = iv_values();
  r.put(iv.data(), iv.size()).bytes("xyz", 3).put(std::numeric_limits<std::int32_t>::min());
  fio::uwrite(20, r);
  r.clear();
  r.put(-0.0).put(std::numeric_limits<double>::max()).put(std::numeric_limits<double>::min()).put(1e-300);
  r.bytes("tail ", 5);
  fio::uwrite(20, r);
  fio::close(20);
}

void read_seq(const char* name) {
  const std::string n = name;
  fio::open(20, seq_spec(name, fio::Status::Old));
  fio::RecordIn in;
  std::int32_t i4 = 0;
  double r = 0;
  char c[9] = {};
  fio::uread(20, in);
  // The size is tested before anything is taken out, and the gets then consume the record from
  // left to right, so their order must follow the puts in write_seq.
  if (!(in.size() == 20 && in.get(i4) && in.get(r) && in.bytes(c, 8)) || i4 != 42 || r != 3.25 ||
      std::string(c) != "ABCDEFGH")
    fail(n + " record 1");
  fio::uread(20, in);
  if (in.size() != 0) fail(n + " record 2 (empty)");
  std::vector<double> big(131072);
  fio::uread(20, in);
  if (!(in.size() == big.size() * 8 && in.get(big.data(), big.size())) || big != big_values()) fail(n + " record 3");
  std::vector<std::int32_t> iv(10);
  std::int32_t imin = 0;
  fio::uread(20, in);
  if (!(in.size() == 47 && in.get(iv.data(), 10) && in.bytes(c, 3) && in.get(imin)) || iv != iv_values() ||
      std::string(c, 3) != "xyz" || imin != std::numeric_limits<std::int32_t>::min())
    fail(n + " record 4");
  double e[4] = {};
  fio::uread(20, in);
  // Minus zero compares equal to zero, so the sign bit is checked separately. The text is built
  // with its length because c still holds characters of earlier records.
  if (!(in.size() == 37 && in.get(e, 4) && in.bytes(c, 5)) || e[0] != 0 || !std::signbit(e[0]) ||
      e[1] != std::numeric_limits<double>::max() || e[2] != std::numeric_limits<double>::min() || e[3] != 1e-300 ||
      std::string(c, 5) != "tail ")
    fail(n + " record 5");
  int ios = 0;
  // A sixth read has to find the end of the file and hand the status back through ios.
  fio::uread(20, in, &ios);
  if (ios != fio::kEnd) fail(n + " end of file: status " + std::to_string(ios));
  fio::close(20);
}

// ---------------------------------------------------------------------------
// Direct access

void write_direct(const char* name) {
  // Records 1, 3 and 5 are written and 2 and 4 are left as gaps; record 5 gets 4 of its 24 bytes.
  // read_direct expects zeros in the gaps and in the rest of record 5, and same_bytes holds the
  // file itself to the same layout.
  fio::open(21, direct_spec(name, fio::Status::Replace));
  const double x[3] = {1.5, -2.5, 3.5};
  fio::dwrite(21, 1, x, sizeof x);
  const std::int32_t k[6] = {7, 8, 9, 10, 11, 12};
  fio::dwrite(21, 3, k, sizeof k);
  const std::int32_t s = 77;
  fio::dwrite(21, 5, &s, 4);
  fio::close(21);
}

void read_direct(const char* name) {
  const std::string n = name;
  fio::open(21, direct_spec(name, fio::Status::Old));
  if (fio::inquire_recl(21) != 6) fail(n + " record length");
  double x[3] = {};
  fio::dread(21, 1, x, sizeof x);
  if (x[0] != 1.5 || x[1] != -2.5 || x[2] != 3.5) fail(n + " record 1");
  std::int32_t k[6];
  const std::int32_t zero[6] = {}, three[6] = {7, 8, 9, 10, 11, 12}, five[6] = {77, 0, 0, 0, 0, 0};
  for (int rec : {2, 4}) {
    // Filled with ones first, so that the zeros found afterwards must have come from the read.
    std::memset(k, 0xff, sizeof k);
    fio::dread(21, rec, k, sizeof k);
    if (std::memcmp(k, zero, sizeof k) != 0) fail(n + " record " + std::to_string(rec) + " (never written)");
  }
  fio::dread(21, 3, k, sizeof k);
  if (std::memcmp(k, three, sizeof k) != 0) fail(n + " record 3");
  fio::dread(21, 5, k, sizeof k);
  if (std::memcmp(k, five, sizeof k) != 0) fail(n + " record 5 (short)");
  int ios = 0;
  // Record 5 is the last one written, so 6 lies past the end and must give kErrRecord, unlike the
  // gaps at 2 and 4, which read as zeros.
  fio::dread(21, 6, k, sizeof k, &ios);
  if (ios != fio::kErrRecord) fail(n + " record 6 (beyond the end): status " + std::to_string(ios));
  fio::close(21);
}

// ---------------------------------------------------------------------------
// Rewrite after rewind, backspace and endfile

void sequences() {
  fio::open(22, seq_spec("trunc_c.bin", fio::Status::Replace));
  for (std::int32_t k = 1; k <= 3; ++k) {
    fio::RecordOut r;
    r.put(k).put(k - 0.5);
    fio::uwrite(22, r);
  }
  fio::rewind(22);
  std::int32_t k = 0;
  // Takes 4 of the record's 12 bytes; the rest is passed over, so the next write lands on record
  // 2. Writing there makes it the last record, and the old record 3 is gone.
  fio::uread(22, &k, 4);
  const std::int32_t forty = 40;
  fio::uwrite(22, &forty, 4);
  fio::backspace(22);
  fio::uread(22, &k, 4);
  if (k != 40) fail("trunc_c.bin record 2 after the rewrite");
  // Two steps back from the end pass over the rewritten record and record 1, which must still hold
  // 1 and 0.5.
  fio::backspace(22);
  fio::backspace(22);
  fio::RecordIn in;
  double r = 0;
  fio::uread(22, in);
  if (!(in.get(k) && in.get(r)) || k != 1 || r != 0.5) fail("trunc_c.bin record 1 after two backspaces");
  fio::close(22);

  fio::open(23, seq_spec("endf_c.bin", fio::Status::Replace));
  for (std::int32_t j = 1; j <= 3; ++j) fio::uwrite(23, &j, 4);
  fio::rewind(23);
  // Leaves the unit after record 1, so endfile cuts off records 2 and 3. Nothing here reads the
  // file back; the comparison with endf_f.bin is the whole check.
  fio::uskip(23);
  fio::endfile(23);
  fio::close(23);

  fio::open(24, seq_spec("trunc_c.txt", fio::Status::Replace, fio::Form::Formatted));
  for (const char* s : {"one", "two", "three"}) fio::write_record(24, s);
  fio::rewind(24);
  std::string s;
  fio::read_record(24, s);
  fio::write_record(24, "TWO");
  fio::backspace(24);
  fio::backspace(24);
  fio::read_record(24, s);
  if (s != "one") fail("trunc_c.txt record 1 after two backspaces");
  fio::read_record(24, s);
  if (s != "TWO") fail("trunc_c.txt record 2 after the rewrite");
  fio::close(24);

  fio::open(25, seq_spec("over_c.txt", fio::Status::Replace, fio::Form::Formatted));
  fio::write_record(25, "a");
  fio::write_record(25, "b");
  fio::close(25);
  // The unit is opened again on an existing file and written without a read or a rewind first.
  // Where that write goes and what is left of "a" and "b" is judged by the comparison with
  // over_f.txt.
  fio::open(25, seq_spec("over_c.txt", fio::Status::Old, fio::Form::Formatted));
  fio::write_record(25, "c");
  fio::close(25);

  // Runs after the units are closed, so that the files are complete on disk.
  for (const char* f : {"trunc", "endf"}) same_bytes(std::string(f) + "_c.bin", std::string(f) + "_f.bin");
  for (const char* f : {"trunc", "over"}) same_bytes(std::string(f) + "_c.txt", std::string(f) + "_f.txt");
}

// ---------------------------------------------------------------------------
// Subrecords of at most 16 bytes

void write_sub(const char* name) {
  // With 16 bytes at most, the 40 bytes of a need pieces of 16, 16 and 8, and the 32 bytes of c
  // exactly two full ones. The empty record and the 4 byte one fit in a single piece.
  fio::detail::set_max_subrecord(16);
  fio::open(26, seq_spec(name, fio::Status::Replace));
  std::int32_t a[10], c[8];
  for (int i = 0; i < 10; ++i) a[i] = i + 1;
  for (int i = 0; i < 8; ++i) c[i] = 101 + i;
  fio::uwrite(26, a, sizeof a);
  fio::uwrite(26, nullptr, 0);
  fio::uwrite(26, c, sizeof c);
  const std::int32_t k = 99;
  fio::uwrite(26, &k, 4);
  fio::close(26);
  fio::detail::set_max_subrecord(0);
}

// main calls this before write_sub sets a limit, so the reader has to join the pieces from what
// the file itself says.
void read_sub(const char* name) {
  const std::string n = name;
  fio::open(26, seq_spec(name, fio::Status::Old));
  std::int32_t a[10] = {}, c[8] = {}, k = 0;
  fio::uread(26, a, sizeof a);
  for (int i = 0; i < 10; ++i)
    if (a[i] != i + 1) return fail(n + " record 1");
  fio::uskip(26);
  fio::uread(26, c, sizeof c);
  for (int i = 0; i < 8; ++i)
    if (c[i] != 101 + i) return fail(n + " record 3");
  fio::uread(26, &k, 4);
  if (k != 99) fail(n + " record 4");
  // Four steps for four records: each backspace must cross a whole record, however many pieces it
  // has, and the empty one too.
  for (int i = 0; i < 4; ++i) fio::backspace(26);
  fio::RecordIn in;
  fio::uread(26, in);
  if (in.size() != sizeof a || std::memcmp(in.buffer().data(), a, sizeof a) != 0)
    fail(n + " record 1 after backspaces");
  fio::close(26);
}

}  // namespace

int main() {
  // Reads the gfortran files first, then writes our own and compares them. A fault in reading is
  // thus reported apart from one in writing. The comparisons need the matching *_f files in the
  // current directory.
  read_seq("seq_f.bin");
  read_direct("da_f.bin");
  read_sub("sub_f.bin");
  write_seq("seq_c.bin");
  write_direct("da_c.bin");
  write_sub("sub_c.bin");
  same_bytes("seq_c.bin", "seq_f.bin");
  same_bytes("da_c.bin", "da_f.bin");
  same_bytes("sub_c.bin", "sub_f.bin");
  sequences();
  if (g_ok) std::printf("OK\n");
  return g_ok ? 0 : 1;
}
