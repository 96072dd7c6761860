#include "main/scf/scf.hpp"

#include "main/blocks/all.hpp"

void AOFOCK(double* /*f*/, double* /*w*/) {}  // STUB
void ZCOFHF() {}  // STUB
void ZCOFHFM() {}  // STUB
void FOKUPDATE() {}  // STUB
void ZFUPDATE() {}  // STUB
void FUPDATE(double* /*w*/, double* /*v*/) {}  // STUB
void ZFUPDATJ() {}  // STUB
void FUPDATJ(double* /*w*/, double* /*v*/) {}  // STUB
void ZFUPDATJORKB() {}  // STUB
void FUPDATJORKB(double* /*w*/, double* /*v*/) {}  // STUB
void SAVOR() {}  // STUB
