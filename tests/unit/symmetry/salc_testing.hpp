// Set-up shared by the tests of the exchange files symtry.xyz and
// symtry.lis: the two units inside the test's job folder and the molecule
// blocks as at the start of a job, and an atom put into them.
#pragma once

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/symmetry/salcgeo.hpp"
#include "main/win32/fio.hpp"
#include "pointgroup/salc.hpp"
#include "tests/support/jobdir.hpp"

namespace salc_testing {

// symtry.xyz and symtry.lis in the job folder, opened without waiting
// between attempts; the blocks the molecule file is written from emptied,
// no point charges.
inline void start_exchange(JobDir& dir) {
  dir.use_units({punit::iosymxyz, punit::iosymlis});
  set_open_retry_wait(0);
  kwopts = kwopts_blk{};
  molsize = molsize_blk{};
  atomtab = atomtab_blk{};
  atlabel = atlabel_blk{};
  atprop = atprop_blk{};
  atbasnm = atbasnm_blk{};
  geo23 = geo23_blk{};
  pchg.npch = 0;
}

// Atom i: element iatno at (x, y, z) bohr with all four flags set and the
// basis "6-31G*"; the atom count grows to i.
inline void add_atom(int i, int iatno, double x = 0.0, double y = 0.0, double z = 0.0) {
  molsize.natom = std::max(molsize.natom, i);
  atomtab.iatno(i) = iatno;
  atomtab.xyz(i, 1) = x;
  atomtab.xyz(i, 2) = y;
  atomtab.xyz(i, 3) = z;
  atomtab.iatbas(i) = atomtab.iatgrd(i) = atomtab.iatdaf(i) = atomtab.iatnuc(i) = 1;
  atbasnm.bname(i) = "6-31G*";
}

// The molecule and symmetry blocks as at the start of a job: emptied, no
// point charges, no basis, the default reference point of the orbit
// representatives.
inline void reset_symmetry_job() {
  kwopts = kwopts_blk{};
  molsize = molsize_blk{};
  atomtab = atomtab_blk{};
  atlabel = atlabel_blk{};
  atprop = atprop_blk{};
  atbasnm = atbasnm_blk{};
  geo23 = geo23_blk{};
  pchg.npch = 0;
  basdim.nfb = 0;
  symflag = symflag_blk{};
  symcnt = symcnt_blk{};
  symnam = symnam_blk{};
  reptab = reptab_blk{};
  symaux = symaux_blk{};
  orbsym = orbsym_blk{};
  symmap = symmap_blk{};
  symatm = symatm_blk{};
  linflag = linflag_blk{};
  kw171.rndsym(1) = sp(7.492865);
  kw171.rndsym(2) = sp(3.749286);
  kw171.rndsym(3) = sp(1.374929);
}

// One pass of the library on the current molecule (pass 1, no markers,
// types by element and settings) and RDSYM(0); returns the console output.
inline std::string run_library() {
  SALCGEO(1, 0, 1);
  connect_pointgroup_library();
  testing::internal::CaptureStdout();
  salcmain();
  std::string console = testing::internal::GetCapturedStdout();
  fio::flush(punit::iosymlis);
  RDSYM(0);
  return console;
}

}  // namespace salc_testing
