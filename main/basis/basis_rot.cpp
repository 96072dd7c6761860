// Bond-frame rotations: the p rotation that takes a bond vector to the z axis,
// and the rotations of the Cartesian d, f and g components built from it by
// the shell-rotation routine; the transforms of blocks and vectors between
// the molecular and the bond frame with them.
#include "main/basis/basis_rot.hpp"

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "main/blocks/runtime.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/shellrot.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// sqrt(a^2 + b^2). The plain formula for every length whose squares neither
// underflow nor overflow; outside that range (a component of 1e-170 would
// square to 0 and leave a zero length behind a nonzero vector) the scaled
// library routine.
double length2(double a, double b) {
  const double s = std::sqrt(a * a + b * b);
  if (s >= 1.0e-150 && s <= 1.0e150) return s;
  return std::hypot(a, b);
}

}  // namespace

void SETPROT1(const double* v, double* p, int iprint) {
  auto P = [p](int i, int j) -> double& { return p[(i - 1) + 3 * (j - 1)]; };
  const double x = v[0], y = v[1], z = v[2];
  if (x != 0.0 || y != 0.0) {
    const double rho = length2(x, y);
    const double r = length2(rho, z);
    const double cphi = x / rho, sphi = y / rho;
    const double cth = z / r, sth = rho / r;
    P(1, 1) = cth * cphi;
    P(1, 2) = cth * sphi;
    P(1, 3) = -sth;
    P(2, 1) = -sphi;
    P(2, 2) = cphi;
    P(2, 3) = 0.0;
    P(3, 1) = sth * cphi;
    P(3, 2) = sth * sphi;
    P(3, 3) = cth;
  } else {
    if (z == 0.0) {
      GIVEUP();
      fio::lwrite(iout.iout, " bummer setprot1 ");
      SPLAT();
    }
    for (int j = 1; j <= 3; ++j) {
      for (int i = 1; i <= 3; ++i) P(i, j) = i == j ? 1.0 : 0.0;
    }
    // Along -z: a half turn about y.
    if (z < 0.0) {
      P(1, 1) = -1.0;
      P(3, 3) = -1.0;
    }
  }
  if (iprint >= 2) {
    fio::lwrite(iout.iout, " transformation for p shell ");
    for (int i = 1; i <= 3; ++i) fio::fwrite(iout.iout, "(i4,3f7.4)", i, P(i, 1), P(i, 2), P(i, 3));
  }
}

void SETDROT1(const double* p, double* r, int iprint) { GETLROT1(p, r, 6, 3, iprint); }
void SETFROT1(const double* p, double* r, int iprint) { GETLROT1(p, r, 10, 4, iprint); }
void SETGROT1(const double* p, double* r, int iprint) { GETLROT1(p, r, 15, 5, iprint); }

// ---------------------------------------------------------------------------
// Block transforms between the molecular and the bond frame.

namespace {

// Scratch of the two block transforms, one each (15 x 15, leading dimension
// 15), kept between calls.
constexpr int kLdw = 15;
double df2mf_scratch[kLdw * kLdw];
double mf2df_scratch[kLdw * kLdw];

bool shell_size(int m) { return m == 1 || m == 3 || m == 4 || m == 6 || m == 10 || m == 15; }

// The fatal end of a size outside the six: the text and the size on the
// console.
[[noreturn]] void bad_size(std::string_view text, int m) {
  GIVEUP();
  for (const std::string& line : fio::list_directed(fio::Items(text, m))) fio::console_line(line);
  SPLAT();
}

// The rotation matrix of a shell size (p for 3 and for the p part of 4).
const double* rotation(int m, const double* p, const double* d, const double* f, const double* g) {
  switch (m) {
    case 6:
      return d;
    case 10:
      return f;
    case 15:
      return g;
    default:
      return p;
  }
}

// Columns c0+1 .. c0+M of out (n rows, leading dimension ld) from the same
// columns of in, one row at a time: out(k, r) = sum over c of in(k, c) R(r, c)
// when transposed (in R^T), of in(k, c) R(c, r) otherwise (in R); with add
// the old out is added.
template <int M>
void rotate_columns(int ld, int n, int c0, double* out, const double* in, const double* rot, bool transposed,
                    bool add) {
  for (int k = 0; k < n; ++k) {
    double x[M];
    for (int c = 0; c < M; ++c) x[c] = in[k + std::ptrdiff_t(ld) * (c0 + c)];
    for (int r = 0; r < M; ++r) {
      double& o = out[k + std::ptrdiff_t(ld) * (c0 + r)];
      double s = add ? o : 0.0;
      for (int c = 0; c < M; ++c) s += x[c] * (transposed ? rot[r + M * c] : rot[c + M * r]);
      o = s;
    }
  }
}

// Column c0+1 of out (n rows) = in's, or plus in's with add.
void pass_column(int ld, int n, int c0, double* out, const double* in, bool add) {
  for (int k = 0; k < n; ++k) {
    const std::ptrdiff_t at = k + std::ptrdiff_t(ld) * c0;
    out[at] = add ? out[at] + in[at] : in[at];
  }
}

// out = in R(mi)^T (transposed) or in R(mi), with add out + that; mi one of
// the six sizes. 3, 4 and 6 element by element, 10 and 15 by the
// matrix-matrix product.
void rotate_block(int ld, int n, int mi, double* out, const double* in, const double* p, const double* d,
                  const double* f, const double* g, bool transposed, bool add) {
  switch (mi) {
    case 1:
      pass_column(ld, n, 0, out, in, add);
      break;
    case 3:
      rotate_columns<3>(ld, n, 0, out, in, p, transposed, add);
      break;
    case 4:
      pass_column(ld, n, 0, out, in, add);
      rotate_columns<3>(ld, n, 1, out, in, p, transposed, add);
      break;
    case 6:
      rotate_columns<6>(ld, n, 0, out, in, d, transposed, add);
      break;
    default:
      SGEMM("n", transposed ? "t" : "n", n, mi, mi, 1.0, in, ld, rotation(mi, p, d, f, g), mi, add ? 1.0 : 0.0,
            out, ld);
      break;
  }
}

// w (leading dimension 15) = R(mi)^T b (transposed) or R(mi) b; b is
// mi x mj with leading dimension mi.
void rows_to_scratch(int mi, int mj, const double* b, double* w, const double* p, const double* d,
                     const double* f, const double* g, bool transposed) {
  const char* op = transposed ? "t" : "n";
  if (mi == 1 || mi == 4) {
    for (int j = 0; j < mj; ++j) w[kLdw * j] = b[std::ptrdiff_t(mi) * j];
  }
  if (mi == 4) {
    SGEMM(op, "n", 3, mj, 3, 1.0, p, 3, b + 1, mi, 0.0, w + 1, kLdw);
  } else if (mi > 1) {
    SGEMM(op, "n", mi, mj, mi, 1.0, rotation(mi, p, d, f, g), mi, b, mi, 0.0, w, kLdw);
  }
}

// b (mi x mj, leading dimension mi) = w R(mj) or, transposed, w R(mj)^T.
void scratch_to_columns(int mi, int mj, const double* w, double* b, const double* p, const double* d,
                        const double* f, const double* g, bool transposed) {
  const char* op = transposed ? "t" : "n";
  if (mj == 1 || mj == 4) {
    for (int i = 0; i < mi; ++i) b[i] = w[i];
  }
  if (mj == 4) {
    SGEMM("n", op, mi, 3, 3, 1.0, w + kLdw, kLdw, p, 3, 0.0, b + mi, mi);
  } else if (mj > 1) {
    SGEMM("n", op, mi, mj, mj, 1.0, w, kLdw, rotation(mj, p, d, f, g), mj, 0.0, b, mi);
  }
}

}  // namespace

void DF2MFBL(int mi, int mj, double* b, const double* p, const double* d, const double* f, const double* g) {
  if (!shell_size(mi)) bad_size(" bad angular momentum in df2mfbl, mi= ", mi);
  if (!shell_size(mj)) bad_size(" bad angular momentum in df2mfbl, mj= ", mj);
  rows_to_scratch(mi, mj, b, df2mf_scratch, p, d, f, g, true);
  scratch_to_columns(mi, mj, df2mf_scratch, b, p, d, f, g, false);
}

void MF2DFBL(int mi, int mj, double* b, const double* p, const double* d, const double* f, const double* g) {
  if (!shell_size(mi)) bad_size(" bad angular momentum in mf2dfbl, mi= ", mi);
  if (!shell_size(mj)) bad_size(" bad angular momentum in mf2dfbl, mj= ", mj);
  rows_to_scratch(mi, mj, b, mf2df_scratch, p, d, f, g, false);
  scratch_to_columns(mi, mj, mf2df_scratch, b, p, d, f, g, true);
}

void GXBTD(int ld, int n, int mi, double* out, const double* in, const double* p, const double* d, const double* f,
           const double* g) {
  if (!shell_size(mi)) bad_size(" bad angular momentum in gxbtd, mi= ", mi);
  rotate_block(ld, n, mi, out, in, p, d, f, g, true, false);
}

void GXBTM(int ld, int n, int mi, double* out, const double* in, const double* p, const double* d, const double* f,
           const double* g) {
  if (!shell_size(mi)) bad_size(" bad angular momentum in gxbtm, mi= ", mi);
  rotate_block(ld, n, mi, out, in, p, d, f, g, false, false);
}

void GXBTMI(int ld, int n, int mi, double* out, const double* in, const double* p, const double* d,
            const double* f, const double* g) {
  if (!shell_size(mi)) bad_size(" bad angular momentum in gxbtmi, mi= ", mi);
  rotate_block(ld, n, mi, out, in, p, d, f, g, false, true);
}

void VXBTD(int mi, double* out, const double* in, const double* p, const double* d, const double* f,
           const double* g) {
  if (!shell_size(mi)) bad_size(" bad angular momentum in vxbtd, mi= ", mi);
  if (mi == 10 || mi == 15) {
    SGEMV("n", mi, mi, 1.0, rotation(mi, p, d, f, g), mi, in, 1, 0.0, out, 1);
  } else {
    // One row of mi columns: out^T = in^T R^T.
    rotate_block(1, 1, mi, out, in, p, d, f, g, true, false);
  }
}
