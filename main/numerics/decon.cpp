// Internal-to-true basis conversions and the orbital transforms of the
// matrix store.
#include "main/numerics/decon.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/oocnxn.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

// Moves vectors and matrices between the internal functions and the true functions they contract
// to, and forms products of matrices held in the numbered store. One lookup, the magnitude of ndc,
// gives the true function to the vector, matrix and list conversions, so the sign of an entry has
// no effect. The column routines run a vector conversion on work copies, while the store routines
// multiply from the right and hand the intermediate to the next step. The Z forms borrow scratch,
// call the plain form and free the scratch in reverse order.
inline int true_fn(int i) { return std::abs(dcntab.ndc(i)); }

// Converts each column through a work-array copy: conv(column, result).
template <class Conv>
void convert_columns(double* a, int lda, int ncol, Conv conv) {
  const int nfb = basdim.nfb;
  int i1 = 0, i2 = 0;
  FMALLOC("condcn1 ", 2, nfb, i1);
  FMALLOC("condcn2 ", 2, nfb, i2);
  double* t1 = wkarr.real(i1);
  double* t2 = wkarr.real(i2);
  for (int j = 1; j <= ncol; ++j) {
    double* col = a + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(lda);
    // The conversion needs separate input and output: VECDCN clears y before it reads x, and
    // DCNVEC may read a place it has already written. Rows beyond nfb, present when lda is larger,
    // stay as they were.
    for (int i = 0; i < nfb; ++i) t1[i] = col[i];
    conv(t1, t2);
    for (int i = 0; i < nfb; ++i) col[i] = t2[i];
  }
  FFREE(i2);
  FFREE(i1);
}

}  // namespace

void VECDCN(const double* x, double* y) {
  const int nfb = basdim.nfb;
  for (int i = 0; i < nfb; ++i) y[i] = 0.0;
  // For a vector made by DCNVEC the members of a group agree up to rounding: with true value 2.0
  // and factors 0.5 and 0.25 they are 1.0 and 0.5, and either quotient gives 2.0 back. Factors
  // must be nonzero.
  for (int i = 1; i <= nfb; ++i) y[true_fn(i) - 1] = x[i - 1] / dcntab.dcn(i);
}

void DCNVEC(const double* x, double* y) {
  const int nfb = basdim.nfb;
  for (int i = 1; i <= nfb; ++i) y[i - 1] = x[true_fn(i) - 1] * dcntab.dcn(i);
}

void MATDCN(double* a, int lda, int ncol) { convert_columns(a, lda, ncol, VECDCN); }

void DCNMAT(double* a, int lda, int ncol) { convert_columns(a, lda, ncol, DCNVEC); }

void GETTCO(double* a, double* w1, double* w2) {
  const int nfb = basdim.nfb;
  RDSTRIP(nfb, nfb, 2, 0, a);
  // This leaves M(2) x M(6) in M(9). It has to be complete before a is reloaded with M(3), the
  // left factor of the second product.
  OOCNXN("n", a, 6, 9, w1, w2);
  RDSTRIP(nfb, nfb, 3, 0, a);
  OOCNXN("n", a, 9, 23, w1, w2);
}

void SETTCO(int /*m*/, double* a, double* w1, double* w2) {
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  // The in-memory route reads M(6) as nfb x nocc, which fits the stored matrix when the two counts
  // agree.
  if (nocc != orbcnt.nosav) {
    GETTCO(a, w1, w2);
    return;
  }
  RDSTRIP(nfb, nocc, 6, 0, w2);
  RDSTRIP(nfb, nfb, 2, 0, a);
  // Starting from the right keeps the intermediate at nfb x nocc, about 2 nfb^2 nocc
  // multiplications in total, where M(3) x M(2) alone would take nfb^3. The arrays trade roles: w2
  // brings the orbitals, w1 takes the intermediate, and w2 is then overwritten with the result.
  SGEMM("n", "n", nfb, nocc, nfb, 1.0, a, nfb, w2, nfb, 0.0, w1, nfb);
  RDSTRIP(nfb, nfb, 3, 0, a);
  SGEMM("n", "n", nfb, nocc, nfb, 1.0, a, nfb, w1, nfb, 0.0, w2, nfb);
  int nrow = nfb;
  int ncol = nocc;
  WRSTRIP(nrow, ncol, 23, 0, w2);
}

void MO2CO(int ic, double* a, double* w1, double* w2) {
  const int nfb = basdim.nfb;
  RDSTRIP(nfb, nfb, 2, 0, a);
  OOCNXN("n", a, 1, 9, w1, w2);
  RDSTRIP(nfb, nfb, 6, 0, a);
  OOCNXN("t", a, 9, ic, w1, w2);
  if (kwopts.ip(118) > 1) {
    // a still holds M(6) here, so the product is read back before it is printed.
    RDSTRIP(nfb, nfb, ic, 0, a);
    OUTMAT2(" Tco,mo   ", nfb, nfb, nfb, a);
  }
}

void ZGETTCO() {
  const std::int64_t nfb = basdim.nfb;
  const std::int64_t mtrip = stripsz.mtrip;
  int ia = 0, i1 = 0, i2 = 0;
  // nfb is held in 64 bits so that the square does not overflow: 50000 squared is 2.5e9, above the
  // 32-bit limit of 2147483647.
  FMALLOC("gettco  ", 2, nfb * nfb, ia);
  FMALLOC("wnxs1tco", 2, nfb * mtrip, i1);
  FMALLOC("wnxs2tco", 2, nfb * mtrip, i2);
  GETTCO(wkarr.real(ia), wkarr.real(i1), wkarr.real(i2));
  FFREE(i2);
  FFREE(i1);
  FFREE(ia);
}

void ZSETTCO() {
  const std::int64_t nfb = basdim.nfb;
  // SETTCO may take either route, so the width must cover the mtrip strips of GETTCO as well as
  // the nocc columns of the in-memory product.
  const int m = stripsz.mtrip > orbcnt.nocc ? stripsz.mtrip : orbcnt.nocc;
  int ia = 0, i1 = 0, i2 = 0;
  FMALLOC("dumdiini", 2, nfb * nfb, ia);
  FMALLOC("evtmpdii", 2, nfb * m, i1);
  FMALLOC("evsldiin", 2, nfb * m, i2);
  SETTCO(m, wkarr.real(ia), wkarr.real(i1), wkarr.real(i2));
  FFREE(i2);
  FFREE(i1);
  FFREE(ia);
}

void RTNDCN(const double* a, double* b, int n, int m, int* igrp, int* ncnt, int iflag) {
  // Negative sizes become 0 before the unsigned conversion, which would otherwise turn -1 into an
  // enormous count.
  const std::size_t ln = static_cast<std::size_t>(n > 0 ? n : 0);
  const std::size_t lm = static_cast<std::size_t>(m > 0 ? m : 0);
  for (std::size_t i = 0; i < ln; ++i) ncnt[i] = 0;
  for (std::size_t i = 0; i < 3 * ln; ++i) igrp[i] = 0;
  for (std::size_t i = 0; i < lm * lm; ++i) b[i] = 0.0;
  auto G = [igrp, ln](int d, int k) -> int& { return igrp[static_cast<std::size_t>(d - 1) + static_cast<std::size_t>(k - 1) * ln]; };
  auto A = [a, ln](int i, int j) { return a[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * ln]; };
  auto B = [b, lm](int i, int j) -> double& { return b[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * lm]; };

  for (int i = 1; i <= n; ++i) {
    const int d = true_fn(i);
    // Tested before d serves as an index into ncnt and igrp.
    if (d < 1 || d > n) {
      GIVEUP();
      fio::lwrite(iout.iout, " Bad true function in rtndcn ", i, d);
      SPLAT();
    }
    // igrp has three columns, so a fourth member would land outside its row. The test therefore
    // precedes the increment.
    if (ncnt[d - 1] >= 3) {
      GIVEUP();
      fio::lwrite(iout.iout, " More than three functions in a contraction in rtndcn ", d);
      SPLAT();
    }
    ncnt[d - 1] += 1;
    // Members are entered in increasing i, so G(d, 1) is the lowest internal function of the
    // group.
    G(d, ncnt[d - 1]) = i;
  }
  // Members of true function d; none beyond the n rows of the table.
  auto members = [&](int d) { return d <= n ? ncnt[d - 1] : 0; };

  if (iflag <= 0) {
    for (int j = 1; j <= m; ++j) {
      for (int k = 1; k <= j; ++k) {
        // An empty group has no first member to read; its elements keep the zero set at the start.
        if (members(j) == 0 || members(k) == 0) continue;
        const int p = G(j, 1);
        const int q = G(k, 1);
        // Takes the factors back out of one element: A = 1.0 with factors 0.5 and 0.25 gives 1.0 /
        // 0.125 = 8.0.
        B(k, j) = A(p, q) / (dcntab.dcn(p) * dcntab.dcn(q));
      }
    }
  } else {
    for (int i = 1; i <= m; ++i) {
      for (int j = 1; j <= i; ++j) {
        double sum = 0.0;
        for (int it = 1; it <= members(i); ++it) {
          const int t = G(i, it);
          for (int ic = 1; ic <= members(j); ++ic) {
            const int c = G(j, ic);
            // A group with factors 0.6 and 0.8 over a unit block gives 0.36 + 0.64 = 1.0 on the
            // diagonal. Diagonal elements read A on both sides of its diagonal, so a needs both
            // triangles filled.
            sum += dcntab.dcn(t) * A(t, c) * dcntab.dcn(c);
          }
        }
        B(j, i) = sum;
      }
    }
  }
  // Both branches fill the upper triangle, row index not above column index; the lower one is
  // mirrored from it.
  for (int i = 1; i <= m; ++i) {
    for (int j = i + 1; j <= m; ++j) B(j, i) = B(i, j);
  }
}

void ZRTNDCN(const double* a, double* b, int n, int m, int iflag) {
  int i1 = 0, i2 = 0;
  FMALLOC("rtndcn:1", 1, 3 * static_cast<std::int64_t>(n), i1);
  FMALLOC("rtndcn:2", 1, n, i2);
  RTNDCN(a, b, n, m, wkarr.ints(i1), wkarr.ints(i2), iflag);
  FFREE(i2);
  FFREE(i1);
}

void IVECDCN(int* ivec, int* itmp) {
  const int nfb = basdim.nfb;
  const int io = iout.iout;
  const std::size_t n = static_cast<std::size_t>(nfb > 0 ? nfb : 0);
  fio::lwrite(io, " Ifbtru ", std::span<const std::int32_t>(dcntab.ndc.data(), n));
  fio::lwrite(io, " ivecin ", std::span<const int>(ivec, n));
  for (int ig = 1; ig <= nfb; ++ig) {
    // The entries of ivec must be internal function numbers counted from 1, since they index the
    // table directly.
    itmp[ig - 1] = true_fn(ivec[ig - 1]);
    fio::lwrite(io, " ig,ips,ipstru ", ig, ivec[ig - 1], itmp[ig - 1]);
  }
  fio::lwrite(io, " itmp ", std::span<const int>(itmp, n));
  int k = 0;
  for (int ig = 1; ig <= nfb; ++ig) {
    // The translated list 1 1 2 2 3 becomes 1 2 3, but 1 2 1 keeps all three entries. The k == 0
    // test stops the first comparison from reading before the array. Places after the last one
    // written keep their input values.
    if (k == 0 || itmp[ig - 1] != ivec[k - 1]) ivec[k++] = itmp[ig - 1];
  }
  const int ntrue = dcntab.ntrue;
  fio::lwrite(io, " ivecout ", std::span<const int>(ivec, static_cast<std::size_t>(ntrue > 0 ? ntrue : 0)));
}

void PSBFSRT(int* iorder) {
  const int io = iout.iout;
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    const int nsh = bfblk.nsbl(ia);
    // f is the number of functions ahead of the current run, so the run's first function is f + 1.
    int f = atfunc.nast(ia - 1);
    int j = 1;
    while (j <= nsh) {
      const int s = bfblk.nblkf(ia, j);
      int e = 1;
      if (s != 4) {
        while (j + e <= nsh && bfblk.nblkf(ia, j + e) == s) ++e;
      }
      for (int d = 1; d <= e; ++d) {
        // Component k of shell d moves to place d within the k-th group of e. Two shells of size 3
        // with f = 0 give the order 1 4 2 5 3 6; a single shell keeps its order.
        for (int k = 0; k < s; ++k) iorder[f + d + k * e - 1] = f + (d - 1) * s + k + 1;
      }
      f += e * s;
      j += e;
    }
    const int h0 = atfunc.nast(ia - 1);
    fio::lwrite(io, " PSBF : ia ", ia,
                std::span<const int>(iorder + h0, static_cast<std::size_t>(atshell.naf(ia) > 0 ? atshell.naf(ia) : 0)));
  }
}
