// The run-local tables of the CI program: zero at program start.
#include "main/wox/wox_state.hpp"

cipairs_blk cipairs;
woxint_blk woxint;
spintab_blk spintab;
spincpl_blk spincpl;
ciconf_blk ciconf;
civec_blk civec;
cidrv_blk cidrv;
cimf_blk cimf;
ciden_blk ciden;
cisub_blk cisub;
