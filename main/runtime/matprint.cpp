// Matrix, vector and integer-table printing; shell transformation store.
#include "main/runtime/matprint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/store.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"

namespace {

// Columns per block of the matrix printers.
constexpr int kBlock = 5;
// Cartesian components of the label table (s to k).
constexpr int kComponents = 165;
// Magnitude below which OUTSPDF leaves an element out: 1.0e-10 in single
// precision.
const double kSpdfThresh = sp(1.0e-10);
// Leading dimension of the matrices exchanged with MATXLM and MATZLM.
constexpr long long kLd45 = 45;

void blank() { fio::lwrite(iout.iout); }

// Element (i, j), 1-based, of a column-major matrix.
inline double at(const double* a, long long lda, long long i, long long j) {
  return a[(i - 1) + (j - 1) * lda];
}

double sum_squares(const double* a, long long lda, long long m, long long n) {
  double s = 0.0;
  for (long long j = 1; j <= n; ++j)
    for (long long i = 1; i <= m; ++i) {
      const double x = at(a, lda, i, j);
      s += x * x;
    }
  return s;
}

// Common head of the real-matrix printers: a blank line, then either the
// check-sum line (ip(99) >= 2; returns false, nothing more is printed) or the
// title (returns true, the body follows).
bool frame_head(Text title, double s) {
  blank();
  if (kwopts.ip(99) >= 2) {
    fio::fwrite(iout.iout, "(2x,a,6x,a,f20.10)", title, "sum of all elements**2 =", s);
    return false;
  }
  fio::fwrite(iout.iout, "(2x,a)", title);
  return true;
}

int nblocks(int n) { return (n - 1) / kBlock + 1; }

// Header line of a block: the numbers of columns jlo..jhi.
void block_header(std::string_view layout, int jlo, int jhi) {
  fio::Items it;
  for (int j = jlo; j <= jhi; ++j) it.add(j);
  fio::write(iout.iout, layout, it);
}

// Row i of a block: i, then elements (i, jlo..jhi).
void block_row(std::string_view layout, const double* a, long long lda, int i, int jlo, int jhi) {
  fio::Items it;
  it.add(i);
  for (int j = jlo; j <= jhi; ++j) it.add(at(a, lda, i, j));
  fio::write(iout.iout, layout, it);
}

// Body of OUTMAT and OUTMAT2.
void full_body(std::string_view head, std::string_view row, const double* a, int lda, int m, int n) {
  for (int k = 1; k <= nblocks(n); ++k) {
    const int jlo = kBlock * k - (kBlock - 1);
    const int jhi = std::min(kBlock * k, n);
    blank();
    block_header(head, jlo, jhi);
    for (int i = 1; i <= m; ++i) block_row(row, a, lda, i, jlo, jhi);
  }
}

constexpr std::string_view kHead1P = "(5x,5(6x,i3,6x))";
constexpr std::string_view kRow1P = "(i4,1x,5(1pe15.6))";

// Lower-triangle body over n columns; row(i, jlo, jhi, out) yields elements
// (i, jlo..jhi) into out[0..]. An order below 1 prints no block: there is no
// element to show.
template <class RowFn>
void triangle_body(int n, RowFn&& row) {
  if (n < 1) return;
  std::array<double, kBlock> buf{};
  for (int c = 1; c <= n; c += kBlock) {
    const int chi = std::min(c + kBlock - 1, n);
    blank();
    block_header(kHead1P, c, chi);
    for (int i = c; i <= n; ++i) {
      const int jhi = std::min(i, chi);
      row(i, c, jhi, buf.data());
      fio::Items it;
      it.add(i);
      for (int j = c; j <= jhi; ++j) it.add(buf[static_cast<std::size_t>(j - c)]);
      fio::write(iout.iout, kRow1P, it);
    }
  }
}

// Values v(1..n) in lines of the given format (format reversion breaks them).
void vector_lines(std::string_view layout, int n, const double* v) {
  fio::write(iout.iout, layout, fio::Items(std::span<const double>(v, static_cast<std::size_t>(std::max(n, 0)))));
}

[[noreturn]] void fatal(std::string_view msg) {
  GIVEUP();
  fio::lwrite(iout.iout, msg);
  SPLAT();
}

}  // namespace

void OUTMAT(Text title, int lda, int m, int n, const double* a) {
  if (frame_head(title, sum_squares(a, lda, m, n))) full_body(kHead1P, kRow1P, a, lda, m, n);
  blank();
}

void OUTMAT2(Text title, int lda, int m, int n, const double* a) {
  if (frame_head(title, sum_squares(a, lda, m, n))) full_body("(5x,6(3x,i3,6x))", "(i4,1x,6f12.6)", a, lda, m, n);
  blank();
}

void OUTSYM(Text title, int lda, int n, const double* a) {
  if (frame_head(title, sum_squares(a, lda, n, n))) {
    triangle_body(n, [&](int i, int jlo, int jhi, double* out) {
      for (int j = jlo; j <= jhi; ++j) out[j - jlo] = at(a, lda, i, j);
    });
  }
  blank();
}

void OUTVEC(Text title, int n, const double* v) {
  if (frame_head(title, sum_squares(v, 1, 1, n))) vector_lines("(5(1pe15.6))", n, v);
  blank();
}

void OUTVEC2(Text title, int n, const double* v) {
  if (frame_head(title, sum_squares(v, 1, 1, n))) vector_lines("(6f12.6)", n, v);
  blank();
}

void OUTMAT3(Text mode, Text title, int lda, int m, int n, const double* a) {
  blank();
  fio::fwrite(iout.iout, "(a)", title);
  const bool by_rows = !mode.empty() && mode[0] == 'n';
  constexpr std::string_view layout = "(10f12.6)";
  if (by_rows) {
    for (int i = 1; i <= m; ++i) {
      fio::Items it;
      for (int j = 1; j <= n; ++j) it.add(at(a, lda, i, j));
      fio::write(iout.iout, layout, it);
    }
  } else {
    for (int j = 1; j <= n; ++j)
      fio::write(iout.iout, layout,
                 fio::Items(std::span<const double>(a + static_cast<long long>(j - 1) * lda,
                                                    static_cast<std::size_t>(std::max(m, 0)))));
  }
}

void OUTSPDF(Text title, int lda, int ioff, int m, int n, const double* a) {
  blank();
  fio::lwrite(iout.iout, title);
  // One entry per Cartesian component of the label table: labels are
  // distinct table entries, so a column never needs more.
  std::array<double, kComponents> val{};
  std::array<int, kComponents> lab{};
  for (int j = 1; j <= n; ++j) {
    std::size_t cnt = 0;
    for (int i = 1; i <= m; ++i) {
      const double x = at(a, lda, i, j);
      if (std::fabs(x) <= kSpdfThresh) continue;
      const long long k = static_cast<long long>(ioff) + i;
      if (k < 1 || k > kComponents) {
        GIVEUP();
        fio::lwrite(iout.iout, " outspdf: no Cartesian component label for entry ", static_cast<int>(k), " (1 to 165)");
        SPLAT();
      }
      val[cnt] = x;
      lab[cnt] = static_cast<int>(k);
      ++cnt;
    }
    fio::Items labels;
    for (std::size_t k = 0; k < cnt; ++k) labels.add(shaux.cartlab(lab[k]));
    fio::write(iout.iout, "(16(1x,a4))", labels);
    fio::write(iout.iout, "(4f19.16)", fio::Items(std::span<const double>(val.data(), cnt)));
  }
}

void OUTPAIR(Text title, const double* a) {
  const long long nfb = basdim.nfb;
  const int natom = molsize.natom;
  blank();
  double total = 0.0;
  for (int i = 1; i <= natom; ++i) {
    const long long offi = atfunc.nast(i - 1);
    const int nfi = atshell.naf(i);
    for (int j = 1; j <= natom; ++j) {
      const long long offj = atfunc.nast(j - 1);
      const int nfj = atshell.naf(j);
      double p = 0.0;
      for (int s = 1; s <= nfj; ++s)
        for (int r = 1; r <= nfi; ++r) {
          const double x = at(a, nfb, offi + r, offj + s);
          p += x * x;
        }
      total += p;
      fio::fwrite(iout.iout, "(a,a,2i5,e20.10)", " outpair ", title, i, j, p);
    }
  }
  fio::fwrite(iout.iout, "(a,a,e20.10)", " outpair Total Sum ", title, total);
}

void OUTDCN(Text title, int iflag, int irec, int lda, double* a) {
  const int n = basdim.nfb;
  if (irec > 0) RDSTRIP(n, n, irec, 0, a);
  if (kwopts.iopt(57) != 0) {
    OUTSYM(title, lda, n, a);
    return;
  }
  int iw = 0, ilst = 0, icnt = 0;
  FMALLOC("dcnout1 ", 2, n, iw);
  FMALLOC("dcnout1 ", 1, 3LL * n, ilst);
  FMALLOC("dcnout1 ", 1, n, icnt);
  DCNPRT(title, iflag, lda, a, wkarr.real(iw), wkarr.ints(ilst), wkarr.ints(icnt));
  FFREE(icnt);
  FFREE(ilst);
  FFREE(iw);
}

void DCNPRT(Text title, int iflag, int lda, const double* a, double* w, std::int32_t* lst,
            std::int32_t* cnt) {
  const int n = basdim.nfb;
  const int ncon = dcntab.ntrue;
  View1<std::int32_t> c(cnt, n);
  View2<std::int32_t> l(lst, n, 3);
  for (int g = 1; g <= n; ++g) {
    c(g) = 0;
    l(g, 1) = l(g, 2) = l(g, 3) = 0;
  }
  // The member lists hold at most three functions per true function; a map
  // outside that shape would write past them, so it ends the run.
  for (int h = 1; h <= n; ++h) {
    const int g = std::abs(dcntab.ndc(h));
    if (g < 1 || g > n) {
      GIVEUP();
      fio::lwrite(iout.iout, " Bad true function in dcnprt ", h, g);
      SPLAT();
    }
    if (c(g) == 3) {
      GIVEUP();
      fio::lwrite(iout.iout, " More than three functions in a contraction in dcnprt ", g);
      SPLAT();
    }
    c(g) += 1;
    l(g, c(g)) = h;
  }
  if (ncon > n) {
    GIVEUP();
    fio::lwrite(iout.iout, " More true functions than basis functions in dcnprt ", ncon, n);
    SPLAT();
  }
  // The first-member form reads the first member of every true function.
  for (int g = 1; iflag <= 0 && g <= ncon; ++g) {
    if (c(g) == 0) {
      GIVEUP();
      fio::lwrite(iout.iout, " True function without members in dcnprt ", g);
      SPLAT();
    }
  }
  double s = 0.0;
  for (int i = 1; i <= ncon; ++i) {
    MKDCN(a, iflag, lda, w, i, 1, ncon, lst, cnt);
    for (int j = 1; j <= ncon; ++j) s += w[j - 1] * w[j - 1];
  }
  if (frame_head(title, s)) {
    triangle_body(ncon, [&](int i, int jlo, int jhi, double* out) {
      MKDCN(a, iflag, lda, w, i, jlo, jhi, lst, cnt);
      for (int j = jlo; j <= jhi; ++j) out[j - jlo] = w[j - 1];
    });
  }
  blank();
}

void MKDCN(const double* a, int iflag, int lda, double* out, int irow, int jfrom, int jto,
           const std::int32_t* lst, const std::int32_t* cnt) {
  const long long n = basdim.nfb;
  const auto member = [&](int g, int k) { return lst[(g - 1) + (k - 1) * n]; };
  const auto fac = [](int h) { return dcntab.dcn(h); };
  if (iflag > 0) {
    const int ne = cnt[irow - 1];
    for (int j = jfrom; j <= jto; ++j) {
      const int nf = cnt[j - 1];
      double sum = 0.0;
      for (int p = 1; p <= ne; ++p) {
        const int e = member(irow, p);
        for (int q = 1; q <= nf; ++q) {
          const int f = member(j, q);
          sum += fac(e) * at(a, lda, e, f) * fac(f);
        }
      }
      out[j - 1] = sum;
    }
  } else {
    const int e1 = member(irow, 1);
    for (int j = jfrom; j <= jto; ++j) {
      const int f1 = member(j, 1);
      out[j - 1] = at(a, lda, e1, f1) / (fac(e1) * fac(f1));
    }
  }
}

void PRTMATA(const std::int32_t* ia, int iunit, Text head, Text tail) {
  constexpr long long ld = plimit::npa;
  constexpr int per = 14;
  const int natom = molsize.natom;
  fio::fwrite(iunit, "(a)", head.substr(0, 7));
  for (int k = 1; k <= natom; k += per) {
    const int khi = std::min(k + per - 1, natom);
    fio::Items hd;
    for (int j = k; j <= khi; ++j) hd.add(atlabel.atlab(j));
    fio::write(iunit, "(9x,a,13(1x,a))", hd);
    for (int i = k; i <= natom; ++i) {
      fio::Items row;
      row.add(atlabel.atlab(i));
      for (int j = k; j <= std::min(i, khi); ++j) row.add(ia[(i - 1) + (j - 1) * ld]);
      fio::write(iunit, "(2x,a,14i5)", row);
    }
  }
  fio::fwrite(iunit, "(a)", tail.substr(0, 7));
}

namespace {

// The ten lines of the periodic-table layout: first and last entry, and the
// layout with the item edit descriptor written as '%'.
struct ElemLine {
  int first, last;
  std::string_view layout;
};
constexpr std::array<ElemLine, 10> kElemLines = {{
    {1, 2, "(3x,1x,%,48x,1x,%)"},
    {3, 10, "(3x,2(1x,%),30x,6(1x,%))"},
    {11, 18, "(3x,2(1x,%),30x,6(1x,%))"},
    {19, 36, "(3x,18(1x,%))"},
    {37, 54, "(3x,18(1x,%))"},
    {55, 57, "(3x,18(1x,%))"},
    {58, 71, "(3x,12x,14(1x,%))"},
    {72, 86, "(3x,9x,15(1x,%))"},
    {87, 89, "(3x,18(1x,%))"},
    {90, 103, "(3x,12x,14(1x,%))"},
}};

template <class Add>
void periodic_table(std::string_view edit, Add&& add) {
  blank();
  for (const ElemLine& ln : kElemLines) {
    std::string layout;
    for (char ch : ln.layout) {
      if (ch == '%') layout += edit;
      else layout += ch;
    }
    fio::Items it;
    for (int z = ln.first; z <= ln.last; ++z) add(it, z);
    fio::write(iout.iout, layout, it);
  }
  blank();
}

}  // namespace

void WRTELMI(const std::int32_t* ielm) {
  periodic_table("i2", [&](fio::Items& it, int z) { it.add(ielm[z - 1]); });
}

void WRTELMA(const FixedStr<2>* celm) {
  periodic_table("a2", [&](fio::Items& it, int z) { it.add(celm[z - 1]); });
}

void STRIPRT() {
  constexpr int nid = plimit::nfmx;  // matrix numbers of the store
  const auto list = [](std::string_view text, const FArray<std::int32_t, nid>& dir) {
    fio::Items ids;
    int count = 0;
    for (int id = 1; id <= nid; ++id) {
      if (dir(id) >= 0) {
        ids.add(id);
        ++count;
      }
    }
    fio::lwrite(iout.iout, text, count);
    if (count > 0) fio::write(iout.iout, "(16i5)", ids);
  };
  blank();
  list(" Nfb*Nfb strip used ", nxndir.indnxn);
  list(" Nfb*(Nfb+1)/2 strip used ", nxndir.indnxnl);
  blank();
}

// The shell transformation store lives in shaux: the solid harmonics (xrsh)
// with their column offsets (ioffrsh, 17 columns x 9 shell types), the
// AO-to-SH and SH-to-AO arrays (xaosh, xshao) with their column offsets
// (ioffaosh, 45 x 9). Column j of shell type l occupies the nc(l) places
// after its offset.
namespace {

enum class Dir { Get, Put };

// Copies ncol columns of shell type l between the store array and a (leading
// dimension 45); offsets has ldoff entries per shell type.
template <long long NS, long long NJ>
void copy_columns(Dir dir, FArray<double, NS>& store, const FArray<std::int32_t, NJ, 9>& offsets, int l, int ncol,
                  double* a) {
  const int nc = shtab.ncart(l);
  for (int j = 1; j <= ncol; ++j) {
    const long long off = offsets(j, l);
    double* col = a + (j - 1) * kLd45;
    for (int i = 1; i <= nc; ++i) {
      if (dir == Dir::Get) col[i - 1] = store(off + i);
      else store(off + i) = col[i - 1];
    }
  }
}

bool starts(Text op, std::string_view word) { return op.size() >= word.size() && op.substr(0, word.size()) == word; }

}  // namespace

void MATXLM(Text op, int l, double* a) {
  Dir dir = Dir::Get;
  if (starts(op, "get")) dir = Dir::Get;
  else if (starts(op, "put")) dir = Dir::Put;
  else fatal(" Illegal call to matxlm ");
  copy_columns(dir, shaux.xrsh, shaux.ioffrsh, l, 2 * l - 1, a);
}

void MATZLM(Text op, int l, double* a) {
  FArray<double, 4917>* store = nullptr;
  Dir dir = Dir::Get;
  if (starts(op, "getaosh")) { store = &shaux.xaosh; dir = Dir::Get; }
  else if (starts(op, "putaosh")) { store = &shaux.xaosh; dir = Dir::Put; }
  else if (starts(op, "getshao")) { store = &shaux.xshao; dir = Dir::Get; }
  else if (starts(op, "putshao")) { store = &shaux.xshao; dir = Dir::Put; }
  else fatal(" Illegal call to matzlm ");
  copy_columns(dir, *store, shaux.ioffaosh, l, shtab.ncart(l), a);
}
