// Job-state blocks filled by the basis set-up and the per-atom data files:
// primitives, shells, function blocks, strips, cutoffs, guess and ECP data.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Basis dimensions (entry 4).
struct basdim_blk {
  std::int32_t nfb;                     // 0..nfmx, the N of every N x N matrix
  FArray<std::int32_t, 6> nbasx;
};
extern basdim_blk basdim;

// Basis names (entry 19).
struct atbasnm_blk {
  FixedStr<16> basis;
  FArray<FixedStr<16>, plimit::npa> bname;
};
extern atbasnm_blk atbasnm;

// Per-atom primitive tables, one column of nsh per atom (entries 11 to 13,
// 16 to 18).
struct atprim_blk {
  FArray<double, plimit::nsh, plimit::npa> zash;         // 11: exponents
  FArray<double, plimit::nsh, plimit::npa> coef;         // 12: contraction coefficients
  FArray<std::int32_t, plimit::nsh, plimit::npa> lash;   // 13: shell type codes
  FArray<std::int32_t, plimit::nsh, plimit::npa> ishl;   // 16: sp pairing
  FArray<std::int32_t, plimit::nsh, plimit::npa> jcont;  // 17: contraction heads
  FArray<std::int32_t, plimit::nsh, plimit::npa> nfsh;   // 18: functions before the contraction
};
extern atprim_blk atprim;

// Per-primitive tables of the basis assembly that the state file does not
// carry: MGVB factors, offsets of the true contracted functions within the
// atom, block classes (-1 when the library gives none), and the earlier
// atom whose basis each atom copies (0 for none).
struct basloc_blk {
  FArray<double, plimit::nsh, plimit::npa> smgvb;
  FArray<std::int32_t, plimit::nsh, plimit::npa> iftru, kss;
  FArray<std::int32_t, plimit::npa> icopy;
};
extern basloc_blk basloc;

// Guess-basis tables of the &guess check (not in the state file): the
// basis in which the orbitals of a &guess section are written, read per atom
// with the library reader, laid out like the tables of the job's own basis.
struct gsstab_blk {
  FArray<std::int32_t, plimit::npa> nashg;               // primitives of each atom
  FArray<double, plimit::nsh, plimit::npa> zashg, coefg;  // exponent, contraction coefficient
  FArray<std::int32_t, plimit::nsh, plimit::npa> lashg, iftrug, kssg;  // type, true offset, class
  FArray<std::int32_t, plimit::nsh, plimit::npa> jcontg;  // contraction heads, as jcont
  FArray<std::int32_t, plimit::npa> lpmaxg, lpcorg;
  FArray<std::int32_t, 16, plimit::npa> nlpg;
  FArray<std::int32_t, plimit::nsh, plimit::npa> ecppowg;
  FArray<double, plimit::nsh, plimit::npa> ecpexpg, ecpcofg;
  std::int32_t ncong;                                    // shells of the atom read last
  FArray<std::int32_t, plimit::nsh> nprshg;               // and their primitive counts
};
extern gsstab_blk gsstab;

// Dealiasing primitives of each atom (not in the state file; the later
// programs fill them): count, contraction length, type code, function
// offset, exponent and normalized coefficient of each primitive, laid out
// like the basis tables.
struct daftabp_blk {
  FArray<std::int32_t, plimit::npa> nasd;
  FArray<std::int32_t, plimit::nsh, plimit::npa> jcontd, lasd, nfshd;
  FArray<double, plimit::nsh, plimit::npa> zasd, rcoefd;
};
extern daftabp_blk daftabp;

// Atomic orbital counts and fragments of an atomic initial guess (not in
// the state file): per atom the inner-shell and inner-plus-valence orbitals
// (nminat may be lowered by the atomic-space step) and the valence orbitals,
// their sums, the transition-metal atoms, the fragments left when every
// metal-ligand bond is cut with their formal charges and multiplets (999:
// not given) and their doubly and singly occupied orbitals.
struct atorbs_blk {
  FArray<std::int32_t, plimit::npa> ninnat, nminat, nvalat;
  std::int32_t ninntot, nivtot;
  std::int32_t ntmat;
  FArray<std::int32_t, plimit::npa> itmat;
  std::int32_t nfrag;
  FArray<std::int32_t, plimit::npa> ifrag, ifchfr, imulfr, ndocfr, nsocfr;
};
extern atorbs_blk atorbs;

// Atomic initial-guess orbitals (not in the state file; the later programs
// fill them): their number, the count on each atom in atom order, the type
// code 1 to 16 of each, and the matrix number of their coefficients
// (nfb x ngssorb) in the matrix store.
struct gssorb_blk {
  std::int32_t ngssorb;
  FArray<std::int32_t, plimit::npa> ngssat;
  FArray<std::int32_t, plimit::nfmx> igsstyp;
  std::int32_t mgssvec;
};
extern gssorb_blk gssorb;

// Results and work tables of the atomic-space orbitals (not in the state
// file): block labels and then the order list of the functions (room for
// three times the function limit), the eigenvalues of the density and of
// the Hamiltonian step, and the population of each guess orbital.
struct atspc_blk {
  FArray<std::int32_t, 3 * plimit::nfmx> iaslab;
  FArray<double, plimit::nfmx> easd, eash;
  FArray<double, plimit::nfmx> popgss;
};
extern atspc_blk atspc;

// Basis fix-up data (entries 14, 15, 20).
struct basfix_blk {
  FArray<double, plimit::nfmx> fmgvb;   // MGVB scale factor per function
  std::int32_t imgvb;
  FArray<double, plimit::nsh, plimit::npa> rcoef;  // normalized coefficients
};
extern basfix_blk basfix;

// Atom groups of equal element and basis name, numbered by descending
// atomic number; only atoms with basis functions belong to one (entry 21).
struct atgroup_blk {
  FArray<std::int32_t, plimit::mxattyp> nattype;   // atoms of each group
  FArray<std::int32_t, plimit::mxattyp> iattypst;  // first position of each group in iatlst
  FArray<std::int32_t, plimit::npa> iat2ty;        // group of each atom, 0 for none
  FArray<std::int32_t, plimit::npa> iatlst;        // the grouped atoms in group order, then 0
  FArray<std::int32_t, plimit::mxattyp> irepat;    // representative (last) atom of each group
  std::int32_t nattyt;                             // groups, at most mxattyp
};
extern atgroup_blk atgroup;

// Atom types, the pairs (element, basis name) of the molecule (entries 74,
// 75): their number, per element the types it has, per atom its type (0 for
// a dummy atom), per type its element.
struct attype_blk {
  std::int32_t natmtyp;                 // 74
  FArray<std::int32_t, 103> iatmtyp;
  FArray<std::int32_t, plimit::npa> latmtyp;
  FArray<std::int32_t, plimit::mxattyp> ielmtyp;  // 75
};
extern attype_blk attype;

// Grid tables of the grid file (entries 22, 116, 117).
struct gridset_blk {
  std::int32_t ngrid;                   // 22
  FArray<std::int32_t, plimit::ngrdx> gridclr;
  FArray<std::int32_t, plimit::ngrdx> gridx1;  // not set by the setup program
  std::int32_t gridx2;
  // 116: radial values by atom type, grid, shell; then the shell codes.
  FArray<double, plimit::mxattyp, plimit::ngrdx, plimit::npr> gridrad;
  FArray<std::int32_t, plimit::mxattyp, plimit::ngrdx, plimit::npr> gridlrad;
  FArray<std::int32_t, plimit::mxattyp, plimit::ngrdx> nradsh;  // 117: radial shells per atom type and grid
  FArray<std::int32_t, plimit::ngrdx> nhygrd;
};
extern gridset_blk gridset;

// Dealiasing sets (entries 73, 76), written by the dealiasing-file reader:
// per atom type up to 40 entries (mxdl), and lists by inay (1..10) and ida
// (1..10); the exponent count and the second count of each type's set.
struct dafset_blk {
  FArray<double, 40, plimit::mxattyp> dafexp;
  FArray<std::int32_t, 40, plimit::mxattyp, 10, 10> dnay;
  FArray<std::int32_t, plimit::mxattyp> dafn1, dafn2;     // 76
};
extern dafset_blk dafset;

// Level flags per element and copy codes of the dealiasing and grid files
// (entry 203).
struct daftab_blk {
  FArrayB<std::int32_t, Dim<0, 103>, Dim<1, 4>> dafelem;  // 203: atomic number 0..103, level
  FArray<std::int32_t, 4> dafcopy;
  FArrayB<std::int32_t, Dim<0, 103>, Dim<1, 4>> grdelem;
  FArray<std::int32_t, 4> grdcopy;
};
extern daftab_blk daftab;

// Dealiasing connectivity (entries 71, 72).
struct dafcon_blk {
  FArray<std::int32_t, plimit::npa, plimit::npa> connd;
  std::int32_t idafcon, idafsav;
  double rdaferr;
  FArray<std::int32_t, 10> naydaf;      // most atoms in each neighbour shell
};
extern dafcon_blk dafcon;

// Shell counts (entry 55): mxnaf, the largest naf, and a stride.
struct shcnt_blk {
  std::int32_t mxnaf;
  std::int32_t nshc2;
};
extern shcnt_blk shcnt;

// Spherical-harmonic tables of the basis set-up (entries 87, 122, 124 to 127).
// Shell index l = L + 1 runs 1 to 9; the 165 Cartesian and the 165 spherical
// functions of s to k are numbered globally in shell order.
struct shaux_blk {
  FArray<std::int32_t, 165, 3> iexpc;   // 87: x, y, z exponents + 1 of the combined list
  FArray<std::int32_t, 9, 9, 9> ipos3;  // position of each exponent triple
  // 122: the AO-to-SH matrices without their zeros: for spherical function
  // g, nocb(g) terms of coefficient cocb(t, g) on the Cartesian function
  // iocb(t, g) (position within its shell).
  FArray<double, 15, 165> cocb;
  FArray<std::int32_t, 15, 165> iocb;
  FArray<std::int32_t, 165> nocb;
  FArray<FixedStr<4>, 165> cartlab;     // 124: Cartesian labels
  FArray<FixedStr<4>, 165> sphlab;      // spherical labels
  // 125: real solid harmonics of degree L over the monomials of degree L:
  // column j (m order +L, -L, ..., +1, -1, 0) of shell l after ioffrsh(j, l).
  FArray<double, 4917> xrsh;
  FArray<std::int32_t, 17, 9> ioffrsh;
  // 126: AO-to-SH and SH-to-AO matrices of each shell, column k of shell l
  // after ioffaosh(k, l).
  FArray<double, 4917> xaosh, xshao;
  FArray<std::int32_t, 45, 9> ioffaosh;
  // 127: for the Cartesian functions of s to g, the nperm axis tuples of
  // ipath whose product is the function (tuple numbers in iperm).
  FArray<std::int32_t, 35, 12> iperm;
  FArray<std::int32_t, 35> nperm;
  FArray<std::int32_t, 121, 4> ipath;
};
extern shaux_blk shaux;

// Per-atom function counts, primitive counts and offsets (entries 52 to 54).
struct atshell_blk { FArray<std::int32_t, plimit::npa> naf, naf1, naf2; };
extern atshell_blk atshell;
struct atbas_blk { FArray<std::int32_t, plimit::npa> nash, nash1, nash2; };
extern atbas_blk atbas;
struct atfunc_blk { FArrayLB<std::int32_t, 0, plimit::npa> nast, nast1, nast2; };  // npa + 1 offsets
extern atfunc_blk atfunc;

// Superblock classes (entries 47, 48); called ksblk by the basis code.
struct atblk_blk {
  FArray<std::int32_t, plimit::npa, plimit::npcb> ksbl;
  FArray<std::int32_t, plimit::nfmx> ksclass;
};
extern atblk_blk atblk;

// Superblocks (entries 97, 98).
struct bfblk_blk {
  FArray<std::int32_t, plimit::npa> nsbl, nsbl1, nsbl2;
  FArray<std::int32_t, plimit::npa, plimit::npcb> nblkf, ifstrt, mama, icstrt2, icend2, iskip2;
};
extern bfblk_blk bfblk;

// Contraction blocks (entries 96, 130); called cblk by the basis code.
struct blkrot_blk {
  FArray<std::int32_t, plimit::npa> ncblk;
  FArray<std::int32_t, plimit::npa, plimit::npcb> ibkst, ibken, ibkl;
  FArray<std::int32_t, plimit::npa, plimit::npcb> ibkf;
};
extern blkrot_blk blkrot;

// Function types and angular momenta (entries 128, 129).
struct bfatom_blk {
  FArray<std::int32_t, plimit::nfmx> ibftyp;  // 1..165
  FArray<std::int32_t, plimit::npa> lmaxat;
  std::int32_t lmaxmol;
  std::int32_t lmaxadd;
};
extern bfatom_blk bfatom;

// Cutoff-file tables (entry 121).
struct cutset_blk {
  FArray<double, 100, 50> cutvec;       // cut(1..100) of each of 50 sets
  FArray<std::int32_t, 6, 10> cutlev;   // the integer table at the head of the file
  FArray<std::int32_t, 4, 50> cutkey;   // the keys of each set
  std::int32_t cutver;                  // the file's version
};
extern cutset_blk cutset;

// Initial-guess tables (entries 176, 177).
struct guesstab_blk {
  FArray<std::int32_t, plimit::npa> naspat;
  FArray<std::int32_t, plimit::nfmx> iguessf;
};
extern guesstab_blk guesstab;

// ECP and core data (entries 178, 179).
struct ecptab_blk {
  std::int32_t iecp;                    // 178
  FArray<std::int32_t, plimit::npa> lpmax, lpcor;
  FArray<std::int32_t, 16, plimit::npa> nlp;  // ECP terms of each of 16 projections
};
extern ecptab_blk ecptab;

// ECP terms (entries 180 to 182, one column per atom).
struct ecpterm_blk {
  FArray<double, plimit::nsh, plimit::npa> ecpexp;
  FArray<double, plimit::nsh, plimit::npa> ecpcof;
  FArray<std::int32_t, plimit::nsh, plimit::npa> ecppow;
};
extern ecpterm_blk ecpterm;

// Decontraction data (entries 173 to 175).
struct dcntab_blk {
  std::int32_t ntrue, n6d;
  FArray<double, plimit::nfmx> dcn;
  FArray<std::int32_t, plimit::nfmx> ndc;
};
extern dcntab_blk dcntab;

// One real per basis function (entry 131).
struct smalltab_blk {
  FArray<double, plimit::nfmx> smallv;
};
extern smalltab_blk smalltab;

// Strip store widths (entry 103).
struct stripsz_blk {
  std::int32_t mxstrip;                 // keyword, default 200
  std::int32_t mtrip;                   // widest strip
};
extern stripsz_blk stripsz;

// Strip layout (entries 101, 102, 187); called stripmap by the basis code.
struct striplay_blk {
  std::int32_t nstrip;                        // 1..20 once the basis is set
  FArray<std::int32_t, plimit::npa> atstrip;  // strip of each atom
  FArray<std::int32_t, plimit::npa> atoff;    // columns of the strip before the atom
  FArray<std::int32_t, plimit::nfmx> nswid;   // strip widths
  std::int32_t jkbase;
};
extern striplay_blk striplay;
