// One-dimensional overlap factors of Cartesian Gaussians and the dipole
// integrals <mu| x |nu>, <mu| y |nu>, <mu| z |nu> over the contracted basis.
#pragma once

#include <cstdint>

// The polynomial factor I(l1, l2) by which the overlap of
// (x - A)^l1 exp(-alpha (x - A)^2) and (x - B)^l2 exp(-beta (x - B)^2)
// differs from that of the two s functions; pa = P - A, pb = P - B along the
// axis, P the product centre, g = 1 / (alpha + beta). Powers 0..8; a power
// above 8 ends the run.
void CVLPY(int l1, int l2, double pa, double pb, double g, double& val);

// The three dipole matrices (nfb x nfb, leading dimension nfb) over the
// contracted basis, position measured from the coordinate origin. Per atom
// (columns of length mxpr, mxat atoms): nash the primitive count, lash the
// shell type code (1 = s ...), zash the exponent, nfsh the number of basis
// functions before the primitive's contraction, rcoef the normalized
// contraction coefficient; xyz the coordinates (mxat x 3, bohr). The
// component tables and pi^(3/2) come from shtab and mathcon.
void DINTS(int nfb, int mxat, int natom, int mxpr, const std::int32_t* nash,
           const std::int32_t* lash, const double* zash, const std::int32_t* nfsh,
           const double* rcoef, const double* xyz, double* dx, double* dy, double* dz);

// Dipole matrices of the job's basis into three work-array blocks
// ("dintxdin", "dintydin", "dintzdin"), given back when done.
void DIPOLE();
