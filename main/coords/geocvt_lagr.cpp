#include "main/coords/geocvt.hpp"

#include "main/blocks/all.hpp"

void ZEGRAD(const double* /*g*/, double* /*go*/) {}  // STUB
void CONGRAD(const double* /*g*/, double* /*go*/) {}  // STUB
void INTGRAD(const double* /*gx*/, const double* /*binv*/, double* /*gq*/) {}  // STUB
void PROJGEOM(const double* /*x*/, const double* /*p*/, int /*ldp*/, double* /*xo*/) {}  // STUB
void FIXGRAD(double* /*x*/, const double* /*a*/, int /*n*/) {}  // STUB
void INITLAGR(double* /*x*/) {}  // STUB
void LAGRGRAD(const double* /*q*/, double* /*g*/) {}  // STUB
