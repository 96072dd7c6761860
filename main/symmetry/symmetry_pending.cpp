// Empty steps of the symmetry tables (C1 defaults, atom map, linear
// molecules, rotational symmetry number), filled in with their tables.
#include "main/symmetry/symmetry_pending.hpp"

void PRESYM() {}
void GETIOPMAP() {}
void LINMOL() {}
void ROTC() {}
void FIXLINEAR() {}
