// Atom typing of a Lewis structure, rings, van der Waals radii and
// solvation prefactors.
//
// VDWTYPE gives every atom of the chosen structure its hybridization code
// and the bonding- and hybridization-group codes of the Lewis data file,
// FINDRING lists the rings through every atom (and the aromatic ones in the
// ring table), and ASSRAD picks each atom's first fitting radius type.
// DGSAPRE gives the solvation prefactor contributions of a few functional
// groups. The neighbour tables are those of lewsrch: an entry codes the
// partner and the bond order (lew_partner, lew_order).
#include <cstdint>

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/wavefn/lewis.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

lewtyp_blk lewtyp;

namespace {

constexpr int kPow10[lewlim::kGroups + 1] = {1, 10, 100, 1000, 10000, 100000};

bool known_element(int z) { return z >= 1 && z <= lewlim::kElements; }

int partner_of(int a, int k, int n) { return lew_partner(lewsrch.nbr(a, k), n); }
int order_of(int a, int k, int n) { return lew_order(lewsrch.nbr(a, k), n); }

// Bonding group of element z for a bond of order o to an atom of element
// zp: the highest-numbered group whose list holds zp, 0 when none does (and
// for orders above 3, which have no list).
int bonding_group(int z, int o, int zp) {
  if (o < 1 || o > 3) return 0;
  for (int g = lewdata.nbondgrp(z); g >= 1; --g) {
    const int nv = lewdata.nbondval(z, g, o);
    for (int m = 1; m <= nv && m <= lewlim::kList; ++m)
      if (lewdata.bondval(z, g, o, m) == zp) return g;
  }
  return 0;
}

// Hybridization group of element z for a partner of element zp and
// hybridization code hp: the highest-numbered group with an entry of code
// hp whose list holds zp, 0 when none has.
int hybrid_group(int z, int hp, int zp) {
  for (int h = lewdata.nhybgrp(z); h >= 1; --h) {
    const int ne = lewdata.nhybent(z, h);
    for (int j = 1; j <= ne && j <= lewlim::kHybEntries; ++j) {
      if (lewdata.hybcode(z, h, j) != hp) continue;
      const int nv = lewdata.nhybval(z, h, j);
      for (int m = 1; m <= nv && m <= lewlim::kList; ++m)
        if (lewdata.hybval(z, h, j, m) == zp) return h;
    }
  }
  return 0;
}

// An aromatic ring among a's ring slots before the first empty one.
bool in_aromatic_ring(int a) {
  for (int r = 1; r <= lewlim::kSlots; ++r) {
    if (lewtyp.rsize(a, r) == 1) return false;
    if (lewtyp.rarom(a, r) == 1) return true;
  }
  return false;
}

// An aromatic flag in any of a's ring slots.
bool any_aromatic_slot(int a) {
  for (int r = 1; r <= lewlim::kSlots; ++r)
    if (lewtyp.rarom(a, r) == 1) return true;
  return false;
}

// Does radius type t fit atom a? Criteria 1 to 3 against the codes, then
// the ring test over the slots: criterion 4 (-1 or 1: an empty slot, 0
// never, s > 1 a ring of s atoms, -s a ring of at most s) and 5 (-1 or the
// aromatic flag of that slot).
bool type_fits(int a, int t) {
  const auto crit = [&](int i) { return int(lewdata.radcrit(a, t, i)); };
  if (crit(1) != -1 && crit(1) != lewtyp.ihyb(a)) return false;
  if (crit(2) != -1 && crit(2) != lewtyp.ibgrp(a)) return false;
  if (crit(3) != -1 && crit(3) != lewtyp.ihgrp(a)) return false;
  const int c4 = crit(4), c5 = crit(5);
  for (int r = 1; r <= lewlim::kSlots; ++r) {
    const int size = lewtyp.rsize(a, r);
    const bool flag_ok = c5 == -1 || c5 == lewtyp.rarom(a, r);
    if (size == 1) {
      if (c4 == -1 || c4 == 1) return flag_ok;
    } else if (c4 <= 0) {
      if (size <= -c4 && flag_ok) return true;
    } else {
      if (size == c4 && flag_ok) return true;
    }
  }
  return false;
}

}  // namespace

void VDWTYPE(LewisAtoms& at, int iout) {
  const auto& s = lewsrch;
  const int n = at.n;
  for (int a = 1; a <= n; ++a) {
    int bo = 0;
    for (int k = 1; k <= s.nnbr(a); ++k) bo += order_of(a, k, n);
    const int lone = (s.ecnt(a) - 2 * bo) / 2;  // truncated toward zero
    const int steric = lone + s.nnbr(a);
    if (steric == 1)
      lewtyp.ihyb(a) = (at.iz(a) - 2) % 8 < 3 ? 1 : 2;
    else
      lewtyp.ihyb(a) = steric + 3;
  }
  for (int a = 1; a <= n; ++a) {
    const int z = at.iz(a);
    if (!known_element(z) || lewdata.nbondgrp(z) == 0) {
      lewtyp.ibgrp(a) = s.nnbr(a);
      continue;
    }
    int code = 0;
    for (int k = 1; k <= s.nnbr(a); ++k)
      code += kPow10[bonding_group(z, order_of(a, k, n), at.iz(partner_of(a, k, n)))];
    lewtyp.ibgrp(a) = code;
  }
  for (int a = 1; a <= n; ++a) {
    const int z = at.iz(a);
    if (!known_element(z) || lewdata.nhybgrp(z) == 0) {
      lewtyp.ihgrp(a) = s.nnbr(a);
      continue;
    }
    int code = 0;
    for (int k = 1; k <= s.nnbr(a); ++k) {
      const int b = partner_of(a, k, n);
      code += kPow10[hybrid_group(z, lewtyp.ihyb(b), at.iz(b))];
    }
    lewtyp.ihgrp(a) = code;
  }
  FINDRING(at, iout);
  ASSRAD(at);
}

void FINDRING(const LewisAtoms& at, int iout) {
  const auto& s = lewsrch;
  const int n = at.n;
  constexpr int kFull = lewlim::kSlots + 1;
  for (int a = 1; a <= n; ++a) {
    lewtyp.nrslot(a) = 1;
    for (int r = 1; r <= lewlim::kSlots; ++r) {
      lewtyp.rsize(a, r) = 1;
      lewtyp.rarom(a, r) = 0;
    }
  }
  bool rows_full_told = false;

  FArray<std::int32_t, lewlim::npa> path, slot, mark;
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) mark(b) = 0;
    // The last slot of a's list whose partner is b.
    const auto last_slot = [&](int b) {
      int k0 = 0;
      for (int k = 1; k <= s.nnbr(a); ++k)
        if (partner_of(a, k, n) == b) k0 = k;
      return k0;
    };
    int depth = 1;
    path(1) = a;
    slot(1) = 0;
    bool ended_early = false;
    while (true) {
      const int node = path(depth);
      const int k = ++slot(depth);
      if (k > s.nnbr(node)) {
        if (depth == 1) break;
        mark(node) = 0;
        --depth;
        continue;
      }
      const int p = partner_of(node, k, n);
      if (p < a || (depth == 2 && p == a) || mark(p) == 1) continue;
      if (p != a) {
        mark(p) = 1;
        path(++depth) = p;
        slot(depth) = 0;
        continue;
      }
      // A ring closes on a; it is met once in each direction and counted in
      // the one that leaves a through the earlier slot.
      if (last_slot(node) <= last_slot(path(2))) continue;

      if (lewtyp.nrslot(a) >= kFull) {
        // a's slots were all taken by rings found from lower atoms: this
        // ring would be its 21st.
        ended_early = true;
        break;
      }
      const int len = depth;
      // The bonds of the ring are the entries the walk went through, the
      // closing one included.
      int extra = 0;
      for (int m = 1; m <= len; ++m) extra += order_of(path(m), slot(m), n) - 1;
      const int arom = (extra > 0 && (len + extra - 1) % 2 == 0) ? 1 : 0;
      if (arom == 1) {
        if (ringtab.nring >= lewlim::kRings) {
          GIVEUP();
          fio::lwrite(iout, " More than npa rings");
          fio::lwrite(iout, " found for atom ", a);
          SPLAT();
        }
        const int r = ++ringtab.nring;
        ringtab.ringsz(r) = len;
        if (r <= lewlim::kRingRows) {
          for (int m = 1; m <= len; ++m) ringtab.ringat(r, m) = at.itab(path(m));
        } else if (!rows_full_told) {
          rows_full_told = true;
          fio::fwrite(iout, "(a)", " Warning: more than 50 aromatic rings; members of the rest not stored");
        }
        lewtyp.rarom(a, lewtyp.nrslot(a)) = 1;
      }
      lewtyp.rsize(a, lewtyp.nrslot(a)) = len;
      for (int m = 2; m <= len; ++m) {
        const int b = path(m);
        const int r = lewtyp.nrslot(b);
        if (r > lewlim::kSlots) continue;  // all 20 slots of b taken
        lewtyp.rsize(b, r) = len;
        lewtyp.rarom(b, r) = arom;
        lewtyp.nrslot(b) = r + 1;
      }
      if (++lewtyp.nrslot(a) == kFull) {
        ended_early = true;
        break;
      }
    }
    if (ended_early) {
      fio::lwrite(iout, " WARNING: more than 20 rings found");
      fio::lwrite(iout, " WARNING: for atom", a);
      fio::lwrite(iout, " WARNING: but only 20 rings");
      fio::lwrite(iout, " WARNING: are being used");
    }
  }
}

void ASSRAD(LewisAtoms& at) {
  for (int a = 1; a <= at.n; ++a) {
    const int nt = lewdata.nradtyp(a);
    for (int t = 1; t <= nt && t <= lewlim::kRadTypes; ++t) {
      if (type_fits(a, t)) {
        at.vdwrad(a) = lewdata.radtyp(a, t);
        break;
      }
    }
  }
}

void DGSAPRE(const LewisAtoms& at, FArray<double, lewlim::npa>& pref) {
  const auto& s = lewsrch;
  const int n = at.n;
  const int u = iout.iout;
  fio::write_record(u, "");
  fio::lwrite(u, " DGsa prefactor contributions:");
  fio::write_record(u, "");
  for (auto& v : pref) v = 0.0;

  const auto zof = [&](int b) { return int(at.iz(b)); };
  const auto has_neighbour = [&](int c, int z, int except) {
    for (int k = 1; k <= s.nnbr(c); ++k) {
      const int b = partner_of(c, k, n);
      if (b != except && zof(b) == z) return true;
    }
    return false;
  };
  const auto count_neighbours = [&](int a, int z) {
    int c = 0;
    for (int k = 1; k <= s.nnbr(a); ++k)
      if (zof(partner_of(a, k, n)) == z) ++c;
    return c;
  };
  // The +1.3 of an sp2 carbon at an ether or hydroxyl oxygen, except at an
  // aromatic carbon with a nitrogen neighbour in an aromatic ring.
  const auto sp2_carbon = [&](int c) {
    if (lewtyp.ihyb(c) != 6) return 0.0;
    if (in_aromatic_ring(c)) {
      for (int k = 1; k <= s.nnbr(c); ++k) {
        const int b = partner_of(c, k, n);
        if (zof(b) == 7 && any_aromatic_slot(b)) return 0.0;
      }
    }
    return sp(1.3);
  };

  for (int a = 1; a <= n; ++a) {
    const int z = zof(a);
    const int nn = s.nnbr(a);
    if (z == 7 && nn == 3) {
      if (in_aromatic_ring(a)) continue;
      const int nh = count_neighbours(a, 1), nc = count_neighbours(a, 6);
      if (nh == 1 && nc == 2)
        pref(a) = sp(-1.4);
      else if (nc == 3)
        pref(a) = sp(-2.4);
    } else if (z == 8 && nn == 2) {
      const int p1 = partner_of(a, 1, n), p2 = partner_of(a, 2, n);
      int c = 0, x = 0;
      if (zof(p1) == 6) {
        c = p1;
        x = p2;
      } else if (zof(p2) == 6) {
        c = p2;
        x = p1;
      } else {
        continue;
      }
      if (zof(x) == 1) {
        if (has_neighbour(c, 8, a)) {
          pref(a) = sp(0.55);
          continue;
        }
        if (in_aromatic_ring(c)) {
          pref(a) = sp(-0.55);
          continue;
        }
      }
      pref(a) += sp2_carbon(c);
      if (zof(x) == 6) pref(a) += sp2_carbon(x);
    } else if (z == 15 && nn == 3) {
      static const double kPhosphorus[4] = {sp(-3.2), sp(-2.3), sp(-1.4), -0.5};
      pref(a) = kPhosphorus[count_neighbours(a, 1)];
    } else if (z == 16 && nn >= 1) {
      if (count_neighbours(a, 1) > 0) pref(a) = sp(0.6);
    }
  }

  bool printed = false;
  for (int a = 1; a <= n; ++a) {
    if (pref(a) != 0.0 || zof(a) == 15) {
      fio::fwrite(u, "(3x,a4,1x,f5.2)", at.label(a), pref(a));
      printed = true;
    }
  }
  if (!printed) {
    fio::lwrite(u, "   All prefactors set to 0");
    fio::lwrite(u, "   No first shell correction factor will be computed");
  }
  fio::write_record(u, "");
}

void COVRAD2(int n, const double* radii) {
  for (int a = 1; a <= n; ++a) lewsrch.wrad(a) = radii[a - 1];
}
