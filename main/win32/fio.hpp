// The file layer: Fortran-compatible units, records and edit descriptors.
//
// Every file the programs read or write goes through here:
//  - a unit table maps unit numbers to connections; a unit opened without a
//    name takes $FORT<n> when set, else "fort.<n>" in the working directory;
//  - formatted sequential files are text, one record per line;
//  - unformatted sequential records are framed by a 4-byte little-endian byte
//    count before and after (gfortran's layout);
//  - direct-access records have a fixed length given in 4-byte words, at
//    64-bit byte offsets;
//  - one formatter writes Fortran formats ("(1x,a,i5,3f10.4)")
//    and one writer writes list-directed (free-form) records in gfortran's
//    layout;
//  - one strict parser reads numbers by Fortran's rules.
//
// Error handling: each transfer takes an optional `int* iostat`. With a
// pointer, the status is stored there (0 success, -1 end of file, -2 end of
// record, > 0 error) and the caller decides. Without one, any failure ends the
// run with one line naming the unit, its file and the operation, and exit
// code 2: a transfer never fails silently.
//
// Units 0 and 6 start connected to the console's standard error and standard
// output, like Fortran's preconnected units, until a program opens them on
// files.
//
// Files that cannot be positioned: an open never blocks; a FIFO or a socket
// is refused at open (kErrOpen). A character device (/dev/null, /dev/zero,
// /dev/full, a terminal) is read and written as a stream: a rewind before
// its first transfer does nothing, a later one works where the device can
// seek and fails otherwise; backspace and endfile fail on it.
//
// A formatted record (one line) holds at most kMaxRecord bytes, its line end
// not counted: every reader of the system uses a few hundred characters at
// most, and an input without line ends must not fill the memory. A longer
// line ends the run with the fatal line "... read: record longer than
// 1048576 bytes" and exit code 2, with or without iostat: several callers
// take any nonzero status for the end of their input, which would make a
// refused line look like a shorter file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <concepts>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "main/win32/fixed.hpp"

namespace fio {

// ---------------------------------------------------------------------------
// Status codes (iostat values)
inline constexpr int kEnd = -1;      // end of file
inline constexpr int kEor = -2;      // end of record (record shorter than the read)
inline constexpr int kErrOpen = 10;  // file could not be opened / created
inline constexpr int kErrIo = 11;    // operating-system read/write failure
inline constexpr int kErrFormat = 12;  // bad data for an edit descriptor / format
inline constexpr int kErrNotOpen = 13; // unit not connected or wrong kind
inline constexpr int kErrRecord = 14;  // bad record number / record too long / bad framing

// Longest formatted record, in bytes (1 MiB).
inline constexpr std::size_t kMaxRecord = std::size_t(1) << 20;

// ---------------------------------------------------------------------------
// Output items: the values of one WRITE statement, in order. Arrays and
// ranges contribute each element.
struct Item {
  enum class Kind : std::uint8_t { Int, Real, Text, Logical };
  Kind kind = Kind::Int;
  std::uint8_t bytes = 4;  // integer kind: 4 or 8 (list-directed widths differ)
  std::int64_t i = 0;
  double r = 0.0;
  std::string_view s;
};

template <class T>
concept TextLike = std::is_convertible_v<const T&, std::string_view>;

namespace detail {
// The values of one statement: the first N in the object itself, so that
// the usual short statement allocates nothing; more move to the heap.
template <class T, std::size_t N>
class InlineVec {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  void reserve(std::size_t n) {
    if (n > N && heap_.empty()) heap_.reserve(n);
  }
  void push_back(const T& x) {
    if (heap_.empty()) {
      if (n_ < N) {
        std::memcpy(local_ + n_ * sizeof(T), &x, sizeof(T));
        ++n_;
        return;
      }
      heap_.reserve(2 * N);
      heap_.assign(data(), data() + N);
    }
    heap_.push_back(x);
    ++n_;
  }
  const T* data() const { return heap_.empty() ? std::launder(reinterpret_cast<const T*>(local_)) : heap_.data(); }
  std::size_t size() const { return n_; }
  std::span<const T> view() const { return {data(), n_}; }

 private:
  alignas(T) unsigned char local_[N * sizeof(T)];
  std::vector<T> heap_;  // all values once there are more than N
  std::size_t n_ = 0;
};
}  // namespace detail

class Items {
 public:
  Items() = default;
  template <class... A>
  explicit Items(const A&... a) { v_.reserve(sizeof...(A)); (add(a), ...); }

  void add(bool b) { Item it; it.kind = Item::Kind::Logical; it.i = b; v_.push_back(it); }
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  void add(I x) {
    Item it;
    it.kind = Item::Kind::Int;
    it.bytes = sizeof(I) > 4 ? 8 : 4;
    it.i = static_cast<std::int64_t>(x);
    v_.push_back(it);
  }
  void add(double x) { Item it; it.kind = Item::Kind::Real; it.r = x; v_.push_back(it); }
  void add(float x) { add(static_cast<double>(x)); }
  void add(char c) = delete;  // ambiguous: pass a string_view of length 1
  void add(std::string_view s) { Item it; it.kind = Item::Kind::Text; it.s = s; v_.push_back(it); }
  void add(const char* s) { add(std::string_view(s)); }
  void add(const std::string& s) { add(std::string_view(s)); }
  template <std::size_t N>
  void add(const FixedStr<N>& s) { add(s.view()); }
  template <class R>
    requires(std::ranges::input_range<R> && !TextLike<R>)
  void add(const R& r) { for (const auto& e : r) add(e); }

  std::span<const Item> items() const { return v_.view(); }
  std::size_t size() const { return v_.size(); }

 private:
  detail::InlineVec<Item, 8> v_;
};

// ---------------------------------------------------------------------------
// Formatter (no unit involved)

// Formats the items with a Fortran format, parentheses
// included: "(1x,a,i5,f12.3)". Supported: Iw, Iw.m, Fw.d, Ew.d, Ew.dEe,
// Dw.d, Gw.d, ESw.d, kP, Aw, A, Lw, nX, Tn, TLn, TRn, '/', ':', S/SP/SS,
// BN/BZ, quoted literals ('..' and ".."), nH is not supported, repeat counts
// and nested groups, format reversion. A value too wide for its field fills
// it with asterisks. Returns one string per record (no newline characters).
// Output is gfortran's to the byte. A malformed format (or one that
// cannot edit its item, such as Ew.0 or Gw.0 of a real) is a programming
// error: the run stops with a message on standard error and abort().
std::vector<std::string> format(std::string_view layout, const Items& items);

// List-directed output (WRITE(u,*)) in gfortran's layout; one or more records.
std::vector<std::string> list_directed(const Items& items);

// ---------------------------------------------------------------------------
// Strict numeric input by Fortran's rules (no "inf", "nan", hexadecimal).

// Iw field: optional blanks, sign, digits; embedded blanks are ignored
// (BLANK='NULL'); an all-blank field reads as 0. Returns false on bad data or
// overflow of 64 bits.
bool read_int_field(std::string_view field, std::int64_t& v);
// Fw.d / Ew.d / Dw.d field: digits without a decimal point are scaled by
// 10**-d; exponent letters E, D, Q (either case) or a signed exponent without
// a letter ("1.0+05"); embedded blanks ignored; all-blank reads as 0.
// Correctly rounded; overflow reads as infinity (as gfortran). Refused: tabs,
// an exponent beyond 9999 or without digits, an exponent after a mantissa
// without digits ("e5", "--1").
bool read_real_field(std::string_view field, int d, double& v);

// Input targets for list-directed and formatted reads.
struct Target {
  enum class Kind : std::uint8_t { Int32, Int64, Real, Text, Logical };
  Kind kind;
  void* p;
  std::size_t len;  // text length
};
class Targets {
 public:
  Targets() = default;
  template <class... A>
  explicit Targets(A&... a) { v_.reserve(sizeof...(A)); (add(a), ...); }
  void add(std::int32_t& x) { v_.push_back({Target::Kind::Int32, &x, 0}); }
  void add(std::int64_t& x) { v_.push_back({Target::Kind::Int64, &x, 0}); }
  void add(double& x) { v_.push_back({Target::Kind::Real, &x, 0}); }
  void add(bool& x) { v_.push_back({Target::Kind::Logical, &x, 0}); }
  void add(std::string& s) { v_.push_back({Target::Kind::Text, &s, std::size_t(-1)}); }
  template <std::size_t N>
  void add(FixedStr<N>& s) { v_.push_back({Target::Kind::Text, s.data(), N}); }
  void add(TextRef t) { v_.push_back({Target::Kind::Text, t.data(), t.size()}); }
  template <class T>
  void add(std::span<T> s) { for (auto& e : s) add(e); }
  template <class T, long long... D>
  void add(FArray<T, D...>& a) { for (auto& e : a) add(e); }
  std::span<const Target> targets() const { return v_.view(); }

 private:
  detail::InlineVec<Target, 8> v_;
};

// Formatted read of one or more records (fetched through next_record) into
// the targets with a Fortran format. Returns iostat.
// next_record returns false at end of input.
using RecordSource = bool (*)(void* ctx, std::string& rec);
int format_read(std::string_view layout, RecordSource next_record, void* ctx, const Targets& t);
// List-directed read (READ(u,*)): values separated by blanks, commas or
// records; r*c repeats, r* null values, '/' ends the read. Returns iostat.
int list_read(RecordSource next_record, void* ctx, const Targets& t);

// Internal reads from a text (Fortran READ(text, fmt)).
int read_text(std::string_view text, std::string_view layout, const Targets& t);
int read_text_list(std::string_view text, const Targets& t);

// ---------------------------------------------------------------------------
// Connections

enum class Form { Formatted, Unformatted };
enum class Access { Sequential, Direct };
enum class Status { Unknown, Old, New, Replace, Scratch };
enum class Position { AsIs, Rewind, Append };

struct OpenSpec {
  std::string file;  // empty: the unit's default name
  Form form = Form::Formatted;
  Access access = Access::Sequential;
  Status status = Status::Unknown;
  Position position = Position::AsIs;
  std::int64_t recl = 0;  // direct access: record length in 4-byte words
};

// The name a unit gets when opened without one: $FORT<n> if set, else fort.<n>.
std::string default_name(int unit);

// Opens (connects) a unit. A unit already connected is closed first.
void open(int unit, const OpenSpec& conn, int* iostat = nullptr);
void close(int unit, bool delete_file = false, int* iostat = nullptr);
void rewind(int unit, int* iostat = nullptr);
void backspace(int unit, int* iostat = nullptr);
// Truncates a sequential file at the current position.
void endfile(int unit, int* iostat = nullptr);
void flush(int unit);
// Every unit but an uncommitted replacement file, whose output only its
// commit writes out.
void flush_all();

// Replacement files: a whole file rewritten without ever leaving a partial
// one. open_replacement connects the unit (as a sequential file of the given
// form) to a new file beside the one it replaces: `file`, or when empty the
// file the unit is connected to, or else its default name; a symbolic link
// is followed to the file it names. The new file is "<file>.new" in the
// same folder (one left by an interrupted run is removed first) and takes
// the old one's permissions; an old file the user may not write is refused.
// commit_replacement writes out the buffered output and renames the file
// over the old one (without forcing it to the disk); the unit stays connected to it under
// the name it was opened with, so later reads of the run find it as before.
// Until then the old file is untouched. A failure of the commit, a close or
// a new open of the unit, or any end of the process before the commit (a
// normal exit, a fatal line) removes the new file and leaves the unit not
// connected; the fatal line names the new file and says that the old one is
// left as it was. A file that exists and is a character or block device is
// written in place, as by open (the commit then only writes out the
// buffered output); a FIFO, a socket or a folder is refused (kErrOpen).
void open_replacement(int unit, Form form, std::string_view file = {}, int* iostat = nullptr);
void commit_replacement(int unit, int* iostat = nullptr);

bool is_open(int unit);
std::string inquire_name(int unit);        // "" when not connected
std::int64_t inquire_recl(int unit);       // in 4-byte words; 0 when not direct
bool file_exists(std::string_view name);

// ---------------------------------------------------------------------------
// Formatted sequential transfers. A unit not yet connected is connected as a
// formatted sequential file under its default name on first use.

// One record, as is.
void write_record(int unit, std::string_view rec, int* iostat = nullptr);
// WRITE(unit, layout) items: one or more records.
void write(int unit, std::string_view layout, const Items& items, int* iostat = nullptr);
// WRITE(unit, *) items.
void write_list(int unit, const Items& items, int* iostat = nullptr);

template <class... A>
void fwrite(int unit, std::string_view layout, const A&... a) { write(unit, layout, Items(a...)); }
template <class... A>
void lwrite(int unit, const A&... a) { write_list(unit, Items(a...)); }

// Next record of a formatted file (without its line end). End of file gives
// kEnd; a record longer than kMaxRecord ends the run.
void read_record(int unit, std::string& rec, int* iostat = nullptr);
// READ(unit, layout) targets.
void read(int unit, std::string_view layout, const Targets& t, int* iostat = nullptr);
// READ(unit, *) targets.
void read_list(int unit, const Targets& t, int* iostat = nullptr);

// ---------------------------------------------------------------------------
// Unformatted sequential records. A unit not yet connected is connected as an
// unformatted sequential file under its default name on first use.

// Builds one record from raw memory images, in order.
class RecordOut {
 public:
  template <class T>
    requires std::is_trivially_copyable_v<T>
  RecordOut& put(const T& x) { return bytes(&x, sizeof(T)); }
  template <class T>
    requires std::is_trivially_copyable_v<T>
  RecordOut& put(std::span<const T> s) { return bytes(s.data(), s.size_bytes()); }
  template <class T>
    requires std::is_trivially_copyable_v<T>
  RecordOut& put(const T* p, std::size_t n) { return bytes(p, n * sizeof(T)); }
  RecordOut& bytes(const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    buf_.insert(buf_.end(), c, c + n);
    return *this;
  }
  const std::vector<unsigned char>& data() const { return buf_; }
  void clear() { buf_.clear(); }

 private:
  std::vector<unsigned char> buf_;
};

// Reads items from one record in order; reading past its end is a failure
// (Fortran's "I/O past end of record").
class RecordIn {
 public:
  std::vector<unsigned char>& buffer() { return buf_; }
  const std::vector<unsigned char>& buffer() const { return buf_; }
  std::size_t size() const { return buf_.size(); }
  std::size_t remaining() const { return buf_.size() - pos_; }
  void reset() { pos_ = 0; }
  // False (nothing copied) when fewer than n bytes remain.
  bool bytes(void* p, std::size_t n) {
    if (n > remaining()) return false;
    if (n) std::memcpy(p, buf_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  template <class T>
    requires std::is_trivially_copyable_v<T>
  bool get(T& x) { return bytes(&x, sizeof(T)); }
  template <class T>
    requires std::is_trivially_copyable_v<T>
  bool get(T* p, std::size_t n) { return bytes(p, n * sizeof(T)); }

 private:
  std::vector<unsigned char> buf_;
  std::size_t pos_ = 0;
};

void uwrite(int unit, const RecordOut& rec, int* iostat = nullptr);
void uwrite(int unit, const void* data, std::size_t nbytes, int* iostat = nullptr);
// Reads the next whole record into rec (rec.reset() is done). End of file
// gives kEnd; a damaged frame is an error.
void uread(int unit, RecordIn& rec, int* iostat = nullptr);
// Reads the next record and copies its first nbytes into data; a record
// shorter than nbytes is an error (kEor), a longer one is read in part, as
// Fortran does.
void uread(int unit, void* data, std::size_t nbytes, int* iostat = nullptr);
// Skips the next record (READ(u) with no items).
void uskip(int unit, int* iostat = nullptr);

// Gather and scatter transfers: one record from or into several pieces of
// memory (the items of a WRITE or READ statement) without assembling it in
// a buffer of the caller's.
struct Piece {
  const void* p;
  std::size_t n;  // bytes
};
struct PieceIn {
  void* p;
  std::size_t n;  // bytes
};

// Writes one record made of the pieces, in order: the same bytes, the same
// points at which the unit's output is written out and the same failures as
// uwrite of their concatenation. Small pieces are copied into the unit's
// buffer; larger ones are not copied but handed to the operating system from
// where they lie when the output is next written out (the buffer full, a
// flush, close, rewind, read or commit). Until then, or until
// uwrite_gather_end, the caller leaves their memory unchanged.
void uwrite_gather(int unit, const Piece* pieces, std::size_t n, int* iostat = nullptr);
// Copies the pieces of earlier gather writes that still wait on the unit
// into its buffer; afterwards the caller may change or free their memory.
// Writes nothing and cannot fail.
void uwrite_gather_end(int unit);
// Reads the next record into the pieces, in order, when its length is the
// sum of their sizes; a record of another length is read over whole and
// nothing is copied. length receives the record's length. Failures are
// those of uread into a RecordIn (kEnd, kErrIo, kErrRecord with the same
// details); after one the pieces are as they were, except that an operating-
// system read error (or a file cut by another process) in the middle of a
// record larger than the read buffer may leave part of it in them.
void uread_scatter(int unit, const PieceIn* pieces, std::size_t n, std::uint64_t& length, int* iostat = nullptr);

// ---------------------------------------------------------------------------
// Direct-access records (record numbers from 1). A unit must be opened with
// Access::Direct and a record length first. Writing fewer bytes than the
// record length leaves the rest of the record as zeros; reading a record
// that was never written past the end of the file is an error.
void dwrite(int unit, std::int64_t rec, const void* data, std::size_t nbytes, int* iostat = nullptr);
void dread(int unit, std::int64_t rec, void* data, std::size_t nbytes, int* iostat = nullptr);

// ---------------------------------------------------------------------------
// Console (not a unit): a line on standard output, flushed at once.
void console_line(std::string_view text);

// Ends the run for a failed transfer without its own error path: one line
// naming unit, file and operation on the console and, when unit 6 is
// connected to a file, on it too; all units flushed; exit code 2.
[[noreturn]] void io_fatal(int unit, std::string_view operation, std::string_view detail);

}  // namespace fio
