// Job-state blocks filled by the point-group symmetry set-up. symflag ..
// symib are in the main record sequence; symrot .. symgrp are the symmetry
// records, present in the state file only when isymm > 0.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Symmetry level and operation subsets (entry 164).
struct symflag_blk {
  std::int32_t isymm;                   // 0 = off
  std::int32_t igrdsym;
  std::int32_t ngrdop;                  // operations used for grids, 0..nopmx
  std::int32_t nfoldop;                 // operations used for folding, 0..nopmx
};
extern symflag_blk symflag;

// Names (entry 165).
struct symnam_blk {
  FixedStr<8> grpnam;
  FArray<FixedStr<8>, plimit::nopmx> opnam;   // operation names
  FArray<FixedStr<8>, plimit::nopmx> typnam;  // symmetry-type names
};
extern symnam_blk symnam;

// Operations (entry 166).
struct symcnt_blk {
  std::int32_t nsymop;                         // 0..nopmx
  FArray<std::int32_t, plimit::nopmx> iopord;  // order
  FArray<std::int32_t, plimit::nopmx> ioppow;  // power
  FArray<std::int32_t, plimit::nopmx> iopsgn;  // +1 proper, -1 improper rotation
};
extern symcnt_blk symcnt;

// Orbital symmetry labels (entries 167 to 169).
struct orbsym_blk {
  FArray<std::int32_t, plimit::nopmx> nsosym;  // functions per symmetry type
  FArray<std::int32_t, plimit::nfmx> isosym;   // label of each canonical-orbital function (the basis set-up's iuse)
  FArray<std::int32_t, plimit::nfmx> imosym;   // label of each molecular orbital (the basis set-up's mosym)
};
extern orbsym_blk orbsym;

// Irreducible representations (entry 170).
struct reptab_blk {
  std::int32_t nsytyp;                         // symmetry types, 0..nopmx (nrep to the basis set-up)
  FArray<std::int32_t, plimit::nopmx> nsyimg;  // 1 a real type, 2 a complex pair; the basis set-up's "dimension of each type"
  FArray<std::int32_t, plimit::nopmx> isyirr;  // irreducible representation of each type
};
extern reptab_blk reptab;

// Symmetry set-up words (entry 172).
struct symaux_blk {
  // ishcmp: l + 1 of the shell of each of the 35 Cartesian components of an
  // s, p, d, f and g shell, in that order.
  FArray<std::int32_t, 35> isymx;
};
extern symaux_blk symaux;

// Words of the run that the state file does not carry.
struct symrun_blk {
  std::int32_t nrotsym;                 // rotational symmetry number
  // multab(i, j) = k with rotop(k) = rotop(i) rotop(j)
  FArray<std::int32_t, plimit::nopmx, plimit::nopmx> multab;
  FixedStr<8> abenam;                   // name of the Abelian subgroup (printed only)
};
extern symrun_blk symrun;

// Saved coordinates of the symmetry driver (not in the state file): path
// geometries 2 and 3, the point charges, and the last shift to the centre
// of mass.
struct symsav_blk {
  FArray<double, plimit::npa, 3> xyz2sv, xyz3sv;
  FArray<double, plimit::npchx, 3> pcxyzsv;
  FArray<double, 3> comsav;
};
extern symsav_blk symsav;

// Operation lists of one program run (not in the state file): the grid
// operations igrdop(1..ngrdop) and the fold operations
// ifoldop(1..nfoldop), counts in symflag; iprfac, the size of each atom-pair
// orbit at its canonical pair (both triangles), 0 elsewhere.
struct symops_blk {
  FArray<std::int32_t, plimit::nopmx> igrdop, ifoldop;
  FArray<std::int32_t, plimit::npa, plimit::npa> iprfac;
};
extern symops_blk symops;

// RWR items of the pseudospectral programs, filled by the calling program:
// short-range items 1..nsrwr (item k on atom iarwr(k)) and the long-range
// item ntrwr; the classification irrwr, irwrgr, irwrop, the irreducible
// items in order (irrlst, nirrwr of them); shell lists 1 and 2 (nshrwr
// shells, atom and type code of each: 1 s, 2 p, 3..5 Cartesian d..g,
// -3..-5 spherical); per item the place before its first function in the
// function lists iorig (index in the full list) and icmrwr (component 1..35).
struct rwrtab_blk {
  std::int32_t ntrwr, nsrwr, nrwr, nirrwr, mxnafd;
  FArray<std::int32_t, plimit::npa + 1> iarwr, irrwr, irwrgr, irwrop, irrlst, ibrwr;
  FArray<std::int32_t, 2> nshrwr;
  FArray<std::int32_t, plimit::nfmx, 2> iashrw, ltyrwr;
  FArray<std::int32_t, 2 * plimit::nfmx> iorig, icmrwr;
};
extern rwrtab_blk rwrtab;

// Per-atom function tables of the current RWR shell list (functions,
// shells, shells before, functions before) and the column shell list of an
// item (nbcib shells of types ltyib).
struct rwratm_blk {
  FArray<std::int32_t, plimit::npa> nafrwr, ncrwr, iasrwr, nastrw;
  std::int32_t nbcib;
  FArray<std::int32_t, plimit::nfmx> ltyib;
};
extern rwratm_blk rwratm;

// Occupied orbitals per symmetry type found by the last EVECNT, and 1 when
// it found a changed count (not in the state file).
struct occsym_blk {
  FArray<std::int32_t, plimit::nopmx> iocsym;
  std::int32_t ipopchg;
};
extern occsym_blk occsym;

// Symmetry code tables (entry 151).
struct symib_blk {
  FArray<std::int32_t, 202> isymib;
  FArray<std::int32_t, plimit::nfmx> isosy, imosy, isyirr;
};
extern symib_blk symib;

// Operation axes and shell rotation matrices (S1 to S4).
struct symrot_blk {
  FArray<double, plimit::nopmx> opthet, opphi;    // polar angle and azimuth of each axis
  FArray<double, 3, plimit::nopmx> opaxis;
  FArray<double, 15, 15, plimit::nopmx> rotgsh, rotgao;
  FArray<double, 10, 10, plimit::nopmx> rotfsh, rotfao;
  FArray<double, 6, 6, plimit::nopmx> rotdsh;
};
extern symrot_blk symrot;

// Operation matrices and the atom map (S5).
struct symmap_blk {
  FArray<double, 3, 3, plimit::nopmx> rotop;
  FArray<std::int32_t, plimit::npa, plimit::nopmx> iopmap;
};
extern symmap_blk symmap;

// Atom and shell maps (S6, S7, S7a, S7b).
struct symatm_blk {
  FArray<double, 6, 6, plimit::nopmx> rotdao;
  FArray<std::int32_t, plimit::nopmx> iopinv;             // inverse of each operation
  FArray<std::int32_t, plimit::npa> iatsym;               // orbit representative of each atom
  FArray<std::int32_t, plimit::npa, plimit::npa> isympr;  // canonical atom pairs
  FArray<std::int32_t, plimit::npa, plimit::npa> iopspr;  // operation to the canonical pair
};
extern symatm_blk symatm;

// Group structure (S8 to S14, S13a). nabel, iabel, nabcmp and iabcmp share
// storage with the first 121 reals of chitab and overwrite them.
struct symgrp_blk {
  FArray<std::int32_t, plimit::nopmx> iordsym;    // S8
  FArray<std::int32_t, plimit::nopmx> kopsym;
  std::int32_t nirr;                    // S9
  FArray<std::int32_t, plimit::nopmx> irrdim;
  std::int32_t idegen;
  FArray<double, 3, 3> cubax;           // S10
  std::int32_t icubic;
  FArray<std::int32_t, plimit::nopmx, plimit::nopmx> isubgr;  // S11
  FArray<std::int32_t, plimit::nopmx, plimit::nopmx> icomsu;
  std::int32_t nsu;                     // S12
  FArray<std::int32_t, plimit::nopmx> nop;
  FArray<std::int32_t, plimit::nopmx> ncomsu;
  FArray<std::int32_t, plimit::npa> isgat;               // S13
  FArray<std::int32_t, plimit::npa, plimit::npa> isgpr;  // S13a
  union {                               // S14
    FArray<double, plimit::nopmx, plimit::nopmx> chitab;
    struct {
      std::int32_t nabel;
      FArray<std::int32_t, plimit::nopmx> iabel;
      std::int32_t nabcmp;
      FArray<std::int32_t, plimit::nopmx> iabcmp;
    };
  };
};
extern symgrp_blk symgrp;
