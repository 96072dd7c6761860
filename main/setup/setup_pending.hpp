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

// Geometry: reads, checks and prints geometry k (1 &zmat/&zvar, 2 &zmat2/
// &zvar2, 3 &zmat3/&zvar3); 2 and 3 are saved and counted in optset.nzmat,
// 1 becomes the job's geometry.
void GEOMET(int k);
// True while GEOMET is an empty step: the Z-matrix is never filled in, so
// nothing that writes the geometry back (the restart input) can run.
bool geometry_pending();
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
