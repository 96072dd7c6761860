// Redundant internal coordinates from the bonds, and the Z-matrix helpers.
#include "main/coords/optcoords.hpp"

void CREATEZ() {}
