// Electron counts, shells, Hamiltonians and coupling coefficients.
//
// Shell 1 is always the closed shell. The open shells follow (one shell for
// all open orbitals in types 0 and 1, one per open orbital in type 2, one
// per angular momentum of the averaged valence shell in type 4), then one
// shell per GVB natural orbital: the first natural orbitals of all pairs,
// then the second ones. Every open and pair orbital has a Hamiltonian of
// its own; the closed orbitals share Hamiltonian 1.
//
// The limits are checked as soon as the counts are known, before any table
// is written: the shells and Hamiltonians must fit the 150 entries of the
// coefficient tables, the occupied orbitals the 1000 of the pair and orbital
// counts and the basis.
#include "main/wavefn/wavefn_ham.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/runtime/giveup.hpp"
#include "main/wavefn/wavefn_hamin.hpp"
#include "main/wavefn/wavefn_print.hpp"
#include "main/win32/fio.hpp"

namespace {

// ---------------------------------------------------------------------------
// Element tables, written as runs of atomic numbers with one value each.

constexpr int kElements = 103;

struct Run {
  int first, last, value;
};

// The runs must follow each other without gap or overlap from 1 to 103.
template <std::size_t N>
constexpr bool covers_elements(const std::array<Run, N>& runs) {
  int next = 1;
  for (const Run& r : runs) {
    if (r.first != next || r.last < r.first) return false;
    next = r.last + 1;
  }
  return next == kElements + 1;
}

template <std::size_t N>
constexpr FArray<std::int32_t, kElements> element_table(const std::array<Run, N>& runs) {
  FArray<std::int32_t, kElements> t{};
  for (const Run& r : runs)
    for (int z = r.first; z <= r.last; ++z) t.a[z - 1] = r.value;
  return t;
}

// Closed-shell electrons when the whole valence shell is averaged.
constexpr std::array<Run, 12> kIclavg{{{1, 1, 0},
                                       {2, 9, 2},
                                       {10, 17, 10},
                                       {18, 29, 18},
                                       {30, 35, 28},
                                       {36, 47, 36},
                                       {48, 53, 46},
                                       {54, 70, 54},
                                       {71, 79, 68},
                                       {80, 85, 78},
                                       {86, 102, 86},
                                       {103, 103, 100}}};

// Orbitals of the averaged valence shell: 4 (s, p), 9 (s, p, d), 16 (s, p,
// d, f); 0 where nothing is open.
constexpr std::array<Run, 24> kNavgtb{{{1, 1, 1},     {2, 2, 0},     {3, 9, 4},     {10, 10, 0},
                                       {11, 17, 4},   {18, 18, 0},   {19, 20, 4},   {21, 29, 9},
                                       {30, 35, 4},   {36, 36, 0},   {37, 38, 4},   {39, 47, 9},
                                       {48, 53, 4},   {54, 54, 0},   {55, 56, 4},   {57, 57, 9},
                                       {58, 70, 16},  {71, 79, 9},   {80, 85, 4},   {86, 86, 0},
                                       {87, 88, 4},   {89, 89, 9},   {90, 102, 16}, {103, 103, 9}}};

// Closed-shell electrons when only the open subshell is averaged.
constexpr std::array<Run, 17> kIclsub{{{1, 1, 0},
                                       {2, 3, 2},
                                       {4, 9, 4},
                                       {10, 11, 10},
                                       {12, 17, 12},
                                       {18, 19, 18},
                                       {20, 29, 20},
                                       {30, 35, 30},
                                       {36, 37, 36},
                                       {38, 47, 38},
                                       {48, 53, 48},
                                       {54, 55, 54},
                                       {56, 71, 56},
                                       {72, 79, 70},
                                       {80, 85, 80},
                                       {86, 87, 86},
                                       {88, 103, 88}}};

// Orbitals of the open subshell: 1 (s), 3 (p), 5 (d), 7 (f), 0 for a closed
// subshell.
constexpr std::array<Run, 34> kNopsub{{{1, 1, 1},   {2, 2, 0},    {3, 3, 1},   {4, 4, 0},   {5, 9, 3},
                                       {10, 10, 0}, {11, 11, 1},  {12, 12, 0}, {13, 17, 3}, {18, 18, 0},
                                       {19, 19, 1}, {20, 20, 0},  {21, 29, 5}, {30, 30, 0}, {31, 35, 3},
                                       {36, 36, 0}, {37, 37, 1},  {38, 38, 0}, {39, 47, 5}, {48, 48, 0},
                                       {49, 53, 3}, {54, 54, 0},  {55, 55, 1}, {56, 56, 0}, {57, 57, 5},
                                       {58, 71, 7}, {72, 79, 5},  {80, 80, 0}, {81, 85, 3}, {86, 86, 0},
                                       {87, 87, 1}, {88, 88, 0},  {89, 89, 5}, {90, 103, 7}}};

static_assert(covers_elements(kIclavg));
static_assert(covers_elements(kNavgtb));
static_assert(covers_elements(kIclsub));
static_assert(covers_elements(kNopsub));

bool in_element_tables(int z) { return z >= 1 && z <= kElements; }

// ---------------------------------------------------------------------------

constexpr int kMaxPair = plimit::nomx / 2;  // rows of the pair tables

// How many of `count` entries a table of `size` entries holds.
int held(int count, int size) { return std::clamp(count, 0, size); }

// Fatal end with free-format lines.
[[noreturn]] void fail(std::initializer_list<std::string_view> lines) {
  GIVEUP();
  for (std::string_view l : lines) fio::lwrite(iout.iout, l);
  SPLAT();
}

[[noreturn]] void fail_count(std::string_view text, int value, int limit) {
  GIVEUP();
  fio::lwrite(iout.iout, text, value, limit);
  SPLAT();
}

// The closed-shell electron count m of the Hamiltonian type is odd.
[[noreturn]] void odd_closed(int m) {
  const int io = iout.iout;
  auto count = [io](std::string_view text, int value) { fio::fwrite(io, "(a,i4)", text, value); };
  GIVEUP();
  fio::write_record(io, " Odd number of electrons in closed-shell orbitals");
  fio::write_record(io, " ");
  count("   Total number of electrons: ", elecnt.nelec);
  count("   Number of closed-shell electrons: ", m);
  count("   Number of open-shell electrons: ", orbcnt.nopen);
  count("   Number of GVB pair electrons: ", orbcnt.ngvb);
  fio::write_record(io, " ");
  count("   Multiplicity: ", paircnt.multip);
  count("   Molecular charge: ", paircnt.molchg);
  fio::write_record(io, " ");
  fio::write_record(io, " Please check the input file for incorrect spin multiplicity");
  fio::write_record(io, " (multip), incorrect molecular charge (molchg), or missing ");
  fio::write_record(io, " atoms in the geometry.");
  SPLAT();
}

void check_closed(int m) {
  if (m % 2 != 0) odd_closed(m);
}

// Electrons of the averaged valence shell (types 1 and 4).
int averaged_electrons() { return elecnt.nelec - 2 * orbcnt.ncore; }

// The limit on occupied orbitals: half the electrons with the pair and
// open orbitals counted in.
void check_occupied_limit() {
  const int n = (2 * paircnt.ngvbpr + elecnt.nelec + orbcnt.nopen) / 2;
  if (n > plimit::nomx) fail_count(" too many occupied orbitals ", n, plimit::nomx);
}

// No more occupied orbitals than the basis has (a basis not yet known,
// norb 0, is not checked).
void check_basis_room() {
  const int nocc = orbcnt.nocc;
  const int norb = orbcnt.norb;
  if (norb > 0 && nocc > norb) {
    GIVEUP();
    fio::lwrite(iout.iout, " too many occupied orbitals for the basis: ", nocc, norb);
    SPLAT();
  }
}

// The limits of the shells SHELLINIT will make, checked before GVBINIT and
// SHELLINIT write any table.
void check_shell_limits() {
  int open_shells = 0;
  switch (hamopt.ihamtyp) {
    case 0:
    case 1:
      open_shells = orbcnt.nopen > 0 ? 1 : 0;
      break;
    case 2:
      open_shells = std::max(orbcnt.nopen, 0);
      break;
    case 4: {
      FArray<double, 4> xnell;
      SETXNELL(xnell, elecnt.navg, averaged_electrons());
      for (int l = 1; l <= 4; ++l)
        if (xnell(l) > 0.0) ++open_shells;
      break;
    }
    default:
      break;
  }
  const int nshl = 1 + open_shells + 2 * std::max(paircnt.npair, 0);
  if (nshl > plimit::mxham) fail_count(" Nshl > Mxham ", nshl, plimit::mxham);
  if (molsize.nham > plimit::mxham) fail_count(" Nham > Mxham ", molsize.nham, plimit::mxham);
  check_occupied_limit();
  check_basis_room();
}

// The coupling set of restricted open-shell Hartree-Fock: one closed and one
// open shell, each with one Hamiltonian.
void rohf_set() {
  auto& hs = hamshell;
  auto& hc = hamcoef;
  HAMPRE();
  molsize.nham = 2;
  hs.nshl = 2;
  hs.ncrshlst = 1;
  hs.nopshlst = 2;
  hs.nprshlst = 0;
  hs.ncrhamst = 1;
  hs.nophamst = 2;
  hs.nprhamst = 0;
  hc.eff(1) = 1.0;
  hc.eff(2) = 0.5;
  hc.aj(1, 1) = 1.0;
  hc.aj(2, 1) = 0.5;
  hc.aj(1, 2) = 1.0;
  hc.aj(2, 2) = 0.5;
  hc.bk(1, 1) = -0.5;
  hc.bk(2, 1) = -0.5;
  hc.bk(1, 2) = -0.5;
  hc.bk(2, 2) = 0.0;
  const int ncore = orbcnt.ncore;
  const int nocc = held(orbcnt.nocc, plimit::nfmx);
  for (int i = 1; i <= nocc; ++i) {
    const int k = i <= ncore ? 1 : 2;
    hs.iorbshl(i) = k;
    hs.iorbham(i) = k;
  }
  hs.ihamshl(1) = 1;
  hs.ihamshl(2) = 2;
  hs.norbshl(1) = ncore;
  hs.norbshl(2) = orbcnt.nopen;
  hs.norbham(1) = ncore;
  hs.norbham(2) = orbcnt.nopen;
}

// SCF convergence scheme for pairs or open shells without the ROHF set.
void remap_convergence() {
  auto remap = [] {
    if (kw89.iconv == 0)
      kw89.iconv = 3;
    else if (kw89.iconv == 1)
      kw89.iconv = 4;
  };
  if (paircnt.npair > 0) remap();
  if (orbcnt.nopen > 0 && hamopt.irohfu == 0) remap();
}

}  // namespace

const FArray<std::int32_t, 103> iclavg = element_table(kIclavg);
const FArray<std::int32_t, 103> navgtb = element_table(kNavgtb);
const FArray<std::int32_t, 103> iclsub = element_table(kIclsub);
const FArray<std::int32_t, 103> nopsub = element_table(kNopsub);

void SETHAMS(int iprt) {
  auto& oc = orbcnt;
  auto& ec = elecnt;
  auto& pc = paircnt;

  // A pair count outside the pair tables (a damaged state file) is refused
  // before any count is formed from it.
  if (pc.npair < 0 || pc.npair > kMaxPair) fail_count(" GVB pair count out of range ", pc.npair, kMaxPair);
  oc.ngvb = 2 * pc.npair;
  int nuclear = 0;
  for (int i = 1; i <= held(molsize.natom, plimit::npa); ++i)
    if (atomtab.iatnuc(i) != 0) nuclear += atomtab.ichg(i);
  ec.nelec = nuclear - pc.molchg;

  HAMPRE();
  HAMCHK();

  // Counts of the Hamiltonian type. HAMCHK has refused types 1 and 4 for
  // an atom outside the element tables.
  const int z1 = atomtab.iatno(1);
  const int necp1 = ecptab.lpcor(1);
  switch (hamopt.ihamtyp) {
    case 0: {
      oc.nopen = pc.multip - 1;
      const int m = ec.nelec - oc.ngvb - oc.nopen;
      check_closed(m);
      oc.ncore = m / 2;
      ec.nalpha = pc.npair + oc.ncore + oc.nopen;
      ec.nbeta = pc.npair + oc.ncore;
      break;
    }
    case 1: {
      ec.navg = nopsub(z1);
      if (ec.navg == 0) hamopt.ihamtyp = 0;
      const int m = iclsub(z1) - necp1;
      check_closed(m);
      oc.ncore = m / 2;
      const int t = ec.nelec - 2 * oc.ncore;
      const int x = std::max(t - ec.navg, 0);
      ec.nalpha = oc.ncore + t - x;
      ec.nbeta = oc.ncore + x;
      oc.nopen = ec.navg;
      break;
    }
    case 2: {
      oc.nopen = 2;
      const int m = ec.nelec - 2;
      check_closed(m);
      oc.ncore = m / 2;
      ec.nalpha = oc.ncore + 1;
      ec.nbeta = oc.ncore + 1;
      break;
    }
    case 3:
      KEYHAM2();
      break;
    case 4: {
      const int m = iclavg(z1) - necp1;
      ec.navg = navgtb(z1);
      check_closed(m);
      oc.ncore = m / 2;
      if (ec.navg == 0) hamopt.ihamtyp = 0;
      oc.nopen = ec.navg;
      ec.nalpha = 0;
      ec.nbeta = 0;
      break;
    }
    case 5:
      KEYHAM1();
      break;
    default:
      break;
  }

  const bool user_shells = hamopt.ihamtyp == 3 || hamopt.ihamtyp == 5;
  if (!user_shells) {
    molsize.nham = oc.ngvb + oc.nopen + 1;
    oc.nocc = oc.nopen + oc.ncore + oc.ngvb;
    if (oc.nocc == 0) {
      kw147.mtest = 1;
      oc.nocc = 1;
      oc.ncore = 1;
    }
    check_shell_limits();
    if (pc.npair > 0) GVBINIT();
    SHELLINIT();
    FABINIT();
  }

  const int t = hamopt.ihamtyp;
  hamopt.irohfu = 0;
  if (kw89.irohf > 0 && pc.multip > 1 && t != 2 && t != 3 && t != 5 && pc.npair == 0 &&
      kwopts.iopt(229) != 229) {
    hamopt.irohfu = kw89.irohf;
    rohf_set();
  }

  if (kwopts.ip(222) > 1) fio::lwrite(iout.iout, " iurohf ", hamopt.irohfu);

  if (pc.multip > 1 && taskflg.idft != 0 && hamopt.irohfu == 0) fail({" Can't do idft<>0 and irohf=0"});

  if (user_shells) check_basis_room();

  // Occupations: the eff of each occupied orbital's shell.
  for (int i = 1; i <= held(basdim.nfb, plimit::nfmx); ++i) orbeng.occ(i) = 0.0;
  for (int i = 1; i <= held(oc.nocc, plimit::nfmx); ++i) {
    const int s = hamshell.iorbshl(i);
    orbeng.occ(i) = s >= 1 && s <= plimit::mxham ? hamcoef.eff(s) : 0.0;
  }

  oc.nvirt = oc.norb - oc.nocc;

  if (kwopts.ip(149) > 1 || iprt > 0) {
    ORBOUT(iout.iout);
    HAMOUT(iprt);
  }

  if (user_shells) check_occupied_limit();

  if (symflag.isymm > 2 && oc.ngvb > 0)
    fail({" symmetry not yet compatible with open shells", " set isymm=0, 1, or 2 and restart"});

  remap_convergence();
}

void HAMPRE() {
  auto& hs = hamshell;
  for (int i = 1; i <= held(basdim.nfb, plimit::nfmx); ++i) {
    hs.iorbshl(i) = 0;
    hs.iorbham(i) = 0;
  }
  std::fill(hs.ihamshl.begin(), hs.ihamshl.end(), 0);
  std::fill(hs.norbshl.begin(), hs.norbshl.end(), 0);
  std::fill(hs.norbham.begin(), hs.norbham.end(), 0);
  hs.ncrshlst = hs.nopshlst = hs.nprshlst = 0;
  hs.ncrhamst = hs.nophamst = hs.nprhamst = 0;
  hamcoef.eff(1) = 1.0;
  hamcoef.aj(1, 1) = 2.0;
  hamcoef.bk(1, 1) = -1.0;
}

void HAMCHK() {
  const int t = hamopt.ihamtyp;
  const bool pairs = paircnt.npair > 0;
  const bool singlet = paircnt.multip == 1;
  if (t == 1 || t == 4) {
    if (molsize.natom != 1) fail({" Can only do Average Hamiltonian ", " for single atom at this point"});
    if (pairs) fail({" Can not do Average Hamiltonian ", " with GVB orbitals present "});
    if (!singlet) fail({" Can do Average Hamiltonian ", " with singlet only, e.i., multip=1"});
    // The element tables end at 103, and type 4 averages only the s, p
    // valence shells (4 orbitals) and the s, p, d ones (9): hydrogen's one
    // orbital and the f shells (16) cannot be placed.
    const int z1 = atomtab.iatno(1);
    bool placeable = in_element_tables(z1);
    if (placeable && t == 4) {
      const int n = navgtb(z1);
      placeable = n == 0 || n == 4 || n == 9;
    }
    if (!placeable) fail({" Can not do Average Hamiltonian ", " for this element"});
  } else if (t == 2) {
    if (pairs) fail({" Can not do Open shell singlet Hamiltonian ", " with GVB orbitals present "});
    if (!singlet) fail({" Can do Open shell singlet Hamiltonian ", " with singlet only, e.i., multip=1"});
  } else if (t == 3 || t == 5) {
    if (pairs) fail({" Can not do user defined Hamiltonian ", " with GVB orbitals present "});
    if (!singlet) fio::lwrite(iout.iout, " warning : multiplet info ignored");
  }
}

void GVBINIT() {
  auto& g = gvbci;
  const int ncore = orbcnt.ncore;
  const int nopen = orbcnt.nopen;
  const int npair = paircnt.npair;
  const int n = held(npair, kMaxPair);
  int ngvb = 0;
  for (int k = 1; k <= n; ++k) {
    g.nelpr(k) = 2;
    pairlow.elowpr(k) = 0.0;
    ngvb += g.nelpr(k);
    g.iorbpr(k, 1) = ncore + nopen + k;
    g.iorbpr(k, 2) = ncore + nopen + npair + k;
  }
  orbcnt.ngvb = ngvb;
}

void SHELLINIT() {
  auto& hs = hamshell;
  const int t = hamopt.ihamtyp;
  const int ncore = orbcnt.ncore;
  const int nopen = orbcnt.nopen;
  int s = 1, h = 1, o = 0;

  // An orbital number outside the orbital tables (the pair orbitals of a
  // negative core count) is counted but has no entry; the count check
  // below then ends the run.
  auto place = [&hs](int orb, int shl, int ham) {
    if (orb < 1 || orb > plimit::nfmx) return;
    hs.iorbshl(orb) = shl;
    hs.iorbham(orb) = ham;
  };
  auto ham_shell = [&hs](int ham, int shl) {
    if (ham >= 1 && ham <= plimit::nomx) hs.ihamshl(ham) = shl;
  };

  hs.ncrshlst = 1;
  hs.ncrhamst = 1;
  for (int i = 1; i <= ncore; ++i) place(++o, 1, 1);
  if (ncore > 0) hs.ihamshl(1) = 1;

  if ((t == 0 || t == 1) && nopen > 0) {
    // One shell, a Hamiltonian for each orbital.
    s = 2;
    hs.nopshlst = 2;
    hs.nophamst = 2;
    for (int i = 1; i <= nopen; ++i) {
      place(++o, 2, ++h);
      ham_shell(h, 2);
    }
  } else if (t == 2) {
    hs.nopshlst = s + 1;
    hs.nophamst = h + 1;
    for (int i = 1; i <= nopen; ++i) {
      place(++o, ++s, ++h);
      ham_shell(h, s);
    }
  } else if (t == 4) {
    // One shell per angular momentum with electrons, 2l - 1 orbitals each.
    hs.nopshlst = s + 1;
    hs.nophamst = h + 1;
    FArray<double, 4> xnell;
    SETXNELL(xnell, elecnt.navg, averaged_electrons());
    for (int l = 1; l <= 4; ++l) {
      if (!(xnell(l) > 0.0)) continue;
      ++s;
      for (int i = 1; i <= 2 * l - 1; ++i) {
        place(++o, s, ++h);
        ham_shell(h, s);
      }
    }
  }

  if (paircnt.npair > 0) {
    hs.nprshlst = s + 1;
    hs.nprhamst = h + 1;
    const int npair = held(paircnt.npair, kMaxPair);
    for (int j = 1; j <= 2; ++j) {
      for (int k = 1; k <= npair; ++k) {
        ++s;
        ++h;
        ++o;
        place(gvbci.iorbpr(k, j), s, h);
        ham_shell(h, s);
      }
    }
  }

  hs.nshl = s;
  molsize.nham = h;

  const int nocc = orbcnt.nocc;
  if (o != nocc) {
    GIVEUP();
    fio::lwrite(iout.iout, " gvbinit: nocc count incorrect");
    fio::lwrite(iout.iout, " nocc = ", nocc, " iorb = ", o);
    SPLAT();
  }

  std::fill(hs.norbshl.begin(), hs.norbshl.end(), 0);
  std::fill(hs.norbham.begin(), hs.norbham.end(), 0);
  for (int i = 1; i <= held(nocc, plimit::nfmx); ++i) {
    const int shl = hs.iorbshl(i);
    const int ham = hs.iorbham(i);
    if (shl >= 1 && shl <= plimit::mxham) ++hs.norbshl(shl);
    if (ham >= 1 && ham <= plimit::mxham) ++hs.norbham(ham);
  }
}

void FABINIT() {
  auto& eff = hamcoef.eff;
  const int t = hamopt.ihamtyp;
  int k = 0;
  auto next = [&eff, &k](double v) {
    ++k;
    if (k <= plimit::mxham) eff(k) = v;
  };

  if (orbcnt.ncore >= 0) next(1.0);

  if (orbcnt.nopen > 0) {
    if (t == 0) {
      next(0.5);
    } else if (t == 1) {
      next(double(averaged_electrons()) / (2.0 * elecnt.navg));
    } else if (t == 2) {
      next(0.5);
      next(0.5);
    } else if (t == 4) {
      FArray<double, 4> xnell;
      SETXNELL(xnell, elecnt.navg, averaged_electrons());
      for (int l = 1; l <= 4; ++l)
        if (xnell(l) > 0.0) next(xnell(l) / ((2 * l - 1) * 2.0));
    }
  }

  const int npair = held(paircnt.npair, kMaxPair);
  for (int j = 1; j <= 2; ++j)
    for (int p = 1; p <= npair; ++p) next(gvbci.cipr(p, j) * gvbci.cipr(p, j));

  AB_CALC();
}

void AB_CALC() {
  auto& hc = hamcoef;
  const auto& hs = hamshell;
  const int t = hamopt.ihamtyp;
  const int nshl = held(hs.nshl, plimit::mxham);
  auto shell_ok = [](int s) { return s >= 1 && s <= plimit::mxham; };

  for (int j = 1; j <= nshl; ++j) {
    for (int i = 1; i <= nshl; ++i) {
      hc.aj(i, j) = 2.0 * hc.eff(i) * hc.eff(j);
      hc.bk(i, j) = -hc.eff(i) * hc.eff(j);
    }
  }

  const int k = hs.nopshlst;
  if (t == 0 && orbcnt.nopen > 0 && shell_ok(k)) {
    if (orbcnt.nopen == 1 && kwopts.iopt(301) < 0) {
      hc.aj(k, k) = 0.0;
      hc.bk(k, k) = 0.0;
    } else {
      hc.bk(k, k) = -0.5;
    }
  }

  if (t == 1 && orbcnt.nopen > 0 && shell_ok(k)) AVGSAM(elecnt.navg, averaged_electrons(), hc.aj(k, k), hc.bk(k, k));

  if (t == 4) {
    FArray<double, 4> xnell;
    SETXNELL(xnell, elecnt.navg, averaged_electrons());
    // Shells of the l values with electrons, numbered from nopshlst.
    FArray<int, 4> shell{};
    int s = k;
    for (int l = 1; l <= 4; ++l) shell(l) = xnell(l) > 0.0 ? s++ : 0;
    for (int l = 1; l <= 4; ++l) {
      const int s1 = shell(l);
      if (s1 == 0 || !shell_ok(s1)) continue;
      AVGSAM(2 * l - 1, xnell(l), hc.aj(s1, s1), hc.bk(s1, s1));
      for (int l2 = 1; l2 <= 4; ++l2) {
        const int s2 = shell(l2);
        if (l2 == l || s2 == 0 || !shell_ok(s2)) continue;
        double a = 0.0, b = 0.0;
        AVGDIF(2 * l - 1, 2 * l2 - 1, xnell(l), xnell(l2), a, b);
        hc.aj(s2, s1) = a;
        hc.aj(s1, s2) = a;
        hc.bk(s2, s1) = b;
        hc.bk(s1, s2) = b;
      }
    }
  }

  if (t == 2 && shell_ok(k) && shell_ok(k + 1)) {
    hc.aj(k, k) = 0.0;
    hc.bk(k, k) = 0.0;
    hc.aj(k + 1, k + 1) = 0.0;
    hc.bk(k + 1, k + 1) = 0.0;
    hc.aj(k, k + 1) = 0.5;
    hc.aj(k + 1, k) = 0.5;
    hc.bk(k, k + 1) = 0.5;
    hc.bk(k + 1, k) = 0.5;
  }

  // GVB pairs: each natural orbital with itself as a closed orbital of
  // occupation eff, the two natural orbitals of a pair coupled by exchange
  // only, with the product of their CI coefficients.
  auto shell_of = [&hs](int orb) {
    return orb >= 1 && orb <= plimit::nfmx ? hs.iorbshl(orb) : 0;
  };
  const int npair = held(paircnt.npair, kMaxPair);
  for (int p = 1; p <= npair; ++p) {
    const int norb = held(gvbci.nelpr(p), 2);  // two natural orbitals a pair
    for (int j1 = 1; j1 < norb; ++j1) {
      for (int j2 = j1 + 1; j2 <= norb; ++j2) {
        const int s1 = shell_of(gvbci.iorbpr(p, j1));
        const int s2 = shell_of(gvbci.iorbpr(p, j2));
        if (!shell_ok(s1) || !shell_ok(s2)) continue;
        hc.aj(s1, s1) = 2.0 * hc.eff(s1);
        hc.aj(s2, s2) = 2.0 * hc.eff(s2);
        hc.aj(s1, s2) = 0.0;
        hc.aj(s2, s1) = 0.0;
        hc.bk(s1, s1) = -hc.eff(s1);
        hc.bk(s2, s2) = -hc.eff(s2);
        const double c = gvbci.cipr(p, j1) * gvbci.cipr(p, j2);
        hc.bk(s1, s2) = c;
        hc.bk(s2, s1) = c;
      }
    }
  }
}

void SETXNELL(FArray<double, 4>& xnell, int navg, int nel) {
  for (int l = 1; l <= 4; ++l) xnell(l) = 0.0;
  switch (navg) {
    case 4:
      xnell(1) = nel * 0.25;
      xnell(2) = nel * 3.0 * 0.25;
      break;
    case 9:
      xnell(1) = nel * 0.875 / 6.0;
      xnell(2) = nel * 0.125 / 6.0;
      xnell(3) = nel * 5.0 / 6.0;
      break;
    case 16:
      xnell(1) = nel * 0.875 / 8.5;
      xnell(2) = nel * 0.125 / 8.5;
      xnell(3) = nel * 7.0 / 8.5;
      break;
    default:
      break;
  }
}

void AVGSAM(int n, double x, double& a, double& b) {
  double e = std::max(x - n, 0.0);
  double d = x - e;
  if (n <= 0) {
    a = 0.0;
    b = 0.0;
  } else if (n == 1) {
    a = 2.0 * e;
    b = -e;
  } else {
    if (d < 1.0) d = 0.0;
    if (e < 1.0) e = 0.0;
    const double h = e * (e - 1.0) + d * (d - 1.0);
    const double den = 2.0 * n * (n - 1);
    a = (h + 2.0 * d * e - 2.0 * e) / den;
    b = -h / den;
  }
  fio::fwrite(iout.iout, "(a,i5,3f12.6)", " AVGSAM ", n, x, a, b);
}

void AVGDIF(int na, int nb, double xa, double xb, double& a, double& b) {
  if (na <= 0 || nb <= 0) {
    // No orbitals on one side: nothing to couple.
    a = 0.0;
    b = 0.0;
  } else {
    const double ea = std::max(xa - na, 0.0);
    const double eb = std::max(xb - nb, 0.0);
    // Singly occupied orbitals: at or above half filling the orbitals not
    // doubly occupied, below it the electrons themselves.
    const double sa = xa >= na ? na - ea : xa;
    const double sb = xb >= nb ? nb - eb : xb;
    const double d = 2.0 * na * nb;
    a = (4.0 * ea * eb + 2.0 * sa * eb + 2.0 * ea * sb + sa * sb) / d;
    b = -(ea * sb + eb * sa + 2.0 * ea * eb + sa * sb) / d;
  }
  fio::fwrite(iout.iout, "(a,2i5,4f12.6)", " AVGDIF ", na, nb, xa, xb, a, b);
}

void ADDHAM(int nadd) {
  auto& hs = hamshell;
  auto& oc = orbcnt;
  if (nadd > oc.ncore - 1) fail({" Need at least one remaining orbital in core"});
  if (nadd <= 0) return;
  const int nham = molsize.nham;
  if (nham + nadd > plimit::mxham) fail_count(" Nham > Mxham ", nham + nadd, plimit::mxham);

  // Hamiltonians 2..nham move up by nadd, from the top down.
  for (int i = nham; i >= 2; --i) {
    hs.norbham(i + nadd) = hs.norbham(i);
    hs.ihamshl(i + nadd) = hs.ihamshl(i);
  }
  for (int i = oc.ncore + 1; i <= held(oc.nocc, plimit::nfmx); ++i) hs.iorbham(i) += nadd;
  // The last nadd core orbitals get Hamiltonians 2..nadd+1 of their own, in
  // the closed shell.
  for (int k = 1; k <= nadd; ++k) {
    hs.norbham(k + 1) = 1;
    hs.ihamshl(k + 1) = 1;
    hs.iorbham(oc.ncore - nadd + k) = k + 1;
  }
  hs.norbham(1) -= nadd;
  hs.nophamst = 2;
  if (hs.nprhamst > 0) hs.nprhamst += nadd;

  molsize.nham = nham + nadd;
  oc.ncore -= nadd;
  oc.nopen += nadd;
}
