#include "main/scf/scf.hpp"

#include "main/blocks/all.hpp"

void ZPOPSYM(int /*nmo*/, int /*iflag*/) {}  // STUB
void POPSYM(int /*nmo*/, double /*tol*/, double* /*u*/, double* /*pop*/, int /*ldp*/, int /*nsh1*/, int /*iflag*/) {}  // STUB
void NEARINT(double /*x*/, int& /*n*/) {}  // STUB
void CHKFOLD(int /*mx*/, double /*tol*/, double* /*s*/, double* /*c*/, double* /*w*/) {}  // STUB
void SYMERR(int /*mode*/, const double* /*a*/, double& /*err*/) {}  // STUB
