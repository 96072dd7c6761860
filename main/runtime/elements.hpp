// The program's table of element symbols, index = atomic number 0..103:
// 0 is the dummy atom "X", one-letter symbols are padded with a blank to two
// characters, and element 103 is "Lw". Input is matched against the
// lower-case table, output uses the capitalized one.
#pragma once

#include <string_view>

inline constexpr int kLastElement = 103;

// Two characters each ("X ", "H ", "He", ..., "Lw"), constant-initialized.
extern const std::string_view element_cap[kLastElement + 1];
// The same in lower case ("x ", "h ", "he", ..., "lw").
extern const std::string_view element_low[kLastElement + 1];
