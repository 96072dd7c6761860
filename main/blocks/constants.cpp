// Definitions of the job-state blocks declared in blocks/constants.hpp: zero at
// program start, texts blank.
#include "main/blocks/constants.hpp"

convfac_blk convfac;
unitfac_blk unitfac;
mathcon_blk mathcon;
mathtab_blk mathtab;
shtab_blk shtab;
shconst_blk shconst;
shlett_blk shlett;
elemtab_blk elemtab;
digits_blk digits;
elemrad_blk elemrad;
