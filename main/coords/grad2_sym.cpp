#include "main/coords/grad2.hpp"

#include "main/blocks/all.hpp"

void SYMGRAD(GradArray& /*g*/) {}  // STUB
void SYMHESS(double* /*h*/, int /*ld*/) {}  // STUB
void ROT3X3(const double* /*a*/, double* /*b*/, double* /*t*/, int /*op*/) {}  // STUB
void SYMGRAD2(GradArray& /*g*/) {}  // STUB
void SYMHESS2(double* /*h*/, int /*ld*/) {}  // STUB
void SYMDIPD2(GradArray& /*dx*/, GradArray& /*dy*/, GradArray& /*dz*/) {}  // STUB
void ADDGRAD(GradArray& /*g*/, const GradArray& /*d*/) {}  // STUB
void GRAD0(GradArray& /*g*/) {}  // STUB
void SCALGRAD(GradArray& /*g*/, double /*s*/) {}  // STUB
