// Main routine of the setup program: restores a job from the state file
// when it holds one, otherwise builds the job state from the input file;
// both roads end with the run flags and the state file.
#include <cstdint>

#include "main/basis/basis_block.hpp"
#include "main/basis/basis_daf.hpp"
#include "main/basis/basis_decon.hpp"
#include "main/basis/basis_grid.hpp"
#include "main/basis/basis_group.hpp"
#include "main/basis/basis_lcao.hpp"
#include "main/basis/basis_print.hpp"
#include "main/basis/basis_set.hpp"
#include "main/basis/basis_sh.hpp"
#include "main/blocks/all.hpp"
#include "main/geometry/geom.hpp"
#include "main/input/input_driver.hpp"
#include "main/input/input_taskchk.hpp"
#include "main/symmetry/symdriv.hpp"
#include "main/wavefn/wavefn_ham.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/runflags.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/setup/setup_closing.hpp"
#include "main/setup/setup_main.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"

namespace {

// True when one record of the state file can be read: a later step of a job
// that an earlier run set up. A missing, empty or unreadable file means a
// fresh job; unit 50 is then left at its start (or closed), so that SAVEIT
// writes the new state from the beginning.
bool state_file_holds_job() {
  const int unit = punit::iosave;
  int ios = 0;
  if (fio::is_open(unit))
    fio::rewind(unit, &ios);
  else if (!fio::file_exists(fio::default_name(unit)))
    return false;  // SAVEIT creates it
  std::int32_t probe = 0;
  ios = 0;
  fio::uread(unit, &probe, sizeof probe, &ios);
  if (ios == 0) return true;
  if (fio::is_open(unit)) {
    int e = 0;
    fio::rewind(unit, &e);
    if (e != 0) fio::close(unit, false, &e);
  }
  return false;
}


void restart_road() {
  fio::lwrite(iout.iout, "  ");
  fio::lwrite(iout.iout, " start of program vyr");
  fio::lwrite(iout.iout, " Restarting with info read from unit 50");
  READIT();
  SETHAMS(kwopts.ip(149) - 1);
  SYMDRIV();
  INITIO();
  UNITVEC();
  int ok = 0;
  CKDREL(ok);
  if (ok == 0) DIE("The initial geometry is physically unreasonable");
}

void fresh_road() {
  RIGHTS();
  fio::lwrite(iout.iout, "  ");
  fio::lwrite(iout.iout, " start of program vyr");
  GLOBAL0();
  PREPL();
  INPUT();

  GETSHS();
  if (kwopts.iopt(147) > 0) SETLCAO();
  SETPERM();
  if (kwopts.ip(24) >= 2) PARROT();

  BASISET();
  FIXBASIS();
  BFBLOCK();
  BFBLOCK2();
  DECONPAS();
  RENORM();
  STRIPS();
  SETKSBL();
  FATTYPE();
  ATMTYP();

  if (kwopts.ip(1) >= 2) PRINTBF();
  if (kwopts.ip(1) >= 3) PRINTBF1();
  if (kwopts.ip(1) >= 2) PRINTECP();
  if (kwopts.ip(9) >= 2) PRINTBL();

  INITIO();

  ZEROMTOU();
  READAF();
  INGRID();
  CUTIN();
  if (kw94.nops == 0) DOMTOU();

  ECWVCHK();
  EGRDCHK();
  NOPSCHK();
  FDERCHK();
  SECNDCHK();

  SETHAMS(kwopts.ip(149) - 1);

  closing_steps();
}

}  // namespace

void FORTMAIN(std::string_view stem, int len) {
  SETIONUM();
  STDIO(stem.substr(0, len < 0 ? 0 : static_cast<std::size_t>(len)));
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  MEMINIT();

  if (state_file_holds_job())
    restart_road();
  else
    fresh_road();

  if (kwopts.ip(5) >= 2) MEMINFO(1);
  TIME2(t1, t2, "preprocess");
  TTIME(t1, t2, "vyr       ");
  int iflag = 0;
  NEXTUP(iflag);
  SAVEIT();
  if (kwopts.iopt(411) == 411) KABOOM();
  fio::lwrite(iout.iout, " end of program vyr");
  fio::lwrite(iout.iout, "  ");
  if (kwopts.ip(2) != 0) fio::write_record(ioerr.ioerr, "vyr (input checking) done.");
  plain_stop();
}
