// The pKa site of a pKa job: the site atom named by ipkat or by a "pk"
// label, its acidic hydrogen and its heavy atom, the proton added to the
// site (protonated form) or the acidic proton turned into a dummy atom
// (deprotonated form), and the formal charges moved so that they still add
// up to the molecular charge.
#include "main/geometry/pka.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/geometry/geom.hpp"
#include "main/input/nogeo.hpp"
#include "main/runtime/geoprint.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

constexpr int kCartesian = 2;       // line type of an atom given by x, y, z
constexpr int kNotGiven = 999;      // formal charge the input did not give
constexpr int kMaxAtoms = plimit::npa;

[[noreturn]] void fatal_lines(std::initializer_list<std::string_view> lines) {
  GIVEUP();
  for (std::string_view l : lines) fio::fwrite(iout.iout, "(a)", l);
  SPLAT();
}

// Element (i, j) of an n x n bond matrix.
inline std::int32_t bond(const std::int32_t* ibond, int n, int i, int j) {
  return ibond[std::ptrdiff_t(j - 1) * n + (i - 1)];
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// A label that marks the pKa atom: "pk" in columns 3-4, or in columns 2-3
// with column 4 blank.
bool pk_label(const FixedStr<4>& lab) {
  const char c2 = lower(lab(2)), c3 = lower(lab(3)), c4 = lower(lab(4));
  return (c3 == 'p' && c4 == 'k') || (c2 == 'p' && c3 == 'k' && c4 == ' ');
}

bool valid_atom(int i) { return i >= 1 && i <= molsize.natom; }

// The bond matrix of the current geometry in a block of the work array,
// handed to body, then given back.
template <class F>
void with_bonds(const char* name, F body) {
  const int n = molsize.natom;
  int ioff = 0;
  FMALLOC(name, 1, std::int64_t(n) * n, ioff);
  std::int32_t* ibond = wkarr.ints(ioff);
  COVBONDS(ibond, n);
  body(ibond);
  FFREE(ioff);
}

// Writes the table entries of the added proton into slot i.
void proton_entries(int i) {
  atlabel.atlab(i) = "H_pk";
  atomtab.iatno(i) = 1;
  atomtab.ichg(i) = 1;
  atomtab.charge(i) = 1.0;
  zmatdef.iztyp(i) = kCartesian;
  zmatdef.izf(i, 0) = kCartesian;
}

}  // namespace

void FINDHPK(int& ihpk) {
  const int site = pkaflg.ipkat;
  if (valid_atom(site) && atomtab.iatno(site) <= 1) {
    ihpk = site;
    FixedStr<4>& lab = atlabel.atlab(site);
    lab(2) = '_';
    lab(3) = 'p';
    lab(4) = 'k';
    return;
  }
  ihpk = 0;
  for (int i = 1; i <= molsize.natom; ++i)
    if (atomtab.iatno(i) < 2 && pk_label(atlabel.atlab(i))) ihpk = i;
}

void FINDBASIC(const std::int32_t* ibond, int& ibasic) {
  const int site = pkaflg.ipkat;
  const int n = molsize.natom;
  ibasic = 0;
  if (valid_atom(site)) {
    if (atomtab.iatno(site) >= 2) {
      ibasic = site;
    } else {
      double dmin = 1.0e7;
      for (int j = 1; j <= n; ++j) {
        if (j == site || atomtab.iatno(j) <= 1 || bond(ibond, n, j, site) != 1) continue;
        if (distmat.dist(j, site) < dmin) {
          dmin = distmat.dist(j, site);
          ibasic = j;
        }
      }
    }
  }
  if (ibasic == 0) fatal_lines({" heavy atom not found in protonated group"});
}

void HADDIT(const std::int32_t* ibond, int ipkat) {
  const int n = molsize.natom;
  const int inew = n + 1;
  double v[3] = {0.0, 0.0, 0.0};
  for (int j = 1; j <= n; ++j) {
    if (j == ipkat || bond(ibond, n, j, ipkat) != 1) continue;
    v[0] += distmat.unitx(j, ipkat);
    v[1] += distmat.unity(j, ipkat);
    v[2] += distmat.unitz(j, ipkat);
  }
  if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] <= sp(0.1)) {
    v[0] = 1.0;
    v[1] = 2.0;
    v[2] = 3.0;
  }

  const double offset[3] = {sp(0.001), sp(0.002), -sp(0.001)};
  const double bohr = convfac.bohr;
  const double close = sp(0.3);
  bool placed = false;
  for (int itry = 1; itry <= 4 && !placed; ++itry) {
    for (int k = 0; k < 3; ++k) v[k] += offset[k];
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) atomtab.xyz(inew, k + 1) = atomtab.xyz(ipkat, k + 1) + v[k] / (len * bohr);
    placed = true;
    for (int i = 1; i <= n && placed; ++i) {
      double d2 = 0.0;
      for (int k = 1; k <= 3; ++k) {
        const double d = atomtab.xyz(inew, k) - atomtab.xyz(i, k);
        d2 += d * d;
      }
      if (std::sqrt(d2) * bohr < close) placed = false;
    }
    // The next try goes with one more component reversed.
    if (!placed && itry < 4) v[itry - 1] = -v[itry - 1];
  }
  if (!placed)
    fatal_lines({" Sorry, couldn't figure out where to add", " a hydrogen to the basic atom.  ",
                 " Try adding it by hand in the input."});

  OUTGEO(inew, atomtab.xyz.data());
}

void GETPKAT(int ipass) {
  if (pkaflg.itypk == 0 && pkaflg.ipkanohp == 0) return;
  const int u = iout.iout;

  if (pkaflg.ipkat == 0 && ipass == 0)
    for (int i = 1; i <= molsize.natom; ++i)
      if (pk_label(atlabel.atlab(i))) pkaflg.ipkat = i;
  if (!valid_atom(pkaflg.ipkat)) fatal_lines({" no atom specified as the pK atom"});

  int ihpk = 0;
  FINDHPK(ihpk);

  if (ihpk == 0 && pkaflg.ipkanohp == -1) {
    if (molsize.natom >= kMaxAtoms) fatal_lines({" no room for the pKa proton: 200 atoms at most"});
    const int inew = molsize.natom + 1;
    // The entries first, so that the geometry print of HADDIT names the
    // new atom; the count is raised after the placement.
    proton_entries(inew);
    if (ipass == 1) with_bonds("ibond pk", [](const std::int32_t* ibond) { HADDIT(ibond, pkaflg.ipkat); });
    molsize.natom = inew;
    if (ipass == 1) UNITVEC1(atomtab.xyz);
    ihpk = inew;
  }

  const int site = pkaflg.ipkat;
  if (pkaflg.ipkanohp == 1 && atomtab.iatno(site) == 1) {
    atlabel.atlab(site)(1) = 'X';
    atomtab.iatno(site) = 0;
    atomtab.ichg(site) = 0;
    atomtab.charge(site) = 0.0;
  }

  if (ipass == 0) {
    if (pkaflg.ipkanohp == -1 && atomtab.iatno(site) > 1) ++paircnt.molchg;
    if (pkaflg.ipkanohp == 1 && ihpk != 0) --paircnt.molchg;
  }

  if (ipass != 1) return;
  int ibasic = 0;
  with_bonds("ibond p3", [&ibasic](const std::int32_t* ibond) { FINDBASIC(ibond, ibasic); });
  if (pkaflg.ipkanohp == 1) pkaflg.ipkat = ibasic;

  int isum = 0;
  for (int i = 1; i <= molsize.natom; ++i)
    if (atinfo.iformal(i) != kNotGiven) isum += atinfo.iformal(i);
  const int molchg = paircnt.molchg;
  int& q = atinfo.iformal(ibasic);
  if (pkaflg.ipkanohp == -1 && isum + 1 == molchg) {
    q = (q == kNotGiven ? 0 : q) + 1;
  } else if (pkaflg.ipkanohp == 1 && isum - 1 == molchg) {
    q = (q == kNotGiven ? 0 : q) - 1;
  } else if (isum != molchg) {
    GIVEUP();
    fio::fwrite(u, "(a)", " pKa calculations require specification");
    fio::fwrite(u, "(a)", " of formal charges in the &atomic section");
    fio::fwrite(u, "(a)", " equal to the molecular charge");
    fio::fwrite(u, "(a,i5)", " molecular charge: ", molchg);
    fio::fwrite(u, "(a,i5)", " sum of formal charges: ", isum);
    SPLAT();
  }
}
