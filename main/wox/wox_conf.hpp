// The configuration space of the CI: the excitation-type table, the
// configurations and their CSF offsets (unit 93), and the three interaction
// lists (units 90, 91, 92) of the matrix-element passes.
#pragma once

#include <cstdint>

// The configuration buffer's cap in 4-byte words (tests lower it to spread
// the configurations over several records).
inline int conf_word_cap = 500000;

void IEXINIT();
void CONGEN(int nwox, int maxexc, int nopp);
// iocc: a work block of lenconf integers.
void ICONWRT(int nwox, int maxexc, int nopp, std::int32_t* iocc);
void INTERACT(int nwox);
// Append (k, min(a, b), max(a, b)) to the single or double list on unit.
void IDUMPINS(int unit, int k, int a, int b, std::int32_t* buffer);
void IDUMPIND(int unit, int k, int a, int b, std::int32_t* buffer);
// Append (max(k, l), min(k, l), min(a, b), max(a, b)) to the inter-pair list.
void IDUMPINM(int unit, int k, int l, int a, int b, std::int32_t* buffer);
// The lists of the three appenders.
enum class ListKind { singles, doubles, inter };
// Writes the entries left in the buffer of a list as its last record (0
// integers when the list is empty) and sets the list's record length.
void flush_list(ListKind kind, int unit, std::int32_t* buffer);
// Zero-based lexicographic rank of the triple i < j < l among those of 1..n.
int IJKCON(int i, int j, int l, int n);
// Sorts list(1..n) ascending by straight insertion.
void PIKSRT(int n, std::int32_t* list);
