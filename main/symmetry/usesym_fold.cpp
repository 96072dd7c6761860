// Symmetrization of matrices of basis-set size by atom-pair blocks: the
// rotation of the functions of one shell type (GETROT), the rotation of one
// atom-pair block (ROTMAT, ROTTAM), the fold of a whole matrix over the fold
// operations (FOLDMAT), the regeneration of equivalent blocks (SYMMAT), and
// the images of a batch of grid points (SYMXYZ).
//
// An operation g carries the block of atoms (a, b) into the block of the
// image atoms: F(g a, g b) = R_a(g) F(a, b) R_b(g)^T, R being the rotation of
// the Cartesian components of each shell. The block routines work shell by
// shell in fixed 62 x 62 arrays: s shells are copied, the other shells are
// multiplied by small hand-written products of fixed size (p and d) or of
// the shell's size, so that nothing is allocated inside the loops. FOLDMAT
// rotates the image blocks straight out of the matrix and writes each new
// block together with its mirror in the upper triangle.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/shellrot.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int LD = kSymBlock;             // leading dimension of the block arrays
constexpr int kBlockSize = LD * LD;
constexpr int kMaxComp = 45;              // components of the largest shell type (9)
constexpr int kMaxType = 9;

// The working storage of the run: the block being folded, the rotated block,
// the accumulated new block and the half-rotated scratch; the rotations of
// shell types 4..9 of the current block rotation and the factors of every
// type as the passes use them; the scratch of the shell-representation
// products.
struct FoldWork {
  alignas(64) std::array<double, kBlockSize> fold{}, rot{}, fnew{}, half{};
  alignas(64) std::array<std::array<double, kMaxComp * kMaxComp>, kMaxType - 3> rtype{};
  alignas(64) std::array<std::array<double, kMaxComp * kMaxComp>, kMaxType + 1> mfac{};
  std::array<double, kMaxComp * kMaxComp> t1{}, t2{}, wsh{};
};
FoldWork work;

// The reference batch of SYMXYZ, saved at k = 1.
struct GridSave {
  std::array<double, kSymBatch * 4> pts{};  // 128 x 4: x, y, z, weight
  std::vector<std::int32_t> iat;            // atom list of the reference batch
};
GridSave grid;

// Rotation and element counts of FOLDMAT and SYMMAT for their final line.
// With at most 5000 functions and 120 operations they stay below 2^31.
struct RotCount {
  std::int32_t calls = 0;
  std::int32_t elems = 0;
};
RotCount count;

// ---------------------------------------------------------------------------
// Checks

void refuse_atom(int a) {
  const int n = atshell.naf(a);
  if (n <= kSymBlock) return;
  GIVEUP();
  fio::write_record(iout.iout, " Atom " + std::to_string(a) + " has " + std::to_string(n) +
                                   " basis functions; symmetrization holds at most " +
                                   std::to_string(kSymBlock));
  SPLAT();
}

void refuse_atoms() {
  for (int a = 1; a <= molsize.natom; ++a) refuse_atom(a);
}

// The 2-character mode field, blank-padded.
std::string mode_field(const char* mode) {
  std::string m = "  ";
  for (int i = 0; i < 2 && mode != nullptr && mode[i] != '\0'; ++i) m[static_cast<std::size_t>(i)] = mode[i];
  return m;
}

// ---------------------------------------------------------------------------
// Block rotation. Each shell of n components occupies n consecutive rows (or
// columns); M(i, k), stored column-major with leading dimension n, is the
// factor of input component k in output component i: R(i, k) for ROTMAT and
// R(k, i) for ROTTAM, in both passes (rows: w = M x; columns:
// y(:, i) = sum_k M(i, k) w(:, k), which is w R^T or w R).

// The factors M of every shell type of one block rotation, set up on first
// use: p from rotop, d from rotdao, the higher types through GETROT (inorm
// 1, the matrices as built).
struct ShellRot {
  int iop;
  bool trans;
  std::array<bool, kMaxType + 1> have{};
  const double* get(int l) {
    if (l < 2 || l > kMaxType) {
      // Not a shell type of the tables: GETROT ends the run.
      GETROT("ao", work.rtype[0].data(), kMaxComp, iop, l, 1);
    }
    const int n = shtab.ncart(l);
    double* m = work.mfac[static_cast<std::size_t>(l)].data();
    if (have[static_cast<std::size_t>(l)]) return m;
    const double* r = nullptr;
    int ldr = n;
    if (l == 2) {
      r = &symmap.rotop(1, 1, iop);
    } else if (l == 3) {
      r = &symatm.rotdao(1, 1, iop);
    } else {
      double* t = work.rtype[static_cast<std::size_t>(l - 4)].data();
      GETROT("ao", t, n, iop, l, 1);
      r = t;
    }
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) m[i + k * n] = trans ? r[k + i * ldr] : r[i + k * ldr];
    have[static_cast<std::size_t>(l)] = true;
    return m;
  }
};

// wc(i) = sum_k M(i, k) xc(k) for one column of a shell.
template <int N>
inline void column_fixed(const double* m, const double* xc, double* wc) {
  double out[N];
  for (int i = 0; i < N; ++i) out[i] = m[i] * xc[0];
  for (int k = 1; k < N; ++k) {
    const double xk = xc[k];
    for (int i = 0; i < N; ++i) out[i] += m[i + k * N] * xk;
  }
  for (int i = 0; i < N; ++i) wc[i] = out[i];
}

inline void column_any(int n, const double* m, const double* xc, double* wc) {
  double out[kMaxComp];
  for (int i = 0; i < n; ++i) out[i] = m[i] * xc[0];
  for (int k = 1; k < n; ++k) {
    const double xk = xc[k];
    for (int i = 0; i < n; ++i) out[i] += m[i + k * n] * xk;
  }
  for (int i = 0; i < n; ++i) wc[i] = out[i];
}

// y(:, i) = sum_k M(i, k) w(:, k) over rows 0..nrow-1 for the n columns of a
// shell.
template <int N>
void cols_fixed(const double* m, const double* w, int ldw, double* y, int ldy, int nrow) {
  const double* wk[N];
  for (int k = 0; k < N; ++k) wk[k] = w + static_cast<std::ptrdiff_t>(k) * ldw;
  for (int i = 0; i < N; ++i) {
    double* yi = y + static_cast<std::ptrdiff_t>(i) * ldy;
    double mi[N];
    for (int k = 0; k < N; ++k) mi[k] = m[i + k * N];
    for (int q = 0; q < nrow; ++q) {
      double s = mi[0] * wk[0][q];
      for (int k = 1; k < N; ++k) s += mi[k] * wk[k][q];
      yi[q] = s;
    }
  }
}

void cols_any(int n, const double* m, const double* w, int ldw, double* y, int ldy, int nrow) {
  for (int i = 0; i < n; ++i) {
    double* yi = y + static_cast<std::ptrdiff_t>(i) * ldy;
    for (int q = 0; q < nrow; ++q) yi[q] = m[i] * w[q];
    for (int k = 1; k < n; ++k) {
      const double mk = m[i + k * n];
      const double* wk = w + static_cast<std::ptrdiff_t>(k) * ldw;
      for (int q = 0; q < nrow; ++q) yi[q] += mk * wk[q];
    }
  }
}

// y = R_ia x R_ib^T (trans false) or R_ia^T x R_ib (trans true) for the
// naf(ia) x naf(ib) block x; w scratch; leading dimensions ldx, ldy, ldw.
// The atoms are checked by the caller.
void rotate_block(int ia, int ib, const double* x, int ldx, double* y, int ldy, double* w, int ldw, int iop,
                  bool trans) {
  const int na = atshell.naf(ia), nb = atshell.naf(ib);
  ++count.calls;
  count.elems += na * nb;
  ShellRot rot{iop, trans};

  // Rows, column by column of x (each column read once, in order): the
  // shells of atom ia.
  struct Shell {
    int n;
    const double* m;
  };
  std::array<Shell, kSymBlock> sha;
  const int nsa = std::min(blkrot.ncblk(ia), kSymBlock);
  for (int s = 1; s <= nsa; ++s) {
    const int l = blkrot.ibkl(ia, s);
    sha[static_cast<std::size_t>(s - 1)] = l == 1 ? Shell{1, nullptr} : Shell{shtab.ncart(l), rot.get(l)};
  }
  for (int c = 0; c < nb; ++c) {
    const double* xc = x + static_cast<std::ptrdiff_t>(c) * ldx;
    double* wc = w + static_cast<std::ptrdiff_t>(c) * ldw;
    int r0 = 0;
    for (int s = 0; s < nsa; ++s) {
      const Shell& sh = sha[static_cast<std::size_t>(s)];
      if (sh.n == 1) {
        wc[r0] = xc[r0];
      } else if (sh.n == 3) {
        column_fixed<3>(sh.m, xc + r0, wc + r0);
      } else if (sh.n == 6) {
        column_fixed<6>(sh.m, xc + r0, wc + r0);
      } else {
        column_any(sh.n, sh.m, xc + r0, wc + r0);
      }
      r0 += sh.n;
    }
  }

  // Columns: the shells of atom ib.
  int c0 = 0;
  for (int s = 1; s <= blkrot.ncblk(ib); ++s) {
    const int l = blkrot.ibkl(ib, s);
    const double* wc = w + static_cast<std::ptrdiff_t>(c0) * ldw;
    double* yc = y + static_cast<std::ptrdiff_t>(c0) * ldy;
    if (l == 1) {
      for (int q = 0; q < na; ++q) yc[q] = wc[q];
      c0 += 1;
      continue;
    }
    const double* m = rot.get(l);
    const int n = shtab.ncart(l);
    if (n == 3) {
      cols_fixed<3>(m, wc, ldw, yc, ldy, na);
    } else if (n == 6) {
      cols_fixed<6>(m, wc, ldw, yc, ldy, na);
    } else {
      cols_any(n, m, wc, ldw, yc, ldy, na);
    }
    c0 += n;
  }
}

// ---------------------------------------------------------------------------
// Blocks of the full matrix (leading dimension nfb)

inline double* fblock(double* f, int nfb, int a, int b) {
  return f + atfunc.nast(a - 1) + static_cast<std::ptrdiff_t>(atfunc.nast(b - 1)) * nfb;
}
inline const double* fblock(const double* f, int nfb, int a, int b) {
  return f + atfunc.nast(a - 1) + static_cast<std::ptrdiff_t>(atfunc.nast(b - 1)) * nfb;
}

// The block of f at rows of la and columns of lb, m x n, into b (ld LD).
void get_block(const double* f, int nfb, int la, int lb, int m, int n, double* b) {
  const double* src = fblock(f, nfb, la, lb);
  for (int c = 0; c < n; ++c) {
    const double* s = src + static_cast<std::ptrdiff_t>(c) * nfb;
    double* d = b + static_cast<std::ptrdiff_t>(c) * LD;
    for (int q = 0; q < m; ++q) d[q] = s[q];
  }
}

// The m x n block b (ld LD) into f at rows of la and columns of lb, or its
// n x m transpose.
void put_block(double* f, int nfb, int la, int lb, int m, int n, const double* b, bool transpose) {
  double* dst = fblock(f, nfb, la, lb);
  if (!transpose) {
    for (int c = 0; c < n; ++c) {
      const double* s = b + static_cast<std::ptrdiff_t>(c) * LD;
      double* d = dst + static_cast<std::ptrdiff_t>(c) * nfb;
      for (int q = 0; q < m; ++q) d[q] = s[q];
    }
  } else {
    for (int c = 0; c < m; ++c) {
      double* d = dst + static_cast<std::ptrdiff_t>(c) * nfb;
      for (int q = 0; q < n; ++q) d[q] = b[c + static_cast<std::ptrdiff_t>(q) * LD];
    }
  }
}

// Asks for the cache lines of an m x n block of f.
void prefetch_block(const double* f, int nfb, int la, int lb, int m, int n) {
  const double* src = fblock(f, nfb, la, lb);
  for (int c = 0; c < n; ++c) {
    const double* s = src + static_cast<std::ptrdiff_t>(c) * nfb;
    for (int q = 0; q < m; q += 8) __builtin_prefetch(s + q);
    if (m > 0) __builtin_prefetch(s + m - 1);
  }
}

double sum_squares(const double* b, int ld, int m, int n) {
  double s = 0.0;
  for (int c = 0; c < n; ++c)
    for (int q = 0; q < m; ++q) {
      const double v = b[q + static_cast<std::ptrdiff_t>(c) * ld];
      s += v * v;
    }
  return s;
}

// A block row by row, five reals of width 13 with 8 decimals a line.
void print_block(const double* b, int ld, int m, int n) {
  for (int q = 0; q < m; ++q) {
    fio::Items row;
    for (int c = 0; c < n; ++c) row.add(b[q + static_cast<std::ptrdiff_t>(c) * ld]);
    fio::write(iout.iout, "(5f13.8)", row);
  }
}

// The lower-triangle pairs (m, v) of each pair orbit, grouped by the packed
// index of their canonical pair, in the order m = 1..natom, v = 1..m.
struct PairLists {
  std::vector<int> start;  // entries of canonical index q: start[q] .. start[q + 1] - 1
  std::vector<std::int32_t> m, v;

  void build() {
    const int natom = molsize.natom;
    const int npk = natom * (natom + 1) / 2;
    start.assign(static_cast<std::size_t>(npk) + 2, 0);
    auto canon = [npk](int a, int b) {
      const int q = -symatm.isympr(a, b);
      return (q >= 1 && q <= npk) ? q : 0;
    };
    for (int a = 1; a <= natom; ++a)
      for (int b = 1; b <= a; ++b)
        if (const int q = canon(a, b)) ++start[static_cast<std::size_t>(q) + 1];
    for (int q = 1; q <= npk + 1; ++q) start[static_cast<std::size_t>(q)] += start[static_cast<std::size_t>(q) - 1];
    m.assign(static_cast<std::size_t>(start[static_cast<std::size_t>(npk) + 1]), 0);
    v.assign(m.size(), 0);
    std::vector<int> fill(start.begin(), start.end());
    for (int a = 1; a <= natom; ++a)
      for (int b = 1; b <= a; ++b)
        if (const int q = canon(a, b)) {
          const std::size_t e = static_cast<std::size_t>(fill[static_cast<std::size_t>(q)]++);
          m[e] = a;
          v[e] = b;
        }
  }
};

// The new lower-triangle blocks of FOLDMAT and SYMMAT and the block-wise
// symmetry of the result: for every atom pair p > j the block at rows of j
// and columns of p is the transpose of the block at rows of p and columns of
// j. A lower block is stored once, by the orbit it belongs to, after every
// block of that orbit (lower or upper) has been read; its transpose is
// written into the upper triangle at the same time, from the small block
// still in cache. Lower blocks that no orbit stores (atom-pair tables that
// miss a pair) are mirrored as they stand at the end.
struct LowerStore {
  double* f;
  int nfb;
  std::vector<unsigned char> done;  // natom x natom, lower pairs stored

  LowerStore(double* f_, int nfb_) : f(f_), nfb(nfb_) {
    const int natom = molsize.natom;
    done.assign(static_cast<std::size_t>(natom) * static_cast<std::size_t>(natom), 0);
  }
  // The m x n block b (ld LD), or its transpose, as the block of (p, j).
  void put(int p, int j, int m, int n, const double* b, bool transpose) {
    const int natom = molsize.natom;
    put_block(f, nfb, p, j, m, n, b, transpose);
    if (p != j) put_block(f, nfb, j, p, m, n, b, !transpose);
    done[static_cast<std::size_t>(p - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(natom)] = 1;
  }
  void finish() {
    const int natom = molsize.natom;
    for (int p = 2; p <= natom; ++p)
      for (int j = 1; j < p; ++j) {
        if (done[static_cast<std::size_t>(p - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(natom)]) continue;
        const int np = atshell.naf(p), op = atfunc.nast(p - 1);
        const int nj = atshell.naf(j), oj = atfunc.nast(j - 1);
        for (int c = 0; c < np; ++c) {
          double* d = f + oj + static_cast<std::ptrdiff_t>(op + c) * nfb;
          const double* s = f + (op + c) + static_cast<std::ptrdiff_t>(oj) * nfb;
          for (int q = 0; q < nj; ++q) d[q] = s[static_cast<std::ptrdiff_t>(q) * nfb];
        }
      }
  }
};

}  // namespace

// ---------------------------------------------------------------------------

void GETROT(const char* mode, double* r, int ldr, int iop, int ltype, int inorm) {
  if (iop < 1 || iop > symcnt.nsymop) {
    GIVEUP();
    fio::lwrite(iout.iout, " 1)Illegal call to getrot ", iop);
    SPLAT();
  }
  if (ltype < 1 || ltype > kMaxType) {
    GIVEUP();
    fio::lwrite(iout.iout, " 2)Illegal call to getrot ", ltype);
    SPLAT();
  }
  const int n = shtab.ncart(ltype);
  if (n > ldr) {
    GIVEUP();
    fio::lwrite(iout.iout, " Illegal call to getrot ", n, ldr);
    SPLAT();
  }
  const std::string md = mode_field(mode);
  const bool ao = md == "ao";
  if (!ao && md != "sh") {
    GIVEUP();
    fio::lwrite(iout.iout, " 3)Illegal call to getrot ", md);
    SPLAT();
  }

  const std::size_t ld = static_cast<std::size_t>(ldr);
  auto R = [r, ld](int i, int k) -> double& { return r[(i - 1) + (k - 1) * ld]; };
  if (ltype == 1) {
    R(1, 1) = 1.0;
  } else if (ltype == 2) {
    for (int k = 1; k <= 3; ++k)
      for (int i = 1; i <= 3; ++i) R(i, k) = symmap.rotop(i, k, iop);
  } else if (ltype <= 5) {
    for (int k = 1; k <= n; ++k)
      for (int i = 1; i <= n; ++i) {
        double v = 0.0;
        if (ltype == 3) v = ao ? symatm.rotdao(i, k, iop) : symrot.rotdsh(i, k, iop);
        if (ltype == 4) v = ao ? symrot.rotfao(i, k, iop) : symrot.rotfsh(i, k, iop);
        if (ltype == 5) v = ao ? symrot.rotgao(i, k, iop) : symrot.rotgsh(i, k, iop);
        R(i, k) = v;
      }
  } else {
    GETLROT(&symmap.rotop(1, 1, iop), r, ldr, ltype, 0);
    if (!ao) {
      // Into the shell representation: r = T2^T (r T1).
      MATZLM("getshao", ltype, work.t1.data());
      SGEMM("n", "n", n, n, n, 1.0, r, ldr, work.t1.data(), kMaxComp, 0.0, work.wsh.data(), kMaxComp);
      MATZLM("getaosh", ltype, work.t2.data());
      SGEMM("t", "n", n, n, n, 1.0, work.t2.data(), kMaxComp, work.wsh.data(), kMaxComp, 0.0, r, ldr);
    }
  }
  if (inorm == 0) {
    for (int k = 1; k <= n; ++k)
      for (int i = 1; i <= n; ++i) R(i, k) = R(i, k) * shtab.rmfac(k, ltype) / shtab.rmfac(i, ltype);
  }
}

void ROTMAT(int ia, int ib, const double* x, double* y, double* w, int iop, int ld) {
  refuse_atom(ia);
  refuse_atom(ib);
  rotate_block(ia, ib, x, ld, y, ld, w, ld, iop, false);
}

void ROTTAM(int ia, int ib, const double* x, double* y, double* w, int iop, int ld) {
  refuse_atom(ia);
  refuse_atom(ib);
  rotate_block(ia, ib, x, ld, y, ld, w, ld, iop, true);
}

void FOLDMAT(int irec, int /*idum*/, double* f) {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  const int pl = kwopts.ip(64);
  const int nfold = symflag.nfoldop;
  if (pl >= 2) {
    fio::lwrite(iout.iout, " foldmat :", irec, nfold);
    fio::lwrite(iout.iout, std::span<const std::int32_t>(&symops.ifoldop(1), static_cast<std::size_t>(std::max(nfold, 0))));
  }
  refuse_atoms();
  int nfb = basdim.nfb;
  if (irec >= 0) RDSTRIP(nfb, nfb, irec, 0, f);
  count = RotCount{};

  const int natom = molsize.natom;
  PairLists pairs;
  pairs.build();
  LowerStore out(f, nfb);
  double* const fold = work.fold.data();
  double* const rot = work.rot.data();
  double* const fnew = work.fnew.data();
  double* const half = work.half.data();
  const double dfold = static_cast<double>(nfold);
  const bool pow2 = nfold > 0 && (nfold & (nfold - 1)) == 0;
  const double rfold = 1.0 / dfold;

  for (int ia = 1; ia <= natom; ++ia) {
    const int na = atshell.naf(ia);
    for (int ib = 1; ib <= natom; ++ib) {
      const int p = symatm.isympr(ia, ib);
      if (pl >= 6) fio::lwrite(iout.iout, " Atom pair ia,ib", ia, ib, p);
      if (p <= 0 || ia < ib) continue;
      const int nb = atshell.naf(ib);

      // The average of the images of the block over the fold operations,
      // each rotated straight from f.
      for (int c = 0; c < nb; ++c)
        for (int q = 0; q < na; ++q) fnew[q + c * LD] = 0.0;
      for (int k = 1; k <= nfold; ++k) {
        const int g = symops.ifoldop(k);
        const int h = symatm.iopinv(g);
        const int la = symmap.iopmap(ia, g), lb = symmap.iopmap(ib, g);
        if (k < nfold) {
          // The next image block, fetched while this one is rotated.
          const int gn = symops.ifoldop(k + 1);
          prefetch_block(f, nfb, symmap.iopmap(ia, gn), symmap.iopmap(ib, gn), na, nb);
        }
        rotate_block(ia, ib, fblock(f, nfb, la, lb), nfb, rot, LD, half, LD, h, false);
        if (pl >= 6) {
          get_block(f, nfb, la, lb, na, nb, fold);
          fio::lwrite(iout.iout, " Fold for atom pair la,lb,iop", la, lb, h);
          print_block(fold, LD, na, nb);
          fio::lwrite(iout.iout, " Frot for atom pair la,lb,iop", la, lb, h);
          print_block(rot, LD, na, nb);
        }
        // Multiplying by the reciprocal of a power of two is exactly the
        // division.
        if (pow2) {
          for (int c = 0; c < nb; ++c)
            for (int q = 0; q < na; ++q) fnew[q + c * LD] += rot[q + c * LD] * rfold;
        } else {
          for (int c = 0; c < nb; ++c)
            for (int q = 0; q < na; ++q) fnew[q + c * LD] += rot[q + c * LD] / dfold;
        }
      }
      if (pl >= 6) {
        fio::lwrite(iout.iout, " Fnew for atom pair ia,ib", ia, ib);
        print_block(fnew, LD, na, nb);
      }

      out.put(ia, ib, na, nb, fnew, false);
      if (pl >= 2) fio::lwrite(iout.iout, " foldmat Total sum F(a,b)", ia, ib, sum_squares(fnew, LD, na, nb));

      // The equivalent lower-triangle blocks from the new one.
      for (int e = pairs.start[static_cast<std::size_t>(p)]; e < pairs.start[static_cast<std::size_t>(p) + 1]; ++e) {
        const int m = pairs.m[static_cast<std::size_t>(e)], v = pairs.v[static_cast<std::size_t>(e)];
        const int op = symatm.iopspr(m, v);
        const int g = std::abs(op);
        const int s = op < 0 ? -1 : 1;
        const int h = symatm.iopinv(g);
        rotate_block(ia, ib, fnew, LD, rot, LD, half, LD, h, false);
        out.put(m, v, na, nb, rot, s < 0);
        if (pl >= 6) {
          fio::lwrite(iout.iout, " Ftrs la,lb,iop,itrs,iopspr ", m, v, h, s, op);
          fio::lwrite(iout.iout, " naf(ia),naf(ib) ", na, nb);
          print_block(rot, LD, na, nb);
        }
        if (pl >= 2) fio::lwrite(iout.iout, " foldmat Total sum F(a,b)", m, v, sum_squares(rot, LD, na, nb));
      }
    }
  }

  out.finish();
  if (irec >= 0) {
    int nr = nfb, nc = nfb;
    WRSTRIP(nr, nc, irec, 0, f);
  }
  if (pl >= 2) {
    OUTPAIR("foldmat   ", f);
    fio::lwrite(iout.iout, " foldmat : call rotmat", count.calls, " time ", count.elems);
    TIME2(t1, t2, "foldmat   ");
  }
}

void SYMMAT(int irec, int itrans, double* f) {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  const int pl = kwopts.ip(65);
  if (pl >= 2) fio::lwrite(iout.iout, " symmat :", irec);
  refuse_atoms();
  int nfb = basdim.nfb;
  if (irec >= 0) RDSTRIP(nfb, nfb, irec, 0, f);
  count = RotCount{};
  double total = 0.0;

  const int natom = molsize.natom;
  PairLists pairs;
  pairs.build();
  LowerStore out(f, nfb);
  double* const blk = work.fnew.data();
  double* const rot = work.rot.data();
  double* const half = work.half.data();

  for (int ia = 1; ia <= natom; ++ia) {
    const int na = atshell.naf(ia);
    for (int ib = 1; ib <= natom; ++ib) {
      const int p = symatm.isympr(ia, ib);
      if (p <= 0 || ia < ib) continue;
      const int nb = atshell.naf(ib);
      if (pl >= 2) {
        fio::lwrite(iout.iout, " Atom pair ia,ib", ia, ib);
        fio::lwrite(iout.iout, na, nb, atfunc.nast(ia - 1), atfunc.nast(ib - 1));
      }
      get_block(f, nfb, ia, ib, na, nb, blk);
      if (pl >= 3) {
        fio::lwrite(iout.iout, " F(ia,ib)ia,ib ", ia, ib);
        print_block(blk, LD, na, nb);
      }
      for (int e = pairs.start[static_cast<std::size_t>(p)]; e < pairs.start[static_cast<std::size_t>(p) + 1]; ++e) {
        const int m = pairs.m[static_cast<std::size_t>(e)], v = pairs.v[static_cast<std::size_t>(e)];
        const int op = symatm.iopspr(m, v);
        const int g = std::abs(op);
        const int s = op < 0 ? -1 : 1;
        if (itrans != 0) {
          rotate_block(ia, ib, blk, LD, rot, LD, half, LD, g, true);
        } else {
          rotate_block(ia, ib, blk, LD, rot, LD, half, LD, symatm.iopinv(g), false);
        }
        // The difference to the old block, then the new block in its place.
        const int nm = atshell.naf(m), nv = atshell.naf(v);
        const double* old = fblock(f, nfb, m, v);
        double diff = 0.0;
        for (int c = 0; c < nv; ++c)
          for (int q = 0; q < nm; ++q) {
            const double nw = s < 0 ? rot[c + q * LD] : rot[q + c * LD];
            diff += std::abs(nw - old[q + static_cast<std::ptrdiff_t>(c) * nfb]);
          }
        out.put(m, v, na, nb, rot, s < 0);
        if (pl >= 3) {
          fio::lwrite(iout.iout, " Ftrs la,lb,iop,itrs,iopspr ", m, v, symatm.iopinv(g), s, op);
          fio::lwrite(iout.iout, " naf(ia),naf(ib) ", na, nb);
          print_block(rot, LD, na, nb);
        }
        if (pl >= 2) fio::lwrite(iout.iout, " symmat Total sum F(a,b)", m, v, diff);
        total += diff;
      }
      out.put(ia, ib, na, nb, blk, false);
    }
  }

  out.finish();
  if (irec >= 0) {
    int nr = nfb, nc = nfb;
    WRSTRIP(nr, nc, irec, 0, f);
  }
  if (pl >= 4) OUTMAT("symmat    ", nfb, nfb, nfb, f);
  if (pl >= 2) {
    fio::lwrite(iout.iout, " Symmat : Total sum of diff ", total);
    OUTPAIR("symmat    ", f);
    fio::lwrite(iout.iout, " symmat  : call rotmat", count.calls, " time ", count.elems);
    TIME2(t1, t2, "symmat    ");
  }
}

void SYMXYZ(int k, int nat, int npt, std::int32_t& iflag, double* pts, std::int32_t* iat) {
  if (npt > kSymBatch) {
    GIVEUP();
    fio::write_record(iout.iout, " Batch of " + std::to_string(npt) + " grid points; symmetrization holds at most " +
                                     std::to_string(kSymBatch));
    SPLAT();
  }
  const int g = symops.igrdop(k);
  const std::ptrdiff_t ld = kSymBatch;
  if (k == 1) {
    grid.iat.assign(iat, iat + std::max(nat, 0));
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < npt; ++i) grid.pts[static_cast<std::size_t>(i + c * ld)] = pts[i + c * ld];
  }
  iflag = 1;
  // Atoms beyond the saved list (a batch longer than the reference one)
  // keep their numbers.
  const int nsav = std::min(nat, static_cast<int>(grid.iat.size()));
  for (int i = 0; i < nsav; ++i) iat[i] = symmap.iopmap(grid.iat[static_cast<std::size_t>(i)], g);
  const double dgrd = static_cast<double>(symflag.ngrdop);
  for (int i = 0; i < npt; ++i) pts[i + 3 * ld] = grid.pts[static_cast<std::size_t>(i + 3 * ld)] / dgrd;
  if (npt > 0) SGEMM("n", "t", npt, 3, 3, 1.0, grid.pts.data(), kSymBatch, &symmap.rotop(1, 1, g), 3, 0.0, pts, kSymBatch);
}
