// The job state that the wavefunction set-up reads and writes, reset for a
// test: every block cleared, the keyword defaults the set-up depends on
// (singlet, irohf 2) and every print level at 1 (quiet).
#pragma once

#include <algorithm>

#include "main/blocks/all.hpp"

inline void reset_wavefn_job() {
  orbcnt = orbcnt_blk{};
  elecnt = elecnt_blk{};
  hamopt = hamopt_blk{};
  paircnt = paircnt_blk{};
  paircnt.multip = 1;
  molsize = molsize_blk{};
  hamshell = hamshell_blk{};
  hamcoef = hamcoef_blk{};
  gvbci = gvbci_blk{};
  pairlow = pairlow_blk{};
  orbeng = orbeng_blk{};
  atomtab = atomtab_blk{};
  ecptab = ecptab_blk{};
  basdim = basdim_blk{};
  kw147 = kw147_blk{};
  kw89 = kw89_blk{};
  kw89.irohf = 2;
  taskflg = taskflg_blk{};
  symflag = symflag_blk{};
  kwopts = kwopts_blk{};
  std::fill(kwopts.ip.begin(), kwopts.ip.end(), 1);
}
