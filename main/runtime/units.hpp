// The fixed unit numbers of both programs, one name per file, and the units
// that the keyword iout1 may not name. PARROT lists the first group.
//
// The log unit (0) and the output unit (6) are the variables ioerr.ioerr and
// iout.iout of the job state, not constants. Several files share a number
// when no run opens both (iotmp serves the guess file, the path list and
// atom.ig); the openers without a caller reuse the CI program's numbers.
#pragma once

#include <array>

namespace punit {

// Listed by PARROT, in its order.
inline constexpr int iodaf = 9;      // dealiasing data file
inline constexpr int iogrid = 10;    // grid data file
inline constexpr int iobas = 11;     // basis-set library
inline constexpr int iogeo = 12;     // input file
inline constexpr int iocut = 13;     // cutoff data file
inline constexpr int ioxyza = 20;
inline constexpr int ioqmat = 30;
inline constexpr int ioxyz = 40;
inline constexpr int iosave = 50;    // state file
inline constexpr int iotmp = 70;     // shared temporary unit: guess file, path list, atom.ig
inline constexpr int ioans = 64;
inline constexpr int ionbya = 80;
inline constexpr int ionbyn = 81;    // matrix store: strips of the N x N matrices
inline constexpr int iodiis = 83;
inline constexpr int iodenv = 84;
inline constexpr int ioopt = 88;
inline constexpr int iosudo = 87;    // per-atom blocks of RDSUDO
inline constexpr int iodrvab = 96;

// Console, data and exchange files.
inline constexpr int iostdin = 5;    // standard input
inline constexpr int ioatmig = 14;   // atomic-guess file (ATOMIGFILE:)
inline constexpr int iolewis = 15;   // Lewis data file (LEWISFILE:)
inline constexpr int iolewscr = 16;  // Lewis scratch file
inline constexpr int iogpts = 17;    // grid-points file (GPTSFILE:)
inline constexpr int iosymxyz = 18;  // symtry.xyz, to the point-group library
inline constexpr int iosymlis = 19;  // symtry.lis, from the point-group library
inline constexpr int iorunf = 22;    // run-flags file "runflags"
inline constexpr int iomass = 23;    // isotope-mass file default.mass
inline constexpr int iohessin = 36;  // input Hessian file of SAVHESSIN and RDHESSIN
inline constexpr int iospin = 56;    // spin-permutation data (spinperm.dat)
inline constexpr int iosef = 57;     // spin-eigenfunction file of wox
inline constexpr int iorest = 68;    // restart input written for the next step
inline constexpr int iohess = 89;    // Hessian file

// Direct-access work files of INITIO.
inline constexpr int ionxnl = 82;    // matrix store: packed triangles
inline constexpr int iodfrot = 61;   // bond-frame rotations, one record per atom pair
inline constexpr int iowrk1 = 69;    // 128 reals a record; no reader or writer
inline constexpr int iowrk2 = 71;    // likewise
inline constexpr int iowrk3 = 72;    // likewise

// Files of the CI program.
inline constexpr int ioconf = 93;    // configuration file
inline constexpr int iointm = 90;    // interaction list of pair couples
inline constexpr int ioints = 91;    // interaction list of single pairs, open
inline constexpr int iointd = 92;    // interaction list of single pairs, doubly excited
inline constexpr int iovec1 = 75;    // new vector and start-space index list, plain layout
inline constexpr int iovec2 = 76;    // vectors of a restart, two-vector layout
inline constexpr int iovec5 = 77;    // basis vectors, five-slot layout
inline constexpr int iosigv = 51;    // sigma of the restart vectors
inline constexpr int iosig1 = 52;    // sigma of the new vector
inline constexpr int iosig5 = 53;    // sigma vectors, five-slot layout
inline constexpr int iohdiag = 54;   // diagonal of H

// Files of the openers that neither program calls (workfiles.hpp), under
// the names their open-failure messages give.
inline constexpr int ionbyb = 90;
inline constexpr int igdjk = 54;
inline constexpr int iofokgd = 78;   // ifockgd in INITIOCP and INITIOCPOP
inline constexpr int iolgd = 77;
inline constexpr int ievslgd = 79;
inline constexpr int iepsilon = 75;
inline constexpr int iglangr = 76;
inline constexpr int ibpf = 99;
inline constexpr int ibmat = 92;
inline constexpr int ibmat0 = 93;
inline constexpr int iabmat = 95;
inline constexpr int iocphf = 91;
inline constexpr int iocphf2 = 92;
inline constexpr int igevsltmp = 94;
// The same openers' units without a name of their own, by opener.
inline constexpr int iorcutd = 86;       // IORCUTD
inline constexpr std::array<int, 7> lmpio = {57, 58, 59, 94, 93, 54, 95};  // LMPIO: n reals a record
inline constexpr int lmpio_shells = 97;  // LMPIO: 8 mxnaf m words a record
inline constexpr int lmpio_unset = 53;   // LMPIO: a record length never set
inline constexpr int lmpio2 = 60;        // LMPIO2
inline constexpr int lmpio3 = 63;        // LMPIO3
inline constexpr int lmpio4 = 93;        // LMPIO4
inline constexpr int lmpioc = 91;        // LMPIOC
inline constexpr int iogs1 = 90;         // IOGS: 200 words a record
inline constexpr int iogs2 = 91;         // IOGS: 100 words a record
inline constexpr int iodftgk = 91;       // IODFTGK

// Units that the keyword iout1 may not name (nor a negative number): the
// console, the data files, the input file, the scratch and exchange files,
// the state file, the restart input, the Hessian file, the work files of both
// programs and the matrix store. Ascending.
inline constexpr std::array reserved = {
    0,         // log file (the value of ioerr.ioerr)
    iostdin,   // standard input
    iodaf,     // dealiasing data file
    iogrid,    // grid data file
    iobas,     // basis-set library
    iogeo,     // input file
    iocut,     // cutoff data file
    ioatmig,   // atomic-guess file
    iolewis,   // Lewis data file
    iolewscr,  // Lewis scratch file
    iogpts,    // grid-points file
    iosymxyz,  // symmetry exchange file symtry.xyz
    iosymlis,  // symmetry exchange file symtry.lis
    ioxyza,    // PARROT's ioxyza
    iorunf,    // run-flags file
    iomass,    // isotope-mass file
    ioqmat,    // PARROT's ioqmat
    ioxyz,     // PARROT's ioxyz
    iosave,    // state file
    iosigv,    // CI sigma of the restart vectors
    iosig1,    // CI sigma of the new vector
    iosig5,    // CI sigma vectors, five-slot layout
    iohdiag,   // CI diagonal of H
    iospin,    // spin-permutation data
    iosef,     // spin-eigenfunction file
    iodfrot,   // bond-frame rotation file
    ioans,     // PARROT's ioans
    iorest,    // restart input
    iowrk1,    // work file of INITIO
    iotmp,     // shared temporary unit
    iowrk2,    // work file of INITIO
    iowrk3,    // work file of INITIO
    iovec1,    // CI new vector
    iovec2,    // CI vectors of a restart
    iovec5,    // CI basis vectors
    ionbya,    // PARROT's ionbya
    ionbyn,    // matrix store: strips
    ionxnl,    // matrix store: packed triangles
    iodiis,    // PARROT's iodiis
    iodenv,    // PARROT's iodenv
    iosudo,    // per-atom blocks of RDSUDO
    ioopt,     // PARROT's ioopt
    iohess,    // Hessian file
    iointm,    // CI interaction list of pair couples
    ioints,    // CI interaction list of single pairs, open
    iointd,    // CI interaction list of single pairs, doubly excited
    ioconf,    // CI configuration file
    iodrvab,   // PARROT's iodrvab
};

}  // namespace punit
