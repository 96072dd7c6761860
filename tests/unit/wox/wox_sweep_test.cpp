// The walk over the interaction lists and the inter-pair doubles.
//
// The walk runs a test family whose element H(A, B) is a fixed function of
// the global CSF numbers, on real configuration spaces (spin functions,
// spin coupling array, configuration file and lists as the driver makes
// them). What it delivers is compared with a dense computation over the
// list entries, which the tests read back from the list files themselves
// and decode with the configuration file read byte by byte and the pattern
// codes written out below: the start-space matrix through a scattered
// position map, sigma = H V over record boundaries of every file, lists of
// several records, the density calls. The inter-pair elements are checked
// against their formula with the spin couplings taken from SPINMAT3, the
// exchange integral of the two pinned cases as the orbital picture gives
// it, and the sigma build against the start-space matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main/blocks/runtime.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_conf.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_inter.hpp"
#include "main/wox/wox_nmrs.hpp"
#include "main/wox/wox_spin.hpp"
#include "main/wox/wox_spinmat.hpp"
#include "main/wox/wox_state.hpp"
#include "main/wox/wox_sweep.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using woxsweep::Variant;

// The codes (1 open, 2 doubly excited) of the excited pairs by level and
// pattern, as the numbering of the configurations defines them.
const std::vector<std::vector<std::vector<int>>> kCodes = {
    {{}},
    {{1}, {2}},
    {{2, 2}, {2, 1}, {1, 2}, {1, 1}},
    {{2, 2, 2}, {2, 2, 1}, {2, 1, 2}, {1, 2, 2}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}, {1, 1, 1}},
};

std::vector<std::int32_t> words(const std::string& bytes) {
  std::vector<std::int32_t> w(bytes.size() / 4);
  if (!w.empty()) std::memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}

// One configuration as the test decodes it: the state of every unit
// (index 1..nunit), its CSF offset and count.
struct Conf {
  std::vector<int> pat;
  int off = 0, n = 0, open = 0;
};

// A list entry: k, l (0 for the intra-pair lists), I, J.
struct ListEntry {
  int k, l, I, J;
};

struct Space {
  int nwox = 0, maxexc = 0, nopen = 0, nopp = 0, nodd = 0, nunit = 0;
  std::vector<double> srs, sij;
  std::vector<Conf> conf;  // conf[c], c = 1..nconf
};

// Decodes unit 93 from its bytes: records of lenconf words, lenconf /
// (maxexc + 3) configurations each.
void read_configurations(const fs::path& file, Space& s) {
  fio::flush_all();
  const std::vector<std::int32_t> w = words(read_file(file));
  const int width = s.maxexc + 3, cpr = ciconf.lenconf / width;
  s.conf.assign(std::size_t(ciconf.nconf) + 1, Conf{});
  for (int c = 1; c <= ciconf.nconf; ++c) {
    const int rec = (c - 1) / cpr + 1, i = c - (rec - 1) * cpr;
    const std::size_t at = std::size_t(rec - 1) * std::size_t(ciconf.lenconf) + std::size_t(i - 1) * std::size_t(width);
    ASSERT_LE(at + std::size_t(width), w.size());
    Conf& x = s.conf[std::size_t(c)];
    x.pat.assign(std::size_t(s.nunit) + 1, 0);
    for (int p = s.nwox + 1; p <= s.nunit; ++p) x.pat[std::size_t(p)] = 1;
    const int level = w[at];
    for (int e = 1; e <= level; ++e) {
      const int code = kCodes[std::size_t(level)][std::size_t(w[at + std::size_t(s.maxexc) + 1] - 1)][std::size_t(e - 1)];
      x.pat[std::size_t(w[at + std::size_t(e)])] = code;
      x.open += code == 1 ? 1 : 0;
    }
    x.off = w[at + std::size_t(s.maxexc) + 2];
    x.n = spintab.ntotsef(s.nopp + x.open + 1);
  }
}

std::vector<ListEntry> read_list(const fs::path& file, int width) {
  fio::flush_all();
  std::vector<ListEntry> v;
  for (const std::string& r : read_frames(file)) {
    const std::vector<std::int32_t> w = words(r);
    for (std::size_t k = 0; k + std::size_t(width) <= w.size(); k += std::size_t(width)) {
      if (width == 4) {
        v.push_back({w[k], w[k + 1], w[k + 2], w[k + 3]});
      } else {
        v.push_back({w[k], 0, w[k + 1], w[k + 2]});
      }
    }
  }
  return v;
}

// Values of a vector file with nv values per CSF: reclen / nv CSFs a
// record, value v of the i-th CSF of a record at (i-1) nv + v, the last
// record written with its CSFs only.
int csfs_of_record(int r, int per) {
  const int nrec = (ciconf.ncsf + per - 1) / per;
  return r < nrec ? per : ciconf.ncsf - (nrec - 1) * per;
}

void write_vectors(int unit, int nv, const std::function<double(int, int)>& f) {
  const int per = civec.reclen / nv;
  std::vector<double> rec(std::size_t(civec.reclen));
  for (int r = 1, first = 1; first <= ciconf.ncsf; ++r, first += per) {
    const int n = csfs_of_record(r, per);
    for (int i = 0; i < n; ++i)
      for (int v = 1; v <= nv; ++v) rec[std::size_t(i * nv + v - 1)] = f(first + i, v);
    DWRITE(unit, rec.data(), n * nv, r);
  }
}

// x[(i-1) nv + v - 1] for CSF i.
std::vector<double> read_vectors(int unit, int nv) {
  const int per = civec.reclen / nv;
  std::vector<double> all(std::size_t(ciconf.ncsf) * std::size_t(nv)), rec(std::size_t(civec.reclen));
  for (int r = 1, first = 1; first <= ciconf.ncsf; ++r, first += per) {
    const int n = csfs_of_record(r, per);
    DREAD(unit, rec.data(), n * nv, r);
    std::copy_n(rec.begin(), n * nv, all.begin() + std::ptrdiff_t(first - 1) * nv);
  }
  return all;
}

// The element of the test family.
double g(int A, int B) {
  const int r = (7 * A + 13 * B) % 17;
  return r == 8 ? 0.0 : 0.001 * (r - 8) + 1e-5 * A - 3e-6 * B;
}

double vec_value(int i, int v) { return 0.5 + 0.01 * i - 0.3 * v + 1e-4 * i * v; }
double sigma_start(int i, int v) { return 1.0 - 0.002 * i + 0.7 * v; }

// A family with the element g over any list; it counts its calls and keeps
// the entries it saw.
class TestFamily : public woxsweep::Family {
 public:
  TestFamily(int unit, int width, int entries, int reclen) : unit_(unit), width_(width), entries_(entries), reclen_(reclen) {}
  int unit() const override { return unit_; }
  int width() const override { return width_; }
  int entries() const override { return entries_; }
  int record_length() const override { return reclen_; }
  void adjust(woxsweep::Entry& e) const override {
    if (adjust_k) e.pat1(e.k) = 2;
  }
  void prepare(const woxsweep::Entry&) override { ++prepared; }
  std::pair<int, int> spin_units(const woxsweep::Entry& e, int p) const override {
    if (p == 0) return {e.k, e.l};
    return {std::min(e.k, p), std::max(e.k, p)};
  }
  void elements(const woxsweep::Entry& e, const woxsweep::Couplings&, double* h) override {
    ++computed;
    if (keep) seen.push_back(e);
    for (int b = 1; b <= e.n2; ++b)
      for (int a = 1; a <= e.n1; ++a) h[(a - 1) + woxsweep::ldsef * (b - 1)] = g(e.offI + a, e.offJ + b);
  }
  void density(const woxsweep::Entry& e, const woxsweep::Couplings& c, int a, int b, double w) override {
    if (keep) seen.push_back(e);
    ++couples;
    dsum += w * g(e.offI + a, e.offJ + b);
    flagged += c.same(a, b);
  }
  void slot_overflow(Variant v) const override {
    if (v != Variant::start) fio::lwrite(iout.iout, "IDNM TOO BIG");
  }

  bool adjust_k = false, keep = false;
  int prepared = 0, computed = 0, couples = 0, flagged = 0;
  double dsum = 0.0;
  std::vector<woxsweep::Entry> seen;

 private:
  int unit_, width_, entries_, reclen_;
};

// The buffers of one walk.
struct Work {
  std::vector<std::int32_t> conf1, conf2, list;
  std::vector<double> vec1, vec2, sig1, sig2, hmat;
  Work() {
    conf1.assign(std::size_t(ciconf.lenconf), -1);
    conf2.assign(std::size_t(ciconf.lenconf), -1);
    list.assign(4 * 5000, -1);
    vec1.assign(std::size_t(civec.reclen), -5.0);
    vec2 = vec1;
    sig1 = vec1;
    sig2 = vec1;
    hmat.assign(300 * 300, -999.0);
  }
  woxsweep::Buffers buffers(Space& s, int pass = 3) {
    woxsweep::Buffers b;
    b.conf1 = conf1.data();
    b.conf2 = conf2.data();
    b.list = list.data();
    b.vec1 = vec1.data();
    b.vec2 = vec2.data();
    b.sig1 = sig1.data();
    b.sig2 = sig2.data();
    b.hmat = hmat.data();
    b.srs = s.srs.data();
    b.sij = s.sij.data();
    b.pass = pass;
    return b;
  }
};

void expect_close(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], want[i], 1e-12 * (1.0 + std::fabs(want[i]))) << what << " at " << i;
}

class SweepTest : public JobTest<> {
 protected:
  static void SetUpTestSuite() { MEMINIT(); }
  void SetUp() override {
    JobTest<>::SetUp();
    dir_.use_units({punit::iospin, punit::iosef, punit::ioconf, punit::iointm, punit::ioints, punit::iointd,
                    punit::iovec1, punit::iovec2, punit::iovec5, punit::iosigv, punit::iosig1, punit::iosig5,
                    punit::iohdiag});
    ::setenv("FORT56", (source_dir() / "data" / "spinperm.dat").c_str(), 1);
  }
  void TearDown() override {
    conf_word_cap = 500000;
    JobTest<>::TearDown();
  }

  // The configuration space of nwox CI pairs and nopen open shells with
  // multiplicity multip, CI files of reclen reals, configuration records
  // of at most cap words.
  void make_space(int nwox, int nopen, int multip, int reclen, int cap = 500000) {
    Space& s = space_;
    s = Space{};
    s.nwox = nwox;
    s.maxexc = std::min(nwox, 3);
    s.nopen = nopen;
    s.nopp = nopen / 2;
    s.nodd = nopen % 2;
    s.nunit = nwox + s.nopp + s.nodd;
    spintab = spintab_blk{};
    ciconf = ciconf_blk{};
    civec = civec_blk{};
    cidrv = cidrv_blk{};
    cipairs.nwox = nwox;
    cipairs.maxexc = s.maxexc;
    IEXINIT();
    int nsefrec = 0;
    SPINMAKE3(s.maxexc, s.nopp, s.nodd, multip, nsefrec);
    s.srs.assign(112 * std::size_t(spintab.ntri), 0.0);
    NMRS(s.maxexc, s.nopp + s.maxexc + 2, s.nodd, nsefrec, s.srs.data());
    conf_word_cap = cap;
    CONGEN(nwox, s.maxexc, s.nopp);
    conf_word_cap = 500000;
    civec.reclen = reclen;
    civec.nsubv = 2;
    civec.maxsub = 5;
    civec.nbasis = 2;
    civec.resetflag = 1;
    IOWOX3(reclen);
    s.sij.assign(112 * std::size_t(spintab.nsefmx) * std::size_t(spintab.nsefmx), 0.0);
    cidrv.nopp = s.nopp;
    cidrv.nodd = s.nodd;
    for (int k = 1; k <= nwox + s.nopp; ++k) {
      cidrv.iporb(k, 1) = 2 * k - 1;
      cidrv.iporb(k, 2) = 2 * k;
    }
    if (s.nodd == 1) cidrv.iporb(nwox + s.nopp + 1, 1) = 2 * (nwox + s.nopp) + 1;
    read_configurations(dir_ / "fort.93", s);
  }

  // sigma(A) += H V(B), sigma(B) += H V(A) over the entries.
  std::vector<double> dense_sigma(const std::vector<ListEntry>& list, int nv, int times = 1) const {
    std::vector<double> s(std::size_t(ciconf.ncsf) * std::size_t(nv));
    for (int i = 1; i <= ciconf.ncsf; ++i)
      for (int v = 1; v <= nv; ++v) s[std::size_t((i - 1) * nv + v - 1)] = sigma_start(i, v);
    for (int t = 0; t < times; ++t) {
      for (const ListEntry& x : list) {
        const Conf& I = space_.conf[std::size_t(x.I)];
        const Conf& J = space_.conf[std::size_t(x.J)];
        for (int a = 1; a <= I.n; ++a)
          for (int b = 1; b <= J.n; ++b) {
            const int A = I.off + a, B = J.off + b;
            for (int v = 1; v <= nv; ++v) {
              s[std::size_t((A - 1) * nv + v - 1)] += g(A, B) * vec_value(B, v);
              s[std::size_t((B - 1) * nv + v - 1)] += g(A, B) * vec_value(A, v);
            }
          }
      }
    }
    return s;
  }

  Space space_;
};

// ---------------------------------------------------------------------------
// Decoding.

TEST(SweepDecode, StatesOffsetAndPadding) {
  IEXINIT();
  FArray<std::int32_t, woxlim::mxunit> pat;
  for (int p = 1; p <= woxlim::mxunit; ++p) pat(p) = 9;
  // Three excited pairs of 6 in pattern 6 (codes 1 2 1), two pseudo-pairs
  // and the odd unit; the places after the pairs are not read.
  const std::int32_t rec[6] = {3, 2, 4, 5, 6, 417};
  EXPECT_EQ(woxsweep::decode(rec, 6, 3, 9, pat), 417);
  const std::vector<int> want = {0, 1, 0, 2, 1, 0, 1, 1, 1};
  for (int p = 1; p <= 9; ++p) EXPECT_EQ(pat(p), want[std::size_t(p - 1)]) << p;
  EXPECT_EQ(pat(10), 9);
  // The reference: the pattern place holds anything.
  const std::int32_t ref[4] = {0, 77, -3, 0};
  EXPECT_EQ(woxsweep::decode(ref, 2, 1, 3, pat), 0);
  EXPECT_EQ(pat(1), 0);
  EXPECT_EQ(pat(2), 0);
  EXPECT_EQ(pat(3), 1);
}

TEST(SweepPassFiles, ByResetFlag) {
  civec = civec_blk{};
  civec.nsubv = 2;
  civec.resetflag = 1;
  woxsweep::PassFiles f = woxsweep::pass_files();
  EXPECT_EQ(f.vec_unit, 76);
  EXPECT_EQ(f.sig_unit, 51);
  EXPECT_EQ(f.nv, 2);
  civec.resetflag = 0;
  f = woxsweep::pass_files();
  EXPECT_EQ(f.vec_unit, 75);
  EXPECT_EQ(f.sig_unit, 52);
  EXPECT_EQ(f.nv, 1);
}

// The entries the walk hands to the family: states, counts, the pattern
// couple, the closed list and the slots, against the test's own decoding,
// over configuration blocks of three configurations.
TEST_F(SweepTest, EntriesAsTheFamilySeesThem) {
  struct Case {
    int nwox, nopen, multip;
    bool adjust;
  };
  for (const Case& c : {Case{3, 2, 3, false}, Case{4, 1, 2, false}, Case{3, 2, 3, true}}) {
    const bool adjust = c.adjust;
    SCOPED_TRACE(std::to_string(c.nwox) + " pairs, " + std::to_string(c.nopen) + " open" +
                 (adjust ? ", pair k set to state 2" : ""));
    make_space(c.nwox, c.nopen, c.multip, 300, 3 * 6);
    const Space& s = space_;
    const std::vector<ListEntry> list = read_list(dir_ / "fort.91", 3);
    ASSERT_EQ(int(list.size()), ciconf.nints);
    TestFamily fam(punit::ioints, 3, ciconf.nints, ciconf.lenints);
    fam.keep = true;
    fam.adjust_k = adjust;
    Work w;
    write_vectors(punit::iovec2, 2, vec_value);
    write_vectors(punit::iosigv, 2, sigma_start);
    woxsweep::sweep(fam, Variant::sigma, s.nwox, s.maxexc, s.nopen, w.buffers(space_));
    ASSERT_EQ(fam.seen.size(), list.size());
    EXPECT_EQ(fam.prepared, ciconf.nints);
    for (std::size_t t = 0; t < list.size(); ++t) {
      const woxsweep::Entry& e = fam.seen[t];
      const ListEntry& x = list[t];
      SCOPED_TRACE("entry " + std::to_string(t + 1));
      ASSERT_EQ(e.k, x.k);
      ASSERT_EQ(e.l, 0);
      ASSERT_EQ(e.I, x.I);
      ASSERT_EQ(e.J, x.J);
      std::vector<int> p1 = s.conf[std::size_t(x.I)].pat, p2 = s.conf[std::size_t(x.J)].pat;
      if (adjust) p1[std::size_t(x.k)] = 2;
      EXPECT_EQ(e.offI, s.conf[std::size_t(x.I)].off);
      EXPECT_EQ(e.offJ, s.conf[std::size_t(x.J)].off);
      EXPECT_EQ(e.nunit, s.nunit);
      int s1 = 0, s2 = 0;
      for (int p = 1; p <= s.nunit; ++p) {
        ASSERT_EQ(e.pat1(p), p1[std::size_t(p)]) << p;
        ASSERT_EQ(e.pat2(p), p2[std::size_t(p)]) << p;
        EXPECT_EQ(e.open1(p), p1[std::size_t(p)] == 1 ? 1 : 0);
        EXPECT_EQ(e.open2(p), p2[std::size_t(p)] == 1 ? 1 : 0);
        if (p <= s.nwox) {
          s1 += p1[std::size_t(p)] == 1;
          s2 += p2[std::size_t(p)] == 1;
        }
      }
      EXPECT_EQ(e.s1, s1);
      EXPECT_EQ(e.s2, s2);
      EXPECT_EQ(e.smax, std::max(s1, s2));
      EXPECT_EQ(e.p1_is_i, s1 < s2);
      EXPECT_EQ(e.n1, spintab.ntotsef(s.nopp + s1 + 1));
      EXPECT_EQ(e.n2, spintab.ntotsef(s.nopp + s2 + 1));
      std::vector<int> closed, slots;
      for (int p = 1; p <= s.nwox; ++p)
        if (p != x.k && p1[std::size_t(p)] == 0) closed.push_back(p);
      for (int p = 1; p <= s.nunit; ++p)
        if (p != x.k && p1[std::size_t(p)] != 0) slots.push_back(p);
      ASSERT_EQ(e.nclosed, int(closed.size()));
      for (int i = 1; i <= e.nclosed; ++i) EXPECT_EQ(e.closed(i), closed[std::size_t(i - 1)]);
      ASSERT_EQ(e.nslot, int(slots.size()));
      for (int d = 1; d <= e.nslot; ++d) {
        EXPECT_EQ(e.slot_unit(d), slots[std::size_t(d - 1)]);
        EXPECT_EQ(e.slot_of(slots[std::size_t(d - 1)]), d);
      }
      for (int p = 1; p <= s.nunit; ++p) {
        if (std::find(slots.begin(), slots.end(), p) == slots.end()) {
          EXPECT_EQ(e.slot_of(p), 0) << p;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Variant 0: the start-space matrix.

// A scattered start space: CSF i at position (37 i mod 299) + 1, stored
// with a fraction that truncation drops; every third CSF and those above
// 150 are outside it.
int position(int i) { return i % 3 == 0 || i > 150 ? 0 : (37 * i) % 299 + 1; }

TEST_F(SweepTest, StartSpaceMatrixOnlyInsideTheStartSpace) {
  make_space(4, 1, 2, 40, 5 * 6);  // 217 CSFs: 6 records of unit 75
  ASSERT_EQ(ciconf.ncsf, 217);
  const Space& s = space_;
  write_vectors(punit::iovec1, 1, [](int i, int) { return position(i) == 0 ? 0.0 : position(i) + 0.75; });
  struct Case {
    int unit, width;
    int* count;
    int* reclen;
  };
  for (const Case& c : {Case{punit::iointm, 4, &ciconf.nintm, &ciconf.lenintm}, Case{punit::ioints, 3, &ciconf.nints, &ciconf.lenints},
                        Case{punit::iointd, 3, &ciconf.nintd, &ciconf.lenintd}}) {
    SCOPED_TRACE("unit " + std::to_string(c.unit));
    const std::vector<ListEntry> list = read_list(dir_ / ("fort." + std::to_string(c.unit)), c.width);
    ASSERT_EQ(int(list.size()), *c.count);
    std::vector<double> want(300 * 300, -999.0);
    int inside = 0;
    for (const ListEntry& x : list) {
      const Conf& I = s.conf[std::size_t(x.I)];
      const Conf& J = s.conf[std::size_t(x.J)];
      bool any = false;
      for (int a = 1; a <= I.n; ++a)
        for (int b = 1; b <= J.n; ++b) {
          const int pA = position(I.off + a), pB = position(J.off + b);
          if (pA == 0 || pB == 0) continue;
          want[std::size_t(pA - 1) + 300 * std::size_t(pB - 1)] = g(I.off + a, J.off + b);
          any = true;
        }
      inside += any ? 1 : 0;
    }
    ASSERT_GT(inside, 0);
    ASSERT_LT(inside, int(list.size()));
    TestFamily fam(c.unit, c.width, *c.count, *c.reclen);
    Work w;
    woxsweep::sweep(fam, Variant::start, s.nwox, s.maxexc, s.nopen, w.buffers(space_));
    EXPECT_EQ(fam.computed, inside) << "entries without a couple in the start space are skipped";
    EXPECT_EQ(fam.prepared, inside);
    EXPECT_EQ(w.hmat, want);
  }
}

// ---------------------------------------------------------------------------
// Variant c: the sigma file.

struct SigmaCase {
  const char* name;
  int nwox, nopen, multip, reclen, cap, resetflag;
};

class SweepSigma : public SweepTest, public ::testing::WithParamInterface<SigmaCase> {};

// sigma = s0 + H V over all three lists of the space, the walk over blocks
// of the configuration, vector and sigma files, against the dense product.
TEST_P(SweepSigma, EqualsTheDenseProduct) {
  const SigmaCase& c = GetParam();
  make_space(c.nwox, c.nopen, c.multip, c.reclen, c.cap);
  civec.resetflag = c.resetflag;
  const woxsweep::PassFiles pf = woxsweep::pass_files();
  struct Case {
    int unit, width;
    int* count;
    int* reclen;
  };
  for (const Case& l : {Case{punit::iointm, 4, &ciconf.nintm, &ciconf.lenintm}, Case{punit::ioints, 3, &ciconf.nints, &ciconf.lenints},
                        Case{punit::iointd, 3, &ciconf.nintd, &ciconf.lenintd}}) {
    SCOPED_TRACE("unit " + std::to_string(l.unit));
    write_vectors(pf.vec_unit, pf.nv, vec_value);
    write_vectors(pf.sig_unit, pf.nv, sigma_start);
    const std::vector<ListEntry> list = read_list(dir_ / ("fort." + std::to_string(l.unit)), l.width);
    TestFamily fam(l.unit, l.width, *l.count, *l.reclen);
    Work w;
    woxsweep::sweep(fam, Variant::sigma, space_.nwox, space_.maxexc, space_.nopen, w.buffers(space_));
    EXPECT_EQ(fam.computed, int(list.size()));
    expect_close(read_vectors(pf.sig_unit, pf.nv), dense_sigma(list, pf.nv), c.name);
    // The vectors are read, never written.
    expect_close(read_vectors(pf.vec_unit, pf.nv), [&] {
      std::vector<double> v(std::size_t(ciconf.ncsf) * pf.nv);
      for (int i = 1; i <= ciconf.ncsf; ++i)
        for (int k = 1; k <= pf.nv; ++k) v[std::size_t((i - 1) * pf.nv + k - 1)] = vec_value(i, k);
      return v;
    }(), "vectors");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SweepSigma,
    ::testing::Values(
        // Configurations, vectors and sigma over many blocks, couples across blocks.
        SigmaCase{"triplet, small blocks, two vectors", 3, 2, 3, 40, 3 * 6, 1},
        SigmaCase{"triplet, small blocks, one vector", 3, 2, 3, 40, 3 * 6, 0},
        SigmaCase{"doublet with odd orbital, small blocks", 4, 1, 2, 40, 4 * 6, 1},
        // One block: both sigma buffers always hold it.
        SigmaCase{"triplet, one block, two vectors", 3, 2, 3, 300, 500000, 1},
        SigmaCase{"singlet, one block, one vector", 4, 0, 1, 300, 500000, 0}),
    [](const ::testing::TestParamInfo<SigmaCase>& i) { return "case" + std::to_string(i.index); });

// A list of 10 400 entries written here: three records (5000, 5000, 400),
// entries of any configuration couple in an order that jumps between
// blocks.
TEST_F(SweepTest, ListOfSeveralRecords) {
  make_space(4, 1, 2, 40, 4 * 6);
  const Space& s = space_;
  std::vector<ListEntry> list;
  for (int t = 0; list.size() < 10400; ++t) {
    const int I = 1 + (t * 17) % (ciconf.nconf - 1);
    const int J = I + 1 + (t * 29) % (ciconf.nconf - I);
    list.push_back({1 + t % s.nwox, 0, I, J});
  }
  fio::rewind(punit::ioints);
  ciconf.nints = 0;
  std::vector<std::int32_t> buf(3 * 5000);
  for (const ListEntry& x : list) IDUMPINS(punit::ioints, x.k, x.I, x.J, buf.data());
  flush_list(ListKind::singles, punit::ioints, buf.data());
  fio::flush_all();
  ASSERT_EQ(read_frames(dir_ / "fort.91").size(), 3u);
  EXPECT_EQ(ciconf.lenints, 15000);
  civec.resetflag = 1;
  write_vectors(punit::iovec2, 2, vec_value);
  write_vectors(punit::iosigv, 2, sigma_start);
  TestFamily fam(punit::ioints, 3, ciconf.nints, ciconf.lenints);
  fam.keep = true;
  Work w;
  woxsweep::sweep(fam, Variant::sigma, s.nwox, s.maxexc, s.nopen, w.buffers(space_));
  ASSERT_EQ(fam.seen.size(), list.size());
  for (std::size_t t = 0; t < list.size(); ++t) {
    ASSERT_EQ(fam.seen[t].k, list[t].k) << t;
    ASSERT_EQ(fam.seen[t].I, list[t].I) << t;
    ASSERT_EQ(fam.seen[t].J, list[t].J) << t;
  }
  expect_close(read_vectors(punit::iosigv, 2), dense_sigma(list, 2), "sigma");
}

// Variant d: every couple once, with V(A, 1) V(B, 1) of the pass's vectors.
TEST_F(SweepTest, DensityVisitsEveryCouple) {
  make_space(3, 2, 3, 40, 3 * 6);
  civec.resetflag = 1;
  write_vectors(punit::iovec2, 2, vec_value);
  const std::vector<ListEntry> list = read_list(dir_ / "fort.90", 4);
  double want = 0.0;
  int couples = 0;
  for (const ListEntry& x : list) {
    const Conf& I = space_.conf[std::size_t(x.I)];
    const Conf& J = space_.conf[std::size_t(x.J)];
    for (int a = 1; a <= I.n; ++a)
      for (int b = 1; b <= J.n; ++b) {
        want += vec_value(I.off + a, 1) * vec_value(J.off + b, 1) * g(I.off + a, J.off + b);
        ++couples;
      }
  }
  TestFamily fam(punit::iointm, 4, ciconf.nintm, ciconf.lenintm);
  Work w;
  woxsweep::sweep(fam, Variant::density, space_.nwox, space_.maxexc, space_.nopen, w.buffers(space_));
  EXPECT_EQ(fam.couples, couples);
  EXPECT_EQ(fam.computed, 0);
  EXPECT_EQ(fam.prepared, 0);
  EXPECT_NEAR(fam.dsum, want, 1e-12 * (1.0 + std::fabs(want)));
  EXPECT_GT(fam.flagged, 0);
}

// ---------------------------------------------------------------------------
// The block caches.

TEST_F(SweepTest, SigmaPairMirrorsAndWritesTheNewestValues) {
  make_space(3, 2, 3, 40, 3 * 6);  // 126 CSFs, sigma blocks of 20 CSFs (two vectors)
  civec.resetflag = 1;
  write_vectors(punit::iosigv, 2, sigma_start);
  std::vector<double> b1(40, -7.0), b2(40, -7.0);
  woxsweep::SigmaState st;
  woxsweep::SigmaPair sp(punit::iosigv, 2, b1.data(), b2.data(), st);
  EXPECT_EQ(sp.per_block(), 20);
  sp.start();
  EXPECT_EQ(st.block1, 1);
  EXPECT_EQ(st.block2, 1);
  const double va[2] = {1.0, 2.0}, vb[2] = {10.0, 20.0};
  struct Step {
    int A, B;
    double h;
  };
  // Both in block 1; then B in block 7 (the last, 6 CSFs), A leaves block 1
  // while the second buffer holds block 1 again, and couples inside one
  // block after the buffers crossed over.
  const std::vector<Step> steps = {{3, 5, 1.0},   {3, 121, 2.0}, {25, 4, 3.0}, {25, 30, 0.5},
                                   {121, 126, 4.0}, {2, 126, 1.5}, {1, 2, -1.0}};
  std::vector<double> want(126 * 2);
  for (int i = 1; i <= 126; ++i)
    for (int v = 1; v <= 2; ++v) want[std::size_t((i - 1) * 2 + v - 1)] = sigma_start(i, v);
  for (const Step& x : steps) {
    sp.deliver(x.A, x.B, x.h, va, vb);
    for (int v = 0; v < 2; ++v) {
      want[std::size_t((x.A - 1) * 2 + v)] += x.h * vb[v];
      want[std::size_t((x.B - 1) * 2 + v)] += x.h * va[v];
    }
  }
  // Only the first buffer.
  sp.deliver(50, 1, 2.0, va, vb, true);
  for (int v = 0; v < 2; ++v) want[std::size_t((50 - 1) * 2 + v)] += 2.0 * vb[v];
  sp.finish();
  expect_close(read_vectors(punit::iosigv, 2), want, "sigma");
}

TEST_F(SweepTest, ConfAndVecBlocks) {
  make_space(3, 2, 3, 40, 3 * 6 + 2);  // 27 configurations, 3 per block
  std::vector<std::int32_t> buf(std::size_t(ciconf.lenconf));
  woxsweep::ConfBlocks cb(3, buf.data());
  EXPECT_EQ(cb.per_block(), 3);
  EXPECT_EQ(cb.blocks(), 9);
  FArray<std::int32_t, woxlim::mxunit> pat;
  for (int c : {27, 1, 5, 4, 26}) {
    EXPECT_EQ(woxsweep::decode(cb.record(c), 3, 3, space_.nunit, pat), space_.conf[std::size_t(c)].off) << c;
    for (int p = 1; p <= space_.nunit; ++p) EXPECT_EQ(pat(p), space_.conf[std::size_t(c)].pat[std::size_t(p)]) << c;
  }
  write_vectors(punit::iovec2, 2, vec_value);
  std::vector<double> vb(40);
  woxsweep::VecBlocks v(punit::iovec2, 2, vb.data());
  EXPECT_EQ(v.per_block(), 20);
  for (int i : {126, 1, 20, 21, 121, 60}) {
    const double* x = v.at(i);
    EXPECT_EQ(x[0], vec_value(i, 1)) << i;
    EXPECT_EQ(x[1], vec_value(i, 2)) << i;
  }
}

// ---------------------------------------------------------------------------
// The slot limit.

struct OverflowCase {
  Variant v;
  Lines before;  // what the family writes before the run ends
};

TEST_F(SweepTest, MoreThan28SlotsEndTheRun) {
  // One CI pair and 29 open-shell pseudo-pairs: an entry of pair 1 has 29
  // spectators. The configuration file is written here (the spin tables of
  // so many open shells do not exist; the walk stops before it needs them).
  for (const OverflowCase& c : {OverflowCase{Variant::start, {}}, OverflowCase{Variant::sigma, {" IDNM TOO BIG"}},
                                OverflowCase{Variant::density, {" IDNM TOO BIG"}}}) {
    ciconf = ciconf_blk{};
    spintab = spintab_blk{};
    IEXINIT();
    ciconf.nconf = 2;
    ciconf.ncsf = 2;
    ciconf.lenconf = 8;
    IOWOX2(ciconf.lenconf);
    const std::int32_t confs[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    IWRITED(punit::ioconf, confs, 8, 1);
    civec = civec_blk{};
    civec.reclen = 300;
    civec.nsubv = 2;
    civec.resetflag = 1;
    IOWOX3(300);
    const std::vector<double> zeros(300, 0.0);
    for (int u : {punit::iovec1, punit::iovec2, punit::iosigv}) DWRITE(u, zeros.data(), 300, 1);
    fio::rewind(punit::ioints);
    ciconf.nints = 0;
    std::vector<std::int32_t> lbuf(3 * 5000);
    IDUMPINS(punit::ioints, 1, 1, 2, lbuf.data());
    flush_list(ListKind::singles, punit::ioints, lbuf.data());
    fio::flush_all();
    TestFamily fam(punit::ioints, 3, ciconf.nints, ciconf.lenints);
    std::vector<double> sij(4, 0.0), srs(4, 0.0);
    Work w;
    woxsweep::Buffers b = w.buffers(space_);
    b.srs = srs.data();
    b.sij = sij.data();
    const Lines msg = dir_.fatal_message([&] { woxsweep::sweep(fam, c.v, 1, 1, 58, b); }, "fatal.out");
    EXPECT_EQ(msg, (Lines{" Too many slots in an entry of unit 91: the spin coupling store holds 28"}));
    const Lines out = dir_.lines("fatal.out");
    const auto head = std::find_if(out.begin(), out.end(),
                                   [](const std::string& s) { return s.find("ERROR: fatal error") != std::string::npos; });
    Lines before(out.begin(), head);
    // GIVEUP's leading blank lines.
    while (!before.empty() && before.back().find_first_not_of(' ') == std::string::npos) before.pop_back();
    EXPECT_EQ(before, c.before);
  }
}

// ---------------------------------------------------------------------------
// The inter-pair doubles.

class InterPair : public SweepTest {
 protected:
  void set_integrals() {
    woxint = woxint_blk{};
    for (int k = 1; k <= space_.nwox; ++k) {
      cidrv.cicoef1(k) = 0.9 + 0.01 * k;
      cidrv.cicoef2(k) = -0.3 + 0.05 * k;
      for (int l = 1; l < k; ++l) {
        // Far apart so that a wrong choice shows.
        woxint.pgu1(ipack(k, l)) = 0.125 * k + 0.0625 * l;
        woxint.pgu2(ipack(k, l)) = 3.0 + k + 0.5 * l;
        woxint.pgu3(ipack(k, l)) = 700.0 + 10.0 * k + l;
      }
    }
  }

  // The elements of one entry from the spin couplings of SPINMAT3 (the
  // pattern of fewer open pairs first, J's on a tie) and the exchange
  // integral X(i1, i2).
  std::vector<double> element_block(const ListEntry& x, const std::function<double(int, int)>& X) {
    const Conf& I = space_.conf[std::size_t(x.I)];
    const Conf& J = space_.conf[std::size_t(x.J)];
    std::vector<std::int32_t> p1(40, 0), p2(40, 0);
    for (int p = 1; p <= space_.nwox; ++p) {
      p1[std::size_t(p - 1)] = I.pat[std::size_t(p)];
      p2[std::size_t(p - 1)] = J.pat[std::size_t(p)];
    }
    const bool i_first = I.open < J.open;
    int nterm = 0;
    SPINMAT3(space_.nwox, space_.maxexc, space_.nopp, x.k, x.l, i_first ? p1.data() : p2.data(),
             i_first ? p2.data() : p1.data(), nterm, space_.srs.data());
    std::vector<double> z(std::size_t(I.n * J.n), 0.0), S(std::size_t(I.n * J.n * 4), 0.0);
    for (int t = 1; t <= nterm; ++t) {
      const int a = i_first ? spincpl.ltbra(t) : spincpl.ltket(t);
      const int b = i_first ? spincpl.ltket(t) : spincpl.ltbra(t);
      z[std::size_t((a - 1) + I.n * (b - 1))] = spincpl.ltsame(t);
      for (int m = 1; m <= 4; ++m) S[std::size_t((a - 1) + I.n * (b - 1) + I.n * J.n * (m - 1))] = spincpl.ltval(t, m);
    }
    auto factors = [&](int p) {
      const int st = I.pat[std::size_t(p)] == 1 ? J.pat[std::size_t(p)] : I.pat[std::size_t(p)];
      const double c1 = cidrv.cicoef1(p), c2 = cidrv.cicoef2(p);
      return st == 2 ? std::vector<double>{-c2, c1} : std::vector<double>{c1, c2};
    };
    // A pair that goes between G = (c1, c2) and D = (-c2, c1) over (g, u)
    // acts through its transition density G_x D_x, x = g, u, on the closed
    // shells x^2: on the other pair's x'^2 going G <-> D likewise with the
    // interaction 4 J - 2 K of two closed shells; on the other pair's single
    // excitation with the field 2 J - K of a closed shell.
    const int dk = std::abs(I.pat[std::size_t(x.k)] - J.pat[std::size_t(x.k)]);
    const int dl = std::abs(I.pat[std::size_t(x.l)] - J.pat[std::size_t(x.l)]);
    if (dk == 2 || dl == 2) {
      auto density = [](int p) {
        const double c1 = cidrv.cicoef1(p), c2 = cidrv.cicoef2(p);
        return std::vector<double>{c1 * -c2, c2 * c1};
      };
      const int d = dk == 2 ? x.k : x.l, o = dk == 2 ? x.l : x.k;
      const std::vector<double> td = density(d);
      double v = 0.0;
      if (dk == 2 && dl == 2) {
        const std::vector<double> to = density(o);
        for (int i = 1; i <= 2; ++i)
          for (int j = 1; j <= 2; ++j) {
            const int xy = ipack(cidrv.iporb(d, i), cidrv.iporb(o, j));
            v += td[std::size_t(i - 1)] * to[std::size_t(j - 1)] * (4.0 * woxint.jci(xy) - 2.0 * woxint.kci(xy));
          }
      } else {
        const std::vector<double> co = factors(o);
        double field = 0.0;
        for (int i = 1; i <= 2; ++i) {
          const int q = cidrv.iporb(d, i);
          field += td[std::size_t(i - 1)] * (2.0 * woxint.tgu(o, q) - woxint.xgu(o, q));
        }
        v = std::sqrt(2.0) * (co[0] + co[1]) * field;
      }
      std::vector<double> h(std::size_t(I.n * J.n));
      for (std::size_t ab = 0; ab < h.size(); ++ab) h[ab] = z[ab] * v;
      return h;
    }
    const std::vector<double> cK = factors(x.k), cL = factors(x.l);
    const int mu[2][2] = {{4, 2}, {3, 1}};
    const double pgu1 = woxint.pgu1(ipack(x.k, x.l));
    std::vector<double> h(std::size_t(I.n * J.n));
    for (int a = 1; a <= I.n; ++a)
      for (int b = 1; b <= J.n; ++b) {
        double sum = 0.0;
        const std::size_t ab = std::size_t((a - 1) + I.n * (b - 1));
        for (int i1 = 1; i1 <= 2; ++i1)
          for (int i2 = 1; i2 <= 2; ++i2)
            sum += 2.0 * cK[std::size_t(i1 - 1)] * cL[std::size_t(i2 - 1)] *
                   (z[ab] * pgu1 + S[ab + std::size_t(I.n * J.n * (mu[i1 - 1][i2 - 1] - 1))] * X(i1, i2));
        h[ab] = sum;
      }
    return h;
  }

  // The orbital picture: the electron of k moves from orbital i1 when k is
  // closed in I, else into it; that of l moves into orbital i2 when l is
  // open in I... X is pgu3 when the two orbitals the moving electrons leave
  // in I are alike.
  std::function<double(int, int)> exchange_of(const ListEntry& x) {
    const Conf& I = space_.conf[std::size_t(x.I)];
    const bool k_closed = I.pat[std::size_t(x.k)] != 1, l_closed = I.pat[std::size_t(x.l)] != 1;
    const int kl = ipack(x.k, x.l);
    return [=](int i1, int i2) {
      const int ok = k_closed ? i1 : 3 - i1;
      const int ol = l_closed ? 3 - i2 : i2;
      return ok == ol ? woxint.pgu3(kl) : woxint.pgu2(kl);
    };
  }

  std::vector<double> start_matrix(Work& w) {
    write_vectors(punit::iovec1, 1, [](int i, int) { return i <= 300 ? double(i) : 0.0; });
    ZEROMAT(300, w.hmat.data());
    NMPAIRPS0(space_.nwox, space_.maxexc, space_.nopen, w.conf1.data(), w.conf2.data(), w.list.data(), w.vec1.data(),
              w.vec2.data(), w.hmat.data(), space_.srs.data(), space_.sij.data());
    return w.hmat;
  }
};

// Every entry of the list against the formula.
TEST_F(InterPair, ElementsOfEveryEntry) {
  struct Case {
    int nwox, nopen, multip;
  };
  for (const Case& c : {Case{3, 0, 1}, Case{3, 2, 3}, Case{4, 1, 2}}) {
    SCOPED_TRACE("nwox " + std::to_string(c.nwox) + ", nopen " + std::to_string(c.nopen));
    make_space(c.nwox, c.nopen, c.multip, 300, 2 * 6);
    ASSERT_LE(ciconf.ncsf, 300);
    set_integrals();
    Work w;
    const std::vector<double> hmat = start_matrix(w);
    const std::vector<ListEntry> list = read_list(dir_ / "fort.90", 4);
    ASSERT_FALSE(list.empty());
    std::vector<double> want(300 * 300, 0.0);
    int nonzero = 0;
    for (const ListEntry& x : list) {
      ASSERT_GT(x.k, x.l);
      const Conf& I = space_.conf[std::size_t(x.I)];
      const Conf& J = space_.conf[std::size_t(x.J)];
      const std::vector<double> h = element_block(x, exchange_of(x));
      for (int a = 1; a <= I.n; ++a)
        for (int b = 1; b <= J.n; ++b) {
          const double v = h[std::size_t((a - 1) + I.n * (b - 1))];
          want[std::size_t(I.off + a - 1) + 300 * std::size_t(J.off + b - 1)] = v;
          nonzero += v != 0.0;
        }
    }
    EXPECT_GT(nonzero, 0);
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(hmat[i], want[i], 1e-12 * (1.0 + std::fabs(want[i]))) << i;
  }
}

// The two cases the orbital picture pins, with pgu2 and pgu3 hundreds
// apart: the reference against (k, l) both open takes pgu2 where i1 = i2;
// l open (I) against k open (J) takes pgu3 there. A couple of different
// spin functions (flag 0) has no pgu1 part.
TEST_F(InterPair, ExchangeIntegralOfThePinnedCases) {
  make_space(2, 0, 1, 300);
  set_integrals();
  woxint.pgu1(ipack(2, 1)) = 1.0e6;
  Work w;
  const std::vector<double> hmat = start_matrix(w);
  // Configurations of two pairs: 1 reference; 2, 3 pair 1 open, doubly
  // excited; 4, 5 pair 2; 6..9 both excited in the patterns (2 2), (2 1),
  // (1 2), (1 1).
  const std::vector<ListEntry> list = read_list(dir_ / "fort.90", 4);
  auto find = [&](int I, int J) {
    for (const ListEntry& x : list)
      if (x.I == I && x.J == J) return x;
    ADD_FAILURE() << "no entry " << I << " " << J;
    return ListEntry{2, 1, I, J};
  };
  const double pgu2 = woxint.pgu2(ipack(2, 1)), pgu3 = woxint.pgu3(ipack(2, 1));
  struct Pinned {
    const char* name;
    int I, J;
    std::function<double(int, int)> X;
  };
  const std::vector<Pinned> cases = {
      {"reference to both open", 1, 9, [=](int i1, int i2) { return i1 == i2 ? pgu2 : pgu3; }},
      {"l open to k open", 2, 4, [=](int i1, int i2) { return i1 == i2 ? pgu3 : pgu2; }},
  };
  for (const Pinned& c : cases) {
    SCOPED_TRACE(c.name);
    const ListEntry x = find(c.I, c.J);
    EXPECT_EQ(x.k, 2);
    EXPECT_EQ(x.l, 1);
    const Conf& I = space_.conf[std::size_t(x.I)];
    const Conf& J = space_.conf[std::size_t(x.J)];
    const std::vector<double> h = element_block(x, c.X);
    bool flag0 = false;
    ASSERT_EQ(I.n * J.n, c.I == 1 ? 2 : 1);
    for (int a = 1; a <= I.n; ++a)
      for (int b = 1; b <= J.n; ++b) {
        const double got = hmat[std::size_t(I.off + a - 1) + 300 * std::size_t(J.off + b - 1)];
        const double want = h[std::size_t((a - 1) + I.n * (b - 1))];
        EXPECT_NEAR(got, want, 1e-9 * (1.0 + std::fabs(want))) << a << " " << b;
        if (std::fabs(got) < 1.0e4) flag0 = true;  // no pgu1 = 10^6 in it
      }
    // The reference against the two open pairs coupled as triplets.
    if (c.I == 1) {
      EXPECT_TRUE(flag0) << "a couple of different spin functions";
    }
  }
}

// sigma of NMPAIRPS against the start-space matrix, two calls in a row:
// the second starts again from block 1 of the sigma file whatever the
// cache held and whatever its buffers hold.
TEST_F(InterPair, SigmaAgainstTheMatrixOverTwoCalls) {
  make_space(4, 1, 2, 40, 4 * 6);
  ASSERT_LE(ciconf.ncsf, 300);
  set_integrals();
  Work w;
  const std::vector<double> hmat = start_matrix(w);
  civec.resetflag = 1;
  write_vectors(punit::iovec2, 2, vec_value);
  write_vectors(punit::iosigv, 2, sigma_start);
  const int n = ciconf.ncsf;
  std::vector<double> want(std::size_t(n) * 2);
  for (int i = 1; i <= n; ++i)
    for (int v = 1; v <= 2; ++v) want[std::size_t((i - 1) * 2 + v - 1)] = sigma_start(i, v);
  for (int call = 1; call <= 2; ++call) {
    for (int A = 1; A <= n; ++A)
      for (int B = 1; B <= n; ++B) {
        const double h = hmat[std::size_t(A - 1) + 300 * std::size_t(B - 1)];
        if (h == 0.0) continue;
        for (int v = 1; v <= 2; ++v) {
          want[std::size_t((A - 1) * 2 + v - 1)] += h * vec_value(B, v);
          want[std::size_t((B - 1) * 2 + v - 1)] += h * vec_value(A, v);
        }
      }
    Work fresh;  // buffers of other contents on every call
    NMPAIRPS(space_.nwox, space_.maxexc, space_.nopen, 2 + call, fresh.sig1.data(), fresh.sig2.data(), fresh.vec1.data(),
             fresh.vec2.data(), fresh.conf1.data(), fresh.conf2.data(), fresh.list.data(), space_.srs.data(),
             space_.sij.data());
    expect_close(read_vectors(punit::iosigv, 2), want, "call " + std::to_string(call));
  }
}

// One CI pair: no entry, nothing read or written, no file connected.
TEST_F(InterPair, OneCiPairTouchesNothing) {
  make_space(1, 0, 1, 300);
  ASSERT_EQ(ciconf.lenintm, 0);
  ASSERT_EQ(ciconf.nintm, 0);
  fio::flush_all();
  for (int u : {punit::iointm, punit::ioconf, punit::iovec1, punit::iovec2, punit::iosigv, punit::iosig1}) fio::close(u);
  NMPAIRPS0(1, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  NMPAIRPS(1, 1, 0, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (int u : {punit::iointm, punit::ioconf, punit::iovec1, punit::iovec2, punit::iosigv, punit::iosig1})
    EXPECT_FALSE(fio::is_open(u)) << u;
}

}  // namespace
