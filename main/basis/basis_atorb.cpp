#include "main/basis/basis_atorb.hpp"

void SETATINF() {}
void FROGFORMAL() {}
void GETNOFRAG() {}
