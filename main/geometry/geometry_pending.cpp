// Empty steps of the geometry road; each is filled by its own subsystem.
#include "main/geometry/geometry_pending.hpp"

// Filled by the coordinate algebra.
void QSTGEOM() {}
