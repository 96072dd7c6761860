// Steps of the setup program's roads that belong to subsystems not yet in
// the tree. Each is an empty step under the routine's own name, called at its
// place by the main routine; filling one in replaces its body here and
// touches nothing else.
#pragma once

// Wavefunction set-up: electron counts, shells, GVB pairs and coupling
// coefficients (mode is ip(149) - 1).
void SETHAMS(int mode);

// Symmetry driver: point group and symmetry tables of the current geometry.
void SYMDRIV();
// SYMMOFF (switching symmetry off) is declared in main/input_taskchk.hpp.

// Geometry: atom-pair distances and unit vectors.
void UNITVEC();
// Geometry: the physical check of the atom distances; flag 0 marks an
// unreasonable geometry.
void CKDREL(int& flag);

// Basis sets: solid harmonics and the Cartesian/spherical tables.
void GETSHS();
void SETLCAO();
void SETPERM();

// Basis sets: assembly of the basis from the library, its fix-up, blocks,
// decontraction, renormalization, block classes and atom types.
void BASISET();
void FIXBASIS();
void BFBLOCK();
void BFBLOCK2();
void DECONPAS();
void RENORM();
void SETKSBL();
void FATTYPE();
void ATMTYP();

// Basis sets: printing of shells, coefficients, core potentials, blocks.
void PRINTBF();
void PRINTBF1();
void PRINTECP();
void PRINTBL();

// Per-atom data files: dealiasing functions, grids, cutoffs.
void READAF();
void INGRID();
void CUTIN();

// The closing steps of the fresh road: the Hessian file, the geometries,
// pKa, Lewis structures, rings, GVB pairs, delocalization lists, &insight,
// the job summary, the job settings listing and the restart input file.
// Until the closing steps are filled in, it runs the parts that exist: the
// &insight settings, the job settings listing on the log unit at ip(2) = 0
// (the part of the job summary that exists) and on the output unit.
void closing_steps();
