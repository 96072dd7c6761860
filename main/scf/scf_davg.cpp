#include "main/scf/scf.hpp"

#include "main/blocks/all.hpp"

int transition_metal_atoms() { return 0; }  // STUB
void DAVGHF(double* /*u*/, double* /*d1*/, double* /*d2*/, double* /*denev*/, std::int32_t* /*lab*/, int /*iter*/) {}  // STUB
void DAVGDFT(double* /*u*/, double* /*d1*/, double* /*d2*/, double* /*denev*/, std::int32_t* /*lab*/) {}  // STUB
void DAVGDFTAB(double* /*u*/, double* /*d1*/, double* /*d2*/, double* /*denev*/, std::int32_t* /*lab*/) {}  // STUB
