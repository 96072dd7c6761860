#include "main/basis/basis_print.hpp"

void PRINTBF() {}
void PRINTBF1() {}
void PRINTECP() {}
void PRINTBL() {}
void PRINTDF() {}
