// One pass of the subspace iteration for the lowest root of the CI, and the
// cyclic Jacobi eigensolver of the subspace matrix.
#pragma once

// root: the wanted root (1); sig1, sig2, vec1, vec2: buffers of reclen reals.
// Leaves cisub.eig ascending with the columns of cisub.v.
void EIGITER(int root, double* sig1, double* sig2, double* vec1, double* vec2);
// The same pass; *vanished is set true when the correction vector of the
// pass had (almost) no component outside the subspace (norm below 1e-12
// after the Gram-Schmidt step): then nothing was appended, nbasis is
// unchanged, and eig(root) is already the subspace's best value. The driver
// ends the iteration as converged on it.
void EIGITER(int root, double* sig1, double* sig2, double* vec1, double* vec2, bool* vanished);
// Eigenvalues d(1..n) and eigenvectors (columns of v) of the symmetric
// matrix a (leading dimension 5); nrot: rotations made. Destroys a above
// the diagonal; the eigenvalues are left unsorted.
void JACOBI2(double* a, int n, int np, double* d, double* v, int& nrot);
