// Test program of the job harness for the input driver: the start of the
// setup program's fresh road (standard units and files, the program
// constants) and then the whole input file, with the settings listing and the
// checks. It stops after the input is read.
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/input/input_driver.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"
#include "tests/jobs/jobstart.hpp"

void FORTMAIN(std::string_view stem, int len) {
  start_job(stem, len);
  PREPL();
  INPUT();
  fio::lwrite(iout.iout, "inptest done");
  plain_stop();
}

int main(int argc, char** argv) { return program_start(argc, argv); }
