// Population symmetry checks after an eigen step: the number of orbitals of
// every shell in every symmetry type must be whole (else symmetry is turned
// off), partner types of a degenerate representation must hold the same
// number (else the job restarts in the largest Abelian subgroup), and, at the
// folding symmetry levels, the overlap matrix and the density of every shell
// must be invariant under the operations of the group.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/craylib/craylib.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/matprint.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/nxnstore.hpp"
#include "main/runtime/runflags.hpp"
#include "main/runtime/statefile.hpp"
#include "main/scf/scf.hpp"
#include "main/symmetry/defsym_state.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"

namespace {

constexpr int LD = kSymBlock;  // leading dimension of the atom-pair blocks

// Indices count from 1 as in Fortran, and storage runs down the columns: element (2, 3) with ld =
// 62 sits at offset 1 + 2 * 62 = 125. The casts come before the product, so the offset of a large
// nfb x nfb matrix does not overflow int.
inline std::size_t at(int i, int j, int ld) {
  return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld);
}

void text_line(int unit, std::string_view s) { fio::fwrite(unit, "(a,a,a,a)", s); }

// The lines that end the check with symmetry switched off for the rest of
// the run.
void symmetry_off_tail() {
  // The caller has already printed the upper rule and the reason; this part closes that box, so it
  // has to come after those lines.
  const int io = iout.iout;
  fio::lwrite(io, "           Turn symmetry off");
  fio::lwrite(io, " +++++++++++++++++++++++++++++++++++++");
  fio::lwrite(io);
  text_line(ioerr.ioerr, "WARNING: turning symmetry off");
  SYMMOFF();
}

// The Abelian restart from the point where idoabe is set: the job is marked
// for the largest Abelian subgroup, the run-flags and state files are
// written for the driver's rerun, and the program stops in order.
[[noreturn]] void abelian_restart() {
  const int io = iout.iout;
  // POPSYM and CHKFOLD both test this flag before they come here. With it already set, POPSYM
  // gives up and CHKFOLD switches symmetry off instead of asking for another restart.
  kw150.idoabe = 1;
  text_line(io, "");
  text_line(io, "////////////////////////////////////////////");
  text_line(io, "");
  text_line(io, "Abort program ");
  text_line(io, "");
  text_line(io, "////////////////////////////////////////////");
  text_line(io, "");
  text_line(ioerr.ioerr, "Abort program ");
  text_line(ioerr.ioerr, "Restart calculation with Abelian point group");
  int next = -1;
  NEXTUP(next);
  SAVEIT();
  plain_stop();
}

// An atom-pair block must fit the 62 x 62 buffers of the comparison.
void refuse_large_atom(int a) {
  // A block is addressed with leading dimension LD, so a larger atom would spill into the next
  // column of the buffer and, in the last columns, past its end.
  const int n = atshell.naf(a);
  if (n <= LD) return;
  GIVEUP();
  fio::write_record(iout.iout, " Atom " + std::to_string(a) + " has " + std::to_string(n) +
                                   " basis functions; symmetrization holds at most " + std::to_string(LD));
  SPLAT();
}

void print_block(const double* b, int m, int n) {
  for (int q = 1; q <= m; ++q) {
    fio::Items row;
    for (int c = 1; c <= n; ++c) row.add(b[at(q, c, LD)]);
    fio::write(iout.iout, "(5f13.8)", row);
  }
}

}  // namespace

// Rounds to the nearest integer by trying the values around the truncated one. For x = 2.7 the
// start is 2 at distance 0.7, and 3 at distance 0.3 replaces it. The comparison is strict, so a
// tie keeps the truncated value: 2.5 gives 2 and -1.5 gives -1. The truncated x must fit an int.
void NEARINT(double x, int& n) {
  const int m0 = static_cast<int>(std::trunc(x));
  n = m0;
  double best = std::fabs(static_cast<double>(m0) - x);
  for (int m = m0 - 2; m <= m0 + 2; ++m) {
    const double d = std::fabs(static_cast<double>(m) - x);
    if (d < best) {
      best = d;
      n = m;
    }
  }
}

void ZPOPSYM(int nmo, int iflag) {
  SYMSCF();
  const double tol = sp(1.0e-6);
  const std::int64_t nfb = basdim.nfb;
  // One extra row takes the functions outside the symmetry types and one extra column the orbitals
  // outside the shells, so POPSYM can file every squared coefficient without a bounds case.
  const int ldp = reptab.nsytyp + 1, nsh1 = hamshell.nshl + 1;

  int iu = 0, ip = 0;
  FMALLOC("tempsymi", 2, nfb * nfb, iu);
  FMALLOC("tempsymj", 2, std::int64_t(ldp) * nsh1, ip);
  POPSYM(nmo, tol, wkarr.real(iu), wkarr.real(ip), ldp, nsh1, iflag);
  FFREE(ip);
  FFREE(iu);

  // The level is read after POPSYM has returned, so a change made to it in there counts here. The
  // work arrays of the first check are already released, which keeps the two sets of nfb x nfb
  // storage from existing together.
  if (symflag.isymm > 2 && iflag == 0) {
    // CHKFOLD stores nocc columns of length nfb in both c and w, so the strip width alone would be
    // too small whenever nocc exceeds it.
    const int mx = std::max(stripsz.mtrip, orbcnt.nocc);
    int is = 0, ic = 0, iw = 0;
    FMALLOC("tempsymi", 2, nfb * nfb, is);
    FMALLOC("tempsymj", 2, std::int64_t(mx) * nfb, ic);
    FMALLOC("tempsymk", 2, std::int64_t(mx) * nfb, iw);
    CHKFOLD(mx, tol, wkarr.real(is), wkarr.real(ic), wkarr.real(iw));
    FFREE(iw);
    FFREE(ic);
    FFREE(is);
  }
}

// Sums the squared coefficients of record 23 by symmetry type and shell, then derives one status
// from the sums: 0 passes, 1 means a population is not whole, 2 means partner types differ. The
// table is printed before the status is acted on, so it is on the output file even when the job
// stops for a restart.
void POPSYM(int nmo, double tol, double* u, double* pop, int ldp, int nsh1, int iflag) {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  const int io = iout.iout;
  const int nfb = basdim.nfb;
  const int nrep = reptab.nsytyp;
  const int nshl = hamshell.nshl;

  for (int h = 1; h <= nsh1; ++h)
    for (int r = 1; r <= ldp; ++r) pop[at(r, h, ldp)] = 0.0;
  std::vector<int> count(static_cast<std::size_t>(std::max(nrep, 0)) + 2, 0);
  RDSTRIP(nfb, nmo, 23, 0, u);
  std::vector<std::int32_t> label(static_cast<std::size_t>(std::max(nfb, 1)), 0);
  SMALLE(cuts.cut(20), orbsym.isosym.data(), label.data());

  // pop(s, h): the orbitals of shell h in symmetry type s. Dropped
  // functions and labels outside the types go to row nrep + 1, orbitals of
  // no shell to column nshl + 1.
  for (int i = 1; i <= nfb; ++i) {
    int s = label[static_cast<std::size_t>(i - 1)];
    if (s >= 1 && s <= nrep) {
      // Counts the functions of the type whatever nmo is; this is the "Total no" column of the
      // table, not a population.
      ++count[static_cast<std::size_t>(s)];
    } else {
      s = nrep + 1;
    }
    for (int k = 1; k <= nmo; ++k) {
      int h = hamshell.iorbshl(k);
      if (h < 1 || h > nshl) h = nshl + 1;
      const double c = u[at(i, k, nfb)];
      pop[at(s, h, ldp)] += c * c;
    }
  }

  int status = 0;
  if (nrep > 1) {
    for (int r = 1; r <= nrep; ++r)
      for (int h = 1; h <= nshl; ++h) {
        const double p = pop[at(r, h, ldp)];
        int n = 0;
        NEARINT(p, n);
        // With a tolerance near 1e-6, a population of 1.9999995 passes as 2, while 1.98 sets the
        // status. The extra row and column are left out of the test.
        if (std::fabs(static_cast<double>(n) - p) > tol) status = 1;
      }
  }

  // Runs even when status is already 1, for the sake of the debug print; the mismatch below cannot
  // replace that status, so switching symmetry off takes precedence over the Abelian restart.
  if (symgrp.idegen > 0 && nrep > 1) {
    std::vector<int> ipops(static_cast<std::size_t>(nrep) + 1, 0), ipopt(static_cast<std::size_t>(nrep) + 1, -1);
    const bool print = kwopts.ip(115) >= 2;
    for (int h = 1; h <= nshl; ++h) {
      for (int r = 1; r <= nrep; ++r) {
        int n = 0;
        NEARINT(pop[at(r, h, ldp)], n);
        // A type of no stated dimension counts as one-dimensional.
        ipops[static_cast<std::size_t>(r)] = n / std::max(reptab.nsyimg(r), 1);
        // -1 marks a representation without a reference count yet. It cannot be mistaken for a
        // count, because the populations are sums of squares. The reset is needed for each shell,
        // since partners are compared within one shell.
        ipopt[static_cast<std::size_t>(r)] = -1;
      }
      if (print) {
        fio::lwrite(io, " ipops() for Shell number ", h);
        fio::write(io, "(16i5)", fio::Items(std::vector<int>(ipops.begin() + 1, ipops.end())));
      }
      for (int r = 1; r <= nrep; ++r) {
        // Partner types share the index of their representation; an index
        // outside the types has no partners to compare with.
        const int g = reptab.isyirr(r);
        if (g < 1 || g > nrep) continue;
        // The first type met for a representation sets the reference and the later ones are
        // compared with it. If types 3 and 4 both have index 3 and hold 2 and 1, type 3 stores 2
        // and type 4 then sets status 2.
        int& t = ipopt[static_cast<std::size_t>(g)];
        if (t == -1) {
          t = ipops[static_cast<std::size_t>(r)];
        } else if (t != ipops[static_cast<std::size_t>(r)] && status == 0) {
          status = 2;
        }
      }
      if (print) {
        fio::lwrite(io, " ipopt() for Shell number ", h);
        fio::write(io, "(16i5)", fio::Items(std::vector<int>(ipopt.begin() + 1, ipopt.end())));
      }
    }
  }

  if (iflag == 0) {
    fio::lwrite(io);
    text_line(io, "  Irreducible     Total no   No of occupied orbitals ");
    text_line(io, "  representation  orbitals   Shell_1  Shell_2    ...");
    for (int r = 1; r <= nrep; ++r) {
      fio::Items first;
      first.add(symnam.typnam(r));
      first.add(count[static_cast<std::size_t>(r)]);
      // Seven shells fit on the line that carries the name; the rest follow in groups of seven.
      // With nshl = 16 the lines hold shells 1 to 7, 8 to 14 and 15 to 16.
      for (int h = 1; h <= std::min(nshl, 7); ++h) {
        int n = 0;
        NEARINT(pop[at(r, h, ldp)], n);
        first.add(n);
      }
      fio::write(io, "(2x,a8,7x,i5,2x,7i9)", first);
      for (int h0 = 8; h0 <= nshl; h0 += 7) {
        fio::Items more;
        for (int h = h0; h <= std::min(nshl, h0 + 6); ++h) {
          int n = 0;
          NEARINT(pop[at(r, h, ldp)], n);
          more.add(n);
        }
        fio::write(io, "(2x,8x,7x,5x,2x,7i9)", more);
      }
    }
    text_line(io, "  ------------------------");
    fio::Items occ;
    occ.add("  Orbital occupation/shell");
    for (int h = 1; h <= std::min(nshl, 7); ++h) occ.add(hamcoef.eff(h));
    fio::write(io, "(a,7f9.3)", occ);
    for (int h0 = 8; h0 <= nshl; h0 += 7) {
      fio::Items more;
      for (int h = h0; h <= std::min(nshl, h0 + 6); ++h) more.add(hamcoef.eff(h));
      fio::write(io, "(26x,7f9.3)", more);
    }
    text_line(io, "");
  }

  if (status == 1) {
    fio::lwrite(io);
    fio::lwrite(io, " +++++++++++++++++++++++++++++++++++++++++++");
    fio::lwrite(io, "  Population in each shell is not symmetric");
    fio::lwrite(io, "            Turning symmetry off");
    fio::lwrite(io, " +++++++++++++++++++++++++++++++++++++++++++");
    fio::lwrite(io);
    text_line(ioerr.ioerr, "WARNING: turning symmetry off");
    SYMMOFF();
  } else if (status == 2) {
    // A mismatch although the Abelian restart was already requested leaves no smaller step to try,
    // so the run ends here instead of restarting again.
    if (kw150.idoabe != 0) {
      GIVEUP();
      fio::lwrite(io, " Confusion in popsym ");
      SPLAT();
    }
    text_line(io, "");
    text_line(io, "++++++++++++++++++++++++++++++++++++++++++++");
    text_line(io, "     Population  in each irreducible ");
    text_line(io, "     representation is not symmetric ");
    text_line(io, "Restart calculation with Abelian point group");
    text_line(io, "++++++++++++++++++++++++++++++++++++++++++++");
    abelian_restart();
  } else {
    TIME2(t1, t2, "Pop by Sym");
  }
}

// Tests the overlap matrix first and then the density of one shell after another, stopping at the
// first error above tol. s is reused: the overlap is overwritten by the densities once it has
// passed.
void CHKFOLD(int mx, double tol, double* s, double* c, double* w) {
  (void)mx;  // c and w hold nfb x nocc, which fits their mx x nfb
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  const int io = iout.iout;
  const int nfb = basdim.nfb;
  const int nocc = orbcnt.nocc;
  const bool print = kwopts.ip(10) >= 2;
  int ishell = 0;
  bool failed = false;

  double err = 0.0;
  RDSTRIP(nfb, nfb, 2, 0, s);
  SYMERR(0, s, err);
  if (print) fio::fwrite(io, "(a,e15.8)", " Largest Symmetry error for overlap matrix ", err);
  if (err > tol) failed = true;

  if (!failed) {
    RDSTRIP(nfb, nocc, 6, 0, c);
    if (print) {
      fio::fwrite(io, "(a,i5,e15.8)", " Largest Symmetry error for density matrix ");
      fio::fwrite(io, "(a,i5,e15.8)", " Shell_#  Max_Error");
    }
    for (int h = 1; h <= hamshell.nshl && !failed; ++h) {
      // Set before the test, so that after a failure it names the shell at fault. A value of 0
      // after a failure means that the overlap matrix was the one that failed, which the report
      // below relies on.
      ishell = h;
      // The density of shell h alone, from its occupied orbitals.
      int m = 0;
      for (int k = 1; k <= nocc; ++k) {
        if (hamshell.iorbshl(k) != h) continue;
        ++m;
        // The shell's orbitals need not be adjacent in c, so they are packed into the first m
        // columns of w, leaving c intact for the next shell.
        std::copy_n(c + at(1, k, nfb), nfb, w + at(1, m, nfb));
      }
      // The sum over the whole shell is tested because an operation may mix degenerate orbitals
      // among themselves and still leave their summed density unchanged. No occupation factor
      // enters. A shell without orbitals has m = 0, and the zero beta then clears s, which gives
      // no error.
      SGEMM("n", "t", nfb, nfb, m, 1.0, w, nfb, w, nfb, 0.0, s, nfb);
      SYMERR(0, s, err);
      if (print) fio::fwrite(io, "(a,i5,e15.8)", " Largest Symmetry error for density matrix ", h, err);
      if (err > tol) failed = true;
    }
  }
  if (!failed) {
    TIME2(t1, t2, "chkfold   ");
    return;
  }

  fio::lwrite(io);
  fio::lwrite(io, " +++++++++++++++++++++++++++++++++++++");
  if (ishell == 0) {
    fio::lwrite(io, "    Overlap matrix is not symmetric ");
  } else {
    fio::lwrite(io, "    Density matrix is not symmetric ");
    fio::fwrite(io, "(a,i5)", "        for shell number ", ishell);
    // The Abelian retry is offered for a density failure in a degenerate group, and once. An
    // overlap failure, a group without degeneracy or a repeated request falls through to switching
    // symmetry off.
    if (kw150.idoabe == 0 && symgrp.idegen != 0) {
      fio::lwrite(io, "     Retry with abelian point group");
      fio::lwrite(io, " +++++++++++++++++++++++++++++++++++++");
      fio::lwrite(io);
      abelian_restart();
    }
  }
  symmetry_off_tail();
}

// Rotates the block of each atom pair by each operation and compares it with the block that a
// holds for the image pair. err is the largest sum of squared differences over one block, not the
// largest element difference. Against a tolerance near 1e-6, a single element off by 0.002 gives
// 4e-6 and fails, while one off by 0.0005 gives 2.5e-7 and passes.
void SYMERR(int mode, const double* a, double& err) {
  double t1 = 0.0, t2 = 0.0;
  TIME1(t1, t2);
  const int io = iout.iout;
  const int nfb = basdim.nfb;
  const int natom = molsize.natom;
  const int pl = kwopts.ip(65);
  err = 0.0;
  if (pl >= 5) OUTMAT2(" Sym Err  ", nfb, nfb, nfb, a);

  std::vector<double> blk(static_cast<std::size_t>(LD) * LD, 0.0), rot(blk.size(), 0.0), wrk(blk.size(), 0.0);
  // Checked for the whole molecule first, so the pair loop can fill the buffers without a size
  // test of its own.
  for (int ia = 1; ia <= natom; ++ia) refuse_large_atom(ia);
  for (int ia = 1; ia <= natom; ++ia) {
    // nast(ia - 1) is the number of functions ahead of atom ia, to which the index p, counted from
    // 1, is added: with 5 functions ahead, p = 1 is row 6 of a.
    const int na = atshell.naf(ia), oa = atfunc.nast(ia - 1);
    for (int ib = 1; ib <= natom; ++ib) {
      const int nb = atshell.naf(ib), ob = atfunc.nast(ib - 1);
      if (pl >= 2) fio::fwrite(io, "(a,16i4)", "Atom pair ia,ib", ia, ib);
      for (int q = 1; q <= nb; ++q)
        for (int p = 1; p <= na; ++p) blk[at(p, q, LD)] = a[at(oa + p, ob + q, nfb)];
      if (pl >= 3) {
        fio::fwrite(io, "(a,16i4)", " F(ia,ib)ia,ib", ia, ib);
        print_block(blk.data(), na, nb);
      }
      for (int iop = 1; iop <= symcnt.nsymop; ++iop) {
        const int ja = symmap.iopmap(ia, iop), jb = symmap.iopmap(ib, iop);
        if (mode == 0) {
          ROTMAT(ia, ib, blk.data(), rot.data(), wrk.data(), iop, LD);
        } else {
          ROTTAM(ia, ib, blk.data(), rot.data(), wrk.data(), iop, LD);
        }
        // The image atoms carry the same functions as ia and ib.
        const int oja = atfunc.nast(ja - 1), ojb = atfunc.nast(jb - 1);
        double sumt = 0.0;
        for (int q = 1; q <= nb; ++q)
          for (int p = 1; p <= na; ++p) {
            // rot is indexed with the buffer dimension LD and a with nfb; mixing the two would
            // compare unrelated elements.
            const double d = rot[at(p, q, LD)] - a[at(oja + p, ojb + q, nfb)];
            sumt += d * d;
          }
        if (pl >= 3) {
          fio::fwrite(io, "(a,16i4)", " Ftrs ia,ib,nop,iop ", ia, ib, iop, iop);
          print_block(rot.data(), na, nb);
          fio::fwrite(io, "(a,16i4)", " Fcmp la,lb ", ja, jb);
          fio::lwrite(io, " sumt ", sumt);
          for (int p = 1; p <= na; ++p) {
            fio::Items row;
            for (int q = 1; q <= nb; ++q) row.add(a[at(oja + p, ojb + q, nfb)]);
            fio::write(io, "(5f13.8)", row);
          }
        }
        // The maximum is taken instead of a total, so the result does not grow with the number of
        // atom pairs or operations and one bad pair is not averaged away.
        err = std::max(err, sumt);
      }
    }
  }
  TIME2(t1, t2, "symerr    ");
}
