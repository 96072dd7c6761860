// The geometry reader: the driver that builds each geometry of a job from
// its &zmat and &zvar sections, the Z-matrix and Cartesian atom lines, the
// checks of Z-matrix values, the Z-variables and geometry scans, and the
// freezing of coordinates that holds dummy and counterpoise atoms in place.
//
// The tables are the job-state blocks zmatdef (references, flags, line
// types), zvalue (values in bohr and radians), zvarnam and zvval (the
// variables), zvarval (the scans) and atomtab/atlabel (the atoms).
#pragma once

#include <cstdint>

#include "main/input/input_reader.hpp"
#include "main/win32/fixed.hpp"

// ---------------------------------------------------------------------------
// Driver (ingeo_driver.cpp)

// Reads, checks and prints geometry igeo (1 &zmat/&zvar, 2 &zmat2/&zvar2,
// 3 &zmat3/&zvar3). Geometries 2 and 3 are saved into geo23 (a lone geometry
// 3 into the slot of geometry 2); geometry 1 stays the current geometry and
// is completed (alignment, symmetry, tables, nuclear repulsion).
void GEOMET(int igeo);
// The Z-matrix and Z-variable blocks of the current geometry on the output
// file, unless every atom is Cartesian with no frozen value and there is no
// Z-variable.
void print_zmatrix_blocks();
// Copies the current geometry into slot igeo (2 or 3) of geo23 and recounts
// optset.nzmat.
void SAVGEOM(int igeo);
// "Molecular weight:" and the summed masses of the real atoms on iunit.
void MOLWGT(int iunit);
// "Stoichiometry:" and the element formula of the real atoms on iunit; the
// formula is left in stoich.
void STORKY(int iunit);
// The symmetry driver's move to the centre of mass and its point-group step,
// defined in main/symmetry/symdriv.cpp.
void MOVMOL(int iprint, int mode, int irot);
void SYMDRIV();
// The starting geometry of a QST search, interpolated between the reactant
// (&zmat) and the product (geometry 2) and fitted to Cartesians
// (ingeo_qst.cpp).
void QSTGEOM();

// ---------------------------------------------------------------------------
// Z-matrix and Cartesian input (ingeo_zmat.cpp)

// Reads the atoms of geometry igeo (section zmat, zmat2 or zmat3; a geometry
// given only by &zvar2/&zvar3 reuses the &zmat rows) and builds atomtab.xyz
// in bohr, oriented as the section line's orientation code says.
void NEOGEO(int igeo);
// Reads the atom lines of the section whose header line was just read;
// iunit is the &gen keyword of the input units (1 angstroms and degrees,
// 2 bohr and degrees, 3 angstroms and radians, else bohr and radians).
// words is the line buffer.
void NEWZMAT(int iunit, Words80& words, int& nw);
// Decodes an orientation code (xy, -zx, x-y, xyz, ...) into three signed axis
// numbers; an invalid code is fatal.
void GETIZ(Text word, std::int32_t* iorient);
// One value word of a Z-matrix line: a number or a (signed) &zvar variable
// name, with its marker suffixes. Sets the value (input units), the frozen,
// variable and constrained flags of the coordinate, and iscan, the scan
// coordinate defined on the variable (0 for none). An unknown name is fatal.
void MATCHZV(Text word, double& value, std::int32_t& izf, std::int32_t& izv, std::int32_t& izr, int& iscan);
// " Only the following variables were defined: " and one line per &zvar
// variable (four blanks, the name, " = ", the value in F20.8) on the output
// file: the list that follows a fatal message about a variable name.
void list_defined_zvars();
// Makes the atom labels unique (element symbol and atom number) when two are
// equal; atlab0 keeps the labels as read.
void ALABEL();
// Gives every use of a Z-variable and the variable itself the same frozen
// and constrained flags, each the "or" over all uses.
void FIXFLAGS();
// Resets the Z-matrix tables.
void IZZMAT();
// Removes from vectors ifirst..ilast (n elements with stride inc starting at
// element k of v) their component along vector iref.
void SCHMIDTT(int n, int inc, double* v, int iref, int ifirst, int ilast);
// Normalizes v (n elements, stride inc); ierr 1 (and v zeroed) when its norm
// is not above 1e-12.
void NORMALT(int n, int inc, double* v, int& ierr);

// ---------------------------------------------------------------------------
// Z-matrix value checks (ingeo_check.cpp)

// Refuses impossible reference atoms and folds out-of-range distances and
// angles back into range with a warning.
void STUPID();

// ---------------------------------------------------------------------------
// Z-variables and geometry scans (ingeo_zvar.cpp)

// Reads &zvar (igeo 1), &zvar2 or &zvar3: the variables and up to five scan
// coordinates (geometries 2 and 3 add to the scan count; geometry 1 starts
// it afresh).
void VZARBL(int igeo);
// index = the first k in 1..n whose table entry equals word (blank-padded
// comparison of whole words), 0 when none.
void STRLOOKUP(const Text* table, int n, Text word, int& index);
// Converts scan coordinate m to bohr or radians on its first use: records
// kind (1 length, 2 angle) and multiplies its values and step by factor.
void CVTSCAN(int m, int kind, double factor);

// ---------------------------------------------------------------------------
// Dummy atoms and linear bends (ingeo_dummy.cpp)

// Freezes the Z-matrix coordinates that involve only atoms without a
// nucleus.
void DUMBIES();
// Freezes further coordinates until every atom without a nucleus is held by
// three constraints (default variant, iopt(275) = 0).
void FREZDUMBIESV35();
// The same by constraint counts, shared Z-variables counting as constraints
// (iopt(275) not 0; iopt(276) makes too few constraints fatal).
void FREZDUMBIES();
// Freezes the linear bends of a Z-matrix coordinate list as linear-bend
// pairs.
void LINZMAT();
