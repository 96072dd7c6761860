// Geometry values of the current geometry (atomtab, bohr and radians):
// bond lengths, angles, torsions, the mass-weighted centre and principal
// moments, the bonded fragments; the heteroatom-bond tests of the Lewis and
// GVB-pair set-up and the GVB orbitals of the natural-orbital pairs.
#pragma once

#include <cstdint>

// r = |R_i - R_j|; exactly 0 for i = j.
void BONDL(int i, int j, double& r);
// The angle at atom i between atoms j and k. A zero-length arm (two atoms
// at one place) gives 0.
void THVAL(int i, int j, int k, double& theta);
// The angle at atom j between atoms i and l, and isgn = -1 when
// (R_i - R_j) . ((R_j - R_k) x (R_j - R_l)) < 0, else +1. A zero-length arm
// gives theta = 0.
void TH2VAL(int i, int j, int k, int l, double& theta, int& isgn);
// The torsion angle of the chain i-j-k-l in (-pi, pi]. iflag: +1 when
// i, j, k are collinear, +2 when j, k, l are; then phi = 0.
void FINPHI(int i, int j, int k, int l, double& phi, int& iflag);
// Mass-weighted centre of the coordinates xyz (npa x 3, like atomtab's) over
// the atoms with a real-atom flag; (0, 0, 0) when their total mass is 0.
void GETCOM(double& xc, double& yc, double& zc, const double* xyz);
// Total mass of the atoms with a positive real-atom flag, and the principal
// moments of inertia (ascending) about the centre of mass.
void INERT(double& tmass, double* pmom);
// Fragment number of each atom from the bond table ibond (npa x npa;
// ibond(j, k) = 1 joins j to k), numbered by lowest atom; -1 for atoms
// without a real-atom flag. nfrag is the count (1 when nothing is placed).
void FRAG(int& nfrag, std::int32_t* ifrag, const std::int32_t* ibond);
// ihet = 1 when a bond between atomic numbers iz1 and iz2 is a heteroatom
// bond: different elements other than carbon-hydrogen.
void ISHETERO(int iz1, int iz2, int& ihet);
// ihet = 1 for every bond except carbon-hydrogen and carbon-carbon bonds of
// order nbond below 2 (all carbon-carbon bonds when igvball is 4).
void GMPHETERO(int iz1, int iz2, int nbond, int& ihet);
// Turns the two natural orbitals of each GVB pair (columns of c, nfb rows,
// leading dimension nfb) into the pair's two nonorthogonal GVB orbitals.
// A pair whose coefficients do not satisfy c1 > 0 >= c2 keeps its natural
// orbitals and gets a warning line.
void GVBORBS(double* c);
