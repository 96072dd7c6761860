// Steps of the CI program whose routines are not yet in the tree: empty
// until they are filled.
#pragma once

// The restricted CI: spin functions, configurations, Hamiltonian and its
// lowest root; stores the CI energy in the job state.
void WOXMAIN();
