// The &ham section in its two input styles. Both readers take the input
// file (unit 12) from its top, look for the section line ("$ham" or "&ham"
// in column 1) and read the shells that follow it with their own reads:
//  - GVB2P5 style (KEYHAM1): the list length and the number of open shells,
//    the electrons of every open shell (16i5), then for each open shell its
//    orbital list (16i5, ended by the first 0) and its columns of aj and bk
//    (5e15.7);
//  - Morvath style (KEYHAM2): free format, the closed orbitals first, then
//    for each open shell its orbital count and occupation (the orbitals
//    follow the ones already given) and its columns of aj and bk. The list
//    of shells ends at the first record that does not read as a count and
//    an occupation.
// Shell 1 is the closed shell. HAMFILL1 and HAMFILL2 complete the tables:
// open-orbital counts, core count or electron count, and one Hamiltonian
// for the closed orbitals and one for each open orbital.
#include "main/wavefn/wavefn_hamin.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kIn = punit::iogeo;
constexpr int kMxham = plimit::mxham;     // shells and Hamiltonians
constexpr int kOpenMax = kMxham - 1;      // open shells
constexpr int kListMax = 150;             // entries of one orbital list
constexpr int kOrbMax = plimit::nfmx;     // orbital numbers 1..5000
constexpr int kOccMax = plimit::nomx;     // occupied orbitals

// The open shells of the GVB2P5 style as KEYHAM1 read them, for HAMFILL1.
struct Gvb2p5Shells {
  FArray<std::int32_t, kOpenMax> nelshl{};  // electrons of each open shell
  std::int32_t inshl = 0;                   // open shells read
};
Gvb2p5Shells gvb2p5;

using OrbList = FArray<std::int32_t, kListMax>;

void error_reading() { fio::lwrite(iout.iout, " error reading Hamiltonians from .in file"); }

// " illegal value for <what> " after the reading line, then the end.
[[noreturn]] void illegal_value(const char* line) {
  GIVEUP();
  error_reading();
  fio::lwrite(iout.iout, line);
  SPLAT();
}

// A table as 16 integers of 5 columns per line (one empty line when n is 0).
template <class T>
void dump16(const T& a, int n) {
  fio::Items items;
  for (int i = 1; i <= n; ++i) items.add(a(i));
  fio::write(iout.iout, "(16i5)", items);
}

// The electrons of the open shells and the head of the orbital list being
// read: the lines of an out-of-range nelshl and of an orbital listed twice.
void nelshl_lines(const OrbList& list) {
  const int io = iout.iout;
  fio::lwrite(io, " error reading wavefunction from .in file");
  fio::lwrite(io, " illegal value for nelshl ");
  dump16(gvb2p5.nelshl, gvb2p5.inshl);
  // nopen is whatever the job state holds at this point; the list has
  // kListMax entries.
  dump16(list, std::clamp(orbcnt.nopen, 0, kListMax));
}

// The shells of orbitals 1..nocc, after a closed or open orbital found out
// of place.
[[noreturn]] void not_contiguous(const char* line) {
  GIVEUP();
  fio::lwrite(iout.iout, line);
  dump16(hamshell.iorbshl, orbcnt.nocc);
  SPLAT();
}

[[noreturn]] void too_many_hams(int nham) {
  GIVEUP();
  error_reading();
  fio::lwrite(iout.iout, " Nham > Mxham ", nham, kMxham);
  SPLAT();
}

// Common start of both readers: shell 1's coefficients, no orbital in a
// shell, the input file positioned after the section line, the heading.
void section_start(const char* style) {
  const int io = iout.iout;
  hamcoef.eff(1) = 1.0;
  hamcoef.aj(1, 1) = 2.0;
  hamcoef.bk(1, 1) = -1.0;
  const int nfb = std::clamp(basdim.nfb, 0, kOrbMax);
  for (int i = 1; i <= nfb; ++i) hamshell.iorbshl(i) = 0;

  if (fio::is_open(kIn)) fio::rewind(kIn);
  std::string rec;
  while (true) {
    int ios = 0;
    fio::read_record(kIn, rec, &ios);
    if (ios != 0) {
      GIVEUP();
      error_reading();
      fio::lwrite(io, " start of $ham section not found");
      SPLAT();
    }
    if (rec.starts_with("$ham") || rec.starts_with("&ham")) break;
  }
  fio::lwrite(io, " reading hamiltonians from .in file");
  fio::lwrite(io, style);
}

// a(1..n) in 16 fields of 5 columns per line, or the end of the run
// through RDERROR.
template <class A>
void read_ints(A& a, int n, const char* name) {
  fio::Targets t;
  for (int i = 1; i <= n; ++i) t.add(a(i));
  int ios = 0;
  fio::read(kIn, "(16i5)", t, &ios);
  if (ios != 0) RDERROR(kIn, name);
}

// Column jsh of aj or bk, rows 2..jsh: 5 fields of 15 columns per line or
// free format; a failed read ends the run through RDERROR.
void read_column(FArray<double, kMxham, kMxham>& a, int jsh, bool formatted, const char* name) {
  fio::Targets t;
  for (int i = 2; i <= jsh; ++i) t.add(a(i, jsh));
  int ios = 0;
  if (formatted) fio::read(kIn, "(5e15.7)", t, &ios);
  else fio::read_list(kIn, t, &ios);
  if (ios != 0) RDERROR(kIn, name);
}

// Coupling of shell jsh with the closed shell.
void couple_shell(int jsh) {
  hamcoef_blk& c = hamcoef;
  c.aj(jsh, 1) = c.aj(1, jsh) = 2.0 * c.eff(jsh);
  c.bk(jsh, 1) = c.bk(1, jsh) = -c.eff(jsh);
}

// Rows jsh of aj and bk as the mirror of their columns jsh.
void mirror_column(int jsh) {
  hamcoef_blk& c = hamcoef;
  for (int i = 2; i <= jsh; ++i) {
    c.aj(jsh, i) = c.aj(i, jsh);
    c.bk(jsh, i) = c.bk(i, jsh);
  }
}

// Hamiltonian 1 for the closed orbitals 1..ncore, Hamiltonians 2, 3, ...
// for the open orbitals in orbital order, and the start words.
void assign_hams(int ncore, int nocc) {
  hamshell_blk& s = hamshell;
  s.norbham(1) = 0;
  for (int i = 1; i <= nocc; ++i) {
    const int h = i <= ncore ? 1 : i - ncore + 1;
    s.iorbham(i) = h;
    if (h == 1) ++s.norbham(1);
    else s.norbham(h) = 1;
    s.ihamshl(h) = s.iorbshl(i);
  }
  s.ncrshlst = s.ncrhamst = 1;
  s.nopshlst = s.nophamst = 2;
}

}  // namespace

void KEYHAM1() {
  const int io = iout.iout;
  hamshell_blk& s = hamshell;
  hamcoef_blk& c = hamcoef;
  section_start(" GVB2P5 input style ");

  std::int32_t nread = 0, inshl = 0;
  int ios = 0;
  fio::read_list(kIn, fio::Targets(nread, inshl), &ios);
  if (ios != 0) RDERROR(kIn, "keyham1");
  if (nread > kListMax || inshl > kOpenMax) {
    GIVEUP();
    error_reading();
    fio::lwrite(io, " Nread or Inshl too big ", nread, inshl);
    fio::lwrite(io, " Max values are ", kMxham, kOpenMax);
    SPLAT();
  }
  if (nread < 0) illegal_value(" illegal value for nread ");
  if (inshl < 0) illegal_value(" illegal value for inshl ");
  s.nshl = inshl + 1;

  gvb2p5 = Gvb2p5Shells{};
  gvb2p5.inshl = inshl;
  read_ints(gvb2p5.nelshl, inshl, "keyham1");

  OrbList list{};
  for (int jsh = 2; jsh <= s.nshl; ++jsh) {
    // The orbital list, up to its first 0.
    read_ints(list, nread, "keyham1");
    s.norbshl(jsh) = 0;
    for (int i = 1; i <= nread; ++i) {
      const int iorb = list(i);
      if (iorb == 0) break;
      if (iorb < 0 || iorb > kOrbMax) illegal_value(" illegal value for iorb ");
      if (s.iorbshl(iorb) != 0) {
        GIVEUP();
        error_reading();
        fio::lwrite(io, " illegal value for iorb ");
        nelshl_lines(list);
        SPLAT();
      }
      s.iorbshl(iorb) = jsh;
      ++s.norbshl(jsh);
    }

    // The shell's electrons; an empty shell keeps a tiny occupation.
    const int nel = gvb2p5.nelshl(jsh - 1);
    if (nel < 0 || nel > 2 * s.norbshl(jsh)) {
      GIVEUP();
      nelshl_lines(list);
      SPLAT();
    }
    c.eff(jsh) = nel > 0 ? double(nel) / (2.0 * s.norbshl(jsh)) : 1.0e-12;
    couple_shell(jsh);

    read_column(c.aj, jsh, true, "keyham1");
    read_column(c.bk, jsh, true, "keyham1");
    mirror_column(jsh);
  }
  HAMFILL1();
}

void HAMFILL1() {
  const int io = iout.iout;
  hamshell_blk& s = hamshell;
  const int nshl = std::min(s.nshl, kMxham);

  int nopen = 0;
  for (int jsh = 2; jsh <= nshl; ++jsh) nopen += s.norbshl(jsh);
  orbcnt.nopen = nopen;
  const int inshl = std::clamp(gvb2p5.inshl, 0, kOpenMax);
  int nopen_el = 0;
  for (int i = 1; i <= inshl; ++i) nopen_el += gvb2p5.nelshl(i);
  if (nopen > kMxham) {
    GIVEUP();
    error_reading();
    fio::lwrite(io, " Nopen > Mxham ", nopen, kMxham);
    SPLAT();
  }

  const std::int64_t m = std::int64_t(elecnt.nelec) - nopen_el;
  if (m % 2 != 0) {
    GIVEUP();
    fio::fwrite(io, "(a)", " Found odd number of electrons in closed-shell orbitals");
    fio::fwrite(io, "(a)", "   ");
    fio::fwrite(io, "(a,i4)", "   Number of electrons: ", elecnt.nelec);
    fio::fwrite(io, "(a,i4)", "   Number of closed-shell electrons: ", m);
    fio::fwrite(io, "(a,i4)", "   Number of open-shell electrons: ", nopen_el);
    fio::fwrite(io, "(a,i4)", "   Molecular charge: ", paircnt.molchg);
    fio::fwrite(io, "(a,i4)", "   Multiplicity: ", paircnt.multip);
    fio::fwrite(io, "(a)", "   ");
    fio::fwrite(io, "(a)", " Possible causes of this error include incorrect");
    fio::fwrite(io, "(a)", " multiplicity (multip), molecular charge (molchg)");
    fio::fwrite(io, "(a)", " or missing atoms in the geometry (dangling bonds).");
    SPLAT();
  }
  // More open-shell electrons than electrons leave a negative core.
  if (m < 0) illegal_value(" illegal value for ncore ");
  // The core is not bounded by the section: refuse more occupied orbitals
  // than the tables hold before any orbital is given its shell.
  const std::int64_t ncore = m / 2;
  const std::int64_t nocc = ncore + nopen;
  // Half the electrons and open orbitals always fits 32 bits, as printed.
  const auto nocc_test = std::int32_t((std::int64_t(elecnt.nelec) + nopen) / 2);
  if (nocc_test > kOccMax || nocc > kOccMax) {
    GIVEUP();
    fio::lwrite(io, " too many occupied orbitals ", nocc_test, kOccMax);
    SPLAT();
  }
  orbcnt.ncore = int(ncore);
  orbcnt.nocc = int(nocc);
  if (orbcnt.nocc == 0) {
    kw147.mtest = 1;
    orbcnt.nocc = 1;
  }
  s.norbshl(1) = orbcnt.ncore;

  // The closed orbitals come first, the open ones directly after them.
  for (int i = 1; i <= orbcnt.ncore; ++i) {
    if (s.iorbshl(i) > 1) not_contiguous(" Need to have all core orbital contiguous");
    s.iorbshl(i) = 1;
  }
  for (int i = orbcnt.ncore + 1; i <= orbcnt.nocc; ++i)
    if (s.iorbshl(i) < 2) not_contiguous(" Need to have all open orbital contiguous ");

  // One Hamiltonian per open orbital: 150 open orbitals would need 151.
  molsize.nham = nopen + 1;
  if (molsize.nham > kMxham) too_many_hams(molsize.nham);
  assign_hams(orbcnt.ncore, orbcnt.nocc);
}

void KEYHAM2() {
  const int io = iout.iout;
  hamshell_blk& s = hamshell;
  hamcoef_blk& c = hamcoef;
  section_start(" Morvath input style");

  int ios = 0;
  fio::read_list(kIn, fio::Targets(orbcnt.ncore), &ios);
  if (ios != 0) RDERROR(kIn, "keyham2");
  const int ncore = orbcnt.ncore;
  fio::lwrite(io, " Ncore ", ncore);
  if (ncore < 0 || ncore > kOrbMax) illegal_value(" illegal value for ncore ");
  s.nshl = 1;
  s.norbshl(1) = ncore;
  for (int i = 1; i <= ncore; ++i) s.iorbshl(i) = 1;

  int assigned = ncore;  // orbitals given a shell so far
  for (int jsh = 2;; ++jsh) {
    if (jsh > kMxham) {
      GIVEUP();
      error_reading();
      fio::lwrite(io, " Too many shells ", jsh);
      fio::lwrite(io, " Max value is ", kMxham);
      SPLAT();
    }
    // The normal end: the closing line or the next section is no count.
    fio::read_list(kIn, fio::Targets(s.norbshl(jsh), c.eff(jsh)), &ios);
    if (ios != 0) break;
    fio::lwrite(io, " norbshl(jsh) ", s.norbshl(jsh));
    fio::lwrite(io, " eff(jsh) ", c.eff(jsh));

    const int norb = s.norbshl(jsh);
    if (norb < 0 || norb > kOrbMax - assigned) illegal_value(" illegal value for norbshl ");
    for (int k = 1; k <= norb; ++k) {
      ++assigned;
      s.iorbshl(assigned) = jsh;
      fio::lwrite(io, " iorb ", assigned);
    }
    couple_shell(jsh);

    read_column(c.aj, jsh, false, "keyham2");
    read_column(c.bk, jsh, false, "keyham2");
    fio::Items aj, bk;
    for (int i = 2; i <= jsh; ++i) {
      aj.add(c.aj(i, jsh));
      bk.add(c.bk(i, jsh));
    }
    fio::lwrite(io, " (aj(ish,jsh),ish=2,jsh)");
    fio::write(io, "(5e15.7)", aj);
    fio::lwrite(io, " (bk(ish,jsh),ish=2,jsh)");
    fio::write(io, "(5e15.7)", bk);
    mirror_column(jsh);
    s.nshl = jsh;
  }
  HAMFILL2();
}

void HAMFILL2() {
  const int io = iout.iout;
  hamshell_blk& s = hamshell;
  const hamcoef_blk& c = hamcoef;
  const int nshl = std::min(s.nshl, kMxham);

  int nopen = 0;
  double x = 2.0 * orbcnt.ncore;
  for (int jsh = 2; jsh <= nshl; ++jsh) {
    nopen += s.norbshl(jsh);
    x += 2.0 * s.norbshl(jsh) * c.eff(jsh);
  }
  orbcnt.nopen = nopen;
  fio::lwrite(io, " Total number of electrons ", x);
  // An electron count has to fit the orbitals (two electrons each at most)
  // before it is taken as an integer.
  if (!(x >= 0.0 && x <= 2.0 * kOrbMax)) illegal_value(" illegal value for eff ");

  orbcnt.nocc = nopen + orbcnt.ncore;
  // A sum a hair below a whole number still counts it.
  elecnt.nelec = int(x * sp(1.0000001));
  if (orbcnt.nocc == 0) {
    kw147.mtest = 1;
    orbcnt.nocc = 1;
  }

  molsize.nham = nopen + 1;
  if (molsize.nham > kMxham) too_many_hams(molsize.nham);
  assign_hams(orbcnt.ncore, orbcnt.nocc);
}
