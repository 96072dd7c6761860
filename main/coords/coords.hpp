// The optimization-coordinate list: adders of one coordinate (or a group) to
// a list, and the bend and torsion values of a Cartesian array.
//
// A list is izty(mx) (kinds: 1 stretch, 2 bend, 3 torsion, 4 wag, 5 and 6 the
// halves of a linear bend, 7, 8, 9 Cartesian x, y, z) and iz(mx, 4) (atoms,
// column-major); n is the count in use. ierr 0 appended, 1 no room, 2
// rejected as too close to linear, -1 (ADDANG) appended as a linear-bend
// pair. tol is in radians; the adders measure angles on the current
// geometry (atomtab).
#pragma once

#include <cstdint>

void ADDCART(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int iat, int& ierr);
void ADDBON(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int i, int j, int& ierr);
void ADDANG(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int i, int j, int k, double tol, int& ierr);
void ADDTOR(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int i, int j, int k, int l, double tol,
            int& ierr);
void ADDWAG(std::int32_t* izty, std::int32_t* iz, int mx, int& n, int i, int j, int k, int l, double tol,
            int& ierr);
// theta = the angle at atom j between atoms i and k of c(3, *) (one column
// per atom).
void GETANG(const double* c, int i, int j, int k, double& theta);
// tau = the signed torsion i-j-k-l of c(3, *), in [-pi, pi].
void GETTOR(const double* c, int i, int j, int k, int l, double& tau);
