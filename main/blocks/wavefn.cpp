// Definitions of the job-state blocks declared in blocks/wavefn.hpp: zero at
// program start, texts blank.
#include "main/blocks/wavefn.hpp"

orbcnt_blk orbcnt;
elecnt_blk elecnt;
hamopt_blk hamopt;
paircnt_blk paircnt;
gvbpair_blk gvbpair;
gvbci_blk gvbci;
pairlow_blk pairlow;
hamshell_blk hamshell;
hamcoef_blk hamcoef;
orbeng_blk orbeng;
enrgs_blk enrgs;
lmpdel_blk lmpdel;
lmppair_blk lmppair;
ringtab_blk ringtab;
scfaux_blk scfaux;
pkacls_blk pkacls;
