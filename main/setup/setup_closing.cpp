// The closing steps of the setup program's fresh road.
#include "main/setup/setup_closing.hpp"

#include "main/blocks/all.hpp"
#include "main/geometry/ingeo.hpp"
#include "main/geometry/tsdeloc.hpp"
#include "main/input/input_scan.hpp"
#include "main/input/input_sections.hpp"
#include "main/setup/fault.hpp"
#include "main/coords/hessfile.hpp"
#include "main/setup/jobsummary.hpp"
#include "main/setup/restart.hpp"
#include "main/wavefn/lewis.hpp"
#include "main/win32/fio.hpp"

namespace {

bool present(int section) { return sectcnt.isect(section) > 0; }

}  // namespace

void closing_steps() {
  // One record with the count 0, so that no Hessian of an earlier job on
  // this unit is passed on.
  SAVHESS(nullptr, 1, 0);
  optcoord.nopt2 = 0;
  lagrtab.nlagr = 0;

  // Geometries 2 and 3 of a path search first, then the job's geometry.
  if (present(sect::zmat2) || present(sect::zvar2)) GEOMET(2);
  if (present(sect::zmat3) || present(sect::zvar3)) GEOMET(3);
  GEOMET(1);

  if (pkaflg.itypk > 0) ZPKRAD();
  if (methflg.lewdot != 0) LEWIS();
  if (pkaflg.itypk == 2 && pkaflg.ipkanohp == -1) ZFUNGI();
  if (ringtab.ireson > 0) {
    if (ringtab.nring > 0) {
      RINGLOC();
    } else {
      const int u = iout.iout;
      fio::lwrite(u, " ");
      fio::lwrite(u, "Requested LMP2 delocalization in rings");
      fio::lwrite(u, "But no aromatic rings found");
      fio::lwrite(u, " ");
    }
  }
  if (methflg.igvball > 0) {
    GVBLEWD();
    methflg.igvball = 0;
  }
  if (lmpdel.idelocv > 0 && optset.nzmat > 0) ZTSDELOC();

  if (present(sect::insight)) KEYINSIGHT();
  if (kwopts.ip(2) == 0) INPSUM(ioerr.ioerr);
  FAULT(iout.iout);
  if (kwopts.ip(151) > 0) ZINOUT(0, -1, 0, 0);
}
