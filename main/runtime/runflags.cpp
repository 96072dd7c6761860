// NEXTUP: the run-flags file and the path list.
#include "main/runtime/runflags.hpp"

#include <algorithm>
#include <cstdint>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace runflags {

int restricted_ci_pairs() {
  // The pair table holds nomx pairs; a larger count must not read past it.
  const int npair = std::min(paircnt.npair, plimit::nomx);
  int n = 0;
  for (int i = 1; i <= npair; ++i)
    if (gvbpair.iwox(i) == 1) ++n;
  return n;
}

}  // namespace runflags

void NEXTUP(int& iflag) {
  using namespace runflags;
  // Derived values first.
  int igrid = 0;
  for (int k = 1; k <= 10; ++k)
    if (kw118.ggrid(k) != 0) igrid = 1;
  const int nwox = restricted_ci_pairs();
  const int iloc = (kw26.locpostc > 0 || kw26.locpostv > 0) ? 1 : 0;
  const int inbo = sectcnt.isect(26) > 0 ? 1 : 0;  // the &nbo section

  // The file is written beside the old one and replaces it when complete:
  // a failure on the way leaves the old file as it was.
  int ios = 0;
  fio::open_replacement(kUnit, fio::Form::Formatted, "runflags", &ios);
  if (ios != 0) OPERROR2("runflags", "nextup", ios);

  auto put = [&](const fio::Items& items) {
    fio::write_list(kUnit, items, &ios);
    if (ios != 0) WRERROR2(kUnit, "nextup", ios);
  };
  put(fio::Items(iout.iout, iout.iout2, ioerr.ioerr));
  put(fio::Items(cputot.cputot(1), cputot.cputot(2)));
  put(fio::Items(iflag));
  put(fio::Items(taskflg.isolv, hessopt.nmder, taskflg.igeopt, kw108.ipolar, efldtab.nfield, zvarval.nscan));
  {
    fio::Items r5;
    r5.add(methflg.lewdot);
    r5.add(plotset.iplot);
    r5.add(paircnt.ngvbpr);
    r5.add(taskflg.ihfgvb);
    r5.add(taskflg.igonly);
    r5.add(kw94.nops);
    r5.add(nwox);
    r5.add(taskflg.mp2);
    r5.add(taskflg.lmp2);
    r5.add(hessopt.irder);
    r5.add(optset.ihuptyp);
    r5.add(molsize.icfit);
    r5.add(kw133.ldips);
    r5.add(kw133.mulken);
    r5.add(kw33.ldens);
    r5.add(iloc);
    r5.add(linflag.nogas);
    r5.add(optset.inhess);
    r5.add(hessopt.ifreq);
    r5.add(kw133.incdip);
    r5.add(pathlst.npath);
    r5.add(kw147.mtest);
    r5.add(paircnt.multip);
    r5.add(babelset.nbabel);
    r5.add(babelset.nbabelg);
    r5.add(inbo);
    r5.add(bfatom.lmaxmol);
    r5.add(hessopt.nhess);
    r5.add(taskflg.idft);
    r5.add(runsw.runsw(1));
    r5.add(igrid);
    r5.add(runsw.runsw(2));
    r5.add(runsw.runsw(3));
    r5.add(pkaflg.itypk);
    put(r5);
  }
  // The path list holds 100 lines.
  const int npath = std::min(pathlst.npath, 100);
  for (int i = 1; i <= npath; ++i) {
    fio::write(kPathUnit, "(A80)", fio::Items(pathlst.pathln(i)), &ios);
    if (ios != 0) WRERROR2(kUnit, "nextup", ios);
  }
  put(fio::Items(kwopts.opt, kwopts.iopt, kwopts.ip));
  // The buffered records reach the file here: a failure is a write failure.
  fio::commit_replacement(kUnit, &ios);
  if (ios != 0) WRERROR2(kUnit, "nextup", ios);
  if (npath > 0) fio::flush(kPathUnit);
}
