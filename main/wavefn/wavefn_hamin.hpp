// The &ham section of the input file (unit 12): shells, occupations and
// coupling coefficients given by the user, Hamiltonian type 5 (fixed
// columns, explicit orbital lists) and type 3 (free format, consecutive
// orbitals). Each reader ends with its completion step.
#pragma once

// Type 5: reads the section, then HAMFILL1.
void KEYHAM1();
// Type 5 completion: core count from the electrons, contiguity checks,
// Hamiltonians of the orbitals.
void HAMFILL1();
// Type 3: reads the section, then HAMFILL2.
void KEYHAM2();
// Type 3 completion: electron count from the occupations, Hamiltonians of
// the orbitals.
void HAMFILL2();
