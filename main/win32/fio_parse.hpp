// Parsed Fortran formats, shared by the formatter
// (fio_format.cpp) and the formatted reader (fio_read.cpp). Internal to the
// file layer.
//
// A format is compiled once into a flat list of operations; groups
// become a GroupBegin/GroupEnd pair that point at each other, so the
// executors need only a small stack of repeat counters. Parsed formats are
// cached per thread, keyed by the text of the format.
//
// A malformed format is a programming error, not a data error: it
// ends the run at once with a message naming the format and the
// position of the fault on standard error, and abort().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fio::detail {

enum class Op : std::uint8_t {
  I, F, E, ES, D, G, L, A,   // data edit descriptors
  X, T, TL, TR,              // positioning
  Slash, Colon,              // record end, conditional stop
  SignS, SignSP, SignSS,     // sign control
  BN, BZ,                    // blank interpretation (input only)
  Scale,                     // kP
  Lit,                       // quoted literal
  GroupBegin, GroupEnd,
  End                        // the outermost right parenthesis
};

struct FmtOp {
  Op op = Op::End;
  bool has_w = false;    // A: width given; others: always true when w is read
  std::int32_t rep = 1;  // repeat count (data descriptors, '/', groups)
  std::int32_t w = 0;    // field width (0 allowed for I, F, G, L)
  std::int32_t d = -1;   // digits after the point; -1: not given
  std::int32_t e = -1;   // exponent digits (Ew.dEe); -1: not given
  std::int32_t m = -1;   // minimum digits (Iw.m); -1: not given
  std::int32_t n = 0;    // X/T/TL/TR count, scale factor, literal offset,
                         // index of the matching group bracket
  std::int32_t len = 0;  // literal length
};

struct Program {
  std::vector<FmtOp> ops;  // ends with Op::End
  std::string lits;        // texts of the literals
  std::int32_t revert = 0; // where format reversion resumes
  int depth = 0;           // deepest group nesting
  std::string layout;        // the format (for messages)

  std::string_view literal(const FmtOp& o) const {
    return std::string_view(lits).substr(static_cast<std::size_t>(o.n), static_cast<std::size_t>(o.len));
  }
};

// The compiled form of layout; parsed on first use and cached. Aborts on a
// malformed format.
const Program& compiled(std::string_view layout);

// Ends the run for a format that cannot be used (a programming error).
[[noreturn]] void format_misuse(const Program& p, std::string_view what);

inline constexpr int kMaxDepth = 32;  // group nesting limit

}  // namespace fio::detail
