// Orbital, shell and pair printouts.
//
// The counts and tables printed are those of the wavefunction set-up, but
// HAMOUT and PAIROUT also run on a restored state or on tables that the
// GVB code has changed, so every list stops at the end of the table it
// reads: a count beyond a table's size prints the entries the table holds,
// a negative count prints none. The counts themselves are printed as they
// stand.
#include "main/wavefn/wavefn_print.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/win32/fio.hpp"

namespace {

// Pairs of the GVB pair tables (cipr, iorbpr, elowpr).
constexpr int kMaxPair = plimit::nomx / 2;

// How many of `count` entries a table of `size` entries can print.
int held(int count, long long size) {
  return static_cast<int>(std::clamp<long long>(count, 0, size));
}

// One line of ORBOUT: a 31-character label and the count in 10 columns.
void count_line(int unit, std::string_view label, int value) {
  fio::fwrite(unit, "(a,i10)", label, value);
}

// A free-format label line, then the first n entries of an integer table,
// 16 per line in 5 columns (an empty list still writes its one empty line).
void int_list(std::string_view label, const std::int32_t* first, int n) {
  fio::lwrite(iout.iout, label);
  fio::write(iout.iout, "(16i5)", fio::Items(std::span<const std::int32_t>(first, std::size_t(n))));
}

// Six reals per line, 12 columns with 6 decimals.
void real_column(const double* first, int n) {
  fio::write(iout.iout, "(6f12.6)", fio::Items(std::span<const double>(first, std::size_t(n))));
}

// The overlap (c1 + c2)/(c1 - c2) of a pair's two GVB orbitals. Equal
// coefficients give the quotient that the floating-point division gives (a
// signed infinity, or NaN for 0/0), computed without dividing by zero.
double pair_overlap(double c1, double c2) {
  const double num = c1 + c2;
  const double den = c1 - c2;
  if (den != 0.0) return num / den;
  if (num == 0.0 || std::isnan(num)) return std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return std::signbit(num) == std::signbit(den) ? inf : -inf;
}

// Hamiltonian and shell of an orbital; an orbital number outside the
// orbital tables (a pair table never set up) has neither and shows 0.
void orbital_place(int iorb, int& iham, int& ishl) {
  iham = 0;
  ishl = 0;
  if (iorb < 1 || iorb > plimit::nfmx) return;
  iham = hamshell.iorbham(iorb);
  ishl = hamshell.iorbshl(iorb);
}

}  // namespace

void ORBOUT(int iunit) {
  if (kw147.mtest == 1) {
    count_line(iunit, " number of electrons.......... ", 0);
    count_line(iunit, " number of orbitals, total.... ", orbcnt.norb);
    count_line(iunit, " number of core orbitals...... ", 0);
    count_line(iunit, " number of occupied orbitals.. ", 0);
    count_line(iunit, " number of hamiltonians....... ", molsize.nham);
    count_line(iunit, " number of shells............. ", hamshell.nshl);
    return;
  }
  const int ityp = hamopt.ihamtyp;
  count_line(iunit, " number of electrons.......... ", elecnt.nelec);
  if (ityp <= 2) {
    count_line(iunit, " number of alpha electrons.... ", elecnt.nalpha);
    count_line(iunit, " number of beta electrons..... ", elecnt.nbeta);
  }
  count_line(iunit, " number of orbitals, total.... ", orbcnt.norb);
  count_line(iunit, " number of core orbitals...... ", orbcnt.ncore);
  if (ityp == 0 || ityp == 2)
    count_line(iunit, " number of open shell orbs.... ", orbcnt.nopen);
  else if (ityp == 1 || ityp == 4)
    count_line(iunit, " number of average orbitals... ", elecnt.navg);
  if (paircnt.npair > 0) {
    count_line(iunit, " number of gvb pairs.......... ", paircnt.npair);
    count_line(iunit, " number of gvb orbitals....... ", orbcnt.ngvb);
  }
  count_line(iunit, " number of occupied orbitals.. ", orbcnt.nocc);
  count_line(iunit, " number of virtual orbitals... ", orbcnt.nvirt);
  count_line(iunit, " number of hamiltonians....... ", molsize.nham);
  count_line(iunit, " number of shells............. ", hamshell.nshl);
}

void HAMOUT(int iprt) {
  const int io = iout.iout;
  const hamshell_blk& hs = hamshell;
  fio::lwrite(io);
  if (iprt > 2) {
    fio::lwrite(io, "nshl = ", hs.nshl);
    fio::lwrite(io, "nham = ", molsize.nham);
    fio::lwrite(io, "ncrshlst = ", hs.ncrshlst);
    fio::lwrite(io, "ncrhamst = ", hs.ncrhamst);
    fio::lwrite(io, "nopshlst = ", hs.nopshlst);
    fio::lwrite(io, "nophamst = ", hs.nophamst);
    fio::lwrite(io, "nprshlst = ", hs.nprshlst);
    fio::lwrite(io, "nprhamst = ", hs.nprhamst);
  }

  // Every shell with its occupation and the whole columns of its Coulomb
  // and exchange coefficients.
  const int nshl = held(hs.nshl, plimit::mxham);
  for (int i = 1; i <= nshl; ++i) {
    fio::fwrite(io, "(a,i5)", "Shell ", i);
    fio::fwrite(io, "(a,f12.6)", " fi = ", hamcoef.eff(i));
    fio::write_record(io, " Jij term: aij for j=1,i");
    real_column(hamcoef.aj.at(1, i), nshl);
    fio::write_record(io, " Kij term: bij for j=1,i");
    real_column(hamcoef.bk.at(1, i), nshl);
  }

  if (iprt > 2) {
    const int nham = molsize.nham;
    const int nocc = orbcnt.nocc;
    int_list("norbs/shl", hs.norbshl.data(), nshl);
    int_list("norbs/ham", hs.norbham.data(), held(nham, hs.norbham.size()));
    int_list("iorb -> shell", hs.iorbshl.data(), held(nocc, hs.iorbshl.size()));
    int_list("iorb -> ham", hs.iorbham.data(), held(nocc, hs.iorbham.size()));
    int_list("iham -> shell", hs.ihamshl.data(), held(nham, hs.ihamshl.size()));
  }
  fio::lwrite(io);
  if (paircnt.npair > 0) PAIROUT();
}

void PAIROUT() {
  const int io = iout.iout;
  const std::string_view dash24 = "------------------------";
  const std::string_view dash11 = "-----------";
  const std::string_view columns = "(1x,a,2(1x,a,1x,a,1x,a,2x,a,1x),a,1x,a)";

  fio::lwrite(io, " GVB pair information:");
  fio::lwrite(io, " ");
  fio::fwrite(io, "(6x,a,2x,a)", " first natural orbital  ", " second natural orbital ");
  fio::fwrite(io, "(6x,a,2x,a,14x,a)", dash24, dash24, "ci energy");
  fio::fwrite(io, columns, "pair", "orb", "ham", "shl", " ci coeff. ", "orb", "ham", "shl",
              " ci coeff. ", "  overlap  ", " lowering  ");
  fio::fwrite(io, columns, "----", "---", "---", "---", dash11, "---", "---", "---", dash11, dash11,
              dash11);

  const int npair = held(paircnt.npair, kMaxPair);
  for (int k = 1; k <= npair; ++k) {
    const int o1 = gvbci.iorbpr(k, 1);
    const int o2 = gvbci.iorbpr(k, 2);
    int h1 = 0, s1 = 0, h2 = 0, s2 = 0;
    orbital_place(o1, h1, s1);
    orbital_place(o2, h2, s2);
    const double c1 = gvbci.cipr(k, 1);
    const double c2 = gvbci.cipr(k, 2);
    fio::fwrite(io, "(1x,i3,2(3i4,f14.9),2f12.9)", k, o1, h1, s1, c1, o2, h2, s2, c2,
                pair_overlap(c1, c2), pairlow.elowpr(k));
  }
  fio::lwrite(io, " ");
}
