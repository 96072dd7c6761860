// The registry of the &gen keywords that the user set: an open-addressing
// hash table of names in the job-state block keyreg.
#pragma once

#include "main/win32/fixed.hpp"

// Size of the hash table; slot 128 of keyreg is never filled.
inline constexpr int mxkywd = 128;

// Empties the registry and its counters.
void CLEARKEYHASH();
// Enters name(1..len) and marks it as set by the user; fatal when the table
// is full.
void SETUSRIN(Text name, int len);
// 1 when name(1..len) was entered by SETUSRIN, else 0.
int ISUSRIN(Text name, int len);
// Slot of name(1..len) (0..127), or -1: absent (iadd != 1) or no room
// (iadd = 1, which inserts a new name).
int IKEYSLOT(Text name, int iadd, int len);
// Start slot of name(1..len) in a table of size slots.
int IKEYHASH(Text name, int size, int len);
