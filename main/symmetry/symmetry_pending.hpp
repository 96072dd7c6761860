// Steps of the symmetry tables that the reader of symtry.lis calls and that
// are not built yet; each does nothing.
#pragma once

void PRESYM();
void GETIOPMAP();
void LINMOL();
void ROTC();
void FIXLINEAR();
