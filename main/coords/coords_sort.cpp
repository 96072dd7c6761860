// Sorting, weeding and symmetry completion of the list; the path-search lists.
//
// The work is done on a local copy of the list (atoms, kinds and the three
// flags) whose leading dimension is its own capacity, as the adders of
// coords.hpp expect; the block is written back only when a step succeeds,
// so a symmetry completion that runs out of room leaves the list exactly as
// it found it, and a merge is refused by the size of the union, not by the
// sum of the two lists.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/coords.hpp"
#include "main/coords/optcoords.hpp"
#include "main/numerics/sorts.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

// A coordinate list of capacity cap: kinds ty(cap), atoms at(cap, 4) and
// the flags izf, izv, izr, 1-based through the accessors.
struct WorkList {
  explicit WorkList(int capacity)
      : cap(std::max(capacity, 1)),
        ty(std::size_t(cap), 0),
        at(std::size_t(4) * std::size_t(cap), 0),
        f(std::size_t(cap), 0),
        v(std::size_t(cap), 0),
        r(std::size_t(cap), 0) {}
  int cap;
  int n = 0;
  std::vector<std::int32_t> ty, at, f, v, r;

  std::int32_t& kind(int i) { return ty[std::size_t(i - 1)]; }
  std::int32_t& atom(int i, int k) { return at[std::size_t(i - 1) + std::size_t(k - 1) * std::size_t(cap)]; }
  std::int32_t& izf(int i) { return f[std::size_t(i - 1)]; }
  std::int32_t& izv(int i) { return v[std::size_t(i - 1)]; }
  std::int32_t& izr(int i) { return r[std::size_t(i - 1)]; }
};

// The coordinates 1..nopt of the block (flags exist for the first 1200).
WorkList load(int capacity) {
  WorkList w(std::max(capacity, optcnt.nopt));
  w.n = optcnt.nopt;
  for (int i = 1; i <= w.n; ++i) {
    w.kind(i) = optcoord.izty(i);
    for (int k = 1; k <= 4; ++k) w.atom(i, k) = optcoord.iz(i, k);
    if (i <= optlim::kCoords) {
      w.izf(i) = optcoord.izf(i);
      w.izv(i) = optcoord.izv(i);
      w.izr(i) = optcoord.izr(i);
    }
  }
  return w;
}

// Writes the list back as coordinates 1..n; the positions it no longer
// uses, up to the old count, become empty slots. Flags exist for the first
// 1200 positions only.
void store(WorkList& w) {
  const int old = std::min(int(optcnt.nopt), optlim::kList);
  const int n = std::min(w.n, optlim::kList);
  for (int i = 1; i <= std::max(n, old); ++i) {
    const bool used = i <= n;
    optcoord.izty(i) = used ? w.kind(i) : 0;
    for (int k = 1; k <= 4; ++k) optcoord.iz(i, k) = used ? w.atom(i, k) : 0;
    if (i <= optlim::kCoords) {
      optcoord.izf(i) = used ? w.izf(i) : 0;
      optcoord.izv(i) = used ? w.izv(i) : 0;
      optcoord.izr(i) = used ? w.izr(i) : 0;
    }
  }
  optcnt.nopt = n;
}

void blank_line() { fio::fwrite(iout.iout, "(a)", ""); }

// The coordinate table of the debug listings under a title line. With
// positions and keys, each line also shows the coordinate's place in the
// sorted order and its two sort keys.
void listing(const char* title, WorkList& w, const std::vector<int>* place = nullptr,
             const std::vector<int>* key1 = nullptr, const std::vector<int>* key2 = nullptr) {
  blank_line();
  fio::fwrite(iout.iout, "(a)", title);
  fio::fwrite(iout.iout, "(a,i5,a,i5)", " optvar ", w.n, "   intopt", optset.intopt);
  const bool keys = place != nullptr;
  fio::fwrite(iout.iout, "(2a)", " coord  type atom1 atom2 atom3 atom4",
              keys ? "   izf   izv   izr     indx" : "   izf   izv   izr");
  for (int i = 1; i <= w.n; ++i) {
    if (keys)
      fio::fwrite(iout.iout, "(9i6,' : ',i4,2i8)", i, w.kind(i), w.atom(i, 1), w.atom(i, 2), w.atom(i, 3),
                  w.atom(i, 4), w.izf(i), w.izv(i), w.izr(i), (*place)[std::size_t(i)], (*key1)[std::size_t(i)],
                  (*key2)[std::size_t(i)]);
    else
      fio::fwrite(iout.iout, "(9i6)", i, w.kind(i), w.atom(i, 1), w.atom(i, 2), w.atom(i, 3), w.atom(i, 4),
                  w.izf(i), w.izv(i), w.izr(i));
  }
}

// Each flag of coordinate p that is 0 takes coordinate q's value.
void take_zero_flags(WorkList& w, int p, int q) {
  if (w.izf(p) == 0) w.izf(p) = w.izf(q);
  if (w.izv(p) == 0) w.izv(p) = w.izv(q);
  if (w.izr(p) == 0) w.izr(p) = w.izr(q);
}

// Orders the list by atoms and kind and removes empty slots and duplicates
// (merging their flags); a bend over the atoms of a linear-bend pair gives
// way to the pair. Lists of fewer than two coordinates are left alone.
void sort_list(WorkList& w) {
  const int n = w.n;
  if (n <= 1) return;
  const int na = molsize.natom;
  const int nsq = na * na;
  // Keys: atoms 1, 2, 3 (as far as the kind has them) in key 1; the kind in
  // key 2, or for a torsion its fourth atom (always above the kinds 1..9).
  std::vector<int> key1(std::size_t(n) + 1, 0), key2(std::size_t(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    const int kd = w.kind(i);
    int k1 = (w.atom(i, 1) - 1) * nsq;
    if (kd < 7) k1 += (w.atom(i, 2) - 1) * na;
    if (kd >= 2 && kd < 7) k1 += w.atom(i, 3) - 1;
    key1[std::size_t(i)] = k1;
    key2[std::size_t(i)] = kd == 3 ? (w.atom(i, 4) - 1) * na + 3 : kd;
  }
  std::vector<int> indx(std::size_t(n) + 1, 0);
  INDEXI2(n, key1.data() + 1, key2.data() + 1, indx.data() + 1);

  if (kwopts.ip(70) >= 3) {
    std::vector<int> place(std::size_t(n) + 1, 0);
    for (int p = 1; p <= n; ++p) place[std::size_t(indx[std::size_t(p)])] = p;
    listing(" BEFORE SORTING", w, &place, &key1, &key2);
  }

  std::vector<int> kept;
  kept.reserve(std::size_t(n));
  int p = 0;  // the last coordinate kept
  for (int s = 1; s <= n; ++s) {
    const int i = indx[std::size_t(s)];
    if (w.kind(i) <= 0) continue;
    if (p != 0 && key1[std::size_t(p)] == key1[std::size_t(i)]) {
      if (w.kind(p) == 2 && w.kind(i) == 5) {
        w.kind(p) = 5;
        take_zero_flags(w, p, i);
        continue;
      }
      if (w.kind(p) == 5 && w.kind(i) == 6) {
        // The two halves of a pair share their flags.
        take_zero_flags(w, p, i);
        w.izf(i) = w.izf(p);
        w.izv(i) = w.izv(p);
        w.izr(i) = w.izr(p);
      } else if (key2[std::size_t(p)] == key2[std::size_t(i)]) {
        take_zero_flags(w, p, i);
        continue;
      }
    }
    kept.push_back(i);
    p = i;
  }

  WorkList out(w.cap);
  out.n = int(kept.size());
  for (int q = 1; q <= out.n; ++q) {
    const int i = kept[std::size_t(q - 1)];
    out.kind(q) = w.kind(i);
    for (int k = 1; k <= 4; ++k) out.atom(q, k) = w.atom(i, k);
    out.izf(q) = w.izf(i);
    out.izv(q) = w.izv(i);
    out.izr(q) = w.izr(i);
  }
  w = std::move(out);

  if (kwopts.ip(70) >= 3) listing(" AFTER SORTING", w);
}

// Bend and torsion tolerance of the weeding and the symmetry images.
double linear_tolerance() { return kwopts.opt(73) > 0.0 ? kwopts.opt(73) : 0.25; }

[[noreturn]] void too_many() {
  GIVEUP();
  fio::fwrite(iout.iout, "(a)", " Too many optimization coordinates (more than 1200)");
  SPLAT();
}

// Appends the nopt2 saved coordinates (flags 0) and sorts the union.
void merge_saved(int nopt2) {
  WorkList w = load(optcnt.nopt + nopt2);
  for (int i = 1; i <= nopt2; ++i) {
    ++w.n;
    w.kind(w.n) = optcoord.izty(optlim::kSaved + i);
    for (int k = 1; k <= 4; ++k) w.atom(w.n, k) = optcoord.iz(optlim::kSaved + i, k);
    w.izf(w.n) = w.izv(w.n) = w.izr(w.n) = 0;
  }
  optcoord.nopt2 = 0;
  sort_list(w);
  // The union, duplicates removed, must fit the flags and the saved range.
  if (w.n > optlim::kCoords) too_many();
  store(w);
}

}  // namespace

void SORTOPT() {
  if (optcnt.nopt <= 1) return;
  WorkList w = load(optcnt.nopt);
  sort_list(w);
  store(w);
}

void WEEDCOORD() {
  // Geometry 1 and, when they were read, the reactant and product
  // geometries, as c(3, npa).
  constexpr int npa = plimit::npa;
  std::vector<double> geom[3];
  int ngeom = 0;
  const auto copy = [&](const FArray<double, npa, 3>& xyz) {
    std::vector<double> c(std::size_t(3) * npa);
    for (int a = 1; a <= npa; ++a)
      for (int m = 1; m <= 3; ++m) c[std::size_t(3 * (a - 1) + (m - 1))] = xyz(a, m);
    geom[ngeom++] = std::move(c);
  };
  int number[3] = {1, 0, 0};
  copy(atomtab.xyz);
  if (geo23.natom2 > 0) {
    number[ngeom] = 2;
    copy(geo23.xyz2);
  }
  if (geo23.natom3 > 0) {
    number[ngeom] = 3;
    copy(geo23.xyz3);
  }

  if (optcnt.nopt > 1) {
    const double tol = linear_tolerance();
    const double pi = mathcon.pi;
    // Empties coordinate i when its bend a-b-c (vertex b) is near-linear in
    // one of the geometries.
    const auto test_bend = [&](int i, int a, int b, int c) {
      for (int g = 0; g < ngeom && optcoord.izty(i) > 0; ++g) {
        double theta = 0.0;
        GETANG(geom[g].data(), a, b, c, theta);
        if (theta < tol || theta > pi - tol) {
          const int kind = optcoord.izty(i);
          optcoord.izty(i) = 0;
          if (kwopts.ip(70) >= 2)
            fio::fwrite(iout.iout, "('WEEDCOORD: coord',i4,' izty',i3,'   (',i3,'-',i3,'-',i3,')   &zmat',i1,3x,f8.2)",
                        i, kind, a, b, c, number[g], theta);
        }
      }
    };
    for (int i = 1; i <= optcnt.nopt; ++i) {
      const int kind = optcoord.izty(i);
      if (kind != 2 && kind != 3) continue;
      test_bend(i, optcoord.iz(i, 1), optcoord.iz(i, 2), optcoord.iz(i, 3));
      if (kind == 3) test_bend(i, optcoord.iz(i, 2), optcoord.iz(i, 3), optcoord.iz(i, 4));
    }
  }
  SORTOPT();
}

void SYMCOORD() {
  const int nsymop = symcnt.nsymop;
  if (nsymop <= 1) return;
  const double tol = linear_tolerance();
  constexpr int mx = optlim::kCoords;
  if (optcnt.nopt > mx) {
    fio::fwrite(iout.iout, "(a)", "WARNING: Too many optimization coordinates to symmetrize");
    return;
  }
  WorkList w = load(mx);  // its capacity is the adders' leading dimension
  if (kwopts.ip(70) >= 3) listing(" BEFORE SYMMETRIZATION", w);

  for (int g = 2; g <= nsymop; ++g) {
    const int n0 = w.n;
    const auto map = [&](int a) { return int(symmap.iopmap(a, g)); };
    bool full = false;
    for (int i = 1; i <= n0 && !full; ++i) {
      const int kind = w.kind(i);
      int ierr = 0;
      if (kind == 2 || kind == 5) {
        ADDANG(w.ty.data(), w.at.data(), mx, w.n, map(w.atom(i, 1)), map(w.atom(i, 2)), map(w.atom(i, 3)), tol, ierr);
        if (ierr == 0) {
          w.izf(w.n) = w.izf(i);
          w.izv(w.n) = kind == 2 ? w.izv(i) : 0;
          w.izr(w.n) = 0;
        } else if (ierr == -1) {
          // The second half's flag comes from the source's second half.
          const bool pair = kind == 5 && i < n0 && w.kind(i + 1) == 6;
          w.izf(w.n - 1) = w.izf(i);
          w.izf(w.n) = pair ? w.izf(i + 1) : w.izf(i);
          w.izv(w.n - 1) = w.izv(w.n) = 0;
          w.izr(w.n - 1) = w.izr(w.n) = 0;
        } else {
          full = true;
        }
      } else if (kind == 3) {
        ADDTOR(w.ty.data(), w.at.data(), mx, w.n, map(w.atom(i, 1)), map(w.atom(i, 2)), map(w.atom(i, 3)),
               map(w.atom(i, 4)), tol, ierr);
        if (ierr == 0) {
          w.izf(w.n) = w.izf(i);
          w.izv(w.n) = w.izr(w.n) = 0;
        } else {
          full = true;
        }
      } else if (kind == 7) {
        ADDCART(w.ty.data(), w.at.data(), mx, w.n, map(w.atom(i, 1)), ierr);
        if (ierr == 0) {
          for (int q = w.n - 2; q <= w.n; ++q) {
            w.izf(q) = w.izf(i);
            w.izv(q) = w.izr(q) = 0;
          }
        } else {
          full = true;
        }
      }
    }
    if (full) {
      // The block still holds the list as it was at entry.
      fio::fwrite(iout.iout, "(a)", "WARNING: Too many optimization coordinates to symmetrize");
      return;
    }
    if (w.n > n0) sort_list(w);
  }
  store(w);
  if (kwopts.ip(70) >= 3) listing(" AFTER SYMMETRIZATION", w);
}

void SAVCOORDS() {
  if (kwopts.ip(70) > 3)
    fio::lwrite(iout.iout, "savcoords: nopt,nopt2,nopt3 (before)", optcnt.nopt, optcoord.nopt2);
  // The saved range has room for one geometry's list of at most 1200.
  if (optcnt.nopt > optlim::kCoords) too_many();
  optcoord.nopt2 = optcnt.nopt;
  for (int i = 1; i <= optcnt.nopt; ++i) {
    optcoord.izty(optlim::kSaved + i) = optcoord.izty(i);
    for (int k = 1; k <= 4; ++k) optcoord.iz(optlim::kSaved + i, k) = optcoord.iz(i, k);
  }
  if (kwopts.ip(70) > 3)
    fio::lwrite(iout.iout, "savcoords: nopt,nopt2,nopt3 (after)", optcnt.nopt, optcoord.nopt2);
}

void MERGCOORDS() {
  if (kwopts.ip(70) > 3) fio::lwrite(iout.iout, "mergcoords: nopt,nopt2 (before)", optcnt.nopt, optcoord.nopt2);
  const int nopt2 = std::clamp(int(optcoord.nopt2), 0, optlim::kCoords);
  if (nopt2 == 0) {
    SORTOPT();
  } else {
    merge_saved(nopt2);
  }
  if (kwopts.ip(70) > 3) fio::lwrite(iout.iout, "mergcoords: nopt,nopt2 (after)", optcnt.nopt, optcoord.nopt2);
}
