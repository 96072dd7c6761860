// Spin eigenfunctions of the open pairs.
//
// A spin function of m triplet-coupled pairs (and the odd electron, when
// there is one) is a path of the pair-coupled branching diagram: one code per
// position, position 1 the first triplet pair. BLIST2 lists the paths of one
// electron count depth first (codes 3, 2, 1, 0, position 1 fastest); BFN2X
// expands a path into products of pair spin functions with Clebsch-Gordan
// coefficients (projections 3, 2, 1, position 1 fastest).
//
// SPINMAKE3 counts and expands everything into the private work tables and
// checks every limit before it writes a table of spintab or unit 57, so a
// refused input leaves neither behind. Unit 57 is written from its start:
// an earlier content (a run before in the same process, a file left in the
// folder) is cut off.
#include "main/wox/wox_spin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"
#include "main/wox/wox_state.hpp"

namespace {

using woxlim::mxsefp;
using woxlim::mxsefterm;
using woxlim::mxslot;
using woxlim::mxspos;
using woxlim::mxtrp;
using woxlim::nexmx;
using woxlim::nosefmx;

constexpr int mxopen = 20;  // pair levels of the path search

// A term whose coefficient (a 64-bit product) falls to this magnitude is
// dropped; the threshold is the single-precision 1.0e-6, widened.
const double kDrop = sp(1.0e-6);

// Work tables of one SPINMAKE3 run.
struct SpinWork {
  FArray<std::int32_t, mxspos, mxsefp> lpath;     // codes of the paths of one electron count
  FArray<std::int32_t, mxsefp> ntrmsf;            // terms of spin function g
  FArray<std::int32_t, mxsefp> ioftrm;            // terms stored before g
  FArrayB<std::int32_t, Dim<0, mxtrp>> isefst;    // spin functions of fewer triplet pairs
  FArray<double, mxsefterm> sefcof;               // coefficient of term t
  FArray<std::int32_t, mxspos, mxsefterm> ispcod;  // pair spin codes of term t
};
SpinWork work;

// binomial(n, k) in 64 bits, saturated at the largest 32-bit integer.
std::int64_t binom_sat(int n, int k) {
  if (k < 0 || n < 0 || k > n) return 0;
  k = std::min(k, n - k);
  constexpr std::int64_t cap = std::numeric_limits<std::int32_t>::max();
  std::int64_t r = 1;
  for (int i = 1; i <= k; ++i) {
    r = r * (n - k + i) / i;  // exact: r is binomial(n - k + i, i)
    if (r > cap) return cap;
  }
  return r;
}

// Subsets of n slots with at most kmax members, saturated like binom_sat.
std::int64_t subset_count(int n, int kmax) {
  constexpr std::int64_t cap = std::numeric_limits<std::int32_t>::max();
  std::int64_t s = 0;
  for (int k = 0; k <= kmax; ++k) s = std::min(cap, s + binom_sat(n, k));
  return s;
}

void check_subsets(std::int64_t nsubs) {
  if (nsubs <= nexmx) return;
  GIVEUP();
  fio::lwrite(iout.iout, "IEXINI2: too many configs requested : ", std::int32_t(nsubs));
  fio::lwrite(iout.iout, "current limit (nexmx) is ", nexmx);
  SPLAT();
}

// Twice a spin or projection: spins are whole or half-integer.
int twice(double x) { return int(std::lround(2.0 * x)); }

// Depth-first path search of BLIST2 from level k down to 1.
struct PathSearch {
  int iflag;
  std::int32_t* lpath;
  int ld;
  int maxpath;  // < 0: no limit
  int npos;     // positions of one path (pairs, then the odd electron)
  int nlist = 0;
  std::int32_t code[mxopen + 2] = {};  // code[k], positions 1..npos

  void emit() {
    ++nlist;
    if (maxpath >= 0 && nlist > maxpath) return;
    std::int32_t* col = lpath + std::size_t(nlist - 1) * std::size_t(ld);
    for (int k = 1; k <= npos; ++k) col[k - 1] = code[k];
  }

  void level(int k, int sk) {
    for (int c = 3; c >= 0; --c) {
      const int sprev = c == 0 ? sk : sk + c - 2;
      if (c == 2 && sprev <= 0) continue;
      if (c == 0 && iflag != 0) continue;
      if (sprev < 0 || sprev > k - 1) continue;
      code[k] = c;
      if (k == 1)
        emit();
      else
        level(k - 1, sprev);
    }
  }
};

// Depth-first expansion of BFN2X from position k down to 1, with twice the
// spin and projection after position k and the product of the factors of
// the positions above.
struct TermSearch {
  const std::int32_t* path;
  double* coef;
  std::int32_t* codes;
  int ld;
  int maxterm;  // < 0: no limit
  int npos;
  int nterm = 0;
  std::int32_t choice[mxopen + 2] = {};  // projection choice of position k (0: singlet pair)
  bool odd[mxopen + 2] = {};             // position k is the odd electron

  void emit(double c) {
    ++nterm;
    if (maxterm >= 0 && nterm > maxterm) return;
    // choice 0 -> 1; triplet 1, 2, 3 -> 3, 2, 4; odd electron 1, 2 -> 5, 6
    static constexpr std::int32_t map[] = {1, 3, 2, 4, 5, 6};
    coef[nterm - 1] = c;
    std::int32_t* col = codes + std::size_t(nterm - 1) * std::size_t(ld);
    for (int k = 1; k <= npos; ++k) col[k - 1] = map[odd[k] ? choice[k] + 3 : choice[k]];
  }

  void position(int k, int s2, int m2, double partial) {
    const int c = path[k - 1];
    const double s = 0.5 * s2, m = 0.5 * m2;
    if (c == 0) {  // singlet pair: one choice, factor 1
      choice[k] = 0;
      if (std::fabs(partial) <= kDrop) return;
      if (k == 1)
        emit(partial);
      else
        position(k - 1, s2, m2, partial);
      return;
    }
    for (int ch = 3; ch >= 1; --ch) {
      int s2n, m2n;
      double f;
      if (odd[k]) {
        s2n = s2 + 2 * c - 9;
        m2n = m2 + 2 * ch - 3;
        f = BCOEF(c - 3, ch, s, m);
      } else {
        s2n = s2 + 2 * c - 4;
        m2n = m2 + 2 * ch - 4;
        f = SBCOEF(c, ch, s, m);
      }
      const double p = partial * f;
      if (std::fabs(p) <= kDrop) continue;
      if (std::abs(m2n) > s2n) continue;
      choice[k] = ch;
      // The factor of position 1 is 1 whenever the choice survives.
      if (k == 1)
        emit(partial);
      else
        position(k - 1, s2n, m2n, p);
    }
  }
};

void write_record_header(int nsefrec, int nterm, int nsing, int iconf, int icsf) {
  fio::fwrite(punit::iosef, "(5I5)", nsefrec, nterm, nsing, iconf, icsf);
}

}  // namespace

int IACB2(int n, int k) {
  if (k == 0 || k == n) return 1;
  return int(binom_sat(n, k));
}

int IINDEX2(int nsl, int k, const std::int32_t* members, int base) {
  if (k == 0) return base;
  int rank = 0;
  for (int i = 1; i <= k; ++i) rank += IACB2(members[i - 1] - 1, i);
  return spintab.isefof(k, nsl) + rank * spintab.nsef(k) + base;
}

void IEXINI2(int n, int kmax) {
  // Counted first: a refused request leaves the tables as they were.
  const std::int64_t nsubs = subset_count(n, kmax);
  check_subsets(nsubs);
  if (n > mxslot || kmax > mxslot) {
    GIVEUP();
    fio::lwrite(iout.iout, "IEXINI2: slots or subset size beyond the tables : ", n, kmax);
    fio::lwrite(iout.iout, "current limit (mxslot) is ", mxslot);
    SPLAT();
  }
  auto& t = spintab;
  t.iexcnt(0, 0) = 0;
  for (int j = 1; j <= n; ++j) t.iexcnt(0, j) = 1;
  for (int k = 1; k <= kmax; ++k) {
    t.iexcnt(k, 0) = t.iexcnt(k - 1, n) + t.iexcnt(k - 1, 0);
    for (int j = 1; j <= n; ++j) t.iexcnt(k, j) = IACB2(j, k);
  }
  t.nsubs = std::int32_t(nsubs);
  for (int c = 1; c <= t.nsubs; ++c) {
    t.nexsl(c) = 0;
    for (int i = 1; i <= mxslot; ++i) {
      t.lexsl(i, c) = 0;
      t.iexsl(i, c) = 0;
    }
  }
  int c = 1;  // subset 1 is the empty one
  for (int k = 1; k <= std::min(kmax, n); ++k) {
    int mem[mxslot + 2];
    for (int i = 1; i <= k; ++i) mem[i] = i;
    while (mem[k] <= n) {
      ++c;
      t.nexsl(c) = k;
      for (int i = 1; i <= k; ++i) {
        t.lexsl(i, c) = mem[i];
        t.iexsl(mem[i], c) = 1;
      }
      // Next subset in colex order: the lowest member that can move moves
      // up, the ones below it restart at 1, 2, ...
      ++mem[1];
      for (int i = 1; i <= k - 1; ++i) {
        if (mem[i] < mem[i + 1]) break;
        mem[i] = i;
        ++mem[i + 1];
      }
    }
  }
}

void BLIST2(int n, double s, int iflag, std::int32_t* lpath, int ld, int& nlist, int maxpath) {
  nlist = 0;
  if (n <= 0) return;
  const int s2 = twice(s);
  if (n == 1) {
    if (s2 != 1) return;
    nlist = 1;
    if (maxpath != 0) lpath[0] = 4;
    return;
  }
  const int npair = n / 2;
  const int nodd = n - 2 * npair;
  if (npair > mxopen) DIE("BLIST2: npair+nodd > mxopen");
  // A spin whose parity differs from the electron count's has no path.
  if ((s2 - nodd) % 2 != 0 || s2 < nodd) return;
  PathSearch ps{iflag, lpath, ld, maxpath, npair + nodd};
  if (nodd == 0) {
    ps.level(npair, s2 / 2);
  } else {
    // The pairs at S + 1/2 (odd code 5), then at S - 1/2 (odd code 4).
    ps.code[npair + 1] = 5;
    ps.level(npair, (s2 + 1) / 2);
    ps.code[npair + 1] = 4;
    ps.level(npair, (s2 - 1) / 2);
  }
  nlist = ps.nlist;
}

void BFN2X(int n, double s, double m, const std::int32_t* path, double* coef, std::int32_t* codes, int ld, int& nterm,
           int maxterm) {
  nterm = 0;
  if (n <= 0) return;
  const int npair = n / 2;
  const int nodd = n - 2 * npair;
  if (npair > mxopen) DIE("BFN2X: npair+nodd > mxopen");
  TermSearch ts{path, coef, codes, ld, maxterm, npair + nodd};
  if (nodd == 1) ts.odd[ts.npos] = true;
  ts.position(ts.npos, twice(s), twice(m), 1.0);
  nterm = ts.nterm;
}

double SBCOEF(int k, int m, double s, double mm) {
  if (k == 0) return 1.0;
  if (std::fabs(mm) > s) return 0.0;
  const double sp_ = s + mm, sm = s - mm;
  switch (k) {
    case 1: {
      const double d = (2.0 * s - 1.0) * 2.0 * s;
      if (d == 0.0) return 0.0;
      if (m == 1) return std::sqrt((sp_ - 1.0) * sp_ / d);
      if (m == 2) return std::sqrt(2.0 * sp_ * sm / d);
      if (m == 3) return std::sqrt((sm - 1.0) * sm / d);
      return 0.0;
    }
    case 2: {
      const double d = (s + 1.0) * 2.0 * s;
      if (d == 0.0) return 0.0;
      if (m == 1) return -std::sqrt((sm + 1.0) * sp_ / d);
      if (m == 2) return mm * std::sqrt(2.0 / d);
      if (m == 3) return std::sqrt((sp_ + 1.0) * sm / d);
      return 0.0;
    }
    case 3: {
      const double d = (2.0 * s + 3.0) * (2.0 * s + 2.0);
      if (m == 1) return std::sqrt((sm + 1.0) * (sm + 2.0) / d);
      if (m == 2) return -std::sqrt((sp_ + 1.0) * (2.0 * sm + 2.0) / d);
      if (m == 3) return std::sqrt((sp_ + 2.0) * (sp_ + 1.0) / d);
      return 0.0;
    }
    default:
      return 0.0;
  }
}

double BCOEF(int k, int m, double s, double mm) {
  if (std::fabs(mm) > s) return 0.0;
  const double sp_ = s + mm, sm = s - mm;
  if (k == 1) {
    if (s == 0.0) return 0.0;
    if (m == 1) return std::sqrt(sp_ / (2.0 * s));
    if (m == 2) return std::sqrt(sm / (2.0 * s));
    return 0.0;
  }
  if (k == 2) {
    if (m == 1) return -std::sqrt((sm + 1.0) / (2.0 * s + 2.0));
    if (m == 2) return std::sqrt((sp_ + 1.0) / (2.0 * s + 2.0));
    return 0.0;
  }
  return 0.0;
}

void SPINMAKE3(int maxexc, int nopp, int nodd, int multip, int& nsefrec) {
  nsefrec = 0;
  const int mxtrip = maxexc + nopp;
  const int nslot = mxtrip + 2;
  const int nspin = (multip - 1) / 2;
  const double s = double(float(multip - 1) * 0.5f);

  // The path and term tables hold 5 positions per spin function.
  if (mxtrip + nodd > mxspos) {
    GIVEUP();
    fio::fwrite(iout.iout, "(A,I4,A,I4)", "SPINMAKE: too many spin positions", mxtrip + nodd);
    fio::fwrite(iout.iout, "(A,I4,A,I4)", "(maximum allowed is ", mxspos, ")");
    SPLAT();
  }

  // Paths and their terms per number m of triplet pairs.
  FArrayB<std::int32_t, Dim<0, mxtrp>> nsef{};
  int nsefs = 0, nterms = 0;
  for (int m = 0; m <= mxtrip; ++m) {
    const int n = nodd + 2 * m;
    int count = 0;
    BLIST2(n, s, 1, work.lpath.data(), mxspos, count, mxsefp);
    if (count > mxsefp || nsefs + count > mxsefp) DIE("SPINMAKE: too many generated sefs");
    work.isefst(m) = nsefs;
    nsef(m) = count;
    for (int p = 1; p <= count; ++p) {
      const int g = ++nsefs;
      int nt = 0;
      BFN2X(n, s, s, work.lpath.at(1, p), work.sefcof.data() + nterms, work.ispcod.data() + std::size_t(nterms) * mxspos,
            mxspos, nt, mxsefterm - nterms);
      if (nterms + nt + 1 > mxsefterm) DIE("SPINMAKE: too many total sef terms");
      work.ntrmsf(g) = nt;
      work.ioftrm(g) = nterms;
      nterms += nt;
    }
  }
  if (multip == 1) nsef(0) = 1;  // the closed function

  // CSF offsets and counts of a configuration with j open pairs.
  FArrayB<std::int32_t, Dim<0, 5>, Dim<0, 9>> isefof{};
  for (int m = 0; m <= mxtrip; ++m) {
    isefof(m, 0) = nsef(m);
    for (int j = 1; j <= nslot; ++j) {
      if (m == 0)
        isefof(0, j) = 0;
      else if (m == 1)
        isefof(1, j) = nsef(0);
      else
        isefof(m, j) = isefof(m - 1, j) + nsef(m - 1) * IACB2(j, m - 1);
    }
  }
  FArray<std::int32_t, 6> ntotsef{};
  ntotsef(1) = isefof(0, 0);
  for (int k = 2; k <= mxtrip; ++k) ntotsef(k) = isefof(k, k - 1);
  ntotsef(mxtrip + 1) = isefof(mxtrip, mxtrip) + nsef(mxtrip);

  if (ntotsef(mxtrip + 1) > nosefmx) {
    GIVEUP();
    fio::fwrite(iout.iout, "(A,I4,A,I4)", "SPINMAKE: Too many spin eigenfns", ntotsef(mxtrip + 1));
    fio::fwrite(iout.iout, "(A,I4,A,I4)", "(maximum allowed is ", nosefmx, " (nosefmx))");
    SPLAT();
  }
  check_subsets(subset_count(nslot, mxtrip));

  // Every limit holds: the tables and the file.
  auto& t = spintab;
  t = spintab_blk{};
  t.nsef = nsef;
  t.isefof = isefof;
  t.ntotsef = ntotsef;
  t.nsefmx = ntotsef(mxtrip + 1);
  for (int i = 1; i <= 9; ++i) t.ipow2(i) = 1 << (i - 1);
  t.nspin = nspin;
  t.nslot = nslot;
  IEXINI2(nslot, mxtrip);

  if (!fio::is_open(punit::iosef)) fio::open(punit::iosef, fio::OpenSpec{});
  fio::rewind(punit::iosef);
  fio::endfile(punit::iosef);

  int start = std::max(nspin, 0);
  if (multip == 1) {
    nsefrec = 1;
    write_record_header(1, 1, nslot, 1, 1);
    fio::Items ones;
    for (int i = 1; i <= nslot; ++i) ones.add(1);
    fio::write(punit::iosef, "(20I5)", ones);
    fio::fwrite(punit::iosef, "(D20.10)", 1.0);
    start = 2;
  }
  std::int32_t slot[mxslot + 2];
  for (int m = start; m <= mxtrip; ++m) {
    const int first = t.iexcnt(m, 0);
    for (int iconf = 1; iconf <= t.iexcnt(m, nslot); ++iconf) {
      const int c = first + iconf;
      for (int i = 1; i <= nslot + nodd; ++i) slot[i] = 1;
      for (int isef = 1; isef <= nsef(m); ++isef) {
        const int g = work.isefst(m) + isef;
        ++nsefrec;
        const int icsf = IINDEX2(nslot, m, t.lexsl.at(1, c), isef);
        write_record_header(nsefrec, work.ntrmsf(g), nslot - m, iconf, icsf);
        for (int it = 1; it <= work.ntrmsf(g); ++it) {
          const int term = work.ioftrm(g) + it;
          for (int i = 1; i <= m; ++i) slot[t.lexsl(i, c)] = work.ispcod(i, term);
          if (nodd == 1) slot[nslot + 1] = work.ispcod(m + 1, term);
          fio::Items codes;
          for (int i = 1; i <= nslot + nodd; ++i) codes.add(slot[i]);
          fio::write(punit::iosef, "(20I5)", codes);
          fio::fwrite(punit::iosef, "(D20.10)", work.sefcof(term));
        }
      }
    }
  }
  fio::flush(punit::iosef);
  t.nsefrec = nsefrec;
  t.ntri = nsefrec * (nsefrec + 1) / 2;
}
