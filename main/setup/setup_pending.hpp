// Steps of the setup program's roads that belong to subsystems not yet in
// the tree. Each is an empty step under the routine's own name, called at its
// place by the main routine; filling one in replaces its body here and
// touches nothing else.
#pragma once

// Geometry: LMP2 delocalization lists of a path search from the bonds that
// differ between reactant and product.
void ZTSDELOC();

// Lewis structures: the pKa site and its radius types.
void ZPKRAD();
// Lewis structures: the dot structures and van der Waals radii.
void LEWIS();
// Lewis structures: the pKa functional groups.
void ZFUNGI();
// Lewis structures: LMP2 spaces of the aromatic ring bonds.
void RINGLOC();
// Lewis structures: GVB bond and lone pairs from the Lewis structure.
void GVBLEWD();
