// Redundant internal coordinates from the bonds, and the Z-matrix helpers.
//
// FINTX turns every bond into a stretch and finds the bends and torsions by
// peeling the molecule from its terminal atoms inwards (GUDANGTOR, GUDTOR1,
// GUDTOR2 are its searches); rings without terminal atoms are opened at their
// least connected atom. CREATEZ invents Z-matrix references for a Cartesian
// geometry, MAKEZ reads a Z-matrix back out of a coordinate list, ANGFRZ
// freezes near-linear bends and drops the torsions over them.
//
// The generator appends with the capacity optlim::kGen: positions above it
// hold the list saved from another geometry of a path search and are never
// written. A full list does not stop the generator: the searches raise nopt
// past the capacity by the entries they could not store, so that the caller
// sees the overflow in the count.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "main/blocks/all.hpp"
#include "main/coords/coords.hpp"
#include "main/coords/coords_text.hpp"
#include "main/coords/optcoords.hpp"
#include "main/input/zmatlook.hpp"
#include "main/input/zmatout.hpp"
#include "main/numerics/geomval.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

constexpr int kList = optlim::kList;
constexpr int kGen = optlim::kGen;
constexpr int kCoords = optlim::kCoords;

bool bonded(const BondMatrix& ibond, int a, int b) { return ibond(a, b) == 1; }

// The linearity tolerance of the generated bends and torsions, radians.
double linear_tol() { return kwopts.opt(73) > 0.0 ? kwopts.opt(73) : 0.25; }

// Entries of the list that lookups may read: the count, but never the
// saved list above the generator's capacity (the count can exceed it).
int visible() { return std::clamp(static_cast<int>(optcnt.nopt), 0, kGen); }

int find_bend(int i, int j, int k) {
  return IDIDANG(optcoord.izty.data(), optcoord.iz.data(), kList, visible(), i, j, k);
}
int find_torsion(int i, int j, int k, int l) {
  return IDIDTOR(optcoord.izty.data(), optcoord.iz.data(), kList, visible(), i, j, k, l);
}

// Runs one adder on the list with the generator's capacity. Far from the
// capacity the adder works in place (it appends at most two entries); within
// two entries of it, on a scratch list of capacity kGen whose new entries are
// copied back, so that the adder's own full-list rules decide and nothing
// lands above kGen.
template <class Add>
void gen_add(Add add) {
  int& n = optcnt.nopt;
  if (n + 2 <= kGen) {
    add(optcoord.izty.data(), optcoord.iz.data(), kList, n);
    return;
  }
  static FArray<std::int32_t, kGen> ty;
  static FArray<std::int32_t, kGen, 4> at;
  int m = n;
  add(ty.data(), at.data(), kGen, m);
  for (int e = n + 1; e <= m; ++e) {
    optcoord.izty(e) = ty(e);
    for (int c = 1; c <= 4; ++c) optcoord.iz(e, c) = at(e, c);
  }
  n = m;
}

void add_bond(int i, int j, int& ierr) {
  gen_add([&](std::int32_t* ty, std::int32_t* at, int mx, int& n) { ADDBON(ty, at, mx, n, i, j, ierr); });
}
void add_bend(int i, int j, int k, double tol, int& ierr) {
  gen_add([&](std::int32_t* ty, std::int32_t* at, int mx, int& n) { ADDANG(ty, at, mx, n, i, j, k, tol, ierr); });
}
void add_torsion(int i, int j, int k, int l, double tol, int& ierr) {
  gen_add(
      [&](std::int32_t* ty, std::int32_t* at, int mx, int& n) { ADDTOR(ty, at, mx, n, i, j, k, l, tol, ierr); });
}

// Takes the last count entries off the list again.
void drop(int count) {
  for (int k = 0; k < count; ++k) {
    const int e = optcnt.nopt;
    if (e >= 1 && e <= kGen) {
      optcoord.izty(e) = 0;
      for (int c = 1; c <= 4; ++c) optcoord.iz(e, c) = 0;
    }
    --optcnt.nopt;
  }
}

// A bend that found no room: the count goes past the capacity by the
// entries the bend needed (two for a linear-bend pair, ierr 1; one for a
// plain bend, ierr 2).
void overflow(int ierr) { optcnt.nopt += ierr == 1 ? 2 : 1; }

bool full(int ierr) { return ierr == 1 || ierr == 2; }

// Whether atom a may serve as third or fourth atom under selector msel for
// the terminal atom it: 1 not terminal, -1 terminal and not above it, 0 any
// atom not finished.
bool selected(const AtomMarks& mark, int a, int msel, int it) {
  if (mark(a) < 0) return false;
  if (msel == 1) return mark(a) != 1;
  if (msel == -1) return mark(a) == 1 && a <= it;
  return true;
}

// The atom choice of GUDTOR1/GUDTOR2: not finished, not terminal when msel 1.
bool usable(const AtomMarks& mark, int a, int msel) { return mark(a) >= 0 && (msel != 1 || mark(a) != 1); }

using coordtext::joined;
using coordtext::label;

void print_list(const char* title) {
  const int u = iout.iout;
  fio::fwrite(u, "(a,i5)", title, optcnt.nopt);
  fio::fwrite(u, "(a)", " coord  type atom1 atom2 atom3 atom4");
  for (int e = 1; e <= visible(); ++e)
    fio::fwrite(u, "(6i6)", e, optcoord.izty(e), optcoord.iz(e, 1), optcoord.iz(e, 2), optcoord.iz(e, 3),
                optcoord.iz(e, 4));
}

// |cos| of the bend with vertex j between i and k, from the unit vectors of
// the distance tables.
double abs_cos(int i, int j, int k) {
  const double c = distmat.unitx(j, i) * distmat.unitx(j, k) + distmat.unity(j, i) * distmat.unity(j, k) +
                   distmat.unitz(j, i) * distmat.unitz(j, k);
  return std::abs(c);
}

}  // namespace

// ---------------------------------------------------------------------------

void FINTX(const BondMatrix& ibond) {
  const int u = iout.iout;
  const int natom = molsize.natom;
  const bool trace = kwopts.ip(70) >= 4;
  if (trace) fio::fwrite(u, "(a)", "FINTX");
  const int nstart = optcnt.nopt;
  const double tol = linear_tol();

  // Every bond between real atoms is a stretch.
  for (int j = 2; j <= natom; ++j)
    for (int i = 1; i < j; ++i) {
      if (atomtab.iatnuc(i) == 0 || atomtab.iatnuc(j) == 0 || !bonded(ibond, i, j)) continue;
      int ierr = 0;
      add_bond(j, i, ierr);
    }

  if (linflag.ilinear == 1) {
    if (trace) fio::fwrite(u, "(a)", "** linear system - no bends or torsions **");
  } else {
    AtomMarks mark;
    for (int a = 1; a <= natom; ++a) mark(a) = atomtab.iatnuc(a) == 0 ? -1 : 0;

    // The selector pairs (third atom, fourth atom) tried for a terminal atom.
    struct Pair {
      int ma, mb;
    };
    static constexpr Pair kSeq1[] = {{-1, -1}, {-1, 1}, {1, 1}, {1, 0}, {0, 0}};
    static constexpr Pair kSeq0[] = {{1, -1}, {1, 1}, {1, 0}, {0, 0}};
    static constexpr Pair kSeqOther[] = {{1, 1}, {1, 0}, {0, 0}};
    const int choice = kwopts.iopt(75);
    const Pair* seq = choice == 1 ? kSeq1 : (choice == 0 || choice == 2 ? kSeq0 : kSeqOther);
    const int nseq = choice == 1 ? 5 : (choice == 0 || choice == 2 ? 4 : 3);

    // Each pass finishes at least one atom, so the peeling ends.
    for (;;) {
      for (int a = 1; a <= natom; ++a) {
        if (mark(a) < 0) continue;
        int nb = 0;
        for (int b = 1; b <= natom; ++b)
          if (b != a && mark(b) >= 0 && bonded(ibond, a, b)) ++nb;
        mark(a) = nb;
      }
      int nterm = 0, nfini = 0;
      for (int a = 1; a <= natom; ++a) {
        if (mark(a) == 1) ++nterm;
        if (mark(a) == -1) ++nfini;
      }
      if (trace) fio::fwrite(u, "(a,2i5)", "nterm,nfini:", nterm, nfini);
      if (nfini >= natom) break;

      bool ring = false;
      if (nterm == 0) {
        // No terminal atom: open a ring at its least connected atom.
        int c = 0, least = 1000000;
        for (int a = 1; a <= natom; ++a)
          if (mark(a) >= 2 && mark(a) < least) {
            least = mark(a);
            c = a;
          }
        if (c == 0) break;
        for (int a = 1; a <= natom; ++a) {
          if (a == c || mark(a) < 0 || !bonded(ibond, a, c)) continue;
          for (int b = a + 1; b <= natom; ++b) {
            if (b == c || mark(b) < 0 || !bonded(ibond, b, c)) continue;
            int ierr = 0;
            add_bend(a, c, b, tol, ierr);
            if (ierr != 0) continue;
            GUDTOR1(ibond, mark, 1, a, c, b, 0, tol, ierr);
            GUDTOR2(ibond, mark, 1, a, c, b, 0, tol, ierr);
          }
        }
        mark(c) = 1;
        ring = true;
      }

      for (int t = 1; t <= natom; ++t) {
        if (mark(t) != 1) continue;
        for (int nb = 1; nb <= natom; ++nb) {
          if (nb == t || mark(nb) < 0 || mark(nb) == 1 || !bonded(ibond, t, nb)) continue;
          bool done = false;
          for (int p = 0; p < nseq; ++p) {
            int ierr = 0;
            GUDANGTOR(ibond, mark, t, nb, seq[p].ma, seq[p].mb, tol, ierr);
            if (p == nseq - 1 || ierr > 0) continue;
            // Found: a ring centre goes on with its next neighbour, any
            // other terminal atom is done.
            done = !ring;
            break;
          }
          if (done) break;
        }
      }

      for (int a = 1; a <= natom; ++a)
        if (mark(a) == 1) mark(a) = -1;
    }
  }

  for (int e = nstart + 1; e <= std::min(static_cast<int>(optcnt.nopt), kCoords); ++e)
    optcoord.izf(e) = optcoord.izv(e) = optcoord.izr(e) = 0;

  if (kwopts.ip(70) >= 3) print_list(" fintx ");
}

void GUDANGTOR(const BondMatrix& ibond, const AtomMarks& mark, int it, int iu, int ma, int mb, double tol,
               int& ierr) {
  const int natom = molsize.natom;
  int fallback = 0;              // first possible bend partner
  int klin = 0;                  // bend partner that gave a linear-bend pair
  int kch = 0, lch = 0;          // a chain it-iu-kch-lch whose bend at kch is near-linear
  bool linear = false;

  for (int k = 1; k <= natom; ++k) {
    if (!selected(mark, k, ma, it) || k == it || k == iu) continue;
    if (!bonded(ibond, iu, k) || find_bend(it, iu, k) != 0) continue;
    if (fallback == 0) fallback = k;
    for (int l = 1; l <= natom; ++l) {
      if (!selected(mark, l, mb, it) || l == k || l == it || l == iu) continue;
      if (mb == -1) {
        if (!bonded(ibond, iu, l)) continue;
      } else if (ma == 1) {
        if (!bonded(ibond, k, l)) continue;
      }
      if (find_torsion(it, iu, k, l) != 0) continue;
      int iang = 0;
      add_bend(it, iu, k, tol, iang);
      if (full(iang)) {
        overflow(iang);
        ierr = iang;
        return;
      }
      if (iang == -1) {
        drop(2);
        linear = true;
        klin = k;
        continue;
      }
      int itor = 0;
      add_torsion(it, iu, k, l, tol, itor);
      if (itor == 0 || itor == 1) {
        ierr = itor;
        return;
      }
      drop(1);  // the torsion over iu-k-l is ill-defined: no bend alone
      if (!linear) {
        kch = k;
        lch = l;
      }
    }
  }

  if (ma == -1 || mb == -1) {
    ierr = 3;
    return;
  }
  if (linear) {
    // Keep the linear-bend pair this time.
    add_bend(it, iu, klin, tol, ierr);
    if (full(ierr)) overflow(ierr);
    return;
  }

  int partner = fallback;
  if (!(fallback != 0 && ma == 0 && mb == 0 && kch == 0)) {
    if (kch == 0) {
      ierr = 3;
      return;
    }
    // Extend the near-linear chain: bends it-iu-l through the linear
    // segment and torsions about them. A chain visits each atom at most
    // once, which bounds the walk also for degenerate geometries.
    partner = kch;
    int k = kch, l = lch;
    for (int step = 0; step < natom; ++step) {
      int mnext = 0;
      for (int m = 1; m <= natom; ++m) {
        if (mark(m) < 0 || (mb == 1 && mark(m) == 1)) continue;
        if (m == l || m == k || m == it || m == iu || !bonded(ibond, l, m)) continue;
        if (find_torsion(it, iu, l, m) != 0) continue;
        int iang = 0;
        add_bend(it, iu, l, tol, iang);
        if (full(iang)) {
          overflow(iang);
          ierr = iang;
          return;
        }
        if (iang == -1) {
          drop(2);  // both halves of a linear-bend pair come off again
          continue;
        }
        int itor = 0;
        add_torsion(it, iu, l, m, tol, itor);
        if (itor == 0 || itor == 1) {
          ierr = itor;
          return;
        }
        drop(1);
        mnext = m;
      }
      if (mnext == 0) break;
      k = l;
      l = mnext;
    }
  }

  ierr = 3;
  if (ma == 0 && mb == 0 && partner != 0 && find_bend(it, iu, partner) == 0) {
    // A bend without torsion.
    add_bend(it, iu, partner, tol, ierr);
    if (full(ierr)) overflow(ierr);
  }
}

namespace {

// ierr of GUDTOR1/GUDTOR2: 0 when a torsion was added, else the code of the
// last refused one (1 full, 2 ill-defined), 3 when none was tried.
void note(int code, int& ierr) {
  if (ierr != 0) ierr = code;
}

}  // namespace

namespace {

// The torsions across the bend ia-ic-ib at its end atom `end` (ib or ia):
// for each neighbour e of end, the torsion over end-e; when that fails (a
// full list, or end near-linear) the torsions over e-i, or over end-i to
// another neighbour i of end. tor(p, q, code) makes the torsion whose
// outer bond at this end is p-q.
template <class Tor>
void torsions_across(const BondMatrix& ibond, const AtomMarks& mark, int iall, int end, int ia, int ic, int ib,
                     int msel, int& ierr, Tor tor) {
  const int natom = molsize.natom;
  ierr = 3;
  for (int e = 1; e <= natom; ++e) {
    if (!usable(mark, e, msel) || e == ib || e == ia || e == ic || !bonded(ibond, end, e)) continue;
    int code = 0;
    tor(end, e, code);
    note(code, ierr);
    if (code == 0) {
      if (iall == 0) return;
      continue;
    }
    for (int i = 1; i <= natom; ++i) {
      if (!usable(mark, i, msel) || i == e || i == ib || i == ia || i == ic) continue;
      if (bonded(ibond, e, i))
        tor(e, i, code);
      else if (bonded(ibond, end, i))
        tor(end, i, code);
      else
        continue;
      note(code, ierr);
      if (code == 0 && iall == 0) return;
    }
  }
}

}  // namespace

void GUDTOR1(const BondMatrix& ibond, const AtomMarks& mark, int iall, int ia, int ic, int ib, int msel,
             double tol, int& ierr) {
  torsions_across(ibond, mark, iall, ib, ia, ic, ib, msel, ierr,
                  [&](int p, int q, int& code) { add_torsion(ia, ic, p, q, tol, code); });
}

void GUDTOR2(const BondMatrix& ibond, const AtomMarks& mark, int iall, int ia, int ic, int ib, int msel,
             double tol, int& ierr) {
  torsions_across(ibond, mark, iall, ia, ia, ic, ib, msel, ierr,
                  [&](int p, int q, int& code) { add_torsion(q, p, ic, ib, tol, code); });
}

// ---------------------------------------------------------------------------

void CREATEZ() {
  const int natom = std::min(static_cast<int>(molsize.natom), static_cast<int>(plimit::npa));
  // The geometry the tables describe (in the orientation of the input, before
  // the orientation code), taken before the tables are rewritten.
  XyzTable pos{};
  GETXYZ(natom, zmatdef, zvalue.r.data(), zvalue.theta.data(), zvalue.phi.data(), pos);
  const auto dist = [&](int a, int b) {
    double s = 0.0;
    for (int c = 1; c <= 3; ++c) s += (pos(a, c) - pos(b, c)) * (pos(a, c) - pos(b, c));
    return std::sqrt(s);
  };
  // The earlier atom (below i, not a or b) nearest to atom c; ties to the
  // lower number. With noncollinear, only atoms off the line of a and b.
  const double tol = linear_tol();
  const auto nearest = [&](int i, int c, int a, int b, bool noncollinear) {
    int best = 0;
    double dmin = 0.0;
    for (int j = 1; j < i; ++j) {
      if (j == a || j == b || j == c) continue;
      if (noncollinear) {
        double th = 0.0;
        const double ab = dist(a, b), aj = dist(a, j), bj = dist(b, j);
        // The angle at a between b and j, from the three distances.
        double cs = (ab * ab + aj * aj - bj * bj) / (2.0 * ab * aj);
        cs = std::clamp(cs, -1.0, 1.0);
        th = ab > 0.0 && aj > 0.0 ? std::acos(cs) : 0.0;
        if (th <= tol || th >= mathcon.pi - tol) continue;
      }
      const double d = dist(c, j);
      if (best == 0 || d < dmin) {
        best = j;
        dmin = d;
      }
    }
    return best;
  };

  for (int i = 1; i <= plimit::npa; ++i) {
    zmatdef.iztyp(i) = 0;
    for (int c = 0; c <= 3; ++c) zmatdef.izf(i, c) = 0;
    for (int c = 1; c <= 3; ++c) zmatdef.iz(i, c) = zmatdef.izv(i, c) = zmatdef.izr(i, c) = 0;
  }
  zmatdef.nzvar = 0;

  for (int i = 2; i <= natom; ++i) {
    const int b = nearest(i, i, 0, 0, false);  // bond reference
    zmatdef.iz(i, 1) = b;
    if (i < 3) continue;
    const int a = nearest(i, b, 0, 0, false);  // angle reference
    zmatdef.iz(i, 2) = a;
    if (i < 4) continue;
    // Torsion reference: off the line a-b when some atom is; in a linear
    // arrangement every candidate is collinear and the nearest is taken.
    int t = nearest(i, b, a, b, true);
    if (t == 0) t = nearest(i, b, a, b, false);
    zmatdef.iz(i, 3) = t;
  }
  ZVALUES(natom, pos, zmatdef, zvalue.r.data(), zvalue.theta.data(), zvalue.phi.data());

  if (kwopts.ip(70) >= 3) {
    const int u = iout.iout;
    fio::fwrite(u, "(a,i5)", " createz ", natom);
    fio::fwrite(u, "(2a)", " atom  type atom1 atom2 atom3     val  ", "   izf   izv   izr");
    for (int i = 1; i <= natom; ++i) {
      const int nc = zmatdef.iztyp(i) == 2 ? 3 : std::min(i - 1, 3);
      for (int k = 1; k <= nc; ++k) {
        const double v = k == 1 ? zvalue.r(i) : (k == 2 ? zvalue.theta(i) : zvalue.phi(i));
        fio::fwrite(u, "(i5,4i6,f12.6,3i6)", i, zmatdef.iztyp(i), zmatdef.iz(i, 1), zmatdef.iz(i, 2),
                    zmatdef.iz(i, 3), v, zmatdef.izf(i, k), zmatdef.izv(i, k), zmatdef.izr(i, k));
      }
    }
  }
}

void MAKEZ(int ifull, int& iret) {
  const int natom = molsize.natom;
  const int nopt = std::clamp(static_cast<int>(optcnt.nopt), 0, kCoords);
  iret = 0;

  int nbon = 0, nang = 0, ntor = 0;
  for (int e = 1; e <= nopt; ++e) {
    if (optcoord.izty(e) == 1) ++nbon;
    if (optcoord.izty(e) == 2) ++nang;
    if (optcoord.izty(e) == 3) ++ntor;
  }
  if (ifull == 1) {
    const bool exact = nbon == natom - 1 && (natom <= 1 || nang == natom - 2) && (natom <= 2 || ntor == natom - 3);
    if (!exact) return;
  }
  optcnt.nfree = optcnt.nat3 - (linflag.ilinear == 1 ? 5 : 6);

  FArray<std::int32_t, kCoords> taken;
  FArray<std::int32_t, plimit::npa, 3> ref, frz;
  for (int e = 1; e <= kCoords; ++e) taken(e) = 0;
  for (int i = 1; i <= plimit::npa; ++i)
    for (int c = 1; c <= 3; ++c) ref(i, c) = frz(i, c) = 0;

  const auto at = [](int e, int c) { return static_cast<int>(optcoord.iz(e, c)); };
  const auto flag = [](int e) { return static_cast<int>(optcoord.izf(e)); };
  int ntaken = 0;
  bool second = false;
  // From the last atom down: its stretch to an earlier atom j, its bend at j
  // to an earlier atom k, and its torsion about j-k to an earlier atom l,
  // each still free (atom 3 needs no torsion, atom 2 only the stretch). A
  // stored torsion keeps only which atoms are its ends and which its middle,
  // so it is matched by those sets.
  const auto other_end = [&](int e, int c1, int c2, int i) {
    return at(e, c1) == i ? at(e, c2) : (at(e, c2) == i ? at(e, c1) : 0);
  };
  struct Found {
    int sb = 0, sa = 0, st = 0, j = 0, k = 0, l = 0;
  };
  const auto search = [&](int i, int need, Found& f) {
    for (int eb = 1; eb <= nopt; ++eb) {
      if (taken(eb) || optcoord.izty(eb) != 1) continue;
      const int j = other_end(eb, 1, 2, i);
      if (j == 0 || j >= i) continue;
      if (need == 1) {
        f = {eb, 0, 0, j, 0, 0};
        return true;
      }
      for (int ea = 1; ea <= nopt; ++ea) {
        if (taken(ea) || optcoord.izty(ea) != 2 || at(ea, 2) != j) continue;
        const int k = other_end(ea, 1, 3, i);
        if (k == 0 || k >= i) continue;
        if (need == 2) {
          f = {eb, ea, 0, j, k, 0};
          return true;
        }
        for (int et = 1; et <= nopt; ++et) {
          if (taken(et) || optcoord.izty(et) != 3) continue;
          const int m2 = at(et, 2), m3 = at(et, 3);
          if (!((m2 == j && m3 == k) || (m2 == k && m3 == j))) continue;
          const int l = other_end(et, 1, 4, i);
          if (l == 0 || l >= i) continue;
          f = {eb, ea, et, j, k, l};
          return true;
        }
      }
    }
    return false;
  };
  for (int i = natom; i >= 2; --i) {
    const int need = std::min(i - 1, 3);
    Found f;
    if (!search(i, need, f)) continue;  // passed over
    const int e3[3] = {f.sb, f.sa, f.st};
    const int r3[3] = {f.j, f.k, f.l};
    for (int c = 1; c <= need; ++c) {
      ref(i, c) = r3[c - 1];
      frz(i, c) = flag(e3[c - 1]);
      taken(e3[c - 1]) = 1;
      ++ntaken;
    }
    if (i == 2) second = true;
  }
  if (!second) return;

  for (int i = 1; i <= natom; ++i) {
    zmatdef.iztyp(i) = 0;
    zmatdef.izf(i, 0) = 0;
    for (int c = 1; c <= 3; ++c) {
      zmatdef.iz(i, c) = ref(i, c);
      zmatdef.izf(i, c) = frz(i, c);
      zmatdef.izv(i, c) = 0;
      zmatdef.izr(i, c) = 0;
    }
  }
  iret = ntaken + 3 <= optcnt.nfree ? 1 : 2;

  if (kwopts.ip(70) >= 3) {
    const int u = iout.iout;
    fio::fwrite(u, "(a)", " makez ");
    fio::fwrite(u, "(a)", " coord  type atom1 atom2 atom3 atom4   izf   izv");
    int e = 0;
    for (int i = 2; i <= natom; ++i)
      for (int c = 1; c <= std::min(i - 1, 3); ++c) {
        const int a2 = zmatdef.iz(i, 1), a3 = c >= 2 ? zmatdef.iz(i, 2) : 0, a4 = c >= 3 ? zmatdef.iz(i, 3) : 0;
        fio::fwrite(u, "(8i6)", ++e, c, i, a2, a3, a4, zmatdef.izf(i, c), zmatdef.izv(i, c));
      }
  }
}

void ANGFRZ() {
  const int u = iout.iout;
  const double limit = sp(0.9995);
  const int nopt = std::clamp(static_cast<int>(optcnt.nopt), 0, kCoords);
  bool reported = false;

  for (int e = 1; e <= nopt; ++e) {
    if (optcoord.izty(e) != 2 || optcoord.izf(e) != 0) continue;
    const int i = optcoord.iz(e, 1), j = optcoord.iz(e, 2), k = optcoord.iz(e, 3);
    if (abs_cos(i, j, k) <= limit) continue;
    optcoord.izf(e) = 1;
    fio::fwrite(u, "(2a)", " freezing near-linear bond angle ", joined({i, j, k}));
    reported = true;
  }

  FArray<std::int32_t, kCoords> drop_it;
  int ndrop = 0;
  for (int e = 1; e <= nopt; ++e) {
    drop_it(e) = 0;
    if (optcoord.izty(e) != 3) continue;
    const int i = optcoord.iz(e, 1), j = optcoord.iz(e, 2), k = optcoord.iz(e, 3), l = optcoord.iz(e, 4);
    if (abs_cos(i, j, k) <= limit && abs_cos(j, k, l) <= limit) continue;
    if (optcoord.izf(e) == 0) {
      fio::fwrite(u, "(2a)", "torsional angle defined", " relative to 3 colinear atoms -- discarded");
      fio::fwrite(u, "(a)", joined({i, j, k, l}));
      reported = true;
    }
    drop_it(e) = 1;
    ++ndrop;
  }

  if (ndrop > 0) {
    int n = 0;
    for (int e = 1; e <= nopt; ++e) {
      if (drop_it(e)) continue;
      ++n;
      if (n == e) continue;
      optcoord.izty(n) = optcoord.izty(e);
      for (int c = 1; c <= 4; ++c) optcoord.iz(n, c) = optcoord.iz(e, c);
      optcoord.izf(n) = optcoord.izf(e);
      optcoord.izv(n) = optcoord.izv(e);
      optcoord.izr(n) = optcoord.izr(e);
    }
    for (int e = n + 1; e <= nopt; ++e) {
      optcoord.izty(e) = 0;
      for (int c = 1; c <= 4; ++c) optcoord.iz(e, c) = 0;
      optcoord.izf(e) = optcoord.izv(e) = optcoord.izr(e) = 0;
    }
    optcnt.nopt = n;
    linflag.ilinz = 1;
    optset.intopt = 1;
  }
  if (reported) fio::fwrite(u, "(2a)", " use cartesian coordinates if full", " optimization is desired");
}

void CTHVAL(int i, int j, int k, double& cth) {
  double rij = 0.0, rik = 0.0, rjk = 0.0;
  BONDL(i, j, rij);
  BONDL(i, k, rik);
  BONDL(j, k, rjk);
  // A zero-length arm has no direction: taken as angle 0, like THVAL.
  if (rij == 0.0 || rik == 0.0) {
    cth = 1.0;
    return;
  }
  cth = std::clamp((rij * rij + rik * rik - rjk * rjk) / (2.0 * rij * rik), -1.0, 1.0);
}
