// The two stored conventions of the spherical d, f and g functions (a
// current and an older one, integer polynomial tables), which replace the
// d, f and g blocks of the solid-harmonic tables when iopt(147) > 0; and the
// axis-tuple tables of the Cartesian functions of s to g.
#pragma once

// Loads the convention of iopt(147) (1 current, else older), normalizes,
// inverts and writes the d, f and g blocks of xaosh and xshao.
void SETLCAO();
// Entries 1 to 35 of the LCAO tables from the current / older table
// (iocb as global numbers), normalized by NRMSH.
void GETSHNEW();
void GETSHOLD();
// Normalizes the LCAO entries 1 to 35.
void NRMSH();
// Copies the d, f and g blocks a (35 x 35, row = spherical function,
// column = Cartesian function) and its inverse ainv (row = Cartesian,
// column = spherical) into xaosh and xshao.
void OLDSHAO(const double* a, const double* ainv);
// Fills ipath, nperm and iperm of shaux.
void SETPERM();
