// Job-state records that neither program interprets: they are kept at the
// sizes the other programs of the suite expect and passed on unchanged. Each
// block is named carNNN after its state-file entry.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

struct car31_blk { FArray<double, 4> r; };
extern car31_blk car31;
struct car32_blk { FArray<std::int32_t, 20> i; double r; };
extern car32_blk car32;
struct car34_blk { std::int32_t i; };  // cleared at the start of the setup
extern car34_blk car34;
struct car42_blk { FArray<double, 8> r; };
extern car42_blk car42;
struct car43_blk { FArray<double, 150> r1, r2; FArray<double, 500> r3; double r4; };
extern car43_blk car43;
struct car44_blk { FArray<double, 2> r; };
extern car44_blk car44;
struct car46_blk { FArray<double, 5000> r; };  // one real per basis function
extern car46_blk car46;
struct car56_blk { std::int32_t i; };
extern car56_blk car56;
struct car79_blk { FArray<double, 600> r1; double r2; };
extern car79_blk car79;
struct car80_blk { FArray<std::int32_t, 2> i1; FArray<std::int32_t, 200> i2; };
extern car80_blk car80;
struct car92_blk { FArray<std::int32_t, 4> i; };
extern car92_blk car92;
struct car109_blk { double r; };  // cleared at the start of the setup
extern car109_blk car109;
struct car152_blk { std::int32_t i; };
extern car152_blk car152;
struct car188_blk { FArray<double, 5000> r1; FArray<double, 4> r2; };
extern car188_blk car188;
struct car189_blk { FArray<std::int32_t, 8> i; };
extern car189_blk car189;
struct car191_blk {
  FArray<std::int32_t, 5000> i1;
  FArray<std::int32_t, 150> i2;
  FArray<std::int32_t, 37200> i3;
  FArray<std::int32_t, 150> i4, i5;
};
extern car191_blk car191;
struct car192_blk { std::int32_t i; };
extern car192_blk car192;
struct car194_blk { std::int32_t i1; FArray<std::int32_t, 200> i2; FArray<std::int32_t, 2> i3; };
extern car194_blk car194;
struct car196_blk { FArray<std::int32_t, 150> i; };
extern car196_blk car196;
struct car197_blk {
  FArray<std::int32_t, 2> i1;
  FArray<std::int32_t, 150> i2;
  FArray<std::int32_t, 22500> i3, i4;
  FArray<std::int32_t, 2> i5;
  FArray<std::int32_t, 150> i6, i7;
};
extern car197_blk car197;
struct car198_blk { std::int32_t i; };
extern car198_blk car198;
struct car200_blk { FArray<std::int32_t, 300> i1, i2; };
extern car200_blk car200;
struct car201_blk { std::int32_t i; };
extern car201_blk car201;
struct car202_blk { FArray<std::int32_t, 150> i1; FArray<std::int32_t, 1001> i2; };
extern car202_blk car202;
struct car204_blk {
  std::int32_t i1;
  FArray<std::int32_t, 1000> i2;
  FArray<std::int32_t, 20> i3, i4, i5;
  FArray<std::int32_t, 150> i6;
  FArray<std::int32_t, 1000> i7;
};
extern car204_blk car204;
