#include "main/basis/basis_daf.hpp"

void ATMTYP() {}
void READAF() {}
void NEWDAF(int) {}
