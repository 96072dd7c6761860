// Integral transformation to the molecular orbitals of the CI and the
// energy breakdown of the GVB wavefunction.
#pragma once

// The CI pairs of the restored job: the pairs whose restricted-CI flag is
// 1, in pair order (cipairs.nwox, ciflag; maxexc = min(nwox, 3)).
void select_ci_pairs();

// LTRANWOX with its five nfb x nfb scratch matrices taken from the work
// array ("DUMMY1  ".."DUMMY5  ") and given back after it.
void transform_ci_integrals();

// Fills woxint from the matrix store (the orbitals, h, and the Coulomb and
// exchange operators of the core, the pair orbitals, the transition
// densities of the CI pairs and the open orbitals), writes h, Jc and Kc over
// the molecular orbitals as matrices 2003+off..2005+off (off = 4 npair +
// 3 nwox) and prints the energy breakdown. w1..w5: nfb x nfb work arrays.
void LTRANWOX(double* w1, double* w2, double* w3, double* w4, double* w5);

// va = M(:,a)^T A M(:,b) and vb = M(:,a)^T B M(:,b) for nfb x nfb matrices
// A, B and the orbital matrix M (column-major, leading dimension nfb).
void ORBTRAN(const double* a_mat, const double* b_mat, const double* m, int a, int b, double& va, double& vb);
