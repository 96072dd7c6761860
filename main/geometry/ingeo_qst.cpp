// The starting geometry of a QST transition-state search.
#include "main/geometry/ingeo.hpp"

#include "main/blocks/all.hpp"

void QSTGEOM() {}  // STUB
