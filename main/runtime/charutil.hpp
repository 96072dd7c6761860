// Text routines on fixed-length, blank-padded fields (positions 1-based,
// 0 meaning none).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "main/win32/fixed.hpp"

void LOWCASE(TextRef text, int n);
void UPCASE(TextRef text, int n);
void LOWERCASE(TextRef text);
void UPPERCASE(TextRef text);
void CLEN(Text text, int n, int& len);
void CLEN1(Text text, int n, int& len);
int LNBLNK(Text text);
int INBLNK(Text text);
int IBLNK(Text text);
// Word positions of a line: separators are blank, tab, comma and '='.
void CUTLINE2(Text line, int maxw, View1<int> istart, View1<int> iend, int& nw);
void GETREAL2(Text text, double& x, int& ierr);
void GETINT2(Text text, int& ival, int istart, int& ierr);
// Appends text(1..m) behind the last non-blank character of str(1..n).
void ADDSTRG(TextRef str, int n, Text text, int tlen);
// Writes text(1..m) into str from position k+1.
void CHGSTRG(int k, TextRef str, int n, Text text, int tlen);
// Atomic number of a two-letter element symbol.
int NUMATOMIC(Text symbol);
