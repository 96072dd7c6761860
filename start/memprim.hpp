// Memory primitives below the work-array allocator.
//
// All blocks of the work array live in one reserved address range, the arena.
// Its base is the origin of the work array: a block's offset counts 8-byte
// words from there, exactly as if element 1 of `wkarr` sat at the base.
//
// A block taken for n elements of a type is n * size + extra bytes long. The
// offset handed out is trunc((block address - origin) / unit) + 2, and the
// byte just before that offset's element holds the distance in bytes from the
// block's start to the element (8: blocks start on 16-byte boundaries), so a
// block is found again from its offset alone.
//
// The arena is reserved once (as large as the machine allows, at most what
// 32-bit offsets can reach) and managed by a best-fit free list; the pages of
// large freed blocks are given back to the system at once.
#pragma once

#include <cstdint>

namespace memprim {

// Tells the layer the element sizes of the three block types (characters,
// integers, reals), the unit of offsets (8 bytes) and the bytes added to every
// block (32). Reserves the arena on first use; blocks already taken stay.
void setup(const int sizes[3], int unit, int extra);

// The origin of all offsets; nullptr when no arena could be reserved.
double* origin();
// Words of the arena, counted from the origin.
std::int64_t words();

// Takes a block for n elements of type itype (0, 1, 2) and returns its
// offset; 0 when there is no memory for it (also for n < 0, a type outside
// 0..2, or a size beyond the arena).
std::int32_t take(int itype, std::int64_t n);

// Gives back the block whose offset take returned. False, with nothing
// changed, when the offset leads to no live block (its distance byte was
// overwritten, or it was never taken).
bool give(std::int32_t ioff);

// A snapshot of the arena, for the allocator's tests and benchmarks.
struct Usage {
  std::uint64_t reserved = 0;    // bytes mapped
  std::uint64_t usable = 0;      // bytes blocks may occupy
  std::uint64_t top = 0;         // bytes from the origin up to the highest live block's end
  std::uint64_t live_bytes = 0;  // bytes of live blocks (after rounding)
  std::uint64_t live_blocks = 0;
  std::uint64_t holes = 0;       // free ranges below top
  std::uint64_t hole_bytes = 0;
};
Usage usage();

}  // namespace memprim
