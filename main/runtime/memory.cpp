// The work-array allocator: FMALLOC, FFREE and their table (see memory.hpp).
#include "main/runtime/memory.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "main/blocks/runtime.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "start/memprim.hpp"

// Hands out blocks of one shared array of 8-byte words and books every live block in a slot table.
// MEMINIT comes first: it marks the slots free, measures the element sizes, sets up the allocator
// below and binds wkarr to its memory. FMALLOC and FMALLOX both go through take_block, which gives
// the caller a word offset into wkarr, not a pointer; FFREE finds the slot again by that same
// offset. With iopt(71) set, a guard word lies on either side of the data, checked by FFREE and
// SENTRIES. ip(5) steers traces and reports throughout.
memtab_blk memtab;
WorkArray wkarr;

namespace {

// Guard word: 3.1415929 as a 32-bit real, widened.
constexpr double kGuard = sp(3.1415929);
// Written over new real and integer blocks when iopt(70) is 1, so that a read before the first
// write shows up as an odd value.
constexpr double kFillReal = -1.0e100;
constexpr std::int32_t kFillInt = -32768;
// Bytes a block takes beyond its data: the distance byte's cell, two guard
// words and the rounding of the data to whole words.
constexpr int kExtraBytes = 32;

// Request sizes remembered by FMALLOX, with the counts granted for them.
struct FmalloxTable {
  int used = 0;
  std::array<std::int64_t, 5> request{};
  std::array<std::int64_t, 5> granted{};
};
// Holds at most five distinct sizes; MEMINIT empties it, and FFREE leaves it alone.
FmalloxTable fmallox_table;

// Levels up to 10 are cumulative. 11 and 12 are modes of their own (leak report, table at each new
// peak), so the upper bound keeps them from switching on the traces.
bool tracing(int lo) {
  const int p = kwopts.ip(5);
  return p >= lo && p <= 10;
}

// Words from a block's offset to its upper guard: the data rounded down to
// whole words, plus one.
std::int64_t guard_span(int s) { return std::int64_t(memtab.membpe(s)) * memtab.memcnt(s) / 8 + 1; }

// One guard line: "bottom" or "   top", the verb, the name in quotes, where
// the guard word lies and what it holds.
void guard_line(std::string_view which, std::string_view verb, const FixedStr<8>& name, std::int64_t at) {
  // The verb text ends with the opening quote of the name; the closing one starts the text after
  // it.
  fio::fwrite(iout.iout, "(a6,a,a8,a,i12,a,e21.15)", which, verb, name, "\": bw(", at, ") = ", wkarr(at));
}

// memoff already points past the lower guard, so that guard is at offset - 1. The upper position
// must follow the same formula as in take_block.
void slot_guard_lines(int s, std::string_view verb) {
  const std::int64_t ioff = memtab.memoff(s);
  guard_line("bottom", verb, memtab.memnam(s), ioff - 1);
  guard_line("   top", verb, memtab.memnam(s), ioff + guard_span(s));
}

// Exact comparison is right here: the guard is stored and read back as the same double, with no
// arithmetic between.
bool guards_intact(int s) {
  const std::int64_t ioff = memtab.memoff(s);
  return wkarr(ioff - 1) == kGuard && wkarr(ioff + guard_span(s)) == kGuard;
}

// A count in a free-form line: a 32-bit integer as the table holds it, the
// wider form only when it does not fit.
void count_line(std::string_view text, std::int64_t n, int itype) {
  if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
    fio::lwrite(iout.iout, text, std::int32_t(n), itype);
  else
    fio::lwrite(iout.iout, text, n, itype);
}

// Also reached for a negative count. The failed request is not yet in numbyt, so the total is the
// live bytes plus this request: 1,000,000 reals on top of 4,000,000 live bytes print as 12.0 Mb.
// The product is formed in double so that a huge count cannot overflow.
[[noreturn]] void out_of_memory(const FixedStr<8>& name, int itype, std::int64_t n) {
  const int out = iout.iout;
  GIVEUP();
  fio::lwrite(out, "  Torvex could not obtain enough memory to continue");
  fio::lwrite(out, "  with the calculation.  Often this means that too");
  fio::lwrite(out, "  many large programs were competing for the available");
  fio::lwrite(out, "  memory (swap space).  If so, you should be able to");
  fio::lwrite(out, "  restart the job later when the machine is less busy.");
  fio::lwrite(out, " ");
  const double requested = double(memtab.lentyp(itype)) * double(n) + double(memtab.numbyt);
  const float mb = static_cast<float>(requested) * 1.0e-6f;
  fio::fwrite(out, "(a,f6.1,a)", "  Total dynamic memory requested: ", mb, " Mb");
  if (kwopts.ip(5) >= 2) {
    fio::lwrite(out, " ");
    fio::lwrite(out, " no memory available for array: ", name);
    count_line(" requested words, type: ", n, itype);
    MEMINFO(1);
  }
  SPLAT();
}

[[noreturn]] void too_many_arrays() {
  GIVEUP();
  fio::lwrite(iout.iout, " attempt to use too many arrays ", kMaxArrays);
  MEMINFO(1);
  SPLAT();
}

// The common road of FMALLOC and FMALLOX; label is the trace text.
void take_block(Text name_in, int itype, std::int64_t n, int& ioff, std::string_view label) {
  const int out = iout.iout;
  const FixedStr<8> name(name_in);
  if (itype < 0 || itype > 2) {
    GIVEUP();
    fio::lwrite(out, " invalid array type in fmalloc: ", name, itype);
    SPLAT();
  }
  // Traced before the attempt, so the name is on the output even if the request fails; the second
  // trace below adds the offset.
  if (tracing(3)) fio::lwrite(out, label, name);

  // Offset 0 means failure, which is why no live block can have it and free slots can hold it.
  ioff = n < 0 ? 0 : memprim::take(itype, n);
  if (ioff == 0) out_of_memory(name, itype, n);

  const std::int64_t size = memtab.lentyp(itype);
  memtab.numarr += 1;
  // Counts data bytes only; guard words and the allocator's own overhead are left out. FFREE
  // subtracts the same product.
  memtab.numbyt += size * n;
  const bool new_peak = memtab.numbyt > memtab.maxbyt;
  if (new_peak) memtab.maxbyt = memtab.numbyt;
  if (memtab.numarr > memtab.maxarr) memtab.maxarr = memtab.numarr;

  // The first free slot (count -1) in slot order.
  const int s = int(std::find(memtab.memcnt.begin(), memtab.memcnt.end(), -1) - memtab.memcnt.begin()) + 1;
  // With no free slot the search stops at the end of the table, which gives kMaxArrays + 1.
  if (s > kMaxArrays) too_many_arrays();

  const int iguard = kwopts.iopt(71);
  if (iguard != 0) {
    // The lower guard takes the first word of the block, so the caller's data start one word
    // later; FFREE steps back by the same word before returning the block.
    ioff += 1;
    // Three 4-byte integers take 12 bytes: 12 / 8 + 1 = 2, so they lie in words ioff and ioff + 1
    // and the guard in ioff + 2. Two reals give 3: the data end at ioff + 1 and word ioff + 2
    // stays between them and the guard.
    const std::int64_t m = size * n / 8 + 1;
    wkarr(ioff - 1) = kGuard;
    wkarr(ioff + m) = kGuard;
    if (tracing(5)) {
      guard_line("bottom", " sentry set for \"", name, ioff - 1);
      guard_line("   top", " sentry set for \"", name, ioff + m);
    }
  }

  memtab.membpe(s) = std::int32_t(size);
  // A count of 0 is a live block too; only -1 marks a free slot.
  memtab.memcnt(s) = n;
  memtab.memoff(s) = ioff;
  memtab.memnam(s) = name;
  memtab.memgrd(s) = iguard;

  if (tracing(3)) fio::lwrite(out, label, name, ioff);
  if (tracing(4) || (kwopts.ip(5) == 12 && new_peak)) MEMINFO(1);

  // Character blocks (type 0) are not filled.
  if (kwopts.iopt(70) == 1) {
    if (itype == 2)
      FZREAL(wkarr.real(ioff), n, kFillReal);
    else if (itype == 1)
      FZINT(wkarr.ints(ioff), n, kFillInt);
  }
}

// One row of the block table.
void table_row(std::int64_t slot, std::string_view name, std::int64_t bpe, std::int64_t count, std::int64_t bytes,
               std::int64_t first, std::int64_t last) {
  fio::fwrite(iout.iout, "(2x,i4,2x,a8,4x,i2,2x,i10,2x,i12,2x,i12,2x,i12)", slot, name, bpe, count, bytes, first, last);
}

}  // namespace

void MEMINIT() {
  for (int s = 1; s <= kMaxArrays; ++s) {
    memtab.membpe(s) = 0;
    memtab.memcnt(s) = -1;
    memtab.memoff(s) = 0;
    memtab.memnam(s) = "";
    memtab.memgrd(s) = 0;
  }
  memtab.maxbyt = 0;
  memtab.maxarr = 0;
  memtab.numarr = 0;
  memtab.numbyt = 0;

  // Element sizes from the distance between two consecutive elements.
  const char c[2] = {};
  const std::int32_t i[2] = {};
  const double r[2] = {};
  memtab.lentyp(0) = std::int32_t(reinterpret_cast<const char*>(&c[1]) - reinterpret_cast<const char*>(&c[0]));
  memtab.lentyp(1) = std::int32_t(reinterpret_cast<const char*>(&i[1]) - reinterpret_cast<const char*>(&i[0]));
  memtab.lentyp(2) = std::int32_t(reinterpret_cast<const char*>(&r[1]) - reinterpret_cast<const char*>(&r[0]));

  const int sizes[3] = {memtab.lentyp(0), memtab.lentyp(1), memtab.lentyp(2)};
  // Must precede the bind below, which takes the origin and word count from the allocator.
  memprim::setup(sizes, 8, kExtraBytes);
  wkarr.bind(memprim::origin(), memprim::words());
  fmallox_table = FmalloxTable{};
}

void FMALLOC(Text name, int itype, std::int64_t n, int& ioff) { take_block(name, itype, n, ioff, " fmalloc "); }

// Looks the size up among those seen before and reuses the count granted then; a new size is
// granted as asked and remembered. A sixth distinct size goes to DIE.
void FMALLOX(Text name, int itype, std::int64_t n, int& ioff) {
  // Tested before the size is remembered or memory is taken.
  if (memtab.numarr >= kMaxArrays) too_many_arrays();
  FmalloxTable& t = fmallox_table;
  std::int64_t count = -1;
  for (int k = 0; k < t.used; ++k)
    if (t.request[k] == n) count = t.granted[k];
  if (count < 0 && t.used == int(t.request.size())) DIE("confusion in fmallox - hang the programmer");
  if (count < 0) {
    count = n;
    t.request[t.used] = n;
    t.granted[t.used] = count;
    ++t.used;
  }
  take_block(name, itype, count, ioff, " fmallox ");
}

void FFREE(int& ioff) {
  const int out = iout.iout;
  if (tracing(3)) fio::lwrite(out, " ffree ", ioff);

  // The slot holding this offset; free slots hold 0, which is never looked for.
  const int s = ioff == 0 ? kMaxArrays + 1
                          : int(std::find(memtab.memoff.begin(), memtab.memoff.end(), ioff) - memtab.memoff.begin()) + 1;
  if (s > kMaxArrays) {
    GIVEUP();
    fio::lwrite(out, " error in ffree: array not found");
    fio::lwrite(out, " offset ", ioff);
    MEMINFO(1);
    SPLAT();
  }
  if (tracing(3)) fio::lwrite(out, " ffree ", memtab.memnam(s), ioff);

  memtab.numarr -= 1;
  memtab.numbyt -= memtab.memcnt(s) * memtab.membpe(s);

  // The block's own guard setting decides, not the current one.
  int block = ioff;
  const int iguard = memtab.memgrd(s);
  if (iguard != 0) {
    if (guards_intact(s)) {
      if (tracing(5)) slot_guard_lines(s, " sentry for \"");
    } else {
      // A positive guard setting makes a damaged guard end the run; a negative one only reports
      // it, and the block is still freed.
      if (iguard > 0) GIVEUP();
      SENTRIES();
      MEMINFO(1);
      if (iguard > 0) SPLAT();
    }
    // Back to the offset the allocator gave out: if it returned 101, the caller held 102 and 101
    // is handed back.
    block = ioff - 1;
  }

  memtab.membpe(s) = 0;
  memtab.memoff(s) = 0;
  memtab.memnam(s) = "";
  memtab.memcnt(s) = -1;
  memtab.memgrd(s) = 0;
  if (!memprim::give(block)) {
    // The cell before the block's first element was overwritten: the block
    // cannot be found again.
    GIVEUP();
    fio::lwrite(out, " error in ffree: memory before array overwritten");
    fio::lwrite(out, " offset ", ioff);
    MEMINFO(1);
    SPLAT();
  }
  // Overwrites only the caller's variable; other copies of the offset keep the old number.
  ioff = kFreedOffset;

  if (tracing(4)) MEMINFO(1);
}

// Prints the guards that no longer hold their value, or those of every guarded block at trace
// levels 5 to 10. Blocks taken without guards are skipped.
void SENTRIES() {
  const bool all = tracing(5);
  bool printed = false;
  for (int s = 1; s <= kMaxArrays; ++s) {
    if (memtab.memcnt(s) < 0 || memtab.memgrd(s) == 0) continue;
    if (all || !guards_intact(s)) {
      slot_guard_lines(s, " sentry for \"");
      printed = true;
    }
  }
  if (printed) {
    fio::fwrite(iout.iout, "(35x,a,e21.15)", "... should be ", kGuard);
    MEMINFO(1);
  }
}

// Level 0 prints the totals, 1 adds the table of live blocks, 2 the heap section.
void MEMINFO(int level) {
  const int out = iout.iout;
  // In this mode nothing is printed when no array is live; otherwise the warning comes first and
  // the usual statistics follow.
  if (kwopts.ip(5) == 11) {
    if (memtab.numarr == 0) return;
    fio::lwrite(out, " ");
    if (kwopts.ip(2) != 0) fio::lwrite(ioerr.ioerr, " WARNING: MEMORY LEAK DETECTED ");
    fio::lwrite(out, " WARNING: MEMORY LEAK DETECTED ");
    fio::lwrite(out, " please report this bug!");
  }

  fio::lwrite(out);
  fio::lwrite(out, " dynamic memory statistics:    current    maximum");
  fio::lwrite(out, " --------------------------    -------    -------");
  fio::fwrite(out, "(1x,a27,2i11)", " number of arrays          ", memtab.numarr, memtab.maxarr);
  fio::fwrite(out, "(1x,a27,2i11)", " size in 8 byte words      ", memtab.numbyt / 8, memtab.maxbyt / 8);
  fio::fwrite(out, "(1x,a27,2i11)", " size in bytes             ", memtab.numbyt, memtab.maxbyt);
  fio::fwrite(out, "(1x,a,i1,a,i1,a,i1)", " using real*", memtab.lentyp(2), ", integer*", memtab.lentyp(1),
              ", and character*", memtab.lentyp(0));

  if (memtab.numarr > 0 && level >= 1) {
    fio::lwrite(out);
    fio::fwrite(out, "(5x,a,2x,a,5x,a,7x,a,9x,a,8x,a,8x,a)", "#", "array", "type", "words", "bytes", "offset", " end");
    fio::fwrite(out, "(5x,a,2x,a,5x,a,7x,a,9x,a,8x,a,8x,a)", "-", "-----", "----", "-----", "-----", "------",
                "------");
    // Live slots in order of increasing offset (offsets of live blocks are distinct).
    std::array<std::int16_t, kMaxArrays> order;
    int nlive = 0;
    for (int s = 1; s <= kMaxArrays; ++s)
      if (memtab.memoff(s) != 0) order[nlive++] = std::int16_t(s);
    std::sort(order.begin(), order.begin() + nlive,
              [](int a, int b) { return memtab.memoff(a) < memtab.memoff(b); });
    std::int64_t prev_end = 0;
    for (int k = 0; k < nlive; ++k) {
      const int s = order[k];
      const std::int64_t off = memtab.memoff(s);
      const std::int64_t bytes = memtab.memcnt(s) * memtab.membpe(s);
      // Last whole word of the data; a partly filled word after it is not counted.
      const std::int64_t end = off + bytes / 8 - 1;
      // Four words are the 32 bytes of kExtraBytes, the normal overhead between neighbours. With a
      // previous end of 20, a block at 25 leaves 4 words and no row; one at 26 leaves 5 and gives
      // an UNUSED row of 40 bytes, words 21 to 25.
      if (k > 0 && off - (prev_end + 1) > 4) {
        const std::int64_t gap = off - (prev_end + 1);
        table_row(0, "  UNUSED", 0, gap, gap * 8, prev_end + 1, off - 1);
      }
      table_row(s, memtab.memnam(s), memtab.membpe(s), memtab.memcnt(s), bytes, off, end);
      prev_end = end;
    }
  }

  if (level >= 2) {
    // The allocator gathers no heap statistics.
    fio::write_record(out, "");
    fio::write_record(out, "malloc internals:");
    for (std::string_view label : {" heap size (bytes)         ", " heap size (words)         ",
                                   " bytes used                ", " chunks used               ",
                                   " bytes free                ", " chunks free               ",
                                   " pointers in cache         ", " minimum fragment size     ",
                                   " maximum fragment size     ", " calls to malloc           ",
                                   " calls to free             "})
      fio::fwrite(out, "(1x,a27,i11)", label, 0);
  }
}

// A count of zero or less leaves the array untouched; the same holds for FZREAL.
void FZINT(std::int32_t* ia, std::int64_t n, std::int32_t ival) {
  if (n > 0) std::fill_n(ia, n, ival);
}

void FZREAL(double* a, std::int64_t n, double val) {
  if (n > 0) std::fill_n(a, n, val);
}
