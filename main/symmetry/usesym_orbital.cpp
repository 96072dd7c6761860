// Symmetry labels of orbitals over symmetry-adapted functions, occupied
// orbitals per symmetry type, and the removal of the couplings between
// symmetry types from a stored matrix.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"

namespace {

// Element (i, j) of an n-row column-major matrix, 1-based.
inline std::size_t at(int i, int j, int n) {
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n);
}

// First function and number of functions of symmetry type k; the functions
// are numbered type by type. Types that would reach past nfb are cut at nfb.
struct TypeRange {
  int first, count;
};
std::vector<TypeRange> type_ranges(int nfb) {
  std::vector<TypeRange> r;
  int before = 0;
  for (int k = 1; k <= reptab.nsytyp; ++k) {
    const int n = std::clamp(orbsym.nsosym(k), 0, std::max(nfb - before, 0));
    r.push_back({before + 1, n});
    before += n;
  }
  return r;
}

}  // namespace

void GETMOSY(int i1, int i2, const double* c) {
  if (kw147.mtest == 1 || i2 < i1) return;
  const int nfb = basdim.nfb;
  const int nsytyp = reptab.nsytyp;
  const int io = iout.iout;
  const int lvl = kwopts.ip(22);

  // Function labels: the symmetry type, -1 for a function dropped for a
  // small overlap eigenvalue.
  std::vector<int> label(static_cast<std::size_t>(std::max(nfb, 1)), 0);
  SMALLE(cuts.cut(20), orbsym.isosym.data(), label.data());
  if (lvl >= 2) {
    fio::lwrite(io, " GETMOSY : SO -> Symmetry type", cuts.cut(20));
    fio::Items items;
    for (int i = 0; i < nfb; ++i) items.add(label[static_cast<std::size_t>(i)]);
    fio::write(io, "(16i5)", items);
  }

  // Each orbital takes the label of its largest coefficient, the first
  // function winning a tie.
  for (int t = i1; t <= i2; ++t) {
    orbsym.imosym(t) = 0;
    double big = 0.0;
    for (int i = 1; i <= nfb; ++i) {
      const double w = c[at(i, t, nfb)] * c[at(i, t, nfb)];
      if (w > big) {
        big = w;
        orbsym.imosym(t) = label[static_cast<std::size_t>(i - 1)];
      }
    }
    if (orbsym.imosym(t) == 0) {
      GIVEUP();
      fio::lwrite(io, " Get_MO_Symmetry failed ", t);
      fio::Items coef;
      for (int i = 1; i <= nfb; ++i) coef.add(c[at(i, t, nfb)]);
      fio::write(io, "(5e15.6)", coef);
      SPLAT();
    }
  }
  if (lvl >= 2) {
    fio::lwrite(io, " GETMOSY : MO -> Symmetry type", i1, " to ", i2);
    fio::Items items;
    for (int t = i1; t <= i2; ++t) items.add(orbsym.imosym(t));
    fio::write(io, "(16i5)", items);
  }
  if (lvl >= 4) fio::lwrite(io, " Population/sym for each orbtials ", nsytyp);

  // Population of each orbital within its own type (slot 0 for a dropped
  // function) and the largest square of a coefficient outside it.
  double dev = -1.0;
  int devorb = 0, devtyp = 0;
  std::vector<double> p(static_cast<std::size_t>(std::max(nsytyp, 0)) + 1);
  for (int t = i1; t <= i2; ++t) {
    std::fill(p.begin(), p.end(), 0.0);
    const int own = orbsym.imosym(t);
    for (int i = 1; i <= nfb; ++i) {
      const double w = c[at(i, t, nfb)] * c[at(i, t, nfb)];
      const int lab = label[static_cast<std::size_t>(i - 1)];
      if (lab == own) {
        const std::size_t slot = static_cast<std::size_t>(std::max(own, 0));
        if (slot < p.size()) p[slot] += w;
      } else if (w > dev) {
        dev = w;
        devorb = t;
        devtyp = lab;
      }
    }
    if (lvl >= 4) fio::write(io, "(8f9.5)", fio::Items(p));
  }
  if (lvl >= 2)
    fio::lwrite(io, " Max population deviation from symmetry ", dev, " for orbital ", devorb, " in symmetry ", devtyp);
}

void EVECNT(double* c, int ichk) {
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  const int io = iout.iout;
  const bool print = kwopts.ip(202) >= 4;
  if (ichk == 0)
    for (int k = 1; k <= plimit::nopmx; ++k) occsym.iocsym(k) = 0;

  RDSTRIP(nfb, nocc, 23, 0, c);
  std::vector<double> pop(static_cast<std::size_t>(std::max(nfb, 1)), 0.0);
  for (int i = 1; i <= nfb; ++i) {
    double s = 0.0;
    for (int k = 1; k <= nocc; ++k) s += c[at(i, k, nfb)] * c[at(i, k, nfb)];
    pop[static_cast<std::size_t>(i - 1)] = s;
  }

  const std::vector<TypeRange> types = type_ranges(nfb);
  if (print) {
    fio::lwrite(io, " Occupation over COs for each symmetry");
    for (int k = 1; k <= reptab.nsytyp; ++k) {
      const TypeRange& r = types[static_cast<std::size_t>(k - 1)];
      fio::lwrite(io, " Population for each SOs in symmetry ", symnam.typnam(k));
      fio::Items items;
      for (int i = r.first; i < r.first + r.count; ++i) items.add(pop[static_cast<std::size_t>(i - 1)]);
      fio::write(io, "(' Pop ',8f9.6)", items);
    }
    fio::lwrite(io, " Occupation for each symmetry type ");
  }

  occsym.ipopchg = 0;
  for (int k = 1; k <= reptab.nsytyp; ++k) {
    const TypeRange& r = types[static_cast<std::size_t>(k - 1)];
    double s = 0.0;
    for (int i = r.first; i < r.first + r.count; ++i) s += pop[static_cast<std::size_t>(i - 1)];
    const int n = static_cast<int>(s + 0.5);
    if (ichk != 0 && n != occsym.iocsym(k)) occsym.ipopchg = 1;
    occsym.iocsym(k) = n;
    if (print) fio::fwrite(io, "(a,a,2i5,f25.15)", " Pop ", symnam.typnam(k), orbsym.nsosym(k), n, s);
  }
  if (occsym.ipopchg == 1) fio::lwrite(io, " WARNING : Population by symmetry has changed ");
}

void SYMZERO(int irec, double* f) {
  const int nfb = basdim.nfb;
  const int io = iout.iout;
  RDSTRIP(nfb, nfb, irec, 0, f);

  // Every element between functions of two different types goes; the
  // largest of them is reported. No element removed reports row and
  // column 0.
  const std::vector<TypeRange> types = type_ranges(nfb);
  double big = 0.0;
  int irow = 0, icol = 0;
  for (std::size_t r = 0; r < types.size(); ++r)
    for (int i = types[r].first; i < types[r].first + types[r].count; ++i)
      for (std::size_t g = 0; g < types.size(); ++g) {
        if (g == r) continue;
        for (int j = types[g].first; j < types[g].first + types[g].count; ++j) {
          double& e = f[at(i, j, nfb)];
          if (std::fabs(e) > big) {
            big = std::fabs(e);
            irow = i;
            icol = j;
          }
          e = 0.0;
        }
      }
  int nrow = nfb, ncol = nfb;
  WRSTRIP(nrow, ncol, irec, 0, f);

  if (kwopts.ip(198) >= 3) {
    fio::lwrite(io, " Largest Off-DiagBlock Symm Element of F(SO) ", irow, icol, big);
    fio::lwrite(io, " Diagonal Element of F(SO) for each symmetry");
    for (std::size_t r = 0; r < types.size(); ++r) {
      fio::lwrite(io, " F(SO)(i,i) for symmetry ", symnam.typnam(static_cast<int>(r) + 1));
      fio::Items items;
      for (int i = types[r].first; i < types[r].first + types[r].count; ++i) items.add(f[at(i, i, nfb)]);
      fio::write(io, "(' F(SO) ',8f9.6)", items);
    }
  }
}
