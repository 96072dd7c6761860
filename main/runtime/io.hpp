// Standard units and files of a program run; step timers.
#pragma once

#include <string_view>

// ioerr = 0, iout = 6, iout2 = 6.
void SETIONUM();
// Opens the log file "<stem>.txt" on ioerr and "out" on iout, both appended.
void STDIO(std::string_view stem);

// CPU seconds now, into both.
void TIME1(double& t1, double& t2);
// Replaces t1, t2 by the CPU seconds since TIME1; prints the step line at ip(6) >= 3.
void TIME2(double& t1, double& t2, std::string_view label);
// Prints the TIME2 line for given values at ip(6) >= 3.
void TIME3(double t1, double t2, std::string_view label);
// Replaces t1, t2 by the elapsed CPU seconds without printing.
void TIME4(double& t1, double& t2);
// Adds t1, t2 to the cputot totals; prints the running totals at ip(6) >= 2.
void TTIME(double t1, double t2, std::string_view label);
