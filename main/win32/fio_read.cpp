// The strict numeric reader and the formatted and list-directed input of
// the file layer, accepting what gfortran accepts with the same edit
// descriptors, except:
//  - "inf", "nan" and hexadecimal spellings are always refused;
//  - a mantissa without any digit followed by an exponent ("e5", ".e5",
//    "--1", "+-3") is refused: gfortran reads these as zero, dropping the
//    digits the user wrote;
//  - a list-directed repeat r*c may fill targets of different types ("2*3"
//    into a real and an integer), as the standard says; gfortran refuses it.
// A real field is validated and reduced to its significant digits and a
// decimal exponent; the value is the exact digits times an exact power of
// ten in one IEEE operation when both are small enough (Clinger's fast
// path), else std::from_chars of the cleaned copy ("15e-1"), with strtod
// for what from_chars reports out of range or below the normal range.
// Either way the conversion is correctly rounded and nothing of the raw
// text (locale, "inf", hexadecimal) reaches either.
//
// Formatted input: records shorter than the format read as if padded with
// blanks (PAD='YES'). Targets that do not match their descriptor:
//  - a text target takes the field as text under any descriptor (Aw);
//  - a logical target reads its field as under Lw;
//  - an integer target under F, E, ES, D or G reads the field as an
//    integer (a decimal point or an exponent is bad data);
//  - a real target under I reads an integer field and converts it;
//  - a numeric target under L or A is bad data.
// A std::string target under A (no width) takes the rest of the record.
// Character literals in an input format are bad data (gfortran refuses
// them on input).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "main/win32/fio.hpp"
#include "main/win32/fio_parse.hpp"

namespace fio {
namespace {

using detail::FmtOp;
using detail::Op;
using detail::Program;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A buffer for the cleaned copy of a number: on the stack unless the field
// is very long.
class Clean {
 public:
  explicit Clean(std::size_t n) {
    p_ = n + 32 <= sizeof local_ ? local_ : (heap_.resize(n + 32), heap_.data());
  }
  char* data() { return p_; }

 private:
  char local_[256];
  std::string heap_;
  char* p_;
};

// Real field by the rules of F, E, D and G input editing.
// d: implied decimals when the field has no point; k: scale factor (applies
// when the field has no exponent); bz: blanks are zeros.
bool parse_real(std::string_view f, int d, int k, bool bz, double& v) {
  std::size_t n = f.size();
  std::size_t i = 0;
  while (i < n && f[i] == ' ') ++i;
  if (i == n) { v = 0.0; return true; }
  bool neg = false;
  if (f[i] == '+' || f[i] == '-') { neg = f[i] == '-'; ++i; }
  Clean buf(n);
  char* digits = buf.data();
  std::size_t nd = 0;         // significant digits kept (leading zeros dropped)
  bool any_digit = false;     // the mantissa has a digit (zeros included)
  bool point = false;
  std::int64_t scale = 0;     // decimal exponent contributed by the mantissa
  auto digit = [&](char c) {
    any_digit = true;
    if (nd == 0 && c == '0') {
      if (point) --scale;
      return;
    }
    digits[nd++] = c;
    if (point) --scale;
  };
  bool has_exp = false;
  int ex = 0;
  for (; i < n; ++i) {
    char c = f[i];
    if (is_digit(c)) { digit(c); continue; }
    if (c == ' ') { if (bz) digit('0'); continue; }
    if (c == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q' || c == '+' || c == '-') {
      has_exp = true;
      break;
    }
    return false;
  }
  if (has_exp) {
    if (!any_digit) return false;  // "e5", "--1": no mantissa digits
    if (f[i] != '+' && f[i] != '-') {
      ++i;
      while (i < n && f[i] == ' ' && !bz) ++i;
    }
    bool eneg = false;
    if (i < n && (f[i] == '+' || f[i] == '-')) { eneg = f[i] == '-'; ++i; }
    // gfortran wants at least one digit (blanks alone do not make an
    // exponent, even under BZ) and refuses exponents beyond 9999.
    bool edig = false;
    for (; i < n; ++i) {
      char c = f[i];
      if (c == ' ') {
        if (!bz) continue;
        c = '0';
      } else if (!is_digit(c)) {
        return false;
      } else {
        edig = true;
      }
      ex = ex * 10 + (c - '0');
      if (ex > 9999) return false;
    }
    if (!edig) return false;
    if (eneg) ex = -ex;
  }
  if (nd == 0) {
    // Zero, negative when signed; a sign alone ("-") reads as +0, as in
    // gfortran.
    v = (neg && (any_digit || point)) ? -0.0 : 0.0;
    return true;
  }
  std::int64_t e10 = ex + scale;  // |scale| is at most the field length
  if (!point) e10 -= d;
  if (!has_exp) e10 -= k;
  if (nd <= 16 && e10 >= -22 && e10 <= 22) {
    // Exact digits and an exact power of ten: one IEEE operation rounds
    // correctly (Clinger's fast path).
    static constexpr double kP10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t m = 0;
    for (std::size_t j = 0; j < nd; ++j) m = m * 10 + static_cast<std::uint64_t>(digits[j] - '0');
    if (m <= (std::uint64_t(1) << 53)) {
      double x = static_cast<double>(m);
      x = e10 >= 0 ? x * kP10[e10] : x / kP10[-e10];
      v = neg ? -x : x;
      return true;
    }
  }
  char* p = digits + nd;
  *p++ = 'e';
  if (e10 < 0) { *p++ = '-'; e10 = -e10; }
  char tmp[24];
  char* t = tmp + sizeof tmp;
  do { *--t = static_cast<char>('0' + e10 % 10); e10 /= 10; } while (e10);
  std::size_t tl = static_cast<std::size_t>(tmp + sizeof tmp - t);
  std::memcpy(p, t, tl);
  p += tl;
  *p = '\0';
  // std::from_chars and strtod both round correctly, so they give the same
  // double; from_chars is several times faster. Results it reports out of
  // range and results below the normal range (zero and subnormals, where
  // the two could differ in what they report) are left to strtod: overflow
  // gives infinity and underflow zero, as gfortran reads them.
  double x = 0.0;
  const auto r = std::from_chars(digits, p, x);
  if (r.ec != std::errc() || r.ptr != p || !std::isnormal(x)) x = std::strtod(digits, nullptr);
  v = neg ? -x : x;
  return true;
}

// Integer field by the rules of I input editing.
bool parse_int(std::string_view f, bool bz, std::int64_t& v) {
  std::size_t n = f.size();
  std::size_t i = 0;
  while (i < n && f[i] == ' ') ++i;
  if (i == n) { v = 0; return true; }
  bool neg = false;
  if (f[i] == '+' || f[i] == '-') { neg = f[i] == '-'; ++i; }
  const std::uint64_t limit = neg ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
  std::uint64_t a = 0;
  bool any = false;
  for (; i < n; ++i) {
    char c = f[i];
    if (c == ' ') {
      if (!bz) continue;
      c = '0';
    }
    if (!is_digit(c)) return false;
    any = true;
    std::uint64_t dgt = static_cast<std::uint64_t>(c - '0');
    if (a > (limit - dgt) / 10) return false;
    a = a * 10 + dgt;
  }
  if (!any) return false;  // a sign alone
  v = neg ? static_cast<std::int64_t>(~a + 1) : static_cast<std::int64_t>(a);
  return true;
}

// Lw input: blanks, an optional point, then T or F; the rest is ignored.
bool parse_logical(std::string_view f, bool& v) {
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  if (i < f.size() && f[i] == '.') ++i;
  if (i >= f.size()) return false;
  char c = f[i];
  if (c == 'T' || c == 't') { v = true; return true; }
  if (c == 'F' || c == 'f') { v = false; return true; }
  return false;
}

bool store_int(const Target& t, std::int64_t x) {
  if (t.kind == Target::Kind::Int32) {
    if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max()) return false;
    *static_cast<std::int32_t*>(t.p) = static_cast<std::int32_t>(x);
  } else if (t.kind == Target::Kind::Int64) {
    *static_cast<std::int64_t*>(t.p) = x;
  } else {
    *static_cast<double*>(t.p) = static_cast<double>(x);
  }
  return true;
}

// Text into a target: a fixed-length field is blank-padded or truncated on
// the right, a std::string takes it whole.
void store_text(const Target& t, std::string_view s) {
  if (t.len == std::size_t(-1)) {
    static_cast<std::string*>(t.p)->assign(s);
    return;
  }
  char* p = static_cast<char*>(t.p);
  std::size_t m = std::min(s.size(), t.len);
  if (m) std::memcpy(p, s.data(), m);
  if (m < t.len) std::memset(p + m, ' ', t.len - m);
}

// Aw input: w >= len keeps the rightmost len characters of the field.
void store_a(const Target& t, std::string_view field) {
  if (t.len != std::size_t(-1) && field.size() > t.len) field.remove_prefix(field.size() - t.len);
  store_text(t, field);
}

bool is_int_target(const Target& t) {
  return t.kind == Target::Kind::Int32 || t.kind == Target::Kind::Int64;
}

// ---------------------------------------------------------------------------
// Formatted input

// The record buffer of a read statement. A statement takes the buffer of
// its thread, kept from one statement to the next so that reading a record
// allocates nothing once the buffer has grown; a statement started while
// another one holds it (a record source that itself reads) takes a buffer
// of its own.
class RecordBuffer {
 public:
  RecordBuffer() : owner_(!busy_), s_(owner_ ? &kept_ : &own_) {
    busy_ = true;
    s_->clear();
  }
  ~RecordBuffer() {
    if (!owner_) return;
    busy_ = false;
    // One very long record does not keep its memory for the rest of the run.
    if (kept_.capacity() > kKeep) std::string().swap(kept_);
  }
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;
  std::string& get() { return *s_; }

 private:
  static constexpr std::size_t kKeep = std::size_t(1) << 16;
  static thread_local std::string kept_;
  static thread_local bool busy_;
  bool owner_;
  std::string own_;
  std::string* s_;
};
thread_local std::string RecordBuffer::kept_;
thread_local bool RecordBuffer::busy_ = false;

struct Input {
  RecordSource next;
  void* ctx;
  std::string& rec;
  std::size_t pos = 0;
  std::string pad;  // a field reaching past the end of the record

  bool fetch() {
    pos = 0;
    return next(ctx, rec);
  }
  // The next w characters, blanks beyond the end of the record.
  std::string_view field(std::size_t w) {
    std::size_t p = pos;
    pos += w;
    if (p + w <= rec.size()) return std::string_view(rec).substr(p, w);
    pad.assign(w, ' ');
    if (p < rec.size()) pad.replace(0, rec.size() - p, rec, p, rec.size() - p);
    return pad;
  }
};

// Reads one field of the data descriptor o into t. False on bad data.
bool read_item(Input& in, const FmtOp& o, const Target& t, int k, bool bz) {
  using TK = Target::Kind;
  std::size_t w = static_cast<std::size_t>(o.w);
  if (o.op == Op::A && !o.has_w) {
    if (t.kind != TK::Text) return false;
    w = t.len != std::size_t(-1) ? t.len : (in.rec.size() > in.pos ? in.rec.size() - in.pos : 0);
  }
  std::string_view f = in.field(w);
  if (t.kind == TK::Text) { store_a(t, f); return true; }
  if (t.kind == TK::Logical) return parse_logical(f, *static_cast<bool*>(t.p));
  switch (o.op) {
    case Op::I: {
      std::int64_t x;
      return parse_int(f, bz, x) && store_int(t, x);
    }
    case Op::F: case Op::E: case Op::ES: case Op::D: case Op::G: {
      if (is_int_target(t)) {
        std::int64_t x;
        return parse_int(f, bz, x) && store_int(t, x);
      }
      return parse_real(f, o.d < 0 ? 0 : o.d, k, bz, *static_cast<double*>(t.p));
    }
    default:
      return false;
  }
}

int run_read(const Program& p, Input& in, const Targets& targets) {
  const auto tv = targets.targets();
  std::size_t nt = tv.size();
  std::size_t next = 0;
  if (!in.fetch()) return kEnd;
  int k = 0;
  bool bz = false;
  std::int32_t stack[detail::kMaxDepth + 1];
  int sp = 0;
  std::size_t consumed_at_revert = 0;
  std::int32_t pc = 0;
  const FmtOp* ops = p.ops.data();
  while (true) {
    const FmtOp& o = ops[pc];
    switch (o.op) {
      case Op::I: case Op::F: case Op::E: case Op::ES: case Op::D: case Op::G: case Op::L: case Op::A:
        for (std::int32_t rep = 0; rep < o.rep; ++rep) {
          if (next == nt) return 0;
          if (!read_item(in, o, tv[next], k, bz)) return kErrFormat;
          ++next;
        }
        break;
      case Op::X:
      case Op::TR:
        in.pos += static_cast<std::size_t>(o.n);
        break;
      case Op::T:
        in.pos = static_cast<std::size_t>(o.n - 1);
        break;
      case Op::TL:
        in.pos = in.pos > static_cast<std::size_t>(o.n) ? in.pos - static_cast<std::size_t>(o.n) : 0;
        break;
      case Op::Slash:
        for (std::int32_t rep = 0; rep < o.rep; ++rep) {
          if (!in.fetch()) return kEnd;
        }
        break;
      case Op::Colon:
        if (next == nt) return 0;
        break;
      case Op::SignS: case Op::SignSP: case Op::SignSS: break;
      case Op::BN: bz = false; break;
      case Op::BZ: bz = true; break;
      case Op::Scale: k = o.n; break;
      case Op::Lit: return kErrFormat;
      case Op::GroupBegin:
        stack[sp++] = o.rep;
        break;
      case Op::GroupEnd:
        if (--stack[sp - 1] > 0) pc = o.n;
        else --sp;
        break;
      case Op::End:
        if (next == nt) return 0;
        if (next == consumed_at_revert) {
          detail::format_misuse(p, "targets remain but the format has no data edit descriptor to fill them");
        }
        consumed_at_revert = next;
        if (!in.fetch()) return kEnd;
        sp = 0;
        pc = p.revert;
        continue;
    }
    ++pc;
  }
}

// ---------------------------------------------------------------------------
// List-directed input

class ListInput {
 public:
  ListInput(RecordSource next, void* ctx, std::string& rec) : next_(next), ctx_(ctx), rec_(rec) {}

  bool start() { return fetch(); }

  // Skips blanks, tabs and record ends. False at the end of input.
  bool skip_blanks() {
    while (true) {
      while (i_ < rec_.size() && (rec_[i_] == ' ' || rec_[i_] == '\t')) ++i_;
      if (i_ < rec_.size()) return true;
      if (!fetch()) return false;
    }
  }
  char peek() const { return rec_[i_]; }
  void advance() { ++i_; }

  // An undelimited value: up to a blank, tab, comma, slash or record end.
  std::string_view token() {
    std::size_t b = i_;
    while (i_ < rec_.size()) {
      char c = rec_[i_];
      if (c == ' ' || c == '\t' || c == ',' || c == '/') break;
      ++i_;
    }
    return std::string_view(rec_).substr(b, i_ - b);
  }
  // At "r*": r (> 0, or 0 for "0*"), the position moved past the star; -1
  // (nothing consumed) when the value does not start with a repeat count.
  long long repeat_count() {
    std::size_t j = i_;
    long long r = 0;
    while (j < rec_.size() && is_digit(rec_[j])) {
      if (r < 1000000000) r = r * 10 + (rec_[j] - '0');
      ++j;
    }
    if (j == i_ || j >= rec_.size() || rec_[j] != '*') return -1;
    i_ = j + 1;
    return r;
  }
  bool at_separator() const {
    if (i_ >= rec_.size()) return true;
    char c = rec_[i_];
    return c == ' ' || c == '\t' || c == ',' || c == '/';
  }

  // A quoted value starting at the opening quote; doubled quotes stand for
  // one, and the value may go on in the next record. False when the input
  // ends inside it.
  bool quoted(std::string& out) {
    char q = rec_[i_++];
    out.clear();
    while (true) {
      if (i_ >= rec_.size()) {
        if (!fetch()) return false;
        continue;
      }
      char c = rec_[i_++];
      if (c == q) {
        if (i_ < rec_.size() && rec_[i_] == q) { out.push_back(q); ++i_; continue; }
        return true;
      }
      out.push_back(c);
    }
  }

 private:
  bool fetch() {
    i_ = 0;
    return next_(ctx_, rec_);
  }
  RecordSource next_;
  void* ctx_;
  std::string& rec_;
  std::size_t i_ = 0;
};

// One list-directed value into a target. False on bad data.
bool list_value(std::string_view tok, bool quoted, const Target& t) {
  using TK = Target::Kind;
  switch (t.kind) {
    case TK::Text:
      store_text(t, tok);
      return true;
    case TK::Logical:
      if (quoted) return false;
      return parse_logical(tok, *static_cast<bool*>(t.p));
    case TK::Int32:
    case TK::Int64: {
      if (quoted || tok.empty()) return false;
      std::int64_t x;
      if (tok.find(' ') != std::string_view::npos) return false;
      return parse_int(tok, false, x) && store_int(t, x);
    }
    case TK::Real: {
      if (quoted || tok.empty()) return false;
      // The same forms as F editing; a value must have a digit.
      bool digit = false;
      for (char c : tok) digit = digit || is_digit(c);
      if (!digit) return false;
      return parse_real(tok, 0, 0, false, *static_cast<double*>(t.p));
    }
  }
  return false;
}

int run_list(ListInput& in, const Targets& targets) {
  const auto tv = targets.targets();
  if (!in.start()) return kEnd;
  bool after_comma = true;  // a comma here means a null value
  std::string text;
  std::string_view value;
  bool value_quoted = false;
  bool value_null = false;
  long long repeat = 0;  // further uses of the current value
  for (std::size_t ti = 0; ti < tv.size(); ++ti) {
    if (repeat > 0) {
      --repeat;
      if (!value_null && !list_value(value, value_quoted, tv[ti])) return kErrFormat;
      continue;
    }
    if (!in.skip_blanks()) return kEnd;
    if (in.peek() == ',' && !after_comma) {
      in.advance();
      after_comma = true;
      if (!in.skip_blanks()) return kEnd;
    }
    char c = in.peek();
    if (c == '/') return 0;
    if (c == ',') {  // null value
      in.advance();
      after_comma = true;
      continue;
    }
    after_comma = false;
    value_null = false;
    value_quoted = false;
    if (c == '\'' || c == '"') {
      if (!in.quoted(text)) return kEnd;
      if (!in.at_separator()) return kErrFormat;
      value = text;
      value_quoted = true;
    } else {
      // r*c or r*: a repeat count (digits then '*').
      long long r = in.repeat_count();
      if (r == 0) return kErrFormat;
      if (r > 0) {
        repeat = r - 1;
        char q = in.at_separator() ? '\0' : in.peek();
        if (q == '\'' || q == '"') {
          if (!in.quoted(text)) return kEnd;
          if (!in.at_separator()) return kErrFormat;
          value = text;
          value_quoted = true;
        } else if (q == '\0') {
          value_null = true;
          continue;
        } else {
          text.assign(in.token());
          value = text;
        }
      } else {
        // Used at once: the record still holds it.
        value = in.token();
      }
    }
    if (!list_value(value, value_quoted, tv[ti])) return kErrFormat;
  }
  return 0;
}

struct OneRecord {
  std::string_view text;
  bool done = false;
};

bool one_record(void* ctx, std::string& rec) {
  auto* o = static_cast<OneRecord*>(ctx);
  if (o->done) return false;
  o->done = true;
  rec.assign(o->text);
  return true;
}

}  // namespace

bool read_int_field(std::string_view field, std::int64_t& v) { return parse_int(field, false, v); }

bool read_real_field(std::string_view field, int d, double& v) { return parse_real(field, d, 0, false, v); }

int format_read(std::string_view layout, RecordSource next_record, void* ctx, const Targets& t) {
  const Program& p = detail::compiled(layout);
  RecordBuffer buf;
  Input in{next_record, ctx, buf.get(), 0, {}};
  return run_read(p, in, t);
}

int list_read(RecordSource next_record, void* ctx, const Targets& t) {
  RecordBuffer buf;
  ListInput in(next_record, ctx, buf.get());
  return run_list(in, t);
}

int read_text(std::string_view text, std::string_view layout, const Targets& t) {
  OneRecord o{text};
  return format_read(layout, one_record, &o, t);
}

int read_text_list(std::string_view text, const Targets& t) {
  OneRecord o{text};
  return list_read(one_record, &o, t);
}

}  // namespace fio
