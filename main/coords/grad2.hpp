// Per-atom Cartesian quantities of gradients and Hessians: the assembly of
// the nuclear gradient from integrals over raised and lowered shells
// (grad2_assem.cpp) and the point-group symmetrization of gradients,
// Hessians and dipole derivatives (grad2_sym.cpp).
//
// A gradient g(200, 3) has one row per atom and the columns x, y, z. A
// Cartesian Hessian h(ld, *) has the 3 x 3 block of atoms a and b at rows
// 3a-2..3a and columns 3b-2..3b.
#pragma once

#include <cstdint>
#include <string_view>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

using GradArray = FArray<double, plimit::npa, 3>;

// ---------------------------------------------------------------------------
// Gradient assembly (grad2_assem.cpp). Shell types by their Cartesian
// function count: 1 s, 3 p, 4 sp, 6 d, 10 f. lnew is the type of the
// derivative shell, lold of the differentiated one, n the elements of each
// contraction; the sums are added to row iat of g.

// Block layout: function k of a shell is the block of n elements at k x 128.
void GASSBL(int iat, int lnew, int lold, int n, const double* ints, const double* den, GradArray& g);
// Product density D(k, e) = A(k, e) w(e), A in the block layout.
void GASSBLJ(int iat, int lnew, int lold, int n, const double* ints, const double* a, const double* w,
             GradArray& g);
// Element layout: element e holds all functions of its shell; integral
// elements lie lnew apart, density elements lold apart. The d-from-p and
// f-from-d members scale parts of ints in place.
void GASSEMJ(int iat, int lnew, int lold, int n, double* ints, GradArray& g, const double* den);
// Transposed element layout: function k is the block of n elements at k x n.
void GASSEMJT(int iat, int lnew, int lold, int n, double* ints, GradArray& g, const double* den);
// The element members for every basis block of atom iat.
void GASSEM(int iat, double* ints, GradArray& g, const double* den);
// The force table (minus g) under the label's first length characters.
void DEROUT(std::string_view label, const GradArray& g, int length);

// The members, by layout (block; product density J; element 1; transposed
// element 1T). Each adds its contractions to row iat of g. The derivative
// shell's integrals are ints, the differentiated shell's density den (or
// a times w); the members read the first functions of each element or
// block that their shell types need. n above 128 is refused with the line
// of the layout's dispatcher, naming the member's own pair of shell types.
//
// Block: function k of ints and den at k x 128; sums by SDOT.
void PFROMS(int iat, int n, const double* ints, const double* den, GradArray& g);
void SFROMP(int iat, int n, const double* ints, const double* den, GradArray& g);
void SPFROMSP(int iat, int n, const double* ints, const double* den, GradArray& g);
void DFROMP(int iat, int n, const double* ints, const double* den, GradArray& g);
void PFROMD(int iat, int n, const double* ints, const double* den, GradArray& g);
void FFROMD(int iat, int n, const double* ints, const double* den, GradArray& g);
// Product density: D(k, e) = a(k x 128 + e) w(e).
void PFROMSJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g);
void SFROMPJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g);
void SPFROMSPJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g);
void DFROMPJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g);
void PFROMDJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g);
void FFROMDJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g);
// Element: element e (0-based) of ints starts at e x ldi, of den at e x ldd.
// DFROMP1 scales the xy, xz, yz integrals of every element by 1/sqrt(3) in
// place; FFROMD1 scales xyy..yyz by 1/sqrt(5) and xyz by 1/sqrt(15).
void PFROMS1(int iat, int n, const double* ints, int ldi, const double* den, int ldd, GradArray& g);
void SFROMP1(int iat, int n, const double* ints, int ldi, const double* den, int ldd, GradArray& g);
void SPFROMSP1(int iat, int n, const double* ints, int ldi, const double* den, int ldd, GradArray& g);
void DFROMP1(int iat, int n, double* ints, int ldi, const double* den, int ldd, GradArray& g);
void PFROMD1(int iat, int n, const double* ints, int ldi, const double* den, int ldd, GradArray& g);
void FFROMD1(int iat, int n, double* ints, int ldi, const double* den, int ldd, GradArray& g);
// Transposed element: function k of ints and den at k x n; DFROMP1T and
// FFROMD1T scale ints in place as DFROMP1 and FFROMD1 do.
void PFROMS1T(int iat, int n, const double* ints, const double* den, GradArray& g);
void SFROMP1T(int iat, int n, const double* ints, const double* den, GradArray& g);
void SPFROMSP1T(int iat, int n, const double* ints, const double* den, GradArray& g);
void DFROMP1T(int iat, int n, double* ints, const double* den, GradArray& g);
void PFROMD1T(int iat, int n, const double* ints, const double* den, GradArray& g);
void FFROMD1T(int iat, int n, double* ints, const double* den, GradArray& g);

// ---------------------------------------------------------------------------
// Symmetrization (grad2_sym.cpp): over the fold operations ifoldop(1..nfoldop);
// with nfoldop below 2 nothing changes.

void SYMGRAD(GradArray& g);
void SYMHESS(double* h, int ld);
// b = R(op) a R(op)^T for 3 x 3 matrices; t scratch.
void ROT3X3(const double* a, double* b, double* t, int op);
void SYMGRAD2(GradArray& g);
void SYMHESS2(double* h, int ld);
void SYMDIPD2(GradArray& dx, GradArray& dy, GradArray& dz);
void ADDGRAD(GradArray& g, const GradArray& d);
void GRAD0(GradArray& g);
void SCALGRAD(GradArray& g, double s);
