// Connectivity: the neighbour shell of every atom pair (bondtab.iconn), the
// dealiasing connectivity trimmed to the allowed shell sizes (dafcon.connd),
// and the pair-distance histograms of a high print level.
//
// Two rules build iconn. Rule 1 (the default) sorts pairs into the distance
// shells of conpar, marks the covalent bonds and then the pairs bonded to a
// common atom; rule 2 (iopt(17) < 0) sorts them by the covalent-scaled
// distance alone. Under both, an atom left without a bond tries once more
// with an enlarged radius.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/geometry/geom.hpp"
#include "main/numerics/sorts.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace {

using Radii = FArray<double, plimit::npa>;

constexpr int kBins = 200;    // histogram rows: tenths of a bohr (or of the scaled distance)
constexpr int kShells = 10;   // histogram columns, conpar radii, naydaf entries

int natom() { return molsize.natom; }
double r(int i, int j) { return distmat.dist(i, j); }

// The covalent-scaled distance of a pair.
double scaled(int i, int j) { return r(i, j) / (atprop.cov(i) + atprop.cov(j)); }

// An atom that takes part in the calculation: basis functions, grid points,
// dealiasing functions or a nucleus.
bool included(int i) {
  return atomtab.iatbas(i) != 0 || atomtab.iatgrd(i) != 0 || atomtab.iatdaf(i) != 0 || atomtab.iatnuc(i) != 0;
}

bool has_bond(int i) {
  for (int j = 1; j <= natom(); ++j)
    if (bondtab.iconn(i, j) == 1) return true;
  return false;
}

// Rule 1, one pass: the distance shells, then the bonds with the radii rad.
// The farthest shell is naynum, but at least 3, so that with fewer shells
// (or none read) a distant pair never reads as bonded or as the atom itself.
void rule1_pass(const Radii& rad) {
  const int n = natom();
  const int far = std::max(conpar.naynum, 3);
  const int top = std::min(conpar.naynum - 1, kShells);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      int& c = bondtab.iconn(i, j);
      c = far;
      for (int k = top; k >= 3; --k)
        if (r(i, j) < conpar.conpar(k)) c = k;
    }
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      if ((rad(i) + rad(j)) * bondtab.covfac > r(i, j)) {
        bondtab.iconn(i, j) = 1;
        bondtab.iconn(j, i) = 1;
      }
}

// The warning for every real included atom without a bond to an included atom.
void warn_isolated() {
  const int n = natom();
  if (n <= 1) return;
  for (int i = 1; i <= n; ++i) {
    if (!included(i) || atomtab.iatnuc(i) != 1) continue;
    bool bonded = false;
    for (int j = 1; j <= n && !bonded; ++j) bonded = included(j) && bondtab.iconn(i, j) == 1;
    if (!bonded) fio::lwrite(iout.iout, " Warning: atom", i, " is not bonded to any other atoms");
  }
}

// The lower triangle of iconn in blocks of 14 columns, at ip(12) >= 2.
void print_table() {
  if (kwopts.ip(12) < 2) return;
  const int u = iout.iout;
  const int n = natom();
  fio::lwrite(u, " Connectivity table:");
  for (int k = 1; k <= n; k += 14) {
    const int last = std::min(n, k + 13);
    fio::Items head;
    for (int j = k; j <= last; ++j) head.add(atlabel.atlab(j));
    fio::write(u, "(9x,a,13(1x,a))", head);
    for (int i = k; i <= n; ++i) {
      fio::Items row(atlabel.atlab(i));
      for (int j = k; j <= std::min(i, last); ++j) row.add(bondtab.iconn(i, j));
      fio::write(u, "(2x,a,14i5)", row);
    }
  }
  fio::lwrite(u, " ");
}

// One histogram file: counts of pairs by bin (10 x value, within 1..200) and
// by shell (within 1..10), on unit 70 under file.
void histogram(bool covalent, std::string_view file, std::string_view subr) {
  const int u = iout.iout;
  const int n = natom();
  std::vector<std::int32_t> count(std::size_t(kBins) * kShells, 0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i - 1; ++j) {
      const double value = covalent ? scaled(i, j) : r(i, j);
      const int shell = bondtab.iconn(i, j);
      fio::lwrite(u, "ia,ja,nayval   ", i, j, shell);
      if (shell <= 0) continue;
      // A value below 0.1 has no row of its own: it counts in the first.
      const double t = 10.0 * value;
      const int bin = !(t < kBins) ? kBins : t < 1.0 ? 1 : int(t);
      const int col = std::min(shell, kShells);
      ++count[std::size_t(col - 1) * kBins + std::size_t(bin - 1)];
      fio::lwrite(u, "ia,ja,ival,rval", i, j, bin, value);
    }

  const int unit = punit::iotmp;
  int ios = 0;
  fio::OpenSpec how;
  how.file = std::string(file);
  fio::open(unit, how, &ios);
  if (ios != 0) OPERROR2(file, subr, ios);
  if (covalent) fio::rewind(unit);
  const int ncol = std::clamp(conpar.naynum, 0, kShells);
  for (int k = 1; k <= kBins; ++k) {
    fio::Items line(k);
    for (int s = 1; s <= ncol; ++s) line.add(count[std::size_t(s - 1) * kBins + std::size_t(k - 1)]);
    fio::write(unit, "(i5,5x,10i5)", line, &ios);
    if (ios != 0) WRERROR2(unit, subr, ios);
  }
  fio::close(unit, false, &ios);
  if (ios != 0) CLERROR2(unit, subr, ios);
}

}  // namespace

void CONECT() {
  if (kwopts.iopt(17) < 0)
    CONECTCOV();
  else
    CONECTV230();
  DCONECT();
  if (kwopts.ip(12) >= 3) {
    NAYHISTG();
    NAYHISTC();
  }
}

void CONECTV230() {
  const int n = natom();
  rule1_pass(atprop.cov);

  // An atom without a bond retries with its radius enlarged by covfac.
  Radii eff{};
  for (int i = 1; i <= n; ++i) eff(i) = has_bond(i) ? atprop.cov(i) : bondtab.covfac * atprop.cov(i);
  rule1_pass(eff);

  warn_isolated();

  // Second shell: pairs bonded to a common real atom. Every pair of atoms
  // bonded to the same real atom k (the atom itself included) that is not a
  // bond becomes 2; the bonds stay as rule 1 left them, so walking the bond
  // list of each k is the same as testing every triple.
  std::vector<int> bonded;
  bonded.reserve(std::size_t(n));
  for (int k = 1; k <= n; ++k) {
    if (atomtab.iatnuc(k) != 1) continue;
    bonded.clear();
    for (int i = 1; i <= n; ++i)
      if (bondtab.iconn(i, k) == 1) bonded.push_back(i);
    for (const int i : bonded)
      for (const int j : bonded)
        if (bondtab.iconn(i, j) != 1) bondtab.iconn(i, j) = 2;
  }
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (r(i, j) == 0.0) bondtab.iconn(i, j) = 0;

  print_table();
}

void CONECTCOV() {
  const int naynum = conpar.naynum;
  if (naynum > 4) {
    GIVEUP();
    fio::lwrite(iout.iout, " Routine conectcov can only go up to naynum=4");
    SPLAT();
  }
  const int n = natom();
  const double covfac = bondtab.covfac;
  const std::array<double, 4> limit = {sp(1.0e-4), covfac, sp(2.3), 3.5};

  // The farthest shell is naynum, but at least 2 (see rule 1).
  const int far = std::max(naynum, 2);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      int& c = bondtab.iconn(i, j);
      c = far;
      const double x = scaled(i, j);
      for (int k = naynum - 1; k >= 0; --k)
        if (x <= limit[std::size_t(k)]) c = k;
    }
  for (int i = 1; i <= n; ++i) bondtab.iconn(i, i) = 0;

  Radii eff{};
  for (int i = 1; i <= n; ++i) eff(i) = has_bond(i) ? atprop.cov(i) : sp(1.2) * atprop.cov(i);

  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const double x = r(i, j) / (eff(i) + eff(j));
      if (x <= covfac) bondtab.iconn(i, j) = 1;
      if (x <= limit[0]) bondtab.iconn(i, j) = 0;
      if (i == j) bondtab.iconn(i, j) = 0;
    }

  warn_isolated();
  print_table();
}

void DCONECT() {
  if (dafcon.idafcon == 2) return;
  const int n = natom();
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) dafcon.connd(i, j) = bondtab.iconn(i, j);
  if (dafcon.idafcon != 1) return;

  const int u = iout.iout;
  fio::lwrite(u, " ", " Modifiy daf connectivity? ", " =========================");
  bool any = false;
  std::vector<double> x(std::size_t(n) + 1), v;
  std::vector<int> who, idx;
  for (int a = 1; a <= n; ++a) {
    for (int j = 1; j <= n; ++j) x[std::size_t(j)] = scaled(a, j);
    bool trimmed = false;
    const int top = std::min(conpar.naynum - 1, kShells);
    for (int s = 1; s <= top; ++s) {
      who.clear();
      v.clear();
      for (int j = 1; j <= n; ++j)
        if (bondtab.iconn(a, j) == s) {
          who.push_back(j);
          v.push_back(x[std::size_t(j)]);
        }
      const int cnt = int(who.size());
      const int m = dafcon.naydaf(s);
      if (cnt <= m) continue;
      trimmed = true;
      fio::lwrite(u);
      fio::lwrite(u, "Atom_a ", atlabel.atlab(a), " has too many ", s, "-th");
      fio::lwrite(u, "nearest-neighbohrs ", cnt);
      fio::lwrite(u, "maximum requested  ", m);
      idx.assign(std::size_t(cnt), 0);
      INDEXX(cnt, v.data(), idx.data());
      auto sorted = [&](int k) { return v[std::size_t(idx[std::size_t(k - 1)] - 1)]; };
      // The atoms kept: the band of rdaferr around the m-th stays together,
      // inside the shell when most of it lies inside, else outside. No atom
      // allowed at all (m below 1): every atom leaves, there is no band.
      int keep = 0;
      if (m >= 1) {
        const double vm = sorted(m);
        const double rlow = vm - dafcon.rdaferr;
        const double rhigh = vm + dafcon.rdaferr;
        int nlow = 0, nhigh = 0;
        for (int k = 1; k <= m; ++k)
          if (sorted(k) > rlow) ++nlow;
        for (int k = m + 1; k <= cnt; ++k)
          if (sorted(k) < rhigh) ++nhigh;
        fio::lwrite(u, "rnay(),rlow,rhigh ", vm, rlow, rhigh);
        fio::lwrite(u, "nlow,nhigh ", nlow, nhigh);
        keep = nlow > nhigh ? m + nhigh : m - nlow;
      }
      for (int k = keep + 1; k <= cnt; ++k) ++dafcon.connd(a, who[std::size_t(idx[std::size_t(k - 1)] - 1)]);
    }
    if (!trimmed) continue;
    any = true;
    fio::lwrite(u, "New list of changed neighbohrs ");
    fio::lwrite(u, "Atom_b  Rab  Connectivity");
    fio::lwrite(u, "             Old    New   ");
    for (int j = 1; j <= n; ++j)
      fio::fwrite(u, "(a,f12.6,2i5)", atlabel.atlab(j), x[std::size_t(j)], bondtab.iconn(a, j), dafcon.connd(a, j));
    fio::lwrite(u);
  }
  if (!any) {
    fio::lwrite(u, " No all number of near-neigh look ok");
    fio::lwrite(u);
  }
}

void NAYHISTG() { histogram(false, "hist.gram", "nayhistg"); }

void NAYHISTC() { histogram(true, "hist.cov", "nayhistc"); }
