#include "main/basis/basis_grid.hpp"

void INGRID() {}
void NEWGRID() {}
void CUTIN() {}
void CUTIN232() {}
void CUTIN201() {}
