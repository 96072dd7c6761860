// GVB pairs from the Lewis structure and LMP2 spaces of aromatic rings.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/numerics/geomval.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/wavefn/lewis.hpp"
#include "main/win32/fio.hpp"

namespace {

// Pairs the CI-coefficient table holds (the &gvb reader's limit).
constexpr int kMaxPairs = plimit::nomx / 2;
// Delocalization entries and the atoms of one row (bond atoms first).
constexpr int kMaxEntries = 50;
constexpr int kRowAtoms = plimit::npa;
constexpr int kMaxSpace = kRowAtoms - 2;
// Rings whose members are stored.
constexpr int kRingRows = 50;

constexpr std::string_view kListFull =
    " Warning: LMP2 delocalization list full; further bonds or atoms left out";

[[noreturn]] void bad_scratch() {
  GIVEUP();
  fio::lwrite(iout.iout, " Error while reading internal io lewis file");
  SPLAT();
}

bool starts(std::string_view tag, std::string_view head) { return tag.substr(0, head.size()) == head; }

// Appends one GVB pair; a pair beyond the coefficient table ends the run as
// the &gvb reader does.
void add_pair(int a, int b, int type) {
  const int p = paircnt.npair + 1;
  if (p > kMaxPairs) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a,i5)", " too many gvb pairs: ", p);
    fio::fwrite(iout.iout, "(a,i5)", " current limit (nomx/2) is: ", kMaxPairs);
    SPLAT();
  }
  paircnt.npair = p;
  gvbpair.igvb1(p) = a;
  gvbpair.igvb2(p) = b;
  gvbpair.igvb3(p) = type;
}

bool atom_ok(int a) { return a >= 1 && a <= molsize.natom; }

// Whether the bond a-b of the given order gives pairs under igvball.
bool bond_selected(int a, int b, int order) {
  const int mode = methflg.igvball;
  if (mode == 1) return true;
  const int za = atomtab.iatno(a), zb = atomtab.iatno(b);
  int ihet = 0;
  if (mode == 2) {
    ISHETERO(za, zb, ihet);
  } else if (mode >= 3) {
    GMPHETERO(za, zb, order, ihet);
  }
  return ihet == 1;
}

// The delocalization list, with the full-list line written once per call.
class DelocList {
 public:
  int entries() const { return std::clamp(int(lmpdel.ndeloc), 0, kMaxEntries); }

  // The last entry whose bond is a-b in either order, 0 when none.
  int find(int a, int b) const {
    int found = 0;
    for (int e = 1; e <= entries(); ++e) {
      const int p = lmpdel.ideloc(1, e), q = lmpdel.ideloc(2, e);
      if ((p == a && q == b) || (p == b && q == a)) found = e;
    }
    return found;
  }

  // A new entry with the bond a-b and an empty space; 0 when the list is full.
  int add(int a, int b) {
    if (lmpdel.ndeloc >= kMaxEntries) {
      full();
      return 0;
    }
    const int e = ++lmpdel.ndeloc;
    lmpdel.ideloc(1, e) = a;
    lmpdel.ideloc(2, e) = b;
    lmpdel.ndelat(e) = 0;
    return e;
  }

  // Appends atom c to the space of entry e unless the entry holds it (as a
  // bond atom or in its space).
  void append(int e, int c) {
    const int n = std::clamp(int(lmpdel.ndelat(e)), 0, kMaxSpace);
    for (int k = 1; k <= n + 2; ++k)
      if (lmpdel.ideloc(k, e) == c) return;
    if (n >= kMaxSpace) {
      full();
      return;
    }
    lmpdel.ideloc(n + 3, e) = c;
    lmpdel.ndelat(e) = n + 1;
  }

  // Appends c to the space of a new entry unless its space holds it already.
  void append_new(int e, int c) {
    const int n = lmpdel.ndelat(e);
    for (int k = 3; k <= n + 2; ++k)
      if (lmpdel.ideloc(k, e) == c) return;
    lmpdel.ideloc(n + 3, e) = c;
    lmpdel.ndelat(e) = n + 1;
  }

 private:
  void full() {
    if (warned_) return;
    warned_ = true;
    fio::fwrite(iout.iout, "(a)", kListFull);
  }
  bool warned_ = false;
};

}  // namespace

void GVBLEWD() {
  const int u = iout.iout;
  if (paircnt.npair > 0) {
    fio::lwrite(u, " --------  WARNING -------- ");
    fio::lwrite(u, " ----- $gvb section ignored ");
    fio::lwrite(u, " ----- Obtained GVB pairs from Lewis structure");
  }
  paircnt.npair = 0;
  int nbond = 0, nlone = 0;

  const int sel = methflg.igvbsel;
  if (methflg.igvball == 0 || sel == 0) {
    fio::lwrite(u, " --------  WARNING -------- ");
    fio::lwrite(u, " ----- No GVB pairs to be selected from ");
    fio::lwrite(u, " ----- Lewis structures even if lewstr>0 ???");
    fio::lwrite(u);
    return;
  }

  // The scratch file of the search: a "structure " record, its bond and atom
  // records and "next      " per structure, "end       " after the last.
  const int lun = punit::iolewscr;
  if (fio::is_open(lun)) fio::rewind(lun);
  const int want = methflg.lewstr;
  int nstruct = 0;
  while (true) {
    FixedStr<10> tag;
    std::int32_t i1 = 0, i2 = 0, i3 = 0;
    int ios = 0;
    fio::read(lun, "(a10,i5,13x,i5,13x,i5)", fio::Targets(tag, i1, i2, i3), &ios);
    if (ios != 0) bad_scratch();
    const std::string_view t = tag.view();
    if (starts(t, "end")) break;
    if (starts(t, "struct")) {
      ++nstruct;
    } else if (starts(t, "atom_a")) {
      if (nstruct != want) continue;
      // Atom-table numbers outside the molecule cannot come from the search.
      if (!atom_ok(i1) || !atom_ok(i2)) bad_scratch();
      if (!bond_selected(i1, i2, i3)) continue;
      if (sel & 1) {
        add_pair(i1, i2, 1);
        ++nbond;
      }
      if (sel & 2) {
        for (int m = 2; m <= i3; ++m) {
          add_pair(i1, i2, m);
          ++nbond;
        }
      }
    } else if (starts(t, "atom  ")) {
      if (nstruct != want || !(sel & 4)) continue;
      if (!atom_ok(i1)) bad_scratch();
      for (int j = 1; j <= i2; ++j) {
        add_pair(i1, i1, 100 + j);
        ++nlone;
      }
    } else if (!starts(t, "next")) {
      bad_scratch();
    }
  }

  fio::lwrite(u);
  fio::lwrite(u, " Number of structures read in: ", nstruct);
  fio::lwrite(u, " Number of GVB pairs obtained from lewis structure: ", paircnt.npair);
  fio::lwrite(u, " Number of GVB bond pairs: ", nbond);
  fio::lwrite(u, " Number of GVB lone pairs: ", nlone);
  fio::lwrite(u);

  if (paircnt.npair == 0) return;
  paircnt.ngvbpr = paircnt.npair;
  if (symflag.isymm > 2) symflag.isymm = 0;
  if (kw89.iconv == 0) {
    kw89.iconv = 3;
  } else if (kw89.iconv == 1) {
    kw89.iconv = 4;
  }
  // The starting pair coefficients 0.9 and -0.1, normalized.
  const double norm = std::sqrt(sp(0.82));
  const double c1 = sp(0.9) / norm;
  const double c2 = sp(-0.1) / norm;
  for (int k = 1; k <= paircnt.npair; ++k) {
    gvbci.cipr(k, 1) = c1;
    gvbci.cipr(k, 2) = c2;
    gvbpair.iwox(k) = 0;
    gvbci.nelpr(k) = 0;
    gvbci.iorbpr(k, 1) = 0;
    gvbci.iorbpr(k, 2) = 0;
  }
}

void RINGLOC() {
  const int u = iout.iout;
  const int ireson = ringtab.ireson;
  fio::lwrite(u, " ");
  fio::lwrite(u, "LMP2 space of aromatic ring bonds");
  fio::lwrite(u, ireson == 1 ? "expanded to next neighbors" : "expanded to full ring delocalization");
  fio::lwrite(u, " ");

  DelocList list;
  // Only the first rings have their members stored.
  const int nring = std::min(int(ringtab.nring), kRingRows);
  for (int r = 1; r <= nring; ++r) {
    const int len = ringtab.ringsz(r);
    if (len < 1 || len > 6) continue;
    auto member = [&](int m) { return int(ringtab.ringat(r, m)); };
    for (int p = 1; p <= len; ++p) {
      const int q = p == len ? 1 : p + 1;
      const int a = member(p), b = member(q);
      int space[6];
      int nspace = 0;
      if (ireson == 1) {
        space[nspace++] = member(p == 1 ? len : p - 1);
        space[nspace++] = member(q == len ? 1 : q + 1);
      } else {
        for (int m = 1; m <= len; ++m) space[nspace++] = member(m);
      }

      const int found = list.find(a, b);
      if (found > 0) {
        for (int k = 0; k < nspace; ++k) list.append(found, space[k]);
      } else {
        const int e = list.add(a, b);
        if (e == 0) continue;
        // Each atom once (the two neighbours of a bond of a three-ring are
        // the same atom).
        for (int k = 0; k < nspace; ++k) list.append_new(e, space[k]);
      }
    }
  }
}
