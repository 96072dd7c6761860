// Hamiltonian elements between configurations that differ in one CI pair:
// its double excitation from the GVB function to the doubly excited one,
// and its single excitation between open and closed; the mean-field table
// of the CI pairs and the closed-field operator of an entry.
#pragma once

#include <cstdint>

void INTRADPS0(int nwox, int maxexc, int nopen, std::int32_t* iconn1, std::int32_t* iconn2, std::int32_t* id,
               double* cvec1, double* cvec2, double* hmat, const double* srs, double* sij);
void INTRADPS(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1, double* cvec2,
              std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* id, const double* srs, double* sij);
void INTRADPSD(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1,
               double* cvec2, std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* id, const double* srs,
               double* sij);

void NINTRASPS0(int nwox, int maxexc, int nopen, std::int32_t* iconn1, std::int32_t* iconn2, std::int32_t* is,
                double* cvec1, double* cvec2, double* hmat, const double* srs, double* sij);
void NINTRASPS(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1,
               double* cvec2, std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* is, const double* srs,
               double* sij);
void NINTRASPSD(int nwox, int maxexc, int nopen, int pass, double* sigma1, double* sigma2, double* cvec1,
                double* cvec2, std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* is, const double* srs,
                double* sij);

// ipidx and pmf of all CI pairs (cimf).
void MKSOPMAT(int nwox);
// hclf at the (g,g), (u,u) and (g,u) places of every CI pair for the closed
// pairs closed(1..nclosed).
void MKHSOPFULL2(int nclosed, const std::int32_t* closed, double* hclf, int nwox);
