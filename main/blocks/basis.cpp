// Definitions of the job-state blocks declared in blocks/basis.hpp: zero at
// program start, texts blank.
#include "main/blocks/basis.hpp"

basdim_blk basdim;
atbasnm_blk atbasnm;
atprim_blk atprim;
basfix_blk basfix;
atgroup_blk atgroup;
attype_blk attype;
gridset_blk gridset;
dafset_blk dafset;
daftab_blk daftab;
dafcon_blk dafcon;
shcnt_blk shcnt;
shaux_blk shaux;
gsstab_blk gsstab;
daftabp_blk daftabp;
atorbs_blk atorbs;
gssorb_blk gssorb;
atspc_blk atspc;
basloc_blk basloc;
atshell_blk atshell;
atbas_blk atbas;
atfunc_blk atfunc;
atblk_blk atblk;
bfblk_blk bfblk;
blkrot_blk blkrot;
bfatom_blk bfatom;
cutset_blk cutset;
guesstab_blk guesstab;
ecptab_blk ecptab;
ecpterm_blk ecpterm;
dcntab_blk dcntab;
smalltab_blk smalltab;
stripsz_blk stripsz;
striplay_blk striplay;
