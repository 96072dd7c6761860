// Alignment of geometries: the rotation (and translation) that brings a
// moving geometry onto a target, from the principal axes of pseudo-moment
// matrices refined by a least-squares fit of z-y-z Euler angles; and the
// rotation helpers. Coordinates are 200 x 3 tables in bohr; rotations 3 x 3
// column-major.
#pragma once

#include "main/input/zmatout.hpp"  // XyzTable; UNROTMOL, the first guess of ALIGNMOL

// Aligns xyz2 (moved in place) onto xyz1: R, t (3) and the fit's chisq.
void ALIGNMOL(const XyzTable& xyz1, XyzTable& xyz2, double* rot, double* t, int ifitrot, int ifittrans,
              double& chisq);
// Fits the Euler angles eul (ifit1 = 1) and the translation trans
// (ifit2 = 1) with weights w; returns the last relative change of chisq.
double BESTROT(const XyzTable& xyz1, const XyzTable& xyz2, const double* w, double* eul, double* trans, int ifit1,
               int ifit2, double& chisq);
// Model of BESTROT in the form of the Levenberg-Marquardt fit.
void ROTFUNC(const double* x, const double* a, int i, double& ymod, double* dyda, int ma);
// R = Rz(a3) Ry(a2) Rz(a1) and its three partial derivatives.
void EULROT(const double* eul, double* rot);
void DEULROT(const double* eul, double* dr1, double* dr2, double* dr3);
// Euler angles of R, a2 in 0..pi.
void INVEUL(const double* rot, double* eul);
// Rotation about x (iaxis 1) or y (iaxis 2).
void AXISROT(int iaxis, double angle, double* rot);
// xyz(k) = R (xyz(k) - c) for atoms 1..n.
void ROTXYZ(int n, XyzTable& xyz, const double* rot, const double* c);
