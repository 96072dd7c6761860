// Orbital counts of an atomic initial guess: inner-shell and minimal-basis
// orbitals per atom and the transition-metal atoms (SETATINF); fragments
// left when every metal-ligand bond is cut, with their formal charges and
// multiplets (FROGFORMAL), and their doubly and singly occupied orbitals
// checked against the molecule's (GETNOFRAG). Results in atorbs.
#pragma once

void SETATINF();
void FROGFORMAL();
void GETNOFRAG();
