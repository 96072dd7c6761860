#include "main/scf/gvb.hpp"

#include "main/blocks/all.hpp"

void ZCICOEF() {}  // STUB
void CICOEF(double* /*wnx*/, double* /*wnxg*/, double* /*evsl*/, double* /*jmo*/, double* /*kmo*/) {}  // STUB
