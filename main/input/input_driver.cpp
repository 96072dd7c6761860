// The input driver of the setup program.
#include "main/input/input_driver.hpp"

#include "main/blocks/all.hpp"
#include "main/input/input_checks.hpp"
#include "main/input/input_gen.hpp"
#include "main/input/input_listing.hpp"
#include "main/input/input_scan.hpp"
#include "main/input/input_sections.hpp"
#include "main/input/masses.hpp"
#include "main/input/nogeo.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// Reads the input file and settles the job's settings in one fixed sequence. INPDEF comes first so
// that the section readers overwrite defaults, and an optional section is read only when its isect
// entry is positive. NOGEO runs twice, with 0 before the &gen keywords and with 1 after the field
// and point charge sections.
bool present(int section) { return sectcnt.isect(section) > 0; }

// The settings that &plot reads, cleared before it is read.
void clear_plot() {
  plotset.iplot = 0;
  plotset.iorbs = 0;
  for (int k = 1; k <= 3; ++k) {
    plotset.iplotx(k) = 0;
    plotset.npts(k) = 0;
    plotset.origin(k) = 0.0;
    plotset.extent1(k) = 0.0;
    plotset.extent2(k) = 0.0;
    plotset.extent3(k) = 0.0;
  }
}

}  // namespace

void INPUT() {
  INPDEF();
  VERIFY();
  if (present(sect::echo)) INPECHO();
  RDIN();
  NOGEO(0);
  // KEYGEN matches ipkat against the atoms counted in molsize.natom, so that count must be set by
  // now.
  if (present(sect::gen)) KEYGEN();
  FACTORS();
  KEYPATH();
  if (present(sect::efields)) KEYFIELDS();
  if (present(sect::pointch)) POINTCH();
  NOGEO(1);
  if (present(sect::gvb)) KEYGVB();
  if (present(sect::lmp2)) KEYLMP2();
  if (present(sect::deloc)) KEYDELOC();
  if (present(sect::dafcon)) KEYDAF();
  RADII();
  DEFRAD();
  DEFBAS();
  READMASS();
  KEYATOMIC();
  SETMASS();

  clear_plot();
  if (present(sect::plot) && present(sect::insight)) {
    GIVEUP();
    fio::lwrite(iout.iout, " Can't have &plot and &insight together");
    SPLAT();
  }
  if (present(sect::plot)) KEYPLOT();
  // Must follow clear_plot, which puts iplot back to 0.
  if (present(sect::insight)) plotset.iplot = 101;

  CHECKEY();
  NATATCHK();
  DEPENDS();
  INPRT();
  INPCHK();
}
