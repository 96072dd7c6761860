// Vector utilities and orthonormalization of column sets.
#include "main/numerics/vecutil.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

void VZERO(double* a, int n) {
  for (int i = 0; i < n; ++i) a[i] = 0.0;
}

void VPROD(double* c, const double* a, const double* b) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

void NORMAL(int n, double* v) {
  const double norm = SNRM2(n, v, 1);
  if (norm == 0.0) {
    GIVEUP();
    fio::lwrite(iout.iout, " Can't normalize vector, subroutine normal ");
    SPLAT();
  }
  SSCAL(n, 1.0 / norm, v, 1);
}

namespace {

[[noreturn]] void orthd_fail(int j) {
  GIVEUP();
  fio::fwrite(iout.iout, "(//,5x,a,i2,a)", " orthd: vector no. ", j, " can't be renormalized");
  SPLAT();
}

}  // namespace

// Columns are processed in blocks: the projections of a block's columns on
// the columns before the block are made with each earlier column loaded once
// for the whole block. Every column still sees exactly the projections, in
// the order and on the values, of the column-by-column sweep, so the results
// are the same bit for bit; the largest overlap is kept per column and merged
// in column order, which gives the same record as a running maximum.
void ORTHD(double* v, int ldv, int n, int m) {
  // Elements and overlaps below tiny are dropped; a column whose squared
  // length falls below tiny_norm after projection is dependent.
  const double tiny = sp(1.0e-17);
  const double tiny_norm = sp(1.0e-12);
  constexpr int kBlock = 32;
  // The pair of the largest overlap stays from call to call; its value
  // starts afresh.
  static int irec = 0;
  static int jrec = 0;
  static double t1 = 0.0;
  static double t2 = 0.0;
  TIME1(t1, t2);
  double orec = 0.0;
  const std::size_t ld = static_cast<std::size_t>(ldv);
  auto col = [v, ld](int j) { return v + static_cast<std::size_t>(j - 1) * ld; };

  // Largest overlap of each column of the block and its partner.
  double cmax[kBlock];
  int cpart[kBlock];
  auto project = [&](int i, int j, int slot) {
    const double* vi = col(i);
    double* vj = col(j);
    const double o = SDOT(n, vi, 1, vj, 1);
    if (std::fabs(o) >= tiny) SAXPY(n, -o, vi, 1, vj, 1);
    if (std::fabs(o) > std::fabs(cmax[slot])) {
      cmax[slot] = o;
      cpart[slot] = i;
    }
  };
  // Normalizes column j and clears its tiny elements; returns the factor.
  auto normalize = [&](int j) {
    double* vj = col(j);
    double s = 0.0;
    for (int k = 0; k < n; ++k) s += vj[k] * vj[k];
    if (s < tiny_norm) orthd_fail(j);
    const double f = 1.0 / std::sqrt(s);
    for (int k = 0; k < n; ++k) {
      vj[k] *= f;
      if (std::fabs(vj[k]) < tiny) vj[k] = 0.0;
    }
    return f;
  };

  for (int jb = 1; jb <= m; jb += kBlock) {
    const int je = std::min(m, jb + kBlock - 1);
    for (int j = jb; j <= je; ++j) cmax[j - jb] = 0.0;
    // First pass of the block's columns on the columns before the block.
    for (int i = 1; i < jb; ++i)
      for (int j = jb; j <= je; ++j) project(i, j, j - jb);
    for (int j = jb; j <= je; ++j) {
      const int slot = j - jb;
      for (int i = jb; i < j; ++i) project(i, j, slot);
      // More than nine tenths of the column projected away: once more, on
      // the normalized column; a second such pass is fatal.
      if (normalize(j) > 10.0) {
        for (int i = 1; i < j; ++i) project(i, j, slot);
        if (normalize(j) > 10.0) orthd_fail(j);
      }
      if (std::fabs(cmax[slot]) > std::fabs(orec)) {
        orec = cmax[slot];
        irec = cpart[slot];
        jrec = j;
      }
    }
  }
  if (kwopts.ip(198) >= 2) {
    fio::lwrite(iout.iout, " Largest Off-Diagonal in Orthd ", irec, jrec, orec);
    TIME2(t1, t2, " -orthd   ");
  }
}

void SCHMIDT(int n, int lda, double* a, int k, int j1, int j2) {
  const std::size_t ld = static_cast<std::size_t>(lda);
  double* ak = a + static_cast<std::size_t>(k - 1) * ld;
  for (int j = j1; j <= j2; ++j) {
    const double* aj = a + static_cast<std::size_t>(j - 1) * ld;
    const double t = SDOT(n, aj, 1, ak, 1);
    SAXPY(n, -t, aj, 1, ak, 1);
  }
}

void MZERO(double* a, int lda, int n) {
  const std::size_t ld = static_cast<std::size_t>(lda);
  for (int j = 0; j < n; ++j) {
    double* col = a + static_cast<std::size_t>(j) * ld;
    for (int i = 0; i < n; ++i) col[i] = 0.0;
  }
}

void DINC(int n, int m, int i0, int j0, const double* a_p, double* b_p) {
  const int nfb = basdim.nfb;
  View2<const double> a(a_p, nfb, j0 + m);
  View2<double> b(b_p, n, m);
  for (int l = 1; l <= m; ++l)
    for (int k = 1; k <= n; ++k) b(k, l) = a(i0 + k, j0 + l);
}

void ORTHE(double* c_p, double* s_p) {
  const int nocc = orbcnt.nocc;
  const int nfb = basdim.nfb;
  View2<double> c(c_p, nfb, nocc), s(s_p, nocc, nocc);
  for (int k = 1; k <= nocc; ++k) {
    const double d = s(k, k);
    if (d == 0.0) {
      GIVEUP();
      fio::lwrite(iout.iout, " Orthe: Can't renormalize orbital ", k);
      SPLAT();
    }
    const double f = 1.0 / std::sqrt(d);
    SSCAL(nocc - k + 1, f, &s(k, k), 1);
    SSCAL(nfb, f, c.col(k), 1);
    for (int j = k + 1; j <= nocc; ++j) {
      const double t = s(j, k);
      for (int i = j; i <= nocc; ++i) s(i, j) -= t * s(i, k);
      SAXPY(nfb, -t, c.col(k), 1, c.col(j), 1);
    }
  }
}

dist1blk_blk dist1blk;

void DIST1(const double* /*x*/, const double* /*y*/, int npt) {
  dist1blk_blk& d = dist1blk;
  // The tables hold 128 points and groups; groups are consecutive, non-empty
  // runs of the npt points.
  bool sound = npt >= 0 && npt <= 128 && d.ngrp >= 0 && d.ngrp <= 128;
  for (int g = 1; sound && g <= d.ngrp; ++g) {
    const int first = g == 1 ? 1 : d.lastpt(g - 1) + 1;
    sound = d.lastpt(g) >= first && d.lastpt(g) <= npt;
  }
  if (!sound) {
    GIVEUP();
    fio::lwrite(iout.iout, " dist1: bad point table ", npt, d.ngrp);
    SPLAT();
  }
  const int natom = molsize.natom;
  for (int k = 1; k <= npt; ++k) {
    for (int i = 1; i <= natom; ++i) {
      const double dx = atomtab.xyz(i, 1) - d.pts(k, 1);
      const double dy = atomtab.xyz(i, 2) - d.pts(k, 2);
      const double dz = atomtab.xyz(i, 3) - d.pts(k, 3);
      d.r2(i, k) = dx * dx + dy * dy + dz * dz;
    }
  }
  for (int g = 1; g <= d.ngrp; ++g) {
    const int first = g == 1 ? 1 : d.lastpt(g - 1) + 1;
    for (int i = 1; i <= natom; ++i) {
      int best = first;
      for (int k = first + 1; k <= d.lastpt(g); ++k)
        if (d.r2(i, k) < d.r2(i, best)) best = k;
      d.nearpt(i, g) = best;
      d.dgrp(i, g) = std::sqrt(d.r2(i, best));
    }
  }
}
