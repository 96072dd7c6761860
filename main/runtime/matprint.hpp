// Matrix, vector and integer-table printing on the output file, and the
// accessors of the shell transformation store.
//
// Real matrices are column-major with 1-based indices: element (i, j) of a
// matrix with leading dimension lda is a[(i-1) + (j-1)*lda]. The real-matrix
// printers (OUTMAT, OUTMAT2, OUTSYM, OUTVEC, OUTVEC2, DCNPRT) follow ip(99):
// at 1 or below the matrix is printed in full; at 2 or more only the title
// and the sum of the squares of all elements, so that runs compare line by
// line. Everything goes to iout, except PRTMATA, which takes its unit.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// The m x n matrix a in blocks of five columns, 1PE15.6.
void OUTMAT(Text title, int lda, int m, int n, const double* a);
// The same in F12.6.
void OUTMAT2(Text title, int lda, int m, int n, const double* a);
// The lower triangle of the symmetric n x n matrix a, blocks of five columns;
// the check sum runs over the full square.
void OUTSYM(Text title, int lda, int n, const double* a);
// The n values of v, five 1PE15.6 a line (OUTVEC) or six F12.6 (OUTVEC2).
void OUTVEC(Text title, int n, const double* v);
void OUTVEC2(Text title, int n, const double* v);
// No print-level test: the title, then the rows (mode beginning with "n") or
// the columns (any other mode) of a, ten F12.6 a line, each starting a line.
void OUTMAT3(Text mode, Text title, int lda, int m, int n, const double* a);
// Per column, the elements above 1.0e-10 in magnitude under their Cartesian
// component labels (entry ioff + i of the label table names row i). A label
// beyond the 165 components of the table ends the run.
void OUTSPDF(Text title, int lda, int ioff, int m, int n, const double* a);
// Per atom pair (i, j) the sum of squares of a (nfb x nfb) over the two
// atoms' functions, then the total.
void OUTPAIR(Text title, const double* a);
// The nfb x nfb matrix a (leading dimension lda), read first from stored
// matrix irec when irec > 0; printed as is when iopt(57) is set, otherwise in
// the true contracted basis (iflag as for MKDCN).
void OUTDCN(Text title, int iflag, int irec, int lda, double* a);
// The matrix in the true contracted basis in the OUTSYM layout; w (nfb reals),
// lst (nfb x 3 integers) and cnt (nfb integers) are work arrays.
void DCNPRT(Text title, int iflag, int lda, const double* a, double* w, std::int32_t* lst,
            std::int32_t* cnt);
// Elements jfrom..jto of row irow of the matrix in the true contracted basis
// into out(jfrom..jto): iflag > 0 sums c(e) a(e, f) c(f) over the members of
// both true functions; otherwise a(e1, f1) / (c(e1) c(f1)) of the first
// members. lst (nfb x 3) and cnt list the members of each true function.
void MKDCN(const double* a, int iflag, int lda, double* out, int irow, int jfrom, int jto,
           const std::int32_t* lst, const std::int32_t* cnt);
// Lower triangle of an integer atom-pair table ia (leading dimension npa),
// 14 atoms per block, between the first 7 characters of head and tail.
void PRTMATA(const std::int32_t* ia, int iunit, Text head, Text tail);
// 103 per-element integers (texts of 2 characters) in the layout of the
// periodic table.
void WRTELMI(const std::int32_t* ielm);
void WRTELMA(const FixedStr<2>* celm);
// The matrix ids in use in the strip store and the packed-triangle store.
void STRIPRT();
// Cartesian-to-spherical matrix of shell type l (2l-1 columns of nc(l)
// values, leading dimension 45) out of ("get") or into ("put") the store.
void MATXLM(Text op, int l, double* a);
// AO-to-shell ("getaosh", "putaosh") or shell-to-AO ("getshao", "putshao")
// matrix of shell type l (nc(l) x nc(l), leading dimension 45).
void MATZLM(Text op, int l, double* a);
