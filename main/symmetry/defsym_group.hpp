// Group structure of the point group read from symtry.lis: multiplication
// table, inverses, orbit representatives of atoms and atom pairs, site
// subgroups with their cosets, the order of the operations, the largest
// D2h-type Abelian subgroup and the axes of cubic groups; the d, f and g
// shell rotations of every operation and the deviation of the geometry from
// its symmetry.
//
// Results go to symgrp, symatm (iopinv, iatsym, isympr, iopspr), symrot and
// symrun (multab, abenam). Print level ip(198) unless said otherwise; every
// failure is fatal (GIVEUP, the routine's lines on out, SPLAT).
#pragma once

// After each RDSYM with isymm > 0: TBLMUL, SYMGEO (ip(61) > 1), ROTINV,
// SETDFGOP, IRATOM, IRATMPR, ATMGRP, ATPRGRP, COMPGRP, ORDSYM, ABEGRP,
// CUBGRP, timed as "setsym0   ". Nothing when isymm is 0.
void SETSYM0();

// multab(i, j) = k with rotop(k) = rotop(i) rotop(j) (element sum below the
// single-precision 1e-4); no such k is fatal.
void TBLMUL();
// iopinv(i) = the j with rotop(i) rotop(j) = I; no inverse is fatal.
void ROTINV();
// iatsym: orbit size at the representative (the image nearest the
// reference point kw171.rndsym), minus the representative elsewhere, 0 for
// dummy atoms. Print level ip(197).
void IRATOM();
// isympr and iopspr for the whole group (packed pair indices).
void IRATMPR();
// Subgroup list (1 = {E}, 2 = the group) and the site group isgat of atoms.
void ATMGRP();
// Site groups isgpr of atom pairs, appended to the subgroup list.
void ATPRGRP();
// Coset representatives ncomsu/icomsu of every subgroup.
void COMPGRP();
// kopsym keys and the operations iordsym by descending key.
void ORDSYM();
// The Abelian subgroup nabel/iabel, its name abenam and its cosets
// nabcmp/iabcmp.
void ABEGRP();
// icubic and the three C2 axes cubax of a T or O group.
void CUBGRP();

// The 3 x 3 matrix r (column-major) of C (idet 1) or S (idet -1) of order n
// and power k about the axis of polar angle theta and azimuth phi.
void MAKESYMF(int n, int k, int idet, double theta, double phi, double* r);
// Local axis frames of the representative atoms (orientation of atomic
// grids); printed only.
void ATOMGRP();
// frame: 3 x 3, rows x', y', z' (column-major storage, frame[(c-1)*3 + r-1]
// = row r, column c). ops: the nop site operations of atom ia. ifail 1 when
// no mirror plane gives y'.
void SETUR(int ia, double* frame, int nop, const int* ops, int& ifail, int iprint);
// frame from the nearest neighbours of atom ia; ifail 1 or 2 on the
// polar-angle fallback.
void NAYSYM(int ia, double* frame, int& ifail, int iprint);

// rotdao, rotfao, rotgao (GETLROT) and rotdsh, rotfsh, rotgsh (through the
// MATZLM shell matrices) of every operation. Print level ip(63).
void SETDFGOP();
// " Geometry is off symmetry by at most " and the atom table.
void SYMGEO();
