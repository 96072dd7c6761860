// Method names of SCF settings and DFT functional codes, and the babel
// command files for the outside file-conversion program.
#pragma once

#include "main/win32/fixed.hpp"

// The SCF method name of a setting ("RHF", "ROGVB", "B3LYP", ...); name is
// blanked first.
void SCFMETH(TextRef name, int idft, int npair, int iopen);
// "T:" followed by the SCF method name, "LMP2" taking the place of "HF" for
// a Hartree-Fock setting with lmp2 > 0.
void SPARMETH(TextRef name, int idft, int npair, int iopen, int lmp2, int mp2);
// The full name of a method setting in name(1..n), the DFT functional of a
// positive code spelled out digit by digit ("DFT=Slater+VWN").
void DFTNAM(TextRef name, int n, int code, int npair, int iopen);
// Writes babel.com and babelg.com (unit 70) from the babel and babelg
// requests, then a blank line on iunit when either list is not empty. A
// request whose line would carry anything but letters, digits and "._+-" (in
// the job name or the request) is not written; a warning on the output file
// says so.
void PRTBABEL(int iunit);
