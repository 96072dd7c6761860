// Electron counts, shells, Hamiltonians and coupling coefficients.
#include "main/wavefn/wavefn_ham.hpp"

#include "main/blocks/all.hpp"

const FArray<std::int32_t, 103> iclavg{};
const FArray<std::int32_t, 103> navgtb{};
const FArray<std::int32_t, 103> iclsub{};
const FArray<std::int32_t, 103> nopsub{};

void SETHAMS(int /*iprt*/) {}
void HAMPRE() {}
void HAMCHK() {}
void GVBINIT() {}
void SHELLINIT() {}
void FABINIT() {}
void AB_CALC() {}
void SETXNELL(FArray<double, 4>& /*xnell*/, int /*navg*/, int /*nel*/) {}
void AVGSAM(int /*n*/, double /*x*/, double& /*a*/, double& /*b*/) {}
void AVGDIF(int /*na*/, int /*nb*/, double /*xa*/, double /*xb*/, double& /*a*/, double& /*b*/) {}
void ADDHAM(int /*nadd*/) {}
