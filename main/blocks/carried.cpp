// Definitions of the job-state blocks declared in blocks/carried.hpp: zero at
// program start, texts blank.
#include "main/blocks/carried.hpp"

car31_blk car31;
car32_blk car32;
car34_blk car34;
car42_blk car42;
car43_blk car43;
car44_blk car44;
car46_blk car46;
car56_blk car56;
car79_blk car79;
car80_blk car80;
car92_blk car92;
car109_blk car109;
car152_blk car152;
car188_blk car188;
car189_blk car189;
car191_blk car191;
car192_blk car192;
car194_blk car194;
car196_blk car196;
car197_blk car197;
car198_blk car198;
car200_blk car200;
car201_blk car201;
car202_blk car202;
car204_blk car204;
