#include "main/basis/basis_sh.hpp"

void GETSHS() {}
void SETURSH() {}
void SETNRSH() {}
void SETAOSH() {}
void SETNAOSH(int) {}
void SETSHGTO() {}
void SETSHAO() {}
void SETIAOSH() {}
void ADDKNM(int, int, const int*, double*, const double*, int, int) {}
void OVLPAT(int, const double*, const double*, const int*, double*, int, int) {}
void GETL2LZ(int, double*, double*, int) {}
void CVLPAT(int, int, const double*, double& s) { s = 0.0; }
void TESTAOSH(int) {}
void TESTIAOSH(int) {}
