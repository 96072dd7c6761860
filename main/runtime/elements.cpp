// The element symbols, capitalized and in lower case; ten per row.
#include "main/runtime/elements.hpp"

// The extern declaration in the included header gives this constexpr array external linkage;
// without it the table would be local to this file. The position is the atomic number, so "Fe",
// seventh in the row of 20, is 26. PREPL copies the entries into elemtab by that index.
constexpr std::string_view element_cap[kLastElement + 1] = {
    /*   0 */ "X ", "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ",
    /*  10 */ "Ne", "Na", "Mg", "Al", "Si", "P ", "S ", "Cl", "Ar", "K ",
    /*  20 */ "Ca", "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    /*  30 */ "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ",
    /*  40 */ "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In",
    /*  50 */ "Sn", "Sb", "Te", "I ", "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    /*  60 */ "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm",
    /*  70 */ "Yb", "Lu", "Hf", "Ta", "W ", "Re", "Os", "Ir", "Pt", "Au",
    /*  80 */ "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    /*  90 */ "Th", "Pa", "U ", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es",
    /* 100 */ "Fm", "Md", "No", "Lw",
};

// Has to keep the same order as element_cap, because PREPL reads both with one index z, together
// with the column code. The trailing blank of a one-letter symbol is part of the view, whose
// length is 2.
constexpr std::string_view element_low[kLastElement + 1] = {
    /*   0 */ "x ", "h ", "he", "li", "be", "b ", "c ", "n ", "o ", "f ",
    /*  10 */ "ne", "na", "mg", "al", "si", "p ", "s ", "cl", "ar", "k ",
    /*  20 */ "ca", "sc", "ti", "v ", "cr", "mn", "fe", "co", "ni", "cu",
    /*  30 */ "zn", "ga", "ge", "as", "se", "br", "kr", "rb", "sr", "y ",
    /*  40 */ "zr", "nb", "mo", "tc", "ru", "rh", "pd", "ag", "cd", "in",
    /*  50 */ "sn", "sb", "te", "i ", "xe", "cs", "ba", "la", "ce", "pr",
    /*  60 */ "nd", "pm", "sm", "eu", "gd", "tb", "dy", "ho", "er", "tm",
    /*  70 */ "yb", "lu", "hf", "ta", "w ", "re", "os", "ir", "pt", "au",
    /*  80 */ "hg", "tl", "pb", "bi", "po", "at", "rn", "fr", "ra", "ac",
    /*  90 */ "th", "pa", "u ", "np", "pu", "am", "cm", "bk", "cf", "es",
    /* 100 */ "fm", "md", "no", "lw",
};
