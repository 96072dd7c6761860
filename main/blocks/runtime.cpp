// The job-state blocks of the runtime services, zero at start; the keyword
// defaults are set by the input's default routine.
#include "main/blocks/runtime.hpp"

ioerr_blk ioerr{};
iout_blk iout{};
cputot_blk cputot{};
kwopts_blk kwopts{};
