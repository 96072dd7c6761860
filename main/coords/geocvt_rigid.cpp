// Rigid-body modes: which translations and rotations of the whole molecule
// stay free when Cartesian coordinates are held, the free ones as extra
// B-matrix rows, and the six modes as an orthonormal set of Cartesian vectors.
#include "main/coords/geocvt.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/numerics/vecutil.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/matprint.hpp"
#include "main/win32/fio.hpp"

namespace {

// The flag line of COLDCOM and the column line of TRIVIAL and COMMODES.
void mode_line(const char* head, const FArray<std::int32_t, 6>& k) {
  fio::fwrite(iout.iout, "(a,i2,a,i2,a,i2,a,i2,a,i2,a,i2)", head, k(1), " : yy", k(2), " : zz", k(3), " : yz", k(4),
              " : xz", k(5), " : xy", k(6));
}

// The weight of atom a: mass, its square root (mode 1) or 1 (mode 2).
double weight(int mode, int a) {
  if (mode == 2) return 1.0;
  const double m = atprop.atmass(a);
  return mode == 1 ? std::sqrt(m) : m;
}

// The x, y, z components of mode k for an atom of weight w at (x, y, z).
void mode_vector(int k, double w, double x, double y, double z, double* v) {
  v[0] = v[1] = v[2] = 0.0;
  switch (k) {
    case 1: v[0] = w; break;
    case 2: v[1] = w; break;
    case 3: v[2] = w; break;
    case 4: v[1] = -w * z; v[2] = w * y; break;
    case 5: v[0] = w * z; v[2] = -w * x; break;
    case 6: v[0] = -w * y; v[1] = w * x; break;
    default: break;
  }
}

}  // namespace

void FREZCOM(RigidFlags& irbfre) {
  for (int k = 1; k <= 6; ++k) irbfre(k) = 1;
}

void COLDCOM(RigidFlags& irbfre) {
  for (int k = 1; k <= 6; ++k) irbfre(k) = 1;
  // comp(c, m): the component c of the first held coordinate met for the
  // pair of directions (c, m); atom(c, m) its atom. Both are kept symmetric
  // and listed at the trace level.
  FArray<int, 3, 3> comp{}, atom{};
  // Per direction: the first atom with that component held, and whether a
  // second atom has it held too.
  FArray<int, 3> first{}, more{};
  const bool trace = kwopts.ip(70) >= 5;
  for (int ic = 1; ic <= optcnt.nopt; ++ic) {
    const int a = optcoord.iz(ic, 1);
    const int kind = optcoord.izty(ic);
    if (kind < 7 || kind > 9 || a < 1 || atomtab.iatnuc(a) == 0) continue;
    if (optcoord.izf(ic) + std::abs(optcoord.izv(ic)) <= 0) continue;
    const int c = kind - 6;
    if (trace) fio::lwrite(iout.iout, "coldcom ic,ia,ix", ic, a, c);
    irbfre(c) = 0;
    if (first(c) == 0)
      first(c) = a;
    else if (first(c) != a)
      more(c) = 1;
    for (int m = 1; m <= 3; ++m) {
      if (m == c) continue;
      if (comp(c, m) == 0) {
        comp(c, m) = c;
        atom(c, m) = a;
      }
      comp(m, c) = comp(c, m);
      atom(m, c) = atom(c, m);
    }
  }
  // Held components of two directions on two different atoms break the
  // rotation about the third axis (x,y -> 6, x,z -> 5, y,z -> 4); those of
  // a single atom alone break none.
  for (int c = 1; c <= 3; ++c)
    for (int m = c + 1; m <= 3; ++m) {
      if (first(c) == 0 || first(m) == 0) continue;
      if (more(c) != 0 || more(m) != 0 || first(c) != first(m)) irbfre(6 / (m * c) + 3) = 0;
    }
  if (trace) {
    mode_line("coldcom  xx", irbfre);
    for (int i = 1; i <= 3; ++i) fio::fwrite(iout.iout, "(3i5)", comp(i, 1), comp(i, 2), comp(i, 3));
    for (int i = 1; i <= 3; ++i) fio::fwrite(iout.iout, "(3i5)", atom(i, 1), atom(i, 2), atom(i, 3));
  }
}

void TRIVIAL(int itriv, const double* c, const RigidFlags& irbfre, int mode, double* b, int nbmatd) {
  if (nbmatd < itriv + 5) {
    GIVEUP();
    const int u = iout.iout;
    fio::fwrite(u, "(a)", " Not enough room in B matrix for the");
    fio::fwrite(u, "(a)", " frozen rotation-translation coordinates.");
    fio::fwrite(u, "(a)", " ");
    fio::fwrite(u, "(a,i5,a,i5)", " nbmatd: ", nbmatd, "  itriv: ", itriv);
    SPLAT();
  }
  FArray<std::int32_t, 6> num{};
  int n = 0;
  for (int k = 1; k <= 6; ++k) num(k) = irbfre(k) > 0 ? ++n : 0;

  const int nat3 = optcnt.nat3;
  const auto at = [&](int row, int col) -> double& {
    return b[std::size_t(row - 1) + std::size_t(col - 1) * std::size_t(nbmatd)];
  };
  for (int col = 1; col <= nat3; ++col)
    for (int row = itriv; row <= itriv + 5; ++row) at(row, col) = 0.0;

  for (int a = 1; a <= nat3 / 3; ++a) {
    double w = weight(mode, a);
    if (mode != 2 && atomtab.iatnuc(a) == 0) w = 0.0;
    const double* x = c + 3 * std::size_t(a - 1);
    for (int k = 1; k <= 6; ++k) {
      if (num(k) == 0) continue;
      double v[3];
      mode_vector(k, w, x[0], x[1], x[2], v);
      for (int m = 0; m < 3; ++m) at(itriv + num(k) - 1, 3 * (a - 1) + m + 1) = v[m];
    }
  }
  if (kwopts.ip(70) >= 5) {
    mode_line("Freeze  xx", num);
    OUTMAT2("Frozen rotation-translation coordinates", nbmatd, 6, nat3, &at(itriv, 1));
  }
}

void COMMODES(int mode, const double* c, const RigidFlags& irbfre, double* v, int& nrb) {
  // Column of each mode: the free modes first, then the broken ones.
  FArray<std::int32_t, 6> col{};
  nrb = 0;
  for (int k = 1; k <= 6; ++k)
    if (irbfre(k) > 0) col(k) = ++nrb;
  int next = nrb;
  for (int k = 1; k <= 6; ++k)
    if (irbfre(k) <= 0) col(k) = ++next;

  const int nat3 = optcnt.nat3;
  for (std::size_t i = 0; i < std::size_t(nat3) * 6; ++i) v[i] = 0.0;
  const int ifrag = hessopt.freqfrag;
  for (int a = 1; a <= nat3 / 3; ++a) {
    double w = weight(mode, a);
    if (atomtab.iatnuc(a) == 0) w = 0.0;
    // Only the atoms of the chosen fragment move.
    if (ifrag >= 0 && atomtab.iatfl5(a) != ifrag) w = 0.0;
    const double* x = c + 3 * std::size_t(a - 1);
    for (int k = 1; k <= 6; ++k) {
      double e[3];
      mode_vector(k, w, x[0], x[1], x[2], e);
      double* column = v + std::size_t(col(k) - 1) * std::size_t(nat3);
      for (int m = 0; m < 3; ++m) column[3 * (a - 1) + m] = e[m];
    }
  }
  if (kwopts.ip(70) >= 5) {
    mode_line("Freeze  xx", col);
    OUTMAT2("Rotation-translation coordinates", nat3, nat3, 6, v);
  }
}

void ORTNRM(double* v) {
  const int n = optcnt.nat3;
  const double tiny = sp(1e-4);
  for (int k = 1; k <= 6; ++k) {
    double* vk = v + std::size_t(k - 1) * std::size_t(n);
    for (int j = 1; j < k; ++j) {
      const double* vj = v + std::size_t(j - 1) * std::size_t(n);
      double d = 0.0;
      for (int i = 0; i < n; ++i) d += vj[i] * vk[i];
      for (int i = 0; i < n; ++i) vk[i] -= d * vj[i];
    }
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += vk[i] * vk[i];
    if (s >= tiny)
      NORMAL(n, vk);
    else
      for (int i = 0; i < n; ++i) vk[i] = 0.0;
  }
}

void ROTRAN(int mode, const double* c, const RigidFlags& irbfre, double* v, int& nrb) {
  COMMODES(mode, c, irbfre, v, nrb);
  ORTNRM(v);
}
