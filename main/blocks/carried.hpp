// Job-state records that neither program interprets (only HFREAD, which has
// no caller, reads entries 188 and 189): they are kept at the sizes the other
// programs of the suite expect and passed on unchanged. Each block is named
// carNNN after its state-file entry.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// File-layout sizes: the lengths the state file gives the carried tables of
// no stated meaning. They belong to the file format, not to the program
// limits, whatever their value; a table whose meaning is known (one entry per
// basis function) takes its limit instead.
namespace carlay {
inline constexpr int short_table = 150;
inline constexpr int short_square = short_table * short_table;  // 22500
inline constexpr int mid_table = 200;
inline constexpr int kilo_table = 1000;
inline constexpr int long_table = 5000;
}  // namespace carlay

struct car31_blk { FArray<double, 4> r; };
extern car31_blk car31;
struct car32_blk { FArray<std::int32_t, 20> i; double r; };
extern car32_blk car32;
struct car34_blk { std::int32_t i; };  // cleared at the start of the setup
extern car34_blk car34;
struct car42_blk { FArray<double, 8> r; };
extern car42_blk car42;
struct car43_blk { FArray<double, carlay::short_table> r1, r2; FArray<double, 500> r3; double r4; };
extern car43_blk car43;
struct car44_blk { FArray<double, 2> r; };
extern car44_blk car44;
struct car46_blk { FArray<double, plimit::nfmx> r; };  // one real per basis function
extern car46_blk car46;
struct car56_blk { std::int32_t i; };
extern car56_blk car56;
struct car79_blk { FArray<double, 600> r1; double r2; };
extern car79_blk car79;
struct car80_blk { FArray<std::int32_t, 2> i1; FArray<std::int32_t, carlay::mid_table> i2; };
extern car80_blk car80;
struct car92_blk { FArray<std::int32_t, 4> i; };
extern car92_blk car92;
struct car109_blk { double r; };  // cleared at the start of the setup
extern car109_blk car109;
struct car152_blk { std::int32_t i; };
extern car152_blk car152;
// Orbital energies, one per basis function, and four energies (read by
// HFREAD).
struct car188_blk { FArray<double, plimit::nfmx> r1; FArray<double, 4> r2; };
extern car188_blk car188;
struct car189_blk { FArray<std::int32_t, 8> i; };
extern car189_blk car189;
struct car191_blk {
  FArray<std::int32_t, carlay::long_table> i1;
  FArray<std::int32_t, carlay::short_table> i2;
  FArray<std::int32_t, 37200> i3;
  FArray<std::int32_t, carlay::short_table> i4, i5;
};
extern car191_blk car191;
struct car192_blk { std::int32_t i; };
extern car192_blk car192;
struct car194_blk { std::int32_t i1; FArray<std::int32_t, carlay::mid_table> i2; FArray<std::int32_t, 2> i3; };
extern car194_blk car194;
struct car196_blk { FArray<std::int32_t, carlay::short_table> i; };
extern car196_blk car196;
struct car197_blk {
  FArray<std::int32_t, 2> i1;
  FArray<std::int32_t, carlay::short_table> i2;
  FArray<std::int32_t, carlay::short_square> i3, i4;
  FArray<std::int32_t, 2> i5;
  FArray<std::int32_t, carlay::short_table> i6, i7;
};
extern car197_blk car197;
struct car198_blk { std::int32_t i; };
extern car198_blk car198;
struct car200_blk { FArray<std::int32_t, 300> i1, i2; };
extern car200_blk car200;
struct car201_blk { std::int32_t i; };
extern car201_blk car201;
struct car202_blk { FArray<std::int32_t, carlay::short_table> i1; FArray<std::int32_t, 1001> i2; };
extern car202_blk car202;
struct car204_blk {
  std::int32_t i1;
  FArray<std::int32_t, carlay::kilo_table> i2;
  FArray<std::int32_t, 20> i3, i4, i5;
  FArray<std::int32_t, carlay::short_table> i6;
  FArray<std::int32_t, carlay::kilo_table> i7;
};
extern car204_blk car204;
