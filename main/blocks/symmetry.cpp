// Definitions of the job-state blocks declared in blocks/symmetry.hpp: zero at
// program start, texts blank.
#include "main/blocks/symmetry.hpp"

symflag_blk symflag;
symnam_blk symnam;
symcnt_blk symcnt;
orbsym_blk orbsym;
reptab_blk reptab;
symaux_blk symaux;
symrun_blk symrun;
symsav_blk symsav;
symops_blk symops;
rwrtab_blk rwrtab;
rwratm_blk rwratm;
occsym_blk occsym;
symib_blk symib;
symrot_blk symrot;
symmap_blk symmap;
symatm_blk symatm;
symgrp_blk symgrp;
