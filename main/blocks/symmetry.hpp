// Job-state blocks filled by the point-group symmetry set-up. symflag ..
// symib are in the main record sequence; symrot .. symgrp are the symmetry
// records, present in the state file only when isymm > 0.
#pragma once

#include <cstdint>

#include "main/win32/fixed.hpp"

// Symmetry level and operation subsets (entry 164).
struct symflag_blk {
  std::int32_t isymm;                   // 0 = off
  std::int32_t igrdsym;
  std::int32_t ngrdop;                  // operations used for grids, 0..120
  std::int32_t nfoldop;                 // operations used for folding, 0..120
};
extern symflag_blk symflag;

// Names (entry 165).
struct symnam_blk {
  FixedStr<8> grpnam;
  FArray<FixedStr<8>, 120> opnam;       // operation names
  FArray<FixedStr<8>, 120> typnam;      // symmetry-type names
};
extern symnam_blk symnam;

// Operations (entry 166).
struct symcnt_blk {
  std::int32_t nsymop;                  // 0..120
  FArray<std::int32_t, 120> iopord;     // order
  FArray<std::int32_t, 120> ioppow;     // power
  FArray<std::int32_t, 120> iopknd;     // kind
};
extern symcnt_blk symcnt;

// Orbital symmetry labels (entries 167 to 169).
struct orbsym_blk {
  FArray<std::int32_t, 120> nsosym;     // functions per symmetry type
  FArray<std::int32_t, 5000> iuse;      // label of each canonical-orbital function
  FArray<std::int32_t, 5000> mosym;     // label of each molecular orbital
};
extern orbsym_blk orbsym;

// Irreducible representations (entry 170).
struct reptab_blk {
  std::int32_t nrep;                    // symmetry types, 0..120
  FArray<std::int32_t, 120> irepdm;     // dimension of each type
  FArray<std::int32_t, 120> irept;      // representation of each type
};
extern reptab_blk reptab;

// Symmetry set-up words (entry 172).
struct symaux_blk {
  FArray<std::int32_t, 35> isymx;
};
extern symaux_blk symaux;

// Symmetry code tables (entry 151).
struct symib_blk {
  FArray<std::int32_t, 202> isymib;
  FArray<std::int32_t, 5000> isosy, imosy, isyirr;
};
extern symib_blk symib;

// Operation axes and shell rotation matrices (S1 to S4).
struct symrot_blk {
  FArray<double, 120> opthet, opphi;    // polar angle and azimuth of each axis
  FArray<double, 3, 120> opaxis;
  FArray<double, 15, 15, 120> rotgsh, rotgao;
  FArray<double, 10, 10, 120> rotfsh, rotfao;
  FArray<double, 6, 6, 120> rotdsh;
};
extern symrot_blk symrot;

// Operation matrices and the atom map (S5).
struct symmap_blk {
  FArray<double, 3, 3, 120> rotop;
  FArray<std::int32_t, 200, 120> iopmap;
};
extern symmap_blk symmap;

// Atom and shell maps (S6, S7, S7a, S7b).
struct symatm_blk {
  FArray<double, 6, 6, 120> rotdao;
  FArray<std::int32_t, 120> iopinv;     // inverse of each operation
  FArray<std::int32_t, 200> iatsym;     // orbit representative of each atom
  FArray<std::int32_t, 200, 200> isympr;  // canonical atom pairs
  FArray<std::int32_t, 200, 200> iopspr;  // operation to the canonical pair
};
extern symatm_blk symatm;

// Group structure (S8 to S14, S13a). nabel, iabel, nabcmp and iabcmp share
// storage with the first 121 reals of chitab and overwrite them.
struct symgrp_blk {
  FArray<std::int32_t, 120> iordsym;    // S8
  FArray<std::int32_t, 120> kopsym;
  std::int32_t nirr;                    // S9
  FArray<std::int32_t, 120> irrdim;
  std::int32_t idegen;
  FArray<double, 3, 3> cubax;           // S10
  std::int32_t icubic;
  FArray<std::int32_t, 120, 120> isubgr;  // S11
  FArray<std::int32_t, 120, 120> icomsu;
  std::int32_t nsu;                     // S12
  FArray<std::int32_t, 120> nop;
  FArray<std::int32_t, 120> ncomsu;
  FArray<std::int32_t, 200> isgat;      // S13
  FArray<std::int32_t, 200, 200> isgpr;   // S13a
  union {                               // S14
    FArray<double, 120, 120> chitab;
    struct {
      std::int32_t nabel;
      FArray<std::int32_t, 120> iabel;
      std::int32_t nabcmp;
      FArray<std::int32_t, 120> iabcmp;
    };
  };
};
extern symgrp_blk symgrp;
