// pKa classes of the titrated group and its functional group.
//
// PKRAD marks the heavy atom of the pKa site, its hydrogens and the nearby
// electronegative atoms with a pKa class (pkacls.ivnew, by atom-table
// number), from which the radii section of the Lewis data file picks each
// atom's radius. FUNGI names the functional group of the site from the
// neighbour tables of the last Lewis search and the aromatic ring table.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/geometry/geom.hpp"
#include "main/geometry/pka.hpp"
#include "main/runtime/memory.hpp"
#include "main/wavefn/lewis.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kNotGiven = 999;  // formal charge the input did not give
constexpr int kMaxPrune = 500;  // sweeps of the ring test

// Element (i, j) of an n x n bond matrix.
inline bool bonded(const std::int32_t* ibond, int n, int i, int j) {
  return ibond[std::ptrdiff_t(j - 1) * n + (i - 1)] == 1;
}

int zof(int i) { return atomtab.iatno(i); }
bool electroneg(int z) { return z == 8 || z == 9 || z == 17; }  // O, F, Cl

// True when atom j lies in a ring of the bond matrix: the atoms left after
// repeatedly removing every atom with at most one bond to the atoms still
// present (dummy atoms removed from the start) lie on rings or between them.
bool in_ring(const std::int32_t* ibond, int n, int j) {
  std::vector<char> alive(std::size_t(n) + 1, 0);
  for (int i = 1; i <= n; ++i) alive[std::size_t(i)] = zof(i) != 0;
  std::vector<int> cnt(std::size_t(n) + 1, 0);
  for (int sweep = 1; sweep <= kMaxPrune; ++sweep) {
    for (int i = 1; i <= n; ++i) {
      cnt[std::size_t(i)] = 0;
      if (!alive[std::size_t(i)]) continue;
      for (int k = 1; k <= n; ++k)
        if (k != i && alive[std::size_t(k)] && bonded(ibond, n, i, k)) ++cnt[std::size_t(i)];
    }
    bool removed = false;
    for (int i = 1; i <= n; ++i)
      if (alive[std::size_t(i)] && cnt[std::size_t(i)] <= 1) {
        alive[std::size_t(i)] = 0;
        removed = true;
      }
    if (!removed) break;
  }
  return alive[std::size_t(j)] != 0;
}

// The neighbour entries of an atom-table atom in the tables of the last
// Lewis search: the renumbered atom (0 when the atom took no part) and the
// atom-table numbers of its partners.
struct Entries {
  int a = 0;
  std::vector<int> partner;
};

int renumbered(int itab) {
  for (int a = 1; a <= lewjob.at.n; ++a)
    if (lewjob.at.itab(a) == itab) return a;
  return 0;
}

Entries entries_of(int itab) {
  Entries e;
  e.a = renumbered(itab);
  if (e.a == 0) return e;
  const int n = lewsrch.n;
  const int m = lewsrch.nnbr(e.a) < lewlim::kMaxNbr ? lewsrch.nnbr(e.a) : lewlim::kMaxNbr;
  for (int k = 1; k <= m; ++k) {
    const int p = lew_partner(lewsrch.nbr(e.a, k), n);
    if (p >= 1 && p <= lewjob.at.n) e.partner.push_back(lewjob.at.itab(p));
  }
  return e;
}

int nentries(int itab) { return int(entries_of(itab).partner.size()); }

// True when a ring slot of the renumbered atom a holds an aromatic ring.
bool aromatic_slot(int a) {
  if (a == 0) return false;
  for (int r = 1; r <= lewlim::kSlots; ++r)
    if (lewtyp.rarom(a, r) == 1) return true;
  return false;
}

// Rings of the ring table whose members are stored, and their member count.
int stored_rings() { return ringtab.nring < lewlim::kRingRows ? ringtab.nring : lewlim::kRingRows; }
int members(int r) {
  const int s = ringtab.ringsz(r);
  return s < plimit::npa ? s : plimit::npa;
}
bool ring_has(int r, int itab) {
  for (int m = 1; m <= members(r); ++m)
    if (ringtab.ringat(r, m) == itab) return true;
  return false;
}

// Number of partners of the entries e with atomic number z; last the last
// one found.
int count_z(const std::vector<int>& e, int z, int& last) {
  int c = 0;
  for (int p : e)
    if (zof(p) == z) {
      ++c;
      last = p;
    }
  return c;
}

// True when atom c has an oxygen partner other than skip with one entry.
bool terminal_oxygen(int c, int skip) {
  for (int p : entries_of(c).partner)
    if (p != skip && zof(p) == 8 && nentries(p) == 1) return true;
  return false;
}

// The group text of the site, "" when it fits none.
std::string_view group_of(int site) {
  const int zs = zof(site);
  const std::vector<int> e = entries_of(site).partner;
  const int nnb = int(e.size());
  int c = 0, s = 0, idum = 0;
  const int nh = count_z(e, 1, idum);
  const int nc = count_z(e, 6, c);
  const int ns = count_z(e, 16, s);
  bool arc = false;
  for (int p : e)
    if (zof(p) == 6 && aromatic_slot(renumbered(p))) arc = true;

  if (zs == 8 || zs == 16) {
    // Hydroxamic acid: the site oxygen on a nitrogen that carries one
    // hydrogen and a carbon with a terminal oxygen.
    if (nnb == 2 && nh == 1 && zs == 8) {
      for (int q : e) {
        if (zof(q) != 7) continue;
        const std::vector<int> qe = entries_of(q).partner;
        if (qe.size() != 3) continue;
        int cq = 0;
        const int nhq = count_z(qe, 1, idum);
        if (nhq == 1 && count_z(qe, 6, cq) > 0 && terminal_oxygen(cq, 0)) return "6 : hydroxamic acid";
      }
    }
    if (arc && nh == 1 && nc == 1) return zs == 8 ? "2 : phenol" : "5 : thiophenol";
    if (nh == 1 && ns == 1 && zs == 8) {
      int m = 1;
      for (int p : entries_of(s).partner)
        if (p != site && zof(p) == 8 && nentries(p) == 1) ++m;
      if (m == 3) return "7 : sulfonic acid";
      if (m == 2) return "8 : sulfinic acid";
    }
    if (!arc && nh == 1 && nc == 1) {
      if (terminal_oxygen(c, site)) return zs == 8 ? "3 : carboxylic acid" : "0 : S-carb-acid";
      return zs == 8 ? "1 : alcohol" : "4 : thiol";
    }
    return "";
  }
  if (zs != 7) return "";

  for (int r = 1; r <= stored_rings(); ++r)
    if (ring_has(r, site)) return "26 : Nitrogen heterocycle";
  if (nnb == 4) {
    switch (nh) {
      case 4: return "20 : ammonia";
      case 3: {
        int h = 0;
        HETAMINE(site, h);
        if (h == 0) return "21 : primary amine";
        if (h == 1) return "24 : analine";
        return "27 : primary amine on heterocycle";
      }
      case 2: return "22 : secondary amine";
      case 1: return "23 : tertiary amine";
      default: return "";
    }
  }
  if (nnb == 3 && nh == 2) return "25 : imine";
  return "";
}

}  // namespace

void ZPKRAD() {
  const int n = molsize.natom;
  int ioff = 0;
  FMALLOC("ibond p2", 1, std::int64_t(n) * n, ioff);
  PKRAD(wkarr.ints(ioff));
  FFREE(ioff);
}

void PKRAD(std::int32_t* ibond) {
  const int n = molsize.natom;
  for (int i = 1; i <= plimit::npa; ++i) pkacls.ivnew(i) = 0;
  COVBONDS(ibond, n);
  int site = 0;
  FINDBASIC(ibond, site);
  const int q = atinfo.iformal(site) == kNotGiven ? 0 : atinfo.iformal(site);
  const int nohp = pkaflg.ipkanohp;
  FArray<std::int32_t, plimit::npa>& ivnew = pkacls.ivnew;

  if ((q < 1 && nohp == -1) || (q < 0 && nohp == 1)) {
    // Acid site: the site unless carbon, and O, F, Cl within two bonds.
    if (zof(site) != 6) ivnew(site) = 2;
    for (int j = 1; j <= n; ++j) {
      if (j == site || !bonded(ibond, n, j, site)) continue;
      if (electroneg(zof(j))) ivnew(j) = 2;
      for (int k = 1; k <= n; ++k)
        if (k != site && k != j && bonded(ibond, n, k, j) && electroneg(zof(k))) ivnew(k) = 2;
    }
    // An oxygen site on one carbon or sulphur: the terminal oxygens of the
    // acid group (class 3 with the site in the deprotonated form).
    if (zof(site) == 8) {
      int ncs = 0, c = 0;
      for (int j = 1; j <= n; ++j)
        if (j != site && bonded(ibond, n, j, site) && (zof(j) == 6 || zof(j) == 16)) {
          ++ncs;
          c = j;
        }
      if (ncs == 1) {
        int no = 0, o0 = 0, o1 = 0;
        for (int j = 1; j <= n; ++j)
          if (j != site && j != c && zof(j) == 8 && bonded(ibond, n, j, c)) {
            ++no;
            o0 = o1;
            o1 = j;
          }
        auto mark_terminal = [&](int o) {
          for (int k = 1; k <= n; ++k)
            if (k != o && k != c && bonded(ibond, n, k, o)) return;
          ivnew(o) = 2;
          if (nohp == 1) ivnew(site) = ivnew(o) = 3;
        };
        const bool sulphur = zof(c) == 16;
        if (no == 1 || (no == 2 && sulphur)) mark_terminal(o1);
        if (no == 2 && sulphur) mark_terminal(o0);
      }
    }
  } else if (nohp == -1 && zof(site) != 6) {
    // Base site: the heavy atom and its hydrogens; the hydrogens of a
    // nitrogen by its heavy neighbours.
    ivnew(site) = 1;
    for (int j = 1; j <= n; ++j)
      if (j != site && zof(j) == 1 && bonded(ibond, n, j, site)) ivnew(j) = 1;
    if (zof(site) == 7) {
      int nheavy = 0;
      bool ring = false;
      for (int j = 1; j <= n; ++j) {
        if (j == site || zof(j) < 2 || !bonded(ibond, n, j, site)) continue;
        ++nheavy;
        if (in_ring(ibond, n, j)) ring = true;
      }
      const int cls = ring ? 6 : (nheavy >= 2 ? 5 : 4);
      for (int j = 1; j <= n; ++j)
        if (j != site && zof(j) == 1 && bonded(ibond, n, j, site)) ivnew(j) = cls;
    }
  }

  if (kwopts.ip(23) > 1)
    for (int i = 1; i <= n; ++i) fio::lwrite(iout.iout, " pkrad ivnew ", i, ivnew(i));
}

void ZFUNGI() {
  const int n = molsize.natom;
  int ioff = 0;
  FMALLOC("ibond fu", 1, std::int64_t(n) * n, ioff);
  FUNGI(wkarr.ints(ioff));
  FFREE(ioff);
}

void FUNGI(std::int32_t* ibond) {
  int ihpk = 0;
  FINDHPK(ihpk);
  COVBONDS(ibond, molsize.natom);
  int site = 0;
  FINDBASIC(ibond, site);
  const std::string_view text = group_of(site);
  if (!text.empty()) fio::fwrite(iout.iout, "(a,a)", "  pKa functional group type ", text);
}

void HETAMINE(int isite, int& h) {
  for (int p : entries_of(isite).partner) {
    if (zof(p) <= 1) continue;
    for (int r = 1; r <= stored_rings(); ++r) {
      if (!ring_has(r, p)) continue;
      if (h == 0) h = 1;
      for (int m = 1; m <= members(r); ++m)
        if (zof(ringtab.ringat(r, m)) != 6) h = 2;
    }
  }
}
