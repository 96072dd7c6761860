// Direct-access work files: the units of the matrix store, the bond-frame
// rotation file, the CI program's configuration and scratch files, and the
// padded record write every writer of such a file uses.
//
// Every work file is unformatted, direct access, opened without a name and
// without a status: a unit takes its default name ($FORT<n> or fort.<n>), an
// existing file keeps its records for the next program and a missing one is
// created. Record lengths count 4-byte words (n reals: 2n words).
#pragma once

#include <cstdint>

// Units 81 (strips, 2*nfb*mtrip) and 82 (packed triangles, nfb*(nfb+1)),
// both only when nfb > 0,
// 69, 71, 72 (256 each) and 61 (bond-frame rotations, 746). nfb and mtrip
// must be set: the record lengths are fixed at the open.
void INITIO();
// The CI program's configuration file, unit 93, record length lrec words.
void IOWOX2(int lrec);
// The CI scratch files 75, 76, 77, 51, 52, 53, 54, records of n reals.
void IOWOX3(int n);
// Writes the first n reals of x as record irec of direct-access unit iunit,
// padded to the unit's record length; nothing when n <= 0.
void WRVECD(int iunit, int n, const double* x, int irec);
// Writes the first n reals of x as record irec without padding.
void WRVECD2(int iunit, int n, const double* x, int irec);

// Openers that neither program calls; each opens its units unformatted and
// direct like INITIO, the named ones with an open-status check.
void INITIO2(int n);
void INITIO3(int n);
void INITIO4(int n);
void INITIO5(int n);
void INITIO6(int n);
void IOEPSILON(int n);
void IOLANG(int n);
void INITIONB(int n);
void IORCUTD(int lrec);
void LMPIO(int n, int m);
void LMPIO2(int n);
void LMPIO3(int n);
void LMPIO4(int n);
void LMPIOC(int n);
void IOGS();
void INITBMAT();
void INITBMATOP();
void IOCPPOST();
void INITIOCP();
void INITIOCPOP();
void IODFTGK();

// Record layout of unit 61: per atom pair (i, j), record (i-1)*natom + j,
// the direction (3 reals) and the p, d, f and g shell rotations.
inline constexpr int kRotRecordReals = 3 + 9 + 36 + 100 + 225;  // 373
