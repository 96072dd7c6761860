// Hamiltonian elements between configurations that differ in two CI pairs,
// each open in one configuration and closed in the other.
#pragma once

#include <cstdint>

void NMPAIRPS0(int nwox, int maxexc, int nopen, std::int32_t* iconn1, std::int32_t* iconn2, std::int32_t* nm,
               double* cvec1, double* cvec2, double* hmat, const double* srs, double* sij);
// Keeps its sigma cache between calls.
void NMPAIRPS(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1, double* cvec2,
              std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* nm, const double* srs, double* sij);
