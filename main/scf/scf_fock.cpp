// Fock assembly and its incremental updates: the AO Fock matrix from the
// one-electron part and the J and K of the first Hamiltonian, its transform
// to the canonical-orbital (CO) basis, and the incremental build, in which
// the integral program delivers only the change of J and K and the full
// matrices of the previous iteration are kept as packed triangles.
//
// Matrix store: 1 X (AO to CO), 3 X', 4 the AO Fock matrix, 6 the orbitals,
// 8 the CO Fock matrix, 17 the one-electron part, 21 the saved orbitals,
// 77 the fast-DFT copy of the occupied orbitals, jkrec(1) the CO Fock copy
// that the next incremental build starts from, jkrec(1) + 2h - 1 and
// jkrec(1) + 2h J and K of Hamiltonian h, jkrec(2) + h one further matrix
// per Hamiltonian. Packed store: jkrec(3) + k the previous full J and K,
// 3000 + h the previous jkrec(2) + h, 4000 + 2 nham + k the fast-DFT
// reference J and K.
#include "main/scf/scf.hpp"

#include <cstdint>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/numerics/oocnxn.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"

namespace {

// Packed records of the previous jkrec(2) matrices and of the fast-DFT
// reference J and K.
constexpr int kFurtherBase = 3000;
constexpr int kFastDftBase = 4000;
// The first packed record of the DIIS history (the Fock, then the error
// matrices of maxdiis entries).
constexpr int kDiisFirst = 3003;

std::int64_t nsq() { return std::int64_t(basdim.nfb) * basdim.nfb; }

void read_mat(int irec, double* a) { RDSTRIP(basdim.nfb, basdim.nfb, irec, 0, a); }

void write_mat(int irec, const double* a) {
  int nr = basdim.nfb, nc = basdim.nfb;
  WRSTRIP(nr, nc, irec, 0, a);
}

// a = a + c * b over the whole N x N matrix.
void add_scaled(double* a, double c, const double* b) {
  const std::int64_t n = nsq();
  for (std::int64_t k = 0; k < n; ++k) a[k] += c * b[k];
}

// Stage test of the fast-DFT reference: the DFT driver's stage codes and the
// given update flag.
bool fast_dft_stage(int update) {
  const auto& f = scfaux.scfflg;
  return kw206.ifastdft > 1 && f(7) == 2 && f(6) == 5 && f(1) == 3 && f(5) == update;
}

// Closed ranges lo..hi; an empty range (hi < lo) overlaps nothing.
bool ranges_overlap(int lo1, int hi1, int lo2, int hi2) {
  return lo1 <= hi1 && lo2 <= hi2 && lo1 <= hi2 && lo2 <= hi1;
}

// The CO Fock matrix, in core: F_CO = X' F X, stored as matrix 8 and as the
// copy jkrec(1).
void co_fock_in_core(double* f, double* x, double* t) {
  const int n = basdim.nfb;
  read_mat(1, x);
  SGEMM("t", "n", n, n, n, 1.0, x, n, f, n, 0.0, t, n);
  SGEMM("n", "n", n, n, n, 1.0, t, n, x, n, 0.0, f, n);
  write_mat(8, f);
  write_mat(jkrec.jkrec(1), f);
}

}  // namespace

void AOFOCK(double* f, double* w) {
  read_mat(17, f);
  read_mat(jkrec.jkrec(1) + 1, w);
  add_scaled(f, 2.0, w);
  read_mat(jkrec.jkrec(1) + 2, w);
  add_scaled(f, -1.0, w);
  if (kwopts.ip(122) >= 2) OUTDCN("Fock in AO", 1, 0, basdim.nfb, f);
  write_mat(4, f);
}

void ZCOFHF() {
  const std::int64_t n2 = nsq();
  const std::int64_t nstr = std::int64_t(stripsz.mtrip) * basdim.nfb;
  int ij = 0, ik = 0, iw1 = 0, iw2 = 0;
  FMALLOC("aojaofoc", 2, n2, ij);
  FMALLOC("aokaofoc", 2, n2, ik);
  AOFOCK(wkarr.real(ij), wkarr.real(ik));
  FFREE(ik);
  FMALLOC("wk1eigso", 2, nstr, iw1);
  FMALLOC("wk2eigso", 2, nstr, iw2);
  double* f = wkarr.real(ij);
  read_mat(4, f);
  // X' F X with X = matrix 1 and X' from matrix 3, strip by strip.
  ABANXN(f, 8, 1, 3, wkarr.real(iw1), wkarr.real(iw2));
  FFREE(iw2);
  FFREE(iw1);
  FFREE(ij);
}

void ZCOFHFM() {
  const std::int64_t n2 = nsq();
  int ij = 0, ik = 0, iw1 = 0, iw2 = 0;
  FMALLOC("aojaofoc", 2, n2, ij);
  FMALLOC("aokaofoc", 2, n2, ik);
  AOFOCK(wkarr.real(ij), wkarr.real(ik));
  FFREE(ik);
  FMALLOC("wk1eigso", 2, n2, iw1);
  FMALLOC("wk2eigso", 2, n2, iw2);
  co_fock_in_core(wkarr.real(ij), wkarr.real(iw1), wkarr.real(iw2));
  FFREE(iw2);
  FFREE(iw1);
  FFREE(ij);
}

void FOKUPDATE() {
  if (scfaux.scfflg(5) != 1) {
    ZCOFHFM();
    return;
  }
  const int n = basdim.nfb;
  const std::int64_t n2 = nsq();
  int ia = 0, ib = 0, ix = 0;
  FMALLOC("aojaofoc", 2, n2, ia);
  FMALLOC("aojaofoc", 2, n2, ib);
  FMALLOC("aojaofoc", 2, n2, ix);
  double* a = wkarr.real(ia);
  double* b = wkarr.real(ib);
  double* x = wkarr.real(ix);

  // dK - 2 dJ of Hamiltonian 1 (its increments always stand at 1001, 1002).
  read_mat(1001, a);
  read_mat(1002, b);
  add_scaled(b, -2.0, a);

  // The update is confined to the CO functions that pass the small-overlap
  // test: the columns of X of the dropped ones are cleared.
  std::vector<std::int32_t> lab(std::size_t(n > 0 ? n : 1));
  SMALLE(cuts.cut(10), &orbsym.isosym(1), lab.data());
  read_mat(1, x);
  for (int j = 1; j <= n; ++j) {
    if (lab[std::size_t(j - 1)] >= 0) continue;
    double* col = x + std::int64_t(j - 1) * n;
    for (int i = 0; i < n; ++i) col[i] *= 0.0;
  }

  // F_CO(new) = F_CO(old) - X'(dK - 2 dJ) X.
  SGEMM("t", "n", n, n, n, 1.0, x, n, b, n, 0.0, a, n);
  read_mat(jkrec.jkrec(1), b);
  SGEMM("n", "n", n, n, n, -1.0, a, n, x, n, 1.0, b, n);
  write_mat(8, b);
  write_mat(jkrec.jkrec(1), b);

  FFREE(ix);
  FFREE(ib);
  FFREE(ia);
}

void ZFUPDATE() {
  const std::int64_t n2 = nsq();
  int iw = 0, iv = 0;
  FMALLOC("fockfupd", 2, n2, iw);
  FMALLOC("oldffupd", 2, n2, iv);
  FUPDATE(wkarr.real(iw), wkarr.real(iv));
  FFREE(iv);
  FFREE(iw);
}

namespace {

// The incremental update of the J/K matrix jkrec(1) + k: with the update
// flag set, the previous full matrix (packed record iold) is added and the
// sum written back; either way the full matrix becomes the new reference
// jkrec(3) + k. w keeps the full matrix.
void update_jk(int k, int iold, double* w, double* v) {
  const int irec = jkrec.jkrec(1) + k;
  read_mat(irec, w);
  if (scfaux.scfflg(5) == 1) {
    RDNXNL(iold, v, 1);
    add_scaled(w, 1.0, v);
    write_mat(irec, w);
  }
  WRNXNL(jkrec.jkrec(3) + k, w, 1);
}

}  // namespace

void FUPDATE(double* w, double* v) {
  for (int k = 1; k <= 2 * molsize.nham; ++k) update_jk(k, jkrec.jkrec(3) + k, w, v);
}

void ZFUPDATJ() {
  const std::int64_t n2 = nsq();
  int iw = 0, iv = 0;
  FMALLOC("fockfupd", 2, n2, iw);
  FMALLOC("fockfupd", 2, n2, iv);
  FUPDATJ(wkarr.real(iw), wkarr.real(iv));
  FFREE(iv);
  FFREE(iw);
}

void FUPDATJ(double* w, double* v) {
  for (int h = 1; h <= molsize.nham; ++h) {
    const int k = 2 * h - 1;
    update_jk(k, jkrec.jkrec(3) + k, w, v);
  }
}

void ZFUPDATJORKB() {
  const std::int64_t n2 = nsq();
  int iw = 0, iv = 0;
  FMALLOC("fockfupd", 2, n2, iw);
  FMALLOC("oldffupd", 2, n2, iv);
  FUPDATJORKB(wkarr.real(iw), wkarr.real(iv));
  FFREE(iv);
  FFREE(iw);
}

void FUPDATJORKB(double* w, double* v) {
  const int nham = molsize.nham;
  const int jk1 = jkrec.jkrec(1), jk2 = jkrec.jkrec(2);
  // With many Hamiltonians the J/K matrices run into the further matrices,
  // and the packed records of the further matrices into the DIIS history:
  // a matrix would then be updated twice, or the history overwritten.
  if (ranges_overlap(jk1 + 1, jk1 + 2 * nham, jk2 + 1, jk2 + nham) ||
      ranges_overlap(kFurtherBase + 1, kFurtherBase + nham, kDiisFirst, kDiisFirst - 1 + 2 * kw93.maxdiis)) {
    GIVEUP();
    fio::lwrite(iout.iout, " J/K and further matrices overlap for nham =", nham);
    SPLAT();
  }

  const int iref = kFastDftBase + 2 * nham;
  auto& flg = scfaux.scfflg;

  // Reference save at the start of the fast-DFT stage.
  if (fast_dft_stage(0)) {
    flg(2) = 1;
    for (int k = 1; k <= 2 * nham; ++k) {
      read_mat(jk1 + k, w);
      WRNXNL(iref + k, w, 1);
    }
    COPYNXN(6, 77, orbcnt.nocc);
  }

  for (int k = 1; k <= 2 * nham; ++k) {
    update_jk(k, kw206.ifastdft < 2 ? jkrec.jkrec(3) + k : iref + k, w, v);
    if (kw206.ifastdft > 1 && flg(2) == 0) WRNXNL(iref + k, w, 1);
    if (fast_dft_stage(1)) {
      WRNXNL(iref + k, w, 1);
      COPYNXN(6, 77, orbcnt.nocc);
    }
  }

  for (int h = 1; h <= nham; ++h) {
    const int irec = jk2 + h;
    read_mat(irec, w);
    if (flg(3) == 1) {
      RDNXNL(kFurtherBase + h, v, 1);
      add_scaled(w, 1.0, v);
      write_mat(irec, w);
    }
    WRNXNL(kFurtherBase + h, w, 1);
  }
}

void SAVOR() {
  int nr = basdim.nfb, nc = orbcnt.nosav;
  int ia = 0;
  FMALLOC("evslsavo", 2, std::int64_t(nc) * nr, ia);
  RDSTRIP(nr, nc, 6, 0, wkarr.real(ia));
  WRSTRIP(nr, nc, 21, 0, wkarr.real(ia));
  FFREE(ia);
}
