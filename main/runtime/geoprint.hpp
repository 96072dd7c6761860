// Printers of the atom table of a geometry, the cutoff table and the
// polarizabilities, on the output unit iout.
#pragma once

// The atom table of the n atoms of xyz (npa x 3, bohr): in bohr when ip(26)
// is 2 or more, then in angstroms. Counterpoise atoms carry "@" behind their
// label; with Cartesian optimization coordinates (intopt 0) a frozen
// coordinate is followed by "#".
void OUTGEO(int n, const double* xyz);
// " keycut settings " and the 36 cutoffs with their labels.
void CUTOUT();
// Polarizability alpha (3 x 3) when ialpha is 1 and first hyperpolarizability
// beta (3 x 3 x 3) when ibeta > 0 (with beta(x,y,z) when ibeta is 2).
void POLAROUT(int ialpha, int ibeta, const double* alpha, const double* beta);
