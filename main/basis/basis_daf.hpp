// Atom types (element and basis name) of the molecule, and the dealiasing-
// function file (unit 9) read into the job state per atom type; an atom
// that takes dealiasing functions and finds no set switches the job to
// all-analytic.
#pragma once

// Fills attype from the atoms' elements and basis names.
void ATMTYP();
// Reads the dealiasing-function file: header, counts, connectivity
// parameters, level-1 element flags, then the sets (NEWDAF); applies the
// all-analytic fallback.
void READAF();
// Reads the groups of basis lines and sets of the file, nida lists each.
void NEWDAF(int nida);
