#include "main/coords/geocvt.hpp"

#include "main/blocks/all.hpp"

void CARGEOM(const double* /*c0*/, double* /*dq*/, const double* /*qt*/, double /*thr*/, double* /*c*/, double* /*q*/) {}  // STUB
void CARGEOM0(const double* /*c0*/, double* /*dq*/, const double* /*qt*/, double /*thr*/, double* /*c*/, double* /*q*/) {}  // STUB
void ZMBBMB(const double* /*b*/, int /*ldb*/, double* /*binv*/) {}  // STUB
void MBBMB(const double* /*b*/, int /*ldb*/, double* /*binv*/, double* /*t1*/, double* /*t2*/, int /*m*/) {}  // STUB
void CNTCON(int& /*nfrz*/, int& /*nvar*/, int& /*ncon*/) {}  // STUB
void SYMFAILURE(int& /*ioff*/) {}  // STUB
void CHKCONS(double& /*eps*/, double /*scale*/, const double* /*qt*/, const double* /*q*/, int& /*ioff*/) {}  // STUB
void BUNGLE(double* /*dq*/, const double* /*q*/) {}  // STUB
void FIXDIS(double* /*d*/, const double* /*a*/, const double* /*b*/) {}  // STUB
void MAXRMS(int /*n*/, double& /*rms*/, double& /*vmax*/, const double* /*v*/) {}  // STUB
void CHKCOM(double* /*g*/) {}  // STUB
