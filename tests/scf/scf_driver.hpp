// The SCF test drivers' common ground: psi4's AO integrals of a case
// (tests/fixtures/scf_ao, made by tests/oracle/psi4_ao_export.py), small
// matrix helpers on LAPACK, the integral programs' stand-in that makes J and
// K of a density, the job state and matrix store of a C1 job with the
// canonical orthogonalization and the core guess, and the RHF driver itself:
// DIINIT and ITRHEAD once, then per iteration J and K of the current
// density, the Fock assembly, EIGSOL and ITRINFO, on one of its convergence
// roads. The GVB driver starts from the RHF driver's orbitals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/input/input_gen.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/scf/scf.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/store.hpp"
#include "tools/woxfix/fcidump.hpp"

namespace scf_driver {

namespace fs = std::filesystem;
using Mat = std::vector<double>;

// ---------------------------------------------------------------------------
// The fixtures

struct AoCase {
  std::string name;
  int n = 0, nocc = 0;
  double energy = 0.0, enuc = 0.0;
  std::vector<double> eps;  // psi4's occupied orbital energies
  Mat s, h;                 // n x n
  Mat eri;                  // (pq|rs) at p + n(q + n(r + n s)), from 0
  double g(int p, int q, int r, int s) const {
    return eri[std::size_t(p) + std::size_t(n) * (q + std::size_t(n) * (r + std::size_t(n) * s))];
  }
};

inline fs::path case_dir(const std::string& name) { return source_dir() / "tests" / "fixtures" / "scf_ao" / name; }

inline const AoCase& load_case(const std::string& name) {
  static std::map<std::string, AoCase> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  AoCase c;
  c.name = name;
  for (const std::string& l : read_lines(case_dir(name) / "energy.txt")) {
    std::istringstream in(l);
    std::string key;
    in >> key;
    if (key == "energy") in >> c.energy;
    if (key == "nbf") in >> c.n;
    if (key == "nocc") in >> c.nocc;
    if (key == "enuc") in >> c.enuc;
    if (key == "eps")
      for (double x; in >> x;) c.eps.push_back(x);
  }
  const int n = c.n;
  fcidump::Integrals ints;
  std::string err;
  EXPECT_TRUE(fcidump::read((case_dir(name) / "FCIDUMP").string(), ints, err)) << err;
  EXPECT_EQ(ints.norb, n);
  EXPECT_DOUBLE_EQ(ints.ecore, c.enuc);
  c.h.assign(std::size_t(n) * n, 0.0);
  c.s.assign(std::size_t(n) * n, 0.0);
  c.eri.assign(std::size_t(n) * n * n * n, 0.0);
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < n; ++q) c.h[p + std::size_t(n) * q] = ints.h(p + 1, q + 1);
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < n; ++q)
      for (int r = 0; r < n; ++r)
        for (int s = 0; s < n; ++s)
          c.eri[p + std::size_t(n) * (q + std::size_t(n) * (r + std::size_t(n) * s))] =
              ints.eri(p + 1, q + 1, r + 1, s + 1);
  std::ifstream in(case_dir(name) / "overlap.txt");
  int nn = 0;
  in >> nn;
  EXPECT_EQ(nn, n);
  for (int i, j; in >> i >> j;) {
    double v;
    in >> v;
    c.s[(i - 1) + std::size_t(n) * (j - 1)] = v;
    c.s[(j - 1) + std::size_t(n) * (i - 1)] = v;
  }
  EXPECT_EQ(int(c.eps.size()), c.nocc);
  return cache.emplace(name, std::move(c)).first->second;
}

// ---------------------------------------------------------------------------
// Matrix helpers (column-major n x m)

inline Mat gemm(const char* ta, const char* tb, int m, int n, int k, const Mat& a, int lda, const Mat& b, int ldb) {
  Mat c(std::size_t(m) * n, 0.0);
  SGEMM(ta, tb, m, n, k, 1.0, a.data(), lda, b.data(), ldb, 0.0, c.data(), m);
  return c;
}

// Eigenvalues ascending into w, eigenvectors into the columns of a.
inline void syev(Mat& a, int n, std::vector<double>& w) {
  w.assign(std::size_t(n), 0.0);
  std::vector<double> work(std::size_t(64) * n + 64);
  int info = 0;
  SSYEV("V", "U", n, a.data(), n, w.data(), work.data(), int(work.size()), info);
  ASSERT_EQ(info, 0);
}

// D = C C^T over the nocc columns of the n x nocc C.
inline Mat density(const Mat& c, int n, int nocc) { return gemm("n", "t", n, n, nocc, c, n, c, n); }

// J_pq = sum_rs (pq|rs) D_rs and K_pq = sum_rs (pr|qs) D_rs: the integral
// programs' J and K of one Hamiltonian with the density without factor 2.
inline void coulomb_exchange(const AoCase& c, const Mat& d, Mat& j, Mat& k) {
  const int n = c.n;
  j.assign(std::size_t(n) * n, 0.0);
  k.assign(std::size_t(n) * n, 0.0);
  for (int q = 0; q < n; ++q)
    for (int p = 0; p < n; ++p) {
      double sj = 0.0, sk = 0.0;
      for (int s = 0; s < n; ++s)
        for (int r = 0; r < n; ++r) {
          const double drs = d[r + std::size_t(n) * s];
          sj += c.g(p, q, r, s) * drs;
          sk += c.g(p, r, q, s) * drs;
        }
      j[p + std::size_t(n) * q] = sj;
      k[p + std::size_t(n) * q] = sk;
    }
}

inline double energy_of(const AoCase& c, const Mat& d, const Mat& f) {
  double e = c.enuc;
  for (std::size_t i = 0; i < d.size(); ++i) e += d[i] * (c.h[i] + f[i]);
  return e;
}

inline void store(int irec, int nrow, int ncol, const Mat& a) {
  int nr = nrow, nc = ncol;
  WRSTRIP(nr, nc, irec, 0, a.data());
}
inline Mat fetch(int irec, int nrow, int ncol) {
  Mat a(std::size_t(nrow) * ncol);
  RDSTRIP(nrow, ncol, irec, 0, a.data());
  return a;
}

// ---------------------------------------------------------------------------
// The RHF driver

enum class Road { Diis, Plain, EnergyDiis, Shift, Denavg, Lanczos, Incremental };

inline const char* road_name(Road r) {
  switch (r) {
    case Road::Diis: return "Diis";
    case Road::Plain: return "Plain";
    case Road::EnergyDiis: return "EnergyDiis";
    case Road::Shift: return "Shift";
    case Road::Denavg: return "Denavg";
    case Road::Lanczos: return "Lanczos";
    case Road::Incremental: return "Incremental";
  }
  return "?";
}

struct ScfRun {
  bool converged = false;
  int iters = 0;       // iterations up to convergence
  int iters_de = 0;    // first iteration with |dE| < 1e-10
  double energy = 0.0;
  std::vector<double> history;      // energy of each iteration
  std::vector<double> eorb;         // enrgs orbital energies 1..n at the end
  Mat cmo;                          // matrix 6 at the end (n x nocc)
  Mat mo;                           // matrix 6 at the end (n x nosav)
  std::vector<std::string> out, log;
  std::int64_t blocks_before = 0, blocks_after = 0;
};

inline constexpr int kMaxIter = 120;
inline constexpr double kConvE = 1e-10, kConvD = 1e-8;

// Store "atoms" of at most 4 functions in strips of at most 9 columns, so
// that every stored matrix spans several strips.
inline std::vector<int> store_atoms(int n) {
  std::vector<int> naf;
  for (int left = n; left > 0; left -= 4) naf.push_back(std::min(4, left));
  return naf;
}

// The job state of a closed-shell C1 job as the setup program leaves it.
inline void set_job(const AoCase& c) {
  INPDEF();
  set_store_options();
  open_store(store_atoms(c.n), 9);
  const int n = c.n, no = c.nocc;
  for (int i = 1; i <= molsize.natom; ++i) atomtab.iatno(i) = 1;

  symflag = symflag_blk{};  // isymm 0: no symmetry
  symflag.ngrdop = 1;
  symflag.nfoldop = 1;
  symcnt.nsymop = 1;
  symgrp.idegen = 0;
  reptab = reptab_blk{};
  reptab.nsytyp = 1;
  reptab.nsyimg(1) = 1;
  reptab.isyirr(1) = 1;
  symnam.typnam(1) = "A";
  orbsym = orbsym_blk{};
  orbsym.nsosym(1) = n;
  for (int i = 1; i <= n; ++i) {
    orbsym.isosym(i) = 1;
    orbsym.imosym(i) = 1;
  }

  molsize.nham = 1;
  orbcnt = orbcnt_blk{};
  orbcnt.ncore = no;
  orbcnt.nocc = no;
  orbcnt.nosav = no;
  orbcnt.norb = n;
  orbcnt.nvirt = n - no;
  hamshell = hamshell_blk{};
  hamshell.nshl = 1;
  hamshell.ihamshl(1) = 1;
  hamshell.norbshl(1) = no;
  hamshell.norbham(1) = no;
  hamshell.ncrshlst = 1;
  hamshell.ncrhamst = 1;
  for (int i = 1; i <= no; ++i) {
    hamshell.iorbshl(i) = 1;
    hamshell.iorbham(i) = 1;
  }
  hamcoef = hamcoef_blk{};
  hamcoef.eff(1) = 1.0;
  hamcoef.aj(1, 1) = 2.0;
  hamcoef.bk(1, 1) = -1.0;
  orbeng = orbeng_blk{};
  for (int i = 1; i <= no; ++i) orbeng.occ(i) = hamcoef.eff(hamshell.iorbshl(i));
  enrgs = enrgs_blk{};
  enrgs.energy(2) = c.enuc;
  scfaux = scfaux_blk{};

  scfiter = scfiter_blk{};
  diishist = diishist_blk{};
  scfuse = scfuse_blk{};
  eisrsrun = eisrsrun_blk{};
}

inline void set_road(Road r) {
  switch (r) {
    case Road::Diis: break;
    case Road::Plain: kw93.maxdiis = 1; break;
    case Road::EnergyDiis: kwopts.iopt(379) = 1; break;
    case Road::Shift:
      kw90.vshift = 1.0;
      kwopts.iopt(128) = 5;
      break;
    case Road::Denavg: kw90.idenavg = 1; break;
    case Road::Lanczos:
      kw107.idiag = 10;
      kwopts.iopt(145) = 2;
      // A start vector whose squared residual is below cut(26) comes back
      // unchanged, so the refinement bounds the SCF: the default 1e-8
      // (residuals of 1e-4) stops water about 1e-8 hartree short. Squared
      // residuals of 1e-16 match the density criterion.
      cuts.cut(26) = 1e-16;
      break;
    case Road::Incremental: break;
  }
}

// Overlap, one-electron Hamiltonian, canonical orthogonalization and the
// core guess in the store: matrices 2, 17, 1, 3, 23 and 6.
inline void set_start(const AoCase& c) {
  const int n = c.n, no = c.nocc;
  store(2, n, n, c.s);
  store(17, n, n, c.h);
  Mat u = c.s;
  std::vector<double> w;
  syev(u, n, w);
  Mat x(std::size_t(n) * n, 0.0), xt(std::size_t(n) * n, 0.0);
  for (int k = 0; k < n; ++k) {
    smalltab.smallv(k + 1) = w[k];
    if (w[k] < cuts.cut(20)) continue;  // a dropped function keeps a zero column
    for (int i = 0; i < n; ++i) x[i + std::size_t(n) * k] = u[i + std::size_t(n) * k] / std::sqrt(w[k]);
  }
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) xt[k + std::size_t(n) * i] = x[i + std::size_t(n) * k];
  store(1, n, n, x);
  store(3, n, n, xt);
  Mat hco = gemm("t", "n", n, n, n, x, n, gemm("n", "n", n, n, n, c.h, n, x, n), n);
  syev(hco, n, w);
  store(23, n, orbcnt.nosav, hco);
  store(6, n, no, gemm("n", "n", n, no, n, x, n, hco, n));
}

// One SCF run on a fresh store; tweak, when given, changes the settings
// after the road's.
inline ScfRun run_rhf(const AoCase& c, Road road, const std::function<void()>& tweak = {}) {
  ScfRun res;
  JobDir dir;
  dir.connect_output();
  dir.connect_log();
  set_job(c);
  set_road(road);
  if (tweak) tweak();
  set_start(c);
  const int n = c.n, no = c.nocc;
  res.blocks_before = memtab.numarr;

  DIINIT(kw93.stdiis);
  ITRHEAD();
  Mat d = density(fetch(6, n, no), n, no), dold, j, k;
  double eold = 0.0;
  for (int iter = 1; iter <= kMaxIter; ++iter) {
    scfiter.diisused = 0;
    const bool update = road == Road::Incremental && iter > 1;
    if (update) {
      // The integral programs' increments: J and K of the density change.
      Mat dd(d.size());
      for (std::size_t i = 0; i < d.size(); ++i) dd[i] = d[i] - dold[i];
      coulomb_exchange(c, dd, j, k);
    } else {
      coulomb_exchange(c, d, j, k);
    }
    store(jkrec.jkrec(1) + 1, n, n, j);
    store(jkrec.jkrec(1) + 2, n, n, k);
    Mat f;
    if (road == Road::Incremental) {
      scfaux.scfflg(5) = update ? 1 : 0;
      FOKUPDATE();  // reads the increments, so before they become sums
      ZFUPDATE();
      // The AO Fock matrix of the full J and K that ZFUPDATE left.
      const Mat jf = fetch(jkrec.jkrec(1) + 1, n, n), kf = fetch(jkrec.jkrec(1) + 2, n, n);
      f.resize(d.size());
      for (std::size_t i = 0; i < f.size(); ++i) f[i] = c.h[i] + 2.0 * jf[i] - kf[i];
    } else {
      ZCOFHFM();
      f = fetch(4, n, n);
    }
    // The energy of the density that made this Fock matrix, before the eigen
    // step, so that the DIIS entry of this iteration carries it.
    const double e = energy_of(c, d, f);
    enrgs.energy(1) = e;
    res.history.push_back(e);
    EIGSOL(iter, 0);
    scfiter.errhist(iter) = scfiter.errmax;
    dold = d;
    d = density(fetch(6, n, no), n, no);
    double sq = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) sq += (d[i] - dold[i]) * (d[i] - dold[i]);
    const double drms = std::sqrt(sq) / n;
    const double de = iter > 1 ? e - eold : 0.0;
    ITRINFO(iter, 1, de, drms);
    eold = e;
    res.energy = e;
    res.iters = iter;
    if (iter > 1 && res.iters_de == 0 && std::abs(de) < kConvE) res.iters_de = iter;
    if (iter > 1 && std::abs(de) < kConvE && drms < kConvD) {
      res.converged = true;
      break;
    }
  }
  res.blocks_after = memtab.numarr;
  for (int i = 1; i <= n; ++i) res.eorb.push_back(enrgs.eorb(i));
  res.cmo = fetch(6, n, no);
  res.mo = fetch(6, n, orbcnt.nosav);
  res.out = dir.lines("out");
  res.log = dir.lines("log.txt");
  return res;
}

// The iteration rows ("etot ...") of a listing.

}  // namespace scf_driver
