// Empty steps of the geometry road; each is filled by its own subsystem.
#include "main/geometry/geometry_pending.hpp"

// Filled by the coordinate bookkeeping.
void IZZERO() {}
// Filled by the coordinate choice.
void OPTVAR(int /*igeo*/) {}
// Filled by the coordinate merging.
void SAVCOORDS() {}
// Filled by the redundant internal coordinate generation.
void CREATEZ() {}

// Filled by the coordinate algebra.
void QSTGEOM() {}
