// Symmetry of the RWR items of the pseudospectral programs: the
// classification of the items, the per-atom function tables of a shell list,
// the exchange of atom-pair blocks with a packed RWR matrix, the rotation of
// blocks over the shells of the current list, the folding of an RWR matrix
// and the right-hand sides of a reducible item from those of its partner.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

using Idx = std::int64_t;

// Element (i, j) of a symmetric matrix held as its packed lower triangle
// (1-based).
double& packed(double* p, Idx i, Idx j) {
  if (i < j) std::swap(i, j);
  return p[i * (i - 1) / 2 + j - 1];
}

// Element (r, c) of a block with leading dimension ld (1-based).
inline double& el(double* x, int ld, int r, int c) {
  return x[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(ld)];
}
inline double el(const double* x, int ld, int r, int c) {
  return x[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(ld)];
}

// Functions of a shell of type code c: 1 s, 2 p, 3..5 Cartesian d..g,
// -3..-5 spherical d..g; 0 for any other code.
int code_functions(int c) {
  switch (c) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 6;
    case 4: return 10;
    case 5: return 15;
    case -3: return 5;
    case -4: return 7;
    case -5: return 9;
    default: return 0;
  }
}

// Functions of a shell of code c in the rotations: the codes above, and for
// magnitudes 6 to 9 (the types of GETROT) the Cartesian components
// (positive) or the 2l + 1 shell functions (negative); 0 for any other code.
int rot_functions(int c) {
  const int n = code_functions(c);
  if (n > 0) return n;
  const int l = std::abs(c);
  if (l < 6 || l > 9) return 0;
  return c > 0 ? shtab.ncart(l) : 2 * l - 1;
}

// The rotation of the functions of one shell under one operation: n x n,
// leading dimension ld.
struct ShellRot {
  const double* r = nullptr;
  int ld = 1;
  int n = 0;
};

// Scratch of GETROT for the high shell types (largest shell 45 functions).
constexpr int kRotLd = 45;

ShellRot shell_rotation(int c, int iop, double* scratch) {
  ShellRot s;
  s.n = rot_functions(c);
  switch (c) {
    case 2: s.r = symmap.rotop.at(1, 1, iop); s.ld = 3; break;
    case 3: s.r = symatm.rotdao.at(1, 1, iop); s.ld = 6; break;
    case 4: s.r = symrot.rotfao.at(1, 1, iop); s.ld = 10; break;
    case 5: s.r = symrot.rotgao.at(1, 1, iop); s.ld = 15; break;
    case -3: s.r = symrot.rotdsh.at(1, 1, iop); s.ld = 6; break;
    case -4: s.r = symrot.rotfsh.at(1, 1, iop); s.ld = 10; break;
    case -5: s.r = symrot.rotgsh.at(1, 1, iop); s.ld = 15; break;
    default:
      // Codes without functions have nothing to rotate.
      if (s.n == 0) break;
      GETROT(c > 0 ? "ao" : "sh", scratch, kRotLd, iop, std::abs(c), 1);
      s.r = scratch;
      s.ld = kRotLd;
      break;
  }
  return s;
}

// Functions of atom a's shells in shell list 1, as iasrwr and ncrwr give them.
int atom_shell_functions(int a) {
  int n = 0;
  for (int l = rwratm.iasrwr(a) + 1; l <= rwratm.iasrwr(a) + rwratm.ncrwr(a); ++l)
    n += rot_functions(rwrtab.ltyrwr(l, 1));
  return n;
}

// Functions of the column shell list.
int column_shell_functions() {
  int n = 0;
  for (int s = 1; s <= rwratm.nbcib; ++s) n += rot_functions(rwratm.ltyib(s));
  return n;
}

// Rows of the shells of atom a: out(rows) = R(op) in(rows), or R(op)^T
// in(rows) when `transposed`, for columns 1..ncol; s shells are copied.
void rotate_rows(int a, const double* in, double* out, int ld, int ncol, int op, bool transposed) {
  double scratch[kRotLd * kRotLd];
  int ifn = 0;
  for (int l = rwratm.iasrwr(a) + 1; l <= rwratm.iasrwr(a) + rwratm.ncrwr(a); ++l) {
    const int c = rwrtab.ltyrwr(l, 1);
    if (c == 1) {
      for (int j = 1; j <= ncol; ++j) el(out, ld, ifn + 1, j) = el(in, ld, ifn + 1, j);
      ifn += 1;
      continue;
    }
    const ShellRot s = shell_rotation(c, op, scratch);
    if (s.n > 0 && ncol > 0)
      SGEMM(transposed ? "T" : "N", "N", s.n, ncol, s.n, 1.0, s.r, s.ld, in + ifn, ld, 0.0, out + ifn, ld);
    ifn += s.n;
  }
}

// Columns of the shells with the type codes types(1..nshell) (1-based
// accessor): out(cols) = in(cols) R(op)^T for rows 1..nrow; s shells are
// copied.
template <class Types>
void rotate_columns(int nshell, Types types, const double* in, double* out, int ld, int nrow, int op) {
  double scratch[kRotLd * kRotLd];
  int jfn = 0;
  for (int k = 1; k <= nshell; ++k) {
    const int c = types(k);
    const std::size_t off = static_cast<std::size_t>(jfn) * static_cast<std::size_t>(ld);
    if (c == 1) {
      for (int i = 1; i <= nrow; ++i) el(out, ld, i, jfn + 1) = el(in, ld, i, jfn + 1);
      jfn += 1;
      continue;
    }
    const ShellRot s = shell_rotation(c, op, scratch);
    if (s.n > 0 && nrow > 0) SGEMM("N", "T", nrow, s.n, s.n, 1.0, in + off, ld, s.r, s.ld, 0.0, out + off, ld);
    jfn += s.n;
  }
}

// A block of nr x nc, row by row, five reals of width 13 a line.
void print_block(const double* x, int ld, int nr, int nc) {
  for (int r = 1; r <= nr; ++r) {
    fio::Items row;
    for (int c = 1; c <= nc; ++c) row.add(el(x, ld, r, c));
    fio::write(iout.iout, "(5f13.8)", row);
  }
}

double block_sumsq(const double* x, int ld, int nr, int nc) {
  double s = 0.0;
  for (int c = 1; c <= nc; ++c)
    for (int r = 1; r <= nr; ++r) s += el(x, ld, r, c) * el(x, ld, r, c);
  return s;
}

double packed_sumsq(const double* p, int n) {
  double s = 0.0;
  const Idx m = static_cast<Idx>(n) * (n + 1) / 2;
  for (Idx k = 0; k < m; ++k) s += p[k] * p[k];
  return s;
}

// The four per-atom tables of one shell list.
struct AtomTables {
  std::vector<std::int32_t> naf, nc, ias, nast;
};

AtomTables save_tables(int natom) {
  AtomTables t;
  for (int a = 1; a <= natom; ++a) {
    t.naf.push_back(rwratm.nafrwr(a));
    t.nc.push_back(rwratm.ncrwr(a));
    t.ias.push_back(rwratm.iasrwr(a));
    t.nast.push_back(rwratm.nastrw(a));
  }
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Classification of the items

void SYMRWR0() {
  auto& t = rwrtab;
  const bool pr = kwopts.ip(198) >= 3;
  for (int k = 1; k <= t.ntrwr; ++k) t.irrwr(k) = t.irwrgr(k) = t.irwrop(k) = 0;

  if (t.ntrwr > t.nsrwr + 1) {
    GIVEUP();
    fio::lwrite(iout.iout, " Long range splitting disabled with symmetry");
    SPLAT();
  }

  // The long-range item is irreducible item 1 and keeps the whole group.
  int nfull = 0, sfull = 0;
  for (int s = 1; s <= symgrp.nsu; ++s)
    if (symgrp.nop(s) == symcnt.nsymop) {
      ++nfull;
      sfull = s;
    }
  if (nfull != 1) {
    GIVEUP();
    fio::lwrite(iout.iout, " Fatal error in symrwr0");
    SPLAT();
  }
  int nirr = 1;
  t.irrwr(t.ntrwr) = 1;
  t.irwrgr(t.ntrwr) = sfull;
  t.irrlst(1) = t.ntrwr;

  const char* header = " rwr a b sam isympr(a,a) isympr(b,b) isympr(a,b) isymp(b,a)";
  auto item_line = [](int k, int v) {
    const int s = symatm.isympr(v, v);
    fio::fwrite(iout.iout, "(16i5)", k, v, v, 1, s, s, s, s);
  };

  // An item on the representative atom of its orbit is irreducible.
  if (pr) {
    fio::lwrite(iout.iout, " IR SR RWRs");
    fio::lwrite(iout.iout, header);
  }
  for (int k = 1; k <= t.nsrwr; ++k) {
    const int v = t.iarwr(k);
    if (pr) item_line(k, v);
    t.irwrgr(k) = symgrp.isgpr(v, v);
    if (symatm.isympr(v, v) > 0) {
      ++nirr;
      t.irrwr(k) = nirr;
      t.irrlst(nirr) = k;
      if (pr) fio::lwrite(iout.iout, " nirr rwrgrp ", nirr, t.irwrgr(k));
    }
  }

  // Every other item maps onto the item of the first image atom that is a
  // representative; irwrop carries the partner back onto the item.
  if (pr) {
    fio::lwrite(iout.iout, " NON-IR SR RWRs");
    fio::lwrite(iout.iout, header);
  }
  for (int k = 1; k <= t.nsrwr; ++k) {
    if (t.irrwr(k) != 0) continue;
    const int v = t.iarwr(k);
    if (pr) {
      item_line(k, v);
      fio::lwrite(iout.iout, " rwr iop isa jsa isympr(isa,jsa) isympr(jsa,isa)");
    }
    for (int o = 1; o <= symcnt.nsymop; ++o) {
      const int isa = symmap.iopmap(v, o);
      const int s = symatm.isympr(isa, isa);
      if (pr) fio::fwrite(iout.iout, "(16i5)", k, o, isa, isa, s, s);
      if (s > 0) {
        if (t.iarwr(isa) != isa) {
          GIVEUP();
          fio::lwrite(iout.iout, " fatal error");
          fio::lwrite(iout.iout, " krwr,iarwr(k),iarwr(k)", isa, t.iarwr(isa), t.iarwr(isa));
          SPLAT();
        }
        t.irrwr(k) = -isa;
        t.irwrop(k) = symatm.iopinv(o);
        break;
      }
    }
  }
  t.nirrwr = nirr;

  if (pr) {
    fio::lwrite(iout.iout, " symrwr0  nrwr,iarwr,iarwr,irrwr,irwrgr,irwrop");
    for (int k = 1; k <= t.ntrwr; ++k)
      fio::fwrite(iout.iout, "(a,6i5)", " symrwr0", k, t.iarwr(k), t.iarwr(k), t.irrwr(k), t.irwrgr(k), t.irwrop(k));
  }
  int nzero = 0;
  for (int k = 1; k <= t.ntrwr; ++k)
    if (t.irrwr(k) == 0) ++nzero;
  if (nzero > 0) {
    GIVEUP();
    fio::lwrite(iout.iout, " Found at least ", nzero, " in above list");
    SPLAT();
  }
}

// ---------------------------------------------------------------------------
// Function tables of a shell list and the column shell list of an item

void USEIBC(int nrwr, int nt, int k) {
  auto& r = rwratm;
  const int pl = kwopts.ip(45);
  for (int a = 1; a <= plimit::npa; ++a) r.nafrwr(a) = r.ncrwr(a) = r.iasrwr(a) = r.nastrw(a) = 0;
  if (pl >= 4) fio::fwrite(iout.iout, "(a,2i5)", "  nl ia  nc  naf ll   ntt    useibc", nrwr, nt);

  // The shells of one atom are consecutive and the atoms ascend.
  int ntt = 0, prev = 0;
  for (int l = 1; l <= rwrtab.nshrwr(k); ++l) {
    const int a = rwrtab.iashrw(l, k);
    const int c = rwrtab.ltyrwr(l, k);
    ++r.ncrwr(a);
    if (a != prev) {
      if (r.ncrwr(a) > 1) {
        GIVEUP();
        fio::lwrite(iout.iout, " Fatal error 2 in useibc ");
        fio::lwrite(iout.iout, " Sorry but need the atom in order");
        SPLAT();
      }
      if (a < prev) {
        GIVEUP();
        fio::lwrite(iout.iout, " Fatal error 1 in useibc ");
        fio::lwrite(iout.iout, " Sorry but need the atom in order");
        SPLAT();
      }
      r.iasrwr(a) = l - 1;
      r.nastrw(a) = ntt;
      prev = a;
    }
    const int nf = code_functions(c);
    if (nf == 0) {
      GIVEUP();
      fio::lwrite(iout.iout, " Fatal error 4 in useibc ");
      fio::lwrite(iout.iout, " illegal ll ", c);
      SPLAT();
    }
    r.nafrwr(a) += nf;
    ntt += nf;
    if (pl >= 4) fio::fwrite(iout.iout, "(i4,i3,i4,i5,i3,i6)", l, a, r.ncrwr(a), r.nafrwr(a), c, ntt);
  }

  if (ntt != nt) {
    GIVEUP();
    fio::lwrite(iout.iout, " Fatal error 3 in useibc ");
    fio::lwrite(iout.iout, " Found  ntt <> nt(nrwr) ", ntt, nt);
    SPLAT();
  }
  const int natom = molsize.natom;
  if (pl >= 2) {
    fio::lwrite(iout.iout, " useibc nrwr,ntt,nt(nrwr) ", nrwr, ntt, nt);
    fio::lwrite(iout.iout, " useibc ia nafrwr ncrwr iasrwr nastrw ");
    for (int a = 1; a <= natom; ++a)
      fio::fwrite(iout.iout, "(a,i4,4i7)", " useibc ", a, r.nafrwr(a), r.ncrwr(a), r.iasrwr(a), r.nastrw(a));
  }
  int mx = 0;
  for (int a = 1; a <= plimit::npa; ++a) mx = std::max(mx, static_cast<int>(r.nafrwr(a)));
  if (mx > rwrtab.mxnafd) {
    GIVEUP();
    fio::lwrite(iout.iout, " useibc : fatal internal error 1", mx, rwrtab.mxnafd);
    SPLAT();
  }
}

void USEIB(int mrwr, int numj) {
  auto& r = rwratm;
  const int ib = rwrtab.ibrwr(mrwr);
  r.nbcib = 0;
  for (int j = 1; j <= numj; ++j) {
    int type = 0;
    switch (rwrtab.icmrwr(ib + j)) {
      case 1: type = 1; break;
      case 2: type = 2; break;
      case 5: type = 3; break;
      case 11: type = 4; break;
      case 21: type = 5; break;
      default: break;
    }
    if (type > 0) r.ltyib(++r.nbcib) = type;
  }
  if (kwopts.ip(45) >= 2) {
    fio::lwrite(iout.iout, " useib mrwr,numj,ibrwr(mrwr),nbcib");
    fio::fwrite(iout.iout, "(a,4i4)", " useib ", mrwr, numj, ib, r.nbcib);
    fio::Items types(" (ltyib(i),i=1,nbcib)  ");
    for (int s = 1; s <= r.nbcib; ++s) types.add(r.ltyib(s));
    fio::write_list(iout.iout, types);
    fio::Items orig(" (iorig(j+ibrwr(mrwr)),j=1,numj)  ");
    for (int j = 1; j <= numj; ++j) orig.add(rwrtab.iorig(ib + j));
    fio::write_list(iout.iout, orig);
  }
}

// ---------------------------------------------------------------------------
// Atom-pair blocks of a packed RWR matrix

void EXCHRWR(double* p, int /*n*/, double* x, int ld, int mode, int ia, int ib) {
  const int na = rwratm.nafrwr(ia), nb = rwratm.nafrwr(ib);
  const int oa = rwratm.nastrw(ia), ob = rwratm.nastrw(ib);
  if (na == 0 || nb == 0) return;
  if (mode == -1) {
    if (ia == ib) {
      for (int r = 1; r <= na; ++r)
        for (int c = 1; c <= r; ++c) el(x, ld, r, c) = el(x, ld, c, r) = packed(p, oa + r, oa + c);
    } else if (ia > ib) {
      for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= na; ++r) el(x, ld, r, c) = packed(p, oa + r, ob + c);
    } else {
      for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= na; ++r) el(x, ld, r, c) = packed(p, ob + c, oa + r);
    }
  } else if (mode == 1) {
    if (ia == ib) {
      for (int r = 1; r <= na; ++r)
        for (int c = 1; c <= r; ++c) packed(p, oa + r, oa + c) = el(x, ld, r, c);
    } else if (ia > ib) {
      for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= na; ++r) packed(p, oa + r, ob + c) = el(x, ld, r, c);
    } else {
      for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= na; ++r) packed(p, ob + c, oa + r) = el(x, ld, r, c);
    }
  }
}

// ---------------------------------------------------------------------------
// Rotations of blocks over the shells of the current list

void ROTRWR(int ia, int ib, const double* x, double* y, double* w, int iop, int ld) {
  const int na = rwratm.nafrwr(ia), nb = rwratm.nafrwr(ib);
  // The functions each pass covers are counted before it runs, so that a
  // shell list that does not match the tables stops before any block is
  // written beyond its atom's rows or columns.
  const int ifa = atom_shell_functions(ia);
  if (ifa != na) {
    GIVEUP();
    fio::lwrite(iout.iout, " A:fatal error in rotrwr  ");
    fio::lwrite(iout.iout, "  ifn  <>  nafrwr(ia) ", ifa, na, ia);
    SPLAT();
  }
  rotate_rows(ia, x, w, ld, nb, iop, false);
  const int ifb = atom_shell_functions(ib);
  if (ifb != nb) {
    GIVEUP();
    fio::lwrite(iout.iout, " B:fatal error in rotrwr  ");
    fio::lwrite(iout.iout, "  ifn  <>  nafrwr(ib) ", ifb, nb, ib);
    SPLAT();
  }
  const int s0 = rwratm.iasrwr(ib);
  rotate_columns(rwratm.ncrwr(ib), [s0](int k) { return rwrtab.ltyrwr(s0 + k, 1); }, w, y, ld, na, iop);
}

void ROTRHS(int ic, int numj, double* x, double* y, int ld, int /*idum*/, int iop) {
  const int na = rwratm.nafrwr(ic);
  const int ifr = atom_shell_functions(ic);
  if (ifr != na) {
    GIVEUP();
    fio::lwrite(iout.iout, " fatal error in rotrhs  ");
    fio::lwrite(iout.iout, "  ifn  <>  nafrwr(ic) ", ifr, na, ic);
    SPLAT();
  }
  rotate_rows(ic, x, y, ld, numj, symatm.iopinv(iop), true);
  const int ifc = column_shell_functions();
  if (ifc != numj) {
    GIVEUP();
    fio::lwrite(iout.iout, " C:fatal error in rotrwr  ");
    fio::lwrite(iout.iout, "  ifn  <>  numj ", ifc, numj);
    SPLAT();
  }
  rotate_columns(rwratm.nbcib, [](int k) { return rwratm.ltyib(k); }, y, x, ld, na, iop);
}

// ---------------------------------------------------------------------------
// Folding of an RWR matrix

void FOLDRWR(double* p, int n, double* x1, double* x2, double* x3, double* b, int ld) {
  const int pl = kwopts.ip(44);
  const int natom = molsize.natom;
  const int nfold = symflag.nfoldop;
  if (pl >= 2) fio::lwrite(iout.iout, " foldrwr :", n, nfold);
  if (kwopts.ip(144) >= 2) fio::lwrite(iout.iout, " foldrwr: sum of squares of RwR elements: ", n, packed_sumsq(p, n));

  // The lower-triangle pairs of each orbit, by the packed index of its
  // canonical pair, in the order (m outer, v inner).
  struct Pair {
    int m, v;
  };
  std::vector<std::vector<Pair>> images(static_cast<std::size_t>(natom) * (natom + 1) / 2 + 1);
  for (int m = 1; m <= natom; ++m)
    for (int v = 1; v <= m; ++v) {
      const int s = symatm.isympr(m, v);
      if (s < 0 && static_cast<std::size_t>(-s) < images.size()) images[static_cast<std::size_t>(-s)].push_back({m, v});
    }

  std::int64_t nrot = 0, nelem = 0;
  for (int ia = 1; ia <= natom; ++ia)
    for (int ib = 1; ib <= natom; ++ib) {
      const int na = rwratm.nafrwr(ia), nb = rwratm.nafrwr(ib);
      const int canon = symatm.isympr(ia, ib);
      if (na == 0 || nb == 0 || canon < 0) continue;
      if (pl >= 2) fio::lwrite(iout.iout, " Atom pair ia,ib", ia, ib, na, nb);
      for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= na; ++r) el(b, ld, r, c) = 0.0;

      // The average of the images of the block, each carried back.
      for (int k = 1; k <= nfold; ++k) {
        const int g = symops.ifoldop(k);
        const int h = symatm.iopinv(g);
        const int la = symmap.iopmap(ia, g), lb = symmap.iopmap(ib, g);
        EXCHRWR(p, n, x3, ld, -1, la, lb);
        ROTRWR(ia, ib, x3, x2, x1, h, ld);
        ++nrot;
        nelem += static_cast<std::int64_t>(na) * nb;
        for (int c = 1; c <= nb; ++c)
          for (int r = 1; r <= na; ++r) el(b, ld, r, c) += el(x2, ld, r, c) / nfold;
        if (pl >= 2) fio::lwrite(iout.iout, " nop,la,lb", g, la, lb);
        if (pl >= 6) {
          fio::lwrite(iout.iout, " Frot for atom pair la,lb,iop", la, lb, h);
          print_block(x2, ld, na, nb);
        }
      }
      if (pl >= 6) {
        fio::lwrite(iout.iout, " Fnew for atom pair ia,ib", ia, ib);
        print_block(b, ld, na, nb);
      }
      EXCHRWR(p, n, b, ld, 1, ia, ib);
      if (pl >= 2) fio::lwrite(iout.iout, " foldrwr Total sum F(a,b)", ia, ib, block_sumsq(b, ld, na, nb));

      // The equivalent blocks from the new one.
      if (canon == 0) continue;
      for (const Pair& q : images[static_cast<std::size_t>(canon)]) {
        const int sop = symatm.iopspr(q.m, q.v);
        const int g = std::abs(sop);
        const int s = sop > 0 ? 1 : -1;
        const int h = symatm.iopinv(g);
        ROTRWR(ia, ib, b, x2, x1, h, ld);
        ++nrot;
        nelem += static_cast<std::int64_t>(na) * nb;
        int nr = na, nc = nb;
        if (s > 0) {
          for (int c = 1; c <= nb; ++c)
            for (int r = 1; r <= na; ++r) el(x1, ld, r, c) = el(x2, ld, r, c);
        } else {
          for (int c = 1; c <= nb; ++c)
            for (int r = 1; r <= na; ++r) el(x1, ld, c, r) = el(x2, ld, r, c);
          nr = nb;
          nc = na;
        }
        EXCHRWR(p, n, x1, ld, 1, q.m, q.v);
        if (pl >= 6) {
          fio::lwrite(iout.iout, " Ftrs la,lb,iop,itrs,iopspr ", q.m, q.v, h, s, sop);
          fio::lwrite(iout.iout, " nafrwr(ia),nafrwr(ib) ", na, nb);
          print_block(x1, ld, nr, nc);
        }
        if (pl >= 2) fio::lwrite(iout.iout, " foldrwr Total sum F(a,b)", q.m, q.v, block_sumsq(x1, ld, nr, nc));
      }
    }

  if (pl >= 2) {
    // The counts as 32-bit integers while they fit.
    if (nelem <= INT32_MAX)
      fio::lwrite(iout.iout, " foldrwr : call rotrwr", static_cast<std::int32_t>(nrot), " time ",
                  static_cast<std::int32_t>(nelem));
    else
      fio::lwrite(iout.iout, " foldrwr : call rotrwr", nrot, " time ", nelem);
  }
  if (kwopts.ip(42) >= 2) {
    for (int i = 1; i <= std::min(n, 40); ++i) {
      fio::lwrite(iout.iout, " fold rwrsym ", i);
      fio::Items row;
      for (int j = 1; j <= i; ++j) row.add(packed(p, i, j));
      fio::write(iout.iout, "(8f10.5)", row);
    }
    fio::lwrite(iout.iout, " Total Sum RWRSYM^2 fold ", packed_sumsq(p, n));
  }
}

// ---------------------------------------------------------------------------
// Right-hand sides of a reducible item

void SYMRHS(int nrwr, int mrwr, int ntnc, int nt, int numj, int numx, const double* a, double* b, double* c,
            double* d) {
  const int pl = kwopts.ip(43);
  const int natom = molsize.natom;
  const int mxd = rwrtab.mxnafd;

  // Target tables (shell list 2), then the source tables (shell list 1),
  // which stay current for the rotations.
  USEIBC(nrwr, nt, 2);
  const AtomTables tgt = save_tables(natom);
  USEIBC(mrwr, nt, 1);
  USEIB(nrwr, numj);
  const int iop = rwrtab.irwrop(nrwr);
  if (pl >= 2) fio::fwrite(iout.iout, "(a,4i5)", " symrhs nrwr,mrwr,iop,numj ", nrwr, mrwr, iop, numj);
  // Only a reducible item has an operation onto its partner.
  if (iop < 1 || iop > symcnt.nsymop) {
    GIVEUP();
    fio::lwrite(iout.iout, "SYMRHS: nrwr,iop ", nrwr, iop);
    SPLAT();
  }

  for (int ic = 1; ic <= natom; ++ic) {
    const int naf = rwratm.nafrwr(ic);
    if (naf == 0) continue;
    if (numj > numx || naf > mxd) {
      GIVEUP();
      fio::lwrite(iout.iout, "SYMRHS: nafrwr(ic),mxnafd ", naf, mxd);
      fio::lwrite(iout.iout, "SYMRHS: numj,numx ", numj, numx);
      SPLAT();
    }
    const int i0 = rwratm.nastrw(ic);
    if (i0 + naf > ntnc) {
      GIVEUP();
      fio::lwrite(iout.iout, "SYMRHS: i1,ntnc ", i0 + naf, ntnc);
      SPLAT();
    }
    for (int j = 1; j <= numj; ++j)
      for (int r = 1; r <= naf; ++r) el(c, mxd, r, j) = el(a, ntnc, i0 + r, j);
    ROTRHS(ic, numj, c, d, mxd, 0, iop);

    const int jc = symmap.iopmap(ic, iop);
    const int t0 = tgt.nast[static_cast<std::size_t>(jc - 1)];
    const int tn = tgt.naf[static_cast<std::size_t>(jc - 1)];
    if (pl >= 2) {
      double s = 0.0;
      for (int j = 1; j <= numj; ++j)
        for (int r = 1; r <= naf; ++r) s += el(a, ntnc, i0 + r, j) * el(a, ntnc, i0 + r, j);
      fio::fwrite(iout.iout, "(a,3i5,f20.7)", " symrhs nrwr,ic,id ", nrwr, ic, jc, s);
    }
    // The image atom has the functions of the source atom: a larger target
    // count would take rows the rotation did not produce.
    if (tn > naf) {
      GIVEUP();
      fio::lwrite(iout.iout, "SYMRHS: nafrwr(jc),nafrwr(ic) ", tn, naf);
      SPLAT();
    }
    if (t0 + tn > nt) {
      GIVEUP();
      fio::lwrite(iout.iout, "SYMRHS: i1,nt ", t0 + tn, nt);
      SPLAT();
    }
    // The rows of jc in a are compared with the rotated rows.
    if (t0 + tn > ntnc) {
      GIVEUP();
      fio::lwrite(iout.iout, "SYMRHS: i1,ntnc ", t0 + tn, ntnc);
      SPLAT();
    }
    if (pl >= 6) {
      for (int r = 1; r <= tn; ++r) {
        fio::Items ra(" a"), rb(" b"), rc(" c");
        for (int j = 1; j <= numj; ++j) {
          ra.add(el(a, ntnc, i0 + r, j));
          rb.add(el(c, mxd, r, j));
          rc.add(el(a, ntnc, t0 + r, j));
        }
        for (const fio::Items* it : {&ra, &rb, &rc}) fio::write(iout.iout, "(a,5e15.7,:,/,(2x,5e15.7))", *it);
      }
    }
    double sumb = 0.0, sumd = 0.0;
    for (int j = 1; j <= numj; ++j)
      for (int r = 1; r <= tn; ++r) {
        const double v = el(c, mxd, r, j);
        if (symflag.isymm >= 8) el(b, nt, t0 + r, j) = v;
        sumb += el(b, nt, t0 + r, j) * el(b, nt, t0 + r, j);
        const double dv = el(a, ntnc, t0 + r, j) - v;
        sumd += dv * dv;
      }
    if (pl >= 2) fio::fwrite(iout.iout, "(a,3i5,2f20.7)", " symrhs nrwr,ic,id ", nrwr, ic, jc, sumb, sumd);
  }
}
