// The choice of the optimization coordinates.
#include "main/coords/optcoords.hpp"

void OPTVAR(int /*igeom*/) {}
