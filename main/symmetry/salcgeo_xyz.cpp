// The molecule file symtry.xyz (unit 18): its opener, its writer SALCGEO
// with the equivalence types of GETATIND, and the line routines through
// which the point-group library reads it.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/units.hpp"
#include "main/symmetry/salcgeo.hpp"
#include "main/symmetry/salcgeo_open.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kUnit = punit::iosymxyz;

// Two point charges are of one type when they differ by at most this (the
// single-precision 1e-6).
constexpr double kChargeTol = double(1e-6f);

bool carries_anything(int i) {
  return atomtab.iatbas(i) != 0 || atomtab.iatgrd(i) != 0 || atomtab.iatdaf(i) != 0 || atomtab.iatnuc(i) != 0;
}

// Atoms i and r may be exchanged: the same element and, in mode 1, the same
// flags, basis, radii, mass and "fun" entry.
bool equivalent(int mode, int i, int r) {
  if (atomtab.iatno(i) != atomtab.iatno(r)) return false;
  if (mode != 1) return true;
  return atomtab.iatbas(i) == atomtab.iatbas(r) && atomtab.iatgrd(i) == atomtab.iatgrd(r) &&
         atomtab.iatdaf(i) == atomtab.iatdaf(r) && atomtab.iatnuc(i) == atomtab.iatnuc(r) &&
         atbasnm.bname(i) == atbasnm.bname(r) && atprop.vdw(i) == atprop.vdw(r) &&
         atprop.vdw2(i) == atprop.vdw2(r) && atprop.cov(i) == atprop.cov(r) &&
         atprop.atmass(i) == atprop.atmass(r) && atlabel.atnam(i) == atlabel.atnam(r);
}

void print_atom_type(bool is_new, int type, std::string_view what, int i) {
  fio::fwrite(iout.iout, "(a,i4,a,i3,2x,4i2)", is_new ? "indx " : "     ", type, what, i, atomtab.iatbas(i),
              atomtab.iatgrd(i), atomtab.iatdaf(i), atomtab.iatnuc(i));
}

// The point-charge types made so far, by value. Two representatives differ
// by more than the tolerance, so a charge has at most two candidates; among
// those within the tolerance the first made (lowest type) wins, as a walk
// over the types in the order made would find.
class ChargeKinds {
 public:
  int find(double q) const {
    if (std::isnan(q)) return 0;
    int best = 0;
    const auto end = reps_.upper_bound(q + 2.0 * kChargeTol);
    for (auto it = reps_.lower_bound(q - 2.0 * kChargeTol); it != end; ++it)
      if (std::fabs(q - it->first) <= kChargeTol && (best == 0 || it->second < best)) best = it->second;
    return best;
  }
  void add(double q, int type) {
    if (!std::isnan(q)) reps_.emplace(q, type);
  }

 private:
  std::multimap<double, int> reps_;
};

// One line of the file, echoed on the output file at ip(27) > 3.
void put_line(const std::string& line) {
  int ios = 0;
  fio::write_record(kUnit, line, &ios);
  if (ios != 0) WRERROR2(kUnit, "salcgeo", ios);
  if (kwopts.ip(27) > 3) fio::write_record(iout.iout, line);
}

// A coordinate in its field of 22 positions (16 decimals). A value that
// would fill the field gets the positions it needs and one blank before
// it, so that every field stays separated from the one before.
std::string coordinate(double x) {
  std::string s = fio::format("(f22.16)", fio::Items(x))[0];
  for (int w = 23; s[0] != ' ' && w <= 64; ++w)
    s = fio::format("(f" + std::to_string(w) + ".16)", fio::Items(x))[0];
  return s;
}

void put_centre(int type, int number, double x, double y, double z) {
  put_line(fio::format("(2i9)", fio::Items(type, number))[0] + coordinate(x) + coordinate(y) + coordinate(z));
}

}  // namespace

void OPSYMXYZ() {
  open_exchange_file(kUnit, "symtry.xyz", "** ERROR OPENING SYMTRY.XYZ IN SUBR OPENSYM **", "opsymxyz");
}

void SALCGEO(int ipass, int marker, int mode) {
  OPSYMXYZ();
  const int natom = molsize.natom, npch = pchg.npch, natom2 = geo23.natom2, natom3 = geo23.natom3;
  const int ncenter = natom + npch + natom2 + natom3 + (marker > 0 ? 6 : 0);
  put_line(fio::format("(3i5)", fio::Items(ncenter, kwopts.iopt(164), ipass))[0]);

  auto itype = std::make_unique<AtomTypes>();
  auto ichgtyp = std::make_unique<ChargeTypes>();
  GETATIND(mode, *itype, *ichgtyp);

  for (int i = 1; i <= natom; ++i)
    if (carries_anything(i)) put_centre((*itype)(i, 1), i, atomtab.xyz(i, 1), atomtab.xyz(i, 2), atomtab.xyz(i, 3));
  for (int i = 1; i <= natom; ++i)
    if (!carries_anything(i)) put_centre((*itype)(i, 1), -i, atomtab.xyz(i, 1), atomtab.xyz(i, 2), atomtab.xyz(i, 3));
  for (int j = 1; j <= npch; ++j) put_centre((*ichgtyp)(j), -j, pchg.pcxyz(j, 1), pchg.pcxyz(j, 2), pchg.pcxyz(j, 3));
  for (int j = 1; j <= natom2; ++j)
    put_centre((*itype)(j, 2), -j, geo23.xyz2(j, 1), geo23.xyz2(j, 2), geo23.xyz2(j, 3));
  for (int j = 1; j <= natom3; ++j)
    put_centre((*itype)(j, 3), -j, geo23.xyz3(j, 1), geo23.xyz3(j, 2), geo23.xyz3(j, 3));
  if (marker > 0) {
    // Three axes at three distances with three types: only operations that
    // keep every axis survive.
    put_centre(-1, 0, 120.0, 0.0, 0.0);
    put_centre(-1, 0, -120.0, 0.0, 0.0);
    put_centre(-2, 0, 0.0, 140.0, 0.0);
    put_centre(-2, 0, 0.0, -140.0, 0.0);
    put_centre(-3, 0, 0.0, 0.0, 160.0);
    put_centre(-3, 0, 0.0, 0.0, -160.0);
  }
}

void WRSYMXYZ(std::string_view line) {
  int ios = 0;
  fio::write_record(kUnit, line, &ios);
  if (ios != 0) WRERROR2(kUnit, "wrsymxyz", ios);
}

void RDSYMXYZ(char* line, std::size_t len) {
  std::string rec;
  int ios = 0;
  fio::read_record(kUnit, rec, &ios);
  if (ios != 0) RDERROR2(kUnit, "rdsymxyz", ios);
  assign_text(TextRef(line, len), rec);
}

void GETATIND(int mode, AtomTypes& itype, ChargeTypes& ichgtyp) {
  const int natom = molsize.natom, npch = pchg.npch;
  const bool print = kwopts.ip(27) > 3;
  // The whole tables: a partner row beyond natom is then a carried centre.
  std::fill(itype.begin(), itype.end(), 0);
  std::fill(ichgtyp.begin(), ichgtyp.end(), 0);
  // Representative atom of each type number; 0 for the partner types.
  std::vector<int> irept(std::size_t(3 * plimit::npa + 1), 0);
  int ntype = 0;
  if (print) {
    fio::write_record(iout.iout, "");
    fio::write_record(iout.iout, "getatind");
  }

  for (int i = 1; i <= natom; ++i) {
    int r = 0;
    for (int t = 1; t <= ntype && r == 0; ++t)
      if (irept[std::size_t(t)] != 0 && equivalent(mode, i, irept[std::size_t(t)])) r = irept[std::size_t(t)];
    if (r != 0) {
      for (int c = 1; c <= 3; ++c) itype(i, c) = itype(r, c);
      if (print) print_atom_type(false, itype(i, 1), " : atom ", i);
      continue;
    }
    irept[std::size_t(++ntype)] = i;
    itype(i, 1) = ntype;
    if (print) print_atom_type(true, ntype, " : atom ", i);
    if (geo23.natom2 > 0) {
      itype(i, 2) = ++ntype;
      if (print) print_atom_type(true, ntype, " : atom2", i);
    }
    if (geo23.natom3 > 0) {
      itype(i, 3) = ++ntype;
      if (print) print_atom_type(true, ntype, " : atom3", i);
    }
  }

  ChargeKinds kinds;
  for (int j = 1; j <= npch; ++j) {
    const double q = pchg.pcq(j);
    if (const int t = kinds.find(q); t != 0) {
      ichgtyp(j) = t;
      continue;
    }
    ichgtyp(j) = ++ntype;
    kinds.add(q, ntype);
    if (print) fio::fwrite(iout.iout, "(a,i4,a,i5,f15.6)", "indx ", ntype, " : ptchg ", j, q);
  }

  // Dummy atoms are carried along unchanged.
  for (int i = 1; i <= natom; ++i)
    if (!carries_anything(i))
      for (int c = 1; c <= 3; ++c) itype(i, c) = 0;
}
