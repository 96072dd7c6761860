// One pass of the subspace iteration for the lowest root of the CI, and the
// cyclic Jacobi eigensolver of the subspace matrix.
#pragma once

// root: the wanted root (1); sig1, sig2, vec1, vec2: buffers of reclen reals.
void EIGITER(int root, double* sig1, double* sig2, double* vec1, double* vec2);
// Eigenvalues d(1..n) and eigenvectors (columns of v) of the symmetric
// matrix a (leading dimension 5); nrot: rotations made. Destroys a above
// the diagonal; the eigenvalues are left unsorted.
void JACOBI2(double* a, int n, int np, double* d, double* v, int& nrot);
