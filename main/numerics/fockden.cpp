// Nuclear repulsion, Fock operators, orbital energies and densities.
#include "main/numerics/fockden.hpp"

#include <cmath>
#include <cstdint>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/store.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

// Most coefficients of a Fock operator: two per Hamiltonian, as many
// Hamiltonians as the shell table ihamshl holds (nomx).
constexpr int kMaxTerms = 2 * plimit::nomx;

void energy_line(std::string_view text, double e) {
  fio::fwrite(iout.iout, "(2x,a,f16.9,1x,a)", text, e, "hartrees");
}

// GETFOCK relies on this not returning: its test on 2 * nham stands ahead of the loops that fill
// c, so running on would write past that array.
[[noreturn]] void bad_fock_flag(int iflag, int iurohf) {
  GIVEUP();
  fio::lwrite(iout.iout, " Unrecognized flag to getfock ");
  fio::lwrite(iout.iout, iflag, iurohf);
  SPLAT();
}

// Reads the nocc stored orbitals (matrix 6) into c.
void read_occupied(double* c) {
  RDSTRIP(basdim.nfb, orbcnt.nocc, 6, 0, c);
}

// Occupation factor of the shell of orbital i.
double shell_factor(int i) { return hamcoef.eff(hamshell.iorbshl(i)); }

}  // namespace

void NUCREP() {
  const int natom = molsize.natom;
  double enn = 0.0;
  for (int i = 1; i <= natom; ++i) {
    // Stopping at j < i counts each pair once; three atoms give (2,1), (3,1) and (3,2).
    for (int j = 1; j < i; ++j) {
      const double zz = atomtab.charge(i) * atomtab.charge(j);
      // A dummy atom may sit on a real one: a zero product adds nothing.
      if (zz == 0.0) continue;
      // The distance comes from distmat, not from xyz, so that table must match the current
      // coordinates before the call. The point-charge loops below work out their distances from
      // xyz themselves.
      enn += zz / distmat.dist(i, j);
    }
  }

  // The limit is compared with squared distances, so 1e-12 here stands for a separation of 1e-6.
  // The test comes before the root and the division, which keeps coincident points from dividing
  // by zero.
  const double dmin2 = sp(1.0e-12);
  const int npch = pchg.npch;
  double enp = 0.0;
  for (int i = 1; i <= natom; ++i) {
    for (int k = 1; k <= npch; ++k) {
      const double dx = atomtab.xyz(i, 1) - pchg.pcxyz(k, 1);
      const double dy = atomtab.xyz(i, 2) - pchg.pcxyz(k, 2);
      const double dz = atomtab.xyz(i, 3) - pchg.pcxyz(k, 3);
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 <= dmin2) continue;
      enp += atomtab.charge(i) * pchg.pcq(k) / std::sqrt(d2);
    }
  }
  double epp = 0.0;
  for (int k = 1; k <= npch; ++k) {
    const double xk = pchg.pcxyz(k, 1), yk = pchg.pcxyz(k, 2), zk = pchg.pcxyz(k, 3);
    const double qk = pchg.pcq(k);
    for (int l = 1; l < k; ++l) {
      const double dx = xk - pchg.pcxyz(l, 1);
      const double dy = yk - pchg.pcxyz(l, 2);
      const double dz = zk - pchg.pcxyz(l, 3);
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 <= dmin2) continue;
      epp += qk * pchg.pcq(l) / std::sqrt(d2);
    }
  }

  enrgs.energy(2) = enn;
  enrgs.energy(3) = enp;
  enrgs.energy(4) = epp;
  // This line shows the bare nuclear term even when the stored value is about to take in the other
  // two.
  energy_line("nuclear repulsion energy.......", enn);
  if (npch > 0 && kwopts.ip(117) > 1) {
    energy_line("nuclear-point charge energy....", enp);
    energy_line("point-charge repulsion energy..", epp);
  }
  // Slots 3 and 4 keep their parts after this sum, so with ip(117) below 2 adding slots 2 to 4
  // would count the point-charge terms twice. From 2 up the three slots are separate and can be
  // added.
  if (kwopts.ip(117) < 2) enrgs.energy(2) = enp + enn + epp;
}

// The coefficients are settled first and the stored matrices are then added one at a time through
// w, so two nfb x nfb arrays are enough however many terms there are.
void GETFOCK(int iflag, double* f, double* w) {
  const int iurohf = hamopt.irohfu;
  const int nham = molsize.nham;
  double c0 = 1.0;
  double c[kMaxTerms];
  int nt = 0;
  if (iurohf == 0 && iflag >= 0) {
    // iflag names a Hamiltonian; one beyond the count has no shell.
    if (iflag > nham || 2 * nham > kMaxTerms) bad_fock_flag(iflag, iurohf);
    // The terms come in pairs, one pair per Hamiltonian j: c[2j-2] weights record jkrec(1) + 2j -
    // 1 and c[2j-1] the record after it. For j = 2 these are c[2] and c[3] with records jkrec(1) +
    // 3 and + 4.
    nt = 2 * nham;
    // A Hamiltonian without orbitals has no shell (0): its terms are 0.
    if (iflag > 0) {
      const int k = hamshell.ihamshl(iflag);
      c0 = k > 0 ? hamcoef.eff(k) : 0.0;
      for (int j = 1; j <= nham; ++j) {
        const int h = hamshell.ihamshl(j);
        c[2 * j - 2] = k > 0 && h > 0 ? hamcoef.aj(k, h) : 0.0;
        c[2 * j - 1] = k > 0 && h > 0 ? hamcoef.bk(k, h) : 0.0;
      }
    } else {
      // c0 keeps its 1 here. A shell with eff = 1 gets weights 2 and -1 for its pair, one with eff
      // = 0.5 gets 1 and -0.5.
      for (int j = 1; j <= nham; ++j) {
        const int h = hamshell.ihamshl(j);
        c[2 * j - 2] = h > 0 ? 2.0 * hamcoef.eff(h) : 0.0;
        c[2 * j - 1] = h > 0 ? -hamcoef.eff(h) : 0.0;
      }
    }
  } else if (iurohf > 0 && iflag >= 0 && iflag <= 3) {
    // The row is iflag and the column the record after jkrec(1). Rows 2 and 3 differ just in which
    // of the second and fourth records carries the -1.
    static constexpr double kRohf[4][4] = {
        {1.0, -0.5, 1.0, -0.5}, {1.0, -0.5, 1.0, -0.5}, {1.0, -1.0, 1.0, 0.0}, {1.0, 0.0, 1.0, -1.0}};
    nt = 4;
    for (int m = 0; m < 4; ++m) c[m] = kRohf[iflag][m];
  } else {
    bad_fock_flag(iflag, iurohf);
  }

  const int nfb = basdim.nfb;
  const int nn = nfb * nfb;
  RDSTRIP(nfb, nfb, 17, 0, f);
  // The scaling has to come before the sum, since c0 belongs to M(17) alone.
  SSCAL(nn, c0, f, 1);
  for (int m = 1; m <= nt; ++m) {
    // A term with coefficient 0 is read as well, so the store must hold all nt matrices.
    RDSTRIP(nfb, nfb, jkrec.jkrec(1) + m, 0, w);
    SAXPY(nn, c[m - 1], w, 1, f, 1);
  }
}

void DIANERG(int imat, double* e, double* w, double* t, const double* c, int n) {
  const int nfb = basdim.nfb;
  RDSTRIP(nfb, nfb, imat, 0, w);
  // Forming M c once leaves a single dot product per column; the off-diagonal elements of c' M c
  // are never worked out.
  SGEMM("n", "n", nfb, n, nfb, 1.0, w, nfb, c, nfb, 0.0, t, nfb);
  for (int k = 1; k <= n; ++k) {
    const std::int64_t off = std::int64_t(k - 1) * nfb;
    e[k - 1] = SDOT(nfb, c + off, 1, t + off, 1);
  }
}

void IFILL(std::int32_t* ia, int /*n*/, int i1, int i2, std::int32_t ival) {
  for (int i = i1; i <= i2; ++i) ia[i - 1] = ival;
}

void RFILL(double* a, int /*n*/, int i1, int i2, double val) {
  for (int i = i1; i <= i2; ++i) a[i - 1] = val;
}

void DENTAL(double fac, double* d, double* c) {
  const int nfb = basdim.nfb;
  const int ncl = orbcnt.ncore;
  const int nocc = orbcnt.nocc;
  read_occupied(c);
  // The zero beta overwrites whatever d held, so this product must come before the open orbitals,
  // which add with beta 1. Closed orbitals weigh 1, so a density with two electrons in each needs
  // fac = 2.
  SGEMM("n", "t", nfb, nfb, ncl, 1.0, c, nfb, c, nfb, 0.0, d, nfb);
  for (int i = ncl + 1; i <= nocc; ++i) {
    const double* ci = c + std::int64_t(i - 1) * nfb;
    SGEMM("n", "t", nfb, nfb, 1, shell_factor(i), ci, nfb, ci, nfb, 1.0, d, nfb);
  }
  SSCAL(nfb * nfb, fac, d, 1);
}

void DENTALB(double* da, double* db, double* c) {
  const int nfb = basdim.nfb;
  const int ncl = orbcnt.ncore;
  const int nocc = orbcnt.nocc;
  read_occupied(c);
  SGEMM("n", "t", nfb, nfb, ncl, 1.0, c, nfb, c, nfb, 0.0, da, nfb);
  // The copy is taken while da holds the closed orbitals and nothing else; db then grows on its
  // own.
  SCOPY(nfb * nfb, da, 1, db, 1);
  if (nocc > ncl) {
    const double* co = c + std::int64_t(ncl) * nfb;
    // Equal weights let the remaining orbitals go in as one product, where DENTAL needs one per
    // orbital for its shell factors.
    SGEMM("n", "t", nfb, nfb, nocc - ncl, 1.0, co, nfb, co, nfb, 1.0, db, nfb);
  }
}

void DENTALA(int iatom, double fac, double* d, const double* c) {
  const int nfb = basdim.nfb;
  const int ncl = orbcnt.ncore;
  const int nocc = orbcnt.nocc;
  const int naf = atshell.naf(iatom);
  const int ld = shcnt.mxnaf;
  // An atom without functions leaves d as it was, not zeroed.
  if (naf <= 0) return;
  // nast(iatom - 1) counts the functions before this atom, so it is also the zero-based first row.
  // With nast(1) = 5, atom 2 starts at row 6. The step between columns stays nfb.
  const double* rows = c + atfunc.nast(iatom - 1);
  SGEMM("n", "t", naf, nfb, ncl, 1.0, rows, nfb, c, nfb, 0.0, d, ld);
  for (int i = ncl + 1; i <= nocc; ++i) {
    const std::int64_t off = std::int64_t(i - 1) * nfb;
    SGEMM("n", "t", naf, nfb, 1, shell_factor(i), rows + off, nfb, c + off, nfb, 1.0, d, ld);
  }
  // Scaling goes column by column because d has mxnaf rows per column and just the first naf are
  // set; the rest keep their old contents.
  for (int j = 1; j <= nfb; ++j) SSCAL(naf, fac, d + std::int64_t(j - 1) * ld, 1);
}
