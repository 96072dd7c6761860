// Group structure of the point group read from symtry.lis: multiplication
// table, inverses, orbit representatives of atoms and atom pairs, site
// subgroups and their cosets, the order of the operations, the Abelian
// subgroup, the axes of cubic groups, local frames of atoms; the shell
// rotations of every operation and the deviation of the geometry from its
// symmetry.
#include "main/symmetry/defsym_group.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/shellrot.hpp"
#include "main/numerics/sorts.hpp"
#include "main/runtime/geoprint.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/matprint.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

// Free-format lines on the output file between GIVEUP and SPLAT.
template <class... L>
[[noreturn]] void fatal(const L&... line) {
  GIVEUP();
  (fio::write_list(iout.iout, line), ...);
  SPLAT();
}

bool any_flag(int a) {
  return atomtab.iatbas(a) != 0 || atomtab.iatgrd(a) != 0 || atomtab.iatdaf(a) != 0 || atomtab.iatnuc(a) != 0;
}

bool begins(const FixedStr<8>& name, std::string_view prefix) { return name.view().substr(0, prefix.size()) == prefix; }

// Packed index of the unordered pair (a, b), larger atom first.
int packed(int a, int b) {
  const int hi = std::max(a, b), lo = std::min(a, b);
  return hi * (hi - 1) / 2 + lo;
}

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// y = rotop(k) times the position of atom a.
void image_of(int k, int a, double* y) {
  SGEMV("n", 3, 3, 1.0, symmap.rotop.at(1, 1, k), 3, atomtab.xyz.at(a, 1), plimit::npa, 0.0, y, 1);
}

// c = a b for 3 x 3 column-major matrices, each element summed over the
// inner index in ascending order from zero as the reference SGEMM sums it:
// the same bits without a library call per product.
void mul3(const double* a, const double* b, double* c) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      double s = 0.0;
      for (int l = 0; l < 3; ++l) s += b[l + 3 * j] * a[i + 3 * l];
      c[i + 3 * j] = s;
    }
}

// The nine-element sum |rotop(i) rotop(j) - I|.
double identity_error(int i, int j) {
  double p[9];
  mul3(symmap.rotop.at(1, 1, i), symmap.rotop.at(1, 1, j), p);
  double s = 0.0;
  for (int e = 0; e < 9; ++e) s += std::abs(p[e] - (e % 4 == 0 ? 1.0 : 0.0));
  return s;
}

// The nine-element sum |p - r|.
double matrix_distance(const double* p, const double* r) {
  double s = 0.0;
  for (int e = 0; e < 9; ++e) s += std::abs(p[e] - r[e]);
  return s;
}

// The operations sorted by a weighted sum of their nine elements, to find
// the first operation within a distance below tol of a matrix P without
// measuring every operation: each such operation's key lies within
// 2 tol of P's (weights between 1 and 2, and a margin far above the
// rounding of the keys), so only the operations in that window are
// measured, and the smallest number among those within tol is the first.
// Equal-width buckets over the keys give where a window starts. Elements
// that are not finite or exceed 2 in size (no rotation) leave the plain
// scan.
class OperationIndex {
 public:
  OperationIndex(int nsymop, double tol) : nsymop_(nsymop), tol_(tol), half_(2.0 * tol * (1.0 + 1e-6) + 1e-11) {
    for (int k = 1; k <= nsymop && usable_; ++k)
      for (int e = 0; e < 9; ++e) {
        const double v = symmap.rotop.at(1, 1, k)[e];
        if (!(std::abs(v) <= 2.0)) usable_ = false;
      }
    if (!usable_ || nsymop < 1) return;
    for (int k = 1; k <= nsymop; ++k) keys_.push_back({key(symmap.rotop.at(1, 1, k)), k});
    std::sort(keys_.begin(), keys_.end());
    lo_ = keys_.front().key;
    const double range = keys_.back().key - lo_;
    const int nb = 4 * nsymop;
    width_ = range > 0.0 ? range / nb : 1.0;
    // first_[b]: the first entry whose bucket is b or above.
    first_.assign(static_cast<std::size_t>(nb) + 2, static_cast<int>(keys_.size()));
    for (int e = static_cast<int>(keys_.size()) - 1; e >= 0; --e)
      first_[static_cast<std::size_t>(bucket(keys_[static_cast<std::size_t>(e)].key))] = e;
    for (std::size_t b = first_.size() - 1; b-- > 0;) first_[b] = std::min(first_[b], first_[b + 1]);
  }

  // The first k with |p - rotop(k)| below tol (0 for none) and its distance.
  void first_within(const double* p, int& found, double& dist) const {
    found = 0;
    dist = 0.0;
    if (!usable_) {
      for (int k = 1; k <= nsymop_ && found == 0; ++k) {
        const double s = matrix_distance(p, symmap.rotop.at(1, 1, k));
        if (s < tol_) {
          found = k;
          dist = s;
        }
      }
      return;
    }
    if (keys_.empty()) return;
    const double kp = key(p);
    for (std::size_t e = static_cast<std::size_t>(first_[static_cast<std::size_t>(bucket(kp - half_))]);
         e < keys_.size() && keys_[e].key <= kp + half_; ++e) {
      const Entry& c = keys_[e];
      if (c.key < kp - half_ || (found != 0 && c.k > found)) continue;
      const double s = matrix_distance(p, symmap.rotop.at(1, 1, c.k));
      if (s < tol_) {
        found = c.k;
        dist = s;
      }
    }
  }

 private:
  struct Entry {
    double key;
    int k;
    bool operator<(const Entry& o) const { return key < o.key || (key == o.key && k < o.k); }
  };
  static double key(const double* m) {
    static constexpr double kWeight[9] = {1.0, 1.618, 1.236, 1.854, 1.472, 1.090, 1.708, 1.326, 1.944};
    double s = 0.0;
    for (int e = 0; e < 9; ++e) s += kWeight[e] * m[e];
    return s;
  }
  // The bucket of a key, 0 below the first key and the last one above the
  // last key; monotone in the key.
  int bucket(double v) const {
    const double b = std::floor((v - lo_) / width_);
    const int last = static_cast<int>(first_.size()) - 1;
    if (!(b >= 0.0)) return 0;
    return b >= last ? last : static_cast<int>(b);
  }
  int nsymop_;
  double tol_, half_;
  bool usable_ = true;
  std::vector<Entry> keys_;
  double lo_ = 0.0, width_ = 1.0;
  std::vector<int> first_;
};

// Rows 1..natom of a 200 x 200 pair table, 16 integers of width 4 a line.
void print_pair_table(const FArray<std::int32_t, plimit::npa, plimit::npa>& t, int natom) {
  for (int i = 1; i <= natom; ++i) {
    fio::Items row;
    for (int j = 1; j <= natom; ++j) row.add(t(i, j));
    fio::write(iout.iout, "(16i4)", row);
  }
}

// A set of operation numbers 1..nopmx.
class OpSet {
 public:
  void add(int k) { w_[static_cast<std::size_t>((k - 1) / 64)] |= std::uint64_t{1} << ((k - 1) % 64); }
  OpSet operator&(const OpSet& o) const {
    OpSet r;
    for (std::size_t i = 0; i < kWords; ++i) r.w_[i] = w_[i] & o.w_[i];
    return r;
  }
  bool operator==(const OpSet& o) const { return w_ == o.w_; }
  // The members, ascending.
  std::vector<int> list(int nsymop) const {
    std::vector<int> v;
    for (int k = 1; k <= nsymop; ++k)
      if ((w_[static_cast<std::size_t>((k - 1) / 64)] >> ((k - 1) % 64)) & 1U) v.push_back(k);
    return v;
  }

 private:
  static constexpr std::size_t kWords = (plimit::nopmx + 63) / 64;
  std::array<std::uint64_t, kWords> w_{};
};

// The number of the subgroup with exactly the operations ops (ascending),
// appended to the list when it is not there yet; appended reports that.
int find_subgroup(const std::vector<int>& ops, bool& appended) {
  const int n = static_cast<int>(ops.size());
  appended = false;
  for (int s = 1; s <= symgrp.nsu; ++s) {
    if (symgrp.nop(s) != n) continue;
    bool same = true;
    for (int m = 1; m <= n && same; ++m) same = symgrp.isubgr(m, s) == ops[m - 1];
    if (same) return s;
  }
  // The list holds at most nopmx subgroups; only a new one can overflow it.
  if (symgrp.nsu >= plimit::nopmx) fatal(fio::Items(" time to redimension isubgr() "));
  const int s = ++symgrp.nsu;
  symgrp.nop(s) = n;
  for (int m = 1; m <= n; ++m) symgrp.isubgr(m, s) = ops[m - 1];
  appended = true;
  return s;
}

fio::Items subgroup_line(int s) {
  fio::Items it(s, symgrp.nop(s));
  for (int m = 1; m <= symgrp.nop(s); ++m) it.add(symgrp.isubgr(m, s));
  return it;
}

// The marks of a coset decomposition: " iuse()=" and the marks.
fio::Items marks_line(const std::vector<int>& iuse) {
  fio::Items it(" iuse()=");
  for (std::size_t k = 1; k < iuse.size(); ++k) it.add(iuse[k]);
  return it;
}

// Unit z' of a local frame: the direction of atom ia, or the axis of the
// first operation of iordsym for an atom at the origin.
void frame_axis(int ia, double* z) {
  for (int c = 1; c <= 3; ++c) z[c - 1] = atomtab.xyz(ia, c);
  const double r = std::sqrt(dot3(z, z));
  if (r < sp(1e-6)) {
    for (int c = 1; c <= 3; ++c) z[c - 1] = symrot.opaxis(c, symgrp.iordsym(1));
  } else {
    for (int c = 0; c < 3; ++c) z[c] /= r;
  }
}

// frame rows x', y', z' (column-major 3 x 3).
void set_frame(double* frame, const double* x, const double* y, const double* z) {
  for (int c = 0; c < 3; ++c) {
    frame[3 * c] = x[c];
    frame[3 * c + 1] = y[c];
    frame[3 * c + 2] = z[c];
  }
}

// The nonzero rows of each of the first n columns of a 45 x 45 matrix.
struct Columns {
  std::vector<int> start, row;
  Columns(const double* m, int n) {
    for (int j = 0; j < n; ++j) {
      start.push_back(static_cast<int>(row.size()));
      for (int l = 0; l < n; ++l)
        if (m[l + 45 * j] != 0.0) row.push_back(l);
    }
    start.push_back(static_cast<int>(row.size()));
  }
};

// One shell type of SETDFGOP: ao = the Cartesian rotation, sh = U^T ao T
// with the stored shell-to-AO (T) and AO-to-shell (U) matrices. Both
// products sum each element over the inner index in ascending order from
// zero, as the reference SGEMM does for ao T and for U^T S. The terms of the
// zero elements of T and U are left out: a product with a zero factor is a
// zero, and adding a zero leaves such a sum as it is (it starts at +0 and
// can never be -0).
void shell_rotation(int k, int ltype, int ld, double* ao, double* sh, std::string_view title, const double* t,
                    const Columns& tc, const double* u, const Columns& uc) {
  GETLROT(symmap.rotop.at(1, 1, k), ao, ld, ltype, kwopts.ip(63));
  const int n = shtab.ncart(ltype);
  double s[45 * 45];
  for (int j = 0; j < n; ++j) {
    double* sj = s + n * j;
    for (int i = 0; i < n; ++i) sj[i] = 0.0;
    for (int e = tc.start[j]; e < tc.start[j + 1]; ++e) {
      const int l = tc.row[e];
      const double b = t[l + 45 * j];
      const double* al = ao + ld * l;
      for (int i = 0; i < n; ++i) sj[i] += b * al[i];
    }
  }
  for (int j = 0; j < n; ++j) {
    const double* sj = s + n * j;
    for (int i = 0; i < n; ++i) {
      const double* ui = u + 45 * i;
      double v = 0.0;
      for (int e = uc.start[i]; e < uc.start[i + 1]; ++e) v += ui[uc.row[e]] * sj[uc.row[e]];
      sh[i + n * j] = v;
    }
  }
  if (kwopts.ip(63) > 1) {
    fio::lwrite(iout.iout, title, n);
    for (int i = 1; i <= n; ++i) {
      fio::Items row;
      for (int j = 1; j <= n; ++j) row.add(sh[(i - 1) + (j - 1) * n]);
      fio::write(iout.iout, "(10f8.4)", row);
    }
  }
}

// The inputs of one call of a step, byte for byte, so that a call on the
// same inputs as the previous one can take that call's results: the
// symmetry driver runs SETSYM0 twice on the same operations.
class InputBytes {
 public:
  template <class T>
  void add(const T* p, std::size_t n) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    bytes_.insert(bytes_.end(), b, b + n * sizeof(T));
  }
  bool operator==(const InputBytes&) const = default;

 private:
  std::vector<unsigned char> bytes_;
};

// nsymop and the matrices of its operations.
InputBytes operation_bytes() {
  InputBytes b;
  const int n = symcnt.nsymop;
  b.add(&n, 1);
  if (n > 0) b.add(symmap.rotop.at(1, 1, 1), static_cast<std::size_t>(9 * n));
  return b;
}

}  // namespace

void SETSYM0() {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  if (symflag.isymm == 0) return;
  TBLMUL();
  if (kwopts.ip(61) > 1) SYMGEO();
  ROTINV();
  SETDFGOP();
  IRATOM();
  IRATMPR();
  ATMGRP();
  ATPRGRP();
  COMPGRP();
  ORDSYM();
  ABEGRP();
  CUBGRP();
  TIME2(t1, t2, "setsym0   ");
}

void TBLMUL() {
  const int nsymop = symcnt.nsymop;
  // The table and its largest error depend on the operations alone: the
  // previous call's stand for the same operations.
  struct Memo {
    bool valid = false;
    InputBytes in;
    std::vector<std::int32_t> table;
    double emax = 0.0;
    int imax = 0, jmax = 0;
  };
  static Memo memo;
  InputBytes in = operation_bytes();
  double emax = -1.0;
  int imax = 1, jmax = 1;
  if (memo.valid && memo.in == in) {
    for (int j = 1; j <= nsymop; ++j)
      for (int i = 1; i <= nsymop; ++i)
        symrun.multab(i, j) = memo.table[static_cast<std::size_t>((i - 1) + nsymop * (j - 1))];
    emax = memo.emax;
    imax = memo.imax;
    jmax = memo.jmax;
  } else {
    memo.valid = false;
    const OperationIndex index(nsymop, sp(1e-4));
    for (int i = 1; i <= nsymop; ++i)
      for (int j = 1; j <= nsymop; ++j) {
        double p[9];
        mul3(symmap.rotop.at(1, 1, i), symmap.rotop.at(1, 1, j), p);
        int found = 0;
        double err = 0.0;
        index.first_within(p, found, err);
        if (found == 0) fatal(fio::Items(" Error in forming symmetry multiplication table"));
        symrun.multab(i, j) = found;
        if (err > emax) {
          emax = err;
          imax = i;
          jmax = j;
        }
      }
    memo.table.clear();
    for (int j = 1; j <= nsymop; ++j)
      for (int i = 1; i <= nsymop; ++i) memo.table.push_back(symrun.multab(i, j));
    memo.emax = emax;
    memo.imax = imax;
    memo.jmax = jmax;
    memo.in = std::move(in);
    memo.valid = true;
  }
  if (kwopts.ip(198) > 2) {
    fio::lwrite(iout.iout, " Group Multiplication Table ");
    if (nsymop <= 24) {
      for (int i = 1; i <= nsymop; ++i) {
        fio::Items row;
        for (int j = 1; j <= nsymop; ++j) row.add(symrun.multab(i, j));
        fio::write(iout.iout, "(2x,24i3)", row);
      }
    }
    fio::lwrite(iout.iout, " Maximum Error for Operation Pair ", imax, jmax, emax);
  }
}

void ROTINV() {
  const int nsymop = symcnt.nsymop;
  // The inverses depend on the operations alone.
  struct Memo {
    bool valid = false;
    InputBytes in;
    std::vector<std::int32_t> inv;
  };
  static Memo memo;
  InputBytes in = operation_bytes();
  if (memo.valid && memo.in == in) {
    for (int i = 1; i <= nsymop; ++i) symatm.iopinv(i) = memo.inv[static_cast<std::size_t>(i - 1)];
  } else {
    memo.valid = false;
    for (int i = 1; i <= nsymop; ++i) {
      int inv = 0;
      for (int j = 1; j <= nsymop && inv == 0; ++j)
        if (identity_error(i, j) < sp(1e-6)) inv = j;
      // A list without the inverse is no group; an old entry must not stand.
      if (inv == 0) fatal(fio::Items(" Error in forming inverse symmetry operations"));
      symatm.iopinv(i) = inv;
    }
    memo.inv.assign(symatm.iopinv.begin(), symatm.iopinv.begin() + std::max(nsymop, 0));
    memo.in = std::move(in);
    memo.valid = true;
  }
  if (kwopts.ip(198) > 2) {
    fio::lwrite(iout.iout, " List of inverse symmetry operations");
    fio::Items list;
    for (int i = 1; i <= nsymop; ++i) list.add(symatm.iopinv(i));
    fio::write(iout.iout, "(16i4)", list);
  }
}

void IRATOM() {
  const int natom = molsize.natom, nsymop = symcnt.nsymop;
  auto d2 = [](int b) {
    double s = 0.0;
    for (int c = 1; c <= 3; ++c) {
      const double d = atomtab.xyz(b, c) - kw171.rndsym(c);
      s += d * d;
    }
    return s;
  };
  for (int a = 1; a <= natom; ++a) symatm.iatsym(a) = 0;
  for (int a = 1; a <= natom; ++a) {
    if (!any_flag(a)) continue;
    int r = a;
    double best = d2(a);
    for (int k = 1; k <= nsymop; ++k) {
      const int b = symmap.iopmap(a, k);
      const double d = d2(b);
      if (d < best) {
        best = d;
        r = b;
      }
    }
    if (r != a) symatm.iatsym(a) = -r;
    symatm.iatsym(r) += 1;
  }
  if (kwopts.ip(197) > 1) {
    fio::lwrite(iout.iout, " Atom Symmetry array");
    for (int a0 = 1; a0 <= natom; a0 += 15) {
      fio::Items labels;
      for (int a = a0; a <= std::min(natom, a0 + 14); ++a) labels.add(atlabel.atlab(a));
      fio::write(iout.iout, "(2x,15(1x,a4))", labels);
    }
    fio::Items list;
    for (int a = 1; a <= natom; ++a) list.add(symatm.iatsym(a));
    fio::write(iout.iout, "(15i5)", list);
    fio::lwrite(iout.iout, " ");
  }
}

void IRATMPR() {
  const int natom = molsize.natom, nsymop = symcnt.nsymop;
  auto& isympr = symatm.isympr;
  auto& iopspr = symatm.iopspr;
  // Per pair j <= i, in packed order: the smallest packed index of its
  // images (its own to begin with) and the first operation that gives that
  // smallest index when it is below the pair's own; one pass per operation
  // down its column of iopmap.
  const std::size_t npair = static_cast<std::size_t>(natom) * static_cast<std::size_t>(natom + 1) / 2;
  std::vector<int> low(npair), at_low(npair, 0);
  for (std::size_t q = 0; q < npair; ++q) low[q] = static_cast<int>(q) + 1;
  for (int o = 1; o <= nsymop; ++o) {
    const std::int32_t* map = symmap.iopmap.at(1, o);
    std::size_t q = 0;
    for (int i = 1; i <= natom; ++i) {
      const int a = map[i - 1];
      for (int j = 1; j <= i; ++j, ++q) {
        const int v = packed(a, map[j - 1]);
        const bool below = v < low[q];
        low[q] = below ? v : low[q];
        at_low[q] = below ? o : at_low[q];
      }
    }
  }
  // The canonical pair of each orbit: the smallest packed index of the
  // images of the pair.
  for (int j = 1; j <= natom; ++j)
    for (int i = j; i <= natom; ++i) {
      const int p = packed(i, j);
      const int m = low[static_cast<std::size_t>(p - 1)];
      isympr(i, j) = m < p ? -m : p;
    }
  for (int b = 1; b <= natom; ++b)
    for (int k = 1; k < b; ++k) isympr(k, b) = -std::abs(isympr(b, k));
  // The operation to the canonical pair, negative when its images come out
  // transposed: the first operation whose images have the packed index e.
  // When e is the pair's smallest image below its own index, that is the
  // operation found above; any other e is searched for.
  for (int k = 1; k <= natom; ++k)
    for (int i = 1; i <= natom; ++i) {
      if (isympr(i, k) > 0) {
        iopspr(i, k) = 1;
        continue;
      }
      const int e = -isympr(i, k);
      const int p = packed(i, k);
      const std::size_t q = static_cast<std::size_t>(p - 1);
      int o = 0;
      if (e == low[q] && low[q] < p) {
        o = at_low[q];
      } else {
        for (int c = 1; c <= nsymop && o == 0; ++c)
          if (packed(symmap.iopmap(i, c), symmap.iopmap(k, c)) == e) o = c;
      }
      if (o == 0) continue;
      const int a = symmap.iopmap(i, o), b = symmap.iopmap(k, o);
      iopspr(i, k) = a >= b ? o : -o;
    }
  if (kwopts.ip(198) > 2) {
    fio::lwrite(iout.iout, " Atom Pair Symmetry Correlation");
    print_pair_table(isympr, natom);
    fio::lwrite(iout.iout, " Symmetry operations for getting IR atom pair");
    fio::lwrite(iout.iout, " (minus sign indicates transpose)");
    print_pair_table(iopspr, natom);
  }
}

void ATMGRP() {
  const int natom = molsize.natom, nsymop = symcnt.nsymop;
  const bool pr = kwopts.ip(198) > 2;
  symgrp.nsu = 1;
  symgrp.nop(1) = 1;
  symgrp.isubgr(1, 1) = 1;
  if (nsymop >= 2) {
    symgrp.nsu = 2;
    symgrp.nop(2) = nsymop;
    for (int m = 1; m <= nsymop; ++m) symgrp.isubgr(m, 2) = m;
  }
  if (pr) {
    fio::lwrite(iout.iout, " list of subgroups ");
    fio::lwrite(iout.iout, " nsu,nop,(isubgr(iop,nsu),iop=1,nop)");
    for (int s = 1; s <= symgrp.nsu; ++s) fio::write_list(iout.iout, subgroup_line(s));
  }
  for (int a = 1; a <= natom; ++a) {
    symgrp.isgat(a) = 1;
    if (symatm.iatsym(a) == 0) continue;
    std::vector<int> ops;
    for (int k = 1; k <= nsymop; ++k)
      if (symmap.iopmap(a, k) == a) ops.push_back(k);
    bool appended = false;
    symgrp.isgat(a) = find_subgroup(ops, appended);
    if (pr && appended) fio::write_list(iout.iout, subgroup_line(symgrp.nsu));
  }
  if (pr) {
    fio::lwrite(iout.iout, " Subgroup for each atom");
    fio::Items list;
    for (int a = 1; a <= natom; ++a) list.add(symgrp.isgat(a));
    fio::write(iout.iout, "(16i5)", list);
  }
}

void ATPRGRP() {
  const int natom = molsize.natom, nsymop = symcnt.nsymop;
  const bool pr = kwopts.ip(198) > 2;
  if (pr) fio::lwrite(iout.iout, " ia,ja,nsu,nop,(isubgr(iop,nsu),iop=1,nop)");
  // The site operations of each atom and the operations of each listed
  // subgroup as sets; a pair's site group is the intersection of its atoms'
  // sets, and a subgroup whose list is ascending within 1..nsymop holds
  // exactly those operations when the sets agree. Other lists match no
  // ascending collection.
  std::vector<OpSet> fixed(static_cast<std::size_t>(natom) + 1);
  for (int a = 1; a <= natom; ++a)
    for (int k = 1; k <= nsymop; ++k)
      if (symmap.iopmap(a, k) == a) fixed[static_cast<std::size_t>(a)].add(k);
  std::vector<OpSet> sets;
  std::vector<bool> usable;
  auto track = [&](int s) {
    OpSet set;
    bool ok = symgrp.nop(s) >= 0 && symgrp.nop(s) <= nsymop;
    for (int m = 1; m <= symgrp.nop(s) && ok; ++m) {
      const int k = symgrp.isubgr(m, s);
      ok = k >= 1 && k <= nsymop && (m == 1 || k > symgrp.isubgr(m - 1, s));
      if (ok) set.add(k);
    }
    sets.push_back(set);
    usable.push_back(ok);
  };
  for (int s = 1; s <= symgrp.nsu; ++s) track(s);
  for (int i = 1; i <= natom; ++i) {
    symgrp.isgpr(i, i) = symgrp.isgat(i);
    for (int j = 1; j < i; ++j) {
      symgrp.isgpr(i, j) = symgrp.isgpr(j, i) = 1;
      if (symatm.iatsym(i) == 0 || symatm.iatsym(j) == 0) continue;
      const OpSet ops = fixed[static_cast<std::size_t>(i)] & fixed[static_cast<std::size_t>(j)];
      int s = 0;
      for (std::size_t t = 0; t < sets.size() && s == 0; ++t)
        if (usable[t] && sets[t] == ops) s = static_cast<int>(t) + 1;
      if (s == 0) {
        bool appended = false;
        s = find_subgroup(ops.list(nsymop), appended);
        if (appended) track(s);
        if (pr && appended) {
          fio::Items it(i, j, s, symgrp.nop(s));
          for (int m = 1; m <= symgrp.nop(s); ++m) it.add(symgrp.isubgr(m, s));
          fio::write_list(iout.iout, it);
        }
      }
      symgrp.isgpr(i, j) = symgrp.isgpr(j, i) = s;
    }
  }
  if (pr) {
    fio::lwrite(iout.iout, " Subgroup for each atom pair");
    print_pair_table(symgrp.isgpr, natom);
  }
}

void COMPGRP() {
  const int nsymop = symcnt.nsymop;
  const bool pr = kwopts.ip(198) > 2;
  if (pr) fio::lwrite(iout.iout, " Found complimentary operations for each subgroup");
  for (int s = 1; s <= symgrp.nsu; ++s) {
    std::vector<int> iuse(static_cast<std::size_t>(nsymop) + 1, 0);
    symgrp.ncomsu(s) = 0;
    for (int j = 1; j <= nsymop; ++j) {
      if (iuse[j] != 0) continue;
      const int c = ++symgrp.ncomsu(s);
      symgrp.icomsu(c, s) = j;
      for (int m = 1; m <= symgrp.nop(s); ++m) {
        const int u = symrun.multab(symgrp.isubgr(m, s), j);
        if (iuse[u] != 0)
          fatal(fio::Items(" operation ", u, " already used ", " for subgroup ", s, " iop=", j), marks_line(iuse));
        iuse[u] = j;
      }
    }
    if (symgrp.nop(s) * symgrp.ncomsu(s) != nsymop)
      fatal(fio::Items(" Fatal error in compgrp "), fio::Items(" Did not find correct number of elements"));
    if (pr) {
      fio::Items head(" For the following subgroup ", s);
      for (int m = 1; m <= symgrp.nop(s); ++m) head.add(symgrp.isubgr(m, s));
      fio::write_list(iout.iout, head);
      fio::Items reps(" I have found the complement operations");
      for (int m = 1; m <= symgrp.ncomsu(s); ++m) reps.add(symgrp.icomsu(m, s));
      fio::write_list(iout.iout, reps);
      fio::lwrite(iout.iout, " ");
    }
  }
}

void ORDSYM() {
  const int nsymop = symcnt.nsymop;
  std::vector<int> key(static_cast<std::size_t>(nsymop)), indx(static_cast<std::size_t>(nsymop));
  for (int k = 1; k <= nsymop; ++k) {
    int v = 10000 * symcnt.iopord(k) + 100 * symcnt.ioppow(k) + symcnt.iopsgn(k);
    if (v == 10101) v = 1;
    if (v == 20099) v = 2;
    symgrp.kopsym(k) = v;
    key[k - 1] = -v;
  }
  if (nsymop < 1) return;
  INDEXI(nsymop, key.data(), indx.data());
  for (int k = 1; k <= nsymop; ++k) symgrp.iordsym(k) = indx[k - 1];
}

void ABEGRP() {
  const int nsymop = symcnt.nsymop;
  const bool pr = kwopts.ip(198) > 2;
  const auto& opnam = symnam.opnam;
  auto& g = symgrp;
  if (pr) fio::lwrite(iout.iout, " Group name ", symnam.grpnam);
  int inv = 0, nc2 = 0, nsig = 0;
  if (nsymop <= 2) {
    g.nabel = nsymop;
    for (int m = 1; m <= nsymop; ++m) g.iabel(m) = m;
    // Operation 2 exists only in a group of two.
    if (nsymop == 2) {
      if (begins(opnam(2), "i")) inv = 1;
      if (begins(opnam(2), "C2")) nc2 = 1;
      if (begins(opnam(2), "sigma")) nsig = 1;
    }
  } else {
    // Candidate axes.
    std::vector<int> cand;
    auto named = [&](std::string_view prefix) {
      std::vector<int> v;
      for (int k = 1; k <= nsymop; ++k)
        if (begins(opnam(k), prefix)) v.push_back(k);
      return v;
    };
    const char type = symnam.grpnam(1);
    struct Cubic {
      char type;
      std::string_view prefix;
      std::size_t count;
      std::string_view expect, found;
    };
    static constexpr Cubic kCubic[] = {
        {'T', "C2", 3, " was expecting  3 C2 Sym Ops this group", " C2 axes in group "},
        {'O', "C4", 6, " was expecting  6 C4 Sym Ops this group", " C4 axes in group "},
        {'I', "C2", 15, " was expecting 15 C2 Sym Ops this group", " C2 axes in group "},
    };
    const Cubic* cubic = nullptr;
    for (const Cubic& c : kCubic)
      if (c.type == type) cubic = &c;
    if (cubic) {
      if (pr) fio::lwrite(iout.iout, std::string(" Group type ") + cubic->type);
      cand = named(cubic->prefix);
      if (pr) fio::lwrite(iout.iout, " Found ", static_cast<int>(cand.size()), cubic->found);
      if (cand.size() != cubic->count)
        fatal(fio::Items(" Error in Setting Abelian Subgroup "), fio::Items(cubic->expect));
    } else {
      if (pr) fio::lwrite(iout.iout, " Group type other");
      int maxord = 0, kmax = 0;
      for (int k = 1; k <= nsymop; ++k)
        if (symcnt.iopord(k) > maxord) {
          maxord = symcnt.iopord(k);
          kmax = k;
        }
      if (maxord <= 1)
        fatal(fio::Items(" Error in Setting Abelian Subgroup "),
              fio::Items(" was expecting the group order to be >2"));
      const std::vector<int> c2 = named("C2"), sig = named("sigma");
      if (pr) {
        fio::lwrite(iout.iout, " Maximum order for this group ", maxord);
        fio::lwrite(iout.iout, "   for symmetry operation ", opnam(kmax));
        fio::lwrite(iout.iout, " Found ", static_cast<int>(c2.size()), " C2 axes ");
        fio::lwrite(iout.iout, " Found ", static_cast<int>(sig.size()), " sigma axes ");
      }
      cand.push_back(kmax);
      cand.insert(cand.end(), c2.begin(), c2.end());
      cand.insert(cand.end(), sig.begin(), sig.end());
    }
    if (pr) {
      fio::lwrite(iout.iout, " List of possible axes ");
      fio::Items it;
      for (int k : cand) it.add(k);
      fio::write_list(iout.iout, it);
    }

    // Up to three mutually perpendicular axes among the candidates, the
    // first candidate's first. Only the candidates count: in an
    // icosahedral group the first axis perpendicular to a C2 axis is a C5
    // or C3 axis, which would leave C2h instead of D2h; the identity's
    // nominal axis must not count either.
    const double tol = sp(1e-6);
    auto axis = [](int k) { return symrot.opaxis.at(1, k); };
    std::vector<int> perp = {cand[0]};
    for (int k : cand)
      if (std::abs(dot3(axis(perp[0]), axis(k))) < tol) {
        perp.push_back(k);
        break;
      }
    if (perp.size() == 2)
      for (int k : cand)
        if (std::abs(dot3(axis(perp[0]), axis(k))) + std::abs(dot3(axis(perp[1]), axis(k))) < tol) {
          perp.push_back(k);
          break;
        }
    if (pr) {
      fio::lwrite(iout.iout, " Number of Perpendicular axes", static_cast<int>(perp.size()));
      fio::Items it;
      for (int k : perp) it.add(k);
      fio::write_list(iout.iout, it);
    }

    // The C2 operations and mirror planes along those axes.
    auto along = [&](int k) {
      for (int p : perp)
        if (std::abs(std::abs(dot3(axis(p), axis(k))) - 1.0) < tol) return true;
      return false;
    };
    std::vector<int> ac2, asig;
    for (int k = 1; k <= nsymop; ++k)
      if (begins(opnam(k), "C2 ") && along(k)) ac2.push_back(k);
    for (int k = 1; k <= nsymop; ++k)
      if (begins(opnam(k), "sigma") && along(k)) asig.push_back(k);
    nc2 = static_cast<int>(ac2.size());
    nsig = static_cast<int>(asig.size());
    if (pr) {
      fio::Items c2(" Number of associated C2 axes", nc2), sg(" Number of associated SIGMA ", nsig);
      for (int k : ac2) c2.add(k);
      for (int k : asig) sg.add(k);
      fio::write_list(iout.iout, c2);
      fio::write_list(iout.iout, sg);
    }

    g.nabel = 1;
    g.iabel(1) = 1;
    for (int k = 1; k <= nsymop; ++k)
      if (begins(opnam(k), "i")) {
        g.iabel(++g.nabel) = k;
        inv = 1;
      }
    for (int k : ac2) g.iabel(++g.nabel) = k;
    for (int k : asig) g.iabel(++g.nabel) = k;
    if (pr) {
      fio::lwrite(iout.iout, " Abelian Subgroup contains following operations");
      for (int m = 1; m <= g.nabel; ++m) fio::lwrite(iout.iout, opnam(g.iabel(m)), g.iabel(m));
    }
  }

  // Name of the subgroup.
  const int n = g.nabel;
  std::string_view name;
  if (n == nc2 + inv + nsig + 1) {
    if (n == 1) {
      name = "C1";
    } else if (n == 2) {
      if (inv == 1) name = "Ci";
      else if (nsig == 1) name = "Cs";
      else if (nc2 == 1) name = "C2";
    } else if (n == 4) {
      if (nsig == 1 && inv == 1 && nc2 == 1) name = "C2h";
      else if (nsig == 0 && inv == 0 && nc2 == 3) name = "D2";
      else if (nsig == 2 && inv == 0 && nc2 == 1) name = "C2v";
    } else if (n == 8) {
      name = "D2h";
    }
  }
  if (name.empty())
    fatal(fio::Items(" Error in Setting Abelian Subgroup "), fio::Items(" inv,nc2,nsig", inv, nc2, nsig));
  symrun.abenam = name;
  if (pr) fio::lwrite(iout.iout, " Name of Abelian subgroup ", symrun.abenam);

  // Coset representatives.
  std::vector<int> iuse(static_cast<std::size_t>(nsymop) + 1, 0);
  g.nabcmp = 0;
  for (int o = 1; o <= nsymop; ++o) {
    if (iuse[o] != 0) continue;
    g.iabcmp(++g.nabcmp) = o;
    for (int m = 1; m <= g.nabel; ++m) {
      const int u = symrun.multab(g.iabel(m), o);
      if (iuse[u] != 0)
        fatal(fio::Items(" operation ", u, " already used ", " for abelian subgroup iop=", o), marks_line(iuse));
      iuse[u] = o;
    }
  }
  if (pr) {
    fio::lwrite(iout.iout, " Complementary operations to abelian subgroup");
    for (int m = 1; m <= g.nabcmp; ++m) fio::lwrite(iout.iout, opnam(g.iabcmp(m)), g.iabcmp(m));
    fio::lwrite(iout.iout, " ");
  }
  if (g.nabel * g.nabcmp != nsymop)
    fatal(fio::Items(" Fatal error in abegrp "), fio::Items(" Did not find correct number of elements"));
}

void CUBGRP() {
  const char type = symnam.grpnam(1);
  if (type != 'T' && type != 'O') {
    symgrp.icubic = 0;
    return;
  }
  const bool pr = kwopts.ip(198) >= 3;
  symgrp.icubic = 1;
  if (pr) {
    fio::lwrite(iout.iout, " ");
    fio::lwrite(iout.iout, " Orient atomic grid using cubic point group");
  }
  int n = 0;
  for (int m = 1; m <= symgrp.nabel; ++m) {
    const int k = symgrp.iabel(m);
    if (!begins(symnam.opnam(k), "C2")) continue;
    if (n == 3) fatal(fio::Items(" No of C2 axis > 3 "));
    ++n;
    for (int c = 1; c <= 3; ++c) symgrp.cubax(c, n) = symrot.opaxis(c, k);
    if (pr) fio::lwrite(iout.iout, " C2 axis ", symgrp.cubax(1, n), symgrp.cubax(2, n), symgrp.cubax(3, n));
  }
  if (n < 3) fatal(fio::Items(" No of C2 axis <> 3 :", n));
}

void MAKESYMF(int n, int k, int idet, double theta, double phi, double* r) {
  double d = 1.0;
  if (idet == 1) d = 1.0;
  else if (idet == -1) d = k % 2 == 0 ? 1.0 : -1.0;
  else fatal(fio::Items(" Incorrect determinant in makesymf "));
  const double a = 2.0 * M_PI * k / n;
  // The operation in the frame of its axis, and the frame (columns: two
  // perpendicular directions and the axis), column-major.
  const double m[9] = {std::cos(a), std::sin(a), 0.0, -std::sin(a), std::cos(a), 0.0, 0.0, 0.0, d};
  const double st = std::sin(theta), ct = std::cos(theta), sf = std::sin(phi), cf = std::cos(phi);
  const double f[9] = {ct * cf, ct * sf, -st, -sf, cf, 0.0, st * cf, st * sf, ct};
  double fm[9];
  SGEMM("n", "n", 3, 3, 3, 1.0, f, 3, m, 3, 0.0, fm, 3);
  SGEMM("n", "t", 3, 3, 3, 1.0, fm, 3, f, 3, 0.0, r, 3);
}

// Printing is its whole purpose, so it prints at every level; ip(198) goes
// to SETUR and NAYSYM for their own lines.
void ATOMGRP() {
  const int natom = molsize.natom, nsymop = symcnt.nsymop;
  const int iprint = kwopts.ip(198);
  for (int a = 1; a <= natom; ++a) {
    if (symatm.iatsym(a) <= 0) continue;
    std::vector<int> ops;
    for (int k = 1; k <= nsymop; ++k)
      if (symmap.iopmap(a, k) == a) ops.push_back(k);
    const int nop = static_cast<int>(ops.size());
    fio::lwrite(iout.iout, " Small group for atom ", a);
    fio::lwrite(iout.iout, " Number of sym op ", nop);
    fio::Items names;
    for (int k : ops) names.add(symnam.opnam(k));
    fio::write_list(iout.iout, names);
    double frame[9];
    int ifail = 0;
    SETUR(a, frame, nop, ops.data(), ifail, iprint);
    if (ifail != 0) NAYSYM(a, frame, ifail, iprint);
    fio::lwrite(iout.iout, " ifail ", ifail);
    fio::lwrite(iout.iout, " xp ", frame[0], frame[3], frame[6]);
    fio::lwrite(iout.iout, " yp ", frame[1], frame[4], frame[7]);
    fio::lwrite(iout.iout, " zp ", frame[2], frame[5], frame[8]);
  }
}

void SETUR(int ia, double* frame, int nop, const int* ops, int& ifail, int iprint) {
  ifail = 0;
  if (symgrp.icubic == 1) {
    for (int m = 0; m < nop; ++m)
      if (begins(symnam.opnam(ops[m]), "C3")) {
        if (iprint > 2) fio::lwrite(iout.iout, " Using cubic axis");
        for (int c = 1; c <= 3; ++c)
          for (int r = 1; r <= 3; ++r) frame[3 * (c - 1) + r - 1] = symgrp.cubax(r, c);
        return;
      }
  }
  double z[3];
  frame_axis(ia, z);
  for (int m = 0; m < nop; ++m) {
    const int k = ops[m];
    if (!begins(symnam.opnam(k), "sigma")) continue;
    const double* n = symrot.opaxis.at(1, k);
    if (std::abs(dot3(n, z)) >= sp(1e-6)) continue;
    double x[3];
    CROSS(n, z, x);
    set_frame(frame, x, n, z);
    return;
  }
  ifail = 1;
}

void NAYSYM(int ia, double* frame, int& ifail, int iprint) {
  const int natom = molsize.natom;
  double z[3];
  frame_axis(ia, z);
  ifail = 0;

  // Neighbours within growing connectivity shells, at least six when the
  // shells up to 10 hold them.
  std::vector<int> nb;
  for (int level = 1;; ++level) {
    nb.clear();
    for (int j = 1; j <= natom; ++j) {
      const int c = bondtab.iconn(ia, j);
      if (j != ia && c >= 1 && c <= level) nb.push_back(j);
    }
    if (nb.size() >= 6 || level > 10) break;
  }
  if (nb.empty()) fatal(fio::Items(" Can't find neighbor to atom", ia));
  const int nn = static_cast<int>(nb.size());
  std::vector<double> d(nb.size());
  for (int m = 0; m < nn; ++m) d[m] = distmat.dist(ia, nb[m]);
  std::vector<int> indx(nb.size());
  INDEXX(nn, d.data(), indx.data());
  std::vector<int> order(nb.size());
  for (int m = 0; m < nn; ++m) order[m] = nb[indx[m] - 1];
  // Shells of equal distance.
  std::vector<int> shells;
  double d0 = -1.0;
  for (int m = 0; m < nn; ++m) {
    const double dm = distmat.dist(ia, order[m]);
    if (shells.empty() || std::abs(dm - d0) >= sp(1e-6)) {
      shells.push_back(1);
      d0 = dm;
    } else {
      ++shells.back();
    }
  }
  if (iprint > 2) {
    fio::lwrite(iout.iout, " Number of nearest neighbors ", nn);
    fio::Items o(" Ordered nearest neighbors ");
    for (int j : order) o.add(j);
    fio::write_list(iout.iout, o);
    fio::Items s(" Shells of nearest neighbors ");
    for (int c : shells) s.add(c);
    fio::write_list(iout.iout, s);
  }

  auto unit = [&](int j, double* v) {
    v[0] = distmat.unitx(ia, j);
    v[1] = distmat.unity(ia, j);
    v[2] = distmat.unitz(ia, j);
  };
  auto project = [&](double* v) {
    const double s = dot3(v, z);
    for (int c = 0; c < 3; ++c) v[c] -= s * z[c];
  };
  double y[3] = {0.0, 0.0, 0.0};
  if (shells[0] > 2) {
    ifail = 1;
  } else {
    double v[3];
    unit(order[0], v);
    int used = 1;
    if (shells[0] == 2) {
      double w[3];
      unit(order[1], w);
      for (int c = 0; c < 3; ++c) v[c] += w[c];
      used = 2;
    }
    project(v);
    while (dot3(v, v) < 1e-12 && used < nn) {
      unit(order[used++], v);
      project(v);
    }
    CROSS(v, z, y);
    const double norm = std::sqrt(dot3(y, y));
    if (norm <= sp(1e-6)) {
      ifail = 2;
    } else {
      for (double& c : y) c /= norm;
    }
  }
  double x[3];
  if (ifail != 0) {
    // A frame about z' alone: x' along the azimuth's normal in the xy plane.
    double theta = 0.0, phi = 0.0;
    RTOPOL(z, theta, phi);
    x[0] = -std::sin(phi);
    x[1] = std::cos(phi);
    x[2] = 0.0;
    CROSS(z, x, y);
  } else {
    CROSS(y, z, x);
  }
  set_frame(frame, x, y, z);
}

void SETDFGOP() {
  std::vector<double> td(45 * 45), ud(45 * 45), tf(45 * 45), uf(45 * 45), tg(45 * 45), ug(45 * 45);
  MATZLM("getshao", 3, td.data());
  MATZLM("getaosh", 3, ud.data());
  MATZLM("getshao", 4, tf.data());
  MATZLM("getaosh", 4, uf.data());
  MATZLM("getshao", 5, tg.data());
  MATZLM("getaosh", 5, ug.data());
  const int nsymop = symcnt.nsymop;
  // Everything the matrices are made of: the operations, the shell
  // transforms and the shell tables of d, f and g.
  InputBytes in = operation_bytes();
  for (const std::vector<double>* m : {&td, &ud, &tf, &uf, &tg, &ug}) in.add(m->data(), m->size());
  for (int l = 3; l <= 5; ++l) {
    const int n = shtab.ncart(l);
    in.add(&n, 1);
    in.add(shtab.lx.at(1, l), static_cast<std::size_t>(n));
    in.add(shtab.ly.at(1, l), static_cast<std::size_t>(n));
    in.add(shtab.lz.at(1, l), static_cast<std::size_t>(n));
    in.add(shtab.rmfac.at(1, l), static_cast<std::size_t>(n));
  }
  struct Memo {
    bool valid = false;
    InputBytes in;
    std::vector<double> out;
  };
  static Memo memo;
  // The six matrices of every operation, block after block.
  struct Block {
    double* first;
    std::size_t size;
  };
  const Block blocks[] = {{symatm.rotdao.at(1, 1, 1), 36}, {symrot.rotdsh.at(1, 1, 1), 36},
                        {symrot.rotfao.at(1, 1, 1), 100}, {symrot.rotfsh.at(1, 1, 1), 100},
                        {symrot.rotgao.at(1, 1, 1), 225}, {symrot.rotgsh.at(1, 1, 1), 225}};
  const std::size_t nop = static_cast<std::size_t>(std::max(nsymop, 0));
  // Without the print of ip(63) the previous call's matrices stand for the
  // same inputs.
  if (kwopts.ip(63) <= 1 && memo.valid && memo.in == in) {
    const double* src = memo.out.data();
    for (const Block& p : blocks) {
      std::copy_n(src, p.size * nop, p.first);
      src += p.size * nop;
    }
    return;
  }
  memo.valid = false;
  const Columns ctd(td.data(), shtab.ncart(3)), cud(ud.data(), shtab.ncart(3));
  const Columns ctf(tf.data(), shtab.ncart(4)), cuf(uf.data(), shtab.ncart(4));
  const Columns ctg(tg.data(), shtab.ncart(5)), cug(ug.data(), shtab.ncart(5));
  for (int k = 1; k <= nsymop; ++k) {
    if (kwopts.ip(63) > 1) fio::lwrite(iout.iout, " Doing symmetry operation ", symnam.opnam(k));
    shell_rotation(k, 3, 6, symatm.rotdao.at(1, 1, k), symrot.rotdsh.at(1, 1, k), " DrotSH ", td.data(), ctd,
                   ud.data(), cud);
    shell_rotation(k, 4, 10, symrot.rotfao.at(1, 1, k), symrot.rotfsh.at(1, 1, k), " FrotSH ", tf.data(), ctf,
                   uf.data(), cuf);
    shell_rotation(k, 5, 15, symrot.rotgao.at(1, 1, k), symrot.rotgsh.at(1, 1, k), " GrotSH ", tg.data(), ctg,
                   ug.data(), cug);
  }
  memo.out.clear();
  for (const Block& p : blocks) memo.out.insert(memo.out.end(), p.first, p.first + p.size * nop);
  memo.in = std::move(in);
  memo.valid = true;
}

void SYMGEO() {
  double dmax = 0.0;
  for (int a = 1; a <= molsize.natom; ++a) {
    if (!any_flag(a)) continue;
    for (int k = 1; k <= symcnt.nsymop; ++k) {
      double y[3];
      image_of(k, a, y);
      const int b = symmap.iopmap(a, k);
      const double d = std::abs(y[0] - atomtab.xyz(b, 1)) + std::abs(y[1] - atomtab.xyz(b, 2)) +
                       std::abs(y[2] - atomtab.xyz(b, 3));
      dmax = std::max(dmax, d);
    }
  }
  fio::lwrite(iout.iout, " Geometry is off symmetry by at most ", dmax);
  OUTGEO(molsize.natom, atomtab.xyz.data());
}
