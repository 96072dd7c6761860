#include "main/scf/scf.hpp"

#include "main/blocks/all.hpp"

void SVLEIG(const double* /*a*/, int /*n*/, int /*nvec*/, int /*nreq*/, int /*nkrymx*/, double /*errmx*/, double* /*v*/, double* /*e*/, double* /*est*/, std::int32_t* /*steps*/, int& /*nbad*/, std::int32_t* /*blockend*/, int /*ncycmx*/, std::int32_t* /*cycles*/, double* /*w1*/, double* /*w2*/, double* /*w3*/, double* /*w4*/, std::int32_t* /*perm*/) {}  // STUB
void SVLBE(const double* /*a*/, int /*n*/, const double* /*x*/, double /*errmx*/, int /*nkrymx*/, double& /*err*/, int& /*nsteps*/, double* /*y*/, double* /*q*/) {}  // STUB
void SSDIAGB(const double* /*v*/, int /*n*/, int /*m*/, const double* /*a*/, double* /*w*/, double* /*eig*/, double* /*h*/) {}  // STUB
void REORTH2(const double* /*x*/, int /*n*/, int /*m*/, double* /*y*/, double* /*g*/, std::int32_t* /*keep*/, int& /*mkept*/) {}  // STUB
void SVLSUMM(int /*nvec*/, const std::int32_t* /*blockend*/, const double* /*e*/, const double* /*est*/, const std::int32_t* /*steps*/, const std::int32_t* /*cycles*/) {}  // STUB
