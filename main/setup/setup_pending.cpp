// Steps of the setup program's roads whose subsystems are not yet in the
// tree: empty until their subsystem fills them.
#include "main/setup/setup_pending.hpp"

#include "main/blocks/all.hpp"

// Filled by the molecular geometry subsystem (path-search delocalization).
void ZTSDELOC() {}

// Filled by the Lewis-structure subsystem (pKa set-up).
void ZPKRAD() {}
// Filled by the Lewis-structure subsystem (Lewis search).
void LEWIS() {}
// Filled by the Lewis-structure subsystem (pKa functional groups).
void ZFUNGI() {}
// Filled by the Lewis-structure subsystem (ring spaces).
void RINGLOC() {}
// Filled by the Lewis-structure subsystem (GVB pairs from the structure).
void GVBLEWD() {}
