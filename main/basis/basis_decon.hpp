// The map from internal to true basis functions with the basis-function
// counts, and the renormalization of the contractions through the one-atom
// overlap table.
#pragma once

#include <cstdint>

void DECONPAS();
void RENORM();
// Overlap between the internal functions of atoms ia (rows) and ja
// (columns) into s (leading dimension ld); ld2 unused; natdim and nprdim
// the dimensions of the per-atom tables (200, 150).
void SINTAB(int ia, int ja, int ld, int ld2, double* s, int natdim, int nprdim, const std::int32_t* nash,
            const std::int32_t* lash, const std::int32_t* nfsh, const double* zash, const double* rcoef,
            const double* xyz);
