#include "main/scf/gvb.hpp"

#include "main/blocks/all.hpp"

void EXPMTX(int /*n*/, int /*ld*/, double* /*r*/, double* /*e*/, double* /*t*/, double* /*w*/) {}  // STUB
void LNMTX(int /*n*/, int /*ld*/, double* /*a*/, double* /*t*/, double* /*e*/, double* /*w*/) {}  // STUB
void MATRORD(int /*ld*/, int /*m*/, int /*n*/, double* /*a*/, double* /*b*/, double* /*s*/, std::int32_t* /*indx*/) {}  // STUB
void MATAVEG(int /*ld*/, int /*m*/, int /*n*/, double* /*a*/, double* /*b*/, double* /*w*/, double* /*work*/) {}  // STUB
void SETDOAV(int& /*idoav*/, int /*iter*/) {}  // STUB
