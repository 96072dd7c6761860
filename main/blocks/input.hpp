// Job-state blocks filled by the input reading: header values, section
// counts, the keyword registry, the &gen keyword groups and the other
// settings of the setup program.
//
// Blocks without a name of their own (groups of &gen keywords that the state
// file stores as one record) are named kwNNN after their state-file entry.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Header values of the input file. State-file order: the comment count
// (entry 5), then the 35 texts (entry 6).
struct inphdr_blk {
  std::int32_t ncomln;                  // comment lines, 0..20
  FixedStr<256> jobnam;                 // "JOBNAME" until a JOB: line
  // 1 executables dir, 2 scratch dir, 3 output dir, 4..6 the three fields of
  // the restart writer's DELPHI: line, 7 wavefunction file, 8 grid file,
  // 9 dealiasing file, 10 cutoff file, 11 Lewis file, 12 atomic-guess file,
  // 13 basis file, 14 grid-points file.
  FArray<FixedStr<256>, 14> hdrval;
  FArray<FixedStr<256>, 20> comlin;     // comment lines
};
extern inphdr_blk inphdr;

// Section counts: names in use, then one count per section-name table entry.
struct sectcnt_blk {
  std::int32_t nsect;
  FArray<std::int32_t, 50> isect;
};
extern sectcnt_blk sectcnt;

// Registry of user-set &gen keywords. The owner lists names, flags, counters;
// the state file (entry 8) stores flags, counters, names: the struct follows
// the file.
struct keyreg_blk {
  FArrayLB<std::int32_t, 0, 128> ikyset;  // 1 = entered by SETUSRIN
  std::int32_t nkywd;
  std::int32_t nkylook;                   // lookups made
  std::int32_t nkyprobe;                  // extra probes made
  FArrayLB<FixedStr<10>, 0, 128> kywd;    // names, blank = empty slot
};
extern keyreg_blk keyreg;

// The &path program names (entries 157, 158).
struct pathlst_blk {
  std::int32_t npath;                   // 0..100
  FArray<FixedStr<80>, 100> pathln;
};
extern pathlst_blk pathlst;

// Four switches that keep their default 0 (entry 25).
struct runsw_blk {
  FArray<std::int32_t, 4> runsw;
};
extern runsw_blk runsw;

// babel / babelg requests (entries 9, 10).
struct babelset_blk {
  std::int32_t nbabel;                  // 0..100
  std::int32_t nbabelg;                 // 0..100
  FArray<FixedStr<16>, 100> babel1;     // first piece of each babel argument
  FArray<FixedStr<16>, 100> babel2;
  FArray<FixedStr<16>, 100> babelg1;
  FArray<FixedStr<16>, 100> babelg2;
};
extern babelset_blk babelset;

// The cutoffs (entry 68).
struct cuts_blk {
  FArray<double, 100> cut;
};
extern cuts_blk cuts;

// Task switches (entry 23).
struct taskflg_blk {
  std::int32_t igonly, ihfgvb, igeopt, isolv, mp2, lmp2, idft;
};
extern taskflg_blk taskflg;

// Lewis-structure and GVB-selection switches (entry 36).
struct methflg_blk {
  std::int32_t lewdot, igvball, igvbsel;
  std::int32_t nlewis;                  // set by the Lewis search
  std::int32_t lewstr, ivanset;
};
extern methflg_blk methflg;

// Optimizer settings (entry 135).
struct optset_blk {
  FArray<double, 10> gconv;
  std::int32_t maxitg, nogdiis, inhess, ihuptyp, iqst, intopt, iaccg, ifollow, itrvec, ilagr,
      nhesref, irefhup;
  std::int32_t nzmat;                   // extra geometries saved (0..2), set by the geometry reader
  std::int32_t igrado;
  std::int32_t igeodone;                // 1 after geometry 1 of an optimization, read by the geometry reader
};
extern optset_blk optset;

// Hessian settings (entry 153).
struct hessopt_blk {
  double pertnd;
  std::int32_t nmder;
  std::int32_t nhess;                   // count word of &hess (-1 from the checks)
  std::int32_t ihesx1, ihesx2;          // no reader
  std::int32_t irder, ifreq, freqfrag;
};
extern hessopt_blk hessopt;

// Solvation settings (entry 112).
struct solvset_blk {
  double sconv, dlphsc;
  FArray<double, 101> esolv0;
  double epsout, rionst, exrad, radprb;
  FArrayLB<double, 0, plimit::npa> solvpref;  // solvation prefactor by atom-table number
  double epsin;
};
extern solvset_blk solvset;

// pKa switches (entry 114); the &gen spelling of ipkanohp is nohpk.
struct pkaflg_blk {
  std::int32_t itypk, ipkat, ipkanohp;
};
extern pkaflg_blk pkaflg;

// Initial-guess source (entry 66).
struct gsssrc_blk {
  std::int32_t iguess, idecon, nosuper, numd;
};
extern gsssrc_blk gsssrc;

// Plot settings of &plot and &insight (entries 184, 185).
struct plotset_blk {
  std::int32_t iplot;                   // 0 none, 1 &plot, 101 &insight
  std::int32_t iorbs;
  FArray<std::int32_t, 3> iplotx;
  FArray<std::int32_t, 3> npts;
  FArray<double, 3> origin;
  FArray<double, 3> extent1, extent2, extent3;
};
extern plotset_blk plotset;

// SCF calculation type name (entry 163), set by the job settings listing.
struct scftyp_blk {
  FixedStr<16> scftyp;
};
extern scftyp_blk scftyp;

// Changed-by-the-user flags; not in the state file.
struct uset_blk {
  FArray<std::int32_t, 100> uset;
};
extern uset_blk uset;

// ---------------------------------------------------------------------------
// Small groups of &gen keywords, one per state-file record.

struct kw26_blk { std::int32_t locpostc, locpostv, loclmp2c, loclmp2v; };
extern kw26_blk kw26;
struct kw27_blk { double yhf; FArray<double, 9> yexl, yexnl, ycorl, ycornl; };
extern kw27_blk kw27;
struct kw28_blk { std::int32_t jdft; };
extern kw28_blk kw28;
struct kw29_blk { double xhf; FArray<double, 9> xexl, xexnl, xcorl, xcornl; };
extern kw29_blk kw29;
struct kw30_blk {
  FArray<std::int32_t, 3> ndfgrdf, ndfgrdm, ndfgrdg, ndfgrdu;
  std::int32_t idfgrdf, idfgrdm, idfgrdg, idfgrdu;
};
extern kw30_blk kw30;
struct kw33_blk { double denspc; std::int32_t ldens; };
extern kw33_blk kw33;
struct kw35_blk { std::int32_t icomp; };
extern kw35_blk kw35;
struct kw64_blk { double ang1, ang2, ang3; std::int32_t iunit; };
extern kw64_blk kw64;
struct kw89_blk { double econv, dconv; std::int32_t iconv, maxit, lastwv, irohf; };
extern kw89_blk kw89;
struct kw90_blk { double vshift; std::int32_t idenavg; };
extern kw90_blk kw90;
// iavgoff: no keyword sets it; not 0 switches the averaging off.
struct kw93_blk { double stdiis; std::int32_t maxdiis, iteravg, istavg, iavgoff; };
extern kw93_blk kw93;
struct kw94_blk { std::int32_t noauto, noatcor, noupdat, nops; };
extern kw94_blk kw94;
struct kw95_blk { std::int32_t noauto2; };  // copy of noauto for the later programs
extern kw95_blk kw95;
struct kw100_blk { std::int32_t ipvirt; };
extern kw100_blk kw100;
// Grid families (entry 106): lcoarse..ldftgrad, dcoarse..ddftgrad, a third table.
struct kw106_blk { FArray<std::int32_t, 10> lgrid, dgrid, kgrid3; };
extern kw106_blk kw106;
struct kw107_blk { std::int32_t jksep, idiag, itwice, iacc, ipopsym; };
extern kw107_blk kw107;
struct kw108_blk {
  double efield;
  FArray<double, 9> efld9;
  FArray<double, 27> efld27;
  FArray<double, 81> efld81;
  FArray<double, 303> efld303;
  FArray<double, 6> efld6;
  std::int32_t iefld;
  std::int32_t ipolar;
};
extern kw108_blk kw108;
struct kw111_blk { double cavr1, cavr2; std::int32_t icavity, isurf; };
extern kw111_blk kw111;
struct kw113_blk { std::int32_t idelx1, kesep, idelx2, idelver; };
extern kw113_blk kw113;
struct kw115_blk { double wispc; std::int32_t iwispc; };
extern kw115_blk kw115;
// Grid families (entry 118): gcoarse..gdftgrad, iqcoarse..iqdftgra (iqdisk), a third table.
struct kw118_blk { FArray<std::int32_t, 10> ggrid, iqdisk, kgrid4; };
extern kw118_blk kw118;
struct kw133_blk { FArray<double, 75> prop75; std::int32_t ldips, mulken, incdip; };
extern kw133_blk kw133;
struct kw134_blk { std::int32_t iordboy, ixtrboy; };
extern kw134_blk kw134;
struct kw138_blk {
  double trust, tradmn, tradmx, tremx, trgmx, treok, trescal;
  std::int32_t irfo, itrcut, itradj, nooptr, noopta, nooptt;
};
extern kw138_blk kw138;
struct kw145_blk { double cfitsvd, cfitrhs, cfiterr; };
extern kw145_blk kw145;
struct kw147_blk { std::int32_t mtest; };
extern kw147_blk kw147;
struct kw148_blk { std::int32_t mxpage, mxpr, mxrwr, nbuck, nbcmax; };
extern kw148_blk kw148;
struct kw149_blk { std::int32_t idisk1, ndisk; };
extern kw149_blk kw149;
struct kw150_blk { std::int32_t idoabe; };
extern kw150_blk kw150;
struct kw154_blk { double press, tmpini, tmpstp; std::int32_t ntemp, itemp5; };
extern kw154_blk kw154;
struct kw155_blk { double scalfr; std::int32_t isqm; };
extern kw155_blk kw155;
struct kw171_blk { FArray<double, 3> rndsym; };  // the symmetry reference point
extern kw171_blk kw171;
struct kw183_blk { double srlrc, srlru; std::int32_t isrlr; };
extern kw183_blk kw183;
struct kw190_blk { FArray<std::int32_t, 4> ikw190; std::int32_t igcphf, igmp2; };
extern kw190_blk kw190;
struct kw199_blk { double zmpmem; };
extern kw199_blk kw199;
struct kw205_blk { std::int32_t nboden; };
extern kw205_blk kw205;
struct kw206_blk { std::int32_t ifastdft; };
extern kw206_blk kw206;
