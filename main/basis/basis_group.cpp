// Atom groups of the atoms that carry basis functions: equal element and
// equal basis name (FATTYPE) or equal element alone (FATTYPE213), numbered
// by descending atomic number, with the sorted list of their atoms.
#include "main/basis/basis_group.hpp"

#include <cstdint>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/limits.hpp"
#include "main/blocks/runtime.hpp"
#include "main/numerics/sorts.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kMaxGroups = plimit::mxattyp;
constexpr int kMaxZ = 103;

[[noreturn]] void too_many_groups() {
  GIVEUP();
  fio::lwrite(iout.iout, " attypes: too many atom types.");
  SPLAT();
}

void clear_groups() {
  atgroup.nattype = {};
  atgroup.iattypst = {};
  atgroup.iat2ty = {};
  atgroup.iatlst = {};
  atgroup.irepat = {};
  atgroup.nattyt = 0;
}

bool has_basis(int i) { return atomtab.iatbas(i) != 0; }

// A label line, then the values 16 to a line in fields of width 5.
void print_list(const char* label, const std::vector<std::int32_t>& v) {
  fio::fwrite(iout.iout, "(a)", label);
  if (!v.empty()) fio::fwrite(iout.iout, "(16i5)", v);
}

template <class A>
std::vector<std::int32_t> first(const A& a, int n) {
  return std::vector<std::int32_t>(a.begin(), a.begin() + n);
}

}  // namespace

void FATTYPE() {
  const int natom = molsize.natom;
  const bool print = kwopts.ip(27) >= 4;
  clear_groups();
  if (natom < 1) return;

  // Basis names numbered in order of first appearance, over all atoms.
  std::vector<std::int32_t> iabas(static_cast<std::size_t>(natom)), ibastyp;
  for (int i = 1; i <= natom; ++i) {
    int j = 1;
    while (j < i && atbasnm.bname(j).view() != atbasnm.bname(i).view()) ++j;
    if (j < i) {
      iabas[std::size_t(i - 1)] = iabas[std::size_t(j - 1)];
      ++ibastyp[std::size_t(iabas[std::size_t(j - 1)] - 1)];
    } else {
      ibastyp.push_back(1);
      iabas[std::size_t(i - 1)] = std::int32_t(ibastyp.size());
    }
  }
  const int nbastyp = int(ibastyp.size());
  if (print) {
    fio::lwrite(iout.iout, "   nbastyp ", nbastyp);
    print_list("   ibastyp ", ibastyp);
    print_list("   iabas ", iabas);
  }

  // Sort keys: atoms with basis functions first, by descending atomic
  // number, then descending name index, then ascending atom number; the
  // others (key 0) last.
  std::vector<double> tmp(static_cast<std::size_t>(natom));
  for (int i = 1; i <= natom; ++i) {
    if (!has_basis(i)) continue;
    const double z = atomtab.iatno(i);
    tmp[std::size_t(i - 1)] = -z * (4.0 * natom * nbastyp) - double(iabas[std::size_t(i - 1)]) * (2.0 * natom) + i;
  }
  std::vector<int> isort(static_cast<std::size_t>(natom));
  INDEXX(natom, tmp.data(), isort.data());
  if (print) {
    fio::lwrite(iout.iout, "   isort ", isort);
    fio::lwrite(iout.iout, "   tmp ", tmp);
  }

  int ng = 0;
  for (int k = 1; k <= natom; ++k) {
    const int i = isort[std::size_t(k - 1)];
    if (!has_basis(i)) continue;
    const int prev = k > 1 ? isort[std::size_t(k - 2)] : 0;
    const bool joins = prev != 0 && has_basis(prev) && atbasnm.bname(prev).view() == atbasnm.bname(i).view() &&
                       atomtab.iatno(prev) == atomtab.iatno(i);
    if (joins) {
      ++atgroup.nattype(ng);
    } else {
      if (ng == kMaxGroups) too_many_groups();
      ++ng;
      atgroup.iattypst(ng) = k;
      atgroup.nattype(ng) = 1;
    }
    atgroup.iatlst(k) = i;
    atgroup.iat2ty(i) = ng;
    atgroup.irepat(ng) = i;
  }
  atgroup.nattyt = ng;

  if (print) {
    fio::lwrite(iout.iout, "   nattyt ", ng);
    print_list("   nattype ", first(atgroup.nattype, ng));
    print_list("   iattypst ", first(atgroup.iattypst, ng));
    print_list("   irepat ", first(atgroup.irepat, ng));
    print_list("   iat2ty ", first(atgroup.iat2ty, natom));
    print_list("   iatlst ", first(atgroup.iatlst, natom));
  }
}

void FATTYPE213() {
  const int natom = molsize.natom;
  clear_groups();

  // Atoms with basis functions per element; an atom whose atomic number is
  // no element (a dummy) belongs to no group.
  std::vector<int> count(kMaxZ + 1, 0), group(kMaxZ + 1, 0);
  auto element = [](int i) {
    const int z = atomtab.iatno(i);
    return has_basis(i) && z >= 1 && z <= kMaxZ ? z : 0;
  };
  for (int i = 1; i <= natom; ++i)
    if (const int z = element(i)) ++count[std::size_t(z)];

  int ng = 0;
  for (int z = kMaxZ; z >= 1; --z) {
    if (count[std::size_t(z)] == 0) continue;
    if (ng == kMaxGroups) too_many_groups();
    ++ng;
    atgroup.nattype(ng) = count[std::size_t(z)];
    group[std::size_t(z)] = ng;
  }
  atgroup.nattyt = ng;

  for (int g = 1; g <= ng; ++g)
    atgroup.iattypst(g) = g == 1 ? 1 : atgroup.iattypst(g - 1) + atgroup.nattype(g - 1);
  std::vector<int> next(static_cast<std::size_t>(ng + 1), 0);
  for (int g = 1; g <= ng; ++g) next[std::size_t(g)] = atgroup.iattypst(g);
  for (int i = 1; i <= natom; ++i) {
    const int z = element(i);
    if (z == 0) continue;
    const int g = group[std::size_t(z)];
    atgroup.iat2ty(i) = g;
    atgroup.irepat(g) = i;
    atgroup.iatlst(next[std::size_t(g)]++) = i;
  }
}
