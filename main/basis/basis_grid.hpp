// The grid file (unit 10), radial grids per atom type and grid number, and
// the cutoff file (unit 13), variants of the cutoff vector, read into the job
// state; an atom that takes grid points and lacks a grid switches the job
// to all-analytic.
#pragma once

// Reads the grid file's header and counts, then its groups (NEWGRID);
// applies the missing-grid fallback.
void INGRID();
void NEWGRID();
// Reads the cutoff file's header, then its body by version: CUTIN232 (232
// and later) or CUTIN201 (201 to 231).
void CUTIN();
void CUTIN232();
void CUTIN201();
