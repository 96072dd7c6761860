// The map from the internal basis functions (the pieces a split shell line
// of the library gives) to the true contracted functions, the basis-function
// counts, and the renormalization of the contraction coefficients through the
// one-atom overlap table.
#include "main/basis/basis_decon.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/numerics/dipints.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// Internal functions one true function may be split into.
constexpr int kMaxPieces = 3;
// Highest power CVLPY accepts along one axis.
constexpr int kMaxPower = 8;

// The first function and the function count of an atom as the primitive
// tables give them (column ia of nash/lash/nfsh).
struct AtomSpan {
  int first;  // nfsh of the atom's first primitive (0-based offset)
  int count;  // functions from there to the end of the last contraction
};

AtomSpan atom_span(int ia, int nprdim, const std::int32_t* nash, const std::int32_t* lash,
                   const std::int32_t* nfsh) {
  const std::ptrdiff_t col = std::ptrdiff_t(ia - 1) * nprdim;
  const int n = nash[ia - 1];
  const int first = nfsh[col];
  const int last = nfsh[col + n - 1] + shtab.ncart(lash[col + n - 1]);
  return {first, last - first};
}

// The renormalization stops here when a contraction (one internal function,
// or the true function its pieces make) has no norm: the library gave it
// only zero coefficients, or pieces that cancel.
[[noreturn]] void zero_norm(int ia, int k) {
  GIVEUP();
  fio::lwrite(iout.iout, " renorm: contraction of zero norm on atom ", ia, ", primitive ", k);
  fio::lwrite(iout.iout, " Check basis set file.");
  SPLAT();
}

// The current per-atom tables of the job as overlap_tables takes them.
AtomTables job_tables() {
  return {plimit::npa, plimit::nsh, atbas.nash.data(), atprim.lash.data(), atprim.nfsh.data(),
          atprim.zash.data(), basfix.rcoef.data(), atomtab.xyz.data()};
}

// The one-atom entries of the job's atoms. They depend on nothing but the
// atom's primitive tables: its centre difference is exactly 0 (finite
// coordinates). An atom whose tables and entries asked for equal, bit for
// bit, those of an atom done before (a repeated basis) takes that atom's
// values.
class OneAtomEntries {
 public:
  void get(int ia, const std::vector<std::pair<int, int>>& ij, std::vector<double>& v) {
    for (const Done& d : done_)
      if (d.ij == ij && same_tables(d.ia, ia)) {
        v = d.v;
        return;
      }
    v.resize(ij.size());
    overlap_entries(ia, job_tables(), ia, job_tables(), ij, v);
    if (finite_centre(ia)) done_.push_back({ia, ij, v});
  }

 private:
  struct Done {
    int ia;
    std::vector<std::pair<int, int>> ij;
    std::vector<double> v;
  };
  static bool same_bits(double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
  }
  static bool finite_centre(int ia) {
    return std::isfinite(atomtab.xyz(ia, 1)) && std::isfinite(atomtab.xyz(ia, 2)) && std::isfinite(atomtab.xyz(ia, 3));
  }
  static bool same_tables(int ja, int ia) {
    const int n = atbas.nash(ia);
    if (atbas.nash(ja) != n || n <= 0 || !finite_centre(ia)) return false;
    for (int k = 1; k <= n; ++k)
      if (atprim.lash(k, ja) != atprim.lash(k, ia) ||
          atprim.nfsh(k, ja) - atprim.nfsh(1, ja) != atprim.nfsh(k, ia) - atprim.nfsh(1, ia) ||
          !same_bits(atprim.zash(k, ja), atprim.zash(k, ia)) || !same_bits(basfix.rcoef(k, ja), basfix.rcoef(k, ia)))
        return false;
    return true;
  }
  std::vector<Done> done_;
};

// A primitive as the overlap takes it: exponent, coefficient, type code and
// the position of its contraction's first function among the atom's
// functions (0-based).
struct Primitive {
  double zeta, coef;
  int type, row;
};

Primitive primitive(int ia, const AtomTables& t, int p, int first) {
  const std::ptrdiff_t k = std::ptrdiff_t(ia - 1) * t.nprdim + (p - 1);
  return {t.zash[k], t.rcoef[k], t.lash[k], t.nfsh[k] - first};
}

// The factor common to all components of a primitive pair,
// c_a c_b pi^(3/2) g^(3/2) exp(-alpha beta g R^2) with g = 1/(alpha + beta),
// and the one-dimensional factors I(i, j) of each axis, P - A = -beta g R
// and P - B = alpha g R (exactly 0 on one centre). The table and the single
// entries both take their terms from here.
struct PairFactors {
  double k;
  double s1d[3][kMaxPower + 1][kMaxPower + 1];
};

// One factor I(i, j) along axis c.
struct AxisPower {
  int c, i, j;
};

double pair_weight(const Primitive& a, const Primitive& b, double r2, double& g) {
  const double alpha = a.zeta, beta = b.zeta;
  g = 1.0 / (alpha + beta);
  return a.coef * b.coef * mathcon.pi32 * g * std::sqrt(g) * std::exp(-alpha * beta * g * r2);
}

// I(i, j) as CVLPY gives it; I(0, 0) is 1 without the call.
double axis_factor(int i, int j, double pa, double pb, double g) {
  if (i == 0 && j == 0) return 1.0;
  double v = 0.0;
  CVLPY(i, j, pa, pb, g, v);  // a power above kMaxPower ends the run here
  return v;
}

// k and every I(i, j) with i <= la, j <= lb.
void pair_factors(const Primitive& a, const Primitive& b, const double r[3], double r2, PairFactors& f) {
  double g = 0.0;
  f.k = pair_weight(a, b, r2, g);
  const int la = a.type - 1, lb = b.type - 1;
  for (int c = 0; c < 3; ++c) {
    const double pa = -b.zeta * g * r[c];
    const double pb = a.zeta * g * r[c];
    for (int i = 0; i <= la; ++i)
      for (int j = 0; j <= lb; ++j) f.s1d[c][i][j] = axis_factor(i, j, pa, pb, g);
  }
}

// k and only the factors listed.
void pair_factors(const Primitive& a, const Primitive& b, const double r[3], double r2,
                  std::span<const AxisPower> need, PairFactors& f) {
  double g = 0.0;
  f.k = pair_weight(a, b, r2, g);
  for (const AxisPower& n : need) {
    const double pa = -b.zeta * g * r[n.c];
    const double pb = a.zeta * g * r[n.c];
    f.s1d[n.c][n.i][n.j] = axis_factor(n.i, n.j, pa, pb, g);
  }
}

// The term of component mu of a and nu of b (1-based) in their overlap.
double pair_term(const PairFactors& f, int tpa, int mu, int tpb, int nu) {
  const double kb = f.k * shtab.rmfac(nu, tpb);
  return kb * shtab.rmfac(mu, tpa) * f.s1d[0][shtab.lx(mu, tpa) - 1][shtab.lx(nu, tpb) - 1] *
         f.s1d[1][shtab.ly(mu, tpa) - 1][shtab.ly(nu, tpb) - 1] *
         f.s1d[2][shtab.lz(mu, tpa) - 1][shtab.lz(nu, tpb) - 1];
}

// Centre difference A - B and its square.
double centre_difference(int ia, const AtomTables& ta, int ib, const AtomTables& tb, double r[3]) {
  for (int c = 0; c < 3; ++c)
    r[c] = ta.xyz[std::ptrdiff_t(c) * ta.natdim + (ia - 1)] - tb.xyz[std::ptrdiff_t(c) * tb.natdim + (ib - 1)];
  return r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
}

// For every function of an atom (0-based position among its functions), the
// primitives whose contraction holds it, in primitive order: cover(f) is
// prim[start[f] .. start[f+1]). Consecutive functions with the same list
// share a class; in a basis made by the assembly a class is one
// contraction.
struct Cover {
  std::vector<int> start, prim, cls;
  std::span<const int> of(int f) const {
    return {prim.data() + start[std::size_t(f)], std::size_t(start[std::size_t(f) + 1] - start[std::size_t(f)])};
  }
};

Cover cover_of(int ia, const AtomTables& t, int first, int count) {
  Cover c;
  c.start.assign(std::size_t(count) + 1, 0);
  const int n = t.nash[ia - 1];
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<int> fill;
    if (pass == 1) {
      for (int f = 0; f < count; ++f) c.start[std::size_t(f) + 1] += c.start[std::size_t(f)];
      c.prim.resize(std::size_t(c.start[std::size_t(count)]));
      fill.assign(c.start.begin(), c.start.end() - 1);
    }
    for (int p = 1; p <= n; ++p) {
      const Primitive a = primitive(ia, t, p, first);
      for (int m = 0; m < shtab.ncart(a.type); ++m) {
        const int f = a.row + m;
        if (f < 0 || f >= count) continue;
        if (pass == 0)
          ++c.start[std::size_t(f) + 1];
        else
          c.prim[std::size_t(fill[std::size_t(f)]++)] = p;
      }
    }
  }
  c.cls.assign(std::size_t(count), 0);
  for (int f = 1; f < count; ++f) {
    const auto a = c.of(f - 1), b = c.of(f);
    const bool same = std::equal(a.begin(), a.end(), b.begin(), b.end());
    c.cls[std::size_t(f)] = c.cls[std::size_t(f) - 1] + (same ? 0 : 1);
  }
  return c;
}

}  // namespace

void DECONPAS() {
  const int nfb = basdim.nfb;
  const int natom = molsize.natom;
  auto& ndc = dcntab.ndc;

  for (int f = 1; f <= nfb; ++f) ndc(f) = f;

  if (gsssrc.idecon == 0) {
    for (int f = 1; f <= plimit::nfmx; ++f) ndc(f) = 0;
    int nastru = 0;
    for (int i = 1; i <= natom; ++i) {
      if (kwopts.ip(27) > 3) fio::lwrite(iout.iout, " ia nastru ", i, nastru);
      if (atbas.nash(i) == 0) continue;
      // The head function of every internal contraction names its true
      // function; the other components follow it one by one.
      for (int k = 1; k <= atbas.nash(i); ++k) ndc(atprim.nfsh(k, i) + 1) = nastru + basloc.iftru(k, i) + 1;
      const int f0 = atfunc.nast(i - 1) + 1;
      const int f1 = atfunc.nast(i - 1) + atshell.naf(i);
      for (int f = f0; f <= f1; ++f)
        if (ndc(f) == 0) ndc(f) = (f == f0 ? nastru : ndc(f - 1)) + 1;
      if (f1 >= f0) nastru = ndc(f1);
    }
  }

  dcntab.ntrue = nfb > 0 ? ndc(nfb) : 0;

  // Every internal function after the first of its true function is marked
  // by a negative entry.
  {
    std::vector<int> count(std::size_t(plimit::nfmx) + 1, 0);
    for (int f = 1; f <= nfb; ++f) {
      const int t = std::abs(ndc(f));
      if (++count[std::size_t(t)] > 1) ndc(f) = -t;
    }
  }

  // The Cartesian functions beyond the spherical ones: one per d block and
  // three per f block, each true block counted once.
  int n6d = 0;
  int f = 1;
  for (int ia = 1; ia <= natom; ++ia) {
    for (int k = 1; k <= bfblk.nsbl(ia); ++k) {
      const int nb = bfblk.nblkf(ia, k);
      if (f <= nfb && ndc(f) > 0) {
        if (nb == 6) n6d += 1;
        if (nb == 10) n6d += 3;
      }
      f += nb;
    }
  }
  dcntab.n6d = n6d;

  const int io = iout.iout;
  fio::lwrite(io, " number of basis functions.... ", gsssrc.numd == 5 ? dcntab.ntrue - n6d : dcntab.ntrue);
  if (kwopts.ip(27) > 3) {
    if (gsssrc.numd == 5) fio::lwrite(io, " external no of bas. funcs.... ", dcntab.ntrue, " (6d)");
    fio::lwrite(io, " internal no of bas. funcs.... ", nfb);
    fio::lwrite(io, " max. basis functions/atom.... ", shcnt.mxnaf);
    fio::lwrite(io, " Array to go from internal SR-LR decontracted functions", "    to true contracted functions");
    fio::fwrite(io, "(20i4)", std::span<const std::int32_t>(ndc.data(), std::size_t(std::max(nfb, 0))));
  }
}

void RENORM() {
  const int io = iout.iout;
  const int iopt2 = kwopts.iopt(2);
  if (iopt2 > 5) return;
  if (iopt2 >= 1) {
    fio::lwrite(io, " renormalization of basis set coefficients ", "disabled at user request");
    return;
  }

  const int nfb = basdim.nfb;
  const int natom = molsize.natom;
  auto& dcn = dcntab.dcn;
  auto& ndc = dcntab.ndc;
  std::vector<double> s1(std::size_t(nfb) + 1, 0.0), s2(std::size_t(nfb) + 1, 0.0);
  // Only these entries of the one-atom overlap table are read: the
  // diagonal, and the pairs of functions that are pieces of one true
  // function.
  std::vector<std::pair<int, int>> ij;
  std::vector<double> v;
  OneAtomEntries diagonal, pairs;

  for (int f = 1; f <= nfb; ++f) dcn(f) = 1.0;

  // Self-overlaps of the internal functions as read.
  for (int ia = 1; ia <= natom; ++ia) {
    if (atomtab.iatbas(ia) == 0) continue;
    const int f0 = atfunc.nast(ia - 1);
    const int n = atshell.naf(ia);
    ij.clear();
    for (int i = 1; i <= n; ++i) ij.emplace_back(i, i);
    diagonal.get(ia, ij, v);
    for (int i = 1; i <= n; ++i) s1[std::size_t(f0 + i)] += v[std::size_t(i - 1)];
  }
  for (int f = 1; f <= nfb; ++f) dcn(f) = dcn(f) * std::sqrt(s1[std::size_t(f)]);

  // Every internal contraction to unit norm (its x^L component; the
  // component ratios give the others the same norm).
  for (int ia = 1; ia <= natom; ++ia) {
    for (int k = 1; k <= atbas.nash(ia); ++k) {
      const double self = s1[std::size_t(atprim.nfsh(k, ia) + 1)];
      if (!(self > 0.0)) zero_norm(ia, k);
      const double d = std::sqrt(self);
      basfix.rcoef(k, ia) = basfix.rcoef(k, ia) / d;
      atprim.coef(k, ia) = atprim.coef(k, ia) / d;
    }
  }

  // Norm of every true function as the weighted sum of its pieces, summed
  // over the ordered pairs (i, j) of the atom's functions in row order.
  std::vector<int> byt;
  for (int ia = 1; ia <= natom; ++ia) {
    if (atomtab.iatbas(ia) == 0) continue;
    const int f0 = atfunc.nast(ia - 1);
    const int n = atshell.naf(ia);
    auto tof = [&](int i) { return std::abs(ndc(f0 + i)); };
    // The atom's functions by true function, each run in function order.
    byt.resize(std::size_t(n));
    for (int i = 1; i <= n; ++i) byt[std::size_t(i - 1)] = i;
    std::stable_sort(byt.begin(), byt.end(), [&](int x, int y) { return tof(x) < tof(y); });
    // head[i]: where the run of i's true function begins in byt.
    std::vector<int> head(std::size_t(n) + 1, 0);
    for (int k = 1; k < n; ++k) {
      const int now = byt[std::size_t(k)], before = byt[std::size_t(k - 1)];
      head[std::size_t(now)] = tof(now) == tof(before) ? head[std::size_t(before)] : k;
    }
    ij.clear();
    for (int i = 1; i <= n; ++i)
      for (int k = head[std::size_t(i)]; k < n && tof(byt[std::size_t(k)]) == tof(i); ++k)
        ij.emplace_back(i, byt[std::size_t(k)]);
    pairs.get(ia, ij, v);
    for (std::size_t e = 0; e < ij.size(); ++e) {
      const int fi = f0 + ij[e].first, fj = f0 + ij[e].second;
      s2[std::size_t(tof(ij[e].first))] += v[e] * dcn(fi) * dcn(fj);
    }
  }
  for (int ia = 1; ia <= natom; ++ia) {
    for (int k = 1; k <= atbas.nash(ia); ++k) {
      const int fh = atprim.nfsh(k, ia);
      for (int m = 1; m <= shtab.ncart(atprim.lash(k, ia)); ++m) {
        const int t = std::abs(ndc(fh + m));
        if (t >= 1 && t <= nfb && !(s2[std::size_t(t)] > 0.0)) zero_norm(ia, k);
      }
    }
  }
  for (int f = 1; f <= nfb; ++f) dcn(f) = dcn(f) / std::sqrt(s2[std::size_t(std::abs(ndc(f)))]);

  // A true function takes at most three internal functions.
  std::vector<int> count(std::size_t(nfb) + 1, 0);
  for (int f = 1; f <= nfb; ++f) ++count[std::size_t(std::abs(ndc(f)))];
  const int most = nfb > 0 ? *std::max_element(count.begin() + 1, count.end()) : 0;
  if (most > kMaxPieces) {
    GIVEUP();
    fio::lwrite(io, " too many internal contractions");
    fio::lwrite(io, " Max(ndcn) ", most, "    ndcnx ", kMaxPieces);
    SPLAT();
  }
}

void SINTAB(int ia, int ja, int ld, int /*ld2*/, double* s, int natdim, int nprdim, const std::int32_t* nash,
            const std::int32_t* lash, const std::int32_t* nfsh, const double* zash, const double* rcoef,
            const double* xyz) {
  const AtomTables t{natdim, nprdim, nash, lash, nfsh, zash, rcoef, xyz};
  overlap_tables(ia, t, ja, t, ld, s);
}

int atom_function_count(int ia, const AtomTables& t) { return atom_span(ia, t.nprdim, t.nash, t.lash, t.nfsh).count; }

void overlap_tables(int ia, const AtomTables& ta, int ib, const AtomTables& tb, int ld, double* s) {
  if (ta.nash[ia - 1] <= 0 || tb.nash[ib - 1] <= 0) return;
  auto S = [s, ld](int i, int j) -> double& { return s[std::ptrdiff_t(j - 1) * ld + (i - 1)]; };

  const AtomSpan fa = atom_span(ia, ta.nprdim, ta.nash, ta.lash, ta.nfsh);
  const AtomSpan fb = atom_span(ib, tb.nprdim, tb.nash, tb.lash, tb.nfsh);
  for (int j = 1; j <= fb.count; ++j)
    for (int i = 1; i <= fa.count; ++i) S(i, j) = 0.0;

  double r[3];
  const double r2 = centre_difference(ia, ta, ib, tb, r);
  PairFactors f;
  for (int p = 1; p <= ta.nash[ia - 1]; ++p) {
    const Primitive a = primitive(ia, ta, p, fa.first);
    const int na = shtab.ncart(a.type);
    for (int q = 1; q <= tb.nash[ib - 1]; ++q) {
      const Primitive b = primitive(ib, tb, q, fb.first);
      const int nb = shtab.ncart(b.type);
      pair_factors(a, b, r, r2, f);
      for (int nu = 1; nu <= nb; ++nu)
        for (int mu = 1; mu <= na; ++mu) S(a.row + mu, b.row + nu) += pair_term(f, a.type, mu, b.type, nu);
    }
  }
}

void overlap_entries(int ia, const AtomTables& ta, int ib, const AtomTables& tb,
                     std::span<const std::pair<int, int>> ij, std::span<double> v) {
  for (std::size_t e = 0; e < ij.size(); ++e) v[e] = 0.0;
  if (ij.empty() || ta.nash[ia - 1] <= 0 || tb.nash[ib - 1] <= 0) return;

  const AtomSpan fa = atom_span(ia, ta.nprdim, ta.nash, ta.lash, ta.nfsh);
  const AtomSpan fb = atom_span(ib, tb.nprdim, tb.nash, tb.lash, tb.nfsh);
  const Cover ca = cover_of(ia, ta, fa.first, fa.count);
  const Cover cb = cover_of(ib, tb, fb.first, fb.count);

  // The entries that the atoms' functions hold, ordered by the classes of
  // their row and column: all entries of one pair of classes take their
  // terms from the same primitive pairs. Each entry still sums its terms in
  // the table's order, its row's primitives outer, its column's inner.
  std::vector<std::size_t> order;
  order.reserve(ij.size());
  for (std::size_t e = 0; e < ij.size(); ++e) {
    const auto [i, j] = ij[e];
    if (i >= 1 && i <= fa.count && j >= 1 && j <= fb.count) order.push_back(e);
  }
  auto key = [&](std::size_t e) {
    return std::pair(ca.cls[std::size_t(ij[e].first - 1)], cb.cls[std::size_t(ij[e].second - 1)]);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return key(x) < key(y); });

  double r[3];
  const double r2 = centre_difference(ia, ta, ib, tb, r);
  PairFactors f;
  std::vector<AxisPower> need;
  for (std::size_t g0 = 0; g0 < order.size();) {
    std::size_t g1 = g0 + 1;
    while (g1 < order.size() && key(order[g1]) == key(order[g0])) ++g1;
    const auto rows = ca.of(ij[order[g0]].first - 1);
    const auto cols = cb.of(ij[order[g0]].second - 1);
    // When the row primitives share one contraction (type and first
    // function), and the column primitives too, as in every basis the
    // assembly makes, each pair needs only the factors of these entries.
    const Primitive a0 = primitive(ia, ta, rows.front(), fa.first);
    const Primitive b0 = primitive(ib, tb, cols.front(), fb.first);
    auto same = [](const Primitive& x, const Primitive& y) { return x.type == y.type && x.row == y.row; };
    bool one = a0.type - 1 <= kMaxPower && b0.type - 1 <= kMaxPower;
    for (const int p : rows) one = one && same(primitive(ia, ta, p, fa.first), a0);
    for (const int q : cols) one = one && same(primitive(ib, tb, q, fb.first), b0);
    need.clear();
    if (one) {
      bool seen[3][kMaxPower + 1][kMaxPower + 1] = {};
      for (std::size_t x = g0; x < g1; ++x) {
        const int mu = ij[order[x]].first - a0.row, nu = ij[order[x]].second - b0.row;
        const int pw[3][2] = {{shtab.lx(mu, a0.type) - 1, shtab.lx(nu, b0.type) - 1},
                              {shtab.ly(mu, a0.type) - 1, shtab.ly(nu, b0.type) - 1},
                              {shtab.lz(mu, a0.type) - 1, shtab.lz(nu, b0.type) - 1}};
        for (int c = 0; c < 3; ++c) {
          bool& s = seen[c][pw[c][0]][pw[c][1]];
          if (!s) need.push_back({c, pw[c][0], pw[c][1]});
          s = true;
        }
      }
    }
    for (const int p : rows) {
      const Primitive a = primitive(ia, ta, p, fa.first);
      for (const int q : cols) {
        const Primitive b = primitive(ib, tb, q, fb.first);
        if (one)
          pair_factors(a, b, r, r2, need, f);
        else
          pair_factors(a, b, r, r2, f);
        for (std::size_t x = g0; x < g1; ++x) {
          const std::size_t e = order[x];
          v[e] += pair_term(f, a.type, ij[e].first - a.row, b.type, ij[e].second - b.row);
        }
      }
    }
    g0 = g1;
  }
}
