// Point-group symmetrization of per-atom gradients, Cartesian Hessians and
// dipole derivatives over the fold operations, and the elementary gradient
// operations.
#include "main/coords/grad2.hpp"

#include <cstddef>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"

namespace {

// Column stride of a per-atom array: x, y, z of one atom lie npa apart.
constexpr int kStride = plimit::npa;

using Mat3 = FArray<double, 3, 3>;

// Scratch of the 3 x 3 rotations, kept between calls.
Mat3 g_blk, g_rot, g_tmp, g_acc;

// Points at the first element of the operation's matrix, which the BLAS calls below read as a
// column-major 3 x 3 with leading dimension 3.
const double* rotmat(int op) { return &symmap.rotop(1, 1, op); }

int nfold() { return symflag.nfoldop; }
// Turns a position k in 1..nfold() into the operation number that indexes rotop, iopmap and iopinv
// alike.
int fold_op(int k) { return symops.ifoldop(k); }

// Element (r, c) of a Hessian with leading dimension ld.
inline double& hel(double* h, int ld, int r, int c) {
  // The offset is formed in size_t, so a large column times ld cannot overflow int.
  return h[std::size_t(r - 1) + std::size_t(c - 1) * std::size_t(ld)];
}

// The 3 x 3 block of atoms a (rows) and b (columns).
void get_block(const double* h, int ld, int a, int b, Mat3& m) {
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= 3; ++k)
      m(k, l) = h[std::size_t(3 * (a - 1) + k - 1) + std::size_t(3 * (b - 1) + l - 1) * std::size_t(ld)];
}

// Stores m (or its transpose) as the block of atoms a and b.
void put_block(double* h, int ld, int a, int b, const Mat3& m, bool transposed) {
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= 3; ++k) hel(h, ld, 3 * (a - 1) + k, 3 * (b - 1) + l) = transposed ? m(l, k) : m(k, l);
}

}  // namespace

// Forms t = R a first, then b = t R^T. Since t is written while a is read and read while b is
// written, it must overlap neither of them.
void ROT3X3(const double* a, double* b, double* t, int op) {
  const double* r = rotmat(op);
  SGEMM("n", "n", 3, 3, 3, 1.0, r, 3, a, 3, 0.0, t, 3);
  SGEMM("n", "t", 3, 3, 3, 1.0, t, 3, r, 3, 0.0, b, 3);
}

// Projects the gradient onto its symmetric part: the rows of an atom's images are rotated back
// onto atom i, averaged, and rotated out again.
void SYMGRAD(GradArray& g) {
  const int nf = nfold();
  if (nf < 2) return;
  const int natom = molsize.natom;
  double avg[3], v[3];
  for (int i = 1; i <= natom; ++i) {
    if (symatm.iatsym(i) <= 0) continue;
    avg[0] = avg[1] = avg[2] = 0.0;
    // An image reached by several operations is counted each time. With nf = 4 and two distinct
    // images, each is met twice and weighs 2/4, so the weights still sum to 1.
    for (int k = 1; k <= nf; ++k) {
      const int op = fold_op(k);
      const int a = symmap.iopmap(i, op);
      SGEMV("n", 3, 3, 1.0, rotmat(symatm.iopinv(op)), 3, &g(a, 1), kStride, 0.0, v, 1);
      for (int c = 0; c < 3; ++c) avg[c] = avg[c] + v[c] / nf;
    }
    // Needs its own loop: writing an image's row before the average is complete would feed changed
    // values into it.
    for (int k = 1; k <= nf; ++k) {
      const int op = fold_op(k);
      const int a = symmap.iopmap(i, op);
      SGEMV("n", 3, 3, 1.0, rotmat(op), 3, avg, 1, 0.0, &g(a, 1), kStride);
    }
  }
}

void SYMHESS(double* h, int ld) {
  const int nf = nfold();
  if (nf < 2) return;
  const int natom = molsize.natom;
  for (int i = 1; i <= natom; ++i) {
    for (int j = 1; j <= natom; ++j) {
      // A pair with a negative entry is skipped here and filled from the pair that holds the
      // positive number: entries of -5 are regenerated from the pair marked 5.
      const int c = symatm.isympr(i, j);
      if (c < 0) continue;
      // Average of the orbit's blocks, each carried back onto (i, j).
      g_acc = Mat3{};
      for (int k = 1; k <= nf; ++k) {
        const int op = fold_op(k);
        get_block(h, ld, symmap.iopmap(i, op), symmap.iopmap(j, op), g_blk);
        ROT3X3(g_blk.data(), g_rot.data(), g_tmp.data(), symatm.iopinv(op));
        for (std::size_t e = 0; e < 9; ++e) g_acc.data()[e] = g_acc.data()[e] + g_rot.data()[e] / nf;
      }
      put_block(h, ld, i, j, g_acc, false);
      // The equivalent blocks of the lower block triangle, regenerated.
      for (int f = 1; f <= natom; ++f) {
        for (int hh = 1; hh <= f; ++hh) {
          if (symatm.isympr(f, hh) != -c) continue;
          const int m = symatm.iopspr(f, hh);
          // The inverse of the operation in iopspr takes the averaged block out to (f, hh); a
          // negative entry means the rotated block is stored transposed.
          const int q = symatm.iopinv(m < 0 ? -m : m);
          ROT3X3(g_acc.data(), g_rot.data(), g_tmp.data(), q);
          put_block(h, ld, f, hh, g_rot, m < 0);
        }
      }
    }
  }
  // The upper block triangle from the lower one.
  for (int f = 1; f <= natom; ++f)
    for (int hh = 1; hh < f; ++hh) {
      // Runs last, so upper blocks, including any averaged block stored there above, end as exact
      // transposes of the lower ones.
      get_block(h, ld, f, hh, g_blk);
      put_block(h, ld, hh, f, g_blk, true);
    }
}

// Does no averaging: the row of each atom with positive iatsym is taken as correct and overwrites
// the rows of its images.
void SYMGRAD2(GradArray& g) {
  const int nf = nfold();
  if (nf < 2) return;
  const int natom = molsize.natom;
  for (int i = 1; i <= natom; ++i) {
    if (symatm.iatsym(i) <= 0) continue;
    for (int k = 1; k <= nf; ++k) {
      const int op = fold_op(k);
      const int d = symmap.iopmap(i, op);
      // Skipping the atom itself keeps the source row unchanged and stops SGEMV from reading and
      // writing the same row.
      if (d == i) continue;
      SGEMV("n", 3, 3, 1.0, rotmat(op), 3, &g(i, 1), kStride, 0.0, &g(d, 1), kStride);
    }
  }
}

// Spreads whole block columns: block (f, i) is rotated into (image of f, d). If an operation takes
// atom 1 to 2 and leaves 3 in place, block (3, 1) supplies block (3, 2).
void SYMHESS2(double* h, int ld) {
  const int nf = nfold();
  if (nf < 2) return;
  const int natom = molsize.natom;
  for (int i = 1; i <= natom; ++i) {
    if (symatm.iatsym(i) <= 0) continue;
    for (int k = 1; k <= nf; ++k) {
      const int op = fold_op(k);
      const int d = symmap.iopmap(i, op);
      if (d == i) continue;
      for (int f = 1; f <= natom; ++f) {
        get_block(h, ld, f, i, g_blk);
        ROT3X3(g_blk.data(), g_rot.data(), g_tmp.data(), op);
        put_block(h, ld, symmap.iopmap(f, op), d, g_rot, false);
      }
    }
  }
}

void SYMDIPD2(GradArray& dx, GradArray& dy, GradArray& dz) {
  const int nf = nfold();
  if (nf < 2) return;
  const int natom = molsize.natom;
  for (int i = 1; i <= natom; ++i) {
    if (symatm.iatsym(i) <= 0) continue;
    for (int k = 1; k <= nf; ++k) {
      const int op = fold_op(k);
      const int d = symmap.iopmap(i, op);
      if (d == i) continue;
      // Rows are the dipole components and columns the atom's coordinates, so the two-sided
      // rotation turns both indices together.
      for (int c = 1; c <= 3; ++c) {
        g_blk(1, c) = dx(i, c);
        g_blk(2, c) = dy(i, c);
        g_blk(3, c) = dz(i, c);
      }
      ROT3X3(g_blk.data(), g_rot.data(), g_tmp.data(), op);
      for (int c = 1; c <= 3; ++c) {
        dx(d, c) = g_rot(1, c);
        dy(d, c) = g_rot(2, c);
        dz(d, c) = g_rot(3, c);
      }
    }
  }
}

// Touches the first natom rows only, as do the two routines below; later rows keep their contents.
void ADDGRAD(GradArray& g, const GradArray& d) {
  const int natom = molsize.natom;
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= natom; ++a) g(a, c) = g(a, c) + d(a, c);
}

void GRAD0(GradArray& g) {
  const int natom = molsize.natom;
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= natom; ++a) g(a, c) = 0.0;
}

void SCALGRAD(GradArray& g, double s) {
  const double f = s;
  const int natom = molsize.natom;
  for (int c = 1; c <= 3; ++c)
    for (int a = 1; a <= natom; ++a) g(a, c) = f * g(a, c);
}
