// Test harness of the CI Hamiltonian: the driver's road up to the start
// space (spin functions, spin couplings, configurations, work files, the
// units and coefficients of the CI) on synthetic integral tables or on a
// fixture job, then the start-space matrix, the sigma pass and the density
// pass of the matrix-element families, with the vectors written and the
// results read back through the work files.
//
// Everything runs in the current directory, which must be a JobDir's
// folder: use_ci_units registers the units the road connects, so that the
// JobDir closes them and unsets their FORT<n>.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_conf.hpp"
#include "main/wox/wox_diag.hpp"
#include "main/wox/wox_driver.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_inter.hpp"
#include "main/wox/wox_intra.hpp"
#include "main/wox/wox_nmrs.hpp"
#include "main/wox/wox_spin.hpp"
#include "main/wox/wox_state.hpp"
#include "main/wox/wox_tran.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/wox/wox_fixture_testing.hpp"
#include "tools/woxfix/fcidump.hpp"
#include "tools/woxfix/woxjob.hpp"
#include "tools/woxfix/woxwrite.hpp"

namespace woxtest {

namespace fs = std::filesystem;

// The units of the CI road: spin data and functions, configurations and
// lists, the seven vector files.
inline constexpr int kCiUnits[] = {punit::iospin, punit::iosef,   punit::ioconf, punit::iointm, punit::ioints,
                                   punit::iointd, punit::iovec1,  punit::iovec2, punit::iovec5, punit::iosigv,
                                   punit::iosig1, punit::iosig5,  punit::iohdiag};
// And the state file and the work files of the integral transformation.
inline constexpr int kJobUnits[] = {punit::iosave, punit::ionbyn, punit::ionxnl, punit::iowrk1,
                                    punit::iowrk2, punit::iowrk3, punit::iodfrot};

inline void use_ci_units(JobDir& dir) {
  for (int u : kCiUnits) dir.use_units({u});
  for (int u : kJobUnits) dir.use_units({u});
}

// The blocks of the CI, all reset (cisub, the subspace of the iteration,
// is left as it is).
inline void reset_ci_blocks() {
  cipairs = cipairs_blk{};
  woxint = woxint_blk{};
  spintab = spintab_blk{};
  spincpl = spincpl_blk{};
  ciconf = ciconf_blk{};
  civec = civec_blk{};
  cidrv = cidrv_blk{};
  cimf = cimf_blk{};
  ciden = ciden_blk{};
}

// The CI pairs and the integral transformation as the program runs them.
using ::select_ci_pairs;
inline void transform_integrals() { transform_ci_integrals(); }

// The start space: the first min(ncsf, 300) CSFs; hmat is 300 x 300.
inline constexpr int kStart = woxdrv::kStart;

// The driver's record length of the vector files.
inline int driver_reclen(int ncsf) { return woxdrv::record_length(ncsf); }

// A synthetic CI: pair count, open shells, multiplicity, the (c1, c2) of
// every CI pair (empty: drawn from the seed, normalized), the seed of the
// tables, the record length (0: the driver's rule) and the configuration
// buffer's cap in words (0: the default).
struct CiCase {
  int nwox = 1, nopen = 0, multip = 1;
  std::vector<std::pair<double, double>> coef;
  std::uint64_t seed = 1;
  int reclen = 0;
  int conf_cap = 0;
};

// A column-major n x n matrix.
struct Matrix {
  int n = 0;
  std::vector<double> a;
  double& operator()(int i, int j) { return a[std::size_t(i - 1) + std::size_t(n) * std::size_t(j - 1)]; }
  double operator()(int i, int j) const { return a[std::size_t(i - 1) + std::size_t(n) * std::size_t(j - 1)]; }
};

// Eigenvalues (ascending) and, when vecs is given, the eigenvectors in its
// columns (n x n, column-major) of a symmetric matrix.
inline std::vector<double> eigen(const Matrix& m, std::vector<double>* vecs = nullptr) {
  const int n = m.n;
  std::vector<double> a = m.a, w(std::size_t(std::max(n, 1)));
  if (n == 0) return {};
  const int lwork = std::max(1, 66 * n);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  int info = 0;
  SSYEV(vecs ? "V" : "N", "U", n, a.data(), n, w.data(), work.data(), lwork, info);
  EXPECT_EQ(info, 0) << "SSYEV";
  if (vecs) *vecs = a;
  return w;
}

// H v for a column-major n x n matrix.
inline std::vector<double> times(const Matrix& h, const std::vector<double>& v) {
  std::vector<double> r(std::size_t(h.n), 0.0);
  for (int j = 1; j <= h.n; ++j)
    for (int i = 1; i <= h.n; ++i) r[std::size_t(i - 1)] += h(i, j) * v[std::size_t(j - 1)];
  return r;
}

// Closes a unit and removes its work file, so that the next open starts
// afresh (a second road in the same folder). Only a file of the current
// folder under the plain default name fort.<n> is removed: a unit bound
// through FORT<n> (the spin-permutation data) names a file of its own.
inline void drop_unit(int unit) {
  if (fio::is_open(unit)) fio::close(unit);
  const std::string plain = "fort." + std::to_string(unit);
  if (fio::default_name(unit) != plain) return;
  std::error_code ec;
  fs::remove(fs::current_path() / plain, ec);
}

// The values of a vector file with nv values per CSF (values of one CSF
// together, reclen / nv CSFs a record, the last record short).
inline void write_vectors(int unit, const std::vector<std::vector<double>>& v) {
  const int nv = int(v.size()), ncsf = ciconf.ncsf, reclen = civec.reclen;
  const BlockCount b = block_count(ncsf, reclen / nv);
  std::vector<double> rec(std::size_t(reclen), 0.0);
  int csf = 0;
  for (int k = 1; k <= b.nrec; ++k) {
    const int n = k < b.nrec ? b.per : b.last;
    std::fill(rec.begin(), rec.end(), 0.0);
    for (int i = 0; i < n; ++i, ++csf)
      for (int j = 0; j < nv; ++j) rec[std::size_t(i) * nv + j] = v[std::size_t(j)][std::size_t(csf)];
    DWRITE(unit, rec.data(), n * nv, k);
  }
}

inline std::vector<std::vector<double>> read_vectors(int unit, int nv) {
  const int ncsf = ciconf.ncsf, reclen = civec.reclen;
  const BlockCount b = block_count(ncsf, reclen / nv);
  std::vector<std::vector<double>> v(std::size_t(nv), std::vector<double>(std::size_t(ncsf), 0.0));
  std::vector<double> rec(std::size_t(reclen), 0.0);
  int csf = 0;
  for (int k = 1; k <= b.nrec; ++k) {
    const int n = k < b.nrec ? b.per : b.last;
    DREAD(unit, rec.data(), n * nv, k);
    for (int i = 0; i < n; ++i, ++csf)
      for (int j = 0; j < nv; ++j) v[std::size_t(j)][std::size_t(csf)] = rec[std::size_t(i) * nv + j];
  }
  return v;
}

// One CI road through the driver's own steps (woxdrv): setup() (synthetic)
// or setup_fixture() runs steps 1-11; start_matrix() steps 12-14; sigma()
// the sigma builders of a pass of the iteration; density() the density
// pass.
class CiRun {
 public:
  int nwox = 0, maxexc = 0, nopen = 0, nopp = 0, nodd = 0, multip = 1;
  int nsefrec = 0, ncsf = 0, nstart = 0, norb = 0;
  std::vector<double> srs, sij;
  // What the start-space eigenvalues need added for total energies: ecore +
  // eoutside + eopen (+ the nuclear repulsion of a fixture job).
  double constant = 0.0;
  // Elements written into both triangles with different values by the
  // start-space routines (found by the symmetrization).
  int conflicts = 0;

  // Steps 1-11 on synthetic tables: every block of the CI reset, the
  // tables drawn from the seed when random_tables is set (else woxint is
  // left as it is).
  void setup(const CiCase& c, bool random_tables = true) {
    const auto keep = std::make_unique<woxint_blk>(woxint);
    reset_ci_blocks();
    if (!random_tables) woxint = *keep;
    orbcnt.nopen = c.nopen;
    paircnt.multip = c.multip;
    cipairs.nwox = c.nwox;
    cipairs.maxexc = std::min(c.nwox, 3);
    for (int k = 1; k <= c.nwox; ++k) cipairs.ciflag(k) = 1;
    std::vector<std::pair<double, double>> coef = c.coef;
    std::mt19937_64 g(c.seed);
    if (coef.empty()) {
      std::uniform_real_distribution<double> th(0.05, 0.6);
      for (int k = 1; k <= c.nwox; ++k) {
        const double t = th(g);
        coef.push_back({std::cos(t), -std::sin(t)});
      }
    }
    EXPECT_EQ(int(coef.size()), c.nwox) << "one (c1, c2) per CI pair";
    // The CI pairs are the job's pairs 1..nwox, all flagged.
    paircnt.npair = c.nwox;
    for (int k = 1; k <= int(coef.size()); ++k) {
      gvbci.cipr(k, 1) = coef[std::size_t(k - 1)].first;
      gvbci.cipr(k, 2) = coef[std::size_t(k - 1)].second;
    }
    if (random_tables) fill_random(c.nwox, c.nopen, g);
    constant = woxint.ecore + woxint.eoutside + woxint.eopen;
    road(c.reclen, c.conf_cap);
  }

  // Steps 1-11 of a fixture job (tests/fixtures/wox/<name>/ FCIDUMP and
  // job.fix, or the job text given instead of job.fix): the job state and
  // store written into the current folder, restored, the integrals
  // transformed as the program does, then the road with the job's counts.
  void setup_fixture(const std::string& name, int reclen = 0, int conf_cap = 0, const std::string* job_text = nullptr) {
    const fs::path d = fixture_dir(name);
    fcidump::Integrals ints;
    std::string error;
    ASSERT_TRUE(fcidump::read((d / "FCIDUMP").string(), ints, error)) << error;
    woxfix::Job job;
    if (job_text) {
      std::istringstream in(*job_text);
      ASSERT_TRUE(woxfix::parse_job(in, "job.fix", job, error)) << error;
    } else {
      ASSERT_TRUE(woxfix::read_job((d / "job.fix").string(), job, error)) << error;
    }
    ASSERT_TRUE(woxfix::check_job(job, ints, "job.fix", error)) << error;
    for (int u : kJobUnits) drop_unit(u);
    woxfix::write_job(job, ints);
    if (fio::is_open(punit::iosave)) fio::close(punit::iosave);
    restore_state(fs::current_path() / fio::default_name(punit::iosave));
    MEMINIT();
    INITIO();
    SYMSCF();
    reset_ci_blocks();
    select_ci_pairs();
    ASSERT_GT(cipairs.nwox, 0) << name << ": no CI pair";
    transform_integrals();
    constant = woxint.ecore + woxint.eoutside + woxint.eopen + enrgs.energy(2);
    road(reclen, conf_cap);
  }

  // Steps 12-14: the H diagonal on unit 54 with the mean fields of the CI
  // pairs and the start-space index list, the four start-space routines,
  // and the driver's symmetrization of the leading nstart x nstart block
  // (the element kept from whichever triangle was written; an element
  // written into both keeps both, and the upper one is returned; conflicts
  // counts couples written in both with different values).
  Matrix start_matrix() {
    woxdrv::diagonal(road_, srs.data(), sij.data());
    mksopmat_done_ = true;
    woxdrv::StartBlocks b;
    woxdrv::fill_start(road_, srs.data(), sij.data(), b);
    const double* filled = wkarr.real(b.hmat);
    std::vector<double> hmat(filled, filled + std::size_t(kStart) * kStart);
    woxdrv::release_start(b);
    raw_ = hmat;
    auto at = [&](int i, int j) { return hmat[std::size_t(i - 1) + std::size_t(kStart) * std::size_t(j - 1)]; };
    conflicts = 0;
    for (int j = 1; j <= nstart; ++j)
      for (int i = 1; i <= j; ++i) {
        const double x = at(i, j), y = at(j, i);
        if (x != 0.0 && y != 0.0 && x != y) ++conflicts;
      }
    HSYMM(kStart, hmat.data(), nstart);
    Matrix h{nstart, std::vector<double>(std::size_t(nstart) * nstart, 0.0)};
    for (int j = 1; j <= nstart; ++j)
      for (int i = 1; i <= j; ++i) h(i, j) = h(j, i) = at(i, j);
    return h;
  }
  // The 300 x 300 matrix as the start-space routines left it.
  const std::vector<double>& raw_start_matrix() const { return raw_; }

  // Step 18: the start-space eigenvectors (nstart x nstart, columns) as
  // the driver's 300 x 300 array, expanded by CVECWRT0 onto units 76, 77.
  void write_start_vectors(const std::vector<double>& vecs) {
    std::vector<double> evec(std::size_t(kStart) * kStart, 0.0);
    for (int j = 0; j < nstart; ++j)
      for (int i = 0; i < nstart; ++i)
        evec[std::size_t(i) + std::size_t(kStart) * j] = vecs[std::size_t(i) + std::size_t(nstart) * j];
    prepare_pass();
    index_list();
    std::vector<double> buf(rl()), out2(rl()), out5(rl());
    CVECWRT0(buf.data(), out2.data(), out5.data(), evec.data());
  }

  // One sigma pass: the vectors (nsubv = 2 of them with resetflag 1, one
  // with 0) written to unit 76 or 75, then the driver's sigma step (the
  // sigma file cleared, the four sigma routines with the pass number), and
  // the sigma vectors read back from unit 51 or 52. v empty: the vectors
  // already on the file are used.
  std::vector<std::vector<double>> sigma(const std::vector<std::vector<double>>& v, int resetflag, int pass = 3) {
    prepare_pass();
    civec.resetflag = resetflag;
    const int nv = resetflag == 1 ? civec.nsubv : 1;
    const int vunit = resetflag == 1 ? punit::iovec2 : punit::iovec1;
    const int sunit = resetflag == 1 ? punit::iosigv : punit::iosig1;
    if (!v.empty()) {
      EXPECT_EQ(int(v.size()), nv) << "vectors of the pass";
      write_vectors(vunit, v);
    }
    woxdrv::IterBlocks b;
    woxdrv::take_iteration(b);
    woxdrv::build_sigma(road_, pass, srs.data(), sij.data(), b);
    woxdrv::release_iteration(b);
    fio::flush_all();
    return read_vectors(sunit, nv);
  }

  // The density pass: v (when given) as the first vector of unit 76 (the
  // second zero), ciden cleared, the three density routines; returns the
  // packed density over the CI orbitals (norb(norb+1)/2 values). v empty:
  // the vectors already on unit 76 (CVECWRT0's) are used.
  std::vector<double> density(const std::vector<double>& v = {}, int pass = 3) {
    prepare_pass();
    civec.resetflag = 1;
    if (!v.empty()) write_vectors(punit::iovec2, {v, std::vector<double>(v.size(), 0.0)});
    ciden = ciden_blk{};
    std::vector<double> sigma1(rl()), sigma2(rl()), cvec1(rl()), cvec2(rl());
    std::vector<std::int32_t> iocc1(cl()), iocc2(cl());
    DIAGPSBD(nwox, maxexc, nopen, pass, sigma1.data(), sigma2.data(), cvec1.data(), cvec2.data(), iocc1.data(),
             srs.data(), sij.data());
    {
      std::vector<std::int32_t> is(list_len(ciconf.lenints));
      NINTRASPSD(nwox, maxexc, nopen, pass, sigma1.data(), sigma2.data(), cvec1.data(), cvec2.data(), iocc1.data(),
                 iocc2.data(), is.data(), srs.data(), sij.data());
    }
    {
      std::vector<std::int32_t> id(list_len(ciconf.lenintd));
      INTRADPSD(nwox, maxexc, nopen, pass, sigma1.data(), sigma2.data(), cvec1.data(), cvec2.data(), iocc1.data(),
                iocc2.data(), id.data(), srs.data(), sij.data());
    }
    std::vector<double> den(std::size_t(woxlim::packed(norb)));
    for (int i = 1; i <= woxlim::packed(norb); ++i) den[std::size_t(i - 1)] = ciden.den(i);
    return den;
  }

  // The configurations of unit 93: level, pairs, pattern, CSF offset.
  struct Conf {
    int nexc = 0;
    std::vector<int> pairs;
    int pattern = 0, offset = 0;
  };
  std::vector<Conf> configurations() const {
    fio::flush_all();
    const int width = maxexc + 3, cpb = ciconf.lenconf / width;
    std::vector<std::int32_t> buf(cl());
    std::vector<Conf> v;
    for (int c = 1; c <= ciconf.nconf; ++c) {
      const int rec = (c - 1) / cpb + 1, i = c - (rec - 1) * cpb;
      if (i == 1) {
        const int n = std::min(cpb, ciconf.nconf - (rec - 1) * cpb);
        IREAD(punit::ioconf, buf.data(), n * width, rec);
      }
      const std::int32_t* e = buf.data() + std::size_t(i - 1) * width;
      Conf x;
      x.nexc = e[0];
      for (int k = 1; k <= x.nexc; ++k) x.pairs.push_back(e[k]);
      x.pattern = e[maxexc + 1];
      x.offset = e[maxexc + 2];
      v.push_back(x);
    }
    return v;
  }
  // State (0, 1, 2) of CI pair k in a configuration.
  int state(const Conf& c, int k) const {
    for (int e = 1; e <= c.nexc; ++e)
      if (c.pairs[std::size_t(e - 1)] == k) return ciconf.type(c.nexc, c.pattern, e);
    return 0;
  }

 private:
  // Random tables where the integral transformation fills them: heff over
  // the CI and open orbitals, jci and kci over the CI orbitals, jop and kop
  // in the rows of the open orbitals, tgu and xgu of every CI pair over the
  // CI and open orbitals, pgu over the couples k > l of CI pairs.
  static void fill_random(int nw, int nop, std::mt19937_64& g) {
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    const int nci = 2 * nw, n = nci + nop;
    for (int a = 1; a <= n; ++a)
      for (int b = 1; b <= a; ++b) {
        const int ab = ipack(a, b);
        woxint.heff(ab) = u(g);
        if (a <= nci) {
          woxint.jci(ab) = u(g);
          woxint.kci(ab) = a == b ? woxint.jci(ab) : u(g);  // (aa|aa) both
        } else {
          woxint.jop(ab) = u(g);
          woxint.kop(ab) = a == b ? woxint.jop(ab) : u(g);
        }
      }
    for (int k = 1; k <= nw; ++k)
      for (int b = 1; b <= n; ++b) {
        woxint.tgu(k, b) = u(g);
        woxint.xgu(k, b) = u(g);
      }
    for (int k = 2; k <= nw; ++k)
      for (int l = 1; l < k; ++l) {
        woxint.pgu1(ipack(k, l)) = u(g);
        woxint.pgu2(ipack(k, l)) = u(g);
        woxint.pgu3(ipack(k, l)) = u(g);
      }
    woxint.ecore = -10.0 + u(g);
    woxint.eoutside = u(g);
    woxint.eopen = u(g);
  }

  // Steps 1-11 through the driver's steps, from the blocks cipairs, orbcnt,
  // paircnt and gvbci (the coefficients of the CI pairs); reclen 0: the
  // driver's rule, else that record length; conf_cap > 0: the
  // configuration buffer's cap for CONGEN.
  void road(int reclen, int conf_cap) {
    for (int u : kCiUnits) drop_unit(u);
    if (wkarr.origin() == nullptr) MEMINIT();
    ::setenv(("FORT" + std::to_string(punit::iospin)).c_str(), (source_dir() / "data" / "spinperm.dat").c_str(), 1);
    road_ = woxdrv::spin_functions();
    nwox = road_.nwox;
    maxexc = road_.maxexc;
    nopen = road_.nopen;
    multip = road_.multip;
    nopp = road_.nopp;
    nodd = road_.nodd;
    nsefrec = road_.nsefrec;
    norb = 2 * nwox + nopen;
    srs.assign(std::size_t(woxdrv::srs_length(nsefrec)), 0.0);
    sij.assign(std::size_t(woxdrv::sij_length(spintab.nsefmx)), 0.0);
    const int cap = conf_word_cap;
    if (conf_cap > 0) conf_word_cap = conf_cap;
    woxdrv::configurations(road_, srs.data());
    conf_word_cap = cap;
    ncsf = ciconf.ncsf;
    nstart = std::min(ncsf, kStart);
    woxdrv::open_vector_files(reclen > 0 ? reclen : woxdrv::record_length(ncsf));
    woxdrv::units_and_coefficients(road_);
    // As at the start of the iteration.
    civec.nbasis = civec.nsubv;
    civec.resetflag = 1;
    mksopmat_done_ = false;
  }

  // Step 12 as far as the passes need it: the mean fields of the CI
  // pairs, once per road.
  void prepare_pass() {
    if (mksopmat_done_) return;
    MKSOPMAT(nwox);
    mksopmat_done_ = true;
  }
  // The cleared H diagonal and the start-space index list on unit 75 (the
  // H diagonal itself is not computed here); a sigma pass with resetflag 0
  // overwrites unit 75, so it is written before every use.
  void index_list() {
    std::vector<double> zerohii(rl());
    ZEROHII(ncsf, civec.reclen, zerohii.data());
    SORTFAST(zerohii.data());
  }

  std::size_t rl() const { return std::size_t(civec.reclen); }
  std::size_t cl() const { return std::size_t(std::max(1, ciconf.lenconf)); }
  static std::size_t list_len(int n) { return std::size_t(std::max(1, n)); }

  woxdrv::Road road_;
  bool mksopmat_done_ = false;
  std::vector<double> raw_;
};

}  // namespace woxtest
