// Definitions of the job-state blocks declared in blocks/optcoord.hpp: zero at
// program start, texts blank.
#include "main/blocks/optcoord.hpp"

optcnt_blk optcnt;
optcoord_blk optcoord;
lagrtab_blk lagrtab;
hesinp_blk hesinp;
zmatgen_blk zmatgen;
