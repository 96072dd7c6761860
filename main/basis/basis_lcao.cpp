#include "main/basis/basis_lcao.hpp"

void SETLCAO() {}
void GETSHNEW() {}
void GETSHOLD() {}
void NRMSH() {}
void OLDSHAO(const double*, const double*) {}
void SETPERM() {}
