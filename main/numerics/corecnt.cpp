// Core counts, contraction tables, primitive normalization, the small
// overlap eigenvalue test, Mulliken populations and per-atom basis tables.
#include "main/numerics/corecnt.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/orbprint.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

// Derives per-atom and per-shell tables from the basis and geometry blocks, and prints Mulliken
// populations. The routines are mostly independent and meet in shared blocks: RDSUDO fills
// sudotab, which SYMSUDO then transposes, and CRUDEST and CRUDEST2ND run one helper over two shell
// sets into crudetab. The contraction heads that helper reads follow the layout SETJCONT writes.
// COUNTCOR and FREZMP are thin layers over COUNTCOR2, and ZMULLPOP only supplies work space to
// MULLPOP.
sudotab_blk sudotab;
crudetab_blk crudetab;
shset2_blk shset2;

namespace {

constexpr int kLastZ = 104;

// Core orbitals of element Z (the closed inner shells).
int core_orbitals(int z) {
  if (z <= 2) return 0;
  if (z <= 10) return 1;
  if (z <= 18) return 5;
  // A filled d shell joins the core only when the following p shell begins: zinc (30) has 9 core
  // orbitals, gallium (31) has 14.
  if (z <= 30) return 9;
  if (z <= 36) return 14;
  if (z <= 48) return 18;
  if (z <= 54) return 23;
  if (z <= 71) return 27;
  if (z <= 80) return 34;
  if (z <= 86) return 39;
  if (z <= 103) return 43;
  return 0;
}

// Minimal-basis orbitals of element Z.
int minimal_orbitals(int z) {
  if (z <= 2) return 1;
  if (z <= 4) return 2;
  if (z <= 10) return 5;
  if (z <= 12) return 6;
  if (z <= 18) return 9;
  if (z <= 20) return 10;
  // The whole d shell is counted as soon as it opens, so scandium (21) already has 10 + 5 = 15.
  if (z <= 30) return 15;
  if (z <= 36) return 18;
  if (z <= 38) return 19;
  if (z <= 48) return 24;
  if (z <= 54) return 27;
  if (z <= 56) return 28;
  if (z <= 57) return 33;
  if (z <= 80) return 40;
  if (z <= 86) return 43;
  if (z <= 88) return 44;
  if (z <= 89) return 49;
  if (z <= 103) return 56;
  return 0;
}

// Smallest exponent of each contraction group of every atom into out
// (nsh x npa); 1e6 in the remaining places.
void crude_table(const FArray<std::int32_t, plimit::npa>& nprim,
                 const FArray<double, plimit::nsh, plimit::npa>& zash,
                 const FArray<std::int32_t, plimit::nsh, plimit::npa>& jcont,
                 FArray<double, plimit::nsh, plimit::npa>& out) {
  const double none = 1.0e6;
  for (double& v : out) v = none;
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    int ish = 0;
    // Groups and primitives share the bound nsh, so a longer count is cut to the table's height.
    const int np = nprim(ia) < plimit::nsh ? nprim(ia) : plimit::nsh;
    for (int k = 1; k <= np; ++k) {
      // Only a group's head holds a positive jcont; the negative entries of its other members are
      // passed over here.
      if (jcont(k, ia) <= 0) continue;
      const int last = k + jcont(k, ia) - 1 < np ? k + jcont(k, ia) - 1 : np;
      double emin = zash(k, ia);
      for (int p = k + 1; p <= last; ++p) {
        if (zash(p, ia) < emin) emin = zash(p, ia);
      }
      // Results are packed by group number, not by primitive place: jcont 3, -1, -1, 1 with
      // exponents 10, 2, 0.5, 0.3 gives 0.5 and 0.3 in places 1 and 2.
      out(++ish, ia) = emin;
    }
  }
}

}  // namespace

void COUNTCOR2(int& ncor, int& nmin, int* icor, int* imin) {
  ncor = 0;
  nmin = 0;
  for (int i = 1; i <= molsize.natom; ++i) {
    const int ecp = ecptab.lpcor(i);
    // Turns replaced electrons into doubly filled orbitals; an odd 5 gives 2, or 3 when iopt(222)
    // is 1. The same h comes off both counts: Z = 53 with 46 electrons replaced gives 23 - 23 = 0
    // core and 27 - 23 = 4 minimal orbitals.
    const int h = kwopts.iopt(222) == 1 ? (ecp + 1) / 2 : ecp / 2;
    const int z = atomtab.iatno(i);
    if (atomtab.iatnuc(i) == 0 || z < 1 || z > kLastZ) {
      icor[i - 1] = 0;
      imin[i - 1] = 0;
    } else {
      icor[i - 1] = core_orbitals(z) - h;
      imin[i - 1] = minimal_orbitals(z) - h;
    }
    ncor += icor[i - 1];
    nmin += imin[i - 1];
  }
}

void COUNTCOR(int& ncor, int& nmin) {
  // These arrays hold npa atoms, so molsize.natom must not exceed npa.
  int icor[plimit::npa];
  int imin[plimit::npa];
  COUNTCOR2(ncor, nmin, icor, imin);
}

void FREZMP(int& nfrz) {
  int ncor = 0;
  int nmin = 0;
  COUNTCOR(ncor, nmin);
  nfrz = taskflg.mp2 >= 2 ? ncor : 0;
}

// Counts 3, 1, 2 give jcont 3, -1, -1, 1, 2, -5. Each count must be at least 1 and their sum at
// most n, since the writes are not checked against n.
void SETJCONT(int n, int ng, const int* ncount, int* jcont) {
  for (int i = 0; i < n; ++i) jcont[i] = 0;
  int p = 0;
  for (int g = 0; g < ng; ++g) {
    const int cnt = ncount[g];
    jcont[p] = cnt;
    for (int k = p + 2; k <= p + cnt; ++k) jcont[k - 1] = -(p + 1);
    p += cnt;
  }
}

void SETNFSH(int n, int ld, const int* nsh, const int* ltype, const int* inew, int* ifirst,
             int& ntot) {
  // The running total is not reset between atoms, so ifirst holds offsets over the whole basis,
  // counted from 0. Shells of 1 and 3 functions followed by a sharing shell give ifirst 0, 1, 1
  // and ntot 4.
  ntot = 0;
  const std::size_t l = static_cast<std::size_t>(ld);
  for (int j = 1; j <= n; ++j) {
    const std::size_t col = static_cast<std::size_t>(j - 1) * l;
    for (int i = 1; i <= nsh[j - 1]; ++i) {
      const std::size_t at = col + static_cast<std::size_t>(i - 1);
      if (inew[at] > 0) {
        ifirst[at] = ntot;
        // A sharing shell adds nothing to ntot, and its own ltype is not looked at.
        ntot += shtab.ncart(ltype[at]);
      } else if (i == 1) {
        GIVEUP();
        fio::lwrite(iout.iout, " Fatal error : ns = 1 in setting nfsh()");
        SPLAT();
      } else {
        ifirst[at] = ifirst[at - 1];
      }
    }
  }
}

void SETRCOEF(int n, int ld, const int* npr, const int* ltype, const double* alpha,
              const double* coef, double* rcoef) {
  const std::size_t l = static_cast<std::size_t>(ld);
  for (int j = 1; j <= n; ++j) {
    const std::size_t col = static_cast<std::size_t>(j - 1) * l;
    for (int i = 1; i <= npr[j - 1]; ++i) {
      const std::size_t at = col + static_cast<std::size_t>(i - 1);
      const int lt = ltype[at];
      const double L = static_cast<double>(lt - 1);
      // This is the norm of the primitive provided pi32 is pi^(3/2) and dfac(L) is (2L - 1)!!. For
      // L = 0 and alpha = 1 the factor is then (2 / pi)^0.75 = 0.7127.
      rcoef[at] = coef[at] * std::pow(2.0, L + 0.75) * std::pow(alpha[at], L / 2.0 + 0.75) /
                  std::sqrt(mathcon.pi32 * mathcon.dfac(lt - 1));
    }
  }
}

void SMALLE(double thresh, const int* isymin, int* isymout) {
  const int n = basdim.nfb;
  const int io = iout.iout;
  const int lvl = kwopts.ip(22);
  auto pairs = [n, io](const int* lab) {
    fio::Items items;
    for (int i = 1; i <= n; ++i) {
      items.add(lab[i - 1]);
      items.add(smalltab.smallv(i));
    }
    fio::write(io, "(5(i4,f11.6))", items);
  };
  if (lvl >= 2) {
    fio::lwrite(io, " Small Eigenvalue ", thresh);
    pairs(isymin);
  }
  for (int i = 1; i <= n; ++i) {
    isymout[i - 1] = isymin[i - 1];
    const double e = smalltab.smallv(i);
    // The test is strict, so an eigenvalue equal to thresh in size is kept. Labels already
    // negative pass through unchanged. The input label is read before -1 is stored, so isymin and
    // isymout may be one array.
    if (isymin[i - 1] >= 0 && std::fabs(e) < thresh) {
      isymout[i - 1] = -1;
      if (lvl > 1) {
        fio::lwrite(io, " Warning: small eigenvalue of S, number ", i);
        fio::lwrite(io, " has value ", e, " which is < ", thresh);
        fio::lwrite(io, " The corresponding eigenvector is not used");
      }
    }
  }
  if (lvl >= 2) pairs(isymout);
}

void ZMULLPOP() {
  // The counts are widened to 64 bits so that nfb * nfb is not formed in 32-bit arithmetic.
  const std::int64_t nfb = basdim.nfb;
  const std::int64_t nocc = orbcnt.nocc;
  int is = 0, ic = 0, it = 0;
  FMALLOC("olapmpop", 2, nfb * nfb, is);
  FMALLOC("evslmpop", 2, nfb * nocc, ic);
  FMALLOC("tmpmpopu", 2, nfb * nocc, it);
  MULLPOP(wkarr.real(is), wkarr.real(ic), wkarr.real(it));
  FFREE(it);
  FFREE(ic);
  FFREE(is);
}

void MULLPOP(double* s, double* c, double* t) {
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  const int io = iout.iout;
  const std::size_t ld = static_cast<std::size_t>(nfb);
  RDSTRIP(nfb, nfb, 2, 0, s);
  RDSTRIP(nfb, nocc, 6, 0, c);
  // Forms t = S C once, so that each population below needs only products of matching elements of
  // c and t.
  SGEMM("n", "n", nfb, nocc, nfb, 1.0, s, nfb, c, nfb, 0.0, t, nfb);

  std::vector<double> pop(ld > 0 ? ld : 1, 0.0);
  for (int mu = 1; mu <= nfb; ++mu) {
    double sum = 0.0;
    for (int i = 1; i <= nocc; ++i) {
      const std::size_t at = static_cast<std::size_t>(mu - 1) + static_cast<std::size_t>(i - 1) * ld;
      // Each orbital's share is weighted by twice the eff of its shell. For two functions with
      // overlap 0.5 and c = 0.577 each, t is 0.866, and with eff = 1 each function gets 2 * 0.5 =
      // 1 electron. For normalized orbitals the populations add up to the sum of these weights.
      sum += 2.0 * hamcoef.eff(hamshell.iorbshl(i)) * c[at] * t[at];
    }
    pop[static_cast<std::size_t>(mu - 1)] = sum;
  }

  if (kwopts.ip(74) >= 2) {
    fio::lwrite(io, " Population for each basis function");
    for (int mu = 1; mu <= nfb; ++mu) fio::fwrite(io, "(i5,f20.15)", mu, pop[static_cast<std::size_t>(mu - 1)]);
  }
  fio::lwrite(io, " Mulliken Population for each atom");
  fio::Items atoms;
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    double sum = 0.0;
    // nast(ia - 1) serves as the number of functions before atom ia, which is also the 0-based
    // start of its part of pop.
    const int h0 = atfunc.nast(ia - 1);
    for (int j = 1; j <= atshell.naf(ia); ++j) sum += pop[static_cast<std::size_t>(h0 + j - 1)];
    atoms.add(sum);
  }
  fio::write(io, "(8f10.4)", atoms);
  fio::lwrite(io, " Mulliken population for each basis function");
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    ATPRTEV(ia, 0, pop.data() + atfunc.nast(ia - 1), sp(0.05));
  }
  double total = 0.0;
  for (int mu = 1; mu <= nfb; ++mu) total += pop[static_cast<std::size_t>(mu - 1)];
  fio::fwrite(io, "(a,f12.6)", " Total Mulliken Population ", total);
}

void RDSUDO(int k) {
  const int iu = punit::iosudo;
  if (k < 1 || k > kSudoMax) {
    GIVEUP();
    fio::lwrite(iout.iout, " Illegal block size in rdsudo ", k);
    SPLAT();
  }
  std::int32_t count = 0;
  fio::RecordIn rec;
  int ios = 0;
  fio::uread(iu, rec, &ios);
  // A record too short for the flags and the count is treated like a failed read, so neither is
  // used half filled.
  if (ios == 0 && !(rec.get(sudotab.isudo.data(), plimit::npa) && rec.get(count))) ios = fio::kEor;
  if (ios != 0) {
    GIVEUP();
    fio::fwrite(iout.iout, "(1x,a,i3,a,a)", "Error reading from unit", iu, " in subr ", "rdsudo");
    SPLAT();
  }
  std::vector<double> vals(count > 0 ? static_cast<std::size_t>(count) : 1);
  RDVEC(iu, count, vals.data());
  std::size_t next = 0;
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    const bool flagged = sudotab.isudo(ia) != 0;
    // Checked before each flagged block, so vals is not read past count: k = 2 with two flagged
    // atoms needs 8 values. Surplus values are ignored, and a negative count is taken as 0 before
    // the unsigned comparison.
    if (flagged && next + static_cast<std::size_t>(k * k) > static_cast<std::size_t>(count > 0 ? count : 0)) {
      GIVEUP();
      fio::lwrite(iout.iout, " Too few values on unit 87 in rdsudo ", count);
      SPLAT();
    }
    for (int j = 1; j <= k; ++j) {
      // Values run down the columns, i fastest. Only the leading k x k part is set; the rest of
      // the block keeps its earlier contents.
      for (int i = 1; i <= k; ++i) sudotab.sudo(i, j, ia) = flagged ? vals[next++] : 0.0;
    }
  }
}

void SYMSUDO(int k) {
  if (k < 1 || k > kSudoMax) {
    GIVEUP();
    fio::lwrite(iout.iout, " Illegal block size in symsudo ", k);
    SPLAT();
  }
  for (int ia = 1; ia <= molsize.natom; ++ia) {
    for (int j = 1; j <= k; ++j) {
      // A plain transpose, with no averaging of the two halves. It needs the k given to RDSUDO, as
      // elements beyond that block were not read.
      for (int i = 1; i <= k; ++i) sudotab.sudot(i, j, ia) = sudotab.sudo(j, i, ia);
    }
  }
}

// The contraction heads in jcont must be set before this runs, because they alone mark where the
// groups start.
void CRUDEST() { crude_table(atbas.nash, atprim.zash, atprim.jcont, crudetab.expsh); }

void CRUDEST2ND() { crude_table(shset2.nash, shset2.zash, shset2.jcont, crudetab.expsh2); }
