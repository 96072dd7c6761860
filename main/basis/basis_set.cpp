// The basis of the molecule, atom by atom. BASISET reads every distinct
// (basis name, element) once through the library reader and copies it to
// the later atoms that repeat it, sets the nuclear charges of the ECP atoms
// and the per-atom counts; FIXBASIS derives the per-primitive tables that
// the integral programs read (sp pairing, function offsets, normalized
// coefficients, per-function MGVB factors).
#include "main/basis/basis_set.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "main/basis/basis_read.hpp"
#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

constexpr int kNsh = plimit::nsh;
constexpr int kNpa = plimit::npa;

// Cartesian functions of shell type code l (1 s, 2 p, 3 d, ...).
int nfunc(int l) { return shtab.ncart(l); }

// Every table that the assembly fills, back to its empty state.
void clear_tables() {
  basdim.nfb = 0;
  for (int w = 1; w <= 5; ++w) basdim.nbasx(w) = 0;
  for (int i = 1; i <= kNpa; ++i) {
    ecptab.lpcor(i) = 0;
    // Atoms that get no basis keep no ECP: "no ECP" is lpmax -1, as the
    // reader returns it.
    ecptab.lpmax(i) = -1;
    for (int p = 1; p <= 16; ++p) ecptab.nlp(p, i) = 0;
    atshell.naf(i) = atshell.naf1(i) = atshell.naf2(i) = 0;
    atbas.nash(i) = atbas.nash1(i) = atbas.nash2(i) = 0;
    for (int k = 1; k <= kNsh; ++k) {
      atprim.coef(k, i) = 1.0;
      atprim.lash(k, i) = 1;
      atprim.ishl(k, i) = 0;
    }
  }
  for (int i = 0; i <= kNpa; ++i) atfunc.nast(i) = atfunc.nast1(i) = atfunc.nast2(i) = 0;
}

// icopy(i): the last earlier atom with the same basis name (all 16
// characters) and element. Only atoms that carry basis functions are read,
// so only they can be copied from.
void find_repeats(int natom) {
  for (int i = 1; i <= kNpa; ++i) basloc.icopy(i) = 0;
  for (int i = 1; i <= natom; ++i) {
    for (int j = i - 1; j >= 1; --j) {
      if (atomtab.iatbas(j) == 0) continue;
      if (atomtab.iatno(j) != atomtab.iatno(i)) continue;
      if (std::equal(atbasnm.bname(j).data(), atbasnm.bname(j).data() + 16, atbasnm.bname(i).data())) {
        basloc.icopy(i) = j;
        break;
      }
    }
  }
}

// ECP atoms: their nuclear charges lose the core electrons of the
// potential; atoms without basis functions or without a nucleus have none.
void count_ecp(int natom) {
  const int io = iout.iout;
  int necp = 0;
  ecptab.iecp = 0;
  for (int i = 1; i <= natom; ++i) {
    if (atomtab.iatbas(i) == 0 || atomtab.iatnuc(i) == 0) {
      ecptab.lpcor(i) = 0;
      continue;
    }
    if (ecptab.lpcor(i) > 0) {
      ++necp;
      ecptab.iecp = 1;
    }
    atomtab.ichg(i) = atomtab.iatno(i) - ecptab.lpcor(i);
    atomtab.charge(i) = static_cast<double>(atomtab.ichg(i));
  }
  if (necp == 1) fio::lwrite(io, " This run will use ECP on 1 atom");
  if (necp > 1) fio::lwrite(io, " This run will use ECP on ", necp, " atoms");
}

void check_limits() {
  const int io = iout.iout;
  if (basdim.nfb > plimit::nfmx) {
    GIVEUP();
    fio::lwrite(io, " too many internal basis functions");
    fio::lwrite(io, " nfb ", basdim.nfb, "    nfmx ", plimit::nfmx);
    SPLAT();
  }
  if (shcnt.mxnaf > plimit::nafmx) {
    GIVEUP();
    fio::lwrite(io, " too many basis functions on a single atom");
    fio::lwrite(io, " mxnaf  ", shcnt.mxnaf, "    nafmx ", plimit::nafmx);
    SPLAT();
  }
}

}  // namespace

void BASISET() {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  const int natom = molsize.natom;

  clear_tables();
  find_repeats(natom);

  int ndmin = 6;
  for (int i = 1; i <= natom; ++i) {
    if (atomtab.iatbas(i) == 0) continue;
    if (basloc.icopy(i) == 0) {
      std::int32_t nd = 0;
      BASES(i, nd);
      ndmin = std::min(ndmin, static_cast<int>(nd));
    } else {
      COPYBS(basloc.icopy(i), i);
    }
  }
  if (gsssrc.numd == 0) gsssrc.numd = ndmin;

  count_ecp(natom);

  for (int i = 1; i <= natom; ++i) {
    double z = 1.0e9;
    for (int k = 1; k <= atbas.nash(i); ++k) z = std::min(z, atprim.zash(k, i));
    pairscr.expmin(i) = z;
  }

  shcnt.mxnaf = 0;
  for (int i = 1; i <= natom; ++i) {
    atbas.nash1(i) = atbas.nash2(i) = atbas.nash(i);
    atfunc.nast(i) = atfunc.nast(i - 1) + atshell.naf(i);
    shcnt.mxnaf = std::max(shcnt.mxnaf, atshell.naf(i));
  }
  basdim.nfb = atfunc.nast(natom);
  basdim.nbasx(4) = basdim.nbasx(5) = basdim.nfb;
  orbcnt.nvirt = orbcnt.norb = basdim.nfb;

  check_limits();
  TIME2(t1, t2, " basis-set");
}

void BASES(int iat, std::int32_t& nd) {
  const int io = iout.iout;
  const int lvl = kwopts.ip(27);
  if (lvl > 2) fio::lwrite(io, " bases ", iat, "    ", atbasnm.bname(iat));

  std::int32_t ncon = 0;
  FArray<std::int32_t, kNsh> nprsh{};
  READBS(iat, ncon, nprsh.data(), atbasnm.bname(iat), &atprim.zash(1, iat), &atprim.coef(1, iat),
         &atprim.lash(1, iat), &basloc.smgvb(1, iat), atbas.nash(iat), &basloc.iftru(1, iat),
         &basloc.kss(1, iat), nd, ecptab.lpmax(iat), ecptab.lpcor(iat), &ecptab.nlp(1, iat),
         &ecpterm.ecppow(1, iat), &ecpterm.ecpcof(1, iat), &ecpterm.ecpexp(1, iat), gsssrc.idecon);
  const int nash = atbas.nash(iat);

  if (lvl > 4) {
    fio::lwrite(io, atbasnm.bname(iat));
    fio::lwrite(io, " ncon ", ncon);
    fio::lwrite(io, " nash(ia) ", nash);
    fio::lwrite(io, "    zash      coef      lash iftru kss");
    for (int k = 1; k <= nash; ++k)
      fio::fwrite(io, "(f12.5,f12.7,3i5)", atprim.zash(k, iat), atprim.coef(k, iat), atprim.lash(k, iat),
                  basloc.iftru(k, iat), basloc.kss(k, iat));
    fio::lwrite(io, " lpmax(ia) ", ecptab.lpmax(iat));
    fio::lwrite(io, " lpcor(ia) ", ecptab.lpcor(iat));
    fio::write_record(io, "");
  }

  // Within a shell the exponents must not increase.
  int k = 0;
  for (int s = 1; s <= ncon; ++s) {
    for (int j = 1; j <= nprsh(s); ++j) {
      ++k;
      if (j > 1 && atprim.zash(k - 1, iat) < atprim.zash(k, iat)) {
        GIVEUP();
        fio::lwrite(io, " invalid basis set ");
        fio::lwrite(io, " exponents in basis set are not in decreasing");
        fio::lwrite(io, " order:  atom, shell, functions: ", iat, s, k, k - 1);
        fio::lwrite(io, " reorder basis set ");
        SPLAT();
      }
    }
  }

  SETJCONT(kNsh, ncon, nprsh.data(), &atprim.jcont(1, iat));

  // A shell without primitives is no contraction and has no functions.
  int naf = 0;
  k = 1;
  for (int s = 1; s <= ncon; ++s) {
    if (nprsh(s) > 0) naf += nfunc(atprim.lash(k, iat));
    k += nprsh(s);
  }
  atshell.naf(iat) = naf;
}

void COPYBS(int jsrc, int idst) {
  atbasnm.bname(idst) = atbasnm.bname(jsrc);
  atbas.nash(idst) = atbas.nash(jsrc);
  atshell.naf(idst) = atshell.naf(jsrc);
  for (int k = 1; k <= atbas.nash(jsrc); ++k) {
    atprim.lash(k, idst) = atprim.lash(k, jsrc);
    atprim.zash(k, idst) = atprim.zash(k, jsrc);
    atprim.coef(k, idst) = atprim.coef(k, jsrc);
    atprim.jcont(k, idst) = atprim.jcont(k, jsrc);
    basloc.smgvb(k, idst) = basloc.smgvb(k, jsrc);
    basloc.kss(k, idst) = basloc.kss(k, jsrc);
    basloc.iftru(k, idst) = basloc.iftru(k, jsrc);
  }
  ecptab.lpmax(idst) = ecptab.lpmax(jsrc);
  ecptab.lpcor(idst) = ecptab.lpcor(jsrc);
  if (ecptab.lpmax(jsrc) < 0) return;
  const int nproj = std::min(ecptab.lpmax(jsrc) + 1, 16);
  int t = 0;
  for (int p = 1; p <= nproj; ++p) {
    ecptab.nlp(p, idst) = ecptab.nlp(p, jsrc);
    for (int m = 1; m <= ecptab.nlp(p, jsrc) && t < kNsh; ++m) {
      ++t;
      ecpterm.ecpexp(t, idst) = ecpterm.ecpexp(t, jsrc);
      ecpterm.ecpcof(t, idst) = ecpterm.ecpcof(t, jsrc);
      ecpterm.ecppow(t, idst) = ecpterm.ecppow(t, jsrc);
    }
  }
}

void FIXBASIS() {
  const int natom = molsize.natom;
  SETISHL(gsssrc.nosuper, natom, kNsh, atbas.nash.data(), atprim.lash.data(), atprim.jcont.data(),
          atprim.zash.data(), atprim.ishl.data());
  int ntot = 0;
  SETNFSH(natom, kNsh, atbas.nash.data(), atprim.lash.data(), atprim.jcont.data(), atprim.nfsh.data(), ntot);
  SETRCOEF(natom, kNsh, atbas.nash.data(), atprim.lash.data(), atprim.zash.data(), atprim.coef.data(),
           basfix.rcoef.data());
  AVOIDBUG();

  const int nfb = basdim.nfb;
  for (int f = 1; f <= nfb; ++f) basfix.fmgvb(f) = 1.0;
  basfix.imgvb = 0;
  for (int i = 1; i <= natom; ++i) {
    for (int k = 1; k <= atbas.nash(i); ++k) {
      const double s = basloc.smgvb(k, i);
      if (std::fabs(s - 1.0) > sp(1.0e-6)) basfix.imgvb = 1;
      const int first = atprim.nfsh(k, i);
      for (int c = 1; c <= nfunc(atprim.lash(k, i)); ++c) basfix.fmgvb(first + c) = s;
    }
  }
  if (basfix.imgvb == 1) {
    const int io = iout.iout;
    fio::lwrite(io, " MGVB ");
    fio::Items items;
    for (int f = 1; f <= nfb; ++f) items.add(basfix.fmgvb(f));
    fio::write(io, "(8f10.6)", items);
  }
}

void SETISHL(int nosuper, int natom, int ld, const std::int32_t* nash, const std::int32_t* lash,
             const std::int32_t* jcont, const double* zash, std::int32_t* ishl) {
  const double tol = sp(1.0e-8);
  for (int i = 1; i <= natom; ++i) {
    // Atom i's column, addressed 1-based.
    const std::size_t col = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(ld);
    auto at = [col](int k) { return col + static_cast<std::size_t>(k - 1); };
    auto la = [&](int k) { return lash[at(k)]; };
    auto jc = [&](int k) { return jcont[at(k)]; };
    auto za = [&](int k) { return zash[at(k)]; };
    auto is = [&](int k) -> std::int32_t& { return ishl[at(k)]; };
    const int n = nash[i - 1];

    for (int k = 1; k <= n; ++k) {
      is(k) = 0;
      if (nosuper == 1 || la(k) != 2) continue;
      for (int j = 1; j < k; ++j) {
        if (la(j) == 1 && std::fabs(za(k) - za(j)) < tol) {
          is(j) = k - j;
          is(k) = -1;
        }
      }
    }

    // An s contraction keeps its pairing only with the p contraction right
    // behind it with the same primitives: every primitive paired n ahead
    // (n its length) and a p contraction of n there. Any other pairing of
    // it, partial or shifted by a later p shell with a repeated exponent, is
    // dropped whole; a p primitive that no s primitive still points to is
    // unpaired too.
    for (int k = 1; k <= n; ++k) {
      const int nc = jc(k);
      if (nc <= 0 || la(k) != 1) continue;
      const int last = std::min(k + nc - 1, n);
      bool any = false, whole = true;
      for (int m = k; m <= last; ++m) {
        any = any || is(m) > 0;
        whole = whole && is(m) == nc;
      }
      if (!any) continue;
      if (whole && k + nc <= n && jc(k + nc) == nc && la(k + nc) == 2) continue;
      for (int m = k; m <= last; ++m) is(m) = 0;
    }
    for (int k = 1; k <= n; ++k) {
      if (is(k) != -1) continue;
      bool pointed = false;
      for (int j = 1; j < k && !pointed; ++j) pointed = is(j) == k - j;
      if (!pointed) is(k) = 0;
    }
  }
}

void AVOIDBUG() {
  int natg = 0, natf = 0, nfcon = 0, natd = 0, ndcon = 0;
  for (int i = 1; i <= molsize.natom; ++i) {
    for (int k = 1; k <= atbas.nash(i); ++k) {
      const int nc = atprim.jcont(k, i);
      const int l = atprim.lash(k, i);
      if (nc <= 0 || l < 3) continue;
      if (l >= 5) natg = 1;
      if (l == 4) {
        ++natf;
        if (nc >= 2) nfcon = 1;
      } else {
        ++natd;
        if (nc >= 2) ndcon = 1;
      }
    }
  }
  const int io = iout.iout;
  const bool talk = kwopts.ip(27) > 2;
  if (kwopts.iopt(8) == 1) {
    if (talk) fio::lwrite(io, " ndcon,natd,natf,natg,nfcon ", ndcon, natd, natf, natg, nfcon);
    if (natf > 0 || natg > 0 || (ndcon == 1 && natd > 1)) kwopts.iopt(8) = 0;
  }
  if (talk) fio::lwrite(io, " iopt(8) ", kwopts.iopt(8));
}
