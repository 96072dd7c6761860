#include "main/coords/geocvt.hpp"

#include "main/blocks/all.hpp"

mqmdat_blk mqmdat;

void INT2CAR(const double* /*x*/, double* /*c*/, const double* /*v*/, double& /*chisq*/) {}  // STUB
void INT2CARFUNC(const double* /*x*/, const double* /*a*/, int /*ix*/, double& /*ymod*/, double* /*dyda*/, int /*ma*/) {}  // STUB
void SYMGEOM(double* /*c*/) {}  // STUB
