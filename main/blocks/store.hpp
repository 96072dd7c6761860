// Job-state blocks of the matrix store: its directories and the matrix
// numbers of the Coulomb and exchange matrices. The strip layout and width
// are in blocks/basis.hpp (striplay, stripsz).
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Directories of the strip store (unit 81, entry 104) and of the packed
// triangle store (unit 82, entry 105). Matrix numbers run 1..nfmx; the
// strip store's slot table is twice as long.
struct nxndir_blk {
  std::int32_t numnxn;                          // records of unit 81 given out
  std::int32_t nxnlook;                         // slots reserved
  FArray<std::int32_t, plimit::nfmx> indnxn;    // slot base per matrix, -1000 = never stored
  FArray<std::int32_t, 2 * plimit::nfmx> inxn;  // record (or work-array offset) per slot, 0 = none
  std::int32_t lnxnl;                           // reals per triangle, nfb(nfb+1)/2
  std::int32_t numnxnl;                         // records of unit 82 given out
  FArray<std::int32_t, plimit::nfmx> indnxnl;   // record per matrix, < 1 = never written
};
extern nxndir_blk nxndir;

// Matrix numbers of the J and K matrices (entry 186): 1000, 1005, 2000, 4000.
struct jkrec_blk {
  FArray<std::int32_t, 4> jkrec;
};
extern jkrec_blk jkrec;
