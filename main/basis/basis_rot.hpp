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

// Block transforms with the rotation R(m) of a shell of m components: 1 the
// unit, 3 p, 4 an s and a p shell (first component unchanged), 6 d, 10 f,
// 15 g; any other size ends the run. p, d, f, g are the four rotations of
// one atom pair (3 x 3, 6 x 6, 10 x 10, 15 x 15, column-major).
// b (mi x mj, leading dimension mi) <- R(mi)^T b R(mj). Not reentrant.
void DF2MFBL(int mi, int mj, double* b, const double* p, const double* d, const double* f, const double* g);
// b <- R(mi) b R(mj)^T. Not reentrant.
void MF2DFBL(int mi, int mj, double* b, const double* p, const double* d, const double* f, const double* g);
// out = in R(mi)^T; in and out n x mi, leading dimension ld.
void GXBTD(int ld, int n, int mi, double* out, const double* in, const double* p, const double* d, const double* f,
           const double* g);
// out = in R(mi).
void GXBTM(int ld, int n, int mi, double* out, const double* in, const double* p, const double* d, const double* f,
           const double* g);
// out = out + in R(mi).
void GXBTMI(int ld, int n, int mi, double* out, const double* in, const double* p, const double* d,
            const double* f, const double* g);
// out = R(mi) in; mi values each.
void VXBTD(int mi, double* out, const double* in, const double* p, const double* d, const double* f,
           const double* g);
