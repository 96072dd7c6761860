// Orbital, shell and pair printouts.
#include "main/wavefn/wavefn_print.hpp"

#include "main/blocks/all.hpp"

void ORBOUT(int /*iunit*/) {}
void HAMOUT(int /*iprt*/) {}
void PAIROUT() {}
