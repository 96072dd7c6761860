// Integral transformation and GVB energy breakdown.
//
// h and the two core operators are transformed whole (two SGEMMs each) and
// kept in the store over the MOs. Every other operator in the store is read
// once and contributes only a few MO elements (a, b): one SGEMM of the
// operator with the MO columns b in use, then a dot product with column a
// for each element, so an operator costs 2 nfb^2 x (columns in use).
#include "main/wox/wox_tran.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_state.hpp"

namespace {

// A packed lower triangle over 1..n.
struct Packed {
  std::vector<double> v;
  explicit Packed(int n) : v(std::size_t(woxlim::packed(n < 0 ? 0 : n)) + 1, 0.0) {}
  double& operator()(int a, int b) { return v[std::size_t(ipack(a, b))]; }
  double operator()(int a, int b) const { return v[std::size_t(ipack(a, b))]; }
};

// A dense 1-based table of nr x nc reals, column-major.
struct Table {
  int nr;
  std::vector<double> v;
  Table(int rows, int cols) : nr(rows), v(std::size_t(rows < 0 ? 0 : rows) * std::size_t(cols < 0 ? 0 : cols), 0.0) {}
  double& operator()(int i, int j) { return v[std::size_t(i - 1) + std::size_t(nr) * std::size_t(j - 1)]; }
  double operator()(int i, int j) const { return v[std::size_t(i - 1) + std::size_t(nr) * std::size_t(j - 1)]; }
};

double dot(const double* x, const double* y, int n) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) s += x[k] * y[k];
  return s;
}

// MO elements of operators held in memory. use() names the MO columns b of
// the elements wanted; apply(A) forms P = A M(:, b...) in one product, and
// elem(a, b) is then M(:, a)^T A M(:, b).
class Elements {
 public:
  Elements(const double* m, double* cols, double* prod, int nfb)
      : m_(m), cols_(cols), prod_(prod), nfb_(nfb), colof_(std::size_t(nfb) + 1, 0) {}

  void clear() {
    for (int b : mos_) colof_[std::size_t(b)] = 0;
    mos_.clear();
  }
  void use(int b) {
    if (colof_[std::size_t(b)] != 0) return;
    mos_.push_back(b);
    colof_[std::size_t(b)] = static_cast<int>(mos_.size());
  }
  // Gathers the columns in use (after the last use()).
  void gather() {
    const std::size_t n = std::size_t(nfb_);
    for (std::size_t c = 0; c < mos_.size(); ++c) {
      const double* src = m_ + n * std::size_t(mos_[c] - 1);
      double* dst = cols_ + n * c;
      for (std::size_t k = 0; k < n; ++k) dst[k] = src[k];
    }
  }
  void apply(const double* a) {
    const int nb = static_cast<int>(mos_.size());
    if (nb == 0) return;
    SGEMM("N", "N", nfb_, nb, nfb_, 1.0, a, nfb_, cols_, nfb_, 0.0, prod_, nfb_);
  }
  double elem(int a, int b) const {
    const std::size_t n = std::size_t(nfb_);
    return dot(m_ + n * std::size_t(a - 1), prod_ + n * std::size_t(colof_[std::size_t(b)] - 1), nfb_);
  }

 private:
  const double* m_;
  double* cols_;
  double* prod_;
  int nfb_;
  std::vector<int> colof_;  // column of each MO in cols_, 0 = not in use
  std::vector<int> mos_;
};

void read_matrix(int irec, double* a) {
  const int nfb = basdim.nfb;
  RDSTRIP(nfb, nfb, irec, 0, a);
}

}  // namespace

void LTRANWOX(double* w1, double* w2, double* w3, double* w4, double* w5) {
  const int nfb = basdim.nfb;
  const int ncore = orbcnt.ncore;
  const int nopen = orbcnt.nopen;
  const int nocc = orbcnt.nocc;
  const int npair = paircnt.npair < 0 ? 0 : paircnt.npair;
  const int nwox = cipairs.nwox;
  const int off = 4 * npair + 3 * nwox;

  auto g_of = [](int i) { return gvbci.iorbpr(i, 1); };
  auto u_of = [](int i) { return gvbci.iorbpr(i, 2); };
  auto c_of = [](int i, int t) { return gvbci.cipr(i, t); };

  // 1. CI numbering: CI pair number of each pair (0 = not a CI pair), the
  // pair of each CI pair, and the MO of each CI orbital.
  std::vector<int> cinum(std::size_t(npair) + 1, 0);
  std::vector<int> pairof(1, 0);
  std::vector<int> ciorb(1, 0);
  for (int i = 1; i <= npair; ++i) {
    if (cipairs.ciflag(i) != 1) continue;
    pairof.push_back(i);
    cinum[std::size_t(i)] = static_cast<int>(pairof.size()) - 1;
    ciorb.push_back(g_of(i));
    ciorb.push_back(u_of(i));
  }
  const int nci = static_cast<int>(pairof.size()) - 1;

  // 2. The orbitals, and h, Jc, Kc over all MOs, stored and read back.
  read_matrix(6, w1);
  for (int t = 0; t < 3; ++t) {
    static constexpr int kFrom[3] = {17, 1001, 1002};
    read_matrix(kFrom[t], w3);
    SGEMM("N", "N", nfb, nfb, nfb, 1.0, w3, nfb, w1, nfb, 0.0, w2, nfb);
    SGEMM("T", "N", nfb, nfb, nfb, 1.0, w1, nfb, w2, nfb, 0.0, w5, nfb);
    int nr = nfb, nc = nfb;
    WRSTRIP(nr, nc, 2003 + off + t, 0, w5);
  }
  read_matrix(2003 + off, w5);
  read_matrix(2004 + off, w3);
  read_matrix(2005 + off, w4);

  // 3. Core energy and the frozen-core operator over the occupied MOs.
  auto mo = [nfb](const double* a, int i, int j) { return a[std::size_t(i - 1) + std::size_t(nfb) * std::size_t(j - 1)]; };
  double ecore = 0.0;
  for (int i = 1; i <= ncore; ++i) ecore += 2.0 * mo(w5, i, i) + 2.0 * mo(w3, i, i) - mo(w4, i, i);
  Packed fc(nocc);
  for (int i = 1; i <= nocc; ++i)
    for (int j = 1; j <= i; ++j) fc(i, j) = 2.0 * mo(w3, i, j) + mo(w5, i, j) - mo(w4, i, j);

  // 4. Operators of the pair orbitals, and the transition operators of the
  // CI pairs after the first.
  const int npo = nocc - ncore;  // pair-orbital tables over o - ncore
  Packed jall(npo), kall(npo);
  Table t1(nci, npo), x1(nci, npo);
  Elements el(w1, w2, w5, nfb);
  int base = 1003;
  for (int i = 1; i <= npair; ++i) {
    el.clear();
    for (int j = 1; j <= npair; ++j) {
      if (cinum[std::size_t(j)] > 0) el.use(u_of(j));
      if (j <= i) {
        el.use(g_of(j));
        el.use(u_of(j));
      }
    }
    el.gather();
    for (int t = 1; t <= 2; ++t) {
      const int o = t == 1 ? g_of(i) : u_of(i);
      const int po = o - ncore;
      read_matrix(base + 2 * (t - 1), w3);
      read_matrix(base + 2 * (t - 1) + 1, w4);
      for (int op = 0; op < 2; ++op) {
        el.apply(op == 0 ? w3 : w4);
        Packed& all = op == 0 ? jall : kall;
        Table& tx = op == 0 ? t1 : x1;
        for (int j = 1; j <= npair; ++j) {
          const int gj = g_of(j), uj = u_of(j);
          if (const int k = cinum[std::size_t(j)]; k > 0) tx(k, po) = el.elem(gj, uj);
          if (j <= i) {
            all(po, gj - ncore) = el.elem(gj, gj);
            all(po, uj - ncore) = el.elem(uj, uj);
          }
        }
      }
    }
    const int k = cinum[std::size_t(i)];
    if (k > 1) {
      read_matrix(base + 4, w3);
      read_matrix(base + 5, w4);
      // Coulomb: elements (g_l, u_l); exchange: (g_l, u_l) and (u_l, g_l).
      el.clear();
      for (int l = 1; l < k; ++l) el.use(u_of(pairof[std::size_t(l)]));
      el.gather();
      el.apply(w3);
      for (int l = 1; l < k; ++l) {
        const int j = pairof[std::size_t(l)];
        woxint.pgu1(ipack(k, l)) = el.elem(g_of(j), u_of(j));
      }
      for (int l = 1; l < k; ++l) el.use(g_of(pairof[std::size_t(l)]));
      el.gather();
      el.apply(w4);
      for (int l = 1; l < k; ++l) {
        const int j = pairof[std::size_t(l)];
        woxint.pgu2(ipack(k, l)) = el.elem(g_of(j), u_of(j));
        woxint.pgu3(ipack(k, l)) = el.elem(u_of(j), g_of(j));
      }
    }
    base += cinum[std::size_t(i)] > 0 ? 7 : 4;
  }

  // 5. GVB pair energy, and the part of the pairs outside the CI.
  double epair = 0.0, eoutside = 0.0;
  for (int i = 1; i <= npair; ++i) {
    const bool outi = cinum[std::size_t(i)] == 0;
    for (int t = 1; t <= 2; ++t) {
      const int o = t == 1 ? g_of(i) : u_of(i);
      const double c = c_of(i, t);
      double own = 2.0 * fc(o, o) * c * c + jall(o - ncore, o - ncore) * c * c;
      if (t == 1) own += 2.0 * c_of(i, 1) * c_of(i, 2) * kall(g_of(i) - ncore, u_of(i) - ncore);
      epair += own;
      if (outi) eoutside += own;
      for (int j = 1; j < i; ++j) {
        const bool outj = cinum[std::size_t(j)] == 0;
        for (int s = 1; s <= 2; ++s) {
          const int o2 = s == 1 ? g_of(j) : u_of(j);
          const double cc = c * c_of(j, s);
          const double e = cc * cc * (4.0 * jall(o - ncore, o2 - ncore) - 2.0 * kall(o - ncore, o2 - ncore));
          epair += e;
          if (outi && outj) eoutside += e;
        }
      }
    }
  }

  // 6. Tables over the CI orbitals (pgu1..3 were set in place).
  for (int k = 1; k <= nci; ++k)
    for (int b = 1; b <= 2 * nci; ++b) {
      woxint.tgu(k, b) = t1(k, ciorb[std::size_t(b)] - ncore);
      woxint.xgu(k, b) = x1(k, ciorb[std::size_t(b)] - ncore);
    }
  for (int a = 1; a <= 2 * nci; ++a)
    for (int b = 1; b <= a; ++b) {
      woxint.jci(ipack(a, b)) = jall(ciorb[std::size_t(a)] - ncore, ciorb[std::size_t(b)] - ncore);
      woxint.kci(ipack(a, b)) = kall(ciorb[std::size_t(a)] - ncore, ciorb[std::size_t(b)] - ncore);
    }

  // 7. Effective one-electron operator of the CI orbitals: Fc and the pairs
  // outside the CI.
  woxint.heff = {};
  for (int k = 1; k <= nci; ++k) {
    const int gk = ciorb[std::size_t(2 * k - 1)], uk = ciorb[std::size_t(2 * k)];
    double hgg = fc(gk, gk), huu = fc(uk, uk), hgu = fc(gk, uk);
    for (int j = 1; j <= npair; ++j) {
      if (cinum[std::size_t(j)] != 0) continue;
      for (int s = 1; s <= 2; ++s) {
        const int o = (s == 1 ? g_of(j) : u_of(j)) - ncore;
        const double c2 = c_of(j, s) * c_of(j, s);
        hgg += c2 * (2.0 * jall(o, gk - ncore) - kall(o, gk - ncore));
        huu += c2 * (2.0 * jall(o, uk - ncore) - kall(o, uk - ncore));
        hgu += c2 * (2.0 * t1(k, o) - x1(k, o));
      }
    }
    woxint.heff(ipack(2 * k - 1, 2 * k - 1)) = hgg;
    woxint.heff(ipack(2 * k, 2 * k)) = huu;
    woxint.heff(ipack(2 * k, 2 * k - 1)) = hgu;
  }

  // 8. Operators of the open orbitals. jpo/kpo(p, m): open orbital m with
  // pair orbital p (g_i at 2i-1, u_i at 2i) or with open orbital p - 2 npair
  // (m' >= m).
  const int npos = 2 * npair + nopen;
  Table jpo(npos, nopen), kpo(npos, nopen);
  const int obase = 1003 + off;
  for (int m = 1; m <= nopen; ++m) {
    el.clear();
    for (int i = 1; i <= npair; ++i) {
      el.use(g_of(i));
      el.use(u_of(i));
    }
    for (int m2 = m; m2 <= nopen; ++m2) el.use(ncore + m2);
    el.gather();
    read_matrix(obase + 2 * (m - 1), w3);
    read_matrix(obase + 2 * (m - 1) + 1, w4);
    for (int op = 0; op < 2; ++op) {
      el.apply(op == 0 ? w3 : w4);
      Table& po = op == 0 ? jpo : kpo;
      for (int i = 1; i <= npair; ++i) {
        po(2 * i - 1, m) = el.elem(g_of(i), g_of(i));
        po(2 * i, m) = el.elem(u_of(i), u_of(i));
      }
      for (int k = 1; k <= nci; ++k) {
        const int j = pairof[std::size_t(k)];
        const double v = el.elem(g_of(j), u_of(j));
        if (op == 0) woxint.tgu(k, 2 * nci + m) = v;
        else woxint.xgu(k, 2 * nci + m) = v;
      }
      for (int m2 = m; m2 <= nopen; ++m2) po(2 * npair + m2, m) = el.elem(ncore + m2, ncore + m2);
    }
  }

  // 9. Rows of the open orbitals in jop and kop.
  for (int m = 1; m <= nopen; ++m) {
    const int row = 2 * nci + m;
    for (int b = 1; b <= 2 * nci; ++b) {
      const int i = pairof[std::size_t((b + 1) / 2)];
      const int p = b % 2 == 1 ? 2 * i - 1 : 2 * i;
      woxint.jop(ipack(row, b)) = jpo(p, m);
      woxint.kop(ipack(row, b)) = kpo(p, m);
    }
    for (int m2 = 1; m2 <= m; ++m2) {
      woxint.jop(ipack(row, 2 * nci + m2)) = jpo(2 * npair + m, m2);
      woxint.kop(ipack(row, 2 * nci + m2)) = kpo(2 * npair + m, m2);
    }
  }

  // 10. Open-shell energies: eopen leaves out the exchange among the open
  // shells and their interaction with the CI pairs.
  double eopenc = 0.0, eopen = 0.0;
  for (int m = 1; m <= nopen; ++m) {
    const int om = ncore + m;
    eopenc += fc(om, om);
    eopen += fc(om, om);
    for (int m2 = 1; m2 < m; ++m2) {
      const double j = jpo(2 * npair + m, m2), k = kpo(2 * npair + m, m2);
      eopen += j;
      eopenc += j - k;
    }
    for (int i = 1; i <= npair; ++i) {
      for (int s = 1; s <= 2; ++s) {
        const int p = 2 * i - 2 + s;
        const double c = c_of(i, s);
        const double e = c * c * (2.0 * jpo(p, m) - kpo(p, m));
        eopenc += e;
        if (cinum[std::size_t(i)] == 0) eopen += e;
      }
    }
  }

  woxint.ecore = ecore;
  woxint.eoutside = eoutside;
  woxint.eopen = eopen;

  // 11. The breakdown.
  const double enuc = enrgs.energy(2);
  struct Line {
    std::string_view text;
    double value;
  };
  const Line lines[6] = {
      {" Total Energy of GVB Wavefunction ", eopenc + ecore + epair + enuc},
      {" ... Nuclear Repulsion Energy     ", enuc},
      {" ... Hartree-Fock Core Energy     ", ecore},
      {" ... GVB Pair Contribution        ", epair},
      {" ... Open Shell Contribution      ", eopenc},
      {" ... Non-WOX GVB Pair Energy      ", eoutside},
  };
  for (const Line& l : lines) fio::fwrite(iout.iout, "(1x,a,2x,f18.11)", l.text, l.value);
  fio::lwrite(iout.iout, " ");
}

void ORBTRAN(const double* a_mat, const double* b_mat, const double* m, int a, int b, double& va, double& vb) {
  const int nfb = basdim.nfb;
  const std::size_t n = std::size_t(nfb);
  const double* ma = m + n * std::size_t(a - 1);
  const double* mb = m + n * std::size_t(b - 1);
  va = 0.0;
  vb = 0.0;
  for (std::size_t nu = 0; nu < n; ++nu) {
    va += dot(ma, a_mat + n * nu, nfb) * mb[nu];
    vb += dot(ma, b_mat + n * nu, nfb) * mb[nu];
  }
}

void select_ci_pairs() {
  cipairs.nwox = 0;
  for (int i = 1; i <= paircnt.npair; ++i) {
    cipairs.ciflag(i) = gvbpair.iwox(i);
    if (cipairs.ciflag(i) == 1) ++cipairs.nwox;
  }
  cipairs.maxexc = std::min(cipairs.nwox, 3);
}

void transform_ci_integrals() {
  const std::int64_t n = std::int64_t(basdim.nfb) * basdim.nfb;
  int w[5];
  static constexpr const char* kNames[5] = {"DUMMY1  ", "DUMMY2  ", "DUMMY3  ", "DUMMY4  ", "DUMMY5  "};
  for (int k = 0; k < 5; ++k) FMALLOC(kNames[k], 2, n, w[k]);
  LTRANWOX(wkarr.real(w[0]), wkarr.real(w[1]), wkarr.real(w[2]), wkarr.real(w[3]), wkarr.real(w[4]));
  for (int k = 4; k >= 0; --k) FFREE(w[k]);
}
