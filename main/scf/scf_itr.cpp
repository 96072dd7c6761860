// The bookkeeping around an SCF iteration: the iteration table on the output
// file (and the log file), the symmetrization of the stored J and K
// matrices, their projection onto the canonical orbitals that survive the
// small-overlap test, and the debug print of J and K.
#include "main/scf/scf.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/numerics/oocnxn.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"

namespace {

std::int64_t nsq() { return std::int64_t(basdim.nfb) * basdim.nfb; }

void read_mat(int irec, double* a) { RDSTRIP(basdim.nfb, basdim.nfb, irec, 0, a); }

void write_mat(int irec, const double* a) {
  int nr = basdim.nfb, nc = basdim.nfb;
  WRSTRIP(nr, nc, irec, 0, a);
}

// The units the table goes to: the output file, and the log file when the
// job summary print level asks for it.
template <class F>
void to_output_and_log(F put) {
  put(iout.iout);
  if (kwopts.ip(2) != 0) put(ioerr.ioerr);
}

// The letter of each integration grid.
constexpr std::string_view kGridLetters = "CMFUEQEMFG";

constexpr std::string_view kHeadFormat = "(5X,5(2X,A),5X,A,4X,A,2X,A,2X,A)";

// Builds the projector P = X' X'^T M2 as matrix 10, X' the AO-to-CO
// transformation without the columns of the CO functions that the
// small-overlap test drops. Returns false, with the store untouched, when no
// function is dropped.
bool build_projector(double* a, double* w1, double* w2) {
  const int n = basdim.nfb;
  read_mat(3, a);
  std::vector<std::int32_t> lab(std::size_t(n > 0 ? n : 1));
  SMALLE(cuts.cut(10), &orbsym.isosym(1), lab.data());
  int ndrop = 0;
  for (int i = 1; i <= n; ++i) {
    if (lab[std::size_t(i - 1)] >= 0) continue;
    ++ndrop;
    for (int j = 0; j < n; ++j) a[(i - 1) + std::int64_t(j) * n] = 0.0;
  }
  if (ndrop == 0) return false;
  write_mat(9, a);
  OOCNXN("t", a, 9, 10, w1, w2);
  read_mat(10, a);
  OOCNXN("n", a, 2, 10, w1, w2);
  return true;
}

// Matrices first..last of the store become P' M P, P = matrix 10.
void project_range(int first, int last, double* a, double* w1, double* w2) {
  for (int r = first; r <= last; ++r) {
    read_mat(r, a);
    ABANXN(a, r, 10, -1, w1, w2);
  }
}

// Takes the projection's work arrays, runs it and reports its time.
void timed_projection(void (*proj)(double*, double*, double*)) {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  const std::int64_t nstr = std::int64_t(stripsz.mtrip) * basdim.nfb;
  int ia = 0, iw1 = 0, iw2 = 0;
  FMALLOC("aofcanpr", 2, nsq(), ia);
  FMALLOC("wk1canpr", 2, nstr, iw1);
  FMALLOC("wk2canpr", 2, nstr, iw2);
  proj(wkarr.real(ia), wkarr.real(iw1), wkarr.real(iw2));
  FFREE(iw2);
  FFREE(iw1);
  FFREE(ia);
  TIME2(t1, t2, "canproj   ");
}

}  // namespace

void ITRHEAD() {
  to_output_and_log([](int u) {
    fio::lwrite(u, " ");
    fio::fwrite(u, kHeadFormat, "i", "u", "d", "i", "g", "            ");
    fio::fwrite(u, kHeadFormat, "t", "p", "i", "c", "r", "            ", "      ", "  RMS  ", "maximum");
    fio::fwrite(u, kHeadFormat, "e", "d", "i", "u", "i", "            ", "energy", "density", " DIIS  ");
    fio::fwrite(u, kHeadFormat, "r", "t", "s", "t", "d", "total energy", "change", "change ", " error ");
    fio::lwrite(u, " ");
  });
}

void ITRINFO(int iter, int igrid, double de, double drms) {
  const std::string_view updt = scfaux.scfflg(5) == 1 ? "Y" : "N";
  std::string_view diis = "N";
  if (scfiter.diisused == 1) diis = "Y";
  if (scfiter.nodiis == 1) diis = "A";
  // A grid index outside the table shows as "?" rather than reading past it.
  std::string_view grid = "?";
  if (igrid >= 1 && igrid <= static_cast<int>(kGridLetters.size())) grid = kGridLetters.substr(std::size_t(igrid - 1), 1);
  int icut = scfiter.icut;
  if (kw94.nops == 1) {
    icut = 0;
    grid = "N";
  }
  const double etot = enrgs.energy(1);
  to_output_and_log([&](int u) {
    if (iter == 0) {
      fio::fwrite(u, "(A4,3X,A,2X,A,2X,1X,I3,2X,A,F18.11)", "etot", "P", updt, icut, grid, etot);
    } else if (iter == 1) {
      fio::fwrite(u, "(A4,1X,I3,2X,A,2X,A,I3,2X,A,F18.11,9X,2(1X,1P,E8.1))", "etot", iter, updt, diis, icut,
                  grid, etot, drms, scfiter.errmax);
    } else {
      fio::fwrite(u, "(A4,1X,I3,2X,A,2X,A,I3,2X,A,F18.11,3(1X,1P,E8.1))", "etot", iter, updt, diis, icut, grid,
                  etot, de, drms, scfiter.errmax);
    }
  });
}

void SYMFOCK(int mode) {
  int ia = 0;
  FMALLOC("aojorksy", 2, nsq(), ia);
  double* a = wkarr.real(ia);
  for (int h = 1; h <= molsize.nham; ++h) {
    const int jrec = striplay.jkbase + 2 * h - 1;
    const int krec = striplay.jkbase + 2 * h;
    if (mode == 0) {
      SYMMET(jrec, a);
      SYMMET(krec, a);
    } else if (symflag.nfoldop > 1) {
      FOLDMAT(jrec, 0, a);
      FOLDMAT(krec, 0, a);
    }
  }
  FFREE(ia);
}

void SYMMET(int irec, double* a) {
  const int n = basdim.nfb;
  read_mat(irec, a);
  auto at = [&](int i, int j) -> double& { return a[(i - 1) + std::int64_t(j - 1) * n]; };
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i < j; ++i) {
      double s = at(j, i) + at(i, j);
      // Within one exponent class the two triangles are averaged; across
      // classes each triangle holds a part of the element and they are summed.
      if (atblk.ksclass(i) == atblk.ksclass(j)) s *= 0.5;
      at(i, j) = s;
      at(j, i) = s;
    }
  write_mat(irec, a);
}

void ZCANPROJ() { timed_projection(CANPROJ); }

void CANPROJ(double* a, double* w1, double* w2) {
  if (!build_projector(a, w1, w2)) return;
  project_range(jkrec.jkrec(1) + 1, jkrec.jkrec(1) + 2 * molsize.nham, a, w1, w2);
}

void ZCANPROJORKB() { timed_projection(CANPROJORKB); }

void CANPROJORKB(double* a, double* w1, double* w2) {
  const int nham = molsize.nham;
  const int jk1 = jkrec.jkrec(1), jk2 = jkrec.jkrec(2);
  // Overlapping ranges would project the shared matrices twice.
  if (nham > 0 && jk1 + 1 <= jk2 + nham && jk2 + 1 <= jk1 + 2 * nham) {
    GIVEUP();
    fio::lwrite(iout.iout, " J/K and further matrices overlap for nham =", nham);
    SPLAT();
  }
  if (!build_projector(a, w1, w2)) return;
  if (scfaux.scfflg(5) == 1) project_range(jk1 + 1, jk1 + 2 * nham, a, w1, w2);
  if (scfaux.scfflg(3) == 1) project_range(jk2 + 1, jk2 + nham, a, w1, w2);
}

void ZPRINTJK() {
  int ia = 0;
  FMALLOC("amatprin", 2, nsq(), ia);
  PRINTJK(wkarr.real(ia));
  FFREE(ia);
}

void PRINTJK(double* a) {
  if (kw107.jksep != 1) {
    fio::lwrite(iout.iout, " J and K matrices printed below are actually");
    fio::lwrite(iout.iout, " J-X and K-2*X.  For proper J and K output,");
    fio::lwrite(iout.iout, " rerun program with jksep=1 ");
  }
  for (int h = 1; h <= molsize.nham; ++h) {
    fio::lwrite(iout.iout, " Hamiltonian number ", h);
    OUTDCN("J in AO   ", 1, jkrec.jkrec(1) + 2 * h - 1, basdim.nfb, a);
    OUTDCN("K in AO   ", 1, jkrec.jkrec(1) + 2 * h, basdim.nfb, a);
  }
}
