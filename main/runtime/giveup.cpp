// The fatal-error path and the error reporters that name a file or unit and
// the routine that failed.
#include "main/runtime/giveup.hpp"

#include <string>

#include "main/blocks/runtime.hpp"
#include "main/win32/fio.hpp"
#include "start/allocfail.hpp"
#include "start/frame.hpp"

void GIVEUP() {
  fio::lwrite(iout.iout, " ");
  fio::lwrite(iout.iout, " ");
  fio::lwrite(iout.iout, " ERROR: fatal error -- debug information follows");
  fio::lwrite(iout.iout, " ");
  fio::lwrite(ioerr.ioerr, " ERROR: fatal error -- see standard output");
}

void SPLATIME() {
  fio::fwrite(iout.iout, "(' Total cpu seconds     user:',f12.3,3x,'user+sys:',f12.3/)", cputot.cputot(1),
              cputot.cputot(2));
  fio::lwrite(iout.iout, " ");
}

void SPLAT() {
  static constexpr std::string_view rule = " ------------------------------------------------------------";
  fio::fwrite(iout.iout, "(a)", "", "", rule, "  Torvex cannot recover from this error and will now abort.",
              "  For technical support please contact:",
              "  Please send the input and output files of this job",
              "  to the people who maintain this installation, together",
              "  with a description of how the job was run.", rule, "", "");
  SPLATIME();
  exit_with_reason(1);
}

void DIE(std::string_view msg) {
  GIVEUP();
  fio::fwrite(iout.iout, "(1x,a)", msg);
  SPLAT();
}

namespace {
// A failed allocation outside the work array (start/allocfail) ends the run
// here: " Out of memory in NAME: N bytes" on the output file, exit reason 1.
// Installed before the main routine runs, with the static data of this file.
[[noreturn]] void out_of_memory(const char* routine, std::size_t bytes) {
  DIE(std::string("Out of memory in ") + routine + ": " + std::to_string(bytes) + " bytes");
}
[[maybe_unused]] const bool kOutOfMemoryHook = (set_alloc_failure_hook(&out_of_memory), true);
}  // namespace

// File and routine names are printed up to their last non-blank character.
void OPERROR(std::string_view file, std::string_view subr) {
  GIVEUP();
  fio::fwrite(iout.iout, "(1x,4a)", "Error opening file ", trim_right(file), " in subr ", trim_right(subr));
  SPLAT();
}

void RDERROR(int iunit, std::string_view subr) {
  GIVEUP();
  fio::fwrite(iout.iout, "(1x,a,i3,2a)", "Error reading from unit", iunit, " in subr ", trim_right(subr));
  SPLAT();
}

void WRERROR(int iunit, std::string_view subr) {
  GIVEUP();
  fio::fwrite(iout.iout, "(1x,a,i3,2a)", "Error writing to unit", iunit, " in subr ", trim_right(subr));
  SPLAT();
}

namespace {
void runtime_code_line(int iostat) {
  fio::fwrite(iout.iout, "(1x,a,i6,a)", "[ runtime error code ", iostat, " ]");
}
}  // namespace

void OPFAIL2(std::string_view file, std::string_view subr, int iostat) {
  const std::string_view f = trim_right(file), s = trim_right(subr);
  fio::fwrite(iout.iout, "(1x,4a)", "Error opening file ", f, " in subr ", s);
  runtime_code_line(iostat);
  fio::fwrite(ioerr.ioerr, "(1x,5a,i3,a)", "Error opening file ", f, " in subr ", s, " (", iostat, ")");
}

// The log lines of the unit reporters carry a blank after "unit" that the
// output-file lines of the read and write reporters do not.
void CLFAIL2(int iunit, std::string_view subr, int iostat) {
  const std::string_view s = trim_right(subr);
  fio::fwrite(iout.iout, "(1x,a,i3,2a)", "Error closing unit ", iunit, " in subr ", s);
  runtime_code_line(iostat);
  fio::fwrite(ioerr.ioerr, "(1x,a,i3,3a,i3,a)", "Error closing unit ", iunit, " in subr ", s, " (", iostat, ")");
}

void RDFAIL2(int iunit, std::string_view subr, int iostat) {
  const std::string_view s = trim_right(subr);
  fio::fwrite(iout.iout, "(1x,a,i3,2a)", "Error reading from unit", iunit, " in subr ", s);
  runtime_code_line(iostat);
  fio::fwrite(ioerr.ioerr, "(1x,a,i3,3a,i3,a)", "Error reading from unit ", iunit, " in subr ", s, " (", iostat,
              ")");
}

void WRFAIL2(int iunit, std::string_view subr, int iostat) {
  const std::string_view s = trim_right(subr);
  fio::fwrite(iout.iout, "(1x,a,i3,2a)", "Error writing to unit", iunit, " in subr ", s);
  runtime_code_line(iostat);
  fio::fwrite(ioerr.ioerr, "(1x,a,i3,3a,i3,a)", "Error writing to unit ", iunit, " in subr ", s, " (", iostat,
              ")");
}

void OPERROR2(std::string_view file, std::string_view subr, int iostat) {
  GIVEUP();
  OPFAIL2(file, subr, iostat);
  SPLAT();
}

void CLERROR2(int iunit, std::string_view subr, int iostat) {
  GIVEUP();
  CLFAIL2(iunit, subr, iostat);
  SPLAT();
}

void RDERROR2(int iunit, std::string_view subr, int iostat) {
  GIVEUP();
  RDFAIL2(iunit, subr, iostat);
  SPLAT();
}

void WRERROR2(int iunit, std::string_view subr, int iostat) {
  GIVEUP();
  WRFAIL2(iunit, subr, iostat);
  SPLAT();
}
