// The first pass over the &zmat atoms of the input file: atom count, labels,
// atomic numbers and nuclear charges, and (second call) the per-atom
// switches that the basis set-up and the &atomic section rely on. Also the
// label routines shared with the geometry reader.
#pragma once

#include "main/win32/fixed.hpp"

// ipass 0: right after the header lines, before &gen; ipass 1: after the
// &gen, path, field and point-charge sections. Fatal when there is no &zmat
// section, no end line within 200 atoms, no atom, or (ipass 1) no atom that
// is neither dummy nor counterpoise.
void NOGEO(int ipass);

// Strips the trailing markers of a word: '#' (ifrz), '@' (icp), '*'
// (istar), and a '#' written before the '*'. Each marker found is blanked.
void GETFREZ(TextRef word, int& ifrz, int& icp, int& istar);
// iatno of atom i from the first two characters of its label: "du" is a
// dummy atom (0); else the two-letter element symbol they spell; else the
// one-letter symbol of the first character, where "x" is a dummy atom. So
// Cl2 is chlorine, C12 carbon, X3 a dummy atom. Fatal when none matches.
void GETATOM(int i);
// ichg and charge of atom i: its atomic number, or 0 for a counterpoise
// atom (icp = 1).
void GETCHG(int i, int icp);

// pKa site step of the geometry reading (ipass 0 while the input is read,
// 1 when the geometry is built); the molecular geometry's pKa set-up
// (main/geometry/geom_pka.cpp) defines it.
void GETPKAT(int ipass);
