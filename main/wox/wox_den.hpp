// The one-electron density of the CI over the CI orbitals and its energy,
// and the real-symmetric eigensolver (Householder reduction, QL).
#pragma once

void WOXDEN();
// e = sum over the packed triangle of heff(a, b) D(a, b).
void Z1DENE(double& e);

void RS1(int nm, int n, double* a, double* w, int matz, double* z, double* fv1, double* fv2, int& ierr);
void TRED1(int nm, int n, double* a, double* d, double* e, double* e2);
void TQLRAT(int n, double* d, double* e2, int& ierr);
void TRED2(int nm, int n, const double* a, double* d, double* e, double* z);
void TQL2(int nm, int n, double* d, double* e, double* z, int& ierr);
