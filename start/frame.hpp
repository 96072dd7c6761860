// Process entry, exit with a reason, the line-buffered text output, CPU time.
#pragma once

#include <string_view>

// The program's main routine, defined once by each program (vyr, wox). It
// receives the stem that followed "*PATH*" on the command line.
void FORTMAIN(std::string_view stem, int len);

// Process entry: builds the stem from the command line (a stem of more than
// 1023 characters is refused with exit reason 1) and calls FORTMAIN; never
// returns.
int program_start(int argc, char** argv);

// Prints the reason line and the wall and CPU times on the output file, then
// ends the process with `code` as exit code.
[[noreturn]] void exit_with_reason(int code);
[[noreturn]] void exit_hook(int code);

// Text of exit-reason row code (0..101); nullptr outside the table.
const char* exit_reason_text(int code);

// Writes text as one record on unit 6 (on the console when unit 6 has no
// connection, i.e. after the output file failed to open).
void FORTIO(std::string_view text);
// Appends text (up to a NUL, if any) to the line buffer; each newline writes
// the buffered line through FORTIO, as does a full buffer of 1024 characters.
void unit_print(std::string_view text);
void unit_print_line(std::string_view text);

// Process CPU seconds (user + kernel).
double cpu_seconds();
// The program's fixed version number.
void GET_VERSION(int& iver);
// Waits 5 seconds.
void pause_retry();

// Fortran's plain STOP: flushes every unit and ends the process with exit
// code 0, printing nothing.
[[noreturn]] void plain_stop();
