// Assembly of the nuclear gradient from integrals over raised and lowered
// shells, in four layouts of the integral and density arrays, and the force
// table.
//
// The derivative of a Cartesian Gaussian with respect to its centre mixes
// the shell raised by one (s -> p, p -> d, d -> f) and lowered by one
// (p -> s, d -> p). Each member contracts a density over the functions of
// the differentiated shell with the integrals over the derivative shell and
// adds the three Cartesian components to one atom's gradient row. The
// factors (1/sqrt3, 2, sqrt3, 1/sqrt5, sqrt(3/5)) are the ratios of the
// component normalizations of the two shells.
//
// Function order: p x, y, z; d xx, yy, zz, xy, xz, yz; f xxx, yyy, zzz, xyy,
// xxy, xxz, xzz, yzz, yyz, xyz; an sp shell is s followed by x, y, z.
#include "main/coords/grad2.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

constexpr int kStride = 128;  // block layout: function k starts at k x 128

enum class Layout { Block, Prod, Elem, Trans };

// The other two components of c (0-based).
constexpr int kOther[3][2] = {{1, 2}, {0, 2}, {0, 1}};
// d function of components i and j.
constexpr int kD[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
// f function i i j (i twice, j once, i != j); xxx..zzz are 0..2, xyz is 9.
constexpr int kF2[3][3] = {{0, 4, 5}, {3, 1, 8}, {6, 7, 2}};
constexpr int kXyz = 9;

// ---------------------------------------------------------------------------
// Refusals

[[noreturn]] void bad_input(Layout lay, int iat, int lnew, int lold, int n) {
  GIVEUP();
  switch (lay) {
    case Layout::Block: fio::lwrite(iout.iout, " bad input to gassbl: ", iat, lnew, lold, n); break;
    case Layout::Prod: fio::lwrite(iout.iout, " bad input to gassblj: ", iat, lnew, lold, n); break;
    case Layout::Elem:
    case Layout::Trans: fio::lwrite(iout.iout, " bad input to gassemj: ", iat, lnew, lold); break;
  }
  SPLAT();
}

// An atom outside the gradient's rows, or in the block layouts more
// elements than the block stride holds (the element layouts take any n).
void check_call(Layout lay, int iat, int lnew, int lold, int n) {
  const bool blocked = lay == Layout::Block || lay == Layout::Prod;
  if ((blocked && n > kStride) || iat < 1 || iat > plimit::npa) bad_input(lay, iat, lnew, lold, n);
}

// ---------------------------------------------------------------------------
// Dot products Dk.Im over the n elements, one functor per layout.

// Block layout: SDOT over contiguous blocks.
struct BlockDot {
  int n;
  const double* den;
  const double* ints;
  double operator()(int k, int m) const { return SDOT(n, den + k * kStride, 1, ints + m * kStride, 1); }
};

// Strided layouts: function k of an array at k x fs, element e at e x es.
struct StridedDot {
  int n;
  const double* den;
  std::ptrdiff_t dfs, des;
  const double* ints;
  std::ptrdiff_t ifs, ies;
  double operator()(int k, int m) const {
    const double* d = den + k * dfs;
    const double* x = ints + m * ifs;
    double s = 0.0;
    for (int e = 0; e < n; ++e) s += d[e * des] * x[e * ies];
    return s;
  }
};

// Multiplies integral function m of every element by f, in place.
void scale_function(double* ints, std::ptrdiff_t ifs, std::ptrdiff_t ies, int n, int m, double f) {
  double* x = ints + m * ifs;
  for (int e = 0; e < n; ++e) x[e * ies] *= f;
}

// The 1/sqrt3 of the xy, xz, yz integrals (d from p), and the 1/sqrt5 of
// xyy..yyz and 1/sqrt15 of xyz (f from d), applied in place by the element
// and transposed members.
void scale_d(double* ints, std::ptrdiff_t ifs, std::ptrdiff_t ies, int n) {
  const double r3 = 1.0 / mathcon.sqrt3;
  for (int m = 3; m <= 5; ++m) scale_function(ints, ifs, ies, n, m, r3);
}
void scale_f(double* ints, std::ptrdiff_t ifs, std::ptrdiff_t ies, int n) {
  const double r5 = 1.0 / std::sqrt(5.0), r15 = 1.0 / std::sqrt(15.0);
  for (int m = 3; m <= 8; ++m) scale_function(ints, ifs, ies, n, m, r5);
  scale_function(ints, ifs, ies, n, kXyz, r15);
}

// ---------------------------------------------------------------------------
// The six contractions. `scaled` says that the integral array already
// carries the off-diagonal factors (element and transposed layouts).

template <class Dot>
void pfroms(const Dot& dot, int iat, GradArray& g) {
  for (int c = 0; c < 3; ++c) g(iat, c + 1) += dot(0, c);
}

template <class Dot>
void sfromp(const Dot& dot, int iat, GradArray& g) {
  for (int c = 0; c < 3; ++c) g(iat, c + 1) += dot(c, 0);
}

template <class Dot>
void spfromsp(const Dot& dot, int iat, GradArray& g) {
  for (int c = 0; c < 3; ++c) g(iat, c + 1) += dot(0, c + 1) + dot(c + 1, 0);
}

template <class Dot>
void dfromp(const Dot& dot, bool scaled, int iat, GradArray& g) {
  const double s3 = mathcon.sqrt3;
  for (int c = 0; c < 3; ++c) {
    const int a = kOther[c][0], b = kOther[c][1];
    const double off = dot(a, kD[c][a]) + dot(b, kD[c][b]);
    g(iat, c + 1) += dot(c, c) + (scaled ? off : off / s3);
  }
}

template <class Dot>
void pfromd(const Dot& dot, int iat, GradArray& g) {
  const double s3 = mathcon.sqrt3;
  for (int c = 0; c < 3; ++c) {
    const int a = kOther[c][0], b = kOther[c][1];
    g(iat, c + 1) += 2.0 * dot(c, c) + s3 * (dot(kD[c][a], a) + dot(kD[c][b], b));
  }
}

template <class Dot>
void ffromd(const Dot& dot, bool scaled, int iat, GradArray& g) {
  const double s3 = mathcon.sqrt3;
  // The block members take 1/sqrt5 and sqrt(3/5) as the roots of the
  // single-precision 0.2 and 0.6.
  const double r5 = std::sqrt(sp(0.2)), r35 = std::sqrt(sp(0.6));
  for (int c = 0; c < 3; ++c) {
    const int a = kOther[c][0], b = kOther[c][1];
    const double diag = dot(c, c);
    const double same = dot(a, kF2[a][c]) + dot(b, kF2[b][c]);  // Daa.Icaa + Dbb.Icbb
    const double dab = dot(kD[a][b], kXyz);
    const double dca = dot(kD[c][a], kF2[c][a]) + dot(kD[c][b], kF2[c][b]);
    if (scaled)
      g(iat, c + 1) += diag + same + s3 * (dab + dca);
    else
      g(iat, c + 1) += diag + (same + dab) * r5 + r35 * dca;
  }
}

// ---------------------------------------------------------------------------
// Product density: the J members form D(k, e) = a(k, e) w(e) for the
// functions they read and sum with SDOT as the block members do.

struct ProdDensity {
  double d[10 * kStride];
  ProdDensity(int n, int nfun, const double* a, const double* w) {
    const int m = std::max(n, 0);
    for (int k = 0; k < nfun; ++k)
      for (int e = 0; e < m; ++e) d[k * kStride + e] = a[k * kStride + e] * w[e];
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Block members

void PFROMS(int iat, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Block, iat, 3, 1, n);
  pfroms(BlockDot{n, den, ints}, iat, g);
}
void SFROMP(int iat, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Block, iat, 1, 3, n);
  sfromp(BlockDot{n, den, ints}, iat, g);
}
void SPFROMSP(int iat, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Block, iat, 4, 4, n);
  spfromsp(BlockDot{n, den, ints}, iat, g);
}
void DFROMP(int iat, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Block, iat, 6, 3, n);
  dfromp(BlockDot{n, den, ints}, false, iat, g);
}
void PFROMD(int iat, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Block, iat, 3, 6, n);
  pfromd(BlockDot{n, den, ints}, iat, g);
}
void FFROMD(int iat, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Block, iat, 10, 6, n);
  ffromd(BlockDot{n, den, ints}, false, iat, g);
}

// ---------------------------------------------------------------------------
// Product-density members

void PFROMSJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g) {
  check_call(Layout::Prod, iat, 3, 1, n);
  const ProdDensity p(n, 1, a, w);
  pfroms(BlockDot{n, p.d, ints}, iat, g);
}
void SFROMPJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g) {
  check_call(Layout::Prod, iat, 1, 3, n);
  const ProdDensity p(n, 3, a, w);
  sfromp(BlockDot{n, p.d, ints}, iat, g);
}
void SPFROMSPJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g) {
  check_call(Layout::Prod, iat, 4, 4, n);
  const ProdDensity p(n, 4, a, w);
  spfromsp(BlockDot{n, p.d, ints}, iat, g);
}
void DFROMPJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g) {
  check_call(Layout::Prod, iat, 6, 3, n);
  const ProdDensity p(n, 3, a, w);
  dfromp(BlockDot{n, p.d, ints}, false, iat, g);
}
void PFROMDJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g) {
  check_call(Layout::Prod, iat, 3, 6, n);
  const ProdDensity p(n, 6, a, w);
  pfromd(BlockDot{n, p.d, ints}, iat, g);
}
void FFROMDJ(int iat, int n, const double* ints, const double* a, const double* w, GradArray& g) {
  check_call(Layout::Prod, iat, 10, 6, n);
  const ProdDensity p(n, 6, a, w);
  ffromd(BlockDot{n, p.d, ints}, false, iat, g);
}

// ---------------------------------------------------------------------------
// Element members: function k of element e at e x ld + k.

void PFROMS1(int iat, int n, const double* ints, int ldi, const double* den, int ldd, GradArray& g) {
  check_call(Layout::Elem, iat, 3, 1, n);
  pfroms(StridedDot{n, den, 1, ldd, ints, 1, ldi}, iat, g);
}
void SFROMP1(int iat, int n, const double* ints, int ldi, const double* den, int ldd, GradArray& g) {
  check_call(Layout::Elem, iat, 1, 3, n);
  sfromp(StridedDot{n, den, 1, ldd, ints, 1, ldi}, iat, g);
}
void SPFROMSP1(int iat, int n, const double* ints, int ldi, const double* den, int ldd, GradArray& g) {
  check_call(Layout::Elem, iat, 4, 4, n);
  spfromsp(StridedDot{n, den, 1, ldd, ints, 1, ldi}, iat, g);
}
void DFROMP1(int iat, int n, double* ints, int ldi, const double* den, int ldd, GradArray& g) {
  check_call(Layout::Elem, iat, 6, 3, n);
  scale_d(ints, 1, ldi, n);
  dfromp(StridedDot{n, den, 1, ldd, ints, 1, ldi}, true, iat, g);
}
void PFROMD1(int iat, int n, const double* ints, int ldi, const double* den, int ldd, GradArray& g) {
  check_call(Layout::Elem, iat, 3, 6, n);
  pfromd(StridedDot{n, den, 1, ldd, ints, 1, ldi}, iat, g);
}
void FFROMD1(int iat, int n, double* ints, int ldi, const double* den, int ldd, GradArray& g) {
  check_call(Layout::Elem, iat, 10, 6, n);
  scale_f(ints, 1, ldi, n);
  ffromd(StridedDot{n, den, 1, ldd, ints, 1, ldi}, true, iat, g);
}

// ---------------------------------------------------------------------------
// Transposed element members: function k of element e at k x n + e.

void PFROMS1T(int iat, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Trans, iat, 3, 1, n);
  pfroms(StridedDot{n, den, n, 1, ints, n, 1}, iat, g);
}
void SFROMP1T(int iat, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Trans, iat, 1, 3, n);
  sfromp(StridedDot{n, den, n, 1, ints, n, 1}, iat, g);
}
void SPFROMSP1T(int iat, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Trans, iat, 4, 4, n);
  spfromsp(StridedDot{n, den, n, 1, ints, n, 1}, iat, g);
}
void DFROMP1T(int iat, int n, double* ints, const double* den, GradArray& g) {
  check_call(Layout::Trans, iat, 6, 3, n);
  scale_d(ints, n, 1, n);
  dfromp(StridedDot{n, den, n, 1, ints, n, 1}, true, iat, g);
}
void PFROMD1T(int iat, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Trans, iat, 3, 6, n);
  pfromd(StridedDot{n, den, n, 1, ints, n, 1}, iat, g);
}
void FFROMD1T(int iat, int n, double* ints, const double* den, GradArray& g) {
  check_call(Layout::Trans, iat, 10, 6, n);
  scale_f(ints, n, 1, n);
  ffromd(StridedDot{n, den, n, 1, ints, n, 1}, true, iat, g);
}

// ---------------------------------------------------------------------------
// Dispatchers. The member follows from (lold, lnew); an sp density (lold 4)
// gives its s part (function 0) or its p part (functions 1 to 3) to the
// s-from-p, p-from-s and d-from-p members.

void GASSBL(int iat, int lnew, int lold, int n, const double* ints, const double* den, GradArray& g) {
  check_call(Layout::Block, iat, lnew, lold, n);
  const double* dp = den + kStride;  // p part of an sp density
  switch (lold) {
    case 1: PFROMS(iat, n, ints, den, g); return;
    case 3:
      if (lnew == 1) SFROMP(iat, n, ints, den, g);
      else DFROMP(iat, n, ints, den, g);
      return;
    case 4:
      if (lnew == 1) SFROMP(iat, n, ints, dp, g);
      else if (lnew == 3) PFROMS(iat, n, ints, den, g);
      else if (lnew == 4) SPFROMSP(iat, n, ints, den, g);
      else DFROMP(iat, n, ints, dp, g);
      return;
    case 6:
      if (lnew == 3) PFROMD(iat, n, ints, den, g);
      else FFROMD(iat, n, ints, den, g);
      return;
    default: bad_input(Layout::Block, iat, lnew, lold, n);
  }
}

void GASSBLJ(int iat, int lnew, int lold, int n, const double* ints, const double* a, const double* w,
             GradArray& g) {
  check_call(Layout::Prod, iat, lnew, lold, n);
  const double* ap = a + kStride;
  switch (lold) {
    case 1: PFROMSJ(iat, n, ints, a, w, g); return;
    case 3:
      if (lnew == 1) SFROMPJ(iat, n, ints, a, w, g);
      else DFROMPJ(iat, n, ints, a, w, g);
      return;
    case 4:
      if (lnew == 1) SFROMPJ(iat, n, ints, ap, w, g);
      else if (lnew == 3) PFROMSJ(iat, n, ints, a, w, g);
      else if (lnew == 4) SPFROMSPJ(iat, n, ints, a, w, g);
      else DFROMPJ(iat, n, ints, ap, w, g);
      return;
    case 6:
      if (lnew == 3) PFROMDJ(iat, n, ints, a, w, g);
      else FFROMDJ(iat, n, ints, a, w, g);
      return;
    default: bad_input(Layout::Prod, iat, lnew, lold, n);
  }
}

namespace {

// The element dispatch with the element strides of both arrays; shared by
// GASSEMJ (strides lnew and lold) and GASSEM (the strides of shcnt).
void elem_dispatch(int iat, int lnew, int lold, int n, double* ints, int ldi, const double* den, int ldd,
                   GradArray& g) {
  switch (lold) {
    case 1: PFROMS1(iat, n, ints, ldi, den, ldd, g); return;
    case 3:
      if (lnew == 1) SFROMP1(iat, n, ints, ldi, den, ldd, g);
      else DFROMP1(iat, n, ints, ldi, den, ldd, g);
      return;
    case 4:
      if (lnew == 1) SFROMP1(iat, n, ints, ldi, den + 1, ldd, g);
      else if (lnew == 3) PFROMS1(iat, n, ints, ldi, den, ldd, g);
      else if (lnew == 4) SPFROMSP1(iat, n, ints, ldi, den, ldd, g);
      else DFROMP1(iat, n, ints, ldi, den + 1, ldd, g);
      return;
    case 6:
      if (lnew == 3) PFROMD1(iat, n, ints, ldi, den, ldd, g);
      else FFROMD1(iat, n, ints, ldi, den, ldd, g);
      return;
    default: bad_input(Layout::Elem, iat, lnew, lold, n);
  }
}

}  // namespace

void GASSEMJ(int iat, int lnew, int lold, int n, double* ints, GradArray& g, const double* den) {
  check_call(Layout::Elem, iat, lnew, lold, n);
  elem_dispatch(iat, lnew, lold, n, ints, lnew, den, lold, g);
}

void GASSEMJT(int iat, int lnew, int lold, int n, double* ints, GradArray& g, const double* den) {
  check_call(Layout::Trans, iat, lnew, lold, n);
  const double* dp = den + n;  // p part of an sp density
  switch (lold) {
    case 1: PFROMS1T(iat, n, ints, den, g); return;
    case 3:
      if (lnew == 1) SFROMP1T(iat, n, ints, den, g);
      else DFROMP1T(iat, n, ints, den, g);
      return;
    case 4:
      if (lnew == 1) SFROMP1T(iat, n, ints, dp, g);
      else if (lnew == 3) PFROMS1T(iat, n, ints, den, g);
      else if (lnew == 4) SPFROMSP1T(iat, n, ints, den, g);
      else DFROMP1T(iat, n, ints, dp, g);
      return;
    case 6:
      if (lnew == 3) PFROMD1T(iat, n, ints, den, g);
      else FFROMD1T(iat, n, ints, den, g);
      return;
    default: bad_input(Layout::Trans, iat, lnew, lold, n);
  }
}

// Walks the derivative blocks nsbl1(iat)+1 .. nsbl2(iat) of atom iat. Each
// block k has nblkf(iat, k) functions starting at ifstrt(iat, k) in the
// derivative functions (nast1 before the atom); its partner mama(iat, k) is
// the block of the atom's own functions (nast before the atom) whose
// density is differentiated. Every element (nfb of them) holds the atom's
// derivative integrals at a stride of nshc2 and its densities at mxnaf.
void GASSEM(int iat, double* ints, GradArray& g, const double* den) {
  const auto bad_block = [&](int k, int l, int t) {
    GIVEUP();
    fio::lwrite(iout.iout, " bad block in gassem ", iat, k, l, t);
    SPLAT();
  };
  if (iat < 1 || iat > plimit::npa) bad_block(0, 0, 0);
  const int n = basdim.nfb;
  const int ldd = shcnt.mxnaf, ldi = shcnt.nshc2;
  const int a1 = atfunc.nast(iat - 1), a2 = atfunc.nast1(iat - 1);
  for (int k = bfblk.nsbl1(iat) + 1; k <= bfblk.nsbl2(iat); ++k) {
    // A block or partner number outside the tables is refused as a bad
    // block (an unknown partner shows t = 0).
    if (k < 1 || k > plimit::npcb) bad_block(k, 0, 0);
    const int l = bfblk.nblkf(iat, k);
    const int p = bfblk.mama(iat, k);
    if (p < 1 || p > plimit::npcb) bad_block(k, l, 0);
    const int t = bfblk.nblkf(iat, p);
    if (l != 1 && l != 3 && l != 4 && l != 6 && l != 10) bad_block(k, l, t);
    double* ik = ints + (bfblk.ifstrt(iat, k) - a2 - 1);
    const double* dk = den + (bfblk.ifstrt(iat, p) - a1 - 1);
    if (t == 4 && (l == 1 || l == 6)) ++dk;  // the p part of an sp partner
    switch (l) {
      case 1: SFROMP1(iat, n, ik, ldi, dk, ldd, g); break;
      case 3:
        if (t == 6) PFROMD1(iat, n, ik, ldi, dk, ldd, g);
        else PFROMS1(iat, n, ik, ldi, dk, ldd, g);
        break;
      case 4: SPFROMSP1(iat, n, ik, ldi, dk, ldd, g); break;
      case 6: DFROMP1(iat, n, ik, ldi, dk, ldd, g); break;
      case 10: FFROMD1(iat, n, ik, ldi, dk, ldd, g); break;
    }
  }
}

// ---------------------------------------------------------------------------
// Force table

void DEROUT(std::string_view label, const GradArray& g, int length) {
  const int io = iout.iout;
  const std::size_t len = static_cast<std::size_t>(std::clamp<long long>(length, 0, label.size()));
  const std::string_view lab = label.substr(0, len);
  fio::lwrite(io, " ");
  fio::fwrite(io, "(2x,a,a)", "forces (hartrees/bohr) : ", lab);
  fio::lwrite(io, " ");
  fio::fwrite(io, "(a)", " atom  label          x              y              z");
  fio::lwrite(io, "----  -----   -------------  -------------  -------------");
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (int a = 1; a <= molsize.natom; ++a) {
    const double fx = -g(a, 1), fy = -g(a, 2), fz = -g(a, 3);
    fio::fwrite(io, "(i4,4x,a4,1x,1p3e15.6)", a, atlabel.atlab(a), fx, fy, fz);
    sx += fx;
    sy += fy;
    sz += fz;
  }
  fio::lwrite(io, "-----------   -------------  -------------  -------------");
  fio::fwrite(io, "(4x,'total',4x,1p3e15.6)", sx, sy, sz);
  fio::lwrite(io, " ");
}
