// Test program of the job harness for the restart input writer: the setup
// program's fresh road as far as it exists (standard units and files, work
// array, global counters, program constants, the whole input file), the
// empty Hessian record, then the restart input file.
//
// Until the geometry reader is in the tree, a stand-in fills the geometry
// that the writer reads back: every &zmat line is taken as a Cartesian atom
// "label x y z" in the input units (iunit), and the labels as typed are the
// labels. Lines with fewer than four words give an atom at the origin.
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/input/input_driver.hpp"
#include "main/input/input_reader.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/memory.hpp"
#include "main/setup/hessfile.hpp"
#include "main/setup/restart.hpp"
#include "main/setup/setup_main.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"
#include "tests/jobs/jobstart.hpp"

namespace {

void cartesian_geometry() {
  const double f = (kw64.iunit == 1 || kw64.iunit == 3) ? 1.0 / convfac.bohr : 1.0;
  Words80 words;
  int ipos = 0, nw = 0;
  KEYFIND(words, "zmat", ipos, nw, 1);
  for (int i = 1; i <= molsize.natom && ipos > 0; ++i) {
    RDLINE(punit::iogeo, words, nw, 1);
    atlabel.atlab0(i) = atlabel.atlab(i);
    zmatdef.iztyp(i) = 2;
    zmatdef.izf(i, 0) = 2;
    for (int c = 1; c <= 3; ++c) {
      double x = 0.0;
      if (nw >= 4) GETREAL(words(c + 1).view(), x);
      atomtab.xyz(i, c) = x * f;
    }
  }
  zmatdef.iorient(1) = 3;
  zmatdef.iorient(2) = 1;
  zmatdef.iorient(3) = 2;
}

}  // namespace

void FORTMAIN(std::string_view stem, int len) {
  start_job(stem, len);
  MEMINIT();
  GLOBAL0();
  PREPL();
  INPUT();
  cartesian_geometry();
  const double none = 0.0;
  SAVHESS(&none, 1, 0);
  if (kwopts.ip(151) > 0) ZINOUT(0, -1, 0, 0);
  fio::lwrite(iout.iout, "rsttest done");
  plain_stop();
}

int main(int argc, char** argv) { return program_start(argc, argv); }
