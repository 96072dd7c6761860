// The matrix store and the record readers and writers.
//
// Matrices of basis-set size live outside memory under fixed matrix numbers
// 1..nfmx (5000), in two independent halves:
//  - the strip store on unit 81: a matrix is cut into column strips (or into
//    chunks of nfb*mtrip reals), one padded record each, found through the
//    directory indnxn/inxn of nxndir;
//  - the packed-triangle store on unit 82: a symmetric or antisymmetric
//    nfb x nfb matrix is kept as its upper triangle in one record.
// The directories travel in the state file; the records stay in the unit
// files between programs.
//
// With iopt(5) set, strips of every matrix but 1, 2, 3, 6, 11..17 and 24 are
// kept in work-array blocks instead. Such blocks exist only in the program
// run that wrote them: a slot is read from memory only when this run placed
// it there, so an offset restored from an earlier program is never used.
#pragma once

#include "main/win32/fixed.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// Stores the nrow x ncol reals of a as matrix irec. ias = 0: the whole
// matrix strip by strip; ias = k > 0: strip k alone (nrow = nfb, ncol = its
// width); ias < 0: the whole array in chunks of nfb*mtrip reals. In test mode
// (mtest = 1) nrow and ncol below 1 are raised to 1 in the caller's variables.
void WRSTRIP(int& nrow, int& ncol, int irec, int ias, const double* a);
// Reads matrix irec into the nrow x ncol reals of a, pieces as in WRSTRIP;
// zeros in test mode.
void RDSTRIP(int nrow, int ncol, int irec, int ias, double* a);

// Stores the nfb x nfb matrix a as triangle irec. isign = 1 or -1: a is
// packed in place for the write and unpacked after it (below the diagonal
// isign times the mirror); isign = 0: a already holds the packed triangle.
void WRNXNL(int irec, double* a, int isign);
// Reads triangle irec into a; isign 1 or -1 unpacks it, 0 leaves it packed.
void RDNXNL(int irec, double* a, int isign);
// Packs the upper triangle of the n x n matrix a in place: element (i, j),
// i <= j, at j(j-1)/2 + i. isign must be 1 or -1.
void TPAC(int n, double* a, int isign);
// Unpacks a packed triangle in place; a(j, i) = isign * a(i, j) for j > i.
void UPAC(int n, double* a, int isign);
// Check print of a matrix just written or read: icode 1 wrstrip, 2 rdstrip,
// 3 wrnxnl, 4 rdnxnl.
void DBSTRIP(int n, int irec, int icode, const double* a);

// First n reals of record irec of direct-access unit iunit; nothing when n < 1.
void RDVECD(int iunit, int n, double* x, int irec);
// One unformatted sequential record of n reals; nothing when n <= 0.
void RDVEC(int iunit, int n, double* x);
void WRVEC(int iunit, int n, const double* x);
// m records, record j holding x(1..n, j) of an array with leading dimension lda.
void RDVEC2(int iunit, double* x, int lda, int n, int m);
void WRVEC2(int iunit, const double* x, int lda, int n, int m);
// The same for integers, without a status test; nothing at all when n <= 0.
void RDIVEC2(int iunit, std::int32_t* ia, int lda, int n, int m);
void WRIVEC2(int iunit, const std::int32_t* ia, int lda, int n, int m);
// One record of n integers, no status test; nothing when n < 1.
void RDIVEC(int iunit, int n, std::int32_t* ia);
void WRIVEC(int iunit, int n, const std::int32_t* ia);

// The matrices that always live on unit 81, whatever iopt(5) says: 1, 2, 3,
// 6, 11..17 and 24. With iopt(5) set, the strips of every other matrix are
// kept in work-array blocks.
bool matrix_always_on_file(int irec);
bool matrix_kept_in_memory(int irec);

// Forgets the memory-kept strips of this run: called when the directory is
// reset, after which no slot has a place.
void forget_memory_strips();
// After the directory is restored from the state file: the slots of the
// memory-kept matrices held work-array offsets of the program that wrote
// them, so they are cleared and read as never stored.
void clear_restored_memory_slots();

// The 80-character message of a failed vector-record transfer: text, the
// unit in width 3, the routine's tail, padded with blanks.
std::string vector_record_message(std::string_view text, int iunit, std::string_view tail);

// Listing of the strip-store directory (no caller in either program).
void DUMPNXN();

// The bond-frame rotation buffers that ROTRD fills: the direction of an atom
// pair and the rotations of its p, d, f and g shells (one record of unit 61).
struct dfrot_blk {
  FArray<double, 3> dir;
  FArray<double, 3, 3> p;
  FArray<double, 6, 6> d;
  FArray<double, 10, 10> f;
  FArray<double, 15, 15> g;
};
extern dfrot_blk dfrot;

// Reads the bond-frame rotations of the atom pair (i, j) from unit 61 (no
// caller in either program).
void ROTRD(int i, int j);

// Copies the held set of orbital results (the carried entries 188 and 189 of
// the state file) into orbcnt, nham and enrgs (no caller in either program).
void HFREAD();
