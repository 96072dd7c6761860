// Lewis structures of the molecule and what is built on them.
//
// The search (lewis_search.cpp) derives bonds with their orders, lone pairs
// and formal charges from the geometry and the electron counts alone, and
// writes each distinct structure to the scratch file on unit 16. The data
// file on unit 15 (lewis_data.cpp) gives per element the bonding and
// hybridization groups and per atom the radius types. The typing of the
// chosen structure (lewis_types.cpp) gives hybridization and group codes,
// the rings through every atom, the aromatic ring table (block ringtab),
// the van der Waals radii of the solvent boundary and the solvation
// prefactors. The pKa routines (lewis_pka.cpp) mark the atoms of a titrated
// group with their pKa class and name its functional group. The pair
// routines (lewis_pairs.cpp) turn the chosen structure into GVB pairs and
// the small aromatic rings into LMP2 localization spaces.
//
// The search works on the real atoms of the atom table, renumbered 1..n in
// atom-table order (LewisAtoms); its tables below are shared by the search
// routines and read by the typing and the pKa routines.
#pragma once

#include <cstdint>

#include "main/blocks/limits.hpp"
#include "main/win32/fixed.hpp"

namespace lewlim {
inline constexpr int npa = plimit::npa;   // atoms of the search
inline constexpr int kMaxNbr = 6;         // neighbour entries per atom
inline constexpr int kMaxCharge = 20;     // placed units of charge
inline constexpr int lewmx = 600;         // stored structures
inline constexpr int kRecords = 120000;   // record entries of the store
inline constexpr int kMetalCand = 10;     // metal-step candidates per atom
inline constexpr int kSlots = 20;         // ring slots per atom
inline constexpr int kRingRows = 50;      // rings of the member table
inline constexpr int kRings = 200;        // aromatic rings; more is fatal
inline constexpr int kElements = 103;     // elements of the data tables
inline constexpr int kGroups = 5;         // bonding / hybridization groups
inline constexpr int kHybEntries = 10;    // entries of a hybridization group
inline constexpr int kList = 103;         // atomic numbers of one list
inline constexpr int kRadTypes = 20;      // radius types per atom, catch-all included
}  // namespace lewlim

// ---------------------------------------------------------------------------
// The renumbered real atoms and one run of the search

struct LewisAtoms {
  int n = 0;
  FArray<double, lewlim::npa, 3> xyz;          // bohr
  FArray<std::int32_t, lewlim::npa> iz;        // atomic number
  FArray<FixedStr<4>, lewlim::npa> label;
  FArray<std::int32_t, lewlim::npa> itab;      // atom-table number
  FArray<std::int32_t, lewlim::npa> iformal;   // formal charge, 999 = not given
  FArray<double, lewlim::npa> covrad;          // starting bonding radius, bohr
  FArray<double, lewlim::npa> vdwrad;          // van der Waals radius, bohr (read and written)
};

struct LewisJob {
  LewisAtoms at;
  int molchg = 0;
  double bohr = 0.0;   // angstrom per bohr
  int isect = 1;       // section type N of the data file: 3 DFT, 2 MP2, else 1
  int iout = 6;        // output unit
  int lewstr = 0;      // structure chosen; 0 prints every one and chooses none
  int ivanset = 0;     // 1 = van der Waals radii from the chosen structure
  int nlewis = 0;      // out: distinct structures stored
  int nostr = 0;       // out: 1 when the search found no structure
};

// The run of the last LEWIS call (its atoms map renumbered atoms to the atom
// table for the pKa group naming).
extern LewisJob lewjob;

// ---------------------------------------------------------------------------
// Search tables (one structure under construction, and the structure store)

struct lewsrch_blk {
  int n;                                           // atoms of the search
  int npass;                                       // pass of the current cycle
  FArray<std::int32_t, lewlim::npa> nval;          // valence electrons less the formal charge
  FArray<std::int32_t, lewlim::npa> octet;         // electron count that closes the atom
  FArray<std::int32_t, lewlim::npa> maxel;         // most electrons of a stored structure
  FArray<std::int32_t, lewlim::npa> excl;          // 1 = excluded from bonding (transition metal)
  FArray<std::int32_t, lewlim::npa> ecnt;          // electron count
  FArray<std::int32_t, lewlim::npa> olist;         // open list 1..nolist
  FArray<std::int32_t, lewlim::npa> opos;          // position in the open list, 0 = closed
  int nolist;
  FArray<std::int32_t, lewlim::npa> nnbr;          // neighbour entries
  FArray<std::int32_t, lewlim::npa, lewlim::kMaxNbr> nbr;  // partner + (n+1)(order-1)
  FArray<double, lewlim::npa> wrad;                // bonding radius, bohr
  int nqpos, iqsign;                               // placed charge units and their sign
  FArray<std::int32_t, lewlim::kMaxCharge> iqpos;  // atom of each unit
  // The store: structure s has nlewbond(s) bond records (i, j, order) then
  // nlewatom(s) atom records (atom, lone pairs, formal charge) from entry
  // lewbeg(s) + 1 on.
  FArray<std::int32_t, 3, lewlim::kRecords> lewrec;
  FArray<std::int32_t, lewlim::lewmx + 1> lewbeg;
  FArray<std::int32_t, lewlim::lewmx> nlewbond, nlewatom;
};
extern lewsrch_blk lewsrch;

// Partner and bond order of neighbour code c in a search of n atoms.
inline int lew_partner(int c, int n) { return c % (n + 1); }
inline int lew_order(int c, int n) { return c / (n + 1) + 1; }

// ---------------------------------------------------------------------------
// Lewis data tables (the data file, unit 15)

struct lewdata_blk {
  // Bonding groups of element Z; for group g and bond order k a list of
  // atomic numbers.
  FArray<std::int32_t, lewlim::kElements> nbondgrp;
  FArray<std::int32_t, lewlim::kElements, lewlim::kGroups, 3> nbondval;
  FArray<std::int32_t, lewlim::kElements, lewlim::kGroups, 3, lewlim::kList> bondval;
  // Hybridization groups: entries of a hybridization code and a list.
  FArray<std::int32_t, lewlim::kElements> nhybgrp;
  FArray<std::int32_t, lewlim::kElements, lewlim::kGroups> nhybent;
  FArray<std::int32_t, lewlim::kElements, lewlim::kGroups, lewlim::kHybEntries> hybcode, nhybval;
  FArray<std::int32_t, lewlim::kElements, lewlim::kGroups, lewlim::kHybEntries, lewlim::kList> hybval;
  // Radius types of each renumbered atom: five criteria (-1 = any) and the
  // radius in bohr; the last type is the catch-all.
  FArray<std::int32_t, lewlim::npa> nradtyp;
  FArray<std::int32_t, lewlim::npa, lewlim::kRadTypes, 5> radcrit;
  FArray<double, lewlim::npa, lewlim::kRadTypes> radtyp;
};
extern lewdata_blk lewdata;

// ---------------------------------------------------------------------------
// Atom typing of the chosen structure

struct lewtyp_blk {
  FArray<std::int32_t, lewlim::npa> ihyb;    // hybridization code
  FArray<std::int32_t, lewlim::npa> ibgrp;   // bonding-group code
  FArray<std::int32_t, lewlim::npa> ihgrp;   // hybridization-group code
  FArray<std::int32_t, lewlim::npa> nrslot;  // next ring slot to fill
  FArray<std::int32_t, lewlim::npa, lewlim::kSlots> rsize;  // ring size, 1 = empty slot
  FArray<std::int32_t, lewlim::npa, lewlim::kSlots> rarom;  // 1 = that ring is aromatic
};
extern lewtyp_blk lewtyp;

// ---------------------------------------------------------------------------
// The search (lewis_search.cpp)

// The setup road's step: the renumbered atoms, the search, the radii
// listing, radii and prefactors back to the job state, the structure count
// and the warning when several structures were found.
void LEWIS();
// The search of one job: every charge placement and its pass schedule.
void LEWIS0(LewisJob& job);
// nval, octet, maxel and excl of every atom (octet 6 for group 13 when
// lewsrch.npass is 1).
void GETNOVAL(const LewisAtoms& at);
// The single-bond skeleton from the bonding radii wrad.
void SKELETON(const LewisAtoms& at);
// Counts the bond in slot k of atom a: mode 1 a bond just appended, mode 2
// raises that bond's order by one.
void FORMBON(int a, int k, int mode);
// One closing sweep over the open list.
void BONE();
// The resonance enumeration from the current state.
void RESON(int& nfound, LewisJob& job);
// Removes the bonds of excluded atoms.
void FIXTM();
// Tests, stores and writes a complete structure; nfound drops by one when
// it fails the electron test.
void DUMPSTR(int& nfound, LewisJob& job);
// Writes one new structure to unit 16 and prints it.
void LEWDOUT(LewisJob& job);

// ---------------------------------------------------------------------------
// The data file (lewis_data.cpp)

// Radius types of the renumbered atoms from the radii section of type isect
// (radii in bohr; bohr in angstrom); in a pKa job by the pKa class ivnew of
// each atom's atom-table number.
void READRAD(int isect, int iout, const LewisAtoms& at, double bohr);
// The bonding and hybridization sections of type isect.
void READTYPES(int isect, int iout);

// ---------------------------------------------------------------------------
// Typing, rings, radii and prefactors (lewis_types.cpp)

// Codes of every atom of the current structure, then FINDRING and ASSRAD;
// at.vdwrad changed in place.
void VDWTYPE(LewisAtoms& at, int iout);
// Ring slots of every atom and the aromatic rings into ringtab.
void FINDRING(const LewisAtoms& at, int iout);
// The radius of each atom's first fitting radius type.
void ASSRAD(LewisAtoms& at);
// Solvation prefactor contributions per renumbered atom, printed on the
// output unit.
void DGSAPRE(const LewisAtoms& at, FArray<double, lewlim::npa>& pref);
// wrad(a) = radii(a), a = 1..n.
void COVRAD2(int n, const double* radii);

// ---------------------------------------------------------------------------
// pKa classes and functional groups (lewis_pka.cpp)

// Takes "ibond p2" (natom^2 integers), PKRAD, frees it.
void ZPKRAD();
// pKa classes pkacls.ivnew of the atom table; ibond natom x natom.
void PKRAD(std::int32_t* ibond);
// Takes "ibond fu" (natom^2 integers), FUNGI, frees it.
void ZFUNGI();
// Prints the functional group of the pKa site.
void FUNGI(std::int32_t* ibond);
// h (in 0) becomes 1 when a heavy neighbour of the site (atom-table number)
// lies in an aromatic ring of carbons only, 2 when in one with another
// element.
void HETAMINE(int isite, int& h);

// ---------------------------------------------------------------------------
// GVB pairs and LMP2 ring spaces (lewis_pairs.cpp)

// GVB pairs of the structure lewstr, read back from unit 16.
void GVBLEWD();
// LMP2 localization spaces of the bonds of the aromatic rings of up to six.
void RINGLOC();
