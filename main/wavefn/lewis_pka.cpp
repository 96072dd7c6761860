// pKa classes of the titrated group and its functional group.
#include "main/wavefn/lewis.hpp"

void ZPKRAD() {}
void ZFUNGI() {}
