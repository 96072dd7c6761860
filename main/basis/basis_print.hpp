// Printouts of the job's basis on the output file: basis names and shell
// information numbered by true functions with the normalized coefficients
// (PRINTBF), the same numbered by internal functions (PRINTBF1), effective
// core potentials (PRINTECP), per-atom counts and superblocks (PRINTBL),
// and the dealiasing primitives of daftabp (PRINTDF). Nothing is changed.
#pragma once

void PRINTBF();
void PRINTBF1();
void PRINTECP();
void PRINTBL();
void PRINTDF();
