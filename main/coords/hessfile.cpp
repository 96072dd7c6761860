// Hessian file, &hess writers, Hessian and orbital rotations, coordinate
// lookups.
#include "main/coords/hessfile.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/shellrot.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "start/allocfail.hpp"


namespace {

// Stores square Hessians as two-record files on either of two units, prints them as text, and
// turns Hessians and orbital coefficients with a 3 x 3 rotation. The two save and the two read
// entry points differ only in unit and reported name; they open an AllocScope and hand over to the
// shared save_hessian or read_hessian. Matrices are column-major with a leading dimension that may
// exceed the used size, so columns are found by stepping ld. Both rotations go through a scratch
// array from the caller, because a matrix product cannot be formed on top of its own input.
constexpr int kHessUnit = punit::iohess;
constexpr int kHessInUnit = punit::iohessin;

// The dimension goes out as a record of its own, so that read_hessian can check it before it
// touches the matrix. With n at or below 0 that record is the only one written.
void save_hessian(int unit, std::string_view who, const double* h, int ld, int n) {
  int ios = 0;
  if (fio::is_open(unit)) {
    fio::rewind(unit, &ios);
    if (ios != 0) WRERROR2(unit, who, ios);
  }
  const std::int32_t n32 = n;
  fio::uwrite(unit, &n32, sizeof n32, &ios);
  if (ios != 0) WRERROR2(unit, who, ios);
  if (n <= 0) return;
  const std::size_t nn = std::size_t(n);
  // Without padding the block is contiguous and goes out directly. Otherwise the columns are
  // gathered into one record without the ld - n unused rows: n = 6 with ld = 9 writes 36 reals,
  // not 54. The record layout therefore does not depend on ld.
  if (ld == n) {
    fio::uwrite(unit, h, nn * nn * sizeof(double), &ios);
  } else {
    fio::RecordOut rec;
    for (std::size_t j = 0; j < nn; ++j) rec.put(h + j * std::size_t(ld), nn);
    fio::uwrite(unit, rec, &ios);
  }
  if (ios != 0) WRERROR2(unit, who, ios);
}

void read_hessian(int unit, std::string_view who, double* h, int ld, int& n) {
  int ios = 0;
  if (fio::is_open(unit)) {
    fio::rewind(unit, &ios);
    if (ios != 0) RDERROR2(unit, who, ios);
  }
  std::int32_t n32 = 0;
  fio::uread(unit, &n32, sizeof n32, &ios);
  if (ios != 0) RDERROR2(unit, who, ios);
  n = n32;
  if (n == 0) return;
  // A count that the array cannot hold, or that is not this molecule's
  // number of Cartesian coordinates, is a damaged or foreign file.
  if (n < 0 || n > ld || n != 3 * molsize.natom) RDERROR(unit, who);
  const std::size_t nn = std::size_t(n);
  if (ld == n) {
    fio::uread(unit, h, nn * nn * sizeof(double), &ios);
    if (ios != 0) RDERROR2(unit, who, ios);
    return;
  }
  // The record is packed with n reals per column, so for ld > n it cannot be read straight into h:
  // element (i, j), counted from 0, sits at i + j n in the record and at i + j ld in h. Rows of h
  // beyond n keep their content.
  std::vector<double> buf(nn * nn);
  fio::uread(unit, buf.data(), buf.size() * sizeof(double), &ios);
  if (ios != 0) RDERROR2(unit, who, ios);
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t i = 0; i < nn; ++i) h[i + j * std::size_t(ld)] = buf[i + j * nn];
}

}  // namespace

// The Hessian records (up to 600 x 600 reals) are gathered or unpacked in
// buffers outside the work array.
void SAVHESS(const double* h, int ld, int n) {
  AllocScope in("SAVHESS");
  save_hessian(kHessUnit, "savhess", h, ld, n);
}
void RDHESS(double* h, int ld, int& n) {
  AllocScope in("RDHESS");
  read_hessian(kHessUnit, "rdhess", h, ld, n);
}
void SAVHESSIN(const double* h, int ld, int n) {
  AllocScope in("SAVHESSIN");
  save_hessian(kHessInUnit, "savhessin", h, ld, n);
}
void RDHESSIN(double* h, int ld, int& n) {
  AllocScope in("RDHESSIN");
  read_hessian(kHessInUnit, "rdhessin", h, ld, n);
}

void OUTHESS(int unit, const double* h, int ld, int n) {
  const View2<const double> a(h, ld, n > 0 ? n : 0);
  int ios = 0;
  // For n = 7 the first block has columns 1 to 5 and rows 1 to 7, the second columns 6 and 7 and
  // rows 6 and 7. Row 3 of the first block stops at its diagonal with three values. Elements above
  // the diagonal are not read.
  for (int k = 1; k <= n; k += 5) {
    fio::write(unit, "(i4)", fio::Items(k), &ios);
    if (ios != 0) WRERROR(unit, "outhess");
    for (int r = k; r <= n; ++r) {
      fio::Items row(r);
      const int last = r < k + 4 ? r : k + 4;
      for (int c = k; c <= last; ++c) row.add(a(r, c));
      fio::write(unit, "(i4,5(1pe14.6))", row, &ios);
      if (ios != 0) WRERROR(unit, "outhess");
    }
  }
}

void OUTHESC(int unit, const double* h, int ld, int n, int k) {
  int ios = 0;
  // The integer division drops an odd remainder: k = 7 gives three columns.
  const int ncol = k / 2;
  const std::size_t len = std::size_t(n > 0 ? n : 0);
  for (int j = 1; j <= ncol; ++j) {
    const std::span<const double> col(h + std::size_t(j - 1) * std::size_t(ld), len);
    fio::write(unit, "(5(1pe14.6))", fio::Items(col), &ios);
    if (ios != 0) WRERROR(unit, "outhesc");
  }
  // The tables in the order the partial-Hessian reader restores them.
  const FArray<double, plimit::npa, 3>* tables[4] = {&hesinp.gener, &hesinp.gdipx, &hesinp.gdipy, &hesinp.gdipz};
  // Each table is gathered into one list first, so that lines of five values run on across atoms
  // and a new line starts only with the next table.
  for (const auto* g : tables) {
    fio::Items items;
    for (int a = 1; a <= molsize.natom; ++a)
      for (int c = 1; c <= 3; ++c) items.add((*g)(a, c));
    fio::write(unit, "(5(1pe14.6))", items, &ios);
    if (ios != 0) WRERROR(unit, "outhesc");
  }
}

// Needs ld of at least 3 natom. The transpose undoes an earlier call with itrans 0 when rot is
// orthogonal.
void HESSROT(int itrans, const double* rot, double* h, int ld, double* w) {
  FArray<double, 3, 3> r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = itrans == 0 ? rot[(i - 1) + 3 * (j - 1)] : rot[(j - 1) + 3 * (i - 1)];
  if (kwopts.ip(192) > 4) {
    fio::lwrite(iout.iout, "...hessrot:");
    for (int i = 1; i <= 3; ++i) fio::fwrite(iout.iout, "(3f12.7)", r(i, 1), r(i, 2), r(i, 3));
  }
  const int natom = molsize.natom;
  const int n3 = 3 * natom;
  if (n3 <= 0) return;
  const std::size_t l = std::size_t(ld);
  // Rows of each atom: w = R h.
  for (int i = 1; i <= natom; ++i) {
    // Atom i owns rows 3i-2 to 3i, so its block starts at offset 3(i-1) in the first column. All
    // rows must be in w before the second loop starts overwriting h.
    const std::size_t o = std::size_t(3 * (i - 1));
    SGEMM("n", "n", 3, n3, 3, 1.0, r.data(), 3, h + o, ld, 0.0, w + o, ld);
  }
  // Columns of each atom: h = w R^T.
  for (int j = 1; j <= natom; ++j) {
    const std::size_t o = std::size_t(3 * (j - 1)) * l;
    SGEMM("n", "t", n3, 3, 3, 1.0, w + o, ld, r.data(), 3, 0.0, h + o, ld);
  }
}

// Works only if the blocks listed in blkrot follow the order of the coefficients and their sizes
// add up to nfb for each orbital.
void ORBSROT(double* c, double* w, int norb, const double* rot) {
  // Rotations of the Cartesian d, f and g components.
  static constexpr int kLd = 15;
  double rd[kLd * kLd], rf[kLd * kLd], rg[kLd * kLd];
  GETLROT(rot, rd, kLd, 3, 0);
  GETLROT(rot, rf, kLd, 4, 0);
  GETLROT(rot, rg, kLd, 5, 0);
  const int nfb = basdim.nfb;
  const int natom = molsize.natom;
  for (int iorb = 1; iorb <= norb; ++iorb) {
    const std::size_t col = std::size_t(iorb - 1) * std::size_t(nfb);
    // The offset starts afresh for each orbital and then moves on by the size of each block: an s
    // block followed by a p block takes offsets 0 and 1 to 3, and the next block starts at 4.
    std::size_t off = col;
    for (int ia = 1; ia <= natom; ++ia) {
      // The atom's contraction blocks in function order (an sp shell is its
      // s block followed by its p block).
      for (int k = 1; k <= blkrot.ncblk(ia); ++k) {
        const int lt = blkrot.ibkl(ia, k);
        switch (lt) {
          case 1:
            w[off] = c[off];
            off += 1;
            break;
          case 2:
            SGEMV("n", 3, 3, 1.0, rot, 3, c + off, 1, 0.0, w + off, 1);
            off += 3;
            break;
          case 3:
            SGEMV("n", 6, 6, 1.0, rd, kLd, c + off, 1, 0.0, w + off, 1);
            off += 6;
            break;
          case 4:
            SGEMV("n", 10, 10, 1.0, rf, kLd, c + off, 1, 0.0, w + off, 1);
            off += 10;
            break;
          case 5:
            SGEMV("n", 15, 15, 1.0, rg, kLd, c + off, 1, 0.0, w + off, 1);
            off += 15;
            break;
          default:
            // Beyond g, and any type that is not a shell type at all.
            GIVEUP();
            fio::lwrite(iout.iout, " Routine orbsrot can only do up to G");
            SPLAT();
        }
      }
    }
  }
  // The rotated coefficients replace c only after every orbital is done; w keeps a copy of them.
  SCOPY(norb * nfb, w, 1, c, 1);
}
