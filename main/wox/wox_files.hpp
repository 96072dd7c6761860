// The CI work files: record primitives of the direct-access and sequential
// units, the block count of the three vector layouts, and the routines that
// clear, fill and copy the vector files.
#pragma once

#include <cstdint>

// Records of a layout with per CSFs a record: q = ncsf/per, r = ncsf - q per,
// nrec records (1 when q is 0), the last holding `last` CSFs.
struct BlockCount {
  int per, q, r, nrec, last;
};
BlockCount block_count(int ncsf, int per);

void IREAD(int unit, std::int32_t* a, int n, int rec);
void IWRITED(int unit, const std::int32_t* a, int n, int rec);
void DREAD(int unit, double* a, int n, int rec);
void DWRITE(int unit, const double* a, int n, int rec);
void IWRITE(int unit, const std::int32_t* a, int n);
void IREADO(int unit, std::int32_t* a, int n);

void ZEROHII(int ncsf, int reclen, double* buf);
void ZEROMAT(int n, double* a);
void ZEROSIG(int pass, double* buf);
void SORTFAST(double* buf);
void SIGFILL(double* dst, double* src);
// evec: the 300 x 300 eigenvectors of the start space.
void CVECWRT0(double* buf, double* out2, double* out5, const double* evec);
