// Symmetry-blocked diagonalization and the reproducible order and signs of
// eigenvectors.
//
// The matrix is decoupled by labels, gathered so that each label's rows and
// columns form one diagonal block, each block is diagonalized by itself,
// degenerate runs are put into a fixed order (and on request a canonical
// form), signs are fixed, and everything is scattered back to the positions
// of its label. Every step works in place on the caller's matrix with the
// scratch given; nothing is copied per column.
#include "main/numerics/diablk.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "main/blocks/basis.hpp"
#include "main/blocks/runtime.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/sorts.hpp"
#include "main/numerics/vecutil.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"

int diablk_info = 0;
int gigolo_first = 0;

namespace {

// Thresholds held as single-precision constants.
const double kDegenerate = sp(1.0e-10);   // neighbouring eigenvalues of one run
const double kSignificant = sp(1.0e-6);   // a component that counts
const double kZero = sp(1.0e-17);         // below this a component is zero

// Element (i, j) of a column-major matrix with leading dimension ld.
inline double& at(double* a, int ld, int i, int j) {
  return a[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * ld];
}
inline double* column(double* a, int ld, int j) {
  return a + static_cast<std::ptrdiff_t>(j - 1) * ld;
}

[[noreturn]] void bad_index(const char* line, int k, int value) {
  GIVEUP();
  fio::lwrite(iout.iout, line, k, value);
  SPLAT();
}

// Checks that indx(1..n) is a permutation of 1..n: first the range of every
// entry, then that no value repeats (indx(2n+1..3n) marks the values seen).
void check_index(const char* line, int n, const std::int32_t* indx, std::int32_t* mark) {
  for (int k = 1; k <= n; ++k) {
    const int v = indx[k - 1];
    if (v < 1 || v > n) bad_index(line, k, v);
  }
  std::fill(mark, mark + n, 0);
  for (int k = 1; k <= n; ++k) {
    const int v = indx[k - 1];
    if (mark[v - 1] != 0) bad_index(line, k, v);
    mark[v - 1] = 1;
  }
}

// The exchange sequence that makes new element k = old element indx(k):
// with W(k) (where the element wanted at k stands now) in indx(n+1..2n) and
// P(j) (where the element now at j must go) in indx(2n+1..3n), step k
// exchanges k and l = W(k) and updates both lists. Step k never reads W(k')
// for k' < k again, so W(k) keeps l as the k-th exchange partner; the caller
// replays the sequence on whatever moves and then calls reset_lists.
// Returns the partners, W(1..n).
std::int32_t* exchange_sequence(const char* line, int n, std::int32_t* indx) {
  std::int32_t* w = indx + n;
  std::int32_t* p = indx + 2 * static_cast<std::ptrdiff_t>(n);
  check_index(line, n, indx, p);
  for (int k = 1; k <= n; ++k) w[k - 1] = indx[k - 1];
  for (int k = 1; k <= n; ++k) p[indx[k - 1] - 1] = k;
  for (int k = 1; k <= n; ++k) {
    const int l = w[k - 1];
    const int pk = p[k - 1];
    p[l - 1] = pk;
    w[pk - 1] = l;
    p[k - 1] = k;
    w[k - 1] = l;  // the exchange partner of step k
  }
  return w;
}

// Leaves the work lists as the exchanges leave them: W(k) = P(k) = k.
void reset_lists(int n, std::int32_t* indx) {
  std::int32_t* w = indx + n;
  for (int k = 1; k <= n; ++k) w[k - 1] = k;
}

template <class T>
void permute_vector(const char* line, int idir, int n, T* v, std::int32_t* indx) {
  if (n < 1) return;
  const std::int32_t* seq = exchange_sequence(line, n, indx);
  for (int k = 1; k <= n; ++k) {
    const int l = seq[k - 1];
    if (l != k) std::swap(v[k - 1], v[l - 1]);
  }
  if (idir < 0) std::reverse(v, v + n);
  reset_lists(n, indx);
}

// The rule of SGN2EVEC for one column of m elements.
void first_significant_positive(int m, double* col) {
  for (int i = 0; i < m; ++i) {
    if (col[i] > kSignificant || col[i] < -kSignificant) {
      if (col[i] < 0.0) {
        for (int k = 0; k < m; ++k) col[k] = -col[k];
      }
      return;
    }
  }
}

// Removes the couplings between different labels and among negative labels
// in the leading n x n block of a. The condition is symmetric, so the lower
// and the upper triangle are each cleared column by column.
void decouple(int n, double* a, int lda, const std::int32_t* isym) {
  auto cut = [isym](int i, int j) { return isym[i - 1] != isym[j - 1] || isym[i - 1] < 0; };
  for (int j = 1; j <= n; ++j) {
    double* col = column(a, lda, j);
    for (int i = 1; i < j; ++i) {
      if (cut(i, j)) col[i - 1] = 0.0;
    }
    for (int i = j + 1; i <= n; ++i) {
      if (cut(i, j)) col[i - 1] = 0.0;
    }
  }
}

// Tie between column c and the chosen column ch at row r of a degenerate
// run: the first later row whose magnitudes differ decides for the larger;
// failing that, both columns get the first-significant-component sign and
// the first row where their signs are opposite decides for the positive one.
bool tie_prefers(double* a, int lda, int n, int start, int r, int c, int ch) {
  const int last = start + n - 1;
  for (int rr = r + 1; rr <= last; ++rr) {
    const double xc = std::fabs(at(a, lda, rr, c));
    const double xh = std::fabs(at(a, lda, rr, ch));
    if (std::fabs(xc - xh) > kZero) return xc > xh;
  }
  first_significant_positive(n, &at(a, lda, start, c));
  first_significant_positive(n, &at(a, lda, start, ch));
  for (int rr = start; rr <= last; ++rr) {
    const double xc = at(a, lda, rr, c);
    const double xh = at(a, lda, rr, ch);
    if (xc > kZero && xh < -kZero) return true;
    if (xh > kZero && xc < -kZero) return false;
  }
  GIVEUP();
  fio::lwrite(iout.iout, " DayGlo: identical eigenvectors ");
  SPLAT();
}

[[noreturn]] void block_solver_failed(int info) {
  GIVEUP();
  if (info > 0) {
    fio::lwrite(iout.iout, " diagonalization failed in diablk ", info);
  } else {
    fio::lwrite(iout.iout, " bad input to ssyev in diablk ", info);
  }
  SPLAT();
}

}  // namespace

void SORTMATI(int idir, int n, int m, double* a, int lda, std::int32_t* indx) {
  if (n < 1) return;
  const std::int32_t* seq = exchange_sequence(" bad index array in sortmati ", n, indx);
  // The row exchanges are replayed column by column, which moves the same
  // elements as exchanging whole rows but reads each column contiguously.
  for (int j = 1; j <= m; ++j) {
    double* col = column(a, lda, j);
    for (int k = 1; k <= n; ++k) {
      const int l = seq[k - 1];
      if (l != k) std::swap(col[k - 1], col[l - 1]);
    }
    if (idir < 0) std::reverse(col, col + n);
  }
  reset_lists(n, indx);
}

void SORTMATJ(int idir, int n, int m, double* a, int lda, std::int32_t* indx) {
  if (n < 1) return;
  const std::int32_t* seq = exchange_sequence(" bad index array in sortmatj ", n, indx);
  for (int k = 1; k <= n; ++k) {
    const int l = seq[k - 1];
    if (l != k) std::swap_ranges(column(a, lda, k), column(a, lda, k) + m, column(a, lda, l));
  }
  if (idir < 0) {
    for (int k = 1; k <= n / 2; ++k) {
      std::swap_ranges(column(a, lda, k), column(a, lda, k) + m, column(a, lda, n + 1 - k));
    }
  }
  reset_lists(n, indx);
}

void SORTVEC(int idir, int n, double* v, std::int32_t* indx) {
  permute_vector(" bad index array in sortvec ", idir, n, v, indx);
}

void SORTIVEC(int idir, int n, std::int32_t* iv, std::int32_t* indx) {
  permute_vector(" bad index array in sortivec ", idir, n, iv, indx);
}

void SGNEVEC(int m, int n, double* v, int ldv) {
  if (m < 1) return;
  for (int j = 1; j <= n; ++j) {
    double* col = column(v, ldv, j);
    double big = std::fabs(col[0]);
    int ib = 1;
    for (int d = 1; d <= m; ++d) {
      const double x = std::fabs(col[d - 1]);
      if (x > big * (1.0 + d * kDegenerate)) {
        big = x;
        ib = d;
      }
    }
    if (col[ib - 1] < 0.0) {
      for (int i = 0; i < m; ++i) col[i] = -col[i];
    }
  }
}

void SGN2EVEC(int m, int n, double* v, int ldv) {
  for (int j = 1; j <= n; ++j) first_significant_positive(m, column(v, ldv, j));
}

void ZEROSPC(double* a, const std::int32_t* isym) {
  decouple(basdim.nfb, a, basdim.nfb, isym);
}

void ZEROSP(int n, double* a) {
  for (int i = 0; i < n; ++i) a[i] = 0.0;
}

void DAYGLO(int iflag, int lda, int n, int cnt, int first, int start, double* a,
            [[maybe_unused]] double* work, double* e) {
  int lo = start + first - 1;
  int hi = lo + cnt - 1;
  const int last = start + n - 1;
  const bool break_ties = kwopts.iopt(20) == 1;
  double best = 0.0;
  int chosen = lo;
  for (int r = start; r <= last; ++r) {
    for (int c = lo; c <= hi; ++c) {
      const double x = std::fabs(at(a, lda, r, c));
      if (x > best + kSignificant) {
        chosen = c;
        best = x;
      } else if (break_ties && best > kSignificant && std::fabs(x - best) <= kSignificant) {
        if (tie_prefers(a, lda, n, start, r, c, chosen)) {
          chosen = c;
          best = x;
        }
      }
    }
    if (best <= kSignificant) continue;  // no member has a component on this row
    // The member with the largest component on this row goes to the end of
    // the open part of the run.
    if (chosen != hi) {
      std::swap_ranges(column(a, lda, chosen), column(a, lda, chosen) + lda, column(a, lda, hi));
      std::swap(e[chosen - 1], e[hi - 1]);
    }
    if (iflag == 1) {
      // The remaining members lose their component on this row.
      const double* taken = column(a, lda, hi);
      for (int j = lo; j <= hi - 1; ++j) {
        const double t = at(a, lda, r, j) / at(a, lda, r, hi);
        if (std::fabs(t) > kZero) {
          double* col = column(a, lda, j);
          SAXPY(lda, -t, taken, 1, col, 1);
          for (int i = 0; i < n; ++i) {
            if (std::fabs(col[i]) <= kZero) col[i] = 0.0;
          }
        }
      }
    }
    --hi;
    best = 0.0;
    chosen = lo;
    if (lo > hi) return;
  }
  if (lo < hi) {
    GIVEUP();
    fio::lwrite(iout.iout, " DayGlo: could not sort all orbitals ");
    SPLAT();
  }
}

void GIGOLO(int iflag, [[maybe_unused]] int iprint, int n, int start, int lda, double* e,
            double* a, double* work) {
  if (n <= 1) return;
  // Neighbours belong to one run when their eigenvalues are within the
  // degeneracy threshold. The difference is taken in magnitude, so a set in
  // descending order forms its runs like an ascending one.
  gigolo_first = 1;
  for (int k = 1; k <= n - 1; ++k) {
    const double gap = std::fabs(e[start + k - 1] - e[start + k - 2]);
    if (gap <= kDegenerate) continue;
    const int cnt = k - gigolo_first + 1;
    if (cnt >= 2) DAYGLO(iflag, lda, n, cnt, gigolo_first, start, a, work, e);
    gigolo_first = k + 1;
  }
  const int cnt = n - gigolo_first + 1;
  if (cnt >= 2) DAYGLO(iflag, lda, n, cnt, gigolo_first, start, a, work, e);
}

void OSSYEV(Text name, int n, double* a, int lda, double* e, double* work, int lwork,
            int& info) {
  SSYEV("V", "U", n, a, lda, e, work, lwork, info);
  if (info != 0) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a,a)",
                info > 0 ? " diagonalization failed in " : " bad input to ossyev in ", name);
    fio::fwrite(iout.iout, "(a,i4)", " return code = ", info);
    SPLAT();
  }
  if (kwopts.iopt(16) == -1) return;
  if (n < 1) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a)", " Gigolo: called for no orbitals ");
    fio::fwrite(iout.iout, "(a,a)", " from ", name);
    SPLAT();
  }
  GIGOLO(1, kwopts.ip(169), n, 1, lda, e, a, work);
  ORTHD(a, lda, n, n);
}

void DIABLK(int iflag, int isort, int n, double* a, int lda, double* e,
            const std::int32_t* isym, double* wk3, std::int32_t* itmp1,
            std::int32_t* itmp2, std::int32_t* itmp3) {
  int f = iflag;
  if (kwopts.iopt(16) == 1) f = 1;
  if (kwopts.iopt(16) == -1) f = 0;
  const int iout6 = iout.iout;
  const bool print = kwopts.ip(169) >= 2;
  const std::ptrdiff_t nn = n;

  decouple(n, a, lda, isym);

  // Block table in order of first appearance; the block of each position
  // goes to itmp3(n+1..2n) for the gathering below.
  std::int32_t* blockof = itmp3 + nn;
  int nblock = 0;
  int prev = 0;  // block of the previous position: labels often come in runs
  for (int i = 1; i <= n; ++i) {
    const std::int32_t label = isym[i - 1];
    int b = 0;
    if (prev > 0 && itmp1[prev - 1] == label) {
      b = prev;
    } else {
      for (int k = 1; k <= nblock; ++k) {
        if (itmp1[k - 1] == label) {
          b = k;
          break;
        }
      }
    }
    if (b == 0) {
      b = ++nblock;
      itmp1[b - 1] = label;
      itmp2[b - 1] = 0;
    }
    ++itmp2[b - 1];
    blockof[i - 1] = b;
    prev = b;
  }

  if (print) {
    fio::lwrite(iout6, " Number of Block  ", nblock);
    fio::fwrite(iout6, "(a/(16i5))", " Label of each Block  ",
                std::span<const std::int32_t>(itmp1, nblock));
    fio::fwrite(iout6, "(a/(16i5))", " Number of elements in each Block  ",
                std::span<const std::int32_t>(itmp2, nblock));
  }

  // Gathering index: block after block, the positions of its label in
  // ascending order (the next free slot of each block in itmp3(2n+1..)).
  std::int32_t* next = itmp3 + 2 * nn;
  for (int b = 1, s = 1; b <= nblock; ++b) {
    next[b - 1] = s;
    s += itmp2[b - 1];
  }
  for (int i = 1; i <= n; ++i) itmp3[next[blockof[i - 1] - 1]++ - 1] = i;
  SORTMATI(0, n, n, a, lda, itmp3);
  SORTMATJ(0, n, n, a, lda, itmp3);

  // Descending order within the blocks: diagonalize -A.
  if (isort == -1) {
    for (int j = 1; j <= n; ++j) {
      double* col = column(a, lda, j);
      for (int i = 0; i < n; ++i) col[i] = -col[i];
    }
  }

  for (int b = 1, s = 1; b <= nblock; ++b) {
    const int m = itmp2[b - 1];
    if (itmp1[b - 1] >= 0) {
      SSYEV("V", "U", m, &at(a, lda, s, s), lda, &e[s - 1], wk3, 3 * lda, diablk_info);
      if (diablk_info != 0) block_solver_failed(diablk_info);
      if (f == 1) GIGOLO(1, kwopts.ip(169), m, s, lda, e, a, wk3);
      ORTHD(&at(a, lda, s, s), lda, m, m);
    } else {
      // Not diagonalized: the diagonal element and the unit vector.
      for (int k = s; k < s + m; ++k) {
        e[k - 1] = at(a, lda, k, k);
        at(a, lda, k, k) = 1.0;
      }
    }
    s += m;
  }

  if (isort == -1) {
    for (int i = 0; i < n; ++i) e[i] = -e[i];
  }

  // Each column is zero outside its block, so the rules see only its block.
  if (f == 1) {
    SGN2EVEC(n, n, a, lda);
  } else {
    SGNEVEC(n, n, a, lda);
  }

  // Putting back: itmp3(i) = the gathered position of position i.
  std::int32_t* gathered = itmp3 + nn;
  std::copy(itmp3, itmp3 + nn, gathered);
  for (int k = 1; k <= n; ++k) itmp3[gathered[k - 1] - 1] = k;
  SORTMATI(0, n, n, a, lda, itmp3);
  SORTMATJ(0, n, n, a, lda, itmp3);
  SORTVEC(0, n, e, itmp3);

  if (isort < -1 || isort > 1) {
    INDEXX(n, e, itmp3);
    SORTMATJ(isort, n, n, a, lda, itmp3);
    SORTVEC(isort, n, e, itmp3);
    // Degenerate runs across blocks, by exchanges only.
    if (f == 1) GIGOLO(2, kwopts.ip(169), n, 1, lda, e, a, wk3);
  }

  if (print) {
    fio::fwrite(iout6, "(a)", " Eigenvectors From Zdiablk");
    for (int i = 1; i <= n; ++i) {
      fio::fwrite(iout6, "(2x,i3,1x,f14.9/(7f11.8))", i, e[i - 1],
                  std::span<const double>(column(a, lda, i), lda));
    }
  }
}

void ZDIABLK(int iflag, int isort, int n, double* a, int lda, double* e,
             const std::int32_t* isym) {
  const std::int64_t ld = lda;
  int iwk3 = 0, itmp1 = 0, itmp2 = 0, itmp3 = 0;
  FMALLOC("wk3", 2, 3 * ld, iwk3);
  FMALLOC("itmp1", 1, ld, itmp1);
  FMALLOC("itmp2", 1, ld, itmp2);
  FMALLOC("itmp3", 1, 3 * ld, itmp3);
  DIABLK(iflag, isort, n, a, lda, e, isym, wkarr.real(iwk3), wkarr.ints(itmp1),
         wkarr.ints(itmp2), wkarr.ints(itmp3));
  FFREE(itmp3);
  FFREE(itmp2);
  FFREE(itmp1);
  FFREE(iwk3);
}
