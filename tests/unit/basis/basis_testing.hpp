// Test support for the basis code: clearing job-state blocks and the basis
// steps of the setup road.
#pragma once

#include "main/basis/basis_block.hpp"
#include "main/basis/basis_decon.hpp"
#include "main/basis/basis_set.hpp"
#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"

namespace basis_testing {

// A block back to its zero state (the blocks are too large for the stack).
template <class T>
void reset(T& block) {
  static const T zero{};
  block = zero;
}

// Clears what the basis assembly reads and fills: the atom table, the
// primitive and function tables, the blocks, the core potentials, the
// settings of gsssrc and every atom's basis name.
inline void reset_basis_tables() {
  reset(atomtab);
  reset(atprim);
  reset(atbas);
  reset(atshell);
  reset(atfunc);
  reset(basfix);
  reset(basloc);
  reset(bfblk);
  reset(blkrot);
  reset(bfatom);
  reset(dcntab);
  reset(basdim);
  reset(shcnt);
  reset(ecptab);
  reset(ecpterm);
  reset(pairscr);
  gsssrc = gsssrc_blk{};
  for (int i = 1; i <= plimit::npa; ++i) atbasnm.bname(i) = "";
}

// The basis steps of the setup road up to the decontraction map.
inline void assemble_to_decon() {
  BASISET();
  FIXBASIS();
  BFBLOCK();
  BFBLOCK2();
  DECONPAS();
}

}  // namespace basis_testing
