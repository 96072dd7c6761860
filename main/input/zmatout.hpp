// The Z-matrix and Z-variable writer (the &zmat and &zvar lines of the
// restart input, the geometry printouts), the geometry-scan listing, and the
// Z-matrix-to-Cartesian builder.
//
// Coordinate tables are natom x 3 reals with leading dimension npa (like
// atomtab's xyz), in bohr; Z-matrix values in bohr and radians. The units of
// written values follow iunit (kw64): 0 bohr and radians, 1 angstroms and
// degrees, 2 bohr and degrees, 3 angstroms and radians.
#pragma once

#include <cstdint>

#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

using XyzTable = FArray<double, plimit::npa, 3>;

// The rotation between the current orientation and that of the Z-matrix last
// written by OUTZMAT, for ORBSROT and HESSROT; with the agreement flag and
// measure of the alignment.
struct zmatrot_blk {
  FArray<double, 3, 3> rot;
  std::int32_t ident;
  double rmsd;
};
extern zmatrot_blk zmatrot;

// Z-matrix lines of the current geometry on unit; mode 1 adds the header
// line by iunit and a closing blank line. Also leaves zmatrot.
void OUTZMAT(int mode, int unit);
// "&zmat orient " and the orientation code of iorient(1), iorient(2).
void OUTZHDR(int unit);
// The Z-matrix lines. unit < 0 only measures: per field (7) the largest
// last-non-blank position into iend, the smallest first-non-blank position
// into istart. A writing call uses the measures to line up the columns.
void OZMAT(int unit, int* iend, int* istart);
// Z-variable lines; mode 1 adds the header and a closing blank line. iscan 1
// writes scan variables as scan definitions, 0 as plain values, any other
// value leaves them out.
void OUTZVAR(int mode, int iscan, int unit);
// The scan definitions of all scan coordinates; mode 1 adds the header.
void OUTSCAN(int mode, int iscan, int unit);
// Z-matrix values of every atom from the Cartesian table xyz: bond length,
// angle, torsion or second angle (x, y, z for a Cartesian atom). When iside
// is given it receives the side (+1/-1) of each second-angle atom, else 0.
void ZVALUES(int natom, const XyzTable& xyz, const zmatdef_blk& zmat, double* r, double* theta, double* phi,
             std::int32_t* iside = nullptr);
// Text of coordinate icoord (1 bond, 2 angle, 3 torsion or second angle;
// x, y, z of a Cartesian atom) of atom iatom from the current geometry:
// the variable's name when inames is not 0 and the coordinate has one, else
// the value (times flen or fang) in F16.10; imarks > 0 adds "#" (frozen) and
// "*" (constrained); itrim > 0 drops trailing zeros. On a Z-matrix line
// (inames not 0) a second angle is followed by its side in I4. text is
// blank-padded; ltext is its used length.
void ZVALSTR(int iatom, int icoord, double flen, double fang, int inames, int imarks, int itrim, TextRef text,
             int& ltext);
// x in F14.8, left-justified; itrim > 0 drops trailing zeros (keeping one
// after the point).
void R2STR(double x, int itrim, TextRef text, int& ltext);
// Freeze and constraint marks of the Z-matrix values from the
// optimization-coordinate list.
void IZFUPDT();
// Cartesian coordinates in the Z-matrix's own orientation from the Z-matrix
// and its values (r, theta, phi of a Cartesian atom are its x, y, z).
void GETXYZ(int natom, const zmatdef_blk& zmat, const double* r, const double* theta, const double* phi,
            XyzTable& xyz);
// The roots x1 = (-b + sqrt(d)) / 2a and x2 = (-b - sqrt(d)) / 2a of
// a x^2 + b x + c, d = b^2 - 4ac. A d below zero by no more than rounding
// counts as 0; returns 1 (roots -b / 2a) when d is clearly negative (no real
// roots), else 0. cscale is the size of the terms c was summed from, when
// c is a difference of larger numbers (0: |c| itself).
int QUAD(double a, double b, double c, double& x1, double& x2, double cscale = 0.0);
// Reorders and sign-flips the three columns of the first n rows by the
// signed axis codes icode(1..3), starting from the column order iperm(1..3)
// (updated as columns move).
void ZXSWAP(int n, XyzTable& xyz, const std::int32_t* icode, std::int32_t* iperm);
// The fixed-layout Z-matrix printout with values from the current geometry.
void OUTZMAT0(int mode, int unit);
// u = the unit vector from atom j to atom i of xyz.
void UVEC(double* u, int i, int j, const XyzTable& xyz);

// Alignment of two orientations of one molecule (geometry subsystem): the
// rotation rot with rot^T mapping the centred xyz2 onto the centred xyz1.
void UNROTMOL(const XyzTable& xyz1, const XyzTable& xyz2, double* rot, int& ident, double& rmsd);
