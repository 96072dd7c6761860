// The unit table and every transfer of the file layer: connections, formatted
// and unformatted sequential records, direct-access records, the console
// line and the fatal I/O error.
//
// Positioning follows Fortran's sequential files: a connection has one
// position; a WRITE after an OPEN, REWIND, BACKSPACE or READ ends the file
// after the record it writes; reading after writing continues from the
// current position (which is then the end of the file).
//
// Output is collected in a large buffer per unit and written with one call
// per buffer; the buffer is emptied when the unit is closed, repositioned or
// read, by flush/flush_all and at process exit. Regular files are read and
// written at explicit offsets (pread/pwrite); the console streams, which may
// be pipes, and character devices with plain read/write.
//
// A replacement file (open_replacement) is a regular file "<target>.new"
// that becomes the target only at its commit; until then every way out of
// the process (exit handler, fatal line) removes it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "main/win32/fio.hpp"

namespace fio {

namespace detail {
// Largest data length of one subrecord of an unformatted sequential record
// (gfortran's default). Longer records are split into subrecords. Settable
// for tests of the subrecord layout; n <= 0 restores the default.
void set_max_subrecord(std::int64_t n);
}  // namespace detail

namespace {

constexpr std::int64_t kDefaultMaxSubrecord = 2147483639;  // 2^31 - 9
std::int64_t g_max_subrecord = kDefaultMaxSubrecord;

constexpr std::size_t kWriteBuffer = std::size_t(1) << 20;  // bytes
constexpr std::size_t kReadBuffer = std::size_t(256) << 10;
// Pieces of a gather write from this size on are written from the caller's
// memory; smaller ones are copied into the unit's buffer.
constexpr std::size_t kGatherRef = 2048;
// Vectors per writev/readv call.
constexpr std::size_t kIovBatch = 1024;

enum class Last : std::uint8_t { None, Read, Write };

struct Conn {
  int unit = 0;
  std::string name;  // as opened
  Form form = Form::Formatted;
  Access access = Access::Sequential;
  std::int64_t recl = 0;  // direct access: 4-byte words
  int fd = -1;
  bool console = false;   // a preconnected standard stream (never closed here)
  bool regular = true;    // a regular file: positionable, truncatable
  bool writable = true;
  bool scratch = false;
  bool touched = false;   // a transfer since the open or the last rewind

  // A replacement file not yet committed: name is the new file, target the
  // file it replaces (symbolic links followed), final_name the name the unit
  // keeps after the commit. owner is the process that made it: a forked
  // child leaves it alone.
  std::string target;
  std::string final_name;
  bool target_existed = false;
  pid_t owner = 0;

  std::int64_t pos = 0;   // offset of the next transfer
  Last last = Last::None;
  bool at_eof = false;    // the last read met the end of the file

  // Output not yet written, wlen bytes for [wbase, wbase + wlen). Without
  // gather pieces (wiov empty) they are the first wlen bytes of wbuf; with
  // them wiov lists the output in file order: stretches of wbuf (whose first
  // wcopied bytes are in use) and pieces of the caller's memory.
  std::unique_ptr<char[]> wbuf;
  std::size_t wlen = 0;
  std::int64_t wbase = 0;
  std::size_t wcopied = 0;
  std::vector<iovec> wiov;

  std::unique_ptr<char[]> rbuf;  // file bytes [rbase, rbase + rlen)
  std::size_t rlen = 0;
  std::int64_t rbase = 0;

  std::unique_ptr<unsigned char[]> pad;  // direct access: one zero-padded record
};

struct Table {
  std::unordered_map<int, std::unique_ptr<Conn>> units;
};

bool g_in_fatal = false;  // io_fatal is running
bool g_exiting = false;   // the exit handler is running

void exit_flush();

std::unique_ptr<Conn> console_conn(int unit, int fd, const char* name) {
  auto c = std::make_unique<Conn>();
  c->unit = unit;
  c->name = name;
  c->fd = fd;
  c->console = true;
  c->regular = false;
  return c;
}

// The table lives for the whole process (never destroyed), so that the exit
// handler can still flush it.
Table& table() {
  static Table* t = [] {
    auto* tb = new Table;
    tb->units.emplace(0, console_conn(0, 2, "stderr"));
    tb->units.emplace(5, console_conn(5, 0, "stdin"));
    tb->units.emplace(6, console_conn(6, 1, "stdout"));
    std::atexit(exit_flush);
    return tb;
  }();
  return *t;
}

Conn* find(int unit) {
  auto& u = table().units;
  auto it = u.find(unit);
  return it == u.end() ? nullptr : it->second.get();
}

std::string sys_text(int err) { return std::strerror(err); }

[[noreturn]] void fatal_named(int unit, std::string_view file, std::string_view op, std::string_view detail);

// The outcome of one call: a failure is stored in the caller's iostat, or
// ends the run when the caller gave none.
class Outcome {
 public:
  Outcome(int unit, const char* op, int* iostat) : unit_(unit), op_(op), iostat_(iostat) {
    if (iostat_) *iostat_ = 0;
  }
  void fail(int code, std::string_view detail, std::string_view file = {}) {
    if (iostat_) {
      *iostat_ = code;
      return;
    }
    std::string name(file);
    if (name.empty()) {
      const Conn* c = find(unit_);
      name = c ? c->name : default_name(unit_);
    }
    fatal_named(unit_, name, op_, detail);
  }
  void fail_sys(int err, std::string_view file = {}) { fail(kErrIo, sys_text(err), file); }

 private:
  int unit_;
  const char* op_;
  int* iostat_;
};

// ---------------------------------------------------------------------------
// Operating-system calls, retried after interruption and partial transfers.

// Writes all n bytes at offset off (or at the stream's position when off < 0).
// Returns 0 or an errno value.
int write_all(int fd, const char* p, std::size_t n, std::int64_t off) {
  while (n > 0) {
    const std::size_t chunk = std::min<std::size_t>(n, std::size_t(1) << 30);
    const ssize_t r = off >= 0 ? ::pwrite(fd, p, chunk, off) : ::write(fd, p, chunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return EIO;
    p += r;
    n -= std::size_t(r);
    if (off >= 0) off += r;
  }
  return 0;
}

// Writes all bytes of the vectors at offset off (or at the stream's position
// when off < 0); iov is consumed. Returns 0 or an errno value.
int writev_all(int fd, iovec* iov, std::size_t cnt, std::int64_t off) {
  while (cnt > 0 && iov->iov_len == 0) ++iov, --cnt;
  while (cnt > 0) {
    const int k = int(std::min(cnt, kIovBatch));
    const ssize_t r = off >= 0 ? ::pwritev(fd, iov, k, off) : ::writev(fd, iov, k);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return EIO;
    if (off >= 0) off += r;
    auto done = std::size_t(r);
    while (cnt > 0 && done >= iov->iov_len) {
      done -= iov->iov_len;
      ++iov;
      --cnt;
    }
    if (done > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + done;
      iov->iov_len -= done;
    }
    while (cnt > 0 && iov->iov_len == 0) ++iov, --cnt;
  }
  return 0;
}

// One read of up to n bytes; 0 at end of file, -1 on failure (errno set).
ssize_t read_some(int fd, char* p, std::size_t n, std::int64_t off) {
  const std::size_t chunk = std::min<std::size_t>(n, std::size_t(1) << 30);
  for (;;) {
    const ssize_t r = off >= 0 ? ::pread(fd, p, chunk, off) : ::read(fd, p, chunk);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

// Reads up to n bytes at off, stopping only at end of file. Returns the
// count, -1 on failure.
std::int64_t pread_full(int fd, void* dst, std::size_t n, std::int64_t off) {
  char* p = static_cast<char*>(dst);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = read_some(fd, p + done, n - done, off + std::int64_t(done));
    if (r < 0) return -1;
    if (r == 0) break;
    done += std::size_t(r);
  }
  return std::int64_t(done);
}

// Reads the vectors' bytes at off, stopping only at end of file; iov is
// consumed. Returns the count, -1 on failure.
std::int64_t preadv_full(int fd, iovec* iov, std::size_t cnt, std::int64_t off) {
  std::int64_t done = 0;
  while (cnt > 0 && iov->iov_len == 0) ++iov, --cnt;
  while (cnt > 0) {
    const int k = int(std::min(cnt, kIovBatch));
    const ssize_t r = ::preadv(fd, iov, k, off + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += r;
    auto got = std::size_t(r);
    while (cnt > 0 && got >= iov->iov_len) {
      got -= iov->iov_len;
      ++iov;
      --cnt;
    }
    if (got > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + got;
      iov->iov_len -= got;
    }
    while (cnt > 0 && iov->iov_len == 0) ++iov, --cnt;
  }
  return done;
}

// ---------------------------------------------------------------------------
// Buffered output

std::int64_t off_of(const Conn& c, std::int64_t off) { return c.regular ? off : -1; }

// Writes the buffered output. Returns 0 or an errno value; the buffer is
// emptied either way, so a failure is reported once.
int flush_out(Conn& c) {
  if (c.wlen == 0) return 0;
  const int e = c.wiov.empty() ? write_all(c.fd, c.wbuf.get(), c.wlen, off_of(c, c.wbase))
                               : writev_all(c.fd, c.wiov.data(), c.wiov.size(), off_of(c, c.wbase));
  c.wbase += std::int64_t(c.wlen);
  c.wlen = 0;
  c.wcopied = 0;
  c.wiov.clear();
  return e;
}

// Drops the output not yet written.
void drop_out(Conn& c) {
  c.wlen = 0;
  c.wcopied = 0;
  c.wiov.clear();
}

// Copies n bytes behind the output in the buffer (which has room); the
// caller counts them in wlen.
void copy_in(Conn& c, const void* p, std::size_t n) {
  if (n == 0) return;
  char* at = c.wbuf.get() + c.wcopied;
  std::memcpy(at, p, n);
  c.wcopied += n;
  if (c.wiov.empty()) return;
  iovec& last = c.wiov.back();
  if (static_cast<char*>(last.iov_base) + last.iov_len == at)
    last.iov_len += n;
  else
    c.wiov.push_back({at, n});
}

// Appends a piece of the caller's memory to the output, uncopied; the
// caller counts it in wlen.
void refer(Conn& c, const void* p, std::size_t n) {
  if (c.wiov.empty() && c.wcopied > 0) c.wiov.push_back({c.wbuf.get(), c.wcopied});
  c.wiov.push_back({const_cast<void*>(p), n});
}

// Appends bytes to the output; a piece as large as the buffer goes out
// directly. Returns 0 or an errno value.
int put(Conn& c, const void* p, std::size_t n) {
  if (!c.wbuf) c.wbuf.reset(new char[kWriteBuffer]);
  if (c.wlen + n > kWriteBuffer) {
    if (const int e = flush_out(c)) return e;
    if (n >= kWriteBuffer) {
      const int e = write_all(c.fd, static_cast<const char*>(p), n, off_of(c, c.wbase));
      c.wbase += std::int64_t(n);
      c.pos = c.wbase;
      return e;
    }
  }
  copy_in(c, p, n);
  c.wlen += n;
  c.pos = c.wbase + std::int64_t(c.wlen);
  return 0;
}

// Appends the pieces, len bytes in all, as put of their concatenation would:
// the output is written out at the same points. Pieces of kGatherRef bytes
// or more are referred to, the others copied. Returns 0 or an errno value.
int put_pieces(Conn& c, const Piece* pieces, std::size_t n, std::size_t len) {
  if (!c.wbuf) c.wbuf.reset(new char[kWriteBuffer]);
  if (c.wlen + len > kWriteBuffer) {
    if (const int e = flush_out(c)) return e;
    if (len >= kWriteBuffer) {
      std::vector<iovec> iov;
      iov.reserve(n);
      for (std::size_t k = 0; k < n; ++k)
        if (pieces[k].n) iov.push_back({const_cast<void*>(pieces[k].p), pieces[k].n});
      const int e = writev_all(c.fd, iov.data(), iov.size(), off_of(c, c.wbase));
      c.wbase += std::int64_t(len);
      c.pos = c.wbase;
      return e;
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (pieces[k].n >= kGatherRef)
      refer(c, pieces[k].p, pieces[k].n);
    else
      copy_in(c, pieces[k].p, pieces[k].n);
  }
  c.wlen += len;
  c.pos = c.wbase + std::int64_t(c.wlen);
  return 0;
}

// Moves the output into the buffer, the referred pieces copied in their
// places: the stretches of the buffer only move towards its end, so working
// from the last one back no byte is overwritten before it has moved.
void settle(Conn& c) {
  if (c.wiov.empty()) return;
  std::vector<std::size_t> at(c.wiov.size());
  std::size_t off = 0;
  for (std::size_t k = 0; k < c.wiov.size(); ++k) {
    at[k] = off;
    off += c.wiov[k].iov_len;
  }
  char* const b = c.wbuf.get();
  for (std::size_t k = c.wiov.size(); k-- > 0;) {
    const auto* src = static_cast<const char*>(c.wiov[k].iov_base);
    if (src >= b && src < b + kWriteBuffer)
      std::memmove(b + at[k], src, c.wiov[k].iov_len);
    else
      std::memcpy(b + at[k], src, c.wiov[k].iov_len);
  }
  c.wiov.clear();
  c.wcopied = c.wlen;
}

// Starts writing at the current position. A sequential file ends after the
// records written from here on: whatever follows is cut off now.
int begin_write(Conn& c, std::string& detail) {
  if (c.last == Last::Write) return 0;
  if (!c.writable) {
    detail = "the file is open for reading only";
    return EBADF;
  }
  c.rlen = 0;
  if (c.regular && c.access == Access::Sequential) {
    struct stat st {};
    if (::fstat(c.fd, &st) != 0) return errno;
    if (st.st_size > c.pos && ::ftruncate(c.fd, c.pos) != 0) return errno;
  }
  c.wbase = c.pos;
  drop_out(c);
  c.last = Last::Write;
  c.at_eof = false;
  c.touched = true;
  return 0;
}

// Ends one write statement: the standard error stream is not kept waiting.
int end_write(Conn& c) { return (c.console && c.fd == 2) ? flush_out(c) : 0; }

// Buffered output of the console's standard output goes out before anything
// else is written to the process's standard output.
void flush_console_stdout() {
  if (Conn* c = find(6); c && c->console && c->fd == 1) (void)flush_out(*c);
}

// ---------------------------------------------------------------------------
// Buffered input

int begin_read(Conn& c) {
  c.touched = true;
  if (c.last == Last::Write) {
    c.last = Last::Read;
    if (const int e = flush_out(c)) return e;
  }
  c.last = Last::Read;
  return 0;
}

// Bytes buffered from the current position on, reading more when none are;
// 0 at end of file, -1 on failure.
std::int64_t avail(Conn& c) {
  const std::int64_t end = c.rbase + std::int64_t(c.rlen);
  if (c.pos >= c.rbase && c.pos < end) return end - c.pos;
  if (!c.rbuf) c.rbuf.reset(new char[kReadBuffer]);
  c.rbase = c.pos;
  c.rlen = 0;
  const ssize_t r = read_some(c.fd, c.rbuf.get(), kReadBuffer, off_of(c, c.pos));
  if (r < 0) return -1;
  c.rlen = std::size_t(r);
  return r;
}

// Copies the next n bytes to dst (nullptr: passes over them). Returns the
// count copied, short at end of file; -1 on failure.
std::int64_t take(Conn& c, void* dst, std::size_t n) {
  char* out = static_cast<char*>(dst);
  std::size_t done = 0;
  while (done < n) {
    const std::size_t left = n - done;
    const bool buffered = c.pos >= c.rbase && c.pos < c.rbase + std::int64_t(c.rlen);
    if (!buffered && left >= kReadBuffer && c.regular) {
      // Large pieces bypass the buffer.
      std::int64_t r;
      if (out) {
        r = pread_full(c.fd, out + done, left, c.pos);
        if (r < 0) return -1;
      } else {
        struct stat st {};
        if (::fstat(c.fd, &st) != 0) return -1;
        r = std::clamp<std::int64_t>(st.st_size - c.pos, 0, std::int64_t(left));
      }
      c.pos += r;
      done += std::size_t(r);
      if (std::size_t(r) < left) break;
      continue;
    }
    const std::int64_t a = avail(c);
    if (a < 0) return -1;
    if (a == 0) break;
    const std::size_t k = std::min<std::size_t>(std::size_t(a), left);
    if (out) std::memcpy(out + done, c.rbuf.get() + (c.pos - c.rbase), k);
    c.pos += std::int64_t(k);
    done += k;
  }
  return std::int64_t(done);
}

enum class Got { Ok, End, Error, TooLong };

// The next line of a formatted file, without its line end ("\n" or "\r\n").
// A last line without a line end is still a record. A line of more than
// kMaxRecord bytes is refused as soon as that many are read (TooLong): the
// record never holds more than kMaxRecord + 1 bytes (room for the '\r' of a
// line end).
Got next_line(Conn& c, std::string& rec) {
  rec.clear();
  bool any = false;
  for (;;) {
    const std::int64_t a = avail(c);
    if (a < 0) return Got::Error;
    if (a == 0) {
      if (!any) {
        c.at_eof = true;
        return Got::End;
      }
      return rec.size() > kMaxRecord ? Got::TooLong : Got::Ok;
    }
    any = true;
    const char* p = c.rbuf.get() + (c.pos - c.rbase);
    const void* nl = std::memchr(p, '\n', std::size_t(a));
    const std::size_t k = nl ? std::size_t(static_cast<const char*>(nl) - p) : std::size_t(a);
    if (rec.size() + k > kMaxRecord + 1) return Got::TooLong;
    rec.append(p, k);
    if (nl) {
      c.pos += std::int64_t(k) + 1;
      if (!rec.empty() && rec.back() == '\r') rec.pop_back();
      return rec.size() > kMaxRecord ? Got::TooLong : Got::Ok;
    }
    c.pos += a;
  }
}

// ---------------------------------------------------------------------------
// Connections

std::string trim_name(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

bool replacing(const Conn& c) { return !c.target.empty(); }

// Drops an uncommitted replacement file: the descriptor is closed and the
// new file removed (by the process that made it); the target is untouched.
void discard(Conn& c) {
  if (c.fd >= 0) ::close(c.fd);
  c.fd = -1;
  drop_out(c);
  if (c.owner == ::getpid()) ::unlink(c.name.c_str());
  c.target.clear();
}

// Empties the output and releases the descriptor; the connection is then
// removed. Returns 0 or an errno value (the first failure). An uncommitted
// replacement file is dropped instead.
int release(Conn& c, bool delete_file) {
  if (replacing(c)) {
    discard(c);
    return 0;
  }
  int err = flush_out(c);
  if (!c.console) {
    if (::close(c.fd) != 0 && !err) err = errno;
    if (delete_file && !c.scratch && ::unlink(c.name.c_str()) != 0 && !err) err = errno;
  }
  return err;
}

bool same_file(int fd, const std::string& name) {
  struct stat a {}, b {};
  if (::fstat(fd, &a) != 0 || ::stat(name.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Moves to the end of the file (position Append).
int to_end(Conn& c) {
  if (const int e = flush_out(c)) return e;
  struct stat st {};
  if (::fstat(c.fd, &st) != 0) return errno;
  c.pos = st.st_size;
  c.last = Last::None;
  c.at_eof = false;
  return 0;
}

int to_start(Conn& c) {
  const int e = flush_out(c);
  c.pos = 0;
  c.last = Last::None;
  c.at_eof = false;
  c.touched = false;
  if (!c.regular) {
    // A stream's offsets count its bytes since the open: start again.
    c.rlen = 0;
    c.rbase = 0;
    c.wbase = 0;
  }
  return e;
}

// Refusal of a file that cannot be positioned; empty for one that can be
// connected.
std::string unpositionable(const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) return "not a file that can be positioned (a FIFO)";
  if (S_ISSOCK(st.st_mode)) return "not a file that can be positioned (a socket)";
  return {};
}

// Connects a unit; the caller has checked the open request.
Conn* connect(int unit, const OpenSpec& conn, std::string name, Outcome& o) {
  int fd = -1;
  bool writable = true;
  if (conn.status == Status::Scratch) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = (tmp && *tmp) ? tmp : "/tmp";
    path += "/fort" + std::to_string(unit) + "XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
      o.fail(kErrOpen, sys_text(errno), path);
      return nullptr;
    }
    // Gone from the directory at once: nothing is left behind, however the
    // run ends.
    ::unlink(path.c_str());
    name = path;
  } else {
    // Never blocks (a FIFO would wait for a writer or reader); the file type
    // is checked once the file is open.
    int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK;
    switch (conn.status) {
      case Status::Old: break;
      case Status::New: flags |= O_CREAT | O_EXCL; break;
      case Status::Replace: flags |= O_CREAT | O_TRUNC; break;
      default: flags |= O_CREAT; break;
    }
    fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR) &&
        (conn.status == Status::Old || conn.status == Status::Unknown)) {
      // An existing file without write permission can still be read.
      const int first = errno;
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      writable = false;
      if (fd < 0) errno = first;
    }
    if (fd < 0) {
      o.fail(kErrOpen, sys_text(errno), name);
      return nullptr;
    }
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    o.fail(kErrOpen, sys_text(e), name);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    o.fail(kErrOpen, sys_text(EISDIR), name);
    return nullptr;
  }
  if (const std::string why = unpositionable(st); !why.empty()) {
    ::close(fd);
    o.fail(kErrOpen, why, name);
    return nullptr;
  }
  // Transfers wait as usual (a terminal).
  if (const int fl = ::fcntl(fd, F_GETFL); fl >= 0 && (fl & O_NONBLOCK)) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  auto c = std::make_unique<Conn>();
  c->unit = unit;
  c->name = std::move(name);
  c->form = conn.form;
  c->access = conn.access;
  c->recl = conn.access == Access::Direct ? conn.recl : 0;
  c->fd = fd;
  c->regular = S_ISREG(st.st_mode);
  c->writable = writable;
  c->scratch = conn.status == Status::Scratch;
  if (conn.position == Position::Append && c->regular && conn.access == Access::Sequential) c->pos = st.st_size;
  Conn* raw = c.get();
  table().units[unit] = std::move(c);
  return raw;
}

constexpr const char* kNotSequential = "the unit is connected for direct access";

Conn* open_impl(int unit, const OpenSpec& conn, Outcome& o) {
  const bool scratch = conn.status == Status::Scratch;
  // Trailing blanks of a file name are not part of it, as in Fortran.
  std::string name = trim_name(conn.file);
  if (unit < 0) {
    o.fail(kErrOpen, "unit numbers are not negative", name.empty() ? "?" : name);
    return nullptr;
  }
  if (scratch && !name.empty()) {
    o.fail(kErrOpen, "a scratch file takes no name", name);
    return nullptr;
  }
  if (!scratch && name.empty()) name = default_name(unit);
  if (conn.access == Access::Direct && (conn.recl <= 0 || conn.recl > INT64_MAX / 4)) {
    o.fail(kErrOpen, "direct access needs a record length of 1 or more words, not " + std::to_string(conn.recl),
           name);
    return nullptr;
  }
  if (Conn* old = find(unit)) {
    const std::int64_t recl = conn.access == Access::Direct ? conn.recl : 0;
    if (!old->console && !old->scratch && !scratch &&
        (conn.status == Status::Unknown || conn.status == Status::Old) && old->form == conn.form &&
        old->access == conn.access && old->recl == recl && same_file(old->fd, name)) {
      // The same file again: only the position changes.
      int e = 0;
      if (conn.access == Access::Sequential) {
        if (conn.position == Position::Rewind) e = to_start(*old);
        if (conn.position == Position::Append) e = to_end(*old);
      }
      if (e) o.fail_sys(e);
      return e ? nullptr : old;
    }
    const std::string old_name = old->name;
    const int e = release(*old, false);
    table().units.erase(unit);
    if (e) {
      o.fail_sys(e, old_name);
      return nullptr;
    }
  }
  return connect(unit, conn, std::move(name), o);
}

// The connection for a sequential transfer of the given form; a unit not yet
// connected is connected under its default name.
Conn* sequential(int unit, Form form, Outcome& o) {
  Conn* c = find(unit);
  if (!c) {
    OpenSpec conn;
    conn.form = form;
    c = open_impl(unit, conn, o);
    if (!c) return nullptr;
  }
  if (c->access != Access::Sequential) {
    o.fail(kErrNotOpen, kNotSequential);
    return nullptr;
  }
  if (c->form != form) {
    o.fail(kErrNotOpen, form == Form::Formatted ? "the unit is connected for unformatted records"
                                                : "the unit is connected for formatted records");
    return nullptr;
  }
  return c;
}

// ---------------------------------------------------------------------------
// Unformatted sequential records: each (sub)record is framed by its length
// as a 4-byte little-endian integer before and after it. A record longer than
// the subrecord limit is split: the leading marker of a subrecord is negative
// when more subrecords follow, the trailing marker negative when subrecords
// precede it.

void encode(unsigned char* b, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  b[0] = static_cast<unsigned char>(u);
  b[1] = static_cast<unsigned char>(u >> 8);
  b[2] = static_cast<unsigned char>(u >> 16);
  b[3] = static_cast<unsigned char>(u >> 24);
}

std::int32_t decode(const unsigned char* b) {
  const std::uint32_t u = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                          std::uint32_t(b[3]) << 24;
  return static_cast<std::int32_t>(u);
}

int put_urecord(Conn& c, const unsigned char* p, std::size_t n) {
  std::size_t left = n;
  bool first = true;
  do {
    const std::size_t len = std::min<std::size_t>(left, std::size_t(g_max_subrecord));
    const bool more = left > len;
    const auto slen = static_cast<std::int32_t>(len);
    unsigned char m[4];
    encode(m, more ? -slen : slen);
    if (const int e = put(c, m, 4)) return e;
    if (const int e = put(c, p, len)) return e;
    encode(m, first ? slen : -slen);
    if (const int e = put(c, m, 4)) return e;
    p += len;
    left -= len;
    first = false;
  } while (left > 0);
  return 0;
}

// The same record as put_urecord of the pieces' concatenation (len bytes),
// written with put_pieces.
int put_urecord_pieces(Conn& c, const Piece* pieces, std::size_t n, std::size_t len) {
  if (len <= std::size_t(g_max_subrecord)) {
    const auto slen = static_cast<std::int32_t>(len);
    unsigned char m[4];
    encode(m, slen);
    if (const int e = put(c, m, 4)) return e;
    if (const int e = put_pieces(c, pieces, n, len)) return e;
    return put(c, m, 4);
  }
  // Subrecords: each takes the next stretch of the pieces.
  std::vector<Piece> part;
  std::size_t k = 0, used = 0;  // piece k, bytes of it already written
  std::size_t left = len;
  bool first = true;
  do {
    const std::size_t sub = std::min<std::size_t>(left, std::size_t(g_max_subrecord));
    const bool more = left > sub;
    const auto slen = static_cast<std::int32_t>(sub);
    part.clear();
    for (std::size_t want = sub; want > 0;) {
      const std::size_t take_n = std::min(want, pieces[k].n - used);
      if (take_n) part.push_back({static_cast<const unsigned char*>(pieces[k].p) + used, take_n});
      used += take_n;
      want -= take_n;
      if (used == pieces[k].n) ++k, used = 0;
    }
    unsigned char m[4];
    encode(m, more ? -slen : slen);
    if (const int e = put(c, m, 4)) return e;
    if (const int e = put_pieces(c, part.data(), part.size(), sub)) return e;
    encode(m, first ? slen : -slen);
    if (const int e = put(c, m, 4)) return e;
    left -= sub;
    first = false;
  } while (left > 0);
  return 0;
}

// Reads the next record. The whole record goes to *all (when given), else
// its first `want` bytes to dst (when given); total receives its length.
// Returns 0, kEnd (no record left), kErrIo or kErrRecord (with detail).
int get_urecord(Conn& c, void* dst, std::size_t want, std::vector<unsigned char>* all, std::uint64_t& total,
                std::string& detail) {
  total = 0;
  bool first = true;
  const char* kCut = "the file ends inside a record";
  for (;;) {
    unsigned char m[4];
    std::int64_t r = take(c, m, 4);
    if (r < 0) return detail = sys_text(errno), kErrIo;
    if (r == 0 && first) {
      c.at_eof = true;
      detail = "end of file";
      return kEnd;
    }
    if (r < 4) return detail = kCut, kErrRecord;
    const std::int32_t lead = decode(m);
    if (lead == INT32_MIN) return detail = "damaged record marker", kErrRecord;
    const std::size_t len = std::size_t(lead < 0 ? -std::int64_t(lead) : std::int64_t(lead));
    if (all) {
      if (len > kReadBuffer && c.regular) {
        // A damaged marker must not make us allocate for a record the file
        // cannot hold.
        struct stat st {};
        if (::fstat(c.fd, &st) != 0) return detail = sys_text(errno), kErrIo;
        if (c.pos + std::int64_t(len) + 4 > st.st_size) return detail = kCut, kErrRecord;
      }
      const std::size_t old = all->size();
      all->resize(old + len);
      r = take(c, all->data() + old, len);
    } else {
      const std::size_t k = dst ? std::min<std::size_t>(len, want > total ? want - std::size_t(total) : 0) : 0;
      r = k ? take(c, static_cast<unsigned char*>(dst) + total, k) : 0;
      if (r == std::int64_t(k) && len > k) {
        const std::int64_t r2 = take(c, nullptr, len - k);
        r = r2 < 0 ? -1 : r + r2;
      }
    }
    if (r < 0) return detail = sys_text(errno), kErrIo;
    if (std::size_t(r) < len) return detail = kCut, kErrRecord;
    r = take(c, m, 4);
    if (r < 0) return detail = sys_text(errno), kErrIo;
    if (r < 4) return detail = kCut, kErrRecord;
    const std::int32_t trail = decode(m);
    const std::int32_t expect = first ? std::int32_t(len) : -std::int32_t(len);
    if (trail != expect)
      return detail = "damaged record: length " + std::to_string(trail) + " after it, " + std::to_string(lead) +
                      " before it",
             kErrRecord;
    total += len;
    first = false;
    if (lead >= 0) return 0;
  }
}

// Copies the bytes at p into the pieces in order (n bytes, their total).
void scatter(const unsigned char* p, const PieceIn* pieces, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    if (pieces[k].n) std::memcpy(pieces[k].p, p, pieces[k].n);
    p += pieces[k].n;
  }
}

// Reads the next record into the pieces (want bytes in all) when it is one
// (sub)record of that length, else over it whole; total receives its length.
// Returns as get_urecord, with the same details. A record that fits the read
// buffer with its trailing marker is read there and copied once its frame
// is checked; a larger one is checked against the file size and its
// trailing marker before it is read straight into the pieces.
int get_urecord_scatter(Conn& c, const PieceIn* pieces, std::size_t n, std::size_t want, std::uint64_t& total,
                        std::string& detail) {
  total = 0;
  const char* kCut = "the file ends inside a record";
  // Anything but one record of the expected length on a file that can be
  // positioned goes through the whole-record reader.
  auto whole = [&] {
    std::vector<unsigned char> all;
    if (const int code = get_urecord(c, nullptr, 0, &all, total, detail)) return code;
    if (total == want) scatter(all.data(), pieces, n);
    return 0;
  };
  if (!c.regular) return whole();
  unsigned char m[4];
  std::int64_t r = take(c, m, 4);
  if (r < 0) return detail = sys_text(errno), kErrIo;
  if (r == 0) {
    c.at_eof = true;
    detail = "end of file";
    return kEnd;
  }
  if (r < 4) return detail = kCut, kErrRecord;
  const std::int32_t lead = decode(m);
  if (lead < 0 || std::size_t(lead) != want) {
    c.pos -= 4;  // read again from its leading marker
    return whole();
  }
  const std::size_t len = want;
  const std::size_t need = len + 4;  // the data and the trailing marker
  auto damaged = [&](std::int32_t trail) {
    detail = "damaged record: length " + std::to_string(trail) + " after it, " + std::to_string(lead) + " before it";
    return kErrRecord;
  };
  if (need <= kReadBuffer) {
    if (!(c.pos >= c.rbase && c.pos + std::int64_t(need) <= c.rbase + std::int64_t(c.rlen))) {
      if (!c.rbuf) c.rbuf.reset(new char[kReadBuffer]);
      c.rbase = c.pos;
      c.rlen = 0;
      const std::int64_t got = pread_full(c.fd, c.rbuf.get(), kReadBuffer, c.pos);
      if (got < 0) return detail = sys_text(errno), kErrIo;
      c.rlen = std::size_t(got);
    }
    const std::int64_t held = c.rbase + std::int64_t(c.rlen) - c.pos;
    if (held < std::int64_t(need)) return detail = kCut, kErrRecord;
    const auto* p = reinterpret_cast<const unsigned char*>(c.rbuf.get() + (c.pos - c.rbase));
    const std::int32_t trail = decode(p + len);
    if (trail != lead) return damaged(trail);
    scatter(p, pieces, n);
  } else {
    struct stat st {};
    if (::fstat(c.fd, &st) != 0) return detail = sys_text(errno), kErrIo;
    if (c.pos + std::int64_t(need) > st.st_size) return detail = kCut, kErrRecord;
    r = pread_full(c.fd, m, 4, c.pos + std::int64_t(len));
    if (r < 0) return detail = sys_text(errno), kErrIo;
    if (r < 4) return detail = kCut, kErrRecord;
    const std::int32_t trail = decode(m);
    if (trail != lead) return damaged(trail);
    std::vector<iovec> iov;
    iov.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
      if (pieces[k].n) iov.push_back({pieces[k].p, pieces[k].n});
    r = preadv_full(c.fd, iov.data(), iov.size(), c.pos);
    if (r < 0) return detail = sys_text(errno), kErrIo;
    if (std::size_t(r) < len) return detail = kCut, kErrRecord;
  }
  c.pos += std::int64_t(need);
  total = len;
  return 0;
}

// Moves back over the record before the current position.
int back_urecord(Conn& c, std::string& detail) {
  std::int64_t p = c.pos;
  bool last_piece = true;
  while (p > 0) {
    unsigned char m[4];
    if (p < 8) return detail = "damaged record before the current position", kErrRecord;
    std::int64_t r = pread_full(c.fd, m, 4, p - 4);
    if (r < 0) return detail = sys_text(errno), kErrIo;
    if (r < 4) return detail = "damaged record before the current position", kErrRecord;
    const std::int32_t trail = decode(m);
    if (trail == INT32_MIN) return detail = "damaged record before the current position", kErrRecord;
    const std::int64_t len = trail < 0 ? -std::int64_t(trail) : std::int64_t(trail);
    const std::int64_t start = p - 8 - len;
    if (start < 0) return detail = "damaged record before the current position", kErrRecord;
    r = pread_full(c.fd, m, 4, start);
    if (r < 0) return detail = sys_text(errno), kErrIo;
    if (r < 4 || decode(m) != (last_piece ? std::int32_t(len) : -std::int32_t(len)))
      return detail = "damaged record before the current position", kErrRecord;
    p = start;
    last_piece = false;
    if (trail >= 0) break;
  }
  c.pos = p;
  return 0;
}

// Moves back over the line before the current position.
int back_line(Conn& c, std::string& detail) {
  std::int64_t p = c.pos;
  if (p == 0) return 0;
  char buf[4096];
  if (pread_full(c.fd, buf, 1, p - 1) != 1) return detail = sys_text(errno ? errno : EIO), kErrIo;
  if (buf[0] == '\n') --p;  // the line end of the record we move over
  while (p > 0) {
    const std::int64_t n = std::min<std::int64_t>(p, std::int64_t(sizeof buf));
    if (pread_full(c.fd, buf, std::size_t(n), p - n) != n) return detail = sys_text(errno ? errno : EIO), kErrIo;
    if (const void* q = ::memrchr(buf, '\n', std::size_t(n))) {
      p = p - n + (static_cast<const char*>(q) - buf) + 1;
      c.pos = p;
      return 0;
    }
    p -= n;
  }
  c.pos = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// The fatal I/O error

void quiet_flush_all() {
  for (auto& [unit, c] : table().units)
    if (!replacing(*c)) (void)flush_out(*c);
}

// Removes every uncommitted replacement file of this process, so that no
// end of the run leaves one behind.
void discard_replacements() {
  auto& u = table().units;
  for (auto it = u.begin(); it != u.end();) {
    if (replacing(*it->second)) {
      discard(*it->second);
      it = u.erase(it);
    } else {
      ++it;
    }
  }
}

[[noreturn]] void fatal_named(int unit, std::string_view file, std::string_view op, std::string_view detail) {
  if (g_in_fatal) {  // a failure while reporting one
    discard_replacements();
    _exit(2);
  }
  g_in_fatal = true;
  std::string line = " I/O error on unit " + std::to_string(unit) + " (file ";
  line += file;
  line += "): ";
  line += op;
  line += ": ";
  line += detail;
  if (const Conn* c = find(unit); c && replacing(*c) && file == c->name)
    line += "; " + c->target + (c->target_existed ? " is left as it was" : " is not written");
  discard_replacements();
  quiet_flush_all();
  console_line(line);
  if (Conn* out = find(6); out && unit != 6 && !out->console && out->form == Form::Formatted &&
                           out->access == Access::Sequential) {
    std::string ignored;
    if (begin_write(*out, ignored) == 0 && put(*out, line.data(), line.size()) == 0 && put(*out, "\n", 1) == 0)
      (void)flush_out(*out);
  }
  if (g_exiting) _exit(2);  // exit() must not be called again from an exit handler
  std::exit(2);
}

void exit_flush() {
  g_exiting = true;
  discard_replacements();
  if (g_in_fatal) {
    quiet_flush_all();
    return;
  }
  flush_all();
}

// A line beyond the record limit ends the run, whatever the caller's iostat.
[[noreturn]] void record_too_long(const Conn& c) {
  fatal_named(c.unit, c.name, "read", "record longer than " + std::to_string(kMaxRecord) + " bytes");
}

// Context of the record source handed to the format and list readers.
struct Source {
  Conn* c;
  int err = 0;  // errno of a failed read
};

bool next_from(void* ctx, std::string& rec) {
  auto* s = static_cast<Source*>(ctx);
  const Got g = next_line(*s->c, rec);
  if (g == Got::TooLong) record_too_long(*s->c);
  if (g == Got::Error) s->err = errno ? errno : EIO;
  return g == Got::Ok;
}

std::string read_status_text(int ios) {
  switch (ios) {
    case kEnd: return "end of file";
    case kEor: return "end of record";
    case kErrFormat: return "data do not match the format";
    default: return "read failed (status " + std::to_string(ios) + ")";
  }
}

template <class Reader>
void formatted_read(int unit, int* iostat, Reader reader) {
  Outcome o(unit, "read", iostat);
  Conn* c = sequential(unit, Form::Formatted, o);
  if (!c) return;
  if (const int e = begin_read(*c)) return o.fail_sys(e);
  Source src{c};
  errno = 0;
  const int ios = reader(&src);
  if (src.err) return o.fail_sys(src.err);
  if (ios != 0) o.fail(ios, read_status_text(ios));
}

void write_records(int unit, const std::vector<std::string>& recs, int* iostat) {
  Outcome o(unit, "write", iostat);
  Conn* c = sequential(unit, Form::Formatted, o);
  if (!c) return;
  std::string detail;
  if (const int e = begin_write(*c, detail)) return detail.empty() ? o.fail_sys(e) : o.fail(kErrIo, detail);
  for (const std::string& r : recs) {
    int e = put(*c, r.data(), r.size());
    if (!e) e = put(*c, "\n", 1);
    if (e) return o.fail_sys(e);
  }
  if (const int e = end_write(*c)) o.fail_sys(e);
}

// The connection of a direct-access transfer and the byte offset of record
// rec; nullptr after a failure.
Conn* direct(int unit, std::int64_t rec, std::size_t nbytes, std::int64_t& off, Outcome& o) {
  Conn* c = find(unit);
  if (!c) {
    o.fail(kErrNotOpen, "the unit is not connected");
    return nullptr;
  }
  if (c->access != Access::Direct) {
    o.fail(kErrNotOpen, "the unit is not connected for direct access");
    return nullptr;
  }
  const std::int64_t bytes = 4 * c->recl;
  if (rec < 1) {
    o.fail(kErrRecord, "record number " + std::to_string(rec) + " is not positive");
    return nullptr;
  }
  if (std::uint64_t(nbytes) > std::uint64_t(bytes)) {
    o.fail(kErrRecord, std::to_string(nbytes) + " bytes do not fit a record of " + std::to_string(bytes) + " bytes");
    return nullptr;
  }
  if (rec - 1 > (INT64_MAX - bytes) / bytes) {
    o.fail(kErrRecord, "record number " + std::to_string(rec) + " is too large");
    return nullptr;
  }
  off = (rec - 1) * bytes;
  return c;
}

}  // namespace

namespace detail {
void set_max_subrecord(std::int64_t n) {
  g_max_subrecord = n > 0 ? std::min(n, kDefaultMaxSubrecord) : kDefaultMaxSubrecord;
}
}  // namespace detail

// ---------------------------------------------------------------------------
// Connections

std::string default_name(int unit) {
  const std::string var = "FORT" + std::to_string(unit);
  const char* v = std::getenv(var.c_str());
  // An empty value names no file: the unit then takes fort.<n>.
  if (v && *v) return v;
  return "fort." + std::to_string(unit);
}

void open(int unit, const OpenSpec& conn, int* iostat) {
  Outcome o(unit, "open", iostat);
  (void)open_impl(unit, conn, o);
}

void close(int unit, bool delete_file, int* iostat) {
  Outcome o(unit, "close", iostat);
  Conn* c = find(unit);
  if (!c) return;
  const std::string name = c->name;
  const int e = release(*c, delete_file);
  table().units.erase(unit);
  if (e) o.fail_sys(e, name);
}

namespace {

// The file a name leads to: symbolic links of the last component followed
// (a relative link is taken from the folder of the link). Returns 0 or an
// errno value; a name that leads nowhere yet is a file still to be made.
int follow_links(std::string& name) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    std::string to(std::size_t(PATH_MAX), '\0');
    const ssize_t n = ::readlink(name.c_str(), to.data(), to.size());
    if (n < 0) return errno;
    if (std::size_t(n) >= to.size()) return ENAMETOOLONG;
    to.resize(std::size_t(n));
    const std::size_t slash = name.rfind('/');
    if (to.empty() || to[0] == '/' || slash == std::string::npos)
      name = to;
    else
      name = name.substr(0, slash + 1) + to;
  }
  return ELOOP;
}

}  // namespace

void open_replacement(int unit, Form form, std::string_view file, int* iostat) {
  Outcome o(unit, "open", iostat);
  std::string name = trim_name(file);
  if (Conn* old = find(unit)) {
    if (name.empty() && !old->console && !old->scratch) name = replacing(*old) ? old->final_name : old->name;
    const std::string old_name = old->name;
    const int e = release(*old, false);
    table().units.erase(unit);
    if (e) return o.fail_sys(e, old_name);
  }
  if (name.empty()) name = default_name(unit);
  if (unit < 0) return o.fail(kErrOpen, "unit numbers are not negative", name);

  std::string target = name;
  if (const int e = follow_links(target)) return o.fail(kErrOpen, sys_text(e), name);
  struct stat st {};
  bool existed = true;
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return o.fail(kErrOpen, sys_text(errno), target);
    existed = false;
  }
  if (existed && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return o.fail(kErrOpen, sys_text(EISDIR), target);
    if (const std::string why = unpositionable(st); !why.empty()) return o.fail(kErrOpen, why, target);
    // A device takes the records as they come: nothing to replace.
    OpenSpec conn;
    conn.file = name;
    conn.form = form;
    (void)open_impl(unit, conn, o);
    return;
  }

  // A file the user may not write is not replaced either.
  if (existed && ::access(target.c_str(), W_OK) != 0) return o.fail(kErrOpen, sys_text(errno), target);

  const std::string fresh = target + ".new";
  if (::unlink(fresh.c_str()) != 0 && errno != ENOENT) return o.fail(kErrOpen, sys_text(errno), fresh);
  const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return o.fail(kErrOpen, sys_text(errno), fresh);
  // The new file keeps the old one's permissions (as far as the owner may
  // set them).
  if (existed) (void)::fchmod(fd, st.st_mode & 07777);

  auto c = std::make_unique<Conn>();
  c->unit = unit;
  c->name = fresh;
  c->form = form;
  c->fd = fd;
  c->target = std::move(target);
  c->final_name = std::move(name);
  c->target_existed = existed;
  c->owner = ::getpid();
  table().units[unit] = std::move(c);
}

void commit_replacement(int unit, int* iostat) {
  Outcome o(unit, "commit", iostat);
  Conn* c = find(unit);
  if (!c) return o.fail(kErrNotOpen, "the unit is not connected");
  if (!replacing(*c)) {
    if (const int e = flush_out(*c)) o.fail_sys(e);
    return;
  }
  // A failure with a status drops the new file at once; without one the
  // fatal line drops it.
  auto failed = [&](const char* step, int err) {
    const std::string file = c->name;
    const std::string detail = std::string(step) + ": " + sys_text(err);
    if (iostat) {
      discard(*c);
      table().units.erase(unit);
    }
    o.fail(kErrIo, detail, file);
  };
  // No fsync: the rename alone keeps the old file until the new one is
  // complete, which is what a failed run needs; waiting for the disk would
  // cost more than the rest of a short run.
  if (const int e = flush_out(*c)) return failed("write", e);
  if (::rename(c->name.c_str(), c->target.c_str()) != 0) return failed("rename", errno);
  c->name = c->final_name;
  c->target.clear();
  c->final_name.clear();
}

namespace {
// The connection of a positioning statement; nullptr when there is nothing
// to do or after a failure. A rewind of a device stream (not the console)
// is allowed before its first transfer, and later where the device seeks.
Conn* positionable(int unit, Outcome& o, bool rewinding = false) {
  Conn* c = find(unit);
  if (!c) return nullptr;
  if (c->access != Access::Sequential) {
    o.fail(kErrNotOpen, kNotSequential);
    return nullptr;
  }
  if (!c->regular && !(rewinding && !c->console && (!c->touched || ::lseek(c->fd, 0, SEEK_SET) == 0))) {
    o.fail_sys(ESPIPE);
    return nullptr;
  }
  if (const int e = flush_out(*c)) {
    o.fail_sys(e);
    return nullptr;
  }
  return c;
}
}  // namespace

void rewind(int unit, int* iostat) {
  Outcome o(unit, "rewind", iostat);
  if (Conn* c = positionable(unit, o, true)) (void)to_start(*c);
}

void backspace(int unit, int* iostat) {
  Outcome o(unit, "backspace", iostat);
  if (!find(unit)) return o.fail(kErrNotOpen, "the unit is not connected");
  Conn* c = positionable(unit, o);
  if (!c) return;
  c->last = Last::None;
  if (c->at_eof) {
    // Back over the end of the file only.
    c->at_eof = false;
    return;
  }
  std::string detail;
  const int code = c->form == Form::Formatted ? back_line(*c, detail) : back_urecord(*c, detail);
  if (code) o.fail(code, detail);
}

void endfile(int unit, int* iostat) {
  Outcome o(unit, "endfile", iostat);
  if (!find(unit) && !sequential(unit, Form::Formatted, o)) return;
  Conn* c = positionable(unit, o);
  if (!c) return;
  if (!c->writable) return o.fail(kErrIo, "the file is open for reading only");
  if (::ftruncate(c->fd, c->pos) != 0) return o.fail_sys(errno);
  c->rlen = 0;
  c->last = Last::None;
  c->at_eof = true;
}

void flush(int unit) {
  Outcome o(unit, "flush", nullptr);
  if (Conn* c = find(unit))
    if (const int e = flush_out(*c)) o.fail_sys(e);
}

void flush_all() {
  for (auto& [unit, c] : table().units) {
    if (replacing(*c)) continue;
    if (const int e = flush_out(*c)) {
      Outcome o(unit, "flush", nullptr);
      o.fail_sys(e);
    }
  }
}

bool is_open(int unit) { return find(unit) != nullptr; }

std::string inquire_name(int unit) {
  const Conn* c = find(unit);
  return c ? c->name : std::string();
}

std::int64_t inquire_recl(int unit) {
  const Conn* c = find(unit);
  return c && c->access == Access::Direct ? c->recl : 0;
}

bool file_exists(std::string_view name) {
  const std::string n = trim_name(name);
  return !n.empty() && ::access(n.c_str(), F_OK) == 0;
}

// ---------------------------------------------------------------------------
// Formatted sequential transfers

void write_record(int unit, std::string_view rec, int* iostat) {
  Outcome o(unit, "write", iostat);
  Conn* c = sequential(unit, Form::Formatted, o);
  if (!c) return;
  std::string detail;
  if (const int e = begin_write(*c, detail)) return detail.empty() ? o.fail_sys(e) : o.fail(kErrIo, detail);
  int e = put(*c, rec.data(), rec.size());
  if (!e) e = put(*c, "\n", 1);
  if (!e) e = end_write(*c);
  if (e) o.fail_sys(e);
}

void write(int unit, std::string_view layout, const Items& items, int* iostat) {
  write_records(unit, format(layout, items), iostat);
}

void write_list(int unit, const Items& items, int* iostat) { write_records(unit, list_directed(items), iostat); }

void read_record(int unit, std::string& rec, int* iostat) {
  Outcome o(unit, "read", iostat);
  Conn* c = sequential(unit, Form::Formatted, o);
  if (!c) return;
  if (const int e = begin_read(*c)) return o.fail_sys(e);
  errno = 0;
  switch (next_line(*c, rec)) {
    case Got::Ok: return;
    case Got::End: return o.fail(kEnd, "end of file");
    case Got::Error: return o.fail_sys(errno ? errno : EIO);
    case Got::TooLong: record_too_long(*c);
  }
}

void read(int unit, std::string_view layout, const Targets& t, int* iostat) {
  formatted_read(unit, iostat, [&](Source* s) { return format_read(layout, next_from, s, t); });
}

void read_list(int unit, const Targets& t, int* iostat) {
  formatted_read(unit, iostat, [&](Source* s) { return list_read(next_from, s, t); });
}

// ---------------------------------------------------------------------------
// Unformatted sequential records

void uwrite(int unit, const RecordOut& rec, int* iostat) { uwrite(unit, rec.data().data(), rec.data().size(), iostat); }

void uwrite(int unit, const void* data, std::size_t nbytes, int* iostat) {
  Outcome o(unit, "write", iostat);
  Conn* c = sequential(unit, Form::Unformatted, o);
  if (!c) return;
  std::string detail;
  if (const int e = begin_write(*c, detail)) return detail.empty() ? o.fail_sys(e) : o.fail(kErrIo, detail);
  if (const int e = put_urecord(*c, static_cast<const unsigned char*>(data), nbytes)) o.fail_sys(e);
}

void uread(int unit, RecordIn& rec, int* iostat) {
  Outcome o(unit, "read", iostat);
  rec.buffer().clear();
  rec.reset();
  Conn* c = sequential(unit, Form::Unformatted, o);
  if (!c) return;
  if (const int e = begin_read(*c)) return o.fail_sys(e);
  std::uint64_t total = 0;
  std::string detail;
  if (const int code = get_urecord(*c, nullptr, 0, &rec.buffer(), total, detail)) o.fail(code, detail);
}

void uread(int unit, void* data, std::size_t nbytes, int* iostat) {
  Outcome o(unit, "read", iostat);
  Conn* c = sequential(unit, Form::Unformatted, o);
  if (!c) return;
  if (const int e = begin_read(*c)) return o.fail_sys(e);
  std::uint64_t total = 0;
  std::string detail;
  if (const int code = get_urecord(*c, data, nbytes, nullptr, total, detail)) return o.fail(code, detail);
  if (total < nbytes)
    o.fail(kEor, "record of " + std::to_string(total) + " bytes, " + std::to_string(nbytes) + " bytes requested");
}

void uwrite_gather(int unit, const Piece* pieces, std::size_t n, int* iostat) {
  Outcome o(unit, "write", iostat);
  Conn* c = sequential(unit, Form::Unformatted, o);
  if (!c) return;
  std::string detail;
  if (const int e = begin_write(*c, detail)) return detail.empty() ? o.fail_sys(e) : o.fail(kErrIo, detail);
  std::size_t len = 0;
  for (std::size_t k = 0; k < n; ++k) len += pieces[k].n;
  if (const int e = put_urecord_pieces(*c, pieces, n, len)) o.fail_sys(e);
}

void uwrite_gather_end(int unit) {
  if (Conn* c = find(unit)) settle(*c);
}

void uread_scatter(int unit, const PieceIn* pieces, std::size_t n, std::uint64_t& length, int* iostat) {
  Outcome o(unit, "read", iostat);
  length = 0;
  Conn* c = sequential(unit, Form::Unformatted, o);
  if (!c) return;
  if (const int e = begin_read(*c)) return o.fail_sys(e);
  std::size_t want = 0;
  for (std::size_t k = 0; k < n; ++k) want += pieces[k].n;
  std::string detail;
  if (const int code = get_urecord_scatter(*c, pieces, n, want, length, detail)) {
    length = 0;
    o.fail(code, detail);
  }
}

void uskip(int unit, int* iostat) {
  Outcome o(unit, "read", iostat);
  Conn* c = sequential(unit, Form::Unformatted, o);
  if (!c) return;
  if (const int e = begin_read(*c)) return o.fail_sys(e);
  std::uint64_t total = 0;
  std::string detail;
  if (const int code = get_urecord(*c, nullptr, 0, nullptr, total, detail)) o.fail(code, detail);
}

// ---------------------------------------------------------------------------
// Direct-access records. A short record is written padded with zeros to the
// record length, as gfortran does (the rest of the record reads back as
// zeros, whatever it held before).

void dwrite(int unit, std::int64_t rec, const void* data, std::size_t nbytes, int* iostat) {
  Outcome o(unit, "write", iostat);
  std::int64_t off = 0;
  Conn* c = direct(unit, rec, nbytes, off, o);
  if (!c) return;
  if (!c->writable) return o.fail(kErrIo, "the file is open for reading only");
  const auto bytes = std::size_t(4 * c->recl);
  const char* p = static_cast<const char*>(data);
  if (nbytes < bytes) {
    if (!c->pad) c->pad.reset(new unsigned char[bytes]);
    if (nbytes) std::memcpy(c->pad.get(), data, nbytes);
    std::memset(c->pad.get() + nbytes, 0, bytes - nbytes);
    p = reinterpret_cast<const char*>(c->pad.get());
  }
  if (const int e = write_all(c->fd, p, bytes, c->regular ? off : -1)) o.fail_sys(e);
}

void dread(int unit, std::int64_t rec, void* data, std::size_t nbytes, int* iostat) {
  Outcome o(unit, "read", iostat);
  std::int64_t off = 0;
  Conn* c = direct(unit, rec, nbytes, off, o);
  if (!c) return;
  // A record that is not (wholly) in the file cannot be read. A read of no
  // bytes still needs its record to exist.
  bool inside = true;
  if (nbytes == 0) {
    struct stat st {};
    if (::fstat(c->fd, &st) != 0) return o.fail_sys(errno);
    inside = off < st.st_size;
  } else {
    const std::int64_t r = pread_full(c->fd, data, nbytes, off);
    if (r < 0) return o.fail_sys(errno);
    inside = std::size_t(r) == nbytes;
  }
  if (!inside) o.fail(kErrRecord, "record " + std::to_string(rec) + " is beyond the end of the file");
}

// ---------------------------------------------------------------------------
// Console and fatal errors

void console_line(std::string_view text) {
  flush_console_stdout();
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  (void)write_all(1, line.data(), line.size(), -1);
}

void io_fatal(int unit, std::string_view operation, std::string_view detail) {
  const Conn* c = find(unit);
  fatal_named(unit, c ? c->name : default_name(unit), operation, detail);
}

}  // namespace fio
