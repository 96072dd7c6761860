#include "main/scf/gvb.hpp"

#include "main/blocks/all.hpp"

gvbstep_blk gvbstep;
void ROTALL(int /*n*/, int /*ld*/, double* /*rot*/, double* /*wnx*/, double* /*wo1*/, double* /*wo2*/) {}  // STUB
void ADDSHL(int /*ld*/, int /*n*/, double* /*rot*/, const double* /*m*/, const double* /*shcoef*/, double& /*e*/) {}  // STUB
void ABAOXO(double* /*a*/, double* /*c*/, double* /*w*/) {}  // STUB
void CHCKROT(int /*n*/, int /*ld*/, int /*iter*/, int& /*nneg*/, double& /*dmin*/, double* /*rot*/) {}  // STUB
void SCLFCK(int /*n*/, int /*ld*/, double* /*rot*/, double /*rotmax*/, double& /*xmax*/) {}  // STUB
void ROTDNM(int /*iter*/, int /*n*/, int /*ld*/, double& /*amax*/, double* /*rot*/) {}  // STUB
void GETFACK(int /*iflag*/, double* /*f*/, double* /*w*/) {}  // STUB
void ABAIJ(int /*irec*/, double* /*a*/, double* /*c*/, int /*i*/, int /*j*/) {}  // STUB
