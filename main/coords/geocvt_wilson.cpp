#include "main/coords/geocvt.hpp"

#include "main/blocks/all.hpp"

void WILSON(const std::int32_t* /*iz*/, const std::int32_t* /*izty*/, int /*nizd*/, int /*nopt*/, double* /*b*/, int /*ldb*/, int /*ncol*/) {}  // STUB
void CARTB(int /*ic*/, int /*a*/, int /*comp*/, double* /*b*/, int /*ldb*/, int& /*ierr*/) {}  // STUB
void STRETCH(int /*ic*/, int /*i*/, int /*j*/, double* /*b*/, int /*ldb*/, int& /*ierr*/) {}  // STUB
void BEND(int /*ic*/, int /*i*/, int /*j*/, int /*k*/, double* /*b*/, int /*ldb*/, int& /*ierr*/) {}  // STUB
void LBEND(int /*ic*/, int /*i*/, int /*j*/, int /*k*/, double* /*b*/, int /*ldb*/, int /*kind*/, int& /*ierr*/) {}  // STUB
void LBENDVEC(int /*i*/, int /*j*/, int /*k*/, double* /*w1*/, double* /*w2*/) {}  // STUB
void TORSION(int /*ic*/, int /*i*/, int /*j*/, int /*k*/, int /*l*/, double* /*b*/, int /*ldb*/, int& /*ierr*/) {}  // STUB
void WAG(int /*ic*/, int /*p*/, int /*q*/, int /*s*/, int /*o*/, double* /*b*/, int /*ldb*/, int& /*ierr*/) {}  // STUB
void BEND2(int /*ic*/, int /*i*/, int /*j*/, int /*k*/, double* /*b*/, int /*ldb*/, int /*kind*/, int& /*ierr*/) {}  // STUB
void UNITVEC2(const double* /*c*/) {}  // STUB
void INTGEOM(const double* /*c*/, double* /*q*/) {}  // STUB
void ADJUSTG(double* /*q*/, const double* /*qref*/) {}  // STUB
