// Frozen classes, tied coordinates, the optimizer's order and the constraint map.
#include "main/coords/optcoords.hpp"

void IZZERO() {}
