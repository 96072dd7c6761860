// Job-state blocks filled by the molecular geometry: atoms, labels, the
// geometries of a path search, atom-pair tables, per-atom properties, point
// charges, fields and the Z-matrix tables.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Atom counts (entry 3).
struct molsize_blk {
  std::int32_t natom;                   // 0..npa
  std::int32_t natcom;                  // read by the centre-of-mass check and the Hessian set-up
  std::int32_t nham;                    // Hamiltonians, set by the wavefunction set-up
  std::int32_t molsz4;                  // no reader
  std::int32_t icfit;
  std::int32_t molsz6;                  // cleared at the start of the setup
  std::int32_t molsz7;                  // set by the geometry reader, cleared by NOGEO
};
extern molsize_blk molsize;

// Atom table: entry 60 (xyz .. iatno) and entry 63 (the six flag tables).
// The four flags named elsewhere as basflag, gridflag, dafflag and realflag
// are iatbas, iatgrd, iatdaf and iatnuc.
struct atomtab_blk {
  FArray<double, plimit::npa, 3> xyz;        // bohr
  FArray<double, plimit::npa> charge;        // nuclear charge
  FArray<std::int32_t, plimit::npa> ichg;    // nuclear charge as an integer
  FArray<std::int32_t, plimit::npa> iatno;   // atomic number (numat elsewhere)
  FArray<std::int32_t, plimit::npa> iatbas;  // carries basis functions
  FArray<std::int32_t, plimit::npa> iatgrd;  // carries grid points
  FArray<std::int32_t, plimit::npa> iatdaf;  // carries dealiasing functions
  FArray<std::int32_t, plimit::npa> iatnuc;  // a real nucleus
  FArray<std::int32_t, plimit::npa> iatfl5;
  FArray<std::int32_t, plimit::npa> iatfl6;
};
extern atomtab_blk atomtab;

// Atom labels (entry 162).
struct atlabel_blk {
  FArray<FixedStr<4>, plimit::npa> atlab;       // unique labels
  FArray<FixedStr<3>, plimit::npa> atnam;
  FArray<FixedStr<4>, plimit::npa> atlab0;      // labels as read
};
extern atlabel_blk atlabel;

// Saved input orientation (entry 61).
struct molsave_blk {
  FArray<double, plimit::npa, 3> xyzsav;
  FArray<double, 3, 3> rotsav;
  std::int32_t iorsav;                  // orientation flag
};
extern molsave_blk molsave;

// Geometries 2 and 3 of a path search (entry 62).
struct geo23_blk {
  FArray<double, plimit::npa, 3> xyz2;
  FArray<double, plimit::npa, 3> xyz3;
  std::int32_t natom2, natom3;          // 0 when absent
};
extern geo23_blk geo23;

// Atom-pair matrices (groups 66a to 66e).
struct distmat_blk {
  FArray<double, plimit::npa, plimit::npa> dist, dist2, unitx, unity, unitz;
};
extern distmat_blk distmat;

// Connectivity (entries 77, 77a).
struct bondtab_blk {
  double covfac;
  FArray<std::int32_t, plimit::npa, plimit::npa> iconn;
};
extern bondtab_blk bondtab;

// Atom-pair screening (entries 99, 99a); called atpair in places.
struct pairscr_blk {
  FArray<double, plimit::npa> expmin;
  FArray<std::int32_t, plimit::npa, plimit::npa> ipairx;
};
extern pairscr_blk pairscr;

// Connectivity parameters from the dealiasing-function file (entry 119).
struct conpar_blk {
  FArray<double, 10> conpar;            // shell radii, bohr
  std::int32_t naynum;                  // neighbour shells
};
extern conpar_blk conpar;

// Per-atom properties (entry 88): vdw, vdw2, the mass and cov, bohr. The
// first table of 400 holds vdw (1..200) and vdw2 (201..400).
struct atprop_blk {
  FArray<double, plimit::npa> vdw;
  FArray<double, plimit::npa> vdw2;
  FArray<double, plimit::npa> atmass;
  FArray<double, plimit::npa> cov;
};
extern atprop_blk atprop;

// Formal charges and Lewis data per atom (entry 144).
struct atinfo_blk {
  FArray<double, plimit::npa> atinr1, atinr2;
  FArray<std::int32_t, plimit::npa> iformal;    // formal charge, 999 when not given
  FArray<std::int32_t, plimit::npa> atini2;
};
extern atinfo_blk atinfo;

// Per-atom setting of the keyword defaults (entry 146): the ESP column.
struct atsetr_blk {
  FArray<double, plimit::npa> atesp;
};
extern atsetr_blk atsetr;

// Point charges (entry 120).
struct pchg_blk {
  FArray<double, plimit::npchx, 3> pcxyz;
  FArray<double, plimit::npchx> pcq;
  std::int32_t npch;
};
extern pchg_blk pchg;

// Electric fields of &efields (entry 110).
struct efldtab_blk {
  FArray<double, 3, 100> efld;
  std::int32_t nfield;
};
extern efldtab_blk efldtab;

// Linear-molecule flags (entry 24).
struct linflag_blk {
  std::int32_t ilinear;
  std::int32_t ilinz;                   // flag of the Z-matrix code
  std::int32_t nogas;
};
extern linflag_blk linflag;

// Z-matrix tables (entry 142), in file order: 800, 600, 600, 600, 200, 600
// and 1200 integers, nzvar, three integers.
struct zmatdef_blk {
  FArrayB<std::int32_t, Dim<1, plimit::npa>, Dim<0, 3>> izf;  // col 0: line type copy; 1..3 frozen flags
  FArray<std::int32_t, plimit::npa, 3> iz;                    // reference atoms
  FArray<std::int32_t, plimit::npa, 3> izv;                   // variable numbers
  FArray<std::int32_t, plimit::npa, 3> izr;                   // constrained flags
  FArray<std::int32_t, plimit::npa> iztyp;                    // line type; with izopt one npa x 4 table
  FArray<std::int32_t, plimit::npa, 3> izopt;                 // optimization coordinate of each value
  FArray<std::int32_t, 6 * plimit::npa> izaux;                // saved variable numbers of the optimization coordinates
  std::int32_t nzvar;
  FArray<std::int32_t, 3> iorient;      // orientation codes
};
extern zmatdef_blk zmatdef;

// Z-variable names (entry 143).
struct zvarnam_blk {
  FArray<FixedStr<8>, 3 * plimit::npa> zvnam;  // three per atom
  FArray<std::int32_t, 3 * plimit::npa> zvuse;
};
extern zvarnam_blk zvarnam;

// Geometry-scan table (entry 137).
struct zvarval_blk {
  FArray<double, 5, 51> scanv;          // values, 51 points per coordinate
  FArray<double, 5> scanx;
  FArray<std::int32_t, 5> iscan1, iscan2, iscan3, iscan4, iscan5;
  std::int32_t nscan;                   // scan coordinates, 0..5
  FArray<std::int32_t, 6> izvx;         // words 5 and 6: intopt and isymm after geometry 1
};
extern zvarval_blk zvarval;

// Z-variable values and flags of the geometry being read (not in the state
// file): the value in the input units of the Z-matrix, before conversion.
struct zvval_blk {
  FArray<double, 3 * plimit::npa> zvval;
  FArray<std::int32_t, 3 * plimit::npa> izvfrz;  // frozen ('#')
  FArray<std::int32_t, 3 * plimit::npa> izvcon;  // constrained ('*')
};
extern zvval_blk zvval;

// Z-matrix values of each atom in bohr and radians: bond length, bond angle,
// torsion or second bond angle; x, y, z of a Cartesian atom.
struct zvalue_blk {
  FArray<double, plimit::npa> r;
  FArray<double, plimit::npa> theta;
  FArray<double, plimit::npa> phi;
};
extern zvalue_blk zvalue;

// The element formula of the real atoms and its length (0..256).
struct stoich_blk {
  FixedStr<256> formula;
  std::int32_t lform;
};
extern stoich_blk stoich;
