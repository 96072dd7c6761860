// Out-of-core N x N algebra on the matrix store.
#include "main/numerics/oocnxn.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "main/blocks/basis.hpp"
#include "main/blocks/runtime.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"

namespace {

// Whole nfb x nfb matrix k into a / from a.
void read_whole(int k, double* a) {
  const int nfb = basdim.nfb;
  RDSTRIP(nfb, nfb, k, 0, a);
}
void write_whole(int k, const double* a) {
  int nrow = basdim.nfb;
  int ncol = basdim.nfb;
  WRSTRIP(nrow, ncol, k, 0, a);
}

}  // namespace

void TRNSPOZ(double* a, int lda, int n) {
  // The same swaps as the plain double loop, taken tile by tile so that both
  // sides of each swap stay in cache for large n.
  constexpr std::int64_t kTile = 32;
  const std::int64_t ld = lda;
  for (std::int64_t j0 = 0; j0 < n; j0 += kTile) {
    const std::int64_t j1 = std::min<std::int64_t>(n, j0 + kTile);
    // Tiles below the diagonal are skipped, since the swap from above already moves their
    // elements. For n = 40 the tiles visited start at (0,0), (0,32) and (32,32).
    for (std::int64_t i0 = 0; i0 <= j0; i0 += kTile) {
      const std::int64_t i1 = std::min<std::int64_t>(n, i0 + kTile);
      for (std::int64_t j = j0; j < j1; ++j) {
        // In a diagonal tile this stops short of i = j, so no pair is swapped twice, which would
        // undo it.
        const std::int64_t iend = std::min(i1, j);
        for (std::int64_t i = i0; i < iend; ++i) std::swap(a[i + j * ld], a[j + i * ld]);
      }
    }
  }
}

void OOCNXN(Text trans, double* a, int ib, int ic, double* w1, double* w2) {
  // An empty text becomes a blank and so ends in the fatal branch instead of being indexed.
  const char t = trans.empty() ? ' ' : trans[0];
  if (t != 't' && t != 'n') {
    GIVEUP();
    fio::lwrite(iout.iout, " Illegal to oocnxn, first variable: ", trans.empty() ? Text(" ") : trans.substr(0, 1));
    SPLAT();
  }
  const int nfb = basdim.nfb;
  // Turning a around in place saves a second nfb x nfb array; the same call after the loop
  // restores it.
  if (t == 't') TRNSPOZ(a, nfb, nfb);
  for (int s = 1; s <= striplay.nstrip; ++s) {
    int nrow = nfb;
    int ncol = striplay.nswid(s);
    RDSTRIP(nrow, ncol, ib, s, w1);
    // A strip of the result needs just the same columns of M(ib), already in w1, so writing over
    // M(ib) spoils nothing still to be read. w1 and w2 must be separate arrays.
    SGEMM("n", "n", nfb, ncol, nfb, 1.0, a, nfb, w1, nfb, 0.0, w2, nfb);
    WRSTRIP(nrow, ncol, ic, s, w2);
  }
  if (t == 't') TRNSPOZ(a, nfb, nfb);
}

// ileft must not be 9, because T is stored there before M(ileft) is read. With ileft < 0, ib must
// not be 9 either, as M(ib) is read a second time.
void ABANXN(double* a, int iout, int ib, int ileft, double* w1, double* w2) {
  OOCNXN("n", a, ib, 9, w1, w2);
  if (ileft >= 0) {
    // T is in the store by now, so a can take the left factor; the caller's matrix is lost.
    read_whole(ileft, a);
    if (iout >= 0) {
      OOCNXN("n", a, 9, iout, w1, w2);
    } else {
      // The product goes back into M(9) strip by strip and is then read whole, because a is in use
      // as a factor until the last strip.
      OOCNXN("n", a, 9, 9, w1, w2);
      read_whole(9, a);
    }
  } else {
    read_whole(9, a);
    if (iout >= 0) {
      OOCNXN("t", a, ib, iout, w1, w2);
    } else {
      // a already holds T, which frees M(9) for the result.
      OOCNXN("t", a, ib, 9, w1, w2);
      read_whole(9, a);
    }
  }
}

void ZABANXN(int ia, int ib) {
  const std::int64_t nfb = basdim.nfb;
  const std::int64_t strip = nfb * stripsz.mtrip;
  int iofa = 0, iofw1 = 0, iofw2 = 0;
  FMALLOC("tempgvir", 2, nfb * nfb, iofa);
  FMALLOC("tmpgvirt", 2, strip, iofw1);
  FMALLOC("wk1lgvir", 2, strip, iofw2);
  double* a = wkarr.real(iofa);
  read_whole(ia, a);
  // With both numbers negative the result comes back in a, ready to replace M(ia). M(9) is lost on
  // the way, so neither matrix may be kept there.
  ABANXN(a, -1, ib, -1, wkarr.real(iofw1), wkarr.real(iofw2));
  write_whole(ia, a);
  FFREE(iofw2);
  FFREE(iofw1);
  FFREE(iofa);
}

void ZAXPYNXN(double alpha, int ib, int ic) {
  const std::int64_t nfb = basdim.nfb;
  int iofb = 0, iofc = 0;
  FMALLOC("aofaofoc", 2, nfb * nfb, iofb);
  FMALLOC("aovaofoc", 2, nfb * nfb, iofc);
  double* b = wkarr.real(iofb);
  double* c = wkarr.real(iofc);
  read_whole(ib, b);
  read_whole(ic, c);
  // The length is passed as an int, so nfb * nfb must fit one.
  SAXPY(static_cast<int>(nfb * nfb), alpha, b, 1, c, 1);
  write_whole(ic, c);
  FFREE(iofc);
  FFREE(iofb);
}

void COPYNXN(int ia, int ib, int ncol) {
  int nrow = basdim.nfb;
  int nc = ncol;
  int ioff = 0;
  // Unlike the products, the copy holds all ncol columns in memory at once.
  FMALLOC("copynxn ", 2, std::int64_t(nrow) * ncol, ioff);
  double* w = wkarr.real(ioff);
  RDSTRIP(nrow, nc, ia, 0, w);
  WRSTRIP(nrow, nc, ib, 0, w);
  FFREE(ioff);
}

void MADDNXN(int i0, int n, const double* coef, double* a, double* w) {
  const int nfb = basdim.nfb;
  const int nn = nfb * nfb;
  for (int k = 1; k <= n; ++k) {
    read_whole(i0 + k, w);
    // a is added to, not cleared, so the caller must set it before the call.
    SAXPY(nn, coef[k - 1], w, 1, a, 1);
  }
}
