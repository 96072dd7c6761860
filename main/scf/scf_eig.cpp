// The eigen step of an SCF iteration: the canonical-orbital (CO) Fock matrix
// (matrix 8) is cleaned of symmetry and small-overlap couplings, handed to
// the DIIS error vector and extrapolation, shifted in the virtual space,
// diagonalized (block by block, keeping the previous species of each MO, or
// refined by single-vector Lanczos), optionally replaced by the natural
// orbitals of an averaged density, and written back as the new rotation
// (matrix 23) and MO coefficients (matrix 6 = matrix 1 x matrix 23).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/numerics/diablk.hpp"
#include "main/numerics/oocnxn.hpp"
#include "main/numerics/orbprint.hpp"
#include "main/numerics/sorts.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"

scfuse_blk scfuse;
eisrsrun_blk eisrsrun;

namespace {

inline std::size_t at(int i, int j, int ld) {
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld);
}

// The Lanczos bookkeeping of the last refinement: per vector its error
// estimate, Krylov steps and cycles (room for every orbital, since nlanc is
// bounded by nosav only); the block ends; the species of each vector in
// block order; the bad-vector count; the index work of the sorts (three
// times the largest basis, as SORTMATJ and SORTVEC need).
constexpr int kMaxLanczosVectors = plimit::nfmx;
constexpr int kMaxLanczosBlocks = 50;
constexpr int kMaxKrylov = 51;
struct lanczrun_blk {
  FArray<double, kMaxLanczosVectors> est;
  FArray<std::int32_t, kMaxLanczosVectors> steps;
  FArray<std::int32_t, kMaxLanczosVectors> cycles;
  FArray<std::int32_t, kMaxLanczosBlocks> blockend;
  FArray<std::int32_t, plimit::nfmx> lansym;
  std::int32_t nbad;
  FArray<std::int32_t, 3 * plimit::nfmx> perm;
};
lanczrun_blk lanczrun;

void int_lines(int unit, const std::int32_t* v, int n) {
  fio::Items items;
  for (int i = 0; i < n; ++i) items.add(v[i]);
  fio::write(unit, "(16i5)", items);
}

void real_lines(int unit, const double* v, int n) {
  fio::Items items;
  for (int i = 0; i < n; ++i) items.add(v[i]);
  fio::write(unit, "(6f12.6)", items);
}

void mo_species_lines() {
  fio::lwrite(iout.iout, " EISRS   : MO -> Symmetry type");
  int_lines(iout.iout, orbsym.imosym.data(), orbcnt.nosav);
}

// The largest Krylov dimension of the Lanczos refinement, which sizes its
// basis array: idiag, or the growth limit when iopt(148) lets it grow. The
// refinement keeps its tridiagonal problems in 51 x 51 arrays, so a larger
// idiag ends the run.
int krylov_limit() {
  const int idiag = kw107.idiag;
  if (idiag > kMaxKrylov) {
    GIVEUP();
    fio::lwrite(iout.iout, " idiag above 51 is not allowed for the Lanczos refinement:", idiag);
    SPLAT();
  }
  return kwopts.iopt(148) > 0 ? kMaxKrylov : idiag;
}

}  // namespace

void EIGSOL(int iter, int noext) {
  const int nfb = basdim.nfb;
  const std::int64_t nn = std::int64_t(nfb) * nfb;
  int ioff = 0;
  FMALLOC("fockeigs", 2, nn, ioff);
  double* f = wkarr.real(ioff);
  if (symflag.isymm == 8) SYMZERO(8, f);
  RDSTRIP(nfb, nfb, 8, 0, f);
  if (kw35.icomp > 0) {
    int nr = nfb, nc = nfb;
    WRSTRIP(nr, nc, 3104, 0, f);
    RDSTRIP(nfb, nfb, 8, 0, f);
  }
  // Functions of small overlap eigenvalue and different species decouple.
  SMALLE(cuts.cut(20), orbsym.isosym.data(), scfuse.iuseo.data());
  ZEROSPC(f, scfuse.iuseo.data());
  int nr = nfb, nc = nfb;
  WRSTRIP(nr, nc, 8, 0, f);
  FFREE(ioff);

  if (kw89.iconv == 1) {
    ZHFERRV(iter);
    if (scfiter.nodiis == 0 && noext == 0) ZDIIS(iter);
  }
  ZEISRS(iter, noext);
}

void ZEISRS(int iter, int noext) {
  const int nfb = basdim.nfb;
  const std::int64_t nn = std::int64_t(nfb) * nfb;
  double shift = kw90.vshift;
  if (kwopts.iopt(128) > 0 && iter > kwopts.iopt(128)) shift = kw90.vshift * 0.5;

  if (shift != 0.0 && noext == 0) {
    int ip = 0, iw = 0;
    FMALLOC("evsleigs", 2, nn, ip);
    FMALLOC("evsleigs", 2, nn, iw);
    VSHIFTCO(shift, wkarr.real(ip), wkarr.real(iw));
    FFREE(iw);
    FFREE(ip);
  }

  int iu = 0;
  FMALLOC("eigfcfei", 2, nn, iu);
  EISRS(wkarr.real(iu), iter, noext);
  FFREE(iu);

  if (symflag.isymm > 0 && symgrp.idegen > 0) ZPOPSYM(orbcnt.nosav, 1);

  if (symflag.isymm == 8) {
    int iw = 0;
    FMALLOC("evsleigs", 2, std::int64_t(orbcnt.nocc) * nfb, iw);
    EVECNT(wkarr.real(iw), iter);
    FFREE(iw);
  }
}

void VSHIFTCO(double shift, double* p, double* w) {
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  if (kwopts.ip(15) >= 2) fio::fwrite(iout.iout, "(a,f12.6)", " Level shift virtuals by ", shift);
  if (nocc < 1) return;  // no occupied space to shift against

  // Two rank-nocc updates of the stored Fock matrix: -shift/4 on the
  // projector of all occupied orbitals, and again on that of the core.
  const double s = -(shift * 0.25);
  RDSTRIP(nfb, nocc, 23, 0, w);
  SGEMM("n", "t", nfb, nfb, nocc, 1.0, w, nfb, w, nfb, 0.0, p, nfb);
  RDSTRIP(nfb, nfb, 8, 0, w);
  const std::size_t n = static_cast<std::size_t>(nfb) * static_cast<std::size_t>(nfb);
  for (std::size_t e = 0; e < n; ++e) w[e] += s * p[e];
  int nr = nfb, nc = nfb;
  WRSTRIP(nr, nc, 8, 0, w);

  RDSTRIP(nfb, nocc, 23, 0, w);
  SGEMM("n", "t", nfb, nfb, orbcnt.ncore, 1.0, w, nfb, w, nfb, 0.0, p, nfb);
  RDSTRIP(nfb, nfb, 8, 0, w);
  for (std::size_t e = 0; e < n; ++e) w[e] += s * p[e];
  WRSTRIP(nr, nc, 8, 0, w);
}

void EISRS(double* u, int iter, int noext) {
  const int nfb = basdim.nfb;
  const int io = iout.iout;
  const int nosav = orbcnt.nosav;
  const int norb = orbcnt.norb;
  const int nocc = orbcnt.nocc;
  const bool debug = kwopts.ip(69) >= 2;
  const bool urot = kwopts.ip(123) >= 2;
  double* e = enrgs.eorb.data();
  auto& isosy = eisrsrun.isosy;
  auto& isomo = eisrsrun.isomo;

  RDSTRIP(nfb, nfb, 8, 0, u);
  if (urot) OUTSYM("Fock in CO", nfb, nfb, u);

  // A dropped function keeps its unit vector, placed above every kept one.
  SMALLE(cuts.cut(20), orbsym.isosym.data(), isosy.data());
  for (int i = 1; i <= nfb; ++i)
    if (isosy(i) < 0) u[at(i, i, nfb)] = 20000.0 + i;
  if (debug) {
    fio::lwrite(io, " EISRS   : SO -> Symmetry type");
    int_lines(io, isosy.data(), nfb);
    fio::lwrite(io, " EISRS   : Diagonals ");
    fio::Items diag;
    for (int i = 1; i <= nfb; ++i) diag.add(u[at(i, i, nfb)]);
    fio::write(io, "(6f12.6)", diag);
  }

  int count = std::min(norb, nosav);
  if (symflag.isymm == 8 && kw107.ipopsym == 1) {
    // Each MO takes the first free eigenvector of the species it had.
    if (debug) fio::lwrite(io, "Refine orbitals using zdiablk, type 1");
    ZDIABLK(0, 1, nfb, u, nfb, e, isosy.data());
    for (int i = 1; i <= nfb; ++i) {
      isomo(i) = 0;
      if (isosy(i) == 0) {
        GIVEUP();
        fio::lwrite(io, " EISRS   : SO -> Symmetry type ");
        fio::lwrite(io, "  isosy(i)=0 for  i=", i);
        int_lines(io, isosy.data(), nfb);
        SPLAT();
      }
    }
    if (debug) {
      fio::lwrite(io, " EISRS   : SO -> Symmetry type");
      int_lines(io, isosy.data(), nfb);
      mo_species_lines();
    }
    for (int j = 1; j <= nosav; ++j)
      for (int i = 1; i <= nfb; ++i)
        if (isosy(i) == orbsym.imosym(j)) {
          isomo(j) = i;
          isosy(i) = 0;
          break;
        }
    for (int j = nosav + 1; j <= nfb; ++j)
      for (int i = 1; i <= nfb; ++i)
        if (isosy(i) != 0) {
          isomo(j) = i;
          isosy(i) = 0;
          break;
        }
    if (debug) {
      fio::lwrite(io, " EISRS   : SO -> MO ");
      int_lines(io, isomo.data(), nfb);
    }
    SORTMATJ(0, nfb, nfb, u, nfb, isomo.data());
    SORTVEC(0, nfb, e, isomo.data());
  } else if (iter > kwopts.iopt(145) && kw107.idiag > 0 && kw89.iconv < 3 && molsize.nham <= 1) {
    const int nlanc = std::min(nosav, nocc + kwopts.iopt(146));
    if (kwopts.ip(147) >= 2) {
      fio::lwrite(io, " EISRS   : MO -> Symmetry type (initial)");
      int_lines(io, orbsym.imosym.data(), nlanc);
      fio::lwrite(io, " EISRS   : Eigenvalues (initial) ");
      real_lines(io, e, nlanc);
    }
    ZEROSPC(u, isomo.data());
    if (debug) fio::lwrite(io, "Refine orbitals using single-vector Lanczos", kw107.idiag);
    const int k = krylov_limit();
    const std::int64_t nn = std::int64_t(nfb) * nfb;
    const std::int64_t nl = std::int64_t(nlanc) * nfb;
    int iv = 0, i1 = 0, i2 = 0, i3 = 0, i4 = 0;
    FMALLOC("eigfcf  ", 2, nn, iv);
    FMALLOC("evsleisr", 2, nl, i1);
    FMALLOC("wk1lancz", 2, nl, i2);
    FMALLOC("wk2lancz", 2, std::int64_t(nlanc) * nlanc, i3);
    FMALLOC("wk4lancz", 2, std::int64_t(nfb) * (k + 1), i4);
    LANCZ(nlanc, wkarr.real(iv), u, e, wkarr.real(i1), wkarr.real(i2), wkarr.real(i3), wkarr.real(i4));
    FFREE(i4);
    FFREE(i3);
    FFREE(i2);
    FFREE(i1);
    FFREE(iv);
    count = nlanc;
  } else {
    if (debug) fio::lwrite(io, "Refine orbitals using zdiablk, type 2");
    ZDIABLK(0, 2, nfb, u, nfb, e, isosy.data());
  }

  if (urot) OUTMAT("Urot in CO", nfb, nfb, nfb, u);
  GETMOSY(1, count, u);
  if (debug) {
    mo_species_lines();
    fio::lwrite(io, " EISRS   : Eigenvalues ");
    real_lines(io, e, nosav);
  }
  if (kwopts.ip(68) >= 2) {
    fio::lwrite(io, " EISRS   : Eigenvalues ");
    real_lines(io, e, norb);
    // The gap needs a HOMO and a LUMO among the nfb eigenvalues.
    if (nocc >= 1 && nocc < nfb)
      fio::fwrite(io, "(a,4f12.6)", " GAP: ", e[nocc] - e[nocc - 1], e[nocc - 1], e[nocc]);
  }

  if (kw90.idenavg != 0 && scfiter.diisused == 0 && noext == 0) {
    int i1 = 0, i2 = 0;
    FMALLOC("eigfcvsl", 2, std::int64_t(nfb) * nfb, i1);
    FMALLOC("eigfcvsl", 2, std::int64_t(nocc) * nfb, i2);
    double* d1 = wkarr.real(i1);
    double* d2 = wkarr.real(i2);
    if (taskflg.idft == 0) {
      DAVGHF(u, d1, d2, eisrsrun.denev.data(), isomo.data(), iter);
    } else if (nocc == orbcnt.ncore) {
      DAVGDFT(u, d1, d2, eisrsrun.denev.data(), isomo.data());
    } else {
      DAVGDFTAB(u, d1, d2, eisrsrun.denev.data(), isomo.data());
    }
    FFREE(i2);
    FFREE(i1);
    if (urot) OUTMAT("Urot in CO", nfb, nfb, nfb, u);
    GETMOSY(1, std::min(norb, nosav), u);
    if (debug) mo_species_lines();
  }

  if (kwopts.iopt(16) < 0) {
    SGNEVEC(nfb, nosav, u, nfb);
  } else {
    SGN2EVEC(nfb, nosav, u, nfb);
  }
  {
    int nr = nfb, nc = nosav;
    WRSTRIP(nr, nc, 23, 0, u);
  }
  ZPRINTEV(kwopts.ip(101), "CO space  ");

  // Matrix 6 = matrix 1 x matrix 23: by strips when virtuals are kept, in
  // core over the occupied columns otherwise.
  RDSTRIP(nfb, nfb, 1, 0, u);
  if (nocc < nosav) {
    const std::int64_t ns = std::int64_t(stripsz.mtrip) * nfb;
    int i1 = 0, i2 = 0;
    FMALLOC("wk1eisrs", 2, ns, i1);
    FMALLOC("wk2eisrs", 2, ns, i2);
    OOCNXN("n", u, 23, 6, wkarr.real(i1), wkarr.real(i2));
    FFREE(i2);
    FFREE(i1);
  } else {
    const std::int64_t no = std::int64_t(nocc) * nfb;
    int i1 = 0, i2 = 0;
    FMALLOC("evsleisr", 2, no, i1);
    FMALLOC("evsleis2", 2, no, i2);
    double* c = wkarr.real(i1);
    double* m = wkarr.real(i2);
    RDSTRIP(nfb, nocc, 23, 0, c);
    SGEMM("n", "n", nfb, nocc, nfb, 1.0, u, nfb, c, nfb, 0.0, m, nfb);
    int nr = nfb, nc = nocc;
    WRSTRIP(nr, nc, 6, 0, m);
    FFREE(i2);
    FFREE(i1);
  }
}

void LANCZ(int nlanc, double* v, double* u, double* e, double* w1, double* w2, double* w3, double* w4) {
  const int nfb = basdim.nfb;
  const int io = iout.iout;
  auto& lr = lanczrun;
  krylov_limit();  // ends the run for an idiag the 51-step tables cannot hold
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  RDSTRIP(nfb, orbcnt.nosav, 23, 0, v);
  const double errmx = cuts.cut(26);

  const bool blocked = kwopts.iopt(147) != 0 && nlanc >= 1;
  if (!blocked) {
    lr.blockend(1) = nlanc;
  } else {
    // One block per species, the vectors ordered by ascending species; past
    // the last place of the block list the final block takes the rest.
    INDEXI(nlanc, orbsym.imosym.data(), lr.perm.data());
    SORTMATJ(0, nlanc, nfb, v, nfb, lr.perm.data());
    for (int k = 1; k <= nlanc; ++k) lr.lansym(k) = orbsym.imosym(lr.perm(k));
    int nblk = 1;
    for (int k = 2; k <= nlanc; ++k) {
      if (lr.lansym(k) != lr.lansym(k - 1)) {
        if (nblk == kMaxLanczosBlocks) break;
        lr.blockend(nblk) = k - 1;
        ++nblk;
      }
    }
    lr.blockend(nblk) = nlanc;
  }

  SVLEIG(u, nfb, nlanc, orbcnt.nocc, kw107.idiag, errmx, v, e, lr.est.data(), lr.steps.data(), lr.nbad,
         lr.blockend.data(), 21, lr.cycles.data(), w1, w2, w3, w4, lr.perm.data());

  if (kwopts.iopt(147) > 0 && nlanc >= 1) {
    INDEXX(nlanc, e, lr.perm.data());
    SORTMATJ(0, nlanc, nfb, v, nfb, lr.perm.data());
    SORTVEC(0, nlanc, e, lr.perm.data());
    SORTVEC(0, nlanc, lr.est.data(), lr.perm.data());
    SORTIVEC(0, nlanc, lr.steps.data(), lr.perm.data());
    SORTIVEC(0, nlanc, lr.cycles.data(), lr.perm.data());
  }

  if (kwopts.ip(147) >= 2) {
    fio::lwrite(io, "nlanc,nosav,norb,nfb:", nlanc, orbcnt.nosav, orbcnt.norb, nfb);
    fio::lwrite(io);
    fio::lwrite(io, " SVLEIG Summary:");
    fio::lwrite(io, " number of bad eigenvectors in svleig ", lr.nbad);
    fio::lwrite(io, " error criterion (cut26) = ", errmx);
    fio::lwrite(io, "  #    krylov dim.   cycles   error estimate", "  eigenvalue");
    fio::lwrite(io, " ---   -----------   ------   --------------", "  ----------");
    for (int k = 1; k <= nlanc; ++k)
      fio::fwrite(io, "(1x,i4,6x,i4,6x,i4,3x,1pe14.3,2x,1pe17.6)", k, lr.steps(k), lr.cycles(k), lr.est(k),
                  e[k - 1]);
  }

  // The refined vectors; the rest of the space is left empty, its
  // eigenvalues counted on from nlanc + 1 so that they sort above.
  std::copy(v, v + std::size_t(nlanc) * std::size_t(nfb), u);
  double ecount = nlanc;
  for (int i = nlanc + 1; i <= nfb; ++i) {
    ecount += 1.0;
    e[i - 1] = ecount;
    std::fill(u + at(1, i, nfb), u + at(1, i, nfb) + nfb, 0.0);
  }
  TIME2(t1, t2, "Lanczos   ");
}
