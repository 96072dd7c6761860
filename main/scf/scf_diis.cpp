#include "main/scf/scf.hpp"

#include "main/blocks/all.hpp"

scfiter_blk scfiter;
diishist_blk diishist;
void DIINIT(double /*thresh*/) {}  // STUB
void ZHFERRV(int /*iter*/) {}  // STUB
void HFERRV(int /*iter*/, double* /*f*/, double* /*e*/, double* /*v*/) {}  // STUB
void PULAY(int /*iter*/, double* /*f*/, double* /*e*/) {}  // STUB
void GETNDIIS(int /*iter*/, int& /*k*/) {}  // STUB
void ZDIIS(int /*iter*/) {}  // STUB
void FCOMB(const double* /*c*/, double* /*w*/, double* /*f*/) {}  // STUB
void FILLMET(int /*irec*/, double* /*a*/) {}  // STUB
void NOJML(int& /*ireset*/, double* /*c*/, int /*iter*/) {}  // STUB
void NOJMLSC(int& /*ireset*/, double* /*c*/) {}  // STUB
void KILLDIIS(int /*iter*/, double* /*c*/) {}  // STUB
void DIIS(int& /*ireset*/, double* /*c*/) {}  // STUB
void APPDIIS(int /*n*/, const double* /*b*/, int /*ldb*/, double* /*c*/, const double* /*eerr*/, double /*lo*/, double /*hi*/, int /*mode*/, int& /*status*/, int /*nit*/) {}  // STUB
void RSETDIIS(int /*k*/) {}  // STUB
