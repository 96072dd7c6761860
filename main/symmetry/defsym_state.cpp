// The symmetry state of the job: C1 defaults, symmetry off, the atom map,
// the linear-molecule test and renaming, the rotational symmetry number.
#include "main/symmetry/defsym_state.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/numerics/diablk.hpp"
#include "main/numerics/geomval.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

// Counts, names and switches of the group C1, common to PRESYM and SYMMOFF.
void set_c1_tables() {
  symgrp.nirr = 1;
  symgrp.idegen = 0;
  symgrp.icubic = 0;
  reptab.isyirr(1) = 1;
  reptab.nsytyp = 1;
  symcnt.nsymop = 1;
  symflag.ngrdop = 1;
  symflag.nfoldop = 1;
  symnam.grpnam = "C1";
  symnam.opnam(1) = "E";
  symnam.typnam(1) = "No Symm";
}

bool any_flag(int a) {
  return atomtab.iatbas(a) != 0 || atomtab.iatgrd(a) != 0 || atomtab.iatdaf(a) != 0 || atomtab.iatnuc(a) != 0;
}

bool real_atom(int a) {
  return atomtab.iatbas(a) == 1 && atomtab.iatgrd(a) == 1 && atomtab.iatdaf(a) == 1 && atomtab.iatnuc(a) == 1;
}

struct Rename {
  std::string_view from, to;
};

// Symmetry types of the linear groups. The two components of each
// degenerate pair are numbered differently in the two groups: E/Ap is Pi1 of
// C_inf_v, but Eg/App and Eu/App are the first of D_inf_h.
constexpr Rename kCinfv[] = {{"A1", "A1/Sig+"}, {"A2", "A2/Sig-"}, {"B1", "E2/Del1"},
                             {"B2", "E2/Del2"}, {"E/Ap", "E1/Pi1"}, {"E/App", "E1/Pi2"}};
constexpr Rename kDinfh[] = {{"A1g", "Sig_g+"},  {"A2g", "Sig_g-"},  {"B1g", "Del_g_1"}, {"B2g", "Del_g_2"},
                             {"Eg/App", "Pi_g_1"}, {"Eg/Ap", "Pi_g_2"}, {"A1u", "Sig_u+"},  {"A2u", "Sig_u-"},
                             {"B1u", "Del_u_1"}, {"B2u", "Del_u_2"}, {"Eu/App", "Pi_u_1"}, {"Eu/Ap", "Pi_u_2"}};

template <std::size_t N>
void rename_types(const Rename (&table)[N]) {
  for (int t = 1; t <= reptab.nsytyp; ++t) {
    for (const Rename& r : table) {
      if (symnam.typnam(t) == FixedStr<8>(r.from)) {
        symnam.typnam(t) = r.to;
        break;
      }
    }
  }
}

double det3(int k) {
  auto r = [k](int i, int j) { return symmap.rotop(i, j, k); };
  return r(1, 1) * (r(2, 2) * r(3, 3) - r(2, 3) * r(3, 2)) - r(1, 2) * (r(2, 1) * r(3, 3) - r(2, 3) * r(3, 1)) +
         r(1, 3) * (r(2, 1) * r(3, 2) - r(2, 2) * r(3, 1));
}

}  // namespace

void PRESYM() {
  // ishcmp: l + 1 for the 1, 3, 6, 10 and 15 components of s, p, d, f, g.
  int c = 0;
  for (int l = 0; l <= 4; ++l)
    for (int n = 0; n < (l + 1) * (l + 2) / 2; ++n) symaux.isymx(++c) = l + 1;
  set_c1_tables();
  const int nfb = basdim.nfb;
  orbsym.nsosym(1) = nfb;
  for (int i = 1; i <= nfb; ++i) {
    orbsym.isosym(i) = 1;
    orbsym.imosym(i) = 1;
  }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) symmap.rotop(i, j, 1) = i == j ? 1.0 : 0.0;
}

void SYMMOFF() {
  set_c1_tables();
  symflag.isymm = 0;
  for (int a = 1; a <= molsize.natom; ++a) symatm.iatsym(a) = 1;
  const int nfb = basdim.nfb;
  orbsym.nsosym(1) = nfb;
  for (int i = 1; i <= nfb; ++i) {
    if (orbsym.isosym(i) > 0) orbsym.isosym(i) = 1;
    if (orbsym.imosym(i) > 0) orbsym.imosym(i) = 1;
  }
}

void GETIOPMAP() {
  const int natom = molsize.natom, nsymop = symcnt.nsymop;
  for (int a = 1; a <= natom; ++a)
    for (int k = 1; k <= nsymop; ++k) symmap.iopmap(a, k) = a;
  for (int a = 1; a <= natom; ++a) {
    if (!any_flag(a)) continue;
    for (int k = 1; k <= nsymop; ++k) {
      double y[3];
      for (int i = 1; i <= 3; ++i)
        y[i - 1] = symmap.rotop(i, 1, k) * atomtab.xyz(a, 1) + symmap.rotop(i, 2, k) * atomtab.xyz(a, 2) +
                   symmap.rotop(i, 3, k) * atomtab.xyz(a, 3);
      double best = 1.0e10;
      int image = 0;
      for (int b = 1; b <= natom; ++b) {
        const double d = std::abs(y[0] - atomtab.xyz(b, 1)) + std::abs(y[1] - atomtab.xyz(b, 2)) +
                         std::abs(y[2] - atomtab.xyz(b, 3));
        if (d < best) {
          best = d;
          image = b;
        }
      }
      if (image == 0) {
        GIVEUP();
        fio::lwrite(iout.iout, " Error in getiopmap ");
        SPLAT();
      }
      symmap.iopmap(a, k) = image;
    }
  }
  if (kwopts.ip(61) > 2) {
    fio::lwrite(iout.iout, " Center mapping for each atom");
    for (int a = 1; a <= natom; ++a) {
      fio::Items row;
      for (int k = 1; k <= nsymop; ++k) row.add(symmap.iopmap(a, k));
      fio::write(iout.iout, "(16i5)", row);
    }
  }
}

void MOMMAT(double& mass, double* ev) {
  const int natom = molsize.natom;
  double xc = 0.0, yc = 0.0, zc = 0.0;
  GETCOM(xc, yc, zc, atomtab.xyz.data());
  mass = 0.0;
  for (int a = 1; a <= natom; ++a)
    if (atomtab.iatnuc(a) > 0) mass += atprop.atmass(a);
  // Second-moment tensor sum m d d^T, column-major. Its rank is the
  // dimension of the span of the nuclei about the centre of mass, whatever
  // the orientation.
  double t[9] = {};
  for (int a = 1; a <= natom; ++a) {
    if (atomtab.iatnuc(a) == 0) continue;
    const double m = atprop.atmass(a);
    const double d[3] = {atomtab.xyz(a, 1) - xc, atomtab.xyz(a, 2) - yc, atomtab.xyz(a, 3) - zc};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[3 * j + i] += m * d[i] * d[j];
  }
  // One block of three functions; the scratch of ZDIABLK is held here, so
  // that the reader of symtry.lis needs no work array for it.
  const std::int32_t labels[3] = {1, 1, 1};
  double wk3[9];
  std::int32_t itmp1[3], itmp2[3], itmp3[9];
  DIABLK(0, 0, 3, t, 3, ev, labels, wk3, itmp1, itmp2, itmp3);
}

void LINMOL() {
  linflag.ilinear = 0;
  if (molsize.natom < 2) return;
  double mass = 0.0, ev[3] = {0.0, 0.0, 0.0};
  MOMMAT(mass, ev);
  if (kwopts.ip(61) > 1) {
    fio::lwrite(iout.iout, " Eigenvalues of moment matrix");
    fio::fwrite(iout.iout, "(3f15.8)", ev[0], ev[1], ev[2]);
  }
  int nzero = 0;
  for (double e : ev)
    if (std::abs(e) < sp(1e-10)) ++nzero;
  if (nzero == 2) linflag.ilinear = 1;
}

void FIXLINEAR() {
  if (pchg.npch > 0) return;
  for (int a = 1; a <= molsize.natom; ++a)
    if (!real_atom(a)) return;
  if (symnam.grpnam == FixedStr<8>("C4v")) {
    symnam.grpnam = "C_inf_v";
    rename_types(kCinfv);
  } else if (symnam.grpnam == FixedStr<8>("D4h")) {
    symnam.grpnam = "D_inf_h";
    rename_types(kDinfh);
  }
}

void ROTC() {
  int n = 0;
  for (int k = 1; k <= symcnt.nsymop; ++k)
    if (det3(k) > 0.0) ++n;
  if (linflag.ilinear == 1) n = symnam.grpnam.view().substr(0, 1) == "D" ? 2 : 1;
  if (n <= 0) {
    GIVEUP();
    fio::lwrite(iout.iout, " incorrect rotational symmetry number: ", n);
    SPLAT();
  }
  if (kwopts.ip(61) >= 2) fio::fwrite(iout.iout, "(2x,a,i5)", "  rotational symmetry number:", n);
  symrun.nrotsym = n;
}
