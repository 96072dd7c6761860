// Orbital counts of an atomic initial guess and the fragment occupations
// behind it. SETATINF counts the inner-shell and minimal-basis orbitals of
// every atom and lists the transition metals; FROGFORMAL cuts every bond
// between a transition metal and another atom, finds the fragments left
// and sums the formal charges and multiplets over each; GETNOFRAG turns
// each fragment's electrons and multiplet into doubly and singly occupied
// orbitals and checks them against the molecule's.
#include "main/basis/basis_atorb.hpp"

#include <cstdint>
#include <memory>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/blocks/wavefn.hpp"
#include "main/numerics/corecnt.hpp"
#include "main/numerics/geomval.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

constexpr int kNotGiven = 999;
constexpr int kLastZ = 103;  // the element tables end at lawrencium

bool in_tables(int z) { return z >= 1 && z <= kLastZ; }

// Valence orbitals beyond the minimal count: the empty p shell of the
// alkali and alkaline-earth metals and the d shell of the metals after them.
int extra_valence(int z) {
  if (!in_tables(z)) return 0;
  const bool extra = (z >= 3 && z <= 4) || (z >= 11 && z <= 12) || (z >= 19 && z <= 30) ||
                     (z >= 37 && z <= 48) || (z >= 55 && z <= 57) || (z >= 72 && z <= 80) ||
                     (z >= 87 && z <= 89);
  return extra ? 3 : 0;
}

bool transition_metal(int z) {
  return (z >= 21 && z <= 30) || (z >= 39 && z <= 48) || z == 57 || (z >= 72 && z <= 80) || z == 89;
}

bool real_atom(int i) { return atomtab.iatnuc(i) != 0; }

bool metal_atom(int i) { return real_atom(i) && transition_metal(atomtab.iatno(i)); }

// A text line (list-directed), then the values 16 to a line in fields of
// width 5; with no values the second line is empty.
template <class F>
void print_values(const char* title, int n, F value) {
  const int io = iout.iout;
  fio::lwrite(io, title);
  fio::Items items;
  for (int k = 1; k <= n; ++k) items.add(value(k));
  fio::write(io, "(16i5)", items);
}

}  // namespace

void SETATINF() {
  const int io = iout.iout;
  const int natom = molsize.natom;
  const int level = kwopts.ip(10);
  if (level >= 2) {
    fio::lwrite(io, " Atomic orbitals info ");
    fio::lwrite(io, " Atom  Inner Total ECP ");
    fio::lwrite(io, "       Orbs  Orbs  Orbs ");
  }

  int ncor = 0, nmin = 0;
  COUNTCOR2(ncor, nmin, atorbs.ninnat.data(), atorbs.nminat.data());
  if (level >= 2) {
    for (int i = 1; i <= natom; ++i) fio::fwrite(io, "(16i5)", i, atorbs.ninnat(i), atorbs.nminat(i));
  }

  atorbs.ninntot = 0;
  atorbs.nivtot = 0;
  for (int i = 1; i <= natom; ++i) {
    const int extra = extra_valence(atomtab.iatno(i));
    atorbs.ninntot += atorbs.ninnat(i);
    atorbs.nivtot += atorbs.nminat(i);
    if (real_atom(i)) atorbs.nivtot += extra;
    if (level >= 3) fio::lwrite(io, " AZA ", i, atorbs.nminat(i), extra, atorbs.nivtot);
  }
  if (level >= 2) {
    fio::lwrite(io, " Total number of inner shell   orbitals ", atorbs.ninntot);
    fio::lwrite(io, " Total number of inner+valence orbitals ", atorbs.nivtot);
  }

  atorbs.ntmat = 0;
  for (int i = 1; i <= natom; ++i) {
    if (metal_atom(i)) atorbs.itmat(++atorbs.ntmat) = i;
  }
}

void FROGFORMAL() {
  const int io = iout.iout;
  const int natom = molsize.natom;
  const int level = kwopts.ip(10);

  // The formal data given must add up to the molecule's charge and open
  // shells.
  int charge = 0, open = 0;
  bool any_charge = false, any_mult = false;
  for (int i = 1; i <= natom; ++i) {
    if (atinfo.iformal(i) != kNotGiven) {
      charge += atinfo.iformal(i);
      any_charge = true;
    }
    if (atinfo.atini2(i) != kNotGiven) {
      open += atinfo.atini2(i) - 1;
      any_mult = true;
    }
  }
  if (any_charge && charge != paircnt.molchg) {
    GIVEUP();
    fio::lwrite(io, "Sum of formal charge <> total molecular charge");
    fio::lwrite(io, charge, paircnt.molchg);
    SPLAT();
  }
  if (any_mult && open != orbcnt.nopen) {
    GIVEUP();
    fio::lwrite(io, "Number of fragment open shell orbs <> molecular open shell orbs");
    fio::lwrite(io, open, orbcnt.nopen);
    SPLAT();
  }

  // Fragments of the bond table with every metal-ligand bond cut (10 is no
  // bond to the fragment finder). Bonds between two metals stay.
  using BondTable = FArray<std::int32_t, plimit::npa, plimit::npa>;
  const auto cut = std::make_unique<BondTable>(bondtab.iconn);
  for (int i = 1; i <= natom; ++i) {
    if (!real_atom(i)) continue;
    for (int j = 1; j <= natom; ++j) {
      if (real_atom(j) && metal_atom(i) != metal_atom(j)) (*cut)(i, j) = 10;
    }
  }
  FRAG(atorbs.nfrag, atorbs.ifrag.data(), cut->data());
  const int nfrag = atorbs.nfrag;
  if (level >= 3) {
    fio::lwrite(io, " Number of fragments found ", nfrag);
    print_values(" Fragment index ", natom, [](int i) { return atorbs.ifrag(i); });
  }

  for (int f = 1; f <= nfrag; ++f) {
    int fc = 0, fm = 1;
    bool has_charge = false, has_mult = false;
    for (int i = 1; i <= natom; ++i) {
      if (atorbs.ifrag(i) != f) continue;
      if (atinfo.iformal(i) != kNotGiven) {
        fc += atinfo.iformal(i);
        has_charge = true;
      }
      if (atinfo.atini2(i) != kNotGiven) {
        fm += atinfo.atini2(i) - 1;
        has_mult = true;
      }
    }
    atorbs.ifchfr(f) = has_charge ? fc : kNotGiven;
    atorbs.imulfr(f) = has_mult ? fm : kNotGiven;
  }
  if (level >= 3) {
    print_values(" Formal charge on each fragment ", nfrag, [](int f) {
      return atorbs.ifchfr(f) == kNotGiven ? 0 : atorbs.ifchfr(f);
    });
    print_values(" Formal multiplet on each fragment ", nfrag, [](int f) {
      return atorbs.imulfr(f) == kNotGiven ? 1 : atorbs.imulfr(f);
    });
  }

  GETNOFRAG();
}

void GETNOFRAG() {
  const int io = iout.iout;
  const int natom = molsize.natom;
  const int nfrag = atorbs.nfrag;

  for (int f = 1; f <= nfrag; ++f) {
    int ne = 0;
    for (int i = 1; i <= natom; ++i) {
      if (atorbs.ifrag(i) == f) ne += atomtab.iatno(i) - ecptab.lpcor(i);
    }
    if (atorbs.ifchfr(f) != kNotGiven) ne -= atorbs.ifchfr(f);
    // A formal charge above the fragment's electrons leaves no occupation.
    if (ne < 0) {
      GIVEUP();
      fio::lwrite(io, " Formal charge exceeds the electrons of fragment ", f);
      SPLAT();
    }
    atorbs.nsocfr(f) = ne % 2;
    atorbs.ndocfr(f) = ne / 2;

    // A given multiplet moves pairs of electrons between the doubly and the
    // singly occupied orbitals; it must keep both counts at 0 or more.
    const int mult = atorbs.imulfr(f);
    if (mult != kNotGiven && mult - 1 != atorbs.nsocfr(f)) {
      const int delta = mult - 1 - atorbs.nsocfr(f);
      const bool odd = delta % 2 != 0;
      if (!odd) {
        atorbs.nsocfr(f) += delta;
        atorbs.ndocfr(f) -= delta / 2;
      }
      if (odd || atorbs.nsocfr(f) < 0 || atorbs.ndocfr(f) < 0) {
        GIVEUP();
        fio::lwrite(io, " Can't satisfy spin on fragment ", f);
        SPLAT();
      }
    }
  }

  if (kwopts.ip(10) >= 4) {
    print_values(" No. of doubly orbitals on each fragment", nfrag, [](int f) { return atorbs.ndocfr(f); });
    print_values(" No. of singly orbitals on each fragment", nfrag, [](int f) { return atorbs.nsocfr(f); });
  }

  int ndoc = 0, nsoc = 0;
  for (int f = 1; f <= nfrag; ++f) {
    ndoc += atorbs.ndocfr(f);
    nsoc += atorbs.nsocfr(f);
  }
  if (ndoc != orbcnt.ncore || nsoc != orbcnt.nopen) {
    GIVEUP();
    fio::lwrite(io, " Wrong number of occupied orbitals found");
    if (ndoc != orbcnt.ncore) {
      fio::lwrite(io, "doubly occ found   ", ndoc);
      fio::lwrite(io, "doubly occ desired ", orbcnt.ncore);
    }
    if (nsoc != orbcnt.nopen) {
      fio::lwrite(io, "singly occ found   ", nsoc);
      fio::lwrite(io, "singly occ desired ", orbcnt.nopen);
    }
    SPLAT();
  }
}
