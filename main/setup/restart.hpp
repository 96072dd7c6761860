// The restart input writer: a complete input file for the next job of the
// suite, with the current geometry, the user's &gen keywords (a few replaced
// by values the run computed), the sections that no step of the setup
// program interprets copied from the input file, optionally orbitals and a
// Hessian, and the header lines that name the data files.
//
// The file is unit 68: "restart.in" for file code 0, "step.in" for a
// positive code (ending in "END_OF_INPUT"), "iterNN.in" for a negative one.
// The copiers read the input file (unit 12) again from its start.
#pragma once

#include <cstdint>
#include <string>

#include "main/blocks/limits.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fixed.hpp"

// The unit of the restart input file.
inline constexpr int kRestartUnit = punit::iorest;

// The file name of a file code: "restart.in", "step.in" or "iterNN.in".
std::string RESTART_NAME(int icode);

// Takes "tempinou" (nfb x nfb reals), runs INOUT with it, frees it.
void ZINOUT(int icode, int iorb, int iforce, int istage);
// Writes the restart input file. work: nfb x nfb reals of scratch. iorb >= 0
// adds the orbitals (&guess), iorb 1 with icomp 1 the &nbyn matrices;
// iforce 0 writes nothing while the &hess count is positive; istage > 0 adds
// the energy and &geo, > 1 &grad, >= 4 lets a step file carry &hess. A
// failed open or write is reported and ends the call; the run goes on.
void INOUT(double* work, int icode, int iorb, int iforce, int istage);

// The &gen items as keyword=value pairs, without esolv0, itrvec, iqst,
// idoabe and ipkat (INOUT writes those from the job state).
void KEYCOPY(int unit, Text name);
// Section name copied verbatim, both delimiters replaced by delim.
void COPYSEC(int unit, Text name, Text delim);
// Section oldname copied verbatim under the name newname.
void COPYSECTION(int unit, Text oldname, Text delim, Text newname);
// A constraint-style section (&coord, &connect) copied field by field.
void COPYCOORD(int unit, Text name, Text delim);
// &atomic with the atom column translated to the current labels, and the
// pKa rows of PKATOMIC before its closing delimiter.
void COPYATOMIC(int unit, Text name, Text delim);
// The atom that the reference text(1..ltext) of an input section means:
// iflag 1 for an atom number, 0 for a label as typed in the input. natom1 is
// natom + 1. Fatal when no atom matches.
void ORIGAT(int natom1, Text text, int& iatom, int& iflag, int ltext);
// The &atomic rows that give the pKa atoms a diffuse-augmented basis.
void PKATOMIC(int unit);
// n reals v(1), v(1 + incv), ... in a width chosen by their largest magnitude.
void PRTLNG(int n, const double* v, int incv, int unit);
// The &nbyn section: stored matrices 3102, 3103 and, when stored, 3104.
void INSAVOJK(int unit, double* work);
// Every line of unit iunit, up to its last non-blank character, onto unit.
void INSERTF(int unit, int iunit);
