// The formatter of the file layer: Fortran formats and
// list-directed (free-form) records, written exactly as gfortran writes
// them to a file.
//
// Numbers are converted with std::to_chars, which rounds the exact binary
// value correctly (ties to even), as glibc's printf and gfortran do.
//
// List-directed layout (WRITE(u,*) to a file, as gfortran does it):
//  - the record starts with one blank; an empty item list gives an empty
//    record;
//  - every item after the first is preceded by one blank, except a text
//    that follows a text (texts are written in full, trailing blanks
//    included, with nothing between two adjacent texts);
//  - a 4-byte integer is right-justified in 11 characters, an 8-byte one in
//    20 (wider only for a value that does not fit);
//  - a real takes 25 characters with 17 significant digits: for
//    0.1 <= |x| < 1e17 after rounding (and for zero) the fixed form in 20
//    characters followed by 5 blanks ("  1.0000000000000000     "), else
//    one digit, the point, 16 digits, "E", the sign and three exponent
//    digits, right-justified ("  1.0000000000000000E+100"); Infinity,
//    -Infinity and NaN are right-justified in 25;
//  - a logical is T or F;
//  - one record for the whole list: gfortran does not wrap list-directed
//    records of a file opened with the default record length.
//
// Items that do not match their edit descriptor (gfortran stops the run for
// them) are written in the most useful form instead:
//  - an integer under F, E, ES or D is converted to a real;
//  - a real under I is truncated toward zero, as INT does (asterisks when
//    it is not finite or out of the 64-bit range);
//  - a text under a numeric descriptor or L is written as under Aw with the
//    descriptor's width (A when the width is 0);
//  - a logical under a numeric descriptor is written as under Lw;
//  - an integer or real under L is true when it is not zero;
//  - an integer under A or Aw is written with its digits (as I0), a real
//    with the shortest digits that read back to the same value, both
//    right-justified in w (asterisks when too long).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "main/win32/fio.hpp"
#include "main/win32/fio_parse.hpp"

namespace fio {
namespace detail {

// ---------------------------------------------------------------------------
// Parser

namespace {

class Parser {
 public:
  Parser(std::string_view layout, Program& p) : p_(p) {
    p_.layout.assign(layout);
    // Blanks are insignificant outside literals; letters are case-blind.
    s_.reserve(layout.size());
    for (std::size_t i = 0; i < layout.size(); ++i) {
      char c = layout[i];
      if (c == '\'' || c == '"') {
        std::size_t j = i + 1;
        while (true) {
          if (j >= layout.size()) fail("unterminated literal");
          if (layout[j] == c) {
            if (j + 1 < layout.size() && layout[j + 1] == c) { j += 2; continue; }
            break;
          }
          ++j;
        }
        s_.append(layout.substr(i, j - i + 1));
        i = j;
        continue;
      }
      if (c == ' ' || c == '\t') continue;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      s_.push_back(c);
    }
  }

  void run() {
    if (peek() != '(') fail("a format must begin with '('");
    ++i_;
    last_top_group_ = -1;
    list(1);
    if (i_ < s_.size()) fail("text after the closing ')'");
    FmtOp end;
    end.op = Op::End;
    p_.ops.push_back(end);
    p_.revert = last_top_group_ >= 0 ? last_top_group_ : 0;
  }

 private:
  [[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, " malformed format \"%s\": %s at \"%s\"\n", p_.layout.c_str(), why,
                 i_ <= s_.size() ? s_.c_str() + i_ : "");
    std::fflush(stderr);
    std::abort();
  }

  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  char peek(std::size_t k) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  int number() {
    if (!digit(peek())) fail("a number is expected");
    long long v = 0;
    while (digit(peek())) {
      v = v * 10 + (s_[i_++] - '0');
      if (v > 100000000) fail("number too large");
    }
    return static_cast<int>(v);
  }

  void push(const FmtOp& o) { p_.ops.push_back(o); }

  // Items up to the ')' closing the group at nesting depth `depth`.
  void list(int depth) {
    bool need_item = true;  // at the start or after a comma
    bool first = true;
    while (true) {
      char c = peek();
      if (c == '\0') fail("missing ')'");
      if (c == ')') {
        if (need_item && !first) fail("',' before ')'");
        ++i_;
        return;
      }
      if (c == ',') {
        if (need_item) fail("misplaced ','");
        ++i_;
        need_item = true;
        continue;
      }
      item(depth);
      need_item = false;
      first = false;
    }
  }

  void item(int depth) {
    char c = peek();
    // Quoted literal.
    if (c == '\'' || c == '"') {
      literal();
      return;
    }
    // Signed scale factor.
    if (c == '+' || c == '-') {
      ++i_;
      int k = number();
      if (peek() != 'P') fail("a sign must be followed by a scale factor");
      ++i_;
      FmtOp o;
      o.op = Op::Scale;
      o.n = c == '-' ? -k : k;
      push(o);
      return;
    }
    int rep = -1;
    if (digit(c)) {
      rep = number();
      c = peek();
      if (c == 'P') {
        ++i_;
        FmtOp o;
        o.op = Op::Scale;
        o.n = rep;
        push(o);
        return;
      }
      if (c == 'X') {
        ++i_;
        if (rep < 1) fail("0X");
        FmtOp o;
        o.op = Op::X;
        o.n = rep;
        push(o);
        return;
      }
      if (c == 'H') fail("Hollerith (nH) editing is not supported");
      if (rep < 1) fail("a repeat count must be positive");
    }
    if (c == '(') {
      ++i_;
      if (depth >= kMaxDepth) fail("groups nested too deeply");
      std::int32_t begin = static_cast<std::int32_t>(p_.ops.size());
      FmtOp b;
      b.op = Op::GroupBegin;
      b.rep = rep > 0 ? rep : 1;
      push(b);
      p_.depth = std::max(p_.depth, depth);
      list(depth + 1);
      std::int32_t end = static_cast<std::int32_t>(p_.ops.size());
      FmtOp e;
      e.op = Op::GroupEnd;
      e.n = begin;
      push(e);
      p_.ops[static_cast<std::size_t>(begin)].n = end;
      if (depth == 1) last_top_group_ = begin;
      return;
    }
    if (c == '/') {
      ++i_;
      FmtOp o;
      o.op = Op::Slash;
      o.rep = rep > 0 ? rep : 1;
      push(o);
      return;
    }
    auto no_rep = [&] {
      if (rep > 0) fail("this descriptor takes no repeat count");
    };
    FmtOp o;
    o.rep = rep > 0 ? rep : 1;
    switch (c) {
      case ':':
        ++i_;
        no_rep();
        o.op = Op::Colon;
        push(o);
        return;
      case 'X':  // X alone: one blank (a common extension)
        ++i_;
        no_rep();
        o.op = Op::X;
        o.n = 1;
        push(o);
        return;
      case 'T': {
        ++i_;
        no_rep();
        if (peek() == 'L') { ++i_; o.op = Op::TL; }
        else if (peek() == 'R') { ++i_; o.op = Op::TR; }
        else o.op = Op::T;
        o.n = number();
        if (o.n < 1) fail("a tab position or count must be positive");
        push(o);
        return;
      }
      case 'S':
        ++i_;
        no_rep();
        if (peek() == 'P') { ++i_; o.op = Op::SignSP; }
        else if (peek() == 'S') { ++i_; o.op = Op::SignSS; }
        else o.op = Op::SignS;
        push(o);
        return;
      case 'B':
        ++i_;
        no_rep();
        if (peek() == 'N') o.op = Op::BN;
        else if (peek() == 'Z') o.op = Op::BZ;
        else fail("B editing is not supported");
        ++i_;
        push(o);
        return;
      case 'I':
        ++i_;
        o.op = Op::I;
        o.w = number();
        if (peek() == '.') {
          ++i_;
          o.m = number();
          if (o.w > 0 && o.m > o.w) fail("minimum digits exceed the field width");
        }
        push(o);
        return;
      case 'F':
        ++i_;
        o.op = Op::F;
        o.w = number();
        if (peek() != '.') fail("a period is required");
        ++i_;
        o.d = number();
        push(o);
        return;
      case 'E':
      case 'D':
        ++i_;
        o.op = c == 'D' ? Op::D : Op::E;
        if (c == 'E' && peek() == 'S') { ++i_; o.op = Op::ES; }
        else if (c == 'E' && peek() == 'N') fail("EN editing is not supported");
        o.w = number();
        if (o.w < 1) fail("a positive width is required");
        if (peek() != '.') fail("a period is required");
        ++i_;
        o.d = number();
        exponent(o);
        push(o);
        return;
      case 'G':
        ++i_;
        o.op = Op::G;
        o.w = number();
        if (peek() == '.') {
          ++i_;
          o.d = number();
          exponent(o);
        } else if (o.w > 0) {
          fail("a period is required");
        }
        push(o);
        return;
      case 'L':
        ++i_;
        o.op = Op::L;
        o.w = number();
        push(o);
        return;
      case 'A':
        ++i_;
        o.op = Op::A;
        if (digit(peek())) {
          o.has_w = true;
          o.w = number();
          if (o.w < 1) fail("a positive width is required");
        }
        push(o);
        return;
      default:
        fail("unknown edit descriptor");
    }
  }

  void exponent(FmtOp& o) {
    if (peek() == 'E' && digit(peek(1))) {
      ++i_;
      o.e = number();
      if (o.e < 1) fail("a positive exponent width is required");
    }
  }

  void literal() {
    char q = s_[i_++];
    FmtOp o;
    o.op = Op::Lit;
    o.n = static_cast<std::int32_t>(p_.lits.size());
    while (true) {
      char c = s_[i_++];  // the constructor made sure the literal is closed
      if (c == q) {
        if (peek() == q) { p_.lits.push_back(q); ++i_; continue; }
        break;
      }
      p_.lits.push_back(c);
    }
    o.len = static_cast<std::int32_t>(p_.lits.size()) - o.n;
    push(o);
  }

  std::string s_;
  std::size_t i_ = 0;
  Program& p_;
  std::int32_t last_top_group_ = -1;
};

struct SvHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using Cache = std::unordered_map<std::string, std::unique_ptr<Program>, SvHash, std::equal_to<>>;

}  // namespace

const Program& compiled(std::string_view layout) {
  thread_local Cache cache;
  thread_local const Program* last = nullptr;
  if (last && last->layout == layout) return *last;
  auto it = cache.find(layout);
  if (it == cache.end()) {
    // Formats built at run time could grow the cache without bound; start
    // over when it gets large (no Program is in use across calls).
    if (cache.size() >= 4096) { cache.clear(); last = nullptr; }
    auto p = std::make_unique<Program>();
    Parser(layout, *p).run();
    it = cache.emplace(std::string(layout), std::move(p)).first;
  }
  last = it->second.get();
  return *last;
}

void format_misuse(const Program& p, std::string_view what) {
  std::fprintf(stderr, " format \"%s\" cannot be used: %.*s\n", p.layout.c_str(), static_cast<int>(what.size()),
               what.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Output editing

namespace {

using detail::FmtOp;
using detail::Op;
using detail::Program;

enum class SignMode : std::uint8_t { S, SP, SS };

// The record being built: a character buffer and the current column.
// Positioning (X, T, TL, TR) only moves the column; the record extends to
// the last character actually written, gaps are blanks.
struct Rec {
  std::string buf;      // storage; the record is [0, len)
  std::size_t len = 0;
  std::size_t pos = 0;  // current column (0-based)

  // Room for n characters at the current column, the gap before it filled
  // with blanks; the column moves past them.
  char* take(std::size_t n) {
    std::size_t end = pos + n;
    if (end > buf.size()) grow(end);
    if (pos > len) std::memset(&buf[len], ' ', pos - len);
    char* p = &buf[pos];
    pos = end;
    if (end > len) len = end;
    return p;
  }
  [[gnu::noinline]] void grow(std::size_t end) { buf.resize(std::max(end, 2 * buf.size() + 128)); }
  void put(const char* p, std::size_t n) {
    char* o = take(n);
    if (n) std::memcpy(o, p, n);
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  void fill(char c, std::size_t n) {
    char* o = take(n);
    if (n) std::memset(o, c, n);
  }
  void stars(int w) { fill('*', static_cast<std::size_t>(w)); }
  std::string_view view() const { return std::string_view(buf.data(), len); }
  void clear() { len = pos = 0; }
};

// A scratch buffer on the stack, on the heap only for very long digit
// strings.
class Scratch {
 public:
  char* get(std::size_t n) {
    if (n <= sizeof local_) return local_;
    heap_.resize(n);
    return heap_.data();
  }

 private:
  char local_[768];
  std::string heap_;
};

// Right-justifies s in w characters (w == 0: exactly s); asterisks when s
// does not fit.
void put_right(Rec& r, int w, std::string_view s) {
  if (w == 0) { r.put(s); return; }
  if (s.size() > static_cast<std::size_t>(w)) { r.stars(w); return; }
  r.fill(' ', static_cast<std::size_t>(w) - s.size());
  r.put(s);
}

// Digits of an unsigned integer, written backwards from end; returns the
// start.
char* utoa_back(std::uint64_t v, char* end) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* p = end;
  while (v >= 100) {
    std::size_t i = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    *--p = kPairs[i + 1];
    *--p = kPairs[i];
  }
  if (v >= 10) {
    std::size_t i = static_cast<std::size_t>(v) * 2;
    *--p = kPairs[i + 1];
    *--p = kPairs[i];
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return p;
}

std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
}

// Iw, Iw.m, I0, I0.m.
void edit_i(Rec& r, std::int64_t v, int w, int m, SignMode sg) {
  if (m == 0 && v == 0) {
    // A blank field whatever the sign control; I0.0 gives one blank.
    r.fill(' ', static_cast<std::size_t>(w == 0 ? 1 : w));
    return;
  }
  char tmp[24];
  char* end = tmp + sizeof tmp;
  char* p = utoa_back(magnitude(v), end);
  std::size_t nd = static_cast<std::size_t>(end - p);
  std::size_t nz = m > 0 && static_cast<std::size_t>(m) > nd ? static_cast<std::size_t>(m) - nd : 0;
  bool sign = v < 0 || sg == SignMode::SP;
  std::size_t len = (sign ? 1 : 0) + nz + nd;
  std::size_t total = len;
  if (w > 0) {
    total = static_cast<std::size_t>(w);
    if (len > total) { r.stars(w); return; }
  }
  char* o = r.take(total);
  std::memset(o, ' ', total - len);
  o += total - len;
  if (sign) *o++ = v < 0 ? '-' : '+';
  std::memset(o, '0', nz);
  std::memcpy(o + nz, p, nd);
}

// Infinity and NaN in a numeric field of width w (0: the short forms).
void edit_nonfinite(Rec& r, double x, int w, SignMode sg) {
  if (std::isnan(x)) {
    if (w != 0 && w < 3) r.stars(w);
    else put_right(r, w, "NaN");
    return;
  }
  bool neg = std::signbit(x);
  const char* s;
  if (w == 0) {
    s = neg ? "-Inf" : (sg == SignMode::SP ? "+Inf" : "Inf");
  } else if (neg) {
    if (w >= 9) s = "-Infinity";
    else if (w >= 4) s = "-Inf";
    else { r.stars(w); return; }
  } else if (sg == SignMode::SP) {
    // The plus sign is dropped before it costs the value.
    if (w >= 9) s = "+Infinity";
    else if (w >= 4) s = "+Inf";
    else if (w == 3) s = "Inf";
    else { r.stars(w); return; }
  } else {
    if (w >= 8) s = "Infinity";
    else if (w >= 3) s = "Inf";
    else { r.stars(w); return; }
  }
  put_right(r, w, s);
}

__extension__ typedef unsigned __int128 U128;

constexpr std::uint64_t kPow10[20] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};

// round(ax * 10**p) in exact integer arithmetic (ties to even) when it
// fits 64 bits: ax = m * 2**e, so ax * 10**p = m * 10**p / 2**-e. False
// when the value is out of this range (the caller takes the general way).
bool fixed_round_fast(double ax, int p, std::uint64_t& q) {
  if (p < 0 || p > 19) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &ax, sizeof bits);
  int be = static_cast<int>(bits >> 52) & 0x7ff;
  std::uint64_t m = bits & ((std::uint64_t(1) << 52) - 1);
  if (be == 0) {
    if (m != 0) return false;  // subnormal
    q = 0;
    return true;
  }
  m |= std::uint64_t(1) << 52;
  int e = be - 1075;
  U128 n = static_cast<U128>(m) * kPow10[p];
  if (e >= 0) {
    if (e > 10) return false;
    n <<= e;
  } else {
    int sh = -e;
    if (sh >= 128) return false;
    U128 t = n >> sh;
    U128 rest = n - (t << sh);
    U128 half = static_cast<U128>(1) << (sh - 1);
    if (rest > half || (rest == half && (t & 1))) ++t;
    n = t;
  }
  if (n >> 64) return false;
  q = static_cast<std::uint64_t>(n);
  return true;
}

// The decimal digits of round(ax * 10**p) (ties to even, on the exact
// binary value), without leading zeros: "" for zero. ax >= 0 and finite.
std::string_view fixed_digits(double ax, int p, Scratch& sc) {
  std::uint64_t fast;
  if (fixed_round_fast(ax, p, fast)) {
    if (fast == 0) return {};
    char* b = sc.get(24);
    char* e = b + 24;
    char* s = utoa_back(fast, e);
    return std::string_view(s, static_cast<std::size_t>(e - s));
  }
  if (p >= 0) {
    std::size_t cap = 330 + static_cast<std::size_t>(p);
    char* b = sc.get(cap);
    auto res = std::to_chars(b, b + cap, ax, std::chars_format::fixed, p);
    char* e = res.ptr;
    // Drop the decimal point.
    if (p > 0) {
      char* dot = e - p - 1;
      std::memmove(dot, dot + 1, static_cast<std::size_t>(p));
      --e;
    }
    char* s = b;
    while (s < e && *s == '0') ++s;
    return std::string_view(s, static_cast<std::size_t>(e - s));
  }
  // Rounding to a multiple of 10**(-p) > 1: round the exact integer part,
  // the fraction only breaks ties.
  std::size_t q = static_cast<std::size_t>(-p);
  double fl = std::floor(ax);
  bool sticky = fl != ax;
  char* b = sc.get(340);
  char* e = std::to_chars(b + 1, b + 340, fl, std::chars_format::fixed, 0).ptr;
  char* s = b + 1;
  if (*s == '0') ++s;  // "0": no integer digits
  std::size_t len = static_cast<std::size_t>(e - s);
  if (len < q) return {};
  // Kept digits s[0..len-q), dropped s[len-q..len).
  char* cut = s + (len - q);
  bool up;
  if (*cut > '5') {
    up = true;
  } else if (*cut < '5') {
    up = false;
  } else {
    bool rest = sticky;
    for (char* t = cut + 1; t < e && !rest; ++t) rest = *t != '0';
    if (rest) up = true;
    else up = cut > s && ((cut[-1] - '0') & 1);  // tie: to even
  }
  if (!up) {
    while (s < cut && *s == '0') ++s;
    return std::string_view(s, static_cast<std::size_t>(cut - s));
  }
  char* t = cut;
  while (t > s && t[-1] == '9') { *--t = '0'; }
  if (t > s) {
    ++t[-1];
  } else {
    *--s = '1';  // carry into a new leading digit (b[0] is free)
  }
  return std::string_view(s, static_cast<std::size_t>(cut - s));
}

// n significant digits of ax > 0 (finite), correctly rounded, and the
// decimal exponent of the first: ax ~ 0.D * 10**(e10 + 1).
std::string_view sci_digits(double ax, int n, int& e10, Scratch& sc) {
  if (n <= 19) {
    // Exact integer arithmetic: q = round(ax * 10**p) with n digits, p
    // found from the binary exponent and corrected by a digit at a time.
    std::uint64_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    int e2 = (static_cast<int>(bits >> 52) & 0x7ff) - 1023;
    int p = n - 1 - ((e2 * 78913) >> 18);  // about floor(e2 * log10(2))
    std::uint64_t q;
    for (int tries = 0; tries < 4 && fixed_round_fast(ax, p, q); ++tries) {
      if (q >= kPow10[n]) { --p; continue; }
      if (q < kPow10[n - 1]) { ++p; continue; }
      e10 = n - 1 - p;
      char* b = sc.get(24);
      utoa_back(q, b + n);
      return std::string_view(b, static_cast<std::size_t>(n));
    }
  }
  std::size_t cap = static_cast<std::size_t>(n) + 16;
  char* b = sc.get(cap);
  char* e = std::to_chars(b, b + cap, ax, std::chars_format::scientific, n - 1).ptr;
  // Layout: d[.ddd]e(+|-)xx
  char* ep = static_cast<char*>(std::memchr(b, 'e', static_cast<std::size_t>(e - b)));
  int x = 0;
  for (char* t = ep + 2; t < e; ++t) x = x * 10 + (*t - '0');
  e10 = ep[1] == '-' ? -x : x;
  if (n > 1) {
    std::memmove(b + 1, b + 2, static_cast<std::size_t>(n - 1));
  }
  return std::string_view(b, static_cast<std::size_t>(n));
}

void put_sign(char*& p, bool neg, SignMode sg) {
  if (neg) *p++ = '-';
  else if (sg == SignMode::SP) *p++ = '+';
}

// Fw.d with scale factor k (w == 0: as narrow as possible). A value that
// does not fit fills stars_w characters with asterisks (G editing: the
// whole field, not only its F part).
void edit_f(Rec& r, double x, int w, int d, int k, SignMode sg, int stars_w = -1) {
  if (!std::isfinite(x)) { edit_nonfinite(r, x, w, sg); return; }
  Scratch sc;
  std::string_view D = fixed_digits(std::fabs(x), d + k, sc);
  bool neg = std::signbit(x);
  bool sign = neg || sg == SignMode::SP;
  std::size_t ud = static_cast<std::size_t>(d);
  std::size_t nint = D.size() > ud ? D.size() - ud : 0;
  // A zero integer part: "0" is required before a bare point, optional
  // before decimals (written when the field has room).
  bool zero_int = nint == 0;
  std::size_t need = (sign ? 1 : 0) + nint + 1 + ud + (zero_int && d == 0 ? 1 : 0);
  bool lead0 = zero_int && d == 0;
  std::size_t total = need;
  if (w > 0) {
    total = static_cast<std::size_t>(w);
    if (need > total) { r.stars(stars_w < 0 ? w : stars_w); return; }
    if (zero_int && d > 0 && need < total) { lead0 = true; ++need; }
  }
  char* o = r.take(total);
  std::memset(o, ' ', total - need);
  o += total - need;
  if (neg) *o++ = '-';
  else if (sg == SignMode::SP) *o++ = '+';
  if (lead0) *o++ = '0';
  // D may be empty (a zero value): no copy from its null data.
  if (nint) std::memcpy(o, D.data(), nint);
  o += nint;
  *o++ = '.';
  if (D.size() < ud) {
    std::memset(o, '0', ud - D.size());
    if (!D.empty()) std::memcpy(o + (ud - D.size()), D.data(), D.size());
  } else if (ud) {
    std::memcpy(o, D.data() + nint, ud);
  }
}

// The exponent part of E, D and ES editing: "E+dd", "+ddd" (Ew.d above
// 99), or letter, sign and e digits (Ew.dEe). minimal (G0): the letter,
// the sign and as few digits as the exponent needs. False when it does not
// fit.
bool exponent_text(int X, int e, char letter, bool minimal, char* out, std::size_t& len) {
  char digs[16];
  char* end = digs + sizeof digs;
  char* p = utoa_back(magnitude(X), end);
  std::size_t nd = static_cast<std::size_t>(end - p);
  char* o = out;
  if (minimal) {
    *o++ = letter;
    *o++ = X < 0 ? '-' : '+';
  } else if (e < 0) {
    if (nd <= 2) {
      *o++ = letter;
      *o++ = X < 0 ? '-' : '+';
      if (nd < 2) *o++ = '0';
    } else if (nd == 3) {
      *o++ = X < 0 ? '-' : '+';
    } else {
      return false;
    }
  } else {
    if (nd > static_cast<std::size_t>(e)) return false;
    *o++ = letter;
    *o++ = X < 0 ? '-' : '+';
    for (std::size_t i = nd; i < static_cast<std::size_t>(e); ++i) *o++ = '0';
  }
  std::memcpy(o, p, nd);
  o += nd;
  len = static_cast<std::size_t>(o - out);
  return true;
}

// Ew.d[Ee] and Dw.d with scale factor k, and ESw.d[Ee] (es). w == 0 only
// for G0 (shortest exponent, leading zero kept).
void edit_e(Rec& r, double x, int w, int d, int e, int k, char letter, bool es, SignMode sg, bool g0 = false) {
  if (!std::isfinite(x)) { edit_nonfinite(r, x, w, sg); return; }
  if (es) k = 1;
  int nsig = k <= 0 ? d + k : d + 1;
  Scratch sc;
  std::string_view D;
  int X = 0;
  if (x == 0) {
    char* z = sc.get(static_cast<std::size_t>(nsig));
    std::memset(z, '0', static_cast<std::size_t>(nsig));
    D = std::string_view(z, static_cast<std::size_t>(nsig));
  } else {
    int e10 = 0;
    D = sci_digits(std::fabs(x), nsig, e10, sc);
    X = e10 + 1 - k;
  }
  char ex[24];
  std::size_t exlen = 0;
  if (!exponent_text(X, e, letter, g0, ex, exlen)) { r.stars(w); return; }
  bool neg = std::signbit(x);
  bool sign = neg || sg == SignMode::SP;
  std::size_t ud = static_cast<std::size_t>(d);
  // Mantissa: k <= 0: "0." -k zeros, d+k digits; k > 0: k digits, ".",
  // d-k+1 digits.
  std::size_t mant = k <= 0 ? 1 + ud : static_cast<std::size_t>(nsig) + 1;
  std::size_t need = (sign ? 1 : 0) + mant + exlen;
  bool lead0 = false;
  if (k <= 0) {
    if (w == 0) {
      lead0 = g0;
    } else if (need < static_cast<std::size_t>(w)) {
      lead0 = true;
    }
    if (lead0) ++need;
  }
  if (w > 0) {
    if (need > static_cast<std::size_t>(w)) { r.stars(w); return; }
    r.fill(' ', static_cast<std::size_t>(w) - need);
  }
  char head[4];
  char* h = head;
  put_sign(h, neg, sg);
  if (lead0) *h++ = '0';
  r.put(head, static_cast<std::size_t>(h - head));
  if (k <= 0) {
    r.put(".", 1);
    r.fill('0', static_cast<std::size_t>(-k));
    r.put(D);
  } else {
    std::size_t uk = static_cast<std::size_t>(k);
    r.put(D.data(), uk);
    r.put(".", 1);
    r.put(D.data() + uk, D.size() - uk);
  }
  r.put(ex, exlen);
}

// gfortran stops the run for these; so do we (a programming error).
void check_e_scale(const Program& p, int d, int k) {
  if (!(-d < k && k < d + 2)) detail::format_misuse(p, "scale factor out of range for E or D editing");
}

double pow10i(int k) {
  double r = 1.0;
  for (int i = 0; i < (k >= 0 ? k : -k); ++i) r *= 10;
  return k >= 0 ? r : 1.0 / r;
}

// Chooses between the F and E forms of Gw.d for the magnitude m: -1 for
// the E form, else the number of decimals of the F form. The boundaries
// 10**s - 0.5*10**(s-d) are computed in double precision and searched the
// way gfortran does, so that a value lying on a boundary (0.95 at G.1 is
// 0.9499999999999999556, which gfortran writes as "1.") comes out as
// gfortran writes it.
int g_decimals(double m, int d) {
  const double r = 0.5;
  double exp_d = pow10i(d);
  double r_sc = 1 - r / exp_d;
  double temp = 0.1 * r_sc;
  if ((m > 0.0 && (m < temp || r >= exp_d - m)) || d == 0) return -1;
  if (m == 0.0) return d - 1;
  int low = 0, high = d + 1, lbound = 0, ubound = d + 1, mid = 0;
  while (low <= high) {
    mid = (low + high) / 2;
    temp = pow10i(mid - 1) * r_sc;
    if (m < temp) {
      ubound = mid;
      if (ubound == lbound + 1) break;
      high = mid - 1;
    } else if (m > temp) {
      lbound = mid;
      if (ubound == lbound + 1) { ++mid; break; }
      low = mid + 1;
    } else {
      ++mid;
      break;
    }
  }
  return d + 1 - mid;
}

// Gw.d[Ee] and G0[.d] of a real.
void edit_g(Rec& r, const Program& p, double x, int w, int d, int e, int k, SignMode sg) {
  if (w == 0) {
    // G0 and G0.d: the F or E form in the fewest characters; 17
    // significant digits when d is not given.
    if (d < 0) d = 17;
    if (d == 0) detail::format_misuse(p, "G0.0 editing of a real");
    if (!std::isfinite(x)) { edit_nonfinite(r, x, 0, sg); return; }
    int dec = g_decimals(std::fabs(x), d);
    if (dec >= 0) {
      Rec tmp;
      edit_f(tmp, x, 0, dec, 0, sg);
      // G0 keeps the zero before the point.
      std::string_view s = tmp.view();
      std::size_t sg0 = (s[0] == '-' || s[0] == '+') ? 1 : 0;
      r.put(s.substr(0, sg0));
      if (s[sg0] == '.') r.put("0", 1);
      r.put(s.substr(sg0));
    } else {
      check_e_scale(p, d, k);
      edit_e(r, x, 0, d, e, k, 'E', false, sg, true);
    }
    return;
  }
  if (d <= 0) detail::format_misuse(p, "G editing of a real needs d > 0");
  int n = e > 0 ? e + 2 : 4;
  if (!std::isfinite(x)) { edit_nonfinite(r, x, w, sg); return; }
  int dec = g_decimals(std::fabs(x), d);
  if (dec >= 0) {
    if (w - n <= 0) { r.stars(w); return; }
    std::size_t before = r.pos;
    edit_f(r, x, w - n, dec, 0, sg, w);
    if (r.pos - before < static_cast<std::size_t>(w)) r.fill(' ', static_cast<std::size_t>(n));
  } else {
    check_e_scale(p, d, k);
    edit_e(r, x, w, d, e, k, 'E', false, sg);
  }
}

void edit_text(Rec& r, std::string_view s, int w, bool has_w) {
  if (!has_w) { r.put(s); return; }
  std::size_t uw = static_cast<std::size_t>(w);
  if (s.size() >= uw) {
    r.put(s.data(), uw);
  } else {
    r.fill(' ', uw - s.size());
    r.put(s);
  }
}

void edit_l(Rec& r, bool v, int w) {
  if (w > 1) r.fill(' ', static_cast<std::size_t>(w - 1));
  r.put(v ? "T" : "F", 1);
}

// A number under A or Aw: its digits, right-justified in w.
void edit_a_number(Rec& r, const Item& it, int w, bool has_w) {
  char tmp[64];
  char* e;
  if (it.kind == Item::Kind::Int) {
    e = std::to_chars(tmp, tmp + sizeof tmp, it.i).ptr;
  } else if (std::isfinite(it.r)) {
    e = std::to_chars(tmp, tmp + sizeof tmp, it.r).ptr;
  } else {
    Rec t;
    edit_nonfinite(t, it.r, 0, SignMode::S);
    std::memcpy(tmp, t.view().data(), t.len);
    e = tmp + t.len;
  }
  put_right(r, has_w ? w : 0, std::string_view(tmp, static_cast<std::size_t>(e - tmp)));
}

double as_real(const Item& it) {
  return it.kind == Item::Kind::Real ? it.r : static_cast<double>(it.i);
}

bool as_logical(const Item& it) {
  return it.kind == Item::Kind::Real ? it.r != 0.0 : it.i != 0;
}

// One data descriptor applied to one item.
void edit(Rec& r, const Program& p, const FmtOp& o, const Item& it, int k, SignMode sg) {
  using K = Item::Kind;
  if (it.kind == K::Text && o.op != Op::A) {
    edit_text(r, it.s, o.w, o.w > 0);
    return;
  }
  if (it.kind == K::Logical && o.op != Op::A && o.op != Op::L) {
    edit_l(r, it.i != 0, o.w);
    return;
  }
  switch (o.op) {
    case Op::I:
      if (it.kind == K::Real) {
        double t = std::trunc(it.r);
        if (!std::isfinite(t) || t >= 9223372036854775808.0 || t < -9223372036854775808.0) {
          r.stars(o.w == 0 ? 1 : o.w);
          return;
        }
        edit_i(r, static_cast<std::int64_t>(t), o.w, o.m, sg);
      } else {
        edit_i(r, it.i, o.w, o.m, sg);
      }
      return;
    case Op::F:
      edit_f(r, as_real(it), o.w, o.d, k, sg);
      return;
    case Op::E:
    case Op::D:
      check_e_scale(p, o.d, k);
      edit_e(r, as_real(it), o.w, o.d, o.e, k, o.op == Op::D ? 'D' : 'E', false, sg);
      return;
    case Op::ES:
      edit_e(r, as_real(it), o.w, o.d, o.e, 1, 'E', true, sg);
      return;
    case Op::G:
      if (it.kind == K::Int) {
        edit_i(r, it.i, o.w, -1, sg);
      } else if (it.kind == K::Logical) {
        edit_l(r, it.i != 0, o.w == 0 ? 1 : o.w);
      } else {
        edit_g(r, p, it.r, o.w, o.d, o.e, k, sg);
      }
      return;
    case Op::L:
      edit_l(r, as_logical(it), o.w == 0 ? 1 : o.w);
      return;
    case Op::A:
      if (it.kind == K::Text) edit_text(r, it.s, o.w, o.has_w);
      else if (it.kind == K::Logical) edit_text(r, it.i ? "T" : "F", o.w, o.has_w);
      else edit_a_number(r, it, o.w, o.has_w);
      return;
    default:
      return;
  }
}

// Runs the program over the items; each finished record is handed to emit.
template <class Emit>
void run(const Program& p, std::span<const Item> items, Rec& r, Emit&& emit) {
  const FmtOp* ops = p.ops.data();
  std::size_t ni = items.size();
  std::size_t next = 0;  // next item
  int k = 0;
  SignMode sg = SignMode::S;
  std::int32_t stack[detail::kMaxDepth + 1];
  int sp = 0;
  std::size_t consumed_at_revert = 0;
  std::int32_t pc = 0;
  while (true) {
    const FmtOp& o = ops[pc];
    switch (o.op) {
      case Op::I: case Op::F: case Op::E: case Op::ES: case Op::D: case Op::G: case Op::L: case Op::A:
        for (std::int32_t rep = 0; rep < o.rep; ++rep) {
          if (next == ni) { emit(r); return; }
          edit(r, p, o, items[next++], k, sg);
        }
        break;
      case Op::X:
      case Op::TR:
        r.pos += static_cast<std::size_t>(o.n);
        break;
      case Op::T:
        r.pos = static_cast<std::size_t>(o.n - 1);
        break;
      case Op::TL:
        r.pos = r.pos > static_cast<std::size_t>(o.n) ? r.pos - static_cast<std::size_t>(o.n) : 0;
        break;
      case Op::Slash:
        for (std::int32_t rep = 0; rep < o.rep; ++rep) emit(r);
        break;
      case Op::Colon:
        if (next == ni) { emit(r); return; }
        break;
      case Op::SignS: sg = SignMode::S; break;
      case Op::SignSP: sg = SignMode::SP; break;
      case Op::SignSS: sg = SignMode::SS; break;
      case Op::BN: case Op::BZ: break;
      case Op::Scale: k = o.n; break;
      case Op::Lit: r.put(p.literal(o)); break;
      case Op::GroupBegin:
        stack[sp++] = o.rep;
        break;
      case Op::GroupEnd:
        if (--stack[sp - 1] > 0) {
          pc = o.n;  // back to the group's first item
        } else {
          --sp;
        }
        break;
      case Op::End:
        if (next == ni) { emit(r); return; }
        // Format reversion: a new record, then from the last top-level
        // group (with its repeat count) or from the beginning.
        if (next == consumed_at_revert) {
          detail::format_misuse(p, "items remain but the format has no data edit descriptor to take them");
        }
        consumed_at_revert = next;
        emit(r);
        sp = 0;
        pc = p.revert;
        continue;
    }
    ++pc;
  }
}

// Real in the list-directed layout (see the top of this file).
void list_real(std::string& out, double x) {
  char tmp[64];
  if (!std::isfinite(x)) {
    const char* s = std::isnan(x) ? "NaN" : (x < 0 ? "-Infinity" : "Infinity");
    std::size_t n = std::strlen(s);
    out.append(25 - n, ' ');
    out.append(s, n);
    return;
  }
  Scratch sc;
  int e10 = 0;
  std::string_view D;
  if (x != 0) D = sci_digits(std::fabs(x), 17, e10, sc);
  if (x == 0 || (e10 >= -1 && e10 <= 16)) {
    int dec = 16 - e10;
    char* e = std::to_chars(tmp, tmp + sizeof tmp, x, std::chars_format::fixed, dec).ptr;
    if (dec == 0) *e++ = '.';
    std::size_t n = static_cast<std::size_t>(e - tmp);
    out.append(20 - n, ' ');
    out.append(tmp, n);
    out.append(5, ' ');
    return;
  }
  char* o = tmp;
  if (std::signbit(x)) *o++ = '-';
  *o++ = D[0];
  *o++ = '.';
  std::memcpy(o, D.data() + 1, 16);
  o += 16;
  *o++ = 'E';
  *o++ = e10 < 0 ? '-' : '+';
  int a = e10 < 0 ? -e10 : e10;
  *o++ = static_cast<char>('0' + a / 100);
  *o++ = static_cast<char>('0' + a / 10 % 10);
  *o++ = static_cast<char>('0' + a % 10);
  std::size_t n = static_cast<std::size_t>(o - tmp);
  out.append(25 - n, ' ');
  out.append(tmp, n);
}

}  // namespace

std::vector<std::string> format(std::string_view layout, const Items& items) {
  const Program& p = detail::compiled(layout);
  thread_local Rec r;
  r.clear();
  std::vector<std::string> out;
  run(p, items.items(), r, [&out](Rec& rec) {
    out.emplace_back(rec.view());
    rec.clear();
  });
  return out;
}

std::vector<std::string> list_directed(const Items& items) {
  std::vector<std::string> out(1);
  std::string& s = out[0];
  const auto& v = items.items();
  if (v.empty()) return out;
  s.reserve(v.size() * 13 + 1);
  bool prev_text = false;
  bool first = true;
  for (const Item& it : v) {
    bool text = it.kind == Item::Kind::Text;
    if (first || !(text && prev_text)) s.push_back(' ');
    switch (it.kind) {
      case Item::Kind::Int: {
        char tmp[32];
        char* e = std::to_chars(tmp, tmp + sizeof tmp, it.i).ptr;
        std::size_t n = static_cast<std::size_t>(e - tmp);
        std::size_t width = it.bytes == 8 ? 20 : 11;
        if (n < width) s.append(width - n, ' ');
        s.append(tmp, n);
        break;
      }
      case Item::Kind::Real:
        list_real(s, it.r);
        break;
      case Item::Kind::Text:
        s.append(it.s);
        break;
      case Item::Kind::Logical:
        s.push_back(it.i ? 'T' : 'F');
        break;
    }
    prev_text = text;
    first = false;
  }
  return out;
}

}  // namespace fio
