// The job state the symmetry group tests start from: the blocks of the
// molecule and of the symmetry cleared, the program constants and the
// rounding factors of the equivalence types set, and the shell store laid
// out type after type, column after column (the tests store the transforms).
#pragma once

#include <cstring>
#include <type_traits>

#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/win32/fixed.hpp"

namespace symmetry_testing {

template <class B>
void zero(B& b) {
  static_assert(std::is_trivially_copyable_v<B>);
  std::memset(static_cast<void*>(&b), 0, sizeof b);
}

inline void reset_symmetry_blocks() {
  kwopts = kwopts_blk{};
  molsize = molsize_blk{};
  atomtab = atomtab_blk{};
  atlabel = atlabel_blk{};
  atprop = atprop_blk{};
  symnam = symnam_blk{};
  zero(symflag);
  zero(symcnt);
  zero(reptab);
  zero(symmap);
  zero(symatm);
  zero(symrot);
  zero(symgrp);
  zero(symrun.multab);
  symrun.abenam = "";
  zero(bondtab);
  zero(distmat);
  zero(linflag);
  pchg.npch = 0;
  basdim.nfb = 0;
  convfac.bohr = sp(0.52917725);
  kw171.rndsym(1) = sp(7.4928651);
  kw171.rndsym(2) = sp(3.7492864);
  kw171.rndsym(3) = sp(1.3749286);
  PREPL();
  int off = 0;
  for (int l = 1; l <= 9; ++l)
    for (int k = 1; k <= shtab.ncart(l); ++k) {
      shaux.ioffaosh(k, l) = off;
      off += shtab.ncart(l);
    }
}

}  // namespace symmetry_testing
