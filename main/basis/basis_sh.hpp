// Real solid harmonics of L = 0 to 8 as polynomials in x, y, z, and the
// square transformation between the Cartesian functions of a shell and its
// spherical functions (pure harmonics of L, then r^2 times those of L - 2,
// ...), with its inverse and its sparse form (the LCAO tables of shaux).
// Shell index l = L + 1 runs 1 to 9. Matrices are 45 x 45 work areas,
// column-major.
#pragma once

// Builds xrsh, xaosh, xshao and the LCAO tables with their offsets; times
// itself under "  setlcao ".
void GETSHS();

// The building steps, in the order GETSHS calls them.
void SETURSH();             // unnormalized solid harmonics
void SETNRSH();             // their normalization
void SETAOSH();             // unnormalized AO-to-SH matrices
void SETNAOSH(int iscale);  // their normalization
void SETSHGTO();            // re-expressed over normalized Cartesian functions
void SETSHAO();             // SH-to-AO matrices (transposed inverses)
void SETIAOSH();            // LCAO tables from xaosh

// Adds row irow of x (columns 1..ncol, leading dimension ldx) to the row of
// t (leading dimension 45) of the monomial with exponents iabc(3) in shell l.
void ADDKNM(int l, int ncol, const int* iabc, double* t, const double* x, int ldx, int irow);

// n x n one-centre overlap of the primitives of exponents zeta, coefficients
// c and global Cartesian numbers ifn (1 to 165) into S (leading dimension
// ldS); iscale 1 takes the component ratios rmfac in.
void OVLPAT(int n, const double* zeta, const double* c, const int* ifn, double* S, int ldS, int iscale);

// L^2 and L_z over the Cartesian monomials of shell l (leading dimension 45);
// iscale 1 takes the monomials normalized with their ratios.
void GETL2LZ(int l, double* al2, double* alz, int iscale);

// One-dimensional one-centre factor: 0 for odd i + j, else
// (i + j - 1)!! fac((i + j)/2 + 1) (fac 1-based: fac[k - 1] = fac(k)).
void CVLPAT(int i, int j, const double* fac, double& s);

// Orthonormality self-tests of xaosh and of the LCAO tables.
void TESTAOSH(int iscale);
void TESTIAOSH(int iscale);
