// The input file (unit 12): the section scan that counts every section, the
// echo of the file, and the header lines that name the job, its directories
// and its data files.
#pragma once

#include "main/win32/fixed.hpp"

// The section-name table: 50 entries of 7 characters; entry 6 and entries
// 39 to 50 are blank. sectcnt.isect(k) counts the openings of entry k.
extern const FArray<FixedStr<7>, 50> secnam;

// Entries of the section-name table, for sectcnt.isect(...).
namespace sect {
inline constexpr int gen = 1, zmat = 2, pointch = 3, gvb = 4, hess = 5, guess = 7, ham = 8, zvar = 9, echo = 10,
                     orbman = 11, nbyn = 12, efields = 13, plot = 14, path = 15, lmp2 = 16, zmat2 = 17, zvar2 = 18,
                     atomic = 19, zmat3 = 20, zvar3 = 21, connect = 22, tvec = 23, dafcon = 24, insight = 25,
                     nbo = 26, core = 27, choose = 28, del = 29, delh = 30, nrtstr = 31, deloc = 32, coord = 33,
                     geo = 34, grad = 35, dipole = 36, polar = 37, charges = 38;
}  // namespace sect

// Opens the input file and fills sectcnt; fatal for an unknown or repeated
// section and for an odd number of delimiters.
void VERIFY();
// Copies the input file to the output file.
void INPECHO();
// Reads the header lines into inphdr and prints them.
void RDIN();
