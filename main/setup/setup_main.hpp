// Services of the setup program's main routine: the starting values of a
// fresh job, the level copies of the per-element grid and dealiasing
// assignments, and the release and overflow notices.
#pragma once

// Starting values of the counters and tables of a fresh job: the CPU
// totals, atom, basis, symmetry and orbital counts, coordinates, charges,
// energies (all 0) and the orbital symmetry labels (all 1).
void GLOBAL0();

// Copies grid and dealiasing assignments between levels for the elements
// flagged in level 1 of the per-element tables. The first code of each table
// names the copy: tens digit = destination level, units digit = source
// level (24 copies level 4 to level 2); a code of 0 copies nothing.
void DOMTOU();

// Clears both per-element tables (grid and dealiasing, every level) and
// their four codes.
void ZEROMTOU();

// Boxed notices on unit iunit that this build is an alpha (AWARN) or a beta
// (BWARN) release that has not been fully tested.
void AWARN(int iunit);
void BWARN(int iunit);

// Floating-point overflow test on the output unit: "*** KABOOM ***", then
// ten values of x = exp(x) from x = 1, in the layout (E21.15); from the
// fourth on they are infinite.
void KABOOM();
