#include "main/scf/gvb.hpp"

#include "main/blocks/all.hpp"

void ZGETVIRT() {}  // STUB
void GETVIRT(int /*mx*/, double* /*a*/, double* /*b*/, double* /*w*/) {}  // STUB
void ZH0DIAG() {}  // STUB
void H0DIAG(double* /*a*/, double* /*w1*/, double* /*w2*/) {}  // STUB
void ZNERGV(int /*iprint*/) {}  // STUB
void DIAGVIRT(int /*iprint*/, double* /*a*/, double* /*w1*/, double* /*w2*/) {}  // STUB
