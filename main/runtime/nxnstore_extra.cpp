// Record readers of the store without a caller in either program.
#include <cstddef>

#include "main/blocks/carried.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

dfrot_blk dfrot;

void ROTRD(int i, int j) {
  // Record (i - 1) * natom + j holds 373 reals: the direction, then the p, d,
  // f and g rotations, in the order of the buffers.
  static_assert(sizeof(dfrot_blk) == 373 * sizeof(double));
  const std::int64_t rec = std::int64_t(i - 1) * molsize.natom + j;
  int ios = 0;
  fio::dread(punit::iodfrot, rec, &dfrot, sizeof(dfrot_blk), &ios);
  if (ios != 0) RDERROR(punit::iodfrot, "rotrd");
}

void HFREAD() {
  // Entry 189 holds the seven orbital counts and the Hamiltonian count,
  // entry 188 the orbital values and four energies.
  orbcnt.ncore = car189.i(1);
  orbcnt.nopen = car189.i(2);
  orbcnt.ngvb = car189.i(3);
  orbcnt.nocc = car189.i(4);
  orbcnt.nvirt = car189.i(5);
  orbcnt.norb = car189.i(6);
  orbcnt.nosav = car189.i(7);
  molsize.nham = car189.i(8);
  for (int k = 1; k <= plimit::nfmx; ++k) enrgs.eorb(k) = car188.r1(k);
  for (int k = 1; k <= 4; ++k) enrgs.energy(k) = car188.r2(k);
}
