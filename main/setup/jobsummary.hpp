// The job summary: labelled lines naming the job, its task, the molecule,
// the methods, the basis and the orbital counts, followed by the job
// settings listing. The setup program writes it on the log file when the
// print level ip(2) is 0.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// The whole summary on unit iunit, ending with the job settings listing
// (FAULT) and two blank lines.
void INPSUM(int iunit);
// "Task:" and what the job does, from igeopt, iqst and the number of path
// geometries read.
void TASKOUT(int iunit);
// "SCF method:" and, when there is one, "Post-SCF method:".
void METHODOUT(int iunit);
// The electron, orbital, pair and shell counts.
void ORBOUT2(int iunit);
// Writes nothing; kept for the property summary that has no caller.
void PROPOUT(int iunit);

// ---------------------------------------------------------------------------
// Two small printers of the geometry driver that the summary calls. They
// live here until the geometry driver's own file takes them over.

// The element formula of the real atoms and its length (0..256).
struct stoich_blk {
  FixedStr<256> formula;
  std::int32_t lform;
};
extern stoich_blk stoich;

// Builds the formula of the atoms with iatnuc set (alkali and alkaline-earth
// metals first, then the other elements by atomic number, then the noble
// gases, metalloids and non-metals in a fixed order, each symbol followed by
// its count when above 1; cut off at 256 characters) and writes
// "Stoichiometry:" and the formula on iunit.
void STORKY(int iunit);
// Writes "Molecular weight:" and the sum of the masses of the real atoms
// (iatnuc set, iatno > 0) in amu on iunit.
void MOLWGT(int iunit);
