// Atom references of the input sections: an atom number or an atom label.
#pragma once

#include "main/win32/fixed.hpp"

// iat = the atom that the 4-character reference label names among atoms 1 to
// nnext - 1: a number when its first character is a digit, else a label
// (a trailing '@' ignored) compared exactly with atlabel. Fatal when there is
// no such atom.
void MATCHAT(int nnext, Text label, int& iat);
