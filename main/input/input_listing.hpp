// The keyword settings listing, printed once per fresh setup run at the end
// of reading the input file: every value under the name of the &gen keyword
// that sets it, in groups. ip(24) chooses how much is printed; the grid group
// is also printed when a grid keyword was given (uset(4)).
#pragma once

// Writes the listing on the output unit; changes nothing.
void INPRT();
// Writes the per-atom settings table (radii in angstrom, mass, grid, daf and
// charge switches, basis name, and the non-default Lewis settings) on unit.
// A write error is fatal.
void PALLAT(int unit);
