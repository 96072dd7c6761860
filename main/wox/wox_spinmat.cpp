// Spin coupling terms between the CSFs of two configurations.
//
// The open units of each configuration are numbered by position; the units
// both configurations share (open in both, the pseudo-pairs, and for
// SPINMAT3 the two units of the slot pair) become the common slots of the
// slot space. A CSF that can be connected has its triplet set among the
// common slots, so it is a slot-space record. The CSFs of the two sides are
// listed once, each with its record and a mask of its triplet-coupled
// common slots outside the slot pair; equal masks pair them up and the
// couple's values come from srs.
//
// Everything lives in fixed local arrays: these run once per configuration
// couple and slot in the innermost sweeps of the CI.
#include "main/wox/wox_spinmat.hpp"

#include "main/win32/fixed.hpp"
#include "main/wox/wox_spin.hpp"
#include "main/wox/wox_state.hpp"

namespace {

// The common slots of one call and the slot pair.
struct CommonSlots {
  int ns = 0;                                        // common slots
  int nb = 0, nk = 0;                                // open units of the two sides
  int pr = 0, ps = 0;                                // slots of the slot pair
  int jlim = 0;                                      // subsets are taken among slots 1..jlim
  FArray<int, woxlim::mxslot> ipos1, ipos2;          // position of the slot's unit on each side
  FArray<int, woxlim::mxslot> iunit;                 // the slot's unit
  FArray<int, woxlim::mxslot> ibit;                  // mask bit (0 for the slot pair)
};

// The connectable CSFs of one side: slot-space record, CSF number within
// the configuration, mask.
struct SideEntries {
  int n = 0;
  FArray<int, woxlim::nosefmx> rec, csf, mask;
};

// Slot pair units r and s (0 for NMR03, whose slot pair lies after the
// common slots). A unit becomes a common slot when it is open on both
// sides, is a pseudo-pair, or is r or s.
void common_slots(int nwox, int nopp, int r, int s, const std::int32_t* p1, const std::int32_t* p2, CommonSlots& cs) {
  const int nslot = spintab.nslot;
  cs.ns = cs.nb = cs.nk = 0;
  cs.pr = cs.ps = nslot + 1;
  int nbits = 0;
  auto add = [&](int u) {
    const int d = ++cs.ns;
    cs.ipos1(d) = cs.nb;
    cs.ipos2(d) = cs.nk;
    cs.iunit(d) = u;
    cs.ibit(d) = 0;
    if (u == s) {
      cs.ps = d;
    } else if (u == r) {
      cs.pr = d;
    } else {
      cs.ibit(d) = spintab.ipow2(++nbits);
    }
  };
  for (int u = 1; u <= nwox; ++u) {
    const bool open1 = p1[u - 1] == 1, open2 = p2[u - 1] == 1;
    if (open1) ++cs.nb;
    if (open2) ++cs.nk;
    if (u == r || u == s || (open1 && open2)) add(u);
  }
  for (int u = nwox + 1; u <= nwox + nopp; ++u) {
    ++cs.nb;
    ++cs.nk;
    add(u);
  }
  if (r == 0) {
    // The two slots after the common ones.
    cs.pr = cs.ns + 1;
    cs.ps = cs.ns + 2;
    cs.jlim = cs.ns + 2;
  } else {
    cs.jlim = cs.ns;
  }
}

// Lists the CSFs of one side whose triplet set lies among the common slots,
// by triplet-set size, subset (colexicographic) and spin function. A closed
// end of the slot pair cannot be triplet-coupled. The first side also sets
// the sign rows of its CSFs.
void side_entries(const CommonSlots& cs, int nopen, const FArray<int, woxlim::mxslot>& ipos, bool closed_r,
                  bool closed_s, int nunits, bool signs, SideEntries& out) {
  out.n = 0;
  std::int32_t pos[woxlim::mxslot] = {};
  for (int m = spintab.nspin; m <= nopen; ++m) {
    const int nsefm = spintab.nsef(m);
    if (nsefm == 0) continue;
    const int first = spintab.iexcnt(m, 0) + 1;
    const int last = spintab.iexcnt(m, 0) + spintab.iexcnt(m, cs.jlim);
    for (int c = first; c <= last; ++c) {
      const std::int32_t* members = spintab.lexsl.at(1, c);
      // Colexicographic order: once the largest member passes the common
      // slots, so does every later subset.
      if (m > 0 && members[m - 1] > cs.ns) break;
      bool skip = false;
      int mask = 0;
      for (int i = 0; i < m; ++i) {
        const int d = members[i];
        if ((closed_s && d == cs.ps) || (closed_r && d == cs.pr)) {
          skip = true;
          break;
        }
        pos[i] = ipos(d);
        mask += cs.ibit(d);
      }
      if (skip) continue;
      const int a0 = IINDEX2(nopen, m, pos, 0);
      const int i0 = IINDEX2(spintab.nslot, m, members, 0);
      for (int e = 1; e <= nsefm; ++e) {
        const int k = ++out.n;
        out.rec(k) = i0 + e;
        out.csf(k) = a0 + e;
        out.mask(k) = mask;
        if (signs) {
          for (int p = 1; p <= nunits; ++p) spincpl.spsgn(a0 + e, p) = 1.0;
          for (int i = 0; i < m; ++i) spincpl.spsgn(a0 + e, cs.iunit(members[i])) = -1.0;
        }
      }
    }
  }
}

// The common walk of SPINMAT3 (r, s > 0) and NMR03 (r = s = 0).
void couple_terms(int nwox, int nopp, int r, int s, const std::int32_t* p1, const std::int32_t* p2, int& nterm,
                  const double* srs) {
  CommonSlots cs;
  common_slots(nwox, nopp, r, s, p1, p2, cs);

  const bool cs1 = s >= 1 && s <= nwox && p1[s - 1] != 1;
  const bool cr1 = r >= 1 && r <= nwox && p1[r - 1] != 1;
  const bool cs2 = s >= 1 && s <= nwox && p2[s - 1] != 1;
  const bool cr2 = r >= 1 && r <= nwox && p2[r - 1] != 1;

  const int hi = cs.pr > cs.ps ? cs.pr : cs.ps;
  const int lo = cs.pr > cs.ps ? cs.ps : cs.pr;
  const int kl = hi * (hi - 1) / 2 + lo;

  SideEntries bra, ket;
  side_entries(cs, cs.nb, cs.ipos1, cr1, cs1, nwox + nopp, true, bra);
  side_entries(cs, cs.nk, cs.ipos2, cr2, cs2, nwox + nopp, false, ket);

  int t = 0;
  for (int a = 1; a <= bra.n; ++a) {
    const int ra = bra.rec(a), ma = bra.mask(a);
    for (int b = 1; b <= ket.n; ++b) {
      if (ket.mask(b) != ma) continue;
      const int rb = ket.rec(b);
      ++t;
      spincpl.ltbra(t) = bra.csf(a);
      spincpl.ltket(t) = ket.csf(b);
      spincpl.ltsame(t) = ra == rb ? 1 : 0;
      const int x = ra > rb ? ra : rb, y = ra > rb ? rb : ra;
      const int cc = x * (x - 1) / 2 + y;
      for (int q = 1; q <= 4; ++q) spincpl.ltval(t, q) = srs[srs_index(kl, cc, q)];
    }
  }
  spincpl.nterm = t;
  nterm = t;
}

}  // namespace

void SPINMAT3(int nwox, int /*maxexc*/, int nopp, int r, int s, const std::int32_t* p1, const std::int32_t* p2,
              int& nterm, const double* srs) {
  couple_terms(nwox, nopp, r, s, p1, p2, nterm, srs);
}

void NMR03(int nwox, int /*maxexc*/, int nopp, const std::int32_t* p1, const std::int32_t* p2, int& nterm,
           const double* srs) {
  couple_terms(nwox, nopp, 0, 0, p1, p2, nterm, srs);
}
