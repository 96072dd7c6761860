// Job-state blocks filled by the basis set-up and the per-atom data files:
// primitives, shells, function blocks, strips, cutoffs, guess and ECP data.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Basis dimensions (entry 4).
struct basdim_blk {
  std::int32_t nfb;                     // 0..5000, the N of every N x N matrix
  FArray<std::int32_t, 6> nbasx;
};
extern basdim_blk basdim;

// Basis names (entry 19).
struct atbasnm_blk {
  FixedStr<16> basis;
  FArray<FixedStr<16>, 200> bname;
};
extern atbasnm_blk atbasnm;

// Per-atom primitive tables, one column of 150 per atom (entries 11 to 13,
// 16 to 18).
struct atprim_blk {
  FArray<double, 150, 200> zash;        // 11: exponents
  FArray<double, 150, 200> coef;        // 12: contraction coefficients
  FArray<std::int32_t, 150, 200> lash;  // 13: shell type codes
  FArray<std::int32_t, 150, 200> ishl;  // 16: sp pairing
  FArray<std::int32_t, 150, 200> jcont; // 17: contraction heads
  FArray<std::int32_t, 150, 200> nfsh;  // 18: functions before the contraction
};
extern atprim_blk atprim;

// Basis fix-up data (entries 14, 15, 20).
struct basfix_blk {
  FArray<double, 5000> fmgvb;           // MGVB scale factor per function
  std::int32_t imgvb;
  FArray<double, 150, 200> rcoef;       // normalized coefficients
};
extern basfix_blk basfix;

// Atom types of the per-atom data files (entry 21).
struct attype_blk {
  FArray<std::int32_t, 8> typdaf, typgrd;
  FArray<std::int32_t, 200> iattyp, iat2ty;
  FArray<std::int32_t, 8> typdif;
  std::int32_t natmtyp;
};
extern attype_blk attype;

// Grid tables (entries 22, 116, 117); called gridset by the grid reader.
struct gridtab_blk {
  std::int32_t ngrid;                   // 22
  FArray<std::int32_t, 10> gridclr;
  FArray<std::int32_t, 10> gridx1;      // not set by the setup program
  std::int32_t gridx2;
  FArray<double, 8, 10, 200> gridrad;   // 116: radial values by atom type, grid, shell
  FArray<std::int32_t, 8, 10, 200> gridlrad;  // shell codes
  FArray<std::int32_t, 8, 10> nradsh;   // 117: radial shells per atom type and grid
  FArray<std::int32_t, 10> nhygrd;
};
extern gridtab_blk gridtab;

// Dealiasing sets (entry 73), written by the dealiasing-file reader.
struct dafset_blk {
  FArray<double, 40, 8> dafexp;
  FArray<std::int32_t, 40, 8, 10, 10> dnay;
};
extern dafset_blk dafset;

// Dealiasing and grid data tables (entries 74 to 76, 203); dafn1 and dafn2
// belong to the dealiasing sets.
struct daftab_blk {
  std::int32_t natmsav;                 // 74
  FArray<std::int32_t, 103> idafel;
  FArray<std::int32_t, 200> idafat;
  FArray<std::int32_t, 8> idaf75;       // 75
  FArray<std::int32_t, 8> dafn1, dafn2; // 76
  FArrayB<std::int32_t, Dim<0, 103>, Dim<1, 4>> dafelem; // 203: atomic number 0..103, level
  FArray<std::int32_t, 4> dafcopy;
  FArrayB<std::int32_t, Dim<0, 103>, Dim<1, 4>> grdelem;
  FArray<std::int32_t, 4> grdcopy;
};
extern daftab_blk daftab;

// Dealiasing connectivity (entries 71, 72).
struct dafcon_blk {
  FArray<std::int32_t, 200, 200> connd;
  std::int32_t idafcon, idafsav;
  double rdaferr;
  FArray<std::int32_t, 10> naydaf;
};
extern dafcon_blk dafcon;

// Shell counts (entry 55): mxnaf, the largest naf, and a stride.
struct shcnt_blk {
  std::int32_t mxnaf;
  std::int32_t nshc2;
};
extern shcnt_blk shcnt;

// Spherical-harmonic tables of the basis set-up (entries 87, 122, 124 to 127).
struct shaux_blk {
  FArray<std::int32_t, 165, 3> iexpc;   // 87: x, y, z exponents + 1 of the combined list
  FArray<std::int32_t, 9, 9, 9> ipos3;  // position of each exponent triple
  FArray<double, 2475> shcf;            // 122
  FArray<std::int32_t, 2475> ishcf;
  FArray<std::int32_t, 165> nshcf;
  FArray<FixedStr<4>, 165> cartlab;     // 124: Cartesian labels
  FArray<FixedStr<4>, 165> sphlab;      // spherical labels
  FArray<double, 4917> trmcof;          // 125
  FArray<std::int32_t, 153> ntrm;
  FArray<double, 4917> xaosh, xshao;    // 126
  FArray<std::int32_t, 405> ipath;
  FArray<std::int32_t, 420> nperm;      // 127
  FArray<std::int32_t, 35> iperm1;
  FArray<std::int32_t, 484> iperm;
};
extern shaux_blk shaux;

// Per-atom function counts, primitive counts and offsets (entries 52 to 54).
struct atshell_blk { FArray<std::int32_t, 200> naf, naf1, naf2; };
extern atshell_blk atshell;
struct atbas_blk { FArray<std::int32_t, 200> nash, nash1, nash2; };
extern atbas_blk atbas;
struct atfunc_blk { FArrayLB<std::int32_t, 0, 200> nast, nast1, nast2; };
extern atfunc_blk atfunc;

// Superblock classes (entries 47, 48); called ksblk by the basis code.
struct atblk_blk {
  FArray<std::int32_t, 200, 36> ksbl;
  FArray<std::int32_t, 5000> ksclass;
};
extern atblk_blk atblk;

// Superblocks (entries 97, 98).
struct bfblk_blk {
  FArray<std::int32_t, 200> nsbl, nsbl1, nsbl2;
  FArray<std::int32_t, 200, 36> nblkf, ifstrt, mama, icstrt2, icend2, iskip2;
};
extern bfblk_blk bfblk;

// Contraction blocks (entries 96, 130); called cblk by the basis code.
struct blkrot_blk {
  FArray<std::int32_t, 200> ncblk;
  FArray<std::int32_t, 200, 36> ibkst, ibken, ibkl;
  FArray<std::int32_t, 200, 36> ibkf;
};
extern blkrot_blk blkrot;

// Function types and angular momenta (entries 128, 129).
struct bfatom_blk {
  FArray<std::int32_t, 5000> ibftyp;    // 1..165
  FArray<std::int32_t, 200> lmaxat;
  std::int32_t lmaxmol;
  std::int32_t lmaxadd;
};
extern bfatom_blk bfatom;

// Cutoff-file tables (entry 121).
struct cuttab_blk {
  FArray<double, 5000> cutvecx;
  FArray<std::int32_t, 60> cutkey;
  FArray<std::int32_t, 200> icutat;
  std::int32_t ncutset;
};
extern cuttab_blk cuttab;

// Initial-guess tables (entries 176, 177).
struct guesstab_blk {
  FArray<std::int32_t, 200> naspat;
  FArray<std::int32_t, 5000> iguessf;
};
extern guesstab_blk guesstab;

// ECP and core data (entries 178, 179).
struct ecptab_blk {
  std::int32_t iecp;                    // 178
  FArray<std::int32_t, 200> lpmax, lpcor;
  FArray<std::int32_t, 16, 200> nlp;
};
extern ecptab_blk ecptab;

// ECP terms (entries 180 to 182, one column per atom).
struct ecpterm_blk {
  FArray<double, 150, 200> ecpexp;
  FArray<double, 150, 200> ecpcof;
  FArray<std::int32_t, 150, 200> ecppow;
};
extern ecpterm_blk ecpterm;

// Decontraction data (entries 173 to 175).
struct dcntab_blk {
  std::int32_t ntrue, n6d;
  FArray<double, 5000> dcn;
  FArray<std::int32_t, 5000> ndc;
};
extern dcntab_blk dcntab;

// One real per basis function (entry 131).
struct smalltab_blk {
  FArray<double, 5000> smallv;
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
  std::int32_t nstrip;                  // 1..20 once the basis is set
  FArray<std::int32_t, 200> atstrip;    // strip of each atom
  FArray<std::int32_t, 200> atoff;      // columns of the strip before the atom
  FArray<std::int32_t, 5000> nswid;     // strip widths
  std::int32_t jkbase;
};
extern striplay_blk striplay;
