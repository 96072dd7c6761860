// The walk over an interaction list that the excitation families share:
// list records, the configuration, vector and sigma block caches, decoding
// of the two configurations of every entry, the spectator lists and slots,
// the spin couplings, and the delivery of the elements to the start-space
// matrix, the sigma file or the CI density. A family supplies only its
// elements (or its density update) through the Family interface.
#pragma once

#include <cstdint>
#include <utility>

#include "main/win32/fixed.hpp"
#include "main/wox/wox_conf.hpp"
#include "main/wox/wox_state.hpp"

namespace woxsweep {

// 0: the start-space matrix; c: the sigma file of the pass; d: the density.
enum class Variant { start, sigma, density };

// Leading dimension of the element block and of the flag table.
inline constexpr int ldsef = woxlim::nosefmx;

// Decodes one configuration record (nexc, the excited pairs, pattern, CSF
// offset) into the states of all units 1..nwox+nopp+nodd: 0 for a CI pair
// not excited, the excitation type of an excited one, 1 for the pseudo-pairs
// and the odd unit. Returns the CSF offset.
int decode(const std::int32_t* rec, int nwox, int maxexc, int nunit, FArray<std::int32_t, woxlim::mxunit>& pat);

// One list entry, decoded.
struct Entry {
  int k = 0, l = 0;    // the CI pair (intra-pair lists) or pairs k > l (inter-pair list; else l = 0)
  int I = 0, J = 0;    // the configurations, I < J
  int offI = 0, offJ = 0;  // their CSF offsets
  int n1 = 0, n2 = 0;  // their CSF counts, ntotsef(nopp + s1 + 1) and ntotsef(nopp + s2 + 1)
  int nunit = 0;       // nwox + nopp + nodd
  FArray<std::int32_t, woxlim::mxunit> pat1, pat2;    // state of every unit in I and in J
  FArray<std::int32_t, woxlim::mxunit> open1, open2;  // 1 where the state is 1
  int s1 = 0, s2 = 0, smax = 0;  // CI pairs in state 1 in I, in J
  bool p1_is_i = false;          // the first pattern of the couple is I's (s1 < s2)
  int nclosed = 0;               // CI pairs other than k (and l) in state 0 in I
  FArray<std::int32_t, woxlim::mxci> closed;
  int nslot = 0;                                // intra-pair lists: units p != k with pat1(p) != 0
  FArray<std::int32_t, woxlim::mxslpair> slot_unit;  // the unit of slot d, increasing
  FArray<std::int32_t, woxlim::mxunit> slot_of;      // the slot of unit p, 0 for none
};

// The spin couplings of one entry: flag(a, b) = 1 when spin function a of I
// and b of J are the same spin function of the slot space, and the coupling
// values S(a, b, d, m) of slot d (the inter-pair list: d = 1) and coupling
// matrix m = 1..4, in the work array sij (leading dimension nsefmx).
struct Couplings {
  const std::int32_t* flags;  // flag(a, b) at (a-1) + ldsef (b-1)
  const double* sij;
  int ld;                     // nsefmx
  int same(int a, int b) const { return flags[(a - 1) + ldsef * (b - 1)]; }
  double S(int a, int b, int d, int m) const {
    return sij[std::size_t(a - 1) +
               std::size_t(ld) * (std::size_t(b - 1) + std::size_t(ld) * (std::size_t(d - 1) + std::size_t(woxlim::mxslpair) * std::size_t(m - 1)))];
  }
};

// The sigma block cache: the blocks its two buffers hold. The inter-pair
// family keeps one across calls.
struct SigmaState {
  int block1 = 0, block2 = 0;
};

// What a family adds to the walk.
class Family {
 public:
  virtual ~Family() = default;
  // The list: unit, 3 (k, I, J) or 4 (k, l, I, J) integers per entry, its
  // entry count and record length (from ciconf).
  virtual int unit() const = 0;
  virtual int width() const = 0;
  virtual int entries() const = 0;
  virtual int record_length() const = 0;
  // After decoding: the family may change e.pat1 (the doubles count pair
  // k as state 2 in both configurations).
  virtual void adjust(Entry&) const {}
  // Once per entry, after the closed list and the slots, in variants 0 and
  // c: the mean field of the closed spectators and per-entry constants.
  virtual void prepare(const Entry&) {}
  // SPINMAT3's two unit arguments for the slot of unit p (intra-pair), or
  // for the couple (k, l) (inter-pair, p = 0).
  virtual std::pair<int, int> spin_units(const Entry& e, int p) const = 0;
  // The elements H(a, b), a = 1..n1 of I, b = 1..n2 of J, into
  // h[(a-1) + ldsef (b-1)].
  virtual void elements(const Entry& e, const Couplings& c, double* h) = 0;
  // Variant d: the density update of couple (a, b), w = V(A) V(B) of the
  // first vector; called for every couple, flag(a, b) in c.
  virtual void density(const Entry&, const Couplings&, int, int, double) {}
  // More than the 28 slots of the store: the line the family writes before
  // the run ends (variants c and d of the doubles).
  virtual void slot_overflow(Variant) const {}
};

// The arrays of one call (unused ones may be null): the two configuration
// buffers (lenconf integers), the list buffer (record length), the two
// vector buffers and (variant c) the two sigma buffers (reclen reals), the
// start-space matrix (300 x 300, variant 0), the spin coupling array srs
// and the work array sij (112 nsefmx^2 reals).
struct Buffers {
  std::int32_t* conf1 = nullptr;
  std::int32_t* conf2 = nullptr;
  std::int32_t* list = nullptr;
  double* vec1 = nullptr;
  double* vec2 = nullptr;
  double* sig1 = nullptr;
  double* sig2 = nullptr;
  double* hmat = nullptr;
  const double* srs = nullptr;
  double* sij = nullptr;
  int pass = 0;
};

// The arrays of the start-space pass and of an iterative pass (variants c
// and d; the density variant passes null sigma buffers).
Buffers start_buffers(std::int32_t* iconn1, std::int32_t* iconn2, std::int32_t* list, double* cvec1, double* cvec2,
                      double* hmat, const double* srs, double* sij);
Buffers pass_buffers(int pass, double* sigma1, double* sigma2, double* cvec1, double* cvec2, std::int32_t* iocc1,
                     std::int32_t* iocc2, std::int32_t* list, const double* srs, double* sij);

// Walks the family's list once. sigma_state: the sigma cache to use (a
// family that keeps its cache between calls passes its own), else one local
// to the call.
void sweep(Family& fam, Variant v, int nwox, int maxexc, int nopen, const Buffers& b, SigmaState* sigma_state = nullptr);

// Configuration blocks of unit 93 through one buffer of lenconf integers:
// cpb = lenconf / (maxexc + 3) configurations per block.
class ConfBlocks {
 public:
  ConfBlocks(int maxexc, std::int32_t* buf);
  // The record of configuration c, loading its block when the buffer holds another.
  const std::int32_t* record(int c);
  int per_block() const { return cpb_; }
  int blocks() const { return nblock_; }
  // Loads block r (1-based).
  void load(int r);

 private:
  int width_, cpb_, nblock_, held_ = 0;
  std::int32_t* buf_;
};

// Vector blocks of a CI vector file with nv values per CSF, reclen / nv
// CSFs per block (record r is block r), through one buffer of reclen reals.
class VecBlocks {
 public:
  VecBlocks(int unit, int nv, double* buf);
  // V(csf, 1..nv), loading the CSF's block when the buffer holds another.
  const double* at(int csf);
  void load(int r);
  int per_block() const { return per_; }

 private:
  int unit_, nv_, per_, nblock_, last_, held_ = 0;
  double* buf_;
};

// The two sigma buffers of variant c: sigma(A) goes to the first, sigma(B)
// to the second; while both hold one block, updates are mirrored; a block
// leaving a buffer is written back, one entering it is copied from the
// other buffer when that holds it, else read.
class SigmaPair {
 public:
  SigmaPair(int unit, int nv, double* buf1, double* buf2, SigmaState& st);
  // Reads block 1 into both buffers.
  void start();
  // sigma(A, v) += h V(B, v) in the first buffer and, unless only_first,
  // sigma(B, v) += h V(A, v) in the second, v = 1..nv (va, vb: V(A, 1..nv),
  // V(B, 1..nv)); each buffer is moved to the CSF's block first.
  void deliver(int A, int B, double h, const double* va, const double* vb, bool only_first = false);
  // Writes both buffers back, the first one first.
  void finish();
  int per_block() const { return per_; }

 private:
  void move(int which, int block);
  int unit_, nv_, per_, nblock_, last_;
  double* buf_[2];
  SigmaState& st_;
};

// The vector and sigma files of variants c and d by resetflag: unit 76 and
// 51 with nsubv values per CSF, else unit 75 and 52 with one.
struct PassFiles {
  int vec_unit, sig_unit, nv;
};
PassFiles pass_files();

}  // namespace woxsweep
