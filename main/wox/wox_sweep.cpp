// The walk over an interaction list shared by the excitation families.
//
// Every entry (k, [l,] I, J) of the list fetches configurations I and J
// through two one-block caches of unit 93, decodes them into unit states,
// builds the spectator lists and slots, enters the spin couplings of NMR03
// and SPINMAT3 into the flag table and the store sij, lets the family
// compute the n1 x n2 block of elements, and delivers it to the start-space
// matrix, the sigma file or the density.
//
// The vector values of the two configurations are copied out of the vector
// caches once per entry, and the sigma updates of an entry are visited by
// runs of CSFs that share a sigma block, so a configuration whose CSFs
// straddle a record boundary costs two block moves per entry, not two per
// CSF. Every sigma value still receives its additions in the same order as
// a plain walk over a = 1..n1, b = 1..n2 gives it.
#include "main/wox/wox_sweep.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_spinmat.hpp"

namespace woxsweep {

int decode(const std::int32_t* rec, int nwox, int maxexc, int nunit, FArray<std::int32_t, woxlim::mxunit>& pat) {
  for (int p = 1; p <= nwox; ++p) pat(p) = 0;
  for (int p = nwox + 1; p <= nunit; ++p) pat(p) = 1;
  const int nexc = rec[0];
  if (nexc > 0) {
    const int pattern = rec[maxexc + 1];
    for (int e = 1; e <= nexc; ++e) pat(rec[e]) = ciconf.type(nexc, pattern, e);
  }
  return rec[maxexc + 2];
}

PassFiles pass_files() {
  if (civec.resetflag == 1) return {punit::iovec2, punit::iosigv, civec.nsubv};
  return {punit::iovec1, punit::iosig1, 1};
}

// ---------------------------------------------------------------------------
// Block caches.

ConfBlocks::ConfBlocks(int maxexc, std::int32_t* buf) : width_(maxexc + 3), buf_(buf) {
  cpb_ = ciconf.lenconf / width_;
  nblock_ = block_count(ciconf.nconf, cpb_).nrec;
}

void ConfBlocks::load(int r) {
  const BlockCount bc = block_count(ciconf.nconf, cpb_);
  const int count = r < bc.nrec ? cpb_ : bc.last;
  IREAD(punit::ioconf, buf_, count * width_, r);
  held_ = r;
}

const std::int32_t* ConfBlocks::record(int c) {
  const int r = (c - 1) / cpb_ + 1;
  if (r != held_) load(r);
  return buf_ + std::size_t(c - 1 - (r - 1) * cpb_) * std::size_t(width_);
}

VecBlocks::VecBlocks(int unit, int nv, double* buf) : unit_(unit), nv_(nv), buf_(buf) {
  per_ = civec.reclen / nv;
  const BlockCount bc = block_count(ciconf.ncsf, per_);
  nblock_ = bc.nrec;
  last_ = bc.last;
}

void VecBlocks::load(int r) {
  DREAD(unit_, buf_, nv_ * (r < nblock_ ? per_ : last_), r);
  held_ = r;
}

const double* VecBlocks::at(int csf) {
  const int r = (csf - 1) / per_ + 1;
  if (r != held_) load(r);
  return buf_ + std::size_t(csf - 1 - (r - 1) * per_) * std::size_t(nv_);
}

SigmaPair::SigmaPair(int unit, int nv, double* buf1, double* buf2, SigmaState& st)
    : unit_(unit), nv_(nv), buf_{buf1, buf2}, st_(st) {
  per_ = civec.reclen / nv;
  const BlockCount bc = block_count(ciconf.ncsf, per_);
  nblock_ = bc.nrec;
  last_ = bc.last;
}

void SigmaPair::start() {
  const int n = nv_ * (1 < nblock_ ? per_ : last_);
  DREAD(unit_, buf_[0], n, 1);
  DREAD(unit_, buf_[1], n, 1);
  st_.block1 = st_.block2 = 1;
}

// A block leaving a buffer goes back to its record; the entering block is
// copied from the other buffer when that holds it (its values are the
// newest), else read.
void SigmaPair::move(int which, int block) {
  int& mine = which == 0 ? st_.block1 : st_.block2;
  const int other = which == 0 ? st_.block2 : st_.block1;
  if (mine == block) return;
  if (mine > 0) DWRITE(unit_, buf_[which], nv_ * (mine < nblock_ ? per_ : last_), mine);
  const int n = nv_ * (block < nblock_ ? per_ : last_);
  if (other == block) {
    std::copy_n(buf_[1 - which], n, buf_[which]);
  } else {
    DREAD(unit_, buf_[which], n, block);
  }
  mine = block;
}

void SigmaPair::deliver(int A, int B, double h, const double* va, const double* vb, bool only_first) {
  const int ra = (A - 1) / per_ + 1;
  move(0, ra);
  if (!only_first) move(1, (B - 1) / per_ + 1);
  const bool same = st_.block1 == st_.block2;
  double* s1 = buf_[0];
  double* s2 = buf_[1];
  const std::size_t pa = std::size_t(A - 1 - (ra - 1) * per_) * std::size_t(nv_);
  for (int v = 0; v < nv_; ++v) {
    s1[pa + v] += h * vb[v];
    if (same) s2[pa + v] = s1[pa + v];
  }
  if (only_first) return;
  const int rb = st_.block2;
  const std::size_t pb = std::size_t(B - 1 - (rb - 1) * per_) * std::size_t(nv_);
  for (int v = 0; v < nv_; ++v) {
    s2[pb + v] += h * va[v];
    if (same) s1[pb + v] = s2[pb + v];
  }
}

void SigmaPair::finish() {
  if (st_.block1 > 0) DWRITE(unit_, buf_[0], nv_ * (st_.block1 < nblock_ ? per_ : last_), st_.block1);
  if (st_.block2 > 0) DWRITE(unit_, buf_[1], nv_ * (st_.block2 < nblock_ ? per_ : last_), st_.block2);
}

// ---------------------------------------------------------------------------
// The walk.

namespace {

constexpr int kMaxSlots = woxlim::mxslpair;

// First CSF of every run of the CSFs off+1..off+n that share a block of
// `per` CSFs; starts[count] = n + 1.
int runs(int off, int n, int per, int* starts) {
  int count = 0, held = -1;
  for (int a = 1; a <= n; ++a) {
    const int r = (off + a - 1) / per;
    if (r != held) {
      starts[count++] = a;
      held = r;
    }
  }
  starts[count] = n + 1;
  return count;
}

}  // namespace

void sweep(Family& fam, Variant v, int nwox, int maxexc, int nopen, const Buffers& buf, SigmaState* sigma_state) {
  const int width = fam.width();
  const int count = fam.entries();
  const int reclen = fam.record_length();
  if (count <= 0 || reclen <= 0) return;

  const int nopp = nopen / 2;
  const int nodd = nopen - 2 * nopp;
  const int nunit = nwox + nopp + nodd;
  const int ld = spintab.nsefmx;
  const bool intra = width == 3;

  // Configuration blocks, vector blocks, the sigma cache.
  ConfBlocks cb1(maxexc, buf.conf1), cb2(maxexc, buf.conf2);
  cb1.load(1);
  cb2.load(1);
  const PassFiles pf = v == Variant::start ? PassFiles{punit::iovec1, 0, 1} : pass_files();
  const int nv = pf.nv;
  VecBlocks vb1(pf.vec_unit, nv, buf.vec1), vb2(pf.vec_unit, nv, buf.vec2);
  vb1.load(1);
  vb2.load(1);
  SigmaState local;
  SigmaState& st = sigma_state != nullptr ? *sigma_state : local;
  SigmaPair sp(pf.sig_unit, nv, buf.sig1, buf.sig2, st);
  if (v == Variant::sigma) {
    // A kept cache continues only between calls of the passes before the
    // iteration; every iterative pass starts from block 1.
    if (sigma_state == nullptr || buf.pass > 2 || (st.block1 == 0 && st.block2 == 0)) sp.start();
  }
  const int sper = sp.per_block();

  // Per-entry work tables, taken once per call.
  Entry e;
  e.nunit = nunit;
  std::vector<std::int32_t> flags(std::size_t(ldsef) * ldsef, 0);
  std::vector<double> h(std::size_t(ldsef) * ldsef, 0.0);
  std::vector<double> vI(std::size_t(ldsef) * nv), vJ(std::size_t(ldsef) * nv);
  int runI[ldsef + 1], runJ[ldsef + 1];
  FArray<std::int32_t, kMaxSlots> spin_free;
  const Couplings cpl{flags.data(), buf.sij, ld};
  auto S = [&](int a, int b, int d, int m) -> double& {
    return buf.sij[std::size_t(a - 1) +
                   std::size_t(ld) * (std::size_t(b - 1) + std::size_t(ld) * (std::size_t(d - 1) + std::size_t(kMaxSlots) * std::size_t(m - 1)))];
  };

  const int per_rec = reclen / width;
  const int nrec = (count + per_rec - 1) / per_rec;
  fio::rewind(fam.unit());
  for (int rec = 1; rec <= nrec; ++rec) {
    const int held = rec < nrec ? per_rec : count - (nrec - 1) * per_rec;
    IREADO(fam.unit(), buf.list, rec < nrec || nrec == 1 ? reclen : held * width);
    for (int i = 0; i < held; ++i) {
      const std::int32_t* ent = buf.list + std::size_t(i) * std::size_t(width);
      e.k = ent[0];
      e.l = intra ? 0 : ent[1];
      e.I = ent[width - 2];
      e.J = ent[width - 1];

      // Steps 5-6: fetch and decode.
      e.offI = decode(cb1.record(e.I), nwox, maxexc, nunit, e.pat1);
      e.offJ = decode(cb2.record(e.J), nwox, maxexc, nunit, e.pat2);
      fam.adjust(e);

      // Step 7: open lists, the pattern couple, the closed list.
      e.s1 = e.s2 = 0;
      for (int p = 1; p <= nunit; ++p) {
        e.open1(p) = e.pat1(p) == 1 ? 1 : 0;
        e.open2(p) = e.pat2(p) == 1 ? 1 : 0;
        if (p <= nwox) {
          e.s1 += e.open1(p);
          e.s2 += e.open2(p);
        }
      }
      e.smax = std::max(e.s1, e.s2);
      e.p1_is_i = e.s1 < e.s2;
      e.nclosed = 0;
      for (int p = 1; p <= nwox; ++p)
        if (p != e.k && p != e.l && e.pat1(p) == 0) e.closed(++e.nclosed) = p;

      // Step 8: the slots of the intra-pair lists.
      e.nslot = 0;
      if (intra) {
        for (int p = 1; p <= nunit; ++p) {
          e.slot_of(p) = 0;
          if (p == e.k || e.pat1(p) == 0) continue;
          if (e.nslot == kMaxSlots) {
            fam.slot_overflow(v);
            DIE("Too many slots in an entry of unit " + std::to_string(fam.unit()) +
                ": the spin coupling store holds " + std::to_string(kMaxSlots));
          }
          e.slot_unit(++e.nslot) = p;
          e.slot_of(p) = e.nslot;
        }
      }
      e.n1 = spintab.ntotsef(nopp + e.s1 + 1);
      e.n2 = spintab.ntotsef(nopp + e.s2 + 1);

      // The vector values (variant 0: start-space positions) of both sides.
      for (int a = 1; a <= e.n1; ++a) std::copy_n(vb1.at(e.offI + a), nv, vI.data() + std::size_t(a - 1) * nv);
      for (int b = 1; b <= e.n2; ++b) std::copy_n(vb2.at(e.offJ + b), nv, vJ.data() + std::size_t(b - 1) * nv);
      if (v == Variant::start) {
        bool anyI = false, anyJ = false;
        for (int a = 0; a < e.n1 && !anyI; ++a) anyI = int(vI[std::size_t(a)]) != 0;
        for (int b = 0; b < e.n2 && !anyJ; ++b) anyJ = int(vJ[std::size_t(b)]) != 0;
        if (!anyI || !anyJ) continue;
      }
      if (v != Variant::density) fam.prepare(e);

      // Step 9: spin couplings.
      const int nmax = spintab.ntotsef(nopp + e.smax + 1);
      const int nd = intra ? e.nslot : 1;
      for (int b = 1; b <= nmax; ++b) std::fill_n(flags.data() + std::size_t(ldsef) * (b - 1), nmax, 0);
      if (v != Variant::density) {
        for (int m = 1; m <= 4; ++m)
          for (int d = 1; d <= nd; ++d)
            for (int b = 1; b <= nmax; ++b) std::fill_n(&S(1, b, d, m), nmax, 0.0);
      }
      const std::int32_t* P1 = e.p1_is_i ? e.pat1.data() : e.pat2.data();
      const std::int32_t* P2 = e.p1_is_i ? e.pat2.data() : e.pat1.data();
      // Enters the couples of the last call into flag and the slots d1..d2
      // (those with spin_free(d) = want when `only` is set).
      auto enter = [&](int nterm, int d1, int d2, bool only) {
        for (int t = 1; t <= nterm; ++t) {
          const int a = e.p1_is_i ? spincpl.ltbra(t) : spincpl.ltket(t);
          const int b = e.p1_is_i ? spincpl.ltket(t) : spincpl.ltbra(t);
          flags[std::size_t(a - 1) + std::size_t(ldsef) * std::size_t(b - 1)] = spincpl.ltsame(t);
          if (v == Variant::density) continue;
          for (int d = d1; d <= d2; ++d) {
            if (only && spin_free(d) == 0) continue;
            for (int m = 1; m <= 4; ++m) S(a, b, d, m) = spincpl.ltval(t, m);
          }
        }
      };
      int nterm = 0;
      if (intra) {
        const int k = e.k;
        const bool k_free = e.open1(k) == 0 && e.open2(k) == 0;
        for (int d = 1; d <= e.nslot; ++d) {
          const int p = e.slot_unit(d);
          spin_free(d) = k_free && e.open1(p) == 0 && e.open2(p) == 0 ? 1 : 0;
        }
        NMR03(nwox, maxexc, nopp, P1, P2, nterm, buf.srs);
        enter(nterm, 1, e.nslot, true);
        for (int d = 1; d <= e.nslot; ++d) {
          if (spin_free(d) != 0) continue;
          const std::pair<int, int> rs = fam.spin_units(e, e.slot_unit(d));
          SPINMAT3(nwox, maxexc, nopp, rs.first, rs.second, P1, P2, nterm, buf.srs);
          enter(nterm, d, d, false);
        }
      } else {
        const int k = e.k, l = e.l;
        if (e.open1(k) == 0 && e.open2(k) == 0 && e.open1(l) == 0 && e.open2(l) == 0) {
          NMR03(nwox, maxexc, nopp, P1, P2, nterm, buf.srs);
        } else {
          const std::pair<int, int> rs = fam.spin_units(e, 0);
          SPINMAT3(nwox, maxexc, nopp, rs.first, rs.second, P1, P2, nterm, buf.srs);
        }
        enter(nterm, 1, 1, false);
      }

      // Step 10 and delivery.
      if (v == Variant::density) {
        for (int a = 1; a <= e.n1; ++a)
          for (int b = 1; b <= e.n2; ++b)
            fam.density(e, cpl, a, b, vI[std::size_t(a - 1) * nv] * vJ[std::size_t(b - 1) * nv]);
        continue;
      }
      for (int b = 1; b <= e.n2; ++b) std::fill_n(h.data() + std::size_t(ldsef) * (b - 1), e.n1, 0.0);
      fam.elements(e, cpl, h.data());
      if (v == Variant::start) {
        for (int a = 1; a <= e.n1; ++a) {
          const int pA = int(vI[std::size_t(a - 1)]);
          if (pA == 0) continue;
          for (int b = 1; b <= e.n2; ++b) {
            const int pB = int(vJ[std::size_t(b - 1)]);
            if (pB != 0) buf.hmat[std::size_t(pA - 1) + 300 * std::size_t(pB - 1)] = h[std::size_t(a - 1) + ldsef * std::size_t(b - 1)];
          }
        }
        continue;
      }
      const int nrI = runs(e.offI, e.n1, sper, runI);
      const int nrJ = runs(e.offJ, e.n2, sper, runJ);
      for (int ri = 0; ri < nrI; ++ri)
        for (int rj = 0; rj < nrJ; ++rj)
          for (int a = runI[ri]; a < runI[ri + 1]; ++a)
            for (int b = runJ[rj]; b < runJ[rj + 1]; ++b)
              sp.deliver(e.offI + a, e.offJ + b, h[std::size_t(a - 1) + ldsef * std::size_t(b - 1)],
                         vI.data() + std::size_t(a - 1) * nv, vJ.data() + std::size_t(b - 1) * nv);
    }
  }
  if (v == Variant::sigma) sp.finish();
}

Buffers start_buffers(std::int32_t* iconn1, std::int32_t* iconn2, std::int32_t* list, double* cvec1,
                                double* cvec2, double* hmat, const double* srs, double* sij) {
  Buffers b;
  b.conf1 = iconn1;
  b.conf2 = iconn2;
  b.list = list;
  b.vec1 = cvec1;
  b.vec2 = cvec2;
  b.hmat = hmat;
  b.srs = srs;
  b.sij = sij;
  return b;
}

Buffers pass_buffers(int pass, double* sigma1, double* sigma2, double* cvec1, double* cvec2,
                               std::int32_t* iocc1, std::int32_t* iocc2, std::int32_t* list, const double* srs,
                               double* sij) {
  Buffers b;
  b.conf1 = iocc1;
  b.conf2 = iocc2;
  b.list = list;
  b.vec1 = cvec1;
  b.vec2 = cvec2;
  b.sig1 = sigma1;
  b.sig2 = sigma2;
  b.srs = srs;
  b.sij = sij;
  b.pass = pass;
  return b;
}

}  // namespace woxsweep
