// Basis-function blocks: the contraction blocks of every atom with the
// Cartesian function number of every basis function, the superblocks (a
// block joined with its sp partner), and the effective-exponent class of
// every superblock and basis function.
#include "main/basis/basis_block.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

constexpr int kNpcb = plimit::npcb;

// Cartesian functions of shell type l, and of all types below l.
int nfn(int l) { return shtab.ncart(l); }
int nbelow(int l) { return shtab.ncum(l - 1); }

// Contraction heads of atom ia.
int count_heads(int ia) {
  int n = 0;
  for (int h = 1; h <= atbas.nash(ia); ++h)
    if (atprim.jcont(h, ia) > 0) ++n;
  return n;
}

// Heads of superblocks of atom ia: heads that are not the p part of a pair.
int count_superheads(int ia) {
  int n = 0;
  for (int h = 1; h <= atbas.nash(ia); ++h)
    if (atprim.jcont(h, ia) > 0 && atprim.ishl(h, ia) >= 0) ++n;
  return n;
}

// One record of integers, 20 fields of width 4 to a line; no values give an
// empty line.
void print_i4(const std::vector<std::int32_t>& v) { fio::fwrite(iout.iout, "(20i4)", v); }

}  // namespace

void BFBLOCK() {
  const int natom = molsize.natom;
  for (int ia = 1; ia <= natom; ++ia) {
    // The count is known before the tables are written, so an atom with too
    // many blocks stops the run without writing past them.
    const int nhead = count_heads(ia);
    if (nhead > kNpcb) {
      GIVEUP();
      fio::lwrite(iout.iout, " Bummer  ! atom ", ia, " has ", nhead);
      fio::lwrite(iout.iout, "contraction blocks, yet npcb is only ", kNpcb);
      SPLAT();
    }
    int n = 0;
    for (int h = 1; h <= atbas.nash(ia); ++h) {
      if (atprim.jcont(h, ia) > 0) {
        ++n;
        blkrot.ibkst(ia, n) = h;
        blkrot.ibkl(ia, n) = atprim.lash(h, ia);
      }
      if (n > 0) blkrot.ibken(ia, n) = h;
    }
    blkrot.ncblk(ia) = n;
    int f = atfunc.nast(ia - 1) + 1;
    for (int k = 1; k <= n; ++k) {
      blkrot.ibkf(ia, k) = f;
      f += nfn(blkrot.ibkl(ia, k));
    }
  }

  bfatom.lmaxmol = 0;
  int f = 1;
  for (int ia = 1; ia <= natom; ++ia) {
    bfatom.lmaxat(ia) = 0;
    for (int k = 1; k <= blkrot.ncblk(ia); ++k) {
      const int l = blkrot.ibkl(ia, k);
      bfatom.lmaxat(ia) = std::max(bfatom.lmaxat(ia), l);
      bfatom.lmaxmol = std::max(bfatom.lmaxmol, l);
      for (int j = 1; j <= nfn(l); ++j) bfatom.ibftyp(f++) = nbelow(l) + j;
    }
  }

  if (kwopts.ip(1) >= 3) {
    fio::lwrite(iout.iout, " Max angular momentum for molecule ", bfatom.lmaxmol);
    fio::lwrite(iout.iout, " Max angular momentum for each atom");
    print_i4(std::vector<std::int32_t>(bfatom.lmaxat.begin(), bfatom.lmaxat.begin() + natom));
    fio::lwrite(iout.iout, " Basis Function type for each basis function ");
    for (int ia = 1; ia <= natom; ++ia) {
      const int f1 = atfunc.nast(ia - 1) + 1;
      std::vector<std::int32_t> v;
      for (int i = f1; i < f1 + atshell.naf(ia); ++i) v.push_back(bfatom.ibftyp(i));
      print_i4(v);
    }
  }
}

void BFBLOCK2() {
  const int natom = molsize.natom;
  for (int ia = 1; ia <= natom; ++ia) {
    const int nsup = count_superheads(ia);
    if (nsup > kNpcb) {
      GIVEUP();
      fio::lwrite(iout.iout, " Bummer  ! atom ", ia, " has ", nsup, " contraction");
      fio::lwrite(iout.iout, " blocks, yet parameter npcb is only ", kNpcb);
      SPLAT();
    }
    int n = 0;
    for (int h = 1; h <= atbas.nash(ia); ++h) {
      const int jc = atprim.jcont(h, ia);
      const int is = atprim.ishl(h, ia);
      if (jc > 0 && is >= 0) {
        ++n;
        bfblk.icstrt2(ia, n) = h;
        bfblk.icend2(ia, n) = h;
        bfblk.iskip2(ia, n) = 0;
        bfblk.mama(ia, n) = 0;
        bfblk.nblkf(ia, n) = nfn(atprim.lash(h, ia));
        if (is > 0) {
          // The s head with its p partner.
          bfblk.nblkf(ia, n) += nfn(atprim.lash(h + is, ia));
          if (bfblk.nblkf(ia, n) != 4) fio::lwrite(iout.iout, " bad superblock ");
          bfblk.iskip2(ia, n) = is;
        }
      } else if (jc < 0 && n > 0 && -jc == bfblk.icstrt2(ia, n)) {
        bfblk.icend2(ia, n) = h;
      }
    }
    bfblk.nsbl(ia) = n;
    bfblk.nsbl1(ia) = n;
    bfblk.nsbl2(ia) = n;
  }

  int f = 1;
  for (int ia = 1; ia <= natom; ++ia)
    for (int k = 1; k <= bfblk.nsbl(ia); ++k) {
      bfblk.ifstrt(ia, k) = f;
      f += bfblk.nblkf(ia, k);
    }

  if (kwopts.ip(1) >= 6) {
    for (int ia = 1; ia <= natom; ++ia) {
      fio::lwrite(iout.iout, " atom ", ia);
      fio::lwrite(iout.iout, " icb,nblkf(ia,icb) ", "icstrt2(ia,icb),icend2(ia,icb),iskip2(ia,icb)");
      for (int k = 1; k <= bfblk.nsbl(ia); ++k)
        fio::lwrite(iout.iout, k, bfblk.nblkf(ia, k), bfblk.icstrt2(ia, k), bfblk.icend2(ia, k),
                    bfblk.iskip2(ia, k));
    }
  }
}

void SETKSBL() {
  const bool print = kwopts.ip(27) >= 4;
  if (print) {
    fio::write_record(iout.iout, "");
    fio::lwrite(iout.iout, " ia  icb  ksbl    zuse");
  }
  const int natom = molsize.natom;
  for (int ia = 1; ia <= natom; ++ia) {
    for (int k = 1; k <= bfblk.nsbl(ia); ++k) {
      const int h1 = bfblk.icstrt2(ia, k), h2 = bfblk.icend2(ia, k);
      const int preset = basloc.kss(h1, ia);
      if (preset >= 0) {
        atblk.ksbl(ia, k) = preset;
        if (print) fio::fwrite(iout.iout, "(3i5)", ia, k, preset);
        continue;
      }
      // Effective exponent: the exponents of the head's own block weighted
      // by the cubed coefficients.
      double sw = 0.0, swz = 0.0;
      for (int h = h1; h <= h2; ++h) {
        const double c = std::fabs(atprim.coef(h, ia));
        const double w = c * c * c;
        sw += w;
        swz += w * atprim.zash(h, ia);
      }
      const double zuse = swz / sw;
      const int n = h2 - h1 + 1;
      int cls;
      if ((n == 1 && zuse < kw183.srlru) || (n >= 2 && zuse < kw183.srlrc))
        cls = 0;
      else if (zuse < sp(0.8))
        cls = 1;
      else if (zuse < 1.0)
        cls = 2;
      else if (zuse < 1.5)
        cls = 3;
      else
        cls = 4;
      atblk.ksbl(ia, k) = cls;
      if (print) fio::fwrite(iout.iout, "(3i5,f12.5)", ia, k, cls, zuse);
    }
  }

  int q = 0;
  for (int ia = 1; ia <= natom; ++ia)
    for (int k = 1; k <= bfblk.nsbl(ia); ++k) {
      for (int j = 1; j <= bfblk.nblkf(ia, k); ++j) atblk.ksclass(q + j) = atblk.ksbl(ia, k);
      q += bfblk.nblkf(ia, k);
    }
}
