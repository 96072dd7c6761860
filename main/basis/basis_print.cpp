// Printouts of the job's basis on the output file. Column headers are
// vertical words: the letters of each column name stand one above the
// other, the last letters and the one-line titles on the line above the
// dashes.
#include "main/basis/basis_print.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/blocks/basis.hpp"
#include "main/blocks/constants.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/win32/fio.hpp"

namespace {

// Writes the basis data held in the shared blocks as text tables on the unit iout.iout. The true
// and internal listings run through the same two table writers, and a flag picks the function
// numbering; the dealiasing printout shares the component writer and the vertical words of the
// second table. The potential and superblock printouts read their own tables directly. Each
// routine reads only what the blocks hold at the time of the call, so the shell, numbering and
// normalization tables must be filled beforehand.
void line(std::string_view text) { fio::lwrite(iout.iout, text); }

// The shell letters of the potential headings; a projection beyond them
// (a potential header with no projection lines may name any lpmax) prints
// as a blank.
std::string_view ecp_letter(int l) {
  static constexpr std::string_view kLetters = "SPDFGHIJK";
  // The negative test must come before the cast: a negative l turned into size_t becomes huge, and
  // substr throws when it starts past the end. With nine letters, l = 8 gives K and l = 9 a blank.
  if (l < 0 || l >= static_cast<int>(kLetters.size())) return " ";
  return kLetters.substr(static_cast<std::size_t>(l), 1);
}

// Shell information, numbered by true functions (PRINTBF) or by internal
// functions (PRINTBF1).
void shell_information(bool internal) {
  // One row is printed per primitive, in the order in which the atom's columns store them. The
  // flag changes three things: the head, the number of rows and the function column.
  line(" ");
  line(" Gaussian Functions - Shell information");
  line(" ");
  line("        s    j");
  line("        h    c  i       n");
  line("        e    o  s       f");
  line("        l    n  h       s");
  // The two heads differ by one blank before the z column, while the rows below share a single
  // format.
  if (internal) {
    fio::fwrite(iout.iout, "('atom     l    t  l  l    h',11x,'z              coef            rcoef')");
    fio::fwrite(iout.iout, "('----    ---  --- -- --  ---',6x,'----------      ----------       ---------')");
  } else {
    fio::fwrite(iout.iout, "('atom     l    t  l  l    h',10x,'z              coef            rcoef')");
    fio::fwrite(iout.iout, "('----    ---  --- -- --  ---',5x,'----------      ----------       ---------')");
  }
  for (int i = 1; i <= molsize.natom; ++i) {
    // The row limit goes with the numbering: nash for true functions, nash2 for internal ones.
    const int n = internal ? atbas.nash2(i) : atbas.nash(i);
    for (int k = 1; k <= n; ++k) {
      const int nfsh = atprim.nfsh(k, i);
      // The column shows how many functions precede the shell, not the number of its first one.
      // ndc is indexed from 1, hence nfsh + 1, and the final - 1 turns its entry back into a
      // preceding count; abs drops the sign that an entry may carry. With nfsh = 4 and ndc(5) = -7
      // the true listing shows 6, the internal one 4.
      const int col = internal ? nfsh : std::abs(dcntab.ndc(nfsh + 1)) - 1;
      fio::fwrite(iout.iout, "(1x,a4,i5,i5,i3,i3,i5,3f16.7)", atlabel.atlab(i), k, atprim.jcont(k, i),
                  atprim.ishl(k, i), atprim.lash(k, i), col, atprim.zash(k, i), atprim.coef(k, i),
                  basfix.rcoef(k, i));
    }
  }
}

// One primitive of the normalized-coefficient table: its first Cartesian
// component with the exponent and coefficient, then one line for each
// further component; fn is the function number of the first component.
void primitive_components(int ia, int k, int l, int fn, double z, double rcoef) {
  // l is the type code counted from 1 (1 for s, 2 for p), so ncum(l - 1) is the offset of this
  // shell's labels and component c has its label at base + c.
  const int base = shtab.ncum(l - 1);
  fio::fwrite(iout.iout, "(1x,a4,i5,1x,a4,i5,4f15.6)", atlabel.atlab(ia), k, shaux.cartlab(base + 1), fn, z, rcoef,
              shtab.rmfac(1, l), rcoef * shtab.rmfac(1, l));
  // An s shell has one component and skips this loop. The 11x covers the label and shell columns
  // (1 + 4 + 5 + 1), and the 30x covers z and rcoef, which are printed once per primitive.
  // Function numbers simply count up from fn: six d components starting at 5 are shown as 5 to 10.
  for (int c = 2; c <= shtab.ncart(l); ++c)
    fio::fwrite(iout.iout, "(11x,a4,i5,30x,2f15.6)", shaux.cartlab(base + c), fn + c - 1, shtab.rmfac(c, l),
                rcoef * shtab.rmfac(c, l));
}

// The vertical words of the normalized-coefficient table.
void coefficient_words() {
  line("        s");
  line("        h    t");
  line("        e    y");
  line("        l    p    f");
}

// Normalized coefficients, numbered by true or by internal functions.
void normalized_coefficients(bool internal) {
  line(" ");
  line(" ");
  line(" Gaussian Functions - Normalized coefficients");
  line(" ");
  coefficient_words();
  if (internal) {
    fio::fwrite(iout.iout, "('atom     l    e    n           z',12x,'rcoef           rmfac      rcoef*rmfac')");
    fio::fwrite(iout.iout, "('----    ---  ---  ---      ---------',6x,'----------     ----------    -----------')");
  } else {
    fio::fwrite(iout.iout, "(1x,'atom    l    e    n           z    ',7x,'rcoef           rmfac     rcoef*rmfac')");
    fio::fwrite(iout.iout, "(1x,'----    ---  ---  ---     ---------',5x,'----------     ----------   -----------')");
  }
  for (int i = 1; i <= molsize.natom; ++i) {
    // The limit is nash2 in both numberings, unlike the shell table, which stops at nash for true
    // functions.
    for (int k = 1; k <= atbas.nash2(i); ++k) {
      const int nfsh = atprim.nfsh(k, i);
      // Here the number of the first function itself is wanted, so nothing is subtracted: nfsh = 4
      // gives 5 in the internal listing, where the shell table shows 4.
      const int fn = internal ? nfsh + 1 : std::abs(dcntab.ndc(nfsh + 1));
      primitive_components(i, k, atprim.lash(k, i), fn, atprim.zash(k, i), basfix.rcoef(k, i));
    }
  }
}

}  // namespace

void PRINTBF() {
  line(" ");
  line(" Basis set name for each atom");
  line(" ");
  line(" Atom Basis ");
  for (int i = 1; i <= molsize.natom; ++i)
    fio::fwrite(iout.iout, "(2x,a4,1x,a16)", atlabel.atlab(i), atbasnm.bname(i));
  shell_information(false);
  normalized_coefficients(false);
}

// Same two tables as the true listing, but without the list of basis names.
void PRINTBF1() {
  shell_information(true);
  normalized_coefficients(true);
}

void PRINTECP() {
  line(" ");
  line(" Effective Core Potential ");
  line(" ");
  line(" Atom  Electrons represented by ECP");
  for (int i = 1; i <= molsize.natom; ++i) {
    fio::fwrite(iout.iout, "(1x,a4,12x,i5)", atlabel.atlab(i), ecptab.lpcor(i));
    const int lpmax = ecptab.lpmax(i);
    // READBS leaves lpmax at -1 for an atom without a potential; such an atom still gets its line
    // with the electron count.
    if (lpmax == -1) continue;
    fio::fwrite(iout.iout, "(10x,'    Maximum angular term     ',i5)", lpmax);
    // The terms of all projections follow each other in one list per atom.
    int t = 0;
    // The projection of lpmax itself comes first, then those from s up to lpmax - 1, the order
    // that READBS enforces. For lpmax = 2 the headings are D, S-D and P-D, so p = 2 stands for
    // angular momentum 0.
    for (int p = 1; p <= lpmax + 1; ++p) {
      if (p == 1) {
        fio::fwrite(iout.iout,
                    "(1x,a1,' Potential',6x,'1/r^n   Exponent  Coefficient',/,"
                    "'                  -----   --------  -----------')",
                    ecp_letter(lpmax));
      } else {
        const std::string head = std::string(ecp_letter(p - 2)) + "-" + std::string(ecp_letter(lpmax));
        fio::fwrite(iout.iout,
                    "(1x,a3,' Potential',4x,'1/r^n   Exponent  Coefficient',/,"
                    "'                  -----   --------  -----------')",
                    head);
      }
      // Only 16 projections and nsh terms have room in the tables.
      const int nterm = p <= 16 ? ecptab.nlp(p, i) : 0;
      // t runs on across projections while j restarts. With nlp of 2 and 3, the first projection
      // prints terms 1 and 2, the second terms 3 to 5. The test on t keeps the index inside the
      // nsh rows whatever the counts add up to.
      for (int j = 1; j <= nterm && t < plimit::nsh; ++j) {
        ++t;
        fio::fwrite(iout.iout, "(1x,'                   ',i1,2f13.7)", ecpterm.ecppow(t, i), ecpterm.ecpexp(t, i),
                    ecpterm.ecpcof(t, i));
      }
    }
  }
}

void PRINTBL() {
  line(" ");
  line(" Gaussian Functions - Atom information");
  line(" ");
  line("      n        n  n                n   n  n     n  n");
  line("      u  i  n  a  a     n  n   n   a   a  c  n  s  s");
  line("      m  c  a  s  s  n  a  a   a   s   s  b  s  b  b");
  line("      a  h  s  h  h  a  f  f   s   t   t  l  b  l  l");
  line("atom  t  g  h  1  2  f  1  2   t   1   2  k  l  1  2");
  line("---- -- -- -- -- -- -- -- --  --  --  -- -- -- -- --");
  // The format groups 8i3, 3i4 and 4i3 must stay in step with the fifteen integers after the
  // label. The first atom reads element 0 of the three nast tables.
  for (int i = 1; i <= molsize.natom; ++i) {
    // nast, nast1 and nast2 at i - 1: the functions before the atom.
    fio::fwrite(iout.iout, "(1x,a4,8i3,3i4,4i3)", atlabel.atlab(i), atomtab.iatno(i), atomtab.ichg(i), atbas.nash(i),
                atbas.nash1(i), atbas.nash2(i), atshell.naf(i), atshell.naf1(i), atshell.naf2(i),
                atfunc.nast(i - 1), atfunc.nast1(i - 1), atfunc.nast2(i - 1), blkrot.ncblk(i), bfblk.nsbl(i),
                bfblk.nsbl1(i), bfblk.nsbl2(i));
  }
  line(" ");
  line(" Gaussian Functions - Superblock information");
  line(" ");
  line("                i    i  i          i");
  line("        b  n    c    c  s          f");
  line("        l  b    s    e  k  k  m    s");
  line("        o  l    t    n  i  s  a    t");
  line("        c  k    r    d  p  b  m    r");
  line("atom    k  f    2    2  2  l  a    t");
  line("----  --- --  ---  --- -- -- --  ---");
  // These tables take the atom first and the superblock second, the reverse of the (k, i) order of
  // the primitive tables.
  for (int i = 1; i <= molsize.natom; ++i) {
    for (int j = 1; j <= bfblk.nsbl2(i); ++j)
      fio::fwrite(iout.iout, "(1x,a4,i5,i3,2i5,3i3,i5)", atlabel.atlab(i), j, bfblk.nblkf(i, j), bfblk.icstrt2(i, j),
                  bfblk.icend2(i, j), bfblk.iskip2(i, j), atblk.ksbl(i, j), bfblk.mama(i, j), bfblk.ifstrt(i, j));
  }
}

// Function numbers come straight from nfshd, with no translation through ndc, so there is only one
// numbering.
void PRINTDF() {
  line(" Dealiasing Functions - Shell information");
  line("        s    j");
  line("        h    c       n");
  line("        e    o       f");
  line("        l    n       s");
  fio::fwrite(iout.iout, "('atom     l    t  l    h',11x,'z              rcoef')");
  fio::fwrite(iout.iout, "('----    ---  --- --  ---',6x,'----------       ---------')");
  for (int i = 1; i <= molsize.natom; ++i) {
    for (int k = 1; k <= daftabp.nasd(i); ++k)
      fio::fwrite(iout.iout, "(1x,a4,i5,i5,i3,i5,2f16.7)", atlabel.atlab(i), k, daftabp.jcontd(k, i),
                  daftabp.lasd(k, i), daftabp.nfshd(k, i), daftabp.zasd(k, i), daftabp.rcoefd(k, i));
  }
  line(" Dealiasing Functions - Normalized coefficients");
  coefficient_words();
  fio::fwrite(iout.iout, "('atom     l    e    n           z',11x,'rcoef           rmfac     rcoef*rmfac')");
  fio::fwrite(iout.iout, "('----    ---  ---  ---      ---------',5x,'----------     ----------   -----------')");
  for (int i = 1; i <= molsize.natom; ++i) {
    // nfshd counts the functions before the shell, so + 1 gives the first one. The labels and
    // rmfac are those of the ordinary basis, which requires lasd to use the same type codes as
    // lash.
    for (int k = 1; k <= daftabp.nasd(i); ++k)
      primitive_components(i, k, daftabp.lasd(k, i), daftabp.nfshd(k, i) + 1, daftabp.zasd(k, i),
                           daftabp.rcoefd(k, i));
  }
}
