#include "main/coords/geocvt.hpp"

#include "main/blocks/all.hpp"

void FREZCOM(RigidFlags& /*irbfre*/) {}  // STUB
void COLDCOM(RigidFlags& /*irbfre*/) {}  // STUB
void TRIVIAL(int /*itriv*/, const double* /*c*/, const RigidFlags& /*irbfre*/, int /*mode*/, double* /*b*/, int /*nbmatd*/) {}  // STUB
void COMMODES(int /*mode*/, const double* /*c*/, const RigidFlags& /*irbfre*/, double* /*v*/, int& /*nrb*/) {}  // STUB
void ORTNRM(double* /*v*/) {}  // STUB
void ROTRAN(int /*mode*/, const double* /*c*/, const RigidFlags& /*irbfre*/, double* /*v*/, int& /*nrb*/) {}  // STUB
