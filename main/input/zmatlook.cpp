// Cartesian counts of the Z-matrix tables and coordinate-list lookups.
#include "main/input/zmatlook.hpp"

#include <cstddef>
#include <cstdint>

#include "main/blocks/all.hpp"

// Counts flagged components over the Cartesian atoms of zmatdef and searches
// optimization-coordinate lists. The IDID lookups share one pattern: they wrap the caller's arrays
// in a CoordList, test the kind, then the atoms, and return the number of the first match, or 0,
// which is also the answer for an empty list. IZFUPDT uses that number to find the flags of a
// Z-matrix value.
void CARTIN(int& iall, int& ncart, int& nvar, int& nfrz, int& nghost) {
  iall = 1;
  ncart = nvar = nfrz = nghost = 0;
  for (int i = 1; i <= molsize.natom; ++i) {
    if (zmatdef.iztyp(i) < 2) {
      iall = 0;
      continue;
    }
    for (int j = 1; j <= 3; ++j) {
      if (zmatdef.izf(i, j) != 0) {
        ++ncart;
        if (atomtab.iatnuc(i) == 0) ++nghost;
      }
      if (zmatdef.izr(i, j) != 0) ++nfrz;
      // A negative izv refers to the same variable with its sign reversed, so only the magnitude
      // indexes zvuse.
      const int v = zmatdef.izv(i, j) < 0 ? -zmatdef.izv(i, j) : zmatdef.izv(i, j);
      if (v > 0 && zvarnam.zvuse(v) > 1) ++nvar;
    }
  }
}

namespace {

struct CoordList {
  const std::int32_t* kind;
  const std::int32_t* atoms;
  std::size_t ld;
  std::int32_t k(int n) const { return kind[n - 1]; }
  // Column-major with ld rows and one-based arguments: with ld = 100, atom 2 of coordinate 3 is
  // element 2 + 100 = 102.
  std::int32_t at(int n, int m) const { return atoms[std::size_t(n - 1) + std::size_t(m - 1) * ld]; }
};

}  // namespace

int IDIDCART(const std::int32_t* kind, const std::int32_t* atoms, int ld, int nopt, int i, int c) {
  const CoordList L{kind, atoms, std::size_t(ld)};
  for (int n = 1; n <= nopt; ++n)
    if (L.k(n) == 6 + c && L.at(n, 1) == i) return n;
  return 0;
}

int IDIDBON(const std::int32_t* kind, const std::int32_t* atoms, int ld, int nopt, int i, int j) {
  const CoordList L{kind, atoms, std::size_t(ld)};
  for (int n = 1; n <= nopt; ++n) {
    if (L.k(n) != 1) continue;
    const int a = L.at(n, 1), b = L.at(n, 2);
    if ((a == i && b == j) || (a == j && b == i)) return n;
  }
  return 0;
}

int IDIDANG(const std::int32_t* kind, const std::int32_t* atoms, int ld, int nopt, int i, int j, int k) {
  const CoordList L{kind, atoms, std::size_t(ld)};
  for (int n = 1; n <= nopt; ++n) {
    if (L.k(n) != 2 && L.k(n) != 6) continue;
    const int a = L.at(n, 1), b = L.at(n, 2), c = L.at(n, 3);
    // The middle atom is the vertex and must match; only the two end atoms may trade places.
    if (b != j) continue;
    if ((a == i && c == k) || (a == k && c == i)) return n;
  }
  return 0;
}

int IDIDTOR(const std::int32_t* kind, const std::int32_t* atoms, int ld, int nopt, int i, int j, int k,
            int l) {
  const CoordList L{kind, atoms, std::size_t(ld)};
  for (int n = 1; n <= nopt; ++n) {
    if (L.k(n) != 3) continue;
    const int a = L.at(n, 1), b = L.at(n, 2), c = L.at(n, 3), d = L.at(n, 4);
    if (a == i && b == j && c == k && d == l) return n;
    if (a == l && b == k && c == j && d == i) return n;
    if (a == l && b == j && c == k && d == i) return n;
  }
  return 0;
}
