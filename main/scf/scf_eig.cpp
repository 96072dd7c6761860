#include "main/scf/scf.hpp"

#include "main/blocks/all.hpp"

scfuse_blk scfuse;
eisrsrun_blk eisrsrun;
void EIGSOL(int /*iter*/, int /*noext*/) {}  // STUB
void ZEISRS(int /*iter*/, int /*noext*/) {}  // STUB
void VSHIFTCO(double /*shift*/, double* /*p*/, double* /*w*/) {}  // STUB
void EISRS(double* /*u*/, int /*iter*/, int /*noext*/) {}  // STUB
void LANCZ(int /*nlanc*/, double* /*v*/, double* /*u*/, double* /*e*/, double* /*w1*/, double* /*w2*/, double* /*w3*/, double* /*w4*/) {}  // STUB
