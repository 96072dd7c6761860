// The work-array allocator: named blocks of characters, 32-bit integers or
// 64-bit reals, addressed by offsets into the work array `wkarr`.
//
//   int ioff;
//   FMALLOC("overlap", 2, std::int64_t(nfb) * nfb, ioff);
//   View2<double> s = wkarr.rview2(ioff, nfb, nfb);
//   ...
//   FFREE(ioff);
//
// Offsets count 8-byte words from the origin of the work array; the integer
// and character views of a block address the same bytes as its real view
// (integer element 2*ioff-1, character position 8*ioff-7).
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Slots of the allocator's table: the most blocks live at one time.
inline constexpr int kMaxArrays = 1000;
// The offset FFREE leaves behind, so that a stale offset is obvious.
inline constexpr int kFreedOffset = -16777216;

// The allocator's table and totals.
struct memtab_blk {
  FArray<std::int32_t, kMaxArrays> membpe;   // bytes per element; 0 when free
  FArray<std::int64_t, kMaxArrays> memcnt;   // element count; -1 when free
  FArray<std::int32_t, kMaxArrays> memoff;   // offset of element 1; 0 when free
  FArray<FixedStr<8>, kMaxArrays> memnam;    // name; blanks when free
  FArray<std::int32_t, kMaxArrays> memgrd;   // iopt(71) the block was taken under
  std::int64_t maxbyt = 0;                   // peak bytes
  std::int64_t maxarr = 0;                   // peak number of arrays
  std::int64_t numarr = 0;                   // arrays now
  std::int64_t numbyt = 0;                   // bytes now
  FArrayLB<std::int32_t, 0, 2> lentyp{};     // element sizes: characters, integers, reals
};
extern memtab_blk memtab;

// The work array: the origin of every block. Element k lies 8*(k-1) bytes
// after the origin.
class WorkArray {
 public:
  // Element k of the real view.
  double& operator()(std::int64_t k) const {
    VYR_BOUNDS("wkarr", k, 1LL, words_);
    return base_[k - 1];
  }
  // Address of real element ioff.
  double* real(std::int64_t ioff) const {
    VYR_BOUNDS("wkarr", ioff, 1LL, words_);
    return base_ + (ioff - 1);
  }
  // Address of integer element 2*ioff-1 of the integer view: the same byte.
  std::int32_t* ints(std::int64_t ioff) const { return reinterpret_cast<std::int32_t*>(real(ioff)); }
  // Address of character position 8*ioff-7 of the character view.
  char* chars(std::int64_t ioff) const { return reinterpret_cast<char*>(real(ioff)); }

  // A block of n reals or integers at offset ioff, and column-major matrices
  // with leading dimension ld.
  View1<double> rview(std::int64_t ioff, std::int64_t n) const {
    check_span(ioff, n * 8);
    return {real(ioff), n};
  }
  View1<std::int32_t> iview(std::int64_t ioff, std::int64_t n) const {
    check_span(ioff, n * 4);
    return {ints(ioff), n};
  }
  View2<double> rview2(std::int64_t ioff, std::int64_t ld, std::int64_t ncol) const {
    check_span(ioff, ld * ncol * 8);
    return {real(ioff), ld, ncol};
  }
  View2<std::int32_t> iview2(std::int64_t ioff, std::int64_t ld, std::int64_t ncol) const {
    check_span(ioff, ld * ncol * 4);
    return {ints(ioff), ld, ncol};
  }

  // Set by MEMINIT: the origin and the number of words behind it.
  void bind(double* origin, std::int64_t words) { base_ = origin; words_ = words; }
  double* origin() const { return base_; }
  std::int64_t words() const { return words_; }

 private:
  void check_span([[maybe_unused]] std::int64_t ioff, [[maybe_unused]] std::int64_t bytes) const {
    VYR_BOUNDS("wkarr", ioff, 1LL, words_);
    VYR_BOUNDS("wkarr", ioff + (bytes + 7) / 8 - 1, ioff - 1, words_);
  }
  double* base_ = nullptr;
  std::int64_t words_ = 0;
};
extern WorkArray wkarr;

// Empties the table and the totals and sets up the memory layer; called once
// by each main routine before any block is taken.
void MEMINIT();
// Takes a block of n elements of type itype (0 characters, 1 32-bit integers,
// 2 64-bit reals) under an 8-character name; ioff is the offset of element 1.
// Never returns on failure (no memory, a negative n, 1000 blocks live).
void FMALLOC(Text name, int itype, std::int64_t n, int& ioff);
// FMALLOC that refuses up front when 1000 blocks are live and remembers the
// count granted for each of at most five request sizes.
void FMALLOX(Text name, int itype, std::int64_t n, int& ioff);
// Gives back the block at ioff and sets ioff to kFreedOffset. An offset that
// no live block holds is fatal.
void FFREE(int& ioff);
// Prints the statistics; level 1 or more adds the table of live blocks.
void MEMINFO(int level);
// Checks the guard words of all live guarded blocks and prints the damaged
// ones (all of them at trace levels).
void SENTRIES();
// Sets n 32-bit integers (reals) to one value; n <= 0 does nothing.
void FZINT(std::int32_t* ia, std::int64_t n, std::int32_t ival);
void FZREAL(double* a, std::int64_t n, double val);
