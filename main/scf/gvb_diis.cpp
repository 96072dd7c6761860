#include "main/scf/gvb.hpp"

#include "main/blocks/all.hpp"

gvbdiis_blk gvbdiis;
void GVBDIIS4(int /*iter*/, int /*noext*/) {}  // STUB
void PCAN(int /*iter*/, double* /*f*/, double* /*w1*/, double* /*w2*/) {}  // STUB
void FCKERR(double* /*a*/, double* /*e*/) {}  // STUB
void GVBERRV(int /*iter*/, double* /*f*/, double* /*e*/) {}  // STUB
void GETSABMO(int /*ia*/, int /*ib*/, int /*ic*/, double* /*a*/, double* /*w1*/, double* /*w2*/) {}  // STUB
void MO2COORD(int /*irec*/, double* /*a*/) {}  // STUB
void ORTHZ(double* /*a*/, int /*lda*/, int /*n*/) {}  // STUB
