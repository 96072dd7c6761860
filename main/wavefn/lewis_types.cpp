// Atom typing of a Lewis structure, rings, van der Waals radii and
// solvation prefactors.
#include "main/wavefn/lewis.hpp"

lewtyp_blk lewtyp;
