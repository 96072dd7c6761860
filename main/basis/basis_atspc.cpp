// Atomic-space orbitals and guess populations. Per atom, orbitals that span
// the atom's functions: the atomic vectors projected onto each atom give an
// atomic density, diagonalized in the orthonormal functions Xa of the atom
// (ATSPC1), the part beyond the minimal set then diagonalized in H0; the
// valence part of each atom is finally turned so that it diagonalizes its
// overlap with the atomic vectors of the other atoms (ATSPC2). GSSPOP
// reports how strongly the occupied orbitals populate the atomic guess
// orbitals.
//
// Matrices are nfb x nfb, column-major, exchanged with the matrix store by
// number: 2 S, 5 the atomic density (scratch), 6 the orbitals, 7 the
// atomic-space orbitals, 17 H0, 24 Xa, 25 the atomic vectors (nfb x nocc).
// Atom blocks pass through 62 x 62 work blocks (62 functions per atom at most).
#include "main/basis/basis_atspc.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "main/basis/basis_decon.hpp"
#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/diablk.hpp"
#include "main/numerics/orbprint.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"

namespace {

// Leading dimension of the atom-block work arrays.
constexpr int kLdw = plimit::nafmx;
constexpr std::size_t kBlock = std::size_t(kLdw) * kLdw;

// Stored matrices.
constexpr int kOverlap = 2;
constexpr int kDensity = 5;
constexpr int kOrbitals = 6;
constexpr int kAtomicSpace = 7;
constexpr int kH0 = 17;
constexpr int kXa = 24;
constexpr int kAtomicVectors = 25;

// A density eigenvalue below this leaves the minimal set of the atom.
const double kSmallOccupation = sp(0.001);
// Coefficients shown by the guess-orbital print.
const double kPrintThreshold = sp(0.05);

// Labels of the guess-orbital type codes 1 to 16.
constexpr std::string_view kTypeLabel[16] = {" S      ", " X      ", " Y      ", " Z      ",
                                             "XX-YY   ", "XZ      ", "3ZZ-R2  ", "YZ      ",
                                             "XY      ", "        ", "        ", "        ",
                                             "        ", "        ", "        ", "        "};

std::string_view type_label(int code) {
  // A code outside the table prints as blanks, like the codes without a name.
  if (code < 1 || code > 16) return kTypeLabel[15];
  return kTypeLabel[code - 1];
}

int nfb() { return basdim.nfb; }
bool has_basis(int k) { return atomtab.iatbas(k) != 0; }
int first_of(int k) { return atfunc.nast(k - 1); }  // functions before atom k

inline double& at(double* a, int ld, int i, int j) { return a[std::ptrdiff_t(j - 1) * ld + (i - 1)]; }
inline double at(const double* a, int ld, int i, int j) { return a[std::ptrdiff_t(j - 1) * ld + (i - 1)]; }

void read_nxn(int irec, double* a) { RDSTRIP(nfb(), nfb(), irec, 0, a); }
void read_columns(int irec, int ncol, double* a) { RDSTRIP(nfb(), ncol, irec, 0, a); }
void store_nxn(int irec, const double* a) {
  int nrow = nfb(), ncol = nfb();
  WRSTRIP(nrow, ncol, irec, 0, a);
}

std::span<const std::int32_t> labels() { return {atspc.iaslab.data(), std::size_t(std::max(nfb(), 0))}; }

void print_labels() { fio::fwrite(iout.iout, "(16i5)", labels()); }

void print_values(std::string_view layout, const double* v) {
  fio::fwrite(iout.iout, layout, std::span<const double>(v, std::size_t(std::max(nfb(), 0))));
}

void print_diagonal(std::string_view layout, const double* a) {
  const int n = nfb();
  std::vector<double> d(std::size_t(std::max(n, 0)));
  for (int i = 1; i <= n; ++i) d[std::size_t(i - 1)] = at(a, n, i, i);
  print_values(layout, d.data());
}

// b_kk <- b_kk c_kk for every atom k with basis functions.
void rotate_atom_blocks(double* b, const double* c) {
  std::vector<double> wb(kBlock), wc(kBlock), wr(kBlock);
  for (int k = 1; k <= molsize.natom; ++k) {
    const int n = atshell.naf(k);
    if (!has_basis(k) || n < 1) continue;
    GETMAA(b, wb.data(), k, k);
    GETMAA(c, wc.data(), k, k);
    SGEMM("n", "n", n, n, n, 1.0, wb.data(), kLdw, wc.data(), kLdw, 0.0, wr.data(), kLdw);
    PUTMAA(b, wr.data(), k, k);
  }
}

// The number of vectors a step may use: at most the nocc columns read.
int usable(int count, int ncol) { return std::clamp(count, 0, ncol); }

// Reads the atomic vectors (nfb x nocc) into b; nothing when nocc is 0.
int read_atomic_vectors(double* b) {
  const int ncol = std::clamp(orbcnt.nocc, 0, nfb());
  if (ncol > 0) read_columns(kAtomicVectors, ncol, b);
  return ncol;
}


}  // namespace

void GETMAA(const double* a, double* w, int i, int j) {
  const int n = nfb();
  const int oi = first_of(i), oj = first_of(j);
  for (int c = 1; c <= atshell.naf(j); ++c)
    for (int r = 1; r <= atshell.naf(i); ++r) at(w, kLdw, r, c) = at(a, n, oi + r, oj + c);
}

void PUTMAA(double* a, const double* w, int i, int j) {
  const int n = nfb();
  const int oi = first_of(i), oj = first_of(j);
  for (int c = 1; c <= atshell.naf(j); ++c)
    for (int r = 1; r <= atshell.naf(i); ++r) at(a, n, oi + r, oj + c) = at(w, kLdw, r, c);
}

void XFRMAA(const double* a, double* b) {
  std::vector<double> wa(kBlock), wb(kBlock), wt(kBlock);
  for (int k = 1; k <= molsize.natom; ++k) {
    const int n = atshell.naf(k);
    if (!has_basis(k) || n < 1) continue;
    GETMAA(a, wa.data(), k, k);
    GETMAA(b, wb.data(), k, k);
    SGEMM("n", "n", n, n, n, 1.0, wb.data(), kLdw, wa.data(), kLdw, 0.0, wt.data(), kLdw);
    SGEMM("t", "n", n, n, n, 1.0, wa.data(), kLdw, wt.data(), kLdw, 0.0, wb.data(), kLdw);
    PUTMAA(b, wb.data(), k, k);
  }
}

void ATSPC1(int nvec, double* b, double* c) {
  const int io = iout.iout;
  const int n = nfb();
  const int natom = molsize.natom;
  const bool print = kwopts.ip(131) >= 2;
  auto& lab = atspc.iaslab;

  if (print) {
    fio::write_record(io, "");
    fio::lwrite(io, " +++++ Project atomic vectors ", nvec);
    fio::write_record(io, "");
  }

  // The density of the first nvec atomic vectors, the inner-shell ones
  // counted twice over.
  const int ncol = read_atomic_vectors(b);
  const int ninn = usable(atorbs.ninntot, ncol);
  for (int j = 1; j <= ninn; ++j) SSCAL(n, 2.0, &at(b, n, 1, j), 1);
  const int nv = usable(nvec, ncol);
  SGEMM("n", "t", n, n, nv, 1.0, b, n, b, n, 0.0, c, n);
  store_nxn(kDensity, c);

  read_nxn(kOverlap, b);
  double trace = 0.0;
  for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(n) * n; ++k) trace += b[k] * c[k];
  if (print) fio::lwrite(io, " Trace(S*D) ", trace);
  XFRMAA(b, c);
  store_nxn(kDensity, c);

  // Each atom's atomic space is its first naspat functions; the others are
  // left out of the diagonalization.
  read_nxn(kXa, b);
  for (int k = 1; k <= natom; ++k)
    for (int i = 1; i <= atshell.naf(k); ++i) lab(first_of(k) + i) = i <= guesstab.naspat(k) ? k : -1;

  read_nxn(kDensity, c);
  XFRMAA(b, c);
  if (print) {
    fio::lwrite(io, " Xa*(S*D*S)*Xa ");
    print_labels();
    print_diagonal("(9f8.5)", c);
  }
  ZDIABLK(1, -1, n, c, n, atspc.easd.data(), lab.data());
  if (print) print_values("(9f8.5)", atspc.easd.data());

  // Natural orbitals of almost no occupation leave the minimal set.
  for (int k = 1; k <= natom; ++k) {
    const int nmin = std::min(atorbs.nminat(k), atshell.naf(k));
    for (int i = 1; i <= nmin; ++i)
      if (atspc.easd(first_of(k) + i) < kSmallOccupation) atorbs.nminat(k) -= 1;
  }

  rotate_atom_blocks(b, c);

  // The rest of each atomic space, diagonalized in H0; the minimal set is
  // kept as it is.
  if (kwopts.iopt(131) == 0) {
    read_nxn(kH0, c);
    XFRMAA(b, c);
    for (int k = 1; k <= natom; ++k)
      for (int i = 1; i <= atshell.naf(k); ++i) {
        if (i <= atorbs.nminat(k))
          lab(first_of(k) + i) = 1 - 2 * k;
        else if (i <= guesstab.naspat(k))
          lab(first_of(k) + i) = 2 * k;
      }
    if (print) {
      fio::lwrite(io, " Ta*H0*Ta ");
      print_labels();
      print_diagonal("(9f8.2)", c);
    }
    ZDIABLK(1, 0, n, c, n, atspc.eash.data(), lab.data());
    if (print) print_values("(9f8.2)", atspc.eash.data());
    rotate_atom_blocks(b, c);
  }

  // Order within each atom: valence, inner shell, the rest. An atom whose
  // minimal set has shrunk below its inner shell has no valence part, and
  // its rest begins after the inner shell, so that no function is listed
  // twice.
  int m = 0;
  for (int k = 1; k <= natom; ++k) {
    const int o = first_of(k);
    const int naf = atshell.naf(k);
    const int ninn = std::clamp(atorbs.ninnat(k), 0, naf);
    const int nmin = std::clamp(atorbs.nminat(k), ninn, naf);
    for (int i = ninn + 1; i <= nmin; ++i) lab(++m) = o + i;
    for (int i = 1; i <= ninn; ++i) lab(++m) = o + i;
    for (int i = nmin + 1; i <= naf; ++i) lab(++m) = o + i;
  }
  if (print) print_labels();
  SORTMATJ(1, n, n, b, n, lab.data());
  store_nxn(kAtomicSpace, b);
  SORTVEC(1, n, atspc.easd.data(), lab.data());
  SORTVEC(1, n, atspc.eash.data(), lab.data());

  for (int k = 1; k <= natom; ++k) atorbs.nvalat(k) = std::max(atorbs.nminat(k) - atorbs.ninnat(k), 0);

  if (kwopts.ip(131) >= 4) {
    fio::lwrite(io, " Atomic Space Orbitals ");
    NUPRTEV(b, n, 0, atspc.easd.data());
  }
}

void ATSPC2(int nvec, double* b, double* c, double* w) {
  const int io = iout.iout;
  const int n = nfb();
  const int natom = molsize.natom;
  const bool print = kwopts.ip(131) >= 3;
  auto& lab = atspc.iaslab;

  if (kwopts.ip(131) >= 2) {
    fio::write_record(io, "");
    fio::lwrite(io, " +++++ Massage atomic vectors ", nvec);
    fio::write_record(io, "");
  }

  read_nxn(kAtomicSpace, b);
  read_nxn(kOverlap, c);

  // Overlap of every atom's functions with the valence orbitals of atom i,
  // the atom's own block left out.
  {
    std::vector<double> wb(kBlock), wc(kBlock), wr(kBlock);
    for (int i = 1; i <= natom; ++i) {
      const int ni = atshell.naf(i);
      const int v = std::clamp(atorbs.nvalat(i), 0, ni);
      if (!has_basis(i) || v < 1) continue;
      GETMAA(b, wb.data(), i, i);
      for (int j = 1; j <= natom; ++j) {
        const int nj = atshell.naf(j);
        if (!has_basis(j) || nj < 1) continue;
        GETMAA(c, wc.data(), j, i);
        const double scale = j == i ? 0.0 : 1.0;
        SGEMM("n", "n", nj, v, ni, scale, wc.data(), kLdw, wb.data(), kLdw, 0.0, wr.data(), kLdw);
        for (int col = 1; col <= v; ++col)
          for (int r = 1; r <= nj; ++r) at(wc.data(), kLdw, r, col) = at(wr.data(), kLdw, r, col);
        PUTMAA(c, wc.data(), j, i);
      }
    }
  }

  // How the atomic vectors see those overlaps: w^T w, w = A^T (S c_i).
  const int ncol = read_atomic_vectors(b);
  const int nv = usable(nvec, ncol);
  for (int i = 1; i <= natom; ++i) {
    const int v = std::clamp(atorbs.nvalat(i), 0, atshell.naf(i));
    if (!has_basis(i) || v < 1) continue;
    const int o = first_of(i);
    SGEMM("t", "n", nv, v, n, 1.0, b, n, &at(c, n, 1, o + 1), n, 0.0, w, std::max(nv, 1));
    SGEMM("t", "n", v, v, nv, 1.0, w, std::max(nv, 1), w, std::max(nv, 1), 0.0, &at(c, n, o + 1, o + 1), n);
  }

  for (int k = 1; k <= natom; ++k)
    for (int i = 1; i <= atshell.naf(k); ++i)
      lab(first_of(k) + i) = i <= atorbs.nvalat(k) ? 2 * k - 1 : -2 * k;
  if (print) {
    fio::lwrite(io, "  Va*S*c * c*S*Va ");
    print_labels();
    print_diagonal("(9f8.2)", c);
  }
  ZDIABLK(1, 0, n, c, n, atspc.eash.data(), lab.data());
  if (print) print_values("(9f8.2)", atspc.eash.data());

  read_nxn(kAtomicSpace, b);
  rotate_atom_blocks(b, c);
  store_nxn(kAtomicSpace, b);

  read_nxn(kOverlap, c);
  XFRMAA(b, c);
  if (print) {
    fio::lwrite(io, " Xa*S*Xa ");
    print_diagonal("(9f8.5)", c);
  }

  if (kwopts.ip(131) >= 4) {
    fio::lwrite(io, " Atomic Space Orbitals ");
    NUPRTEV(b, n, 0, atspc.easd.data());
  }
}

void ZGSSPOP() {
  const std::int64_t n = nfb();
  // Room for the overlaps with every occupied orbital, however many.
  const std::int64_t m = std::max({std::int64_t(stripsz.mtrip), std::int64_t(gssorb.ngssorb),
                                   std::int64_t(orbcnt.nocc)});
  int i1 = 0, i2 = 0, i3 = 0;
  FMALLOC("gsspop1 ", 2, n * n, i1);
  FMALLOC("gsspop2 ", 2, m * n, i2);
  FMALLOC("gsspop3 ", 2, m * n, i3);
  GSSPOP(int(m), wkarr.real(i1), wkarr.real(i2), wkarr.real(i3));
  FFREE(i3);
  FFREE(i2);
  FFREE(i1);
}

void GSSPOP(int /*m*/, double* w1, double* w2, double* w3) {
  const int io = iout.iout;
  const int n = nfb();
  const int natom = molsize.natom;
  const int nocc = std::clamp(orbcnt.nocc, 0, n);
  const int ngss = std::clamp(gssorb.ngssorb, 0, n);

  // w2(i, r) = u_i^T S v_r over the guess orbitals u and the occupied v.
  read_nxn(kOverlap, w1);
  if (nocc > 0) read_columns(kOrbitals, nocc, w2);
  SGEMM("n", "n", n, nocc, n, 1.0, w1, n, w2, n, 0.0, w3, n);
  if (ngss > 0) read_columns(gssorb.mgssvec, ngss, w1);
  SGEMM("t", "n", ngss, nocc, n, 1.0, w1, n, w3, n, 0.0, w2, n);

  fio::write_record(io, "");
  fio::lwrite(io, " Atomic Initial Guess Orbitals");
  fio::write_record(io, "");
  int k = 0;
  for (int ia = 1; ia <= natom; ++ia)
    for (int g = 1; g <= gssorb.ngssat(ia); ++g) {
      ++k;
      fio::lwrite(io, " Orbitals ", k);
      ATPRTEV(ia, 1, &at(w1, n, first_of(ia) + 1, k), kPrintThreshold);
    }

  // Each occupied orbital weighted by the occupation of its shell.
  for (int r = 1; r <= nocc; ++r) {
    const double f = std::sqrt(2.0 * hamcoef.eff(hamshell.iorbshl(r)));
    SSCAL(ngss, f, &at(w2, n, 1, r), 1);
  }
  SGEMM("n", "t", ngss, ngss, nocc, 1.0, w2, n, w2, n, 0.0, w1, n);
  for (int i = 1; i <= ngss; ++i) atspc.popgss(i) = at(w1, n, i, i);

  fio::write_record(io, "");
  fio::lwrite(io, " Atomic Initial Guess Populations");
  fio::write_record(io, "");
  k = 0;
  for (int ia = 1; ia <= natom; ++ia) {
    const int cnt = gssorb.ngssat(ia);
    fio::Items head(atlabel.atlab(ia));
    for (int g = 1; g <= cnt; ++g) head.add(type_label(gssorb.igsstyp(k + g)));
    fio::write(io, "(a,55a8)", head);
    fio::fwrite(io, "(9f8.5)", std::span<const double>(atspc.popgss.at(k + 1), std::size_t(cnt)));
    k += cnt;
  }
}

void SMIXAB(int ia, int ib, int ld, int ld2, double* s, int natdim1, int nprdim1, const std::int32_t* nash1,
            const std::int32_t* lash1, const std::int32_t* nfsh1, const double* zash1, const double* rcoef1,
            const double* xyz1, int natdim2, int nprdim2, const std::int32_t* nash2, const std::int32_t* lash2,
            const std::int32_t* nfsh2, const double* zash2, const double* rcoef2, const double* xyz2) {
  if (nash1[ia - 1] <= 0 || nash2[ib - 1] <= 0) return;
  const AtomTables ta{natdim1, nprdim1, nash1, lash1, nfsh1, zash1, rcoef1, xyz1};
  const AtomTables tb{natdim2, nprdim2, nash2, lash2, nfsh2, zash2, rcoef2, xyz2};
  const int na = atom_function_count(ia, ta), nb = atom_function_count(ib, tb);
  if (ld < na || ld2 < nb) {
    GIVEUP();
    fio::lwrite(iout.iout, " Illegal call to smixab ", ld, ld2, na, nb);
    SPLAT();
  }
  overlap_tables(ia, ta, ib, tb, ld, s);
}
