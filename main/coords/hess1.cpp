// The first Hessian of a geometry optimization: the choice by inhess, the
// &hess readers, the rigid-body projection of a Hessian.
#include "main/coords/hess1.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/coords/geocvt.hpp"
#include "main/coords/grad2.hpp"
#include "main/coords/hessfile.hpp"
#include "main/craylib/craylib.hpp"
#include "main/geometry/geom.hpp"
#include "main/input/input_reader.hpp"
#include "main/input/zmatout.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

// Gives an optimization its starting Hessian from an empirical model, the &hess section or RDHESS,
// and projects rigid-body motion out of a given Hessian. HESS1 branches on optset.inhess and hands
// h to one source; the Fischer and Schlegel route fills hessbond first and takes its scratch space
// from FMALLOC. KEYHESS can report an internal-coordinate matrix of the wrong size, and HESS1 then
// goes round once more with the Schlegel model. Symmetrization comes last and is left out for
// inhess 3. HESS1 does not call FIXHESS, which rewrites h in place with scratch from ZFIXHESS.
hessnat_blk hessnat;
int hess1_list_cap = std::numeric_limits<int>::max();
BondMatrix hessbond;

namespace {

constexpr int kInput = punit::iogeo;

// Element (r, c), counted from 1, of a column-major matrix with ld rows. The offset is formed in
// size_t, so a large order cannot overflow int.
inline double& hel(double* h, int ld, int r, int c) {
  return h[std::size_t(r - 1) + std::size_t(c - 1) * std::size_t(ld)];
}

// HBONDIT adds to the matrix that BONDIT has just filled, so the two calls cannot change places.
void build_bonds() {
  BONDIT(hessbond, bondtab.iconn);
  HBONDIT(hessbond);
}

// The Fischer (inhess -1) or Schlegel (0) model over FINT's coordinate list;
// the unit matrix when the list cannot be held.
void internal_model(double* h, int ld, const double* xyz, int model) {
  const int nat3 = optcnt.nat3;
  build_bonds();
  // Six entries are a first try: FINT stores what fits and counts what it finds in ntot. Water,
  // with two stretches and a bend, needs 3 and passes; ammonia, with three stretches, three bends
  // and three wags, needs 9, so both arrays are taken again with mx = 9 and FINT runs a second
  // time.
  int mx = 6;
  int iiz = 0, iizty = 0;
  FMALLOC("fintiz  ", 1, std::int64_t(4) * mx, iiz);
  FMALLOC("fintizty", 1, mx, iizty);
  int n = 0, ntot = 0;
  FINT(hessbond, wkarr.ints(iiz), wkarr.ints(iizty), mx, n, ntot, 0);
  if (ntot > mx) {
    FFREE(iizty);
    FFREE(iiz);
    mx = std::min(ntot, hess1_list_cap);
    FMALLOC("fintiz  ", 1, std::int64_t(4) * mx, iiz);
    FMALLOC("fintizty", 1, mx, iizty);
    FINT(hessbond, wkarr.ints(iiz), wkarr.ints(iizty), mx, n, ntot, 0);
  }
  // After the second pass this holds only if hess1_list_cap is below ntot, since mx was set to the
  // smaller of the two.
  if (ntot > mx) {
    fio::lwrite(iout.iout, " WARNING: Unable to generate the requested", " guess hessian.");
    fio::lwrite(iout.iout, "          Will use unit hessian as initial ", "guess instead.");
    fio::lwrite(ioerr.ioerr, "WARNING: unit matrix used for initial hessian");
    UNIHESS(h, ld, nat3);
  } else {
    const std::int32_t* iz = wkarr.ints(iiz);
    const std::int32_t* izty = wkarr.ints(iizty);
    int ib = 0, id = 0, it = 0;
    // The row stride of bmat and iz is mx, not n, so the calls below pass both: mx to find an
    // element, n to know how many entries are filled.
    FMALLOC("fintbmat", 2, std::int64_t(nat3) * mx, ib);
    FMALLOC("fintdiag", 2, mx, id);
    FMALLOC("finttemp", 2, std::int64_t(nat3) * mx, it);
    double* bmat = wkarr.real(ib);
    double* f = wkarr.real(id);
    WILSON(iz, izty, mx, n, bmat, mx, nat3);
    if (model == -1)
      FISCHER(iz, izty, mx, n, nat3, hessbond, xyz, f);
    else
      SCHLEGEL(iz, izty, mx, n, f);
    // INTOCA writes its nat3 argument, so it gets a copy.
    int n3 = nat3;
    INTOCA(h, ld, bmat, mx, n, n3, f, wkarr.real(it));
    FFREE(it);
    FFREE(id);
    FFREE(ib);
  }
  FFREE(iizty);
  FFREE(iiz);
  // With mix 1 LINDH adds to h, so it must come after INTOCA or UNIHESS, which overwrite h. It
  // leaves out the pairs marked 1 or 2 in hessbond.
  if (kwopts.iopt(80) == 0) LINDH(h, ld, hessbond, 1);
}

[[noreturn]] void hess_fatal(std::string_view second) {
  GIVEUP();
  fio::lwrite(iout.iout, " error reading hessian from .in file");
  fio::lwrite(iout.iout, second);
  SPLAT();
}

// Positions the input file after the &hess header line; fatal when absent.
void find_hess(Words80& words, int& ipos, int& nw) {
  // The rewind lets a second call find the same section again; KEYHESS needs this after its
  // counting pass has read through the body.
  if (fio::is_open(kInput)) fio::rewind(kInput);
  KEYFIND(words, "hess", ipos, nw, 0);
  if (ipos == 0) hess_fatal(" start of $hess section not found");
}

// The dimension of a five-column Hessian from its L body lines, the last of
// which holds w words: the last block of columns takes w lines, each earlier
// one five more.
int five_column_dimension(std::int64_t lines, int w) {
  // Each block is a header line plus its rows, and the last line is a label plus w - 1 values. For
  // n = 9 the blocks take 10 and 5 lines, so lines = 15 and w = 5: the sum is 5 at t = 0 and 15 at
  // t = 1, which returns 4 + 5 = 9.
  std::int64_t sum = 0;
  for (int t = 0; t < 100000; ++t) {
    sum += w + 5 * std::int64_t(t);
    if (sum == lines) return w - 1 + 5 * t;
    if (sum > lines) break;
  }
  hess_fatal(" line count algorithm failed");
}

}  // namespace

void UNIHESS(double* h, int ld, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) hel(h, ld, i, j) = i == j ? 1.0 : 0.0;
}

// Copies the leading nat3 by nat3 block; both arrays have the leading dimension ld, and rows of g
// past nat3 are left alone.
void MIXHESS(const double* h, int ld, double* g) {
  const int nat3 = optcnt.nat3;
  for (int j = 0; j < nat3; ++j)
    for (int i = 0; i < nat3; ++i) g[std::size_t(i) + std::size_t(j) * std::size_t(ld)] = h[std::size_t(i) + std::size_t(j) * std::size_t(ld)];
  if (kwopts.ip(192) >= 5) OUTMAT("mixed hessian 1", ld, nat3, nat3, h);
}

void HESS1(double* h, int ld, const double* xyz) {
  const int nat3 = optcnt.nat3;
  // The loop runs at most twice: only the &hess cases set again, and they leave inhess at 0, which
  // cannot set it.
  bool again = true;
  while (again) {
    again = false;
    switch (optset.inhess) {
      case -3:
        build_bonds();
        LINDH(h, ld, hessbond, 0);
        break;
      case -2:
        BADGER(h, ld, xyz);
        break;
      case -1:
      case 0:
        internal_model(h, ld, xyz, optset.inhess);
        break;
      case 1:
        UNIHESS(h, ld, nat3);
        break;
      case 2:
      case 3: {
        int fallback = 0;
        KEYHESS(h, ld, fallback);
        if (fallback == 1) {
          // An internal-coordinate Hessian of the wrong size: the Schlegel
          // model instead.
          optset.inhess = 0;
          again = true;
        }
        break;
      }
      case 4:
      case 5: {
        int n = 0;
        RDHESS(h, ld, n);
        break;
      }
      default:
        break;
    }
  }
  // An inhess 3 matrix has order nopt in internal coordinates, while SYMHESS and the print here
  // work on Cartesian order nat3.
  if (optset.inhess != 3) {
    if (symflag.nfoldop >= 2) {
      if (kwopts.ip(192) >= 5) OUTMAT("initial hessian (unsymmetrized)", ld, nat3, nat3, h);
      SYMHESS(h, ld);
    }
    if (kwopts.ip(192) >= 4) OUTSYM("initial hessian", ld, nat3, h);
  }
  hessnat.natcom = molsize.natcom;
}

void KEYHESS(double* h, int ld, int& fallback) {
  fallback = 0;
  const int nat3 = optcnt.nat3;
  Words80 words;
  int ipos = 0, nw = 0;
  find_hess(words, ipos, nw);
  // The number of words after the keyword picks the layout: none means five columns, one a restart
  // count, two format=free.
  const int nextra = nw - ipos;
  int n = 0;
  if (nextra > 2) {
    GIVEUP();
    fio::lwrite(iout.iout, " invalid &hess line ");
    SPLAT();
  }
  if (nextra == 1) {
    // Count word: a partial Hessian of a numerical-Hessian restart.
    GETINT(words(ipos + 1).view(), hessopt.nhess, 1);
    // The restart data fill whole columns, so this path returns before the mirroring and the
    // rotation at the end.
    INHESC(kInput, h, ld, nat3, hessopt.nhess);
    return;
  }
  int ios = 0;
  if (nextra == 2) {
    if (!words(ipos + 1).view().starts_with("format") || !words(ipos + 2).view().starts_with("free"))
      DIE(" invalid &hess line ");
    if (optset.inhess != 2) {
      GIVEUP();
      fio::lwrite(iout.iout, " invalid &hess line ");
      fio::lwrite(iout.iout, " format=free option is only valid if ");
      fio::lwrite(iout.iout, " inhess=2 option is set in &gen section");
      SPLAT();
    }
    fio::fwrite(iout.iout, "(2x,a,i6)", "reading input hessian of dimension", nat3, " in free format");
    n = nat3;
    if (n > ld) hess_fatal(" the hessian does not fit its array");
    // Row i supplies the i values up to the diagonal and is a read of its own. For nat3 = 9 that
    // makes 45 numbers.
    for (int i = 1; i <= n; ++i) {
      fio::Targets row;
      for (int j = 1; j <= i; ++j) row.add(hel(h, ld, i, j));
      fio::read_list(kInput, row, &ios);
      if (ios != 0) RDERROR(kInput, "keyhess");
    }
  } else {
    // Five-column layout: its dimension from the number of lines.
    std::int64_t lines = 0;
    int w = 0;
    Words80 line;
    int lw = 0;
    // This pass only counts: lines gets the length of the body and w the word count of its last
    // line, the two values the dimension follows from.
    while (true) {
      RDLINE(kInput, line, lw, 0);
      if (lw == 0) hess_fatal(" end of $hess section not found");
      if (is_section_delimiter(line(1)(1))) break;
      ++lines;
      w = lw;
    }
    n = five_column_dimension(lines, w);
    fio::fwrite(iout.iout, "(2x,a,i6)", "reading input hessian of dimension", n, " in five columns format");
    if (optset.inhess == 2 && n != nat3) {
      GIVEUP();
      fio::lwrite(iout.iout, " error reading hessian from .in file");
      fio::lwrite(iout.iout, " expected ", nat3, " cartesian coordinates");
      SPLAT();
    }
    if (optset.inhess == 3 && n != optcnt.nopt) {
      fio::lwrite(iout.iout);
      fio::lwrite(iout.iout, " error reading hessian from .in file");
      fio::lwrite(iout.iout, " expected ", optcnt.nopt, " internal coordinates");
      fio::lwrite(iout.iout, " using internally generated hessian instead");
      fio::lwrite(iout.iout);
      // The return comes before h is written; HESS1 acts on the flag.
      fallback = 1;
      return;
    }
    // Here n comes from the input, so it is held against ld before an element is stored.
    if (n > ld) hess_fatal(" the hessian does not fit its array");
    find_hess(words, ipos, nw);
    // For n = 9 the first block holds columns 1 to 5 of rows 1 to 9, the second columns 6 to 9 of
    // rows 6 to 9. The header number and the row labels are read and dropped, so the position of a
    // line alone decides where its values go.
    for (int j0 = 1; j0 <= n; j0 += 5) {
      std::int32_t head = 0;
      fio::read_list(kInput, fio::Targets(head), &ios);
      if (ios != 0) RDERROR(kInput, "keyhess");
      const int jl = j0 + 4;
      for (int i = j0; i <= n; ++i) {
        std::int32_t label = 0;
        fio::Targets row(label);
        for (int j = j0; j <= (i < jl ? i : jl); ++j) row.add(hel(h, ld, i, j));
        fio::read_list(kInput, row, &ios);
        if (ios != 0) RDERROR(kInput, "keyhess");
      }
    }
  }
  // Only the lower triangle has been read; the rotation and the callers get the full matrix.
  for (int j = 2; j <= n; ++j)
    for (int i = 1; i < j; ++i) hel(h, ld, i, j) = hel(h, ld, j, i);
  // A Cartesian Hessian is given in the orientation of the input geometry;
  // an internal-coordinate one does not depend on the orientation. A zero
  // matrix is no rotation (none has been computed).
  if (optset.inhess != 2) return;
  bool have_rotation = false;
  for (const double r : zmatrot.rot) have_rotation = have_rotation || r != 0.0;
  if (!have_rotation) return;
  int it = 0;
  FMALLOC("temphess", 2, std::int64_t(ld) * ld, it);
  HESSROT(1, zmatrot.rot.data(), h, ld, wkarr.real(it));
  FFREE(it);
}

void INHESC(int unit, double* h, int ld, int nat3, int n) {
  // The count is twice the number of columns, rounded down: 12 and 13 both give 6.
  const int m = n / 2;
  auto column_failure = [&] {
    GIVEUP();
    fio::lwrite(iout.iout, " error reading partial hessian from input file");
    fio::lwrite(iout.iout, " check input: should be ", m, " rows");
    fio::lwrite(iout.iout, " of length ", nat3);
    SPLAT();
  };
  // More columns than the Hessian has cannot be held.
  if (m > nat3) column_failure();
  int ios = 0;
  for (int j = 1; j <= m; ++j) {
    fio::Targets col;
    col.add(std::span<double>(h + std::size_t(j - 1) * std::size_t(ld), std::size_t(nat3 > 0 ? nat3 : 0)));
    fio::read_list(unit, col, &ios);
    if (ios != 0) column_failure();
  }
  const int natom = molsize.natom;
  // The tables must follow the columns in this order, each as one read running over x, y, z of
  // atom 1, then atom 2.
  FArray<double, plimit::npa, 3>* tables[4] = {&hesinp.gener, &hesinp.gdipx, &hesinp.gdipy, &hesinp.gdipz};
  for (auto* g : tables) {
    fio::Targets rec;
    for (int a = 1; a <= natom; ++a)
      for (int c = 1; c <= 3; ++c) rec.add((*g)(a, c));
    fio::read_list(unit, rec, &ios);
    if (ios != 0) {
      GIVEUP();
      fio::lwrite(iout.iout, " error reading energy and dipole gradient");
      fio::lwrite(iout.iout, " information from input file.  Check input:");
      fio::lwrite(iout.iout, " should be 4 rows of length ", 3 * natom);
      fio::lwrite(iout.iout, " following partial hessian of ", m);
      fio::lwrite(iout.iout, " rows of length ", nat3, " in &hess section.");
      fio::lwrite(iout.iout, " This may be due to using a restart file ");
      fio::lwrite(iout.iout, " containing a partial hessian created by");
      fio::lwrite(iout.iout, " Torvex 3.0.  Numerical hessian restarts");
      fio::lwrite(iout.iout, " using v3.0 restart files are not allowed in ");
      fio::lwrite(iout.iout, " this version of Torvex.");
      SPLAT();
    }
  }
}

void ZFIXHESS(double* h, int ld, const double* v, int nvec, double shift) {
  const int nat3 = optcnt.nat3;
  int ip = 0, it = 0;
  FMALLOC("fixhtt1 ", 2, std::int64_t(nat3) * nat3, ip);
  FMALLOC("fixhtt2 ", 2, std::int64_t(nat3) * nat3, it);
  FIXHESS(h, ld, v, nvec, shift, wkarr.real(ip), wkarr.real(it));
  FFREE(it);
  FFREE(ip);
}

// Replaces h by p h p and then adds shift times v v^T for the vectors past nvec. This needs
// orthonormal vectors: p then sends each of them to zero, and a shifted one becomes an eigenvector
// of h with eigenvalue shift.
void FIXHESS(double* h, int ld, const double* v, int nvec, double shift, double* p, double* t) {
  const int nat3 = optcnt.nat3;
  if (nat3 <= 0) return;
  // p = I - v v^T over the six vectors.
  const std::size_t nn = std::size_t(nat3);
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t i = 0; i < nn; ++i) p[i + j * nn] = i == j ? 1.0 : 0.0;
  SGEMM("n", "t", nat3, nat3, 6, -1.0, v, nat3, v, nat3, 1.0, p, nat3);
  // The product h p goes to t first, because SGEMM may not write over a matrix it is reading.
  SGEMM("n", "n", nat3, nat3, nat3, 1.0, h, ld, p, nat3, 0.0, t, nat3);
  SGEMM("n", "n", nat3, nat3, nat3, 1.0, p, nat3, t, nat3, 0.0, h, ld);
  // The vectors after the first nvec keep the eigenvalue shift.
  const int first = nvec < 0 ? 0 : nvec;
  // All six vectors have been projected out whatever nvec is. With nvec = 5 only the sixth gets
  // the shift, with 6 none, with 0 or less all six.
  if (first < 6) {
    const double* vk = v + std::size_t(first) * nn;
    SGEMM("n", "t", nat3, nat3, 6 - first, shift, vk, nat3, vk, nat3, 1.0, h, ld);
  }
}
