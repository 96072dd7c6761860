// Job-state blocks of the runtime services: units, CPU totals, the indexed
// settings.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// The log unit (0).
struct ioerr_blk {
  std::int32_t ioerr;
};
extern ioerr_blk ioerr;

// The output unit and its copy (6); the keyword iout1 overwrites iout.
struct iout_blk {
  std::int32_t iout;
  std::int32_t iout2;
};
extern iout_blk iout;

// The job's accumulated CPU seconds, user and user+sys.
struct cputot_blk {
  FArray<double, 2> cputot;
};
extern cputot_blk cputot;

// The indexed &gen families: opt (reals), iopt (integers), ip (print levels).
struct kwopts_blk {
  FArray<double, 500> opt;
  FArray<std::int32_t, 500> iopt;
  FArray<std::int32_t, 500> ip;
};
extern kwopts_blk kwopts;
