#include "main/coords/hess1.hpp"

#include "main/blocks/all.hpp"

void LINDH(double* /*h*/, int /*ld*/, const BondMatrix& /*ibond*/, int /*mix*/) {}  // STUB
void BADGER(double* /*h*/, int /*ld*/, const double* /*xyz*/) {}  // STUB
void MOVAT(int /*a*/, int /*c*/, double /*da*/, int /*b*/, int /*d*/, double /*db*/, PairReal& /*r*/, const double* /*xyz*/) {}  // STUB
void PSUM(const PairReal& /*r*/, const PairReal& /*k*/, double& /*e*/) {}  // STUB
void FINT(const BondMatrix& /*ibond*/, std::int32_t* /*iz*/, std::int32_t* /*izty*/, int /*mx*/, int& /*n*/, int& /*ntot*/, int /*nowag*/) {}  // STUB
void FISCHER(const std::int32_t* /*iz*/, const std::int32_t* /*izty*/, int /*mx*/, int /*n*/, int /*nat3*/, const BondMatrix& /*ibond*/, const double* /*xyz*/, double* /*f*/) {}  // STUB
void GETCOSP(double& /*c*/, int /*a*/, int /*b*/, int /*d*/, int /*e*/, const AtomXyz& /*xyz*/) {}  // STUB
void SCHLEGEL(const std::int32_t* /*iz*/, const std::int32_t* /*izty*/, int /*mx*/, int /*n*/, double* /*f*/) {}  // STUB
void INTOCA(double* /*h*/, int /*ld*/, const double* /*bmat*/, int /*ldb*/, int /*n*/, int& /*nat3*/, const double* /*f*/, double* /*t*/) {}  // STUB
