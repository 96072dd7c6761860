// The writer of symtry.lis: the final geometry, the group name, every
// operation with its axis and matrix (class by class), the dimensions of the
// representations and the character rows of the components. Each piece goes
// out through the wrsymlis entry; the lines end at the newlines inside.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pointgroup/pg.hpp"
#include "pointgroup/salc.hpp"

namespace pg {

namespace {

constexpr int kDimsPerLine = 16;   // representation dimensions on one line
constexpr int kRealsPerLine = 4;   // characters on one line

// One formatted piece through the entry. Pieces are short; a longer one (a
// real of huge magnitude) is formatted into a buffer of its own size.
void put(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void put(const char* fmt, ...) {
  const salc_entries& e = salc_get_entries();
  if (!e.wrsymlis) return;
  char buf[256];
  std::va_list ap;
  va_start(ap, fmt);
  std::va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n >= 0 && std::size_t(n) < sizeof buf) {
    e.wrsymlis(std::string_view(buf, std::size_t(n)));
  } else if (n > 0) {
    pvec<char> big;
    if (newvector(big, std::size_t(n) + 1) == 1) {
      std::vsnprintf(big.data(), big.size(), fmt, ap2);
      e.wrsymlis(std::string_view(big.data(), std::size_t(n)));
    }
  }
  va_end(ap2);
}

// A real as printf's "%W.Pf" writes it (both round the exact binary value
// correctly), right-aligned in at least `width` characters; to_chars is
// several times faster than the printf family, and the file holds
// thousands of such fields.
void put_fixed(double v, int width, int prec) {
  char digits[352];
  std::size_t len = prec == 16 ? format_fixed16(v, digits) : 0;
  if (len == 0) {
    if (!std::isfinite(v)) {
      put("%*.*f", width, prec, v);
      return;
    }
    auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, prec);
    if (r.ec != std::errc()) {
      put("%*.*f", width, prec, v);
      return;
    }
    len = std::size_t(r.ptr - digits);
  }
  char buf[384];
  std::size_t pad = len < std::size_t(width) ? std::size_t(width) - len : 0;
  std::memset(buf, ' ', pad);
  std::memcpy(buf + pad, digits, len);
  const salc_entries& e = salc_get_entries();
  if (e.wrsymlis) e.wrsymlis(std::string_view(buf, pad + len));
}

// A piece without conversions, as it stands.
void put_text(std::string_view text) {
  const salc_entries& e = salc_get_entries();
  if (e.wrsymlis) e.wrsymlis(text);
}

char upper_kind(char kind) { return char(std::toupper(static_cast<unsigned char>(kind))); }

// The operations in file order: class by class, each class in ascending
// operation index. Returns their number.
int file_order(int order[kMaxOps]) {
  int n = 0;
  for (int c = 0; c < nclass; ++c)
    for (int m = 0; m < classsize[c] && n < kMaxOps; ++m) order[n++] = classmember[c][m];
  return n;
}

// count values each written by one call, `per` to a line; the last line is
// ended too, and no empty line is ever written.
template <class F>
void lines_of(int count, int per, F value) {
  for (int i = 0; i < count; ++i) {
    value(i);
    if ((i + 1) % per == 0) put_text("\n");
  }
  if (count % per != 0) put_text("\n");
}

}  // namespace

// |v| = m / 2^sh exactly (m the 53-bit significand); m 10^16 / 2^sh is
// rounded half to even in 128-bit integers, then split at the decimal point.
std::size_t format_fixed16(double v, char* out) {
  if (!std::isfinite(v) || !(std::fabs(v) < 1073741824.0)) return 0;
  constexpr std::uint64_t kScale = 10000000000000000ull;  // 10^16
  int e = 0;
  const double f = std::frexp(std::fabs(v), &e);
  const std::uint64_t m = std::uint64_t(std::ldexp(f, 53));
  const int sh = 53 - e;  // at least 23 for |v| < 2^30
  const unsigned __int128 n = static_cast<unsigned __int128>(m) * kScale;
  unsigned __int128 q = 0;
  if (m != 0 && sh < 127) {
    q = n >> sh;
    const unsigned __int128 r = n - (q << sh);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (sh - 1);
    if (r > half || (r == half && (q & 1))) ++q;
  }
  std::uint64_t whole = std::uint64_t(q / kScale);
  std::uint64_t frac = std::uint64_t(q % kScale);
  std::size_t len = 0;
  if (std::signbit(v)) out[len++] = '-';
  char rev[24];
  int nw = 0;
  do {
    rev[nw++] = char('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (nw > 0) out[len++] = rev[--nw];
  out[len++] = '.';
  for (int d = 15; d >= 0; --d) {
    out[len + std::size_t(d)] = char('0' + frac % 10);
    frac /= 10;
  }
  return len + 16;
}

int writesymlis(const Name16& name, int symmetrized) {
  if (!salc_get_entries().wrsymlis) return -1;
  std::string_view gn = name_of(name);
  if (symmetrized)
    put("Symmetrized geometry(AU) with %.*s symmetry\n", int(gn.size()), gn.data());
  else
    put_text("Unsymmetrized geometry(AU)\n");
  write_geometry();
  put("Symmetry Information for Point Group %.*s\n", int(gn.size()), gn.data());
  write_operations();
  write_irreps();
  write_chartable();
  return 1;
}

// The centres that carry a number (all but the axis markers).
void write_geometry() {
  int n = 0;
  for (int i = 0; i < ncenter; ++i)
    if (center_no[i] != 0) ++n;
  put("%5d \n", n);
  for (int i = 0; i < ncenter; ++i)
    if (center_no[i] != 0)
    {
      put("%5d ", std::abs(center_no[i]));
      put_fixed(cxyz.x[i], 24, 16);
      put_text(" ");
      put_fixed(cxyz.y[i], 24, 16);
      put_text(" ");
      put_fixed(cxyz.z[i], 24, 16);
      put_text("\n");
    }
}

void write_operations() {
  put("No of Symmetry Operations  %5d\n", nops);
  int order[kMaxOps];
  int n = file_order(order);
  for (int i = 0; i < n; ++i) {
    const symop& op = oplist[order[i]];
    write_optype(op);
    put_fixed(op.theta, 20, 16);
    put_fixed(op.phi, 20, 16);
    put_text("  ");
    Name32 text{};
    opname(text, upper_kind(op.kind), op.order, op.power);
    std::string_view nm = name_of(text);
    put("%.*s\n", int(nm.size()), nm.data());
    for (int r = 0; r < 3; ++r) {
      put_text("  ");
      for (int c = 0; c < 3; ++c) put_fixed(op.mat[3 * r + c], 20, 16);
      put_text("\n");
    }
  }
}

// Order, power and sense: E, a mirror and the inversion have power 1; the
// sense is 1 proper, -1 improper (0 for a kind that is neither).
void write_optype(const symop& op) {
  char kind = upper_kind(op.kind);
  int power = op.order == 1 || (kind == 'S' && op.order == 2) ? 1 : op.power;
  int sense = kind == 'C' ? 1 : kind == 'S' ? -1 : 0;
  put("%5d%5d%5d", op.order, power, sense);
}

void write_irreps() {
  put("No of Irreducible Representations  %5d\n", nclass);
  lines_of(nirrep, kDimsPerLine, [](int r) { put("%5.0f", chartab[r][0].real()); });
}

// One block per component row; a row after a complex row (flag 2) carries
// that row's imaginary parts under its own name with the flag 0.
void write_chartable() {
  put_text("Character Table \n");
  int order[kMaxOps];
  int n = file_order(order);
  bool after_complex = false;
  for (int r = 0; r < ncomp; ++r) {
    std::string_view rn = name_of(ndctname[r]);
    if (after_complex) {
      const cplx* prev = ndct[r - 1];
      put("%-20.*s %5d \n", int(rn.size()), rn.data(), 0);
      lines_of(n, kRealsPerLine, [&](int i) { put_fixed(prev[order[i]].imag(), 20, 16); });
      after_complex = false;
      continue;
    }
    const cplx* row = ndct[r];
    bool real_row = true;
    for (int i = 0; i < n; ++i)
      if (row[order[i]].imag() != 0) real_row = false;
    put("%-20.*s %5d \n", int(rn.size()), rn.data(), real_row ? 1 : 2);
    lines_of(n, kRealsPerLine, [&](int i) { put_fixed(row[order[i]].real(), 20, 16); });
    after_complex = !real_row;
  }
}

}  // namespace pg
