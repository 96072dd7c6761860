// Memory primitives below the work-array allocator: one reserved arena with a
// best-fit free list (see memprim.hpp).
#include "start/memprim.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MEMPRIM_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MEMPRIM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define MEMPRIM_POISON(p, n) ((void)(p), (void)(n))
#define MEMPRIM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace memprim {
namespace {

// Blocks start on 16-byte boundaries and their lengths are rounded to 16.
constexpr std::uint64_t kAlign = 16;
// Largest reservation tried first; smaller ones follow when the system
// refuses. 16 GiB is about what 32-bit offsets in 8-byte words can reach.
constexpr std::uint64_t kMaxReserve = std::uint64_t(1) << 34;
constexpr std::uint64_t kMinReserve = std::uint64_t(1) << 26;
// Freed blocks of at least this size give their pages back to the system.
constexpr std::uint64_t kReturnBytes = std::uint64_t(256) << 10;

struct Arena {
  char* base = nullptr;
  std::uint64_t reserved = 0;
  std::uint64_t usable = 0;
  std::uint64_t top = 0;  // everything from here up is free and untouched or returned
  std::uint64_t page = 4096;
  bool tried = false;
  // Free ranges below top, never adjacent to each other or to top.
  std::map<std::uint64_t, std::uint64_t> holes;                 // start -> length
  std::set<std::pair<std::uint64_t, std::uint64_t>> by_length;  // (length, start)
  std::unordered_map<std::uint64_t, std::uint64_t> live;        // start -> length
  std::uint64_t live_bytes = 0;
  int size[3] = {1, 4, 8};
  int unit = 8;
  int extra = 32;
};

Arena& arena() {
  static Arena a;
  return a;
}

std::uint64_t round_up(std::uint64_t x, std::uint64_t a) { return (x + a - 1) / a * a; }
std::uint64_t round_down(std::uint64_t x, std::uint64_t a) { return x / a * a; }

void reserve(Arena& a) {
  if (a.tried) return;
  a.tried = true;
  long pg = sysconf(_SC_PAGESIZE);
  if (pg > 0) a.page = std::uint64_t(pg);
  for (std::uint64_t len = kMaxReserve; len >= kMinReserve; len /= 2) {
    void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) continue;
    a.base = static_cast<char*>(p);
    a.reserved = len;
    break;
  }
  if (!a.base) return;
  // Every offset (and the guard word after a block's data) must stay a
  // positive 32-bit integer: keep the blocks below (2^31 - 3) words.
  const std::uint64_t reach = (std::uint64_t(std::numeric_limits<std::int32_t>::max()) - 2) * 8;
  a.usable = round_down(a.reserved < reach ? a.reserved : reach, kAlign);
}

void add_hole(Arena& a, std::uint64_t start, std::uint64_t len) {
  a.holes.emplace(start, len);
  a.by_length.emplace(len, start);
}

void drop_hole(Arena& a, std::map<std::uint64_t, std::uint64_t>::iterator it) {
  a.by_length.erase({it->second, it->first});
  a.holes.erase(it);
}

// Gives the whole pages of [lo, hi) back to the system; their contents are lost.
void return_pages(Arena& a, std::uint64_t lo, std::uint64_t hi) {
  lo = round_up(lo, a.page);
  hi = round_down(hi, a.page);
  if (hi > lo) madvise(a.base + lo, hi - lo, MADV_DONTNEED);
}

// Makes [start, start + len) free, merging it with free neighbours.
void release(Arena& a, std::uint64_t start, std::uint64_t len) {
  MEMPRIM_POISON(a.base + start, len);
  std::uint64_t lo = start, hi = start + len;
  auto next = a.holes.lower_bound(start);
  if (next != a.holes.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == lo) {
      lo = prev->first;
      drop_hole(a, prev);
    }
  }
  if (next != a.holes.end() && next->first == hi) {
    hi = next->first + next->second;
    drop_hole(a, next);
  }
  // Pages the freed block touched that are now wholly free: the free range
  // [lo, hi) clipped to the block's pages. Above the top nothing is live.
  const bool at_top = hi == a.top;
  if (len >= kReturnBytes) {
    const std::uint64_t plo = round_down(start, a.page), phi = round_up(start + len, a.page);
    return_pages(a, lo > plo ? lo : plo, at_top || hi > phi ? phi : hi);
  }
  if (at_top)
    a.top = lo;  // the free range reaches the top: the arena shrinks instead
  else
    add_hole(a, lo, hi - lo);
}

}  // namespace

void setup(const int sizes[3], int unit, int extra) {
  Arena& a = arena();
  for (int i = 0; i < 3; ++i) a.size[i] = sizes[i];
  a.unit = unit;
  a.extra = extra;
  reserve(a);
}

double* origin() {
  Arena& a = arena();
  reserve(a);
  return reinterpret_cast<double*>(a.base);
}

std::int64_t words() {
  Arena& a = arena();
  reserve(a);
  return std::int64_t(a.reserved / 8);
}

std::int32_t take(int itype, std::int64_t n) {
  Arena& a = arena();
  reserve(a);
  if (!a.base || itype < 0 || itype > 2 || n < 0) return 0;
  const std::uint64_t size = std::uint64_t(a.size[itype]);
  const std::uint64_t extra = std::uint64_t(a.extra);
  if (extra > a.usable || std::uint64_t(n) > (a.usable - extra) / size) return 0;
  const std::uint64_t bytes = std::uint64_t(n) * size + extra;
  const std::uint64_t len = round_up(bytes, kAlign);

  std::uint64_t start;
  auto fit = a.by_length.lower_bound({len, 0});
  if (fit != a.by_length.end()) {
    const std::uint64_t hlen = fit->first;
    start = fit->second;
    a.by_length.erase(fit);
    a.holes.erase(start);
    if (hlen > len) add_hole(a, start + len, hlen - len);
  } else {
    if (len > a.usable - a.top) return 0;
    start = a.top;
    a.top += len;
  }
  a.live.emplace(start, len);
  a.live_bytes += len;
  MEMPRIM_POISON(a.base + start, len);
  MEMPRIM_UNPOISON(a.base + start, bytes);

  // Offset of the block: its distance from the origin in units, plus 2; the
  // byte before that offset's element records how far the element lies from
  // the block's start.
  const std::int64_t ioff = std::int64_t(start) / a.unit + 2;
  char* element = a.base + std::int64_t(a.unit) * (ioff - 1);
  element[-1] = static_cast<char>(element - (a.base + start));
  return static_cast<std::int32_t>(ioff);
}

bool give(std::int32_t ioff) {
  Arena& a = arena();
  if (!a.base) return false;
  const std::int64_t eb = std::int64_t(a.unit) * (std::int64_t(ioff) - 1);
  if (eb < 1 || std::uint64_t(eb) > a.top) return false;
  const int dist = static_cast<unsigned char>(a.base[eb - 1]);
  if (dist < 1 || dist > 15 || dist > eb) return false;
  const std::uint64_t start = std::uint64_t(eb - dist);
  auto it = a.live.find(start);
  if (it == a.live.end() || std::int64_t(start) / a.unit + 2 != ioff) return false;
  const std::uint64_t len = it->second;
  a.live.erase(it);
  a.live_bytes -= len;
  release(a, start, len);
  return true;
}

Usage usage() {
  Arena& a = arena();
  reserve(a);
  Usage u;
  u.reserved = a.reserved;
  u.usable = a.usable;
  u.top = a.top;
  u.live_bytes = a.live_bytes;
  u.live_blocks = a.live.size();
  u.holes = a.holes.size();
  for (const auto& h : a.holes) u.hole_bytes += h.second;
  return u;
}

}  // namespace memprim
