// Constraint coordinates and the projector of the optimization coordinates.
//
// A coordinate tied to another (izv = +k or -k) is replaced by its deviation
// from the tie, and the coordinates are put into the optimizer's position
// order. The projector is built from the eigenvectors of B.Bt of the B
// matrix in those coordinates, extended by the free rigid-body rows (and a
// path-tangent row); the held directions (every position after nindy) are
// then projected out.
#include "main/coords/geocvt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/optcoords.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"

pathtan_blk pathtan;
projrun_blk projrun;

namespace {

// Work space of the eigen-solver.
constexpr int kEigenWork = 10800;

std::size_t idx(int i, int j, int ld) { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(ld); }

// c(1..n, 1..n) = a(1..n, cols) * a(1..n, cols)^T over the columns
// first..last of a(lda, *); both triangles are stored.
void outer(int n, const double* a, int lda, int first, int last, double* c, int ldc) {
  for (int j = 1; j <= n; ++j) {
    double* cj = c + idx(1, j, ldc);
    for (int i = 0; i < j; ++i) cj[i] = 0.0;
    for (int l = first; l <= last; ++l) {
      const double* al = a + idx(1, l, lda);
      const double t = al[j - 1];
      if (t == 0.0) continue;
      for (int i = 0; i < j; ++i) cj[i] += al[i] * t;
    }
  }
  for (int j = 1; j <= n; ++j)
    for (int i = j + 1; i <= n; ++i) c[idx(i, j, ldc)] = c[idx(j, i, ldc)];
}

// G = B.Bt of rows 1..nb of b(ldb, ncol). Every internal row has at most
// twelve non-zero entries, so each column j of G sums over the non-zero
// entries of row j only.
void gram_rows(int nb, int ncol, const double* b, int ldb, double* g, int ldg) {
  std::vector<int> nz;
  nz.reserve(std::size_t(ncol));
  for (int j = 1; j <= nb; ++j) {
    nz.clear();
    for (int col = 1; col <= ncol; ++col)
      if (b[idx(j, col, ldb)] != 0.0) nz.push_back(col);
    double* gj = g + idx(1, j, ldg);
    for (int i = 0; i < j; ++i) gj[i] = 0.0;
    for (const int col : nz) {
      const double* bc = b + idx(1, col, ldb);
      const double t = bc[j - 1];
      for (int i = 0; i < j; ++i) gj[i] += bc[i] * t;
    }
  }
  for (int j = 1; j <= nb; ++j)
    for (int i = j + 1; i <= nb; ++i) g[idx(i, j, ldg)] = g[idx(j, i, ldg)];
}

// Eigenvalues (ascending) and eigenvectors of the symmetric a(lda, n).
void eigen(int n, double* a, int lda, double* w) {
  // The fixed work space covers every order up to 3600; the solver's
  // status is not needed (its argument errors end the run).
  int info = 0;
  std::vector<double> work(static_cast<std::size_t>(kEigenWork));
  SSYEV("V", "U", n, a, lda, w, work.data(), kEigenWork, info);
}

// The number of eigenvalues w(1..n) before the first one above the
// threshold; all n when none is.
int zero_count(int n, const double* w) {
  const double thresh = sp(1e-7);
  for (int i = 0; i < n; ++i)
    if (w[i] > thresh) return i;
  return n;
}

// The rank of rows first..first+n-1 of b(ldb, ncol): the eigenvalues of
// their Gram matrix above the zero threshold.
int row_rank(const double* b, int ldb, int first, int n, int ncol) {
  if (n <= 0) return 0;
  std::vector<double> g(std::size_t(n) * std::size_t(n));
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) {
      double d = 0.0;
      for (int col = 1; col <= ncol; ++col) d += b[idx(first + i - 1, col, ldb)] * b[idx(first + j - 1, col, ldb)];
      g[idx(i, j, n)] = d;
      g[idx(j, i, n)] = d;
    }
  std::vector<double> w(static_cast<std::size_t>(n));
  eigen(n, g.data(), n, w.data());
  return n - zero_count(n, w.data());
}

void eigen_lines(const char* title, int n, const double* w, int z) {
  const int u = iout.iout;
  fio::lwrite(u, title, std::span<const double>(w, std::size_t(n)));
  fio::lwrite(u, n - z, " nonzero eigenvalues, starting at ", z + 1);
}

}  // namespace

void CONGEOM(double* q) {
  const int n = optcnt.nopt;
  if (kwopts.ip(70) >= 4) fio::lwrite(iout.iout, " CONGEOM: nopt,nindy", n, optcnt.nindy);
  std::vector<double> t(std::size_t(n) + 1);
  for (int i = 1; i <= n; ++i) {
    const int k = optcoord.izv(i);
    double v = q[i - 1];
    if (k > 0) v -= q[k - 1];
    if (k < 0) v += q[-k - 1];
    t[std::size_t(i)] = v;
  }
  for (int p = 1; p <= n; ++p) q[p - 1] = t[std::size_t(optcoord.iord(p))];
}

void USRGEOM(double* q) {
  const int n = optcnt.nopt;
  std::vector<double> u(std::size_t(n) + 1);
  for (int i = 1; i <= n; ++i) u[std::size_t(i)] = q[optcoord.iordx(i) - 1];
  for (int i = 1; i <= n; ++i) {
    const int k = optcoord.izv(i);
    double v = u[std::size_t(i)];
    if (k > 0) v += u[std::size_t(k)];
    if (k < 0) v -= u[std::size_t(-k)];
    q[i - 1] = v;
  }
}

void CONBMAT(double* b, int ldb, double* tmp) {
  const int n = optcnt.nopt;
  const int nat3 = optcnt.nat3;
  for (int col = 1; col <= nat3; ++col)
    for (int i = 1; i <= n; ++i) tmp[idx(i, col, ldb)] = b[idx(i, col, ldb)];
  for (int i = 1; i <= n; ++i) {
    const int k = optcoord.izv(i);
    if (k == 0) continue;
    const int r = std::abs(k);
    const double sign = k > 0 ? -1.0 : 1.0;
    for (int col = 1; col <= nat3; ++col) tmp[idx(i, col, ldb)] += sign * b[idx(r, col, ldb)];
  }
  for (int col = 1; col <= nat3; ++col)
    for (int p = 1; p <= n; ++p) b[idx(p, col, ldb)] = tmp[idx(optcoord.iord(p), col, ldb)];
  if (kwopts.ip(70) >= 6) OUTMAT2("Wilson B matrix in constraint coords", ldb, n, nat3, b);
}

void ZCONBMAT(double* b, int ldb) {
  int itmp = 0;
  FMALLOC("mbbtemp1", 2, std::int64_t(optcnt.nat3) * ldb, itmp);
  CONBMAT(b, ldb, wkarr.real(itmp));
  FFREE(itmp);
}

void BTANG(int itang, const double* t, double* b, int ldb) {
  if (ldb < itang) {
    GIVEUP();
    const int u = iout.iout;
    fio::fwrite(u, "(a)", " Not enough room in B matrix for the LST/QST path.");
    fio::fwrite(u, "(a)", " ");
    fio::fwrite(u, "(a,i5,a,i5)", " nbmatd: ", ldb, "  itang: ", itang);
    SPLAT();
  }
  const int n = optcnt.nopt;
  for (int col = 1; col <= optcnt.nat3; ++col) {
    double s = 0.0;
    for (int i = 1; i <= n; ++i) s += t[i - 1] * b[idx(i, col, ldb)];
    b[idx(itang, col, ldb)] = s;
  }
  if (kwopts.ip(70) >= 5) OUTMAT2("Frozen LST/QST path coordinate", ldb, 1, optcnt.nat3, b + idx(itang, 1, ldb));
}

void BPROJ(const double* b, int ldb, int nb, double* p, int ldp, double* s, int m) {
  const int u = iout.iout;
  const int lev = kwopts.ip(70);
  const int nopt = optcnt.nopt, nindy = optcnt.nindy, nat3 = optcnt.nat3;
  if (lev >= 4) fio::lwrite(u, "bproj: nbprjd,nb,nopt,nindy,nat3 ", ldp, nb, nopt, nindy, nat3);
  if (nindy < 1 || nindy > nopt) DIE("Bad nindy in bproj");
  // The projector and the scratch hold nb x nb; refuse what would overrun.
  if (nb < 1 || ldp < nb || m < nb || ldb < nb) {
    GIVEUP();
    fio::fwrite(u, "(a)", " bad input to bproj: ");
    fio::lwrite(u, "nb,ldb,ldp,m", nb, ldb, ldp, m);
    SPLAT();
  }

  // The non-redundant space: eigenvectors of B.Bt with non-zero eigenvalues.
  gram_rows(nb, nat3, b, ldb, s, m);
  if (lev >= 5) OUTMAT2("B.Bt", m, nb, nb, s);
  std::vector<double> w(static_cast<std::size_t>(nb));
  eigen(nb, s, m, w.data());
  const int z = zero_count(nb, w.data());
  optcnt.nonred = nb - z;
  optcnt.nfree = nb - z;
  if (lev >= 4) eigen_lines("bproj: eigenvalues of (B.Bt) ", nb, w.data(), z);
  outer(nb, s, m, z + 1, nb, p, ldp);
  if (lev >= 5) OUTMAT2("P' = U.Ut", ldp, nb, nb, p);
  if (nindy == nb) return;

  // The held positions nindy+1..nb. The non-zero eigenvalues of
  // H = Ph.Pht (Ph = those columns of P) are those of the small Gram matrix
  // K = Pht.Ph, and H's eigenvectors are U' = Ph.V / sqrt(lambda).
  const int k = nb - nindy;
  const double* ph = p + idx(1, nindy + 1, ldp);
  if (lev >= 5) {
    outer(nb, ph, ldp, 1, k, s, m);
    OUTMAT2("P'.C.P'", m, nb, nb, s);
  }
  std::vector<double> g(std::size_t(k) * std::size_t(k));
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= j; ++i) {
      const double* pi = ph + idx(1, i, ldp);
      const double* pj = ph + idx(1, j, ldp);
      double d = 0.0;
      for (int r = 0; r < nb; ++r) d += pi[r] * pj[r];
      g[idx(i, j, k)] = d;
      g[idx(j, i, k)] = d;
    }
  std::vector<double> lam(static_cast<std::size_t>(k));
  eigen(k, g.data(), k, lam.data());
  const int zk = zero_count(k, lam.data());
  const int h = k - zk;
  optcnt.nfree -= h;
  if (lev >= 4) {
    // H has nb - k further eigenvalues, all zero.
    std::vector<double> all(std::size_t(nb), 0.0);
    std::copy(lam.begin(), lam.end(), all.begin() + (nb - k));
    eigen_lines("bproj: eigenvalues of (P'.C.P') ", nb, all.data(), nb - h);
    fio::lwrite(u, " nfree = ", optcnt.nfree);
  }
  if (h > 0) {
    std::vector<double> up(std::size_t(nb) * std::size_t(h), 0.0);
    for (int l = 1; l <= h; ++l) {
      const double* v = g.data() + idx(1, zk + l, k);
      double* ul = up.data() + idx(1, l, nb);
      for (int i = 1; i <= k; ++i) {
        const double* pi = ph + idx(1, i, ldp);
        const double t = v[i - 1];
        for (int r = 0; r < nb; ++r) ul[r] += pi[r] * t;
      }
      const double f = 1.0 / std::sqrt(lam[std::size_t(zk + l - 1)]);
      for (int r = 0; r < nb; ++r) ul[r] *= f;
    }
    outer(nb, up.data(), nb, 1, h, s, m);
    for (int j = 1; j <= nb; ++j)
      for (int i = 1; i <= nb; ++i) p[idx(i, j, ldp)] -= s[idx(i, j, m)];
  }
  if (lev >= 5) {
    OUTMAT2("full G.G-", ldp, nb, nb, p);
    OUTMAT2("active G.G-", ldp, nopt, nopt, p);
  }
}

void ZBPROJ(const double* b, int ldb, int nb, double* p, int ldp) {
  const int m = std::max(optcnt.nat3, ldb);
  int is = 0;
  FMALLOC("mbbtemp2", 2, std::int64_t(m) * m, is);
  BPROJ(b, ldb, nb, p, ldp, wkarr.real(is), m);
  FFREE(is);
}

void MKPROJ(const double* c, double* p, int ldp) {
  const int nopt = optcnt.nopt, nat3 = optcnt.nat3;
  if (optset.intopt == 0) {
    for (int j = 1; j <= nopt; ++j) {
      for (int i = 1; i <= ldp; ++i) p[idx(i, j, ldp)] = 0.0;
      p[idx(j, j, ldp)] = 1.0;
    }
    return;
  }
  const int nbmatd = nopt + 7;
  int ib = 0, itr = 0;
  FMALLOC("mkpjbmat", 2, std::int64_t(nbmatd) * nat3, ib);
  FMALLOC("trmat   ", 2, std::int64_t(nat3) * 6, itr);
  const int mode = kwopts.iopt(77) != 0 ? 0 : 2;
  double* bm = wkarr.real(ib);

  RigidFlags irbfre{};
  int nrb = 0;
  COLDCOM(irbfre);
  ROTRAN(mode, c, irbfre, wkarr.real(itr), nrb);

  UNITVEC2(c);
  WILSON(optcoord.iz.data(), optcoord.izty.data(), optlim::kList, nopt, bm, nbmatd, nat3);
  ZCONBMAT(bm, nbmatd);
  TRIVIAL(nopt + 1, c, irbfre, mode, bm, nbmatd);
  int nb = nopt + nrb;
  // The independent rigid-body rows: the rotation about the axis of a
  // linear molecule is a zero row and adds nothing to the rank.
  projrun.nrbrow = row_rank(bm, nbmatd, nopt + 1, nrb, nat3);
  if (pathtan.ntang > 0) {
    BTANG(nb + 1, pathtan.tang.data(), bm, nbmatd);
    ++nb;
  }

  const int m = std::max(nat3, nbmatd);
  int is = 0;
  FMALLOC("mbbtemp2", 2, std::int64_t(m) * m, is);
  BPROJ(bm, nbmatd, nb, p, ldp, wkarr.real(is), m);
  FFREE(is);
  FFREE(itr);
  FFREE(ib);
}
