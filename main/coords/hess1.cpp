#include "main/coords/hess1.hpp"

#include "main/blocks/all.hpp"

hessnat_blk hessnat;
BondMatrix hessbond;

void HESS1(double* /*h*/, int /*ld*/, const double* /*xyz*/) {}  // STUB
void UNIHESS(double* /*h*/, int /*ld*/, int /*n*/) {}  // STUB
void MIXHESS(const double* /*h*/, int /*ld*/, double* /*g*/) {}  // STUB
void KEYHESS(double* /*h*/, int /*ld*/, int& /*fallback*/) {}  // STUB
void INHESC(int /*unit*/, double* /*h*/, int /*ld*/, int /*nat3*/, int /*n*/) {}  // STUB
void ZFIXHESS(double* /*h*/, int /*ld*/, const double* /*v*/, int /*nvec*/, double /*shift*/) {}  // STUB
void FIXHESS(double* /*h*/, int /*ld*/, const double* /*v*/, int /*nvec*/, double /*shift*/, double* /*p*/, double* /*t*/) {}  // STUB
