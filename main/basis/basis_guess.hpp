// The basis of a &guess section: finds the section on a unit, reads the
// name after basgss and tells whether the orbitals must be projected onto
// the job's basis (KEYGSS0); reads that basis for one atom into gsstab
// (GSSBAS). KEYGSS0 and GSSBAS are also declared in
// main/input/input_taskchk.hpp for the settings check that calls them.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// iproj 1 when the guess basis gname differs from the job's basis (16
// characters, lower case, '#' as '*'); iunit 12 (input file) or 70 (guess
// file). A missing section or a bad section line ends the run.
void KEYGSS0(std::int32_t& iproj, FixedStr<16>& gname, int iunit);
// Reads the guess basis gname (replaced by the library's canonical name) of
// atom iat into gsstab, every shell line as one contracted shell.
void GSSBAS(int iat, FixedStr<16>& gname);
