// Main routine of the GVB restricted CI program: restores the job state,
// selects the GVB pairs flagged for the restricted CI, transforms the
// integrals to their orbitals, runs the CI and saves the state again.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/runflags.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_driver.hpp"
#include "main/wox/wox_state.hpp"
#include "main/wox/wox_tran.hpp"
#include "start/frame.hpp"

namespace {

// The occupied orbitals the CI handles.
constexpr int kMaxOcc = woxlim::mxpo;

// A count above what the program handles: the two lines, then the abort.
[[noreturn]] void too_many(std::string_view what, int n, int limit) {
  GIVEUP();
  fio::fwrite(iout.iout, "(a,i5,a)", " There are too many " + std::string(what) + " for WOX (", n, ").");
  fio::fwrite(iout.iout, "(a,i5)", " This program was compiled to handle up to", limit);
  SPLAT();
}

// A restored state whose pair tables do not fit the orbital counts.
[[noreturn]] void inconsistent(const std::string& what) {
  std::string name = fio::inquire_name(punit::iosave);
  if (name.empty()) name = fio::default_name(punit::iosave);
  DIE("state file " + name + " inconsistent: " + what);
}

// The pair and orbital counts the transformation's tables rely on.
void check_pair_tables() {
  const orbcnt_blk& oc = orbcnt;
  if (oc.nocc > basdim.nfb)
    inconsistent("nocc = " + std::to_string(oc.nocc) + ", nfb is " + std::to_string(basdim.nfb));
  const int first = oc.ncore + oc.nopen + 1;
  for (int i = 1; i <= paircnt.npair; ++i)
    for (int j = 1; j <= 2; ++j) {
      const int m = gvbci.iorbpr(i, j);
      if (m < first || m > oc.nocc)
        inconsistent("GVB pair " + std::to_string(i) + " names orbital " + std::to_string(m));
    }
}

}  // namespace

void FORTMAIN(std::string_view stem, int len) {
  SETIONUM();
  STDIO(stem.substr(0, len < 0 ? 0 : static_cast<std::size_t>(len)));
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  READIT();
  fio::lwrite(iout.iout, "  ");
  fio::lwrite(iout.iout, " start of program wox");
  MEMINIT();
  INITIO();
  SYMSCF();

  if (orbcnt.nocc > kMaxOcc) too_many("occupied orbitals", orbcnt.nocc, kMaxOcc);
  if (paircnt.npair > woxlim::mxpair)
    inconsistent("npair = " + std::to_string(paircnt.npair) + ", allowed 0 to " + std::to_string(woxlim::mxpair));

  select_ci_pairs();

  const int nwox = cipairs.nwox;
  if (nwox > woxlim::mxci) too_many("CI pairs", nwox, woxlim::mxci);
  if (2 * nwox + orbcnt.nopen > woxlim::mxorb)
    too_many("CI and open-shell orbitals", 2 * nwox + orbcnt.nopen, woxlim::mxorb);
  check_pair_tables();

  if (nwox != 0) {
    transform_ci_integrals();
    WOXMAIN();
  }

  if (kwopts.ip(5) >= 2) MEMINFO(1);
  TIME2(t1, t2, "wox       ");
  TTIME(t1, t2, "wox       ");
  int iflag = 0;
  NEXTUP(iflag);
  SAVEIT();
  fio::lwrite(iout.iout, " end of program wox");
  fio::lwrite(iout.iout, "  ");
  if (kwopts.ip(2) != 0) fio::write_record(ioerr.ioerr, "wox done.");
  plain_stop();
}
