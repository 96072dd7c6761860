// Definitions of the job-state blocks declared in blocks/geometry.hpp: zero at
// program start, texts blank.
#include "main/blocks/geometry.hpp"

molsize_blk molsize;
atomtab_blk atomtab;
atlabel_blk atlabel;
molsave_blk molsave;
geo23_blk geo23;
distmat_blk distmat;
bondtab_blk bondtab;
pairscr_blk pairscr;
conpar_blk conpar;
atprop_blk atprop;
atinfo_blk atinfo;
atsetr_blk atsetr;
pchg_blk pchg;
efldtab_blk efldtab;
linflag_blk linflag;
zmatdef_blk zmatdef;
zvarnam_blk zvarnam;
zvarval_blk zvarval;
zvval_blk zvval;
zvalue_blk zvalue;
stoich_blk stoich;
