// Definitions of the job-state blocks declared in blocks/store.hpp: zero at
// program start, texts blank.
#include "main/blocks/store.hpp"

nxndir_blk nxndir;
jkrec_blk jkrec;
