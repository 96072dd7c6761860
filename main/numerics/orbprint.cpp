// Orbital and population printing.
#include "main/numerics/orbprint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/symmetry.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/numerics/decon.hpp"
#include "main/numerics/geomval.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace {

// Cartesian components the label table holds (s up to the highest shell).
constexpr int kMaxCompType = 165;
// Functions per line of a composition table.
constexpr int kPerLine = 15;

void blank() { fio::lwrite(iout.iout); }

// Label of Cartesian component type ityp; a type the label table does not
// hold ends the run rather than reading past the table.
const FixedStr<4>& comp_label(int ityp) {
  if (ityp < 1 || ityp > kMaxCompType) {
    GIVEUP();
    fio::lwrite(iout.iout, " Cartesian component type out of range 1 to 165: ", ityp);
    SPLAT();
  }
  return shaux.cartlab(ityp);
}

// Column i (1-based) of an nfb-row array.
template <class T>
T* column(T* c, int i) {
  return c + std::int64_t(i - 1) * basdim.nfb;
}

// Per-call buffers of a composition table, grown to the largest atom seen.
struct CompBuf {
  std::vector<double> val;    // value of each function of the atom
  std::vector<char> mark;     // shown
  std::vector<double> tval;   // taken functions: value
  std::vector<int> ttyp;      //                 component type
  std::vector<double> gsum;   // sums of whole true functions
  std::vector<int> last;      // highest marked function of each type
  // The buffers grow and never shrink, and values of earlier atoms stay in them. Only the first nf
  // entries belong to the present atom, and each is written before it is read.
  void fit(int nf) {
    if (static_cast<int>(val.size()) < nf) {
      val.resize(nf);
      mark.resize(nf);
      tval.resize(nf);
      ttyp.resize(nf);
    }
    // One entry more than there are types lets the type itself be the index. composition expects
    // every entry to be 0 on entry and puts the zeros back itself.
    if (last.empty()) last.assign(kMaxCompType + 1, 0);
  }
};
// One buffer serves all calls, so two composition tables must not be built at the same time.
CompBuf cbuf;

// The composition table of atom iatom. truebasis: ATPRTEV (values of the
// true functions); otherwise ATPRTEV0 (the internal values as they are).
void composition(int iatom, int iflag, const double* v, double thr, bool truebasis) {
  const int nf = atshell.naf(iatom);
  if (nf <= 0) return;
  // Position j within the atom is function h0 + j of the whole basis, the index that ndc, dcn and
  // ibftyp take; v already starts at the atom's first function.
  const int h0 = atfunc.nast(iatom - 1);
  CompBuf& b = cbuf;
  b.fit(nf);

  // Step 1: the value of each function.
  if (!truebasis) {
    for (int j = 1; j <= nf; ++j) b.val[j - 1] = v[j - 1];
  } else if (iflag != 0) {
    for (int j = 1; j <= nf; ++j) {
      const int h = h0 + j;
      // A positive ndc marks the first member of a true function, the one that carries its value.
      // The others get 0 here and are dropped in step 3.
      b.val[j - 1] = dcntab.ndc(h) > 0 ? v[j - 1] / dcntab.dcn(h) : 0.0;
    }
  } else {
    // Whole true functions: the sum over every function of the atom that
    // belongs to the same true function, given to its first member. True
    // functions of one atom are numbered consecutively, so the sums go into
    // a table over that range.
    int gmin = 0, gmax = 0;
    for (int j = 1; j <= nf; ++j) {
      // Members after the first carry the number of their true function with a minus sign, hence
      // the absolute value; 0 belongs to none.
      const int a = std::abs(dcntab.ndc(h0 + j));
      if (a == 0) continue;
      if (gmin == 0 || a < gmin) gmin = a;
      gmax = std::max(gmax, a);
    }
    // The table is used when its span is shorter than the atom's function count; otherwise the
    // direct scan below forms the same sums more slowly. Numbers 7 to 12 among ten functions give
    // a span of 5 and six slots, with number 9 in slot 2.
    const bool table = gmin > 0 && gmax - gmin < nf;
    if (table) {
      b.gsum.assign(gmax - gmin + 1, 0.0);
      for (int j = 1; j <= nf; ++j) {
        const int a = std::abs(dcntab.ndc(h0 + j));
        if (a != 0) b.gsum[a - gmin] += v[j - 1];
      }
    }
    for (int j = 1; j <= nf; ++j) {
      const int g = dcntab.ndc(h0 + j);
      double s = 0.0;
      if (g > 0) {
        if (table) {
          s = b.gsum[g - gmin];
        } else {
          for (int jj = 1; jj <= nf; ++jj) {
            if (std::abs(dcntab.ndc(h0 + jj)) == g) s += v[jj - 1];
          }
        }
      }
      b.val[j - 1] = s;
    }
  }

  // Step 2: functions above the threshold, completed within each component
  // type up to its last shown function.
  for (int j = 1; j <= nf; ++j) {
    const int ityp = bfatom.ibftyp(h0 + j);
    // Called for its range check alone: the type is about to index last, and step 4 later reads
    // the label table without a check.
    comp_label(ityp);
    // A value that is not a number fails this comparison, so it is shown only if a later function
    // of its type is.
    const bool m = std::abs(b.val[j - 1]) > thr;
    b.mark[j - 1] = m;
    // j rises, so the last write leaves the highest shown position.
    if (m) b.last[ityp] = j;
  }
  for (int j = 1; j <= nf; ++j) {
    // If one type sits at positions 2, 5 and 8 and only 5 passes the threshold, 2 and 5 are shown
    // and 8 is not. The place of a value among its type thus tells which function it belongs to.
    if (j < b.last[bfatom.ibftyp(h0 + j)]) b.mark[j - 1] = 1;
  }
  // Only the types of this atom are cleared, which restores the all-zero state without running
  // over the whole table.
  for (int j = 1; j <= nf; ++j) b.last[bfatom.ibftyp(h0 + j)] = 0;

  // Step 3: the functions taken.
  int nt = 0;
  double vmax = 0.0;
  bool finite = true;  // a value that is not a number has no thousandths
  for (int j = 1; j <= nf; ++j) {
    if (!b.mark[j - 1]) continue;
    // Completion may have marked members that carry no value of their own; without this test they
    // would be printed as zeros.
    if (truebasis && iflag != 0 && dcntab.ndc(h0 + j) <= 0) continue;
    b.tval[nt] = b.val[j - 1];
    b.ttyp[nt] = bfatom.ibftyp(h0 + j);
    vmax = std::max(vmax, std::abs(b.tval[nt]));
    // The flag is kept apart from vmax because std::max(vmax, x) keeps vmax when x is not a
    // number, so the maximum would not show it.
    finite = finite && std::isfinite(b.tval[nt]);
    ++nt;
  }
  // An atom with nothing above the threshold prints no line at all, not even its label.
  if (nt == 0) return;

  // Step 4: blocks of fifteen, labels over values.
  const FixedStr<4>& atlab = atlabel.atlab(iatom);
  for (int k0 = 0; k0 < nt; k0 += kPerLine) {
    const int k1 = std::min(nt, k0 + kPerLine);
    fio::Items labs;
    for (int k = k0; k < k1; ++k) labs.add(shaux.cartlab(b.ttyp[k]));
    fio::write(iout.iout, "(4x,15(a4,1x))", labs);
    fio::Items vals;
    vals.add(atlab);
    // vmax covers the whole atom, so all its lines share one format. The finite test matters
    // because converting a value that is not a number to an integer is undefined in C++. A value
    // of 0.1234 becomes 123.46 and prints as 123.
    if (vmax < 10.0 && finite && iflag == 0) {
      // Thousandths, truncated toward zero; every value is below 10 here.
      for (int k = k0; k < k1; ++k) vals.add(static_cast<std::int32_t>(b.tval[k] * 1000.5));
      fio::write(iout.iout, "(a,15i5)", vals);
    } else {
      for (int k = k0; k < k1; ++k) vals.add(b.tval[k]);
      // The field stays five wide, and decimals are given up as values grow: 9.99, then 99.9, then
      // whole numbers.
      std::string_view fmt = vmax < 10.0 ? "(a,15f5.2)" : vmax < 100.0 ? "(a,15f5.1)" : "(a,15f5.0)";
      fio::write(iout.iout, fmt, vals);
    }
  }
}

// Orbital i as its header line and its ncon true coefficients, nper a line.
void listing(const double* c, int i, int ncon, std::string_view fmt) {
  CPRTO(i, orbeng.occ(i), enrgs.eorb(i), orbsym.imosym(i));
  fio::write(iout.iout, fmt, fio::Items(std::span<const double>(column(c, i), std::size_t(ncon))));
}

void gvb_order_lines() {
  fio::lwrite(iout.iout, " Order of GVB orbitals here is");
  fio::lwrite(iout.iout, " Orbital#/Pair#: 1/1, 2/1, 1/2, 2/2, 1/3, etc.");
}

}  // namespace

void ZPRINTEV(int iprt, Text title) {
  const std::int64_t nfb = basdim.nfb;
  // Codes 7 to 11 also print virtual orbitals and may need up to nfb columns; the rest stay within
  // the occupied ones.
  const int ncol = (iprt >= 7 && iprt <= 11) ? basdim.nfb : orbcnt.nocc;
  int iofc = 0, iofw = 0;
  FMALLOC("evslprin", 2, nfb * ncol, iofc);
  // One integer per basis function, which TROUT fills with atom numbers.
  FMALLOC("evslprin", 1, nfb, iofw);
  PRINTEV(iprt, title, wkarr.real(iofc), ncol, wkarr.ints(iofw));
  FFREE(iofw);
  FFREE(iofc);
}

// The codes run in groups of five: 2 to 6 for occupied orbitals, 7 to 11 with virtuals, 12 to 16
// for GVB orbitals. Within a group the forms follow in order: composition tables, the TROUT table,
// coefficients with 15 decimals, coefficients with 5, and OUTMAT. Code 13 is thus the TROUT table
// of GVB orbitals.
void PRINTEV(int iprt, Text title, double* c, int ncol, std::int32_t* iw) {
  if (iprt <= 1) return;
  const int io = iout.iout;
  static constexpr std::string_view kStars = " ***************************************** ";
  fio::lwrite(io, kStars);
  blank();
  std::string_view caption = iprt <= 6    ? " Occupied Orbitals- "
                             : iprt <= 11 ? " Occupied + virtual Orbitals- "
                                          : " GVB Orbitals (Nonorthogonal)- ";
  fio::fwrite(io, "(a,a)", caption, title);
  blank();
  fio::lwrite(io, kStars);

  // The orbitals to print.
  const int nocc = orbcnt.nocc;
  const int ntot = orbcnt.norb;
  const int g = (iprt >= 7 && iprt <= 11) ? ntot : nocc;
  // The cap by nosav keeps a request for virtuals within the stored orbitals. With nocc = 5, norb
  // = 40, nosav = 12 and code 7, ipvirt = 3 gives t = 8 and ipvirt = -1 gives 12; ipvirt = 0
  // leaves t at g.
  const int o = std::min({g, ntot, orbcnt.nosav});
  const int ipvirt = kw100.ipvirt;
  int t = g;
  if (ipvirt > 0) {
    t = std::min(nocc + ipvirt, o);
  } else if (ipvirt == -1) {
    t = o;
  }
  RDSTRIP(basdim.nfb, t, 6, 0, c);
  // The pairs are recombined while c still has its nfb rows in the internal basis, before any
  // branch converts it.
  if (iprt >= 12) GVBORBS(c);

  const int nfb = basdim.nfb;
  const int ncon = dcntab.ntrue;
  // The GVB orbitals follow the core and open ones, so nco + 1 is their first column.
  const int nco = orbcnt.ncore + orbcnt.nopen;
  switch (iprt) {
    case 2:
    case 7:
      // CPRTEV needs c unconverted, since composition divides by dcn itself. TROUT converts its
      // columns on its own, and the default branch calls MATDCN here; converting before the switch
      // would do it twice.
      CPRTEV(c, t, 0, orbeng.occ.data(), enrgs.eorb.data(), orbsym.imosym.data());
      break;
    case 12:
      CPRTEV(c, orbcnt.ngvb, nco, orbeng.occ.data(), enrgs.eorb.data(), orbsym.imosym.data());
      break;
    case 3:
    case 8:
      TROUT(c, t, iw);
      break;
    case 13:
      gvb_order_lines();
      TROUT(column(c, nco + 1), orbcnt.ngvb, iw);
      break;
    default: {
      MATDCN(c, nfb, ncol);
      if (iprt == 4 || iprt == 9 || iprt == 14 || iprt == 5 || iprt == 10 || iprt == 15) {
        const bool four = iprt == 4 || iprt == 9 || iprt == 14;
        const std::string_view fmt = four ? "(4f19.15)" : "(9f8.5)";
        fio::lwrite(io, fmt);
        // Codes 14 and 15 leave out the first nco orbitals; for the others this loop and the next
        // together cover 1 to nocc.
        if (iprt != 14 && iprt != 15) {
          for (int i = 1; i <= nco; ++i) listing(c, i, ncon, fmt);
        }
        for (int i = nco + 1; i <= nocc; ++i) listing(c, i, ncon, fmt);
        if (iprt == 9 || iprt == 10) {
          for (int i = nocc + 1; i <= t; ++i) {
            // Virtual orbitals without a positive symmetry label are passed over, so fewer than t
            // - nocc may appear.
            if (orbsym.imosym(i) > 0) listing(c, i, ncon, fmt);
          }
        }
      } else if (iprt == 6 || iprt == 11) {
        OUTMAT(title, nfb, ncon, t, c);
      } else if (iprt == 16) {
        gvb_order_lines();
        OUTMAT(title, nfb, ncon, orbcnt.ngvb, column(c, nco + 1));
      }
      break;
    }
  }
  blank();
}

void TROUT(double* c, int n, std::int32_t* iw) {
  const int io = iout.iout;
  const int nfb = basdim.nfb;
  const int ncon = dcntab.ntrue;
  // c is converted in place, so the caller's internal coefficients are gone afterwards; from here
  // on its first ncon rows are the true functions.
  MATDCN(c, nfb, n);
  for (int k = 1; k <= molsize.natom; ++k) {
    const int h0 = atfunc.nast(k - 1);
    // iw turns a function number into its atom for the row labels, so it needs nfb entries.
    for (int j = 1; j <= atshell.naf(k); ++j) iw[h0 + j - 1] = k;
  }
  double s = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double* cj = column(c, j);
    for (int r = 0; r < ncon; ++r) s += cj[r] * cj[r];
  }
  blank();
  // From 2 up the sum of squares stands in for the whole table.
  if (kwopts.ip(99) >= 2) {
    fio::fwrite(io, "(2x,a,f20.10)", "sum of all elements**2 =", s);
    blank();
    return;
  }
  // Twelve orbitals print as 1 to 5, 6 to 10 and 11 to 12, each block with its own heading.
  for (int j0 = 1; j0 <= n; j0 += 5) {
    const int j1 = std::min(n, j0 + 4);
    blank();
    fio::Items nums, eigs;
    for (int j = j0; j <= j1; ++j) {
      nums.add(j);
      eigs.add(enrgs.eorb(j));
    }
    fio::write(io, "(21x,5(3x,i3,4x))", nums);
    fio::write(io, "(2x,'eigenvalues-',7x,5f10.5)", eigs);
    for (int h = 1; h <= nfb; ++h) {
      // h runs over the internal functions for the labels, while g is the row of the converted c.
      // With ndc = 1, -1, 2 for the first three functions, lines appear for h = 1 and 3, taken
      // from rows 1 and 2.
      const int g = dcntab.ndc(h);
      if (g <= 0) continue;
      fio::Items row(h, atlabel.atlab(iw[h - 1]), comp_label(bfatom.ibftyp(h)));
      for (int j = j0; j <= j1; ++j) row.add(column(c, j)[g - 1]);
      fio::write(io, "(2x,i4,1x,a4,1x,a4,5x,5f10.5)", row);
    }
  }
  blank();
}

void CPRTEV(const double* c, int n, int ioff, const double* occ, const double* e,
            const std::int32_t* isym) {
  const double thr = sp(0.05);
  // i indexes c, occ, e and isym alike, so c must start at orbital 1 even when ioff skips some.
  for (int i = ioff + 1; i <= ioff + n; ++i) {
    CPRTO(i, occ[i - 1], e[i - 1], isym[i - 1]);
    const double* ci = column(c, i);
    // The slice starts at the atom's first function, as composition expects. iflag 1 prints each
    // value with decimals, not the summed thousandths.
    for (int k = 1; k <= molsize.natom; ++k) ATPRTEV(k, 1, ci + atfunc.nast(k - 1), thr);
  }
}

void CPRTO(int i, double occ, double e, int isym) {
  const int nrep = reptab.nsytyp;
  // The label is tested against the table before it is used as an index, and is left off when
  // there are fewer than two symmetry types to tell apart.
  if (isym > 0 && isym <= nrep && nrep >= 2) {
    fio::fwrite(iout.iout, "(i5,a,f12.6,a,f9.6,a,a)", i, " Orbital Energy ", e, " Occupation ", occ,
                " Symmetry ", symnam.typnam(isym));
  } else {
    fio::fwrite(iout.iout, "(i5,a,f12.6,a,f9.6,a,a)", i, " Orbital Energy ", e, " Occupation ", occ);
  }
}

void NUPRTEV(const double* c, int n, int ioff, const double* occ) {
  const int io = iout.iout;
  const double thr = sp(0.05);
  for (int i = ioff + 1; i <= ioff + n; ++i) {
    const int isym = orbsym.imosym(i);
    // An orbital without a symmetry label gets dashes instead of its occupation, yet its
    // composition still follows.
    if (isym <= 0) {
      fio::fwrite(io, "(i5,' Orbital  ----------------------------- ')", i);
    } else if (reptab.nsytyp <= 1) {
      fio::fwrite(io, "(i5,' Orbital Occupation ',f12.6)", i, occ[i - 1]);
    } else {
      fio::fwrite(io, "(i5,' Orbital Occupation ',f12.6,'  Symmetry  ',a)", i, occ[i - 1],
                  symnam.typnam(isym));
    }
    const double* ci = column(c, i);
    for (int k = 1; k <= molsize.natom; ++k) {
      // With iopt(57) = 0 the values are those of true functions; otherwise the internal
      // coefficients are shown as they are.
      if (kwopts.iopt(57) == 0) {
        ATPRTEV(k, 1, ci + atfunc.nast(k - 1), thr);
      } else {
        ATPRTEV0(k, 1, ci + atfunc.nast(k - 1), thr);
      }
    }
  }
}

void NUPRTEV0(const double* c, int n, int ioff, const double* occ, const std::int32_t* ival) {
  const double thr = sp(0.05);
  for (int i = ioff + 1; i <= ioff + n; ++i) {
    fio::fwrite(iout.iout, "(i5,' Orbital Occupation ',f12.6,i5)", i, occ[i - 1], ival[i - 1]);
    const double* ci = column(c, i);
    for (int k = 1; k <= molsize.natom; ++k) ATPRTEV0(k, 1, ci + atfunc.nast(k - 1), thr);
  }
}

void ATPRTEV(int iatom, int iflag, const double* v, double thr) { composition(iatom, iflag, v, thr, true); }

void ATPRTEV0(int iatom, int iflag, const double* v, double thr) { composition(iatom, iflag, v, thr, false); }

void ZPRTOCC(int iter) {
  const std::int64_t nfb = basdim.nfb;
  int ioff = 0;
  // PRTOCC reads nosav columns into this block, so nosav must not exceed nfb.
  FMALLOC("evslprin", 2, nfb * nfb, ioff);
  PRTOCC(wkarr.real(ioff), iter);
  FFREE(ioff);
}

namespace {

constexpr int kAtomIgUnit = punit::iotmp;

void atomig_write(std::string_view fmt, const fio::Items& items) {
  int ios = 0;
  // Passing ios brings a failed write back as a code, so that the run ends with a message naming
  // the file.
  fio::write(kAtomIgUnit, fmt, items, &ios);
  if (ios != 0) DIE("Error writing to file atom.ig in subr prtocc");
}

// Orbital i of the true-basis columns c on "atom.ig".
void atomig_orbital(const double* c, int i, int ncon) {
  atomig_write("(i5,f12.6,f12.4)", fio::Items(i, orbeng.occ(i), enrgs.eorb(i)));
  atomig_write("(10f8.4)", fio::Items(std::span<const double>(column(c, i), std::size_t(ncon))));
}

}  // namespace

void PRTOCC(double* c, int iter) {
  // The heading takes its element from atom 1 alone.
  if (molsize.natom > 1) DIE("Can only use prtocc for atomic cases");
  const int nfb = basdim.nfb;
  const int nstored = orbcnt.nosav;
  const int ncon = dcntab.ntrue;
  const int nocc = orbcnt.nocc;
  // All stored orbitals are read, not just the occupied ones, because virtuals may be written
  // further down; the conversion covers the same columns.
  RDSTRIP(nfb, nstored, 6, 0, c);
  MATDCN(c, nfb, nstored);

  fio::OpenSpec conn;
  conn.file = "atom.ig";
  conn.form = fio::Form::Formatted;
  int ios = 0;
  fio::open(kAtomIgUnit, conn, &ios);
  if (ios != 0) DIE("Error opening file atom.ig in subr prtocc");

  const int iz = atomtab.iatno(1);
  // An atomic number outside the symbol table gives two blanks rather than a read past its end.
  const FixedStr<2> sym = (iz >= 0 && iz <= 103) ? elemtab.elsymc(iz) : FixedStr<2>("  ");
  atomig_write("(a2,f25.11,' hartrees    iter ',i5)", fio::Items(sym, enrgs.energy(1), iter));
  // nocc and ncon give the number of orbital records that follow and the coefficients in each.
  // Virtuals added later are not counted in nocc.
  atomig_write("(2i5)", fio::Items(nocc, ncon));
  for (int i = 1; i <= nocc; ++i) atomig_orbital(c, i, ncon);

  const int isymm = symflag.isymm;
  fio::lwrite(iout.iout, " PRTOCC 8", isymm, hamopt.ihamo2, hamopt.ihamtyp, hamopt.irohfu);
  if (isymm == 8 && hamopt.ihamo2 == 1) {
    // The first virtual orbital of each of the symmetry labels 2, 3 and 4.
    std::int32_t iuse[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      // The search climbs from the first virtual and stops at the first match, so it finds the
      // lowest orbital with label k + 2; iuse stays 0 when there is none.
      for (int i = nocc + 1; i <= nstored; ++i) {
        if (orbsym.imosym(i) == k + 2) {
          iuse[k] = i;
          break;
        }
      }
    }
    fio::lwrite(iout.iout, " IMOSY ");
    fio::write(iout.iout, "(16i5)",
               fio::Items(std::span<const std::int32_t>(orbsym.imosym.data(), std::size_t(std::max(nstored, 0)))));
    fio::lwrite(iout.iout, " IUSE ");
    fio::write(iout.iout, "(16i5)", fio::Items(std::span<const std::int32_t>(iuse, 3)));
    for (int k = 0; k < 3; ++k) {
      // A label without a virtual is skipped, so between none and three extra records follow the
      // occupied ones.
      if (iuse[k] > 0) atomig_orbital(c, iuse[k], ncon);
    }
  }
  // This mark comes after the extra orbitals, whose number the heading does not give.
  atomig_write("(a)", fio::Items("****"));
  fio::close(kAtomIgUnit);
}
