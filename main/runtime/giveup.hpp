// The fatal-error path and the error reporters. A failed allocation outside
// the work array ends here too: giveup.cpp installs the hook of
// start/allocfail, which writes " Out of memory in NAME: N bytes" through DIE.
#pragma once

#include <string_view>

// First half of every fatal error: the debug-information lines on iout and
// the "see standard output" line on ioerr. Returns.
void GIVEUP();
// Second half: the abort banner, the CPU totals, exit reason 1.
[[noreturn]] void SPLAT();
// Prints the cputot totals.
void SPLATIME();
// GIVEUP, " " followed by msg at its full length, SPLAT.
[[noreturn]] void DIE(std::string_view msg);

[[noreturn]] void OPERROR(std::string_view file, std::string_view subr);
[[noreturn]] void RDERROR(int iunit, std::string_view subr);
[[noreturn]] void WRERROR(int iunit, std::string_view subr);

[[noreturn]] void OPERROR2(std::string_view file, std::string_view subr, int iostat);
[[noreturn]] void CLERROR2(int iunit, std::string_view subr, int iostat);
[[noreturn]] void RDERROR2(int iunit, std::string_view subr, int iostat);
[[noreturn]] void WRERROR2(int iunit, std::string_view subr, int iostat);

void OPFAIL2(std::string_view file, std::string_view subr, int iostat);
void CLFAIL2(int iunit, std::string_view subr, int iostat);
void RDFAIL2(int iunit, std::string_view subr, int iostat);
void WRFAIL2(int iunit, std::string_view subr, int iostat);
