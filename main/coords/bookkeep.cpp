// Frozen classes, tied coordinates, the optimizer's order and the constraint map.
//
// Once the list of geometry 1 is complete these turn the per-coordinate
// flags into what the optimizer reads: FRZALL freezes whole kinds, ZVREO
// makes every coordinate that shares a Z-matrix variable point at the first
// one, CONCORD puts the free independent coordinates first, and FINDLAGR
// finds the coordinate of each &coord constraint.
#include "main/coords/optcoords.hpp"

#include <cstdlib>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/input/zmatlook.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kMaxVars = 3 * plimit::npa;  // &zvar variables

void put(std::string_view text) { fio::write_record(iout.iout, text); }

// values(1..n) in lines of fifteen.
void rows_of_15(const FArray<std::int32_t, optlim::kCoords>& values, int n) {
  fio::Items items;
  for (int k = 1; k <= n; ++k) items.add(values(k));
  fio::write(iout.iout, "(15i4)", items);
}

// The first coordinate of kind `kind` over the bend i-j-k (either end first).
int find_pair_half(int kind, int i, int j, int k) {
  for (int n = 1; n <= optcnt.nopt; ++n) {
    if (optcoord.izty(n) != kind || optcoord.iz(n, 2) != j) continue;
    const int a = optcoord.iz(n, 1), c = optcoord.iz(n, 3);
    if ((a == i && c == k) || (a == k && c == i)) return n;
  }
  return 0;
}

}  // namespace

void IZZERO() {
  optcnt.nopt = 0;
  optcnt.nat3 = 3 * molsize.natom;
  zmatdef.nzvar = 0;
  for (int i = 1; i <= optlim::kCoords; ++i) {
    optcoord.izty(i) = 0;
    optcoord.izf(i) = 0;
    optcoord.izv(i) = 0;
    optcoord.izr(i) = 0;
    for (int m = 1; m <= 4; ++m) optcoord.iz(i, m) = 0;
  }
  for (int i = 1; i <= molsize.natom; ++i)
    for (int k = 1; k <= 3; ++k) zmatdef.izopt(i, k) = -1;
  for (int i = 1; i <= 3 * molsize.natom; ++i) zmatdef.izaux(i) = 0;
}

void FRZALL() {
  for (int i = 1; i <= optcnt.nopt; ++i) {
    const int kind = optcoord.izty(i);
    if ((kw138.nooptr == 1 && kind == 1) || (kw138.noopta == 1 && (kind == 2 || kind == 5 || kind == 6)) ||
        (kw138.nooptt == 1 && kind == 3))
      optcoord.izf(i) = 1;
  }
}

void ZVREO() {
  const int nopt = optcnt.nopt;
  FArray<std::int32_t, kMaxVars> first{};    // first coordinate of each variable
  FArray<std::int32_t, optlim::kCoords> tie{};  // the new izv
  for (int i = 1; i <= nopt; ++i) zmatdef.izaux(i) = optcoord.izv(i);

  for (int i = 1; i <= nopt; ++i) {
    const int a = optcoord.izv(i);
    if (a == 0) continue;
    const int f = first(std::abs(a));
    if (f == 0) {
      first(std::abs(a)) = i;
    } else {
      // Opposite signs of the variable: the coordinate is minus the first.
      tie(i) = a * optcoord.izv(f) < 1 ? -f : f;
    }
  }
  for (int i = 1; i <= nopt; ++i) optcoord.izv(i) = tie(i);

  // A tied pair is frozen when either is; three passes settle every chain.
  for (int pass = 1; pass <= 3; ++pass) {
    int mismatches = 0;
    for (int i = 1; i <= nopt; ++i) {
      if (optcoord.izv(i) == 0) continue;
      const int j = std::abs(optcoord.izv(i));
      if (optcoord.izf(i) != optcoord.izf(j)) {
        optcoord.izf(i) = 1;
        optcoord.izf(j) = 1;
        ++mismatches;
      }
    }
    if (pass == 3 && mismatches > 0) {
      GIVEUP();
      put(" Frozen-variable constraints are inconsistent.");
      put(" Check the &zmat and &zvar sections in your input file.");
      SPLAT();
    }
  }

  // A constraint on a tied value is carried by its independent coordinate.
  for (int i = 1; i <= nopt; ++i) {
    if (optcoord.izv(i) == 0 || optcoord.izr(i) != 1) continue;
    optcoord.izr(std::abs(optcoord.izv(i))) = 1;
    optcoord.izr(i) = 0;
  }
}

void CONCORD() {
  const int nopt = optcnt.nopt;
  auto free_independent = [](int k) { return optcoord.izf(k) == 0 && optcoord.izv(k) == 0; };
  int nindy = 0;
  for (int k = 1; k <= nopt; ++k)
    if (free_independent(k)) ++nindy;
  optcnt.nindy = nindy;

  // iopt(90) leading coordinates go behind the other free independent ones;
  // they must be free independent coordinates themselves.
  const int nlead = kwopts.iopt(90);
  bool ok = nlead >= 0 && nlead <= nindy;
  for (int k = 1; ok && k <= nlead; ++k) ok = free_independent(k);
  if (!ok) {
    GIVEUP();
    fio::fwrite(iout.iout, "(a,i5)", " iopt(90) must name free independent coordinates, 0 to", nindy);
    SPLAT();
  }

  int p1 = 0, p2 = nindy - nlead;
  for (int k = 1; k <= nopt; ++k) {
    const int p = (k > nlead && free_independent(k)) ? ++p1 : ++p2;
    optcoord.iordx(k) = p;
    optcoord.iord(p) = k;
  }

  if (kwopts.ip(70) >= 3) {
    put("");
    fio::fwrite(iout.iout, "(a,i5)", " indendent & dependent coords:  nindy ", nindy);
    rows_of_15(optcoord.iord, nopt);
    put("");
    put(" mapping to original coords:");
    rows_of_15(optcoord.iordx, nopt);
  }
}

void FINDLAGR() {
  const std::int32_t* const izty = optcoord.izty.data();
  const std::int32_t* const iz = optcoord.iz.data();
  const int nopt = optcnt.nopt;
  for (int l = 1; l <= lagrtab.nlagr; ++l) {
    const int i = lagrtab.lagat(l, 1), j = lagrtab.lagat(l, 2), k = lagrtab.lagat(l, 3),
              m = lagrtab.lagat(l, 4);
    int found = 0;
    switch (lagrtab.lagty(l)) {
      case 1:
        found = IDIDBON(izty, iz, optlim::kList, nopt, i, j);
        break;
      case 2:
        found = IDIDANG(izty, iz, optlim::kList, nopt, i, j, k);
        break;
      case 3:
        // The list keeps one of the four ways to write a torsion; the lookup
        // knows three of them, the chain with its middle atoms exchanged
        // finds the fourth.
        found = IDIDTOR(izty, iz, optlim::kList, nopt, i, j, k, m);
        if (found == 0) found = IDIDTOR(izty, iz, optlim::kList, nopt, i, k, j, m);
        break;
      case 5:
      case 6:
        // The halves of a linear-bend pair.
        found = find_pair_half(lagrtab.lagty(l), i, j, k);
        break;
      default:
        break;
    }
    lagrtab.izcl(l) = found;

    if (found > 0 && lagrtab.lagty(l) == 3) {
      // The stored chain and its reverse have the value of the constraint;
      // the two writings with the middle atoms exchanged have its negative,
      // so the constraint is rewritten in the stored orientation.
      const int s1 = optcoord.iz(found, 1), s2 = optcoord.iz(found, 2);
      const int s3 = optcoord.iz(found, 3), s4 = optcoord.iz(found, 4);
      const bool same = (i == s1 && j == s2) || (i == s4 && j == s3);
      if (!same) {
        lagrtab.lagat(l, 2) = k;
        lagrtab.lagat(l, 3) = j;
        lagrtab.lagval(l) = -lagrtab.lagval(l);
      }
    }

    if (found == 0) {
      FixedStr<80> text;
      FixedStr<7> kword;
      int ntext = 0, nkword = 0;
      ICSTRING(lagrtab.lagty(l), i, j, k, m, text, ntext, kword, nkword);
      fio::fwrite(iout.iout, "(3a)", " ** constrained coordinate ", text.view().substr(0, std::size_t(ntext)),
                  " not found among optimization coords **");
    }
  }

  if (kwopts.ip(70) >= 2) {
    put("");
    fio::fwrite(iout.iout, "(a,i5)", " nlagr ", lagrtab.nlagr);
    put(" coord  type atom1 atom2 atom3 atom4  izcl      value");
    for (int l = 1; l <= lagrtab.nlagr; ++l)
      fio::fwrite(iout.iout, "(7i6,a,f15.10)", l, lagrtab.lagty(l), lagrtab.lagat(l, 1), lagrtab.lagat(l, 2),
                  lagrtab.lagat(l, 3), lagrtab.lagat(l, 4), lagrtab.izcl(l), " : ", lagrtab.lagval(l));
  }
}
