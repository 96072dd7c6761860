// The input sections besides &gen and the geometry: GVB and LMP2 pairs,
// point charges, electric fields, the dealiasing connectivity, per-atom
// settings (&atomic with the per-atom defaults), plot requests, the program
// path and the guess and Hessian sources. The isotope masses are in
// main/masses.hpp.
//
// Every parser reads the input file (unit 12) from the start and ends the run
// through the fatal-error path on bad input.
//
// Per-atom tables of &atomic and where they live: fragment number
// atomtab.iatfl5, isotope number atomtab.iatfl6 (0: average mass, -1: the
// default isotope), formal charge atinfo.iformal, multiplicity atinfo.atini2,
// Mulliken value atinfo.atinr1, esp value atsetr.atesp, function label
// atlabel.atnam.
#pragma once

// &gvb: the GVB pairs (paircnt.npair, gvbpair, gvbci).
void KEYGVB();
// &lmp2: the LMP2 pairs and the delocalized pairs (lmppair, lmpdel).
void KEYLMP2();
// &deloc: refused; its presence ends the run.
void KEYDELOC();
// &pointch: point charges, held in bohr (pchg).
void POINTCH();
// &efields: electric field vectors (efldtab).
void KEYFIELDS();
// &dafcon: the dealiasing connectivity table, read when idafcon is 2.
void KEYDAF();

// Per-atom radii (bohr), mass 0, function label "std" and isotope number.
void DEFRAD();
// The job's basis name ("lacvp**" for heavy atoms unless set) and every
// atom's basis name.
void DEFBAS();
// &atomic: per-atom settings by column.
void KEYATOMIC();
// The per-atom switches: listing at ip(28) > 2, iguess for atoms without a
// basis, GVB pair atoms.
void NATATCHK();

// &plot: the plot settings (plotset) and their summary.
void KEYPLOT();
// &insight: a property grid around the atoms that carry grid points; runs
// after the geometry is known.
void KEYINSIGHT();
// Clears the plot settings.
void SETPLOT();

// &path: the programs the driver runs next (pathlst), closed by "exit".
void KEYPATH();
// iguess and inhess from &guess, the guess file of the header and &hess.
void CHECKEY();
// uset(72..74): how many optimization coordinates carry each of the first
// three flags; "_frozen_" is registered once per flag found.
void ANYFROZEN();
