// Bond matrices built on the connectivity and the distance tables: the
// covalent bonds by distance, the molecule made whole by joining its
// fragments at their closest contacts, hydrogen bonds, the bonds of highly
// connected atoms dropped, the comparison and union of two bond matrices, and
// the connectedness test of the solvent surface. Only entries equal to 1
// count as bonds.
#include "main/geometry/geom.hpp"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/coords/coords.hpp"
#include "main/numerics/geomval.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kLd = plimit::npa;  // leading dimension of the 200 x 200 matrices

// Element (i, j) of a column-major matrix with leading dimension ld.
inline std::int32_t& at(std::int32_t* m, int ld, int i, int j) {
  return m[std::ptrdiff_t(j - 1) * ld + (i - 1)];
}
inline std::int32_t at(const std::int32_t* m, int ld, int i, int j) {
  return m[std::ptrdiff_t(j - 1) * ld + (i - 1)];
}

// Elements that take part in hydrogen bonds, as donor or acceptor: N, O, F,
// P, S and Cl.
bool hbond_partner(int z) { return z == 7 || z == 8 || z == 9 || z == 15 || z == 16 || z == 17; }

// Bonds every pair i < j whose scaled radius sum exceeds its distance; adds
// only.
void bond_by_radii(std::int32_t* ibond, int ldim, const std::vector<double>& rad, double covfac) {
  for (int j = 2; j <= molsize.natom; ++j) {
    for (int i = 1; i <= j - 1; ++i) {
      if ((rad[std::size_t(i)] + rad[std::size_t(j)]) * covfac > distmat.dist(i, j)) {
        at(ibond, ldim, i, j) = 1;
        at(ibond, ldim, j, i) = 1;
      }
    }
  }
}

// The solvent-surface connectivity of ib (leading dimension 200) and the
// fragment test.
void fragsolv(std::int32_t* ib) {
  const int natom = molsize.natom;
  for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(kLd) * kLd; ++k) ib[k] = 0;
  const double p = 2.0 * solvset.radprb / convfac.bohr;
  std::vector<double> s(std::size_t(natom) + 1, 0.0);
  for (int k = 1; k <= natom; ++k) s[std::size_t(k)] = std::sqrt(atprop.vdw2(k) * (atprop.vdw2(k) + p));
  for (int i = 1; i <= natom; ++i) {
    for (int j = 1; j <= i; ++j) {
      if (s[std::size_t(i)] + s[std::size_t(j)] > distmat.dist(i, j)) {
        at(ib, kLd, i, j) = 1;
        at(ib, kLd, j, i) = 1;
      }
    }
  }
  int nfrag = 0;
  FArray<std::int32_t, plimit::npa> ifrag{};
  FRAG(nfrag, ifrag.data(), ib);
  if (nfrag >= 2 && kwopts.iopt(142) == 0) {
    GIVEUP();
    const int u = iout.iout;
    fio::lwrite(u, " The van der Waals surface of this system");
    fio::lwrite(u, " consists of ", nfrag, " disjoint fragments.");
    fio::lwrite(u, " The current solvation method was not designed");
    fio::lwrite(u, " for fragments and may give unreliable results.");
    fio::lwrite(u, " If you wish to proceed anyway, set iopt142=1 ");
    fio::lwrite(u, " in the &gen section of the input and rerun.");
    SPLAT();
  }
}

}  // namespace

void COVBONDS(std::int32_t* ibond, int ldim) {
  const int natom = molsize.natom;
  if (ldim < natom) DIE("ibond too small in covbonds");
  for (int j = 1; j <= natom; ++j)
    for (int i = 1; i <= natom; ++i) at(ibond, ldim, i, j) = 0;

  const double covfac = bondtab.covfac;
  std::vector<double> rad(std::size_t(natom) + 1, 0.0);
  for (int i = 1; i <= natom; ++i) rad[std::size_t(i)] = atprop.cov(i);
  bond_by_radii(ibond, ldim, rad, covfac);

  // An atom left without a bond tries again with its radius scaled by covfac.
  for (int i = 1; i <= natom; ++i) {
    int nb = 0;
    for (int j = 1; j <= natom; ++j)
      if (at(ibond, ldim, i, j) == 1) ++nb;
    rad[std::size_t(i)] = nb == 0 ? covfac * atprop.cov(i) : atprop.cov(i);
  }
  bond_by_radii(ibond, ldim, rad, covfac);

  if (kwopts.ip(12) >= 2) {
    const int u = iout.iout;
    fio::lwrite(u, " Covalent bonds (by distance):");
    for (int i = 1; i <= natom; ++i) {
      std::string line = "  " + std::string(atlabel.atlab(i).view());
      for (int j = 1; j <= natom; ++j)
        if (at(ibond, ldim, i, j) == 1) line += "  " + std::string(atlabel.atlab(j).view());
      fio::fwrite(u, "(a)", line);
    }
    fio::lwrite(u);
  }
}

void BONDIT(BondMatrix& ibond, const BondMatrix& iconn) {
  const int natom = molsize.natom;
  for (int j = 1; j <= natom; ++j)
    for (int i = 1; i <= natom; ++i) ibond(i, j) = iconn(i, j);

  // Set once an atom has received a bond that joins fragments.
  FArray<std::int32_t, plimit::npa> joined{};
  const double rmax = 2.0 / convfac.bohr;
  FArray<std::int32_t, plimit::npa> ifrag{};
  for (int pass = 1;; ++pass) {
    int nfrag = 0;
    FRAG(nfrag, ifrag.data(), ibond.data());
    if (pass == 1 && nfrag > 1) fio::lwrite(iout.iout, " detected ", nfrag, " molecular fragments");
    if (nfrag == 1) return;

    // Closest contact between fragment 1 and the others; the first minimum
    // wins.
    double dmin = 1.0e8;
    int imin = 0, jmin = 0;
    for (int i = 1; i <= natom; ++i) {
      if (ifrag(i) != 1) continue;
      for (int j = 1; j <= natom; ++j) {
        if (ifrag(j) <= 1) continue;
        if (distmat.dist(i, j) < dmin) {
          dmin = distmat.dist(i, j);
          imin = i;
          jmin = j;
        }
      }
    }
    ibond(imin, jmin) = 1;
    ibond(jmin, imin) = 1;
    joined(imin) = 1;
    joined(jmin) = 1;

    if (kwopts.iopt(82) == 1) continue;
    // Further contacts between not yet joined atoms of different fragments
    // nearly as close. The flag of j is read once per row, so j may take
    // several such bonds in its own row.
    const double rcut = std::fmin(sp(1.3) * dmin, rmax);
    for (int j = 2; j <= natom; ++j) {
      if (joined(j) != 0) continue;
      for (int i = 1; i <= j - 1; ++i) {
        if (joined(i) == 0 && ifrag(i) != ifrag(j) && distmat.dist(j, i) < rcut) {
          ibond(i, j) = 1;
          ibond(j, i) = 1;
          joined(i) = 1;
          joined(j) = 1;
        }
      }
    }
  }
}

void HBONDIT(BondMatrix& ibond) {
  if (kwopts.iopt(81) != 0) return;
  const int natom = molsize.natom;
  const int u = iout.iout;
  const bool trace = kwopts.ip(70) >= 2;
  auto partner = [](int a) { return hbond_partner(atomtab.iatno(a)); };

  // The coordinates one column per atom, as GETANG takes them.
  std::vector<double> c(3 * std::size_t(natom > 0 ? natom : 1), 0.0);
  for (int a = 1; a <= natom; ++a)
    for (int k = 1; k <= 3; ++k) c[3 * std::size_t(a - 1) + std::size_t(k - 1)] = atomtab.xyz(a, k);
  const double pi = mathcon.pi;
  const double vdwscale = sp(0.9);

  for (int ia = 1; ia <= natom; ++ia) {
    if (atomtab.iatno(ia) != 1) continue;
    for (int ja = 1; ja <= natom; ++ja) {
      if (!partner(ja) || ibond(ia, ja) != 1) continue;
      if (trace) fio::fwrite(u, "(a,2i3,3x,2i4)", "HBONDIT: ja,ia", ja, ia, atomtab.iatno(ja), atomtab.iatno(ia));
      for (int ka = 1; ka <= natom; ++ka) {
        if (ka == ia || ka == ja || !partner(ka)) continue;
        const double d = distmat.dist(ia, ka);
        const double covsum = atprop.cov(ia) + atprop.cov(ka);
        const double vdwsum = vdwscale * (atprop.vdw(ia) + atprop.vdw(ka));
        if (trace) fio::fwrite(u, "(a,3i3,3f10.6)", "HBONDIT: ja,ia,ka,rik,cov,vdw", ja, ia, ka, d, covsum, vdwsum);
        if (d < covsum || d > vdwsum) continue;
        double ang = 0.0;
        GETANG(c.data(), ja, ia, ka, ang);
        const double a = std::fabs(ang);
        if (a > 0.5 * pi && a < 1.5 * pi) {
          ibond(ia, ka) = 1;
          ibond(ka, ia) = 1;
        }
      }
    }
  }
}

void BREAKIT(BondMatrix& out, const BondMatrix& in) {
  const int natom = molsize.natom;
  FArray<std::int32_t, plimit::npa> nlow{};
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= i - 1; ++j)
      if (in(i, j) == 1) ++nlow(i);
  if (&out != &in) out = in;
  for (int i = 1; i <= natom; ++i) {
    if (nlow(i) < 5) continue;
    for (int j = 1; j <= kLd; ++j) {
      out(i, j) = 0;
      out(j, i) = 0;
    }
  }
}

void BONDIFF(const std::int32_t* ib1, int ld, const std::int32_t* ib2, std::int32_t* ilist, int ldl,
             std::int32_t* nlist) {
  const int natom = molsize.natom;
  const int u = iout.iout;
  // Appends b to the list of a unless it is there already; a full list
  // (ldl entries) leaves b out with a line.
  auto append = [&](int a, int b) {
    std::int32_t& n = nlist[a - 1];
    std::int32_t* list = ilist + std::ptrdiff_t(a - 1) * ldl;
    const int held = n < ldl ? n : ldl;
    for (int k = 0; k < held; ++k)
      if (list[k] == b) return;
    if (n >= ldl) {
      fio::fwrite(u, "(1x,a,i4,a,i4,a)", "BONDIFF: partner list of atom", a, " is full; atom", b, " left out");
      return;
    }
    list[n] = b;
    ++n;
  };
  for (int i = 2; i <= natom; ++i) {
    for (int j = 1; j <= i - 1; ++j) {
      if (at(ib1, ld, j, i) == at(ib2, ld, j, i)) continue;
      fio::fwrite(u, "(1x,a,i4,i6)", "BONDIFF: ia,ja", i, j);
      append(i, j);
      append(j, i);
    }
  }
  fio::lwrite(u);
  for (int i = 1; i <= natom; ++i) {
    const int n = nlist[i - 1] < ldl ? nlist[i - 1] : ldl;
    if (n < 2) continue;
    // The first entry in 6 columns, all further ones in 4 columns on the
    // same line.
    const std::int32_t* list = ilist + std::ptrdiff_t(i - 1) * ldl;
    const std::vector<std::int32_t> entries(list, list + n);
    const std::string layout = "(1x,a,i4,i6,i6," + std::to_string(n - 1) + "i4)";
    fio::fwrite(u, layout, "ia, nnay(ia)", i, nlist[i - 1], entries);
  }
}

void BONDUN(std::int32_t* out, int ld, const std::int32_t* in) {
  const int natom = molsize.natom;
  for (int j = 2; j <= natom; ++j) {
    for (int i = 1; i <= j - 1; ++i) {
      if (at(in, ld, i, j) == 1) {
        at(out, ld, i, j) = 1;
        at(out, ld, j, i) = 1;
      }
    }
  }
}

void ZFRAGSOLV() {
  if (taskflg.isolv != 2) return;
  int ioff = 0;
  FMALLOC("8", 1, std::int64_t(kLd) * kLd, ioff);
  fragsolv(wkarr.ints(ioff));
  FFREE(ioff);
}

void FRAGSOLV(BondMatrix& ib) { fragsolv(ib.data()); }
