// Job-state blocks filled by the wavefunction set-up: orbital and pair
// counts, GVB pairs, shells and Hamiltonians, energies, LMP2 lists, rings.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

// Orbital counts (entry 37).
struct orbcnt_blk {
  std::int32_t ncore;                   // doubly occupied
  std::int32_t nopen;                   // open shell
  std::int32_t ngvb;                    // GVB pair orbitals
  std::int32_t nocc;                    // occupied
  std::int32_t nvirt;
  std::int32_t norb;
  std::int32_t nosav;                   // orbitals kept and stored
};
extern orbcnt_blk orbcnt;

// Electron counts (entry 38): all electrons, alpha and beta electrons, and
// the averaged orbitals of an atom in the averaged Hamiltonians.
struct elecnt_blk {
  std::int32_t nelec;
  std::int32_t nalpha;
  std::int32_t nbeta;
  std::int32_t navg;
};
extern elecnt_blk elecnt;

// Hamiltonian options (entry 39); the debug line prints irohfu as " iurohf ".
struct hamopt_blk {
  std::int32_t ihamtyp;
  std::int32_t ihamo2;
  std::int32_t irohfu;
};
extern hamopt_blk hamopt;

// Charge, multiplicity and pair counts (entry 40).
struct paircnt_blk {
  std::int32_t molchg;
  std::int32_t multip;
  std::int32_t npair;
  std::int32_t ngvbpr;                  // copy of npair kept by the checks
};
extern paircnt_blk paircnt;

// GVB pairs (entry 132): four tables sized like the occupied orbitals (nomx),
// one entry per pair; the fourth holds the restricted-CI flags (1 = the pair
// takes part).
struct gvbpair_blk {
  FArray<std::int32_t, plimit::nomx> igvb1, igvb2, igvb3;
  FArray<std::int32_t, plimit::nomx> iwox;
};
extern gvbpair_blk gvbpair;

// GVB pair CI coefficients (entry 83): c1 of each of up to nomx/2 (500)
// pairs, then c2; two orbitals per pair.
struct gvbci_blk {
  FArray<double, plimit::nomx / 2, 2> cipr;
  FArray<std::int32_t, plimit::nomx / 2> nelpr;
  FArray<std::int32_t, plimit::nomx / 2, 2> iorbpr;
};
extern gvbci_blk gvbci;

// Energy lowering of each GVB pair (not in the state file): cleared by the
// pair set-up, printed in the pair table.
struct pairlow_blk {
  FArray<double, plimit::nomx / 2> elowpr;
};
extern pairlow_blk pairlow;

// Shells and Hamiltonians (entries 84 to 86).
struct hamshell_blk {
  std::int32_t nshl;                            // number of shells (nham in the record list)
  FArray<std::int32_t, plimit::nomx> ihamshl;   // shell of each Hamiltonian
  FArray<std::int32_t, plimit::mxham> norbshl;  // orbitals of each shell
  FArray<std::int32_t, plimit::mxham> norbham;  // orbitals of each Hamiltonian
  std::int32_t ncrshlst, nopshlst, nprshlst;    // first shells
  std::int32_t ncrhamst, nophamst, nprhamst;    // first Hamiltonians
  FArray<std::int32_t, plimit::nfmx> iorbshl;   // shell of each orbital
  FArray<std::int32_t, plimit::nfmx> iorbham;   // Hamiltonian of each orbital
};
extern hamshell_blk hamshell;

// Coupling coefficients (entry 81), by shell.
struct hamcoef_blk {
  FArray<double, plimit::mxham> eff;
  FArray<double, plimit::mxham, plimit::mxham> aj;
  FArray<double, plimit::mxham, plimit::mxham> bk;
};
extern hamcoef_blk hamcoef;

// Orbital occupations (entry 82).
struct orbeng_blk {
  FArray<double, plimit::nfmx> occ;
};
extern orbeng_blk orbeng;

// Energies (entries 41, 45): six energies of the job, then the orbital
// energies.
struct enrgs_blk {
  FArray<double, 6> energy;
  FArray<double, plimit::nfmx> eorb;
};
extern enrgs_blk enrgs;

// LMP2 delocalization (entries 193, 207).
struct lmpdel_blk {
  std::int32_t lmpd1;                   // 193
  std::int32_t iheter;
  std::int32_t lmpd3;
  std::int32_t idelocv;
  std::int32_t ndeloc;                           // 207: entries, at most 50
  FArray<std::int32_t, plimit::npa, 50> ideloc;  // atom list of each entry
  FArray<std::int32_t, 50> ndelat;
};
extern lmpdel_blk lmpdel;

// LMP2 pairs (entry 195): the two atoms of each pair, in tables of the
// state file's size (the &lmp2 reader stores at most 500 pairs), then
// integers that neither program reads.
inline constexpr int kLmpPairTable = 1000;  // file-layout size
inline constexpr int kLmpxTable = 150;      // file-layout size
struct lmppair_blk {
  std::int32_t nlmpair;
  FArray<std::int32_t, kLmpPairTable> lmpai, lmpaj;
  FArray<std::int32_t, kLmpxTable> lmpx;
};
extern lmppair_blk lmppair;

// Ring search (entry 208): the aromatic rings of the chosen Lewis
// structure; members (atom-table numbers) of the first 50 rings.
struct ringtab_blk {
  FArray<std::int32_t, 50, plimit::npa> ringat;   // ringat(ring, member)
  FArray<std::int32_t, plimit::npa> ringsz;
  std::int32_t nring;
  std::int32_t ireson;
};
extern ringtab_blk ringtab;

// Switches of the dependency checks and the DIIS code (entry 91).
struct scfaux_blk {
  FArray<std::int32_t, 13> scfflg;
  FArray<std::int32_t, 2> scfx;
};
extern scfaux_blk scfaux;

// pKa class of each atom of the atom table (0 none; 1 base site, 2 acid
// site, 3 site oxygens of the deprotonated form, 4 to 6 hydrogens of a
// nitrogen base site): filled by the pKa set-up of the Lewis structures,
// read by the radii of the Lewis data file and the restart input writer;
// not in the state file.
struct pkacls_blk {
  FArray<std::int32_t, plimit::npa> ivnew;
};
extern pkacls_blk pkacls;
