// Test program of the job harness for the job settings listing: sets the
// defaults, scans the input file (unit 12), reads the header lines, &gen and
// the other sections, runs the keyword checks and then writes the listing
// as the setup program's closing steps do: on the log and then on the
// output file when ip(2) is 0, on the output file only otherwise. Then it
// writes what the listing set to the file "listing-state".
//
// The atoms come from the file "atoms" of the job directory, when there is
// one, in place of a geometry reader: one atom a line, "label Z x y z"
// (bohr). The optimization coordinates and constraints come from the file
// "coords", in place of the coordinate set-up: lines "coord f1 f2 f3" (the
// first three flags of one coordinate) and "constraints n".
#include <fstream>
#include <sstream>
#include <string>

#include "main/blocks/all.hpp"
#include "main/input/input_checks.hpp"
#include "main/input/keyreg.hpp"
#include "main/setup/fault.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"
#include "tests/jobs/jobsections.hpp"
#include "tests/jobs/jobstart.hpp"

namespace {

void load_coords() {
  std::ifstream in("coords");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    if (key == "coord") {
      ++n;
      s >> optcoord.izf(n) >> optcoord.izv(n) >> optcoord.izr(n);
    } else if (key == "constraints") {
      s >> lagrtab.nlagr;
    }
  }
  optcnt.nopt = n;
}

void dump() {
  open_dump("listing-state");
  fio::fwrite(kDump, "(3a)", "scftyp '", scftyp.scftyp.view(), "'");
  fio::fwrite(kDump, "(a,3i6)", "uset(72:74)", uset.uset(72), uset.uset(73), uset.uset(74));
  fio::fwrite(kDump, "(a,i2)", "_frozen_", ISUSRIN("_frozen_", 8));
  fio::close(kDump);
}

}  // namespace

void FORTMAIN(std::string_view stem, int len) {
  start_job(stem, len);
  read_sections(false);
  DEPENDS();
  INPCHK();
  load_coords();
  if (kwopts.ip(2) == 0) FAULT(ioerr.ioerr);
  FAULT(iout.iout);
  dump();
  fio::lwrite(iout.iout, "faulttest done");
  plain_stop();
}

int main(int argc, char** argv) { return program_start(argc, argv); }
