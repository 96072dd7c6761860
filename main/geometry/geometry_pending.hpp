// Steps of the geometry road whose subsystems are not yet in the tree: the
// QST path. Each is an empty step under its routine's own name; filling one
// in replaces its body here.
#pragma once

// QST path: the starting geometry interpolated between reactant and product.
void QSTGEOM();
