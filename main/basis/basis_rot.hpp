// Bond-frame rotations of Cartesian shells: the 3 x 3 rotation that takes a
// bond vector to the z axis, and the rotations of the Cartesian d (6 x 6),
// f (10 x 10) and g (15 x 15) components that follow from it. Matrices are
// column-major.
#pragma once

// p = the rotation with p v = (0, 0, |v|); a zero vector is fatal. iprint 2
// or more prints p.
void SETPROT1(const double* v, double* p, int iprint);
void SETDROT1(const double* p, double* r, int iprint);
void SETFROT1(const double* p, double* r, int iprint);
void SETGROT1(const double* p, double* r, int iprint);
