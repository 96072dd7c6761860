// Hamiltonian elements between the CSFs of one configuration: the start
// space, sigma and density variants, the closed-field orbital energies, the
// energy of the closed CI pairs and of the open shells with the CI pairs.
#pragma once

#include <cstdint>

void DIAGPSB0(int nwox, int maxexc, int nopen, std::int32_t* iconn1, double* hmat, double* cvec1, double* cvec2,
              const double* srs, double* sij);
void DIAGPSB(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1, double* cvec2,
             std::int32_t* iocc1, const double* srs, double* sij);
void DIAGPSBD(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1,
              double* cvec2, std::int32_t* iocc1, const double* srs, double* sij);

// hcl at the diagonal places of the CI orbitals for the closed pairs
// closed(1..nclosed), from the mean-field table (MKHSOP2) or from the
// integrals (MKHSOP).
void MKHSOP2(int nclosed, const std::int32_t* closed, double* hcl, int nwox);
void MKHSOP(int nclosed, const std::int32_t* closed, double* hcl, int nwox);
// Energy of the closed CI pairs.
void MKESOP(int nclosed, const std::int32_t* closed, double& ecls);
// Interaction of the open-shell orbitals with the CI pairs in states pat.
void MKEOPEN(int nwox, const std::int32_t* pat, int nopen, double& eopc);
// Adds 2 w c_b^2 to the density diagonal of every orbital of the closed pairs.
void MKESOPD(int nclosed, const std::int32_t* closed, double w);
