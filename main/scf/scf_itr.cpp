#include "main/scf/scf.hpp"

#include "main/blocks/all.hpp"

void ITRHEAD() {}  // STUB
void ITRINFO(int /*iter*/, int /*igrid*/, double /*de*/, double /*drms*/) {}  // STUB
void SYMFOCK(int /*mode*/) {}  // STUB
void SYMMET(int /*irec*/, double* /*a*/) {}  // STUB
void ZCANPROJ() {}  // STUB
void CANPROJ(double* /*a*/, double* /*w1*/, double* /*w2*/) {}  // STUB
void ZCANPROJORKB() {}  // STUB
void CANPROJORKB(double* /*a*/, double* /*w1*/, double* /*w2*/) {}  // STUB
void ZPRINTJK() {}  // STUB
void PRINTJK(double* /*a*/) {}  // STUB
