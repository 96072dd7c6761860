// LMP2 delocalization entries of a path search.
#include "main/geometry/tsdeloc.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/geometry/geom.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"

namespace {

// Changed-bond partners kept per atom.
constexpr int kPartners = 12;
// lmpdel: entries and the atoms of one row (bond atoms first, then the space).
constexpr int kDelocEntries = 50;
constexpr int kRowAtoms = plimit::npa;

constexpr std::string_view kListFull =
    " Warning: LMP2 delocalization list full; further bonds or atoms left out";

// The full-list line, once per routine call.
class FullNote {
 public:
  void note() {
    if (done_) return;
    done_ = true;
    fio::fwrite(iout.iout, "(a)", kListFull);
  }

 private:
  bool done_ = false;
};

std::int32_t& at(std::int32_t* m, int ld, int i, int j) { return m[std::ptrdiff_t(j - 1) * ld + (i - 1)]; }

// A bond partner: main-group atoms other than hydrogen, the alkali metals and
// the noble gases, and the metals of the d and f blocks.
bool qualifies(int a) {
  const int z = atomtab.iatno(a);
  if (z < 0 || z > 103) return false;
  const int c = elemtab.icolumn(z);
  return c > 1 && c != 8;
}

// The entries of TSDELOC with the 50-entry and 200-atom limits.
class Entries {
 public:
  Entries(int& nd, TsDelocList& e) : nd_(nd), e_(e) {}

  // A new entry with the pair (a, b) and the atoms a, b; 0 when full.
  int add(int a, int b) {
    if (nd_ >= kTsEntries) {
      full_.note();
      return 0;
    }
    const int k = ++nd_;
    e_.ipair(1, k) = a;
    e_.ipair(2, k) = b;
    e_.nat(k) = 0;
    append(k, a);
    append(k, b);
    return k;
  }

  // Appends atom c to entry k unless it holds c already (the first
  // occurrence of every atom is kept, in order).
  void append(int k, int c) {
    const int n = e_.nat(k);
    for (int l = 1; l <= n; ++l)
      if (e_.list(l, k) == c) return;
    if (n >= plimit::npa) {
      full_.note();
      return;
    }
    e_.list(n + 1, k) = c;
    e_.nat(k) = n + 1;
  }

 private:
  int& nd_;
  TsDelocList& e_;
  FullNote full_;
};

}  // namespace

void ZTSDELOC() {
  const int n = molsize.natom;
  const std::int64_t size = std::int64_t(n) * n;
  int o1 = 0, o2 = 0, o3 = 0;
  FMALLOC("ibond1", 1, size, o1);
  FMALLOC("ibond2", 1, size, o2);
  FMALLOC("ibond3", 1, size, o3);
  TsDelocList entries{};
  int nd = 0;
  TSDELOC(nd, wkarr.ints(o1), wkarr.ints(o2), wkarr.ints(o3), n, entries);
  MERGEDELOC(nd, entries);
  FFREE(o3);
  FFREE(o2);
  FFREE(o1);
}

void TSDELOC(int& nd, std::int32_t* ibond1, std::int32_t* ibond2, std::int32_t* ibond3, int natom,
             TsDelocList& e) {
  const int u = iout.iout;
  nd = 0;
  const bool has2 = geo23.natom2 > 0;
  const bool has3 = geo23.natom3 > 0;
  if (!has2 && !has3) return;
  if (kwopts.iopt(302) == 302) {
    fio::lwrite(u, "Turn of TS delocalization");
    return;
  }

  // Partners of every atom whose bonds differ between two geometries.
  FArray<std::int32_t, kPartners, plimit::npa> ilist{};
  FArray<std::int32_t, plimit::npa> nlist{};
  const int ld = natom;

  UNITVEC1(atomtab.xyz);
  COVBONDS(ibond1, ld);
  if (has2) {
    UNITVEC1(geo23.xyz2);
    COVBONDS(ibond2, ld);
    BONDIFF(ibond1, ld, ibond2, ilist.data(), kPartners, nlist.data());
  }
  if (has3) {
    UNITVEC1(geo23.xyz3);
    COVBONDS(ibond3, ld);
    BONDIFF(ibond1, ld, ibond3, ilist.data(), kPartners, nlist.data());
    if (has2) BONDIFF(ibond2, ld, ibond3, ilist.data(), kPartners, nlist.data());
  }

  // ibond1: the bonds of every geometry; ibond2 marks the pairs with an entry.
  if (has2) BONDUN(ibond1, ld, ibond2);
  if (has3) BONDUN(ibond1, ld, ibond3);
  for (int j = 1; j <= natom; ++j)
    for (int i = 1; i <= natom; ++i) at(ibond2, ld, i, j) = 0;

  auto partners = [&](int a) { return std::min(int(nlist(a)), kPartners); };
  Entries list(nd, e);

  // Bonds next to a change: every bond between partner atoms either of
  // which has changed bonds.
  for (int i = 2; i <= natom; ++i) {
    for (int j = 1; j <= i - 1; ++j) {
      if (!qualifies(i) || !qualifies(j) || at(ibond1, ld, i, j) != 1) continue;
      if (partners(i) == 0 && partners(j) == 0) continue;
      const int k = list.add(i, j);
      if (k == 0) continue;
      for (int l = 1; l <= partners(i); ++l) list.append(k, ilist(l, i));
      for (int l = 1; l <= partners(j); ++l) list.append(k, ilist(l, j));
      at(ibond2, ld, i, j) = 1;
      at(ibond2, ld, j, i) = 1;
    }
  }
  const int nd0 = nd;

  // The changed bonds themselves, each seen once from its higher atom.
  for (int a = 1; a <= natom; ++a) {
    for (int l = 1; l <= partners(a); ++l) {
      const int b = ilist(l, a);
      if (b > a) continue;
      int k = 0;
      if (at(ibond2, ld, a, b) == 0) {
        k = list.add(a, b);
        if (k == 0) continue;
      } else {
        for (int s = 1; s <= nd0 && k == 0; ++s) {
          const int p = e.ipair(1, s), q = e.ipair(2, s);
          if ((p == a && q == b) || (p == b && q == a)) k = s;
        }
        if (k == 0) DIE("inconsistent bond lists in tsdeloc");
      }
      for (int m = 1; m <= partners(a); ++m) list.append(k, ilist(m, a));
      for (int m = 1; m <= partners(b); ++m) list.append(k, ilist(m, b));
      for (int s = 1; s <= nd0; ++s) {
        const int p = e.ipair(1, s), q = e.ipair(2, s);
        if (a == p || b == p) list.append(k, q);
        if (a == q || b == q) list.append(k, p);
      }
    }
  }

  if (kwopts.ip(70) >= 2) {
    fio::fwrite(u, "(1x)");
    fio::fwrite(u, "(1x,a)", "LMP2 Delocalization for TS Search");
    fio::fwrite(u, "(1x,a,i5)", " number of delocalized bonds:", nd);
    fio::fwrite(u, "(1x,a)", "  ia  ja   ndeloc atoms...........");
    for (int k = 1; k <= nd; ++k) {
      const int n = e.nat(k);
      const std::vector<std::int32_t> atoms(&e.list(1, k), &e.list(1, k) + n);
      // Format reversion continues a long list in the same fields.
      fio::fwrite(u, "(1x,2i4,2x,i4,2x,30i4)", e.ipair(1, k), e.ipair(2, k), n, atoms);
    }
    fio::fwrite(u, "(1x)");
  }

  // The distance tables describe the current geometry again.
  UNITVEC();
}

void MERGEDELOC(int nd, const TsDelocList& e) {
  FullNote full;
  for (int k = 1; k <= nd; ++k) {
    const int a = e.ipair(1, k), b = e.ipair(2, k);
    const int nat = std::min(int(e.nat(k)), kRowAtoms);
    const int nentry = std::clamp(int(lmpdel.ndeloc), 0, kDelocEntries);
    int m = 0;
    for (int d = 1; d <= nentry; ++d) {
      const int p = lmpdel.ideloc(1, d), q = lmpdel.ideloc(2, d);
      if ((p == a && q == b) || (p == b && q == a)) m = d;
    }
    if (m == 0) {
      if (lmpdel.ndeloc >= kDelocEntries) {
        full.note();
        continue;
      }
      lmpdel.idelocv = 1;
      m = ++lmpdel.ndeloc;
      lmpdel.ideloc(1, m) = a;
      lmpdel.ideloc(2, m) = b;
      lmpdel.ndelat(m) = 0;
    }
    // The atoms the entry does not hold yet, in order; a new entry's list
    // begins with its pair, so its row is that list.
    int n = std::clamp(int(lmpdel.ndelat(m)), 0, kRowAtoms - 2) + 2;
    for (int l = 1; l <= nat; ++l) {
      const int c = e.list(l, k);
      const std::int32_t* row = &lmpdel.ideloc(1, m);
      if (std::find(row, row + n, c) != row + n) continue;
      if (n >= kRowAtoms) {
        full.note();
        break;
      }
      lmpdel.ideloc(++n, m) = c;
    }
    lmpdel.ndelat(m) = n - 2;
  }
}
