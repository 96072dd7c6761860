// The program limits: the fixed dimensions of the data model. Every table of
// the job state and every loop bound or range check that is a limit uses
// these names; PARROT lists them.
//
// The job-state blocks are part of the state file's layout, so a changed
// value changes the file format of the whole suite.
#pragma once

namespace plimit {
inline constexpr int npa = 200;        // atoms: every per-atom table
inline constexpr int nsh = 150;        // primitives per atom
inline constexpr int nomx = 1000;      // occupied orbitals
inline constexpr int nfmx = 5000;      // internal basis functions
inline constexpr int ntmx = 5000;
inline constexpr int mxham = 150;      // Hamiltonians (and shells) of the wavefunction
inline constexpr int ngblok = 128;
inline constexpr int ngat = 25000;
inline constexpr int nptr = 30;
inline constexpr int nafmx = 62;       // basis functions per atom
inline constexpr int ngrdx = 10;       // grids
inline constexpr int npchx = 20000;    // point charges of &pointch
inline constexpr int maxl = 50;
inline constexpr int npgf = 1602;
inline constexpr int npr = 200;        // radial shells of a grid
inline constexpr int npcn = 169;
inline constexpr int npcb = 36;        // contraction blocks per atom
inline constexpr int npcbd = 136;
inline constexpr int nspda = 20;
inline constexpr int mrx = 201;
inline constexpr int lmx = 16;         // orders of the Boys-function table
inline constexpr int mxattyp = 8;      // atom types (element and basis)
inline constexpr int nopmx = 120;      // symmetry operations (and symmetry types)
inline constexpr int npbp = 666;
inline constexpr int nspdfg = 35;      // Cartesian components of s..g
inline constexpr int npairs = npa * (npa - 1) / 2;  // atom pairs, 19900
inline constexpr int noac = 4;
inline constexpr int lfmax = 5;
inline constexpr int llfmax = 14;
inline constexpr int nshp = 2200;
inline constexpr int iablksz = 15;
inline constexpr int npcd = 12;
inline constexpr int nbcfmx = 128;
inline constexpr int nbcfmxx = 128;
inline constexpr int maxbatch = 128;
inline constexpr int mxbtaabc = 128;
}  // namespace plimit
