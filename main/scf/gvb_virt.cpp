// Virtual orbitals of a GVB calculation, the occupied orbitals held fixed:
// a complete virtual set orthogonal to the occupied space (GETVIRT), the
// closed-shell and virtual orbitals improved by diagonalizing the
// one-electron Hamiltonian within each symmetry (H0DIAG), and canonical
// virtual orbitals of the average Fock operator (ZNERGV, DIAGVIRT).
//
// Matrices of the store: 1 the CO basis T, 2 the overlap S, 3 X = T', 6 the
// orbitals, 17 the one-electron Hamiltonian, 4 the average Fock operator,
// 9 the rotation U, 10 T U, 23 the orbitals in the CO basis.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/numerics/diablk.hpp"
#include "main/numerics/fockden.hpp"
#include "main/numerics/oocnxn.hpp"
#include "main/numerics/sorts.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/gvb.hpp"
#include "main/scf/scf.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"

namespace {

inline std::size_t at(int i, int j, int ld) {
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld);
}

std::size_t room(int n) { return static_cast<std::size_t>(std::max(n, 1)); }

void int_lines(int unit, const std::int32_t* v, int n) {
  fio::Items items;
  for (int i = 0; i < n; ++i) items.add(v[i]);
  fio::write(unit, "(16i5)", items);
}

void real_lines(int unit, std::string_view layout, const double* v, int n) {
  fio::Items items;
  for (int i = 0; i < n; ++i) items.add(v[i]);
  fio::write(unit, layout, items);
}

// A titled integer list: the free-format title line, then 16I5.
void titled_ints(int unit, std::string_view title, const std::int32_t* v, int n) {
  fio::lwrite(unit, title);
  int_lines(unit, v, n);
}

// The virtual orbitals nocc+1..norb in ascending order of e, the orbitals
// above norb in place: columns of u, labels mosym and e reordered together.
// Nothing when iopt(126) keeps the order within the symmetry blocks.
void order_virtuals(bool print, double* u, double* e) {
  const int io = iout.iout;
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  const int norb = orbcnt.norb;
  if (norb <= nocc || kwopts.iopt(126) != 0) return;
  std::vector<std::int32_t> isort(3 * room(nfb), 0);
  for (int i = 1; i <= nfb; ++i) isort[std::size_t(i - 1)] = i;
  INDEXX(norb - nocc, e + nocc, isort.data() + nocc);
  for (int i = nocc + 1; i <= norb; ++i) isort[std::size_t(i - 1)] += nocc;
  if (print) titled_ints(io, " isort ", isort.data(), nfb);
  SORTMATJ(1, nfb, nfb, u, nfb, isort.data());
  SORTIVEC(1, nfb, orbsym.imosym.data(), isort.data());
  SORTVEC(1, nfb, e, isort.data());
  if (print) {
    titled_ints(io, " Imosy ", orbsym.imosym.data(), nfb);
    fio::lwrite(io, " eigenvalues of T*H0*T ");
    real_lines(io, "(8f9.3)", e, nfb);
  }
}

// Matrix 9 = U (held in a), then matrix 6 = (orbitals) U; a receives the
// orbitals.
void rotate_orbitals(double* a, double* w1, double* w2) {
  int nfb = basdim.nfb, ncol = basdim.nfb;
  WRSTRIP(nfb, ncol, 9, 0, a);
  RDSTRIP(nfb, nfb, 6, 0, a);
  OOCNXN("n", a, 9, 6, w1, w2);
}

}  // namespace

void ZGETVIRT() {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  const std::int64_t nfb = basdim.nfb;
  const int mx = std::max(stripsz.mtrip, orbcnt.nocc);
  int ia = 0, ib = 0, iw = 0;
  FMALLOC("tempgvir", 2, nfb * nfb, ia);
  FMALLOC("tmpgvirt", 2, std::int64_t(mx) * nfb, ib);
  FMALLOC("wk1lgvir", 2, std::int64_t(mx) * nfb, iw);
  GETVIRT(mx, wkarr.real(ia), wkarr.real(ib), wkarr.real(iw));
  FFREE(iw);
  FFREE(ib);
  FFREE(ia);
  TIME2(t1, t2, "getvirt   ");
}

void GETVIRT(int /*mx*/, double* a, double* b, double* w) {
  const int io = iout.iout;
  int nfb = basdim.nfb, ncol = basdim.nfb;
  const int nocc = orbcnt.nocc;
  const int norb = orbcnt.norb;
  const bool print = kwopts.ip(66) > 1;
  if (print) fio::lwrite(io, " GETVIRT ");

  // The occupied orbitals in the CO basis: b = X S C.
  RDSTRIP(nfb, nocc, 6, 0, b);
  RDSTRIP(nfb, nfb, 2, 0, a);
  SGEMM("n", "n", nfb, nocc, nfb, 1.0, a, nfb, b, nfb, 0.0, w, nfb);
  RDSTRIP(nfb, nfb, 3, 0, a);
  SGEMM("n", "n", nfb, nocc, nfb, 1.0, a, nfb, w, nfb, 0.0, b, nfb);

  // Matrix 23: matrix 3 with the occupied orbitals in its first columns.
  std::copy_n(b, std::size_t(nocc) * std::size_t(nfb), a);
  WRSTRIP(nfb, ncol, 23, 0, a);

  // The projector 1 - b b' on the complement of the occupied space.
  SGEMM("n", "t", nfb, nfb, nocc, -1.0, b, nfb, b, nfb, 0.0, a, nfb);
  for (int i = 1; i <= nfb; ++i) a[at(i, i, nfb)] += 1.0;

  std::int32_t* iuseo = scfuse.iuseo.data();
  SMALLE(cuts.cut(20), orbsym.isosym.data(), iuseo);
  std::vector<double> e(room(nfb), 0.0);
  ZDIABLK(1, 0, nfb, a, nfb, e.data(), iuseo);
  if (print) {
    titled_ints(io, " Isosy ", orbsym.isosym.data(), nfb);
    titled_ints(io, " Indx ", iuseo, nfb);
    fio::lwrite(io, " eigenvalues of 1 - (X*S*D*S*X)");
    real_lines(io, "(9f8.5)", e.data(), nfb);
  }

  // Occupied directions (e near 0) first, then the virtual ones by
  // symmetry label, the dropped CO functions last. The keys are single
  // precision.
  std::vector<double> key(room(nfb), 0.0);
  const double dropped = static_cast<double>(static_cast<float>(4 * reptab.nsytyp + 4));
  for (int i = 1; i <= nfb; ++i) {
    const std::size_t k = std::size_t(i - 1);
    key[k] = iuseo[k] > 0 ? static_cast<double>(static_cast<float>(iuseo[k] * e[k])) : dropped;
  }
  std::vector<std::int32_t> indx(3 * room(nfb), 0);
  INDEXX(nfb, key.data(), indx.data());
  SORTMATJ(1, nfb, nfb, a, nfb, indx.data());
  SORTVEC(1, nfb, e.data(), indx.data());

  // Without virtual directions there is nothing to test.
  if (nocc < nfb && e[std::size_t(nocc)] < sp(0.999)) {
    GIVEUP();
    fio::lwrite(io, " Error : found too small eigenvalue ");
    fio::lwrite(io, " while forming virtual orbitals ");
    real_lines(io, "(9f8.5)", e.data(), nfb);
    SPLAT();
  }

  WRSTRIP(nfb, ncol, 9, 0, a);
  GETMOSY(nocc + 1, norb, a);
  for (int i = norb + 1; i <= nfb; ++i) orbsym.imosym(i) = -1234;
  if (print) {
    fio::lwrite(io, " Virtual : MO -> Symmetry type");
    int_lines(io, orbsym.imosym.data() + nocc, std::max(nfb - nocc, 0));
  }

  // Matrix 6 = T U with the occupied orbitals put back unchanged.
  RDSTRIP(nfb, nfb, 1, 0, a);
  OOCNXN("n", a, 9, 10, b, w);
  RDSTRIP(nfb, nfb, 10, 0, a);
  RDSTRIP(nfb, nocc, 6, 0, a);
  WRSTRIP(nfb, ncol, 6, 0, a);

  if (kwopts.ip(66) >= 6) {
    RDSTRIP(nfb, nfb, 2, 0, a);
    ABANXN(a, -1, 6, -1, b, w);
    fio::lwrite(io, " Overlap Matrix over Full Space ");
    for (int j = 1; j <= nfb; ++j) real_lines(io, "(9f8.5)", a + at(1, j, nfb), nfb);
  }
}

void ZH0DIAG() {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  const std::int64_t nfb = basdim.nfb;
  const std::int64_t mtrip = stripsz.mtrip;
  int ia = 0, i1 = 0, i2 = 0;
  FMALLOC("tempgvir", 2, nfb * nfb, ia);
  FMALLOC("wk1gvirt", 2, mtrip * nfb, i1);
  FMALLOC("wk2gvirt", 2, mtrip * nfb, i2);
  H0DIAG(wkarr.real(ia), wkarr.real(i1), wkarr.real(i2));
  FFREE(i2);
  FFREE(i1);
  FFREE(ia);
  TIME2(t1, t2, " h0virt   ");
}

void H0DIAG(double* a, double* w1, double* w2) {
  const int io = iout.iout;
  const int nfb = basdim.nfb;
  const int ncore = orbcnt.ncore;
  const int nocc = orbcnt.nocc;
  const bool print = kwopts.ip(66) > 1;
  if (print) fio::lwrite(io, " H0DIAG ");

  RDSTRIP(nfb, nfb, 17, 0, a);
  ABANXN(a, -1, 6, -1, w1, w2);

  // Closed-shell orbitals by symmetry; open and pair orbitals frozen;
  // virtual orbitals by symmetry in blocks apart from the closed ones.
  std::vector<std::int32_t> label(room(nfb), 0);
  for (int i = 1; i <= nfb; ++i) {
    const int m = orbsym.imosym(i);
    int l = m;
    if (i > ncore && i <= nocc) l = -2000 - m;
    else if (i > nocc && m >= 0) l = m + 2000;
    label[std::size_t(i - 1)] = l;
  }
  if (print) {
    titled_ints(io, " Isosy ", orbsym.isosym.data(), nfb);
    titled_ints(io, " Imosy ", orbsym.imosym.data(), nfb);
    titled_ints(io, " Indx ", label.data(), nfb);
  }

  std::vector<double> e(room(nfb), 0.0);
  ZDIABLK(1, 0, nfb, a, nfb, e.data(), label.data());
  if (print) {
    fio::lwrite(io, " eigenvalues of T*H0*T ");
    real_lines(io, "(8f9.3)", e.data(), nfb);
  }
  order_virtuals(print, a, e.data());

  rotate_orbitals(a, w1, w2);
}

void ZNERGV(int iprint) {
  const std::int64_t nfb = basdim.nfb;
  const std::int64_t nn = nfb * nfb;
  int ia = 0, it = 0;
  FMALLOC("amatnerg", 2, nn, ia);
  FMALLOC("tmpnerg ", 2, nn, it);
  double* amat = wkarr.real(ia);
  GETFOCK(0, amat, wkarr.real(it));
  FFREE(it);
  int nr = basdim.nfb, nc = basdim.nfb;
  WRSTRIP(nr, nc, 4, 0, amat);
  if (orbcnt.nocc == orbcnt.nosav) {
    FFREE(ia);
    return;
  }
  const std::int64_t mtrip = stripsz.mtrip;
  int i1 = 0, i2 = 0;
  FMALLOC("wk1gvirt", 2, mtrip * nfb, i1);
  FMALLOC("wk2gvirt", 2, mtrip * nfb, i2);
  DIAGVIRT(iprint, wkarr.real(ia), wkarr.real(i1), wkarr.real(i2));
  FFREE(i2);
  FFREE(i1);
  FFREE(ia);
}

void DIAGVIRT(int iprint, double* a, double* w1, double* w2) {
  const int io = iout.iout;
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  const bool print = iprint >= 2;

  ABANXN(a, -1, 6, -1, w1, w2);

  // Each occupied orbital a block of its own; the virtual orbitals by
  // symmetry, apart from every occupied label.
  std::vector<std::int32_t> label(room(nfb), 0);
  for (int i = 1; i <= nfb; ++i) {
    const int m = orbsym.imosym(i);
    label[std::size_t(i - 1)] = i <= nocc ? i : (m >= 0 ? m + nocc + 1 : m);
  }

  std::vector<double> e(room(nfb), 0.0);
  ZDIABLK(1, 0, nfb, a, nfb, e.data(), label.data());
  if (print) {
    titled_ints(io, " Imosy ", orbsym.imosym.data(), nfb);
    titled_ints(io, " Indx ", label.data(), nfb);
    fio::lwrite(io, " Eigenvalue of T*Fock*T ");
    real_lines(io, "(8f9.3)", e.data(), nfb);
  }
  order_virtuals(print, a, e.data());

  rotate_orbitals(a, w1, w2);

  for (int i = nocc + 1; i <= std::min(orbcnt.nosav, nfb); ++i) enrgs.eorb(i) = e[std::size_t(i - 1)];
}
