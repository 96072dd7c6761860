// The empirical models of the first Hessian.
//
// LINDH puts an exponential stretch term on every atom pair; BADGER takes
// pair force constants c(Z_i) c(Z_j) / R^3 and differentiates their energy
// numerically; FISCHER and SCHLEGEL give force constants to the stretches,
// bends, torsions and wags of the list that FINT generates from the bonds,
// and INTOCA turns those into a Cartesian Hessian through the B matrix.
//
// Atoms that are not real nuclei take no part in any term: the pair models
// put 1e-5 on their diagonal, the internal-coordinate models leave 1e-5 on
// every coordinate that touches them. All constants are single precision.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "main/blocks/all.hpp"
#include "main/coords/coords.hpp"
#include "main/coords/hess1.hpp"
#include "main/craylib/craylib.hpp"
#include "main/runtime/giveup.hpp"
#include "main/win32/fio.hpp"
#include "main/win32/fixed.hpp"

namespace {

// Turns the current geometry into force constants by two routes. LINDH and BADGER loop over atom
// pairs and write straight into the Cartesian matrix. The other route passes a list along: FINT
// fills iz and izty from the bonds, FISCHER or SCHLEGEL puts one constant per entry into f, and
// INTOCA combines f with a B matrix that the caller has built from the same list. The routines
// share the distances in distmat and the atom data in atomtab, so distmat has to match any xyz
// passed in. Static work arrays make BADGER, MOVAT and FISCHER unfit for concurrent calls.
constexpr int kAtoms = plimit::npa;

// h(ld, *) of the caller, 1-based.
struct HessView {
  double* h;
  int ld;
  double& operator()(int i, int j) const { return h[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * ld]; }
};

bool nuclear(int a) { return atomtab.iatnuc(a) != 0; }

// h(1..3 natom, 1..3 natom) = 0 with 1e-5 on the diagonal of every atom that
// is not a real nucleus.
void clear_with_dummies(const HessView& h, int natom) {
  const int nat3 = 3 * natom;
  for (int j = 1; j <= nat3; ++j)
    for (int i = 1; i <= nat3; ++i) h(i, j) = 0.0;
  // The pair loops skip these atoms, so without the small diagonal their rows would stay zero and
  // the matrix would be singular.
  for (int a = 1; a <= natom; ++a)
    if (!nuclear(a))
      for (int c = 1; c <= 3; ++c) h(3 * (a - 1) + c, 3 * (a - 1) + c) = sp(1.0e-5);
}

// Periodic row of the Lindh parameters: 1 for H and He, 2 for Li to Ne,
// 3 beyond.
int lindh_row(int z) {
  if (z <= 2) return 1;
  if (z <= 10) return 2;
  return 3;
}

// Periodic row of the Schlegel parameters (1 to 6); elements past the sixth
// row take the sixth row's values.
int schlegel_row(int z) {
  if (z <= 2) return 1;
  if (z <= 10) return 2;
  if (z <= 18) return 3;
  if (z <= 36) return 4;
  if (z <= 54) return 5;
  return 6;
}

// Badger's per-element constant by atomic number 1..103; 0 for the noble
// gases, the elements from Rn on, and anything outside the table.
double badger_c(int z) {
  static constexpr double kC[103] = {
      // 1-10
      0.692, 0.0, 1.196, 1.622, 1.793, 2.104, 2.256, 2.14, 1.827, 0.0,
      // 11-18
      1.447, 1.972, 2.033, 2.425, 2.808, 2.548, 2.21, 0.0,
      // 19-36
      1.642, 2.249, 2.687, 2.85, 2.98, 2.481, 2.265, 2.2, 2.2, 2.2, 1.908, 2.165, 1.986, 2.888, 2.912, 2.91,
      2.315, 0.0,
      // 37-54
      1.737, 2.372, 2.5, 3.0, 3.851, 3.0, 3.0, 3.0, 3.0, 2.728, 1.93, 1.8, 2.207, 2.4, 3.196, 2.621, 2.485, 0.0,
      // 55-56, 57-69, 70-85
      1.869, 2.442, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.496, 3.206, 3.773, 4.461,
      3.75, 3.5, 3.5, 3.418, 3.113, 2.367, 2.0, 2.268, 2.484, 2.534, 2.4, 2.3,
      // 86-103
      0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  // The range test must precede the lookup, since z = 0 would index in front of the table. Carbon,
  // z = 6, reads kC[5] = 2.104.
  if (z < 1 || z > 103) return 0.0;
  return sp(kC[z - 1]);
}

// The Schlegel stretch parameter B(row a, row b), bohr.
double schlegel_b(int ra, int rb) {
  static constexpr double kDefault[6][6] = {{-0.2573, 0.3401, 0.6937, 0.7126, 0.8335, 0.9491},
                                            {0.3401, 0.9652, 1.2843, 1.4725, 1.6549, 1.719},
                                            {0.6937, 1.2843, 1.6925, 1.8238, 2.1164, 2.3185},
                                            {0.7126, 1.4725, 1.8238, 2.0203, 2.2137, 2.5206},
                                            {0.8335, 1.6549, 2.1164, 2.2137, 2.3718, 2.511},
                                            {0.9491, 1.719, 2.3185, 2.5206, 2.511, 2.511}};
  static constexpr double kAlt[3][3] = {{-0.244, 0.352, 0.660}, {0.352, 1.085, 1.522}, {0.660, 1.522, 2.068}};
  // The alternative table has three rows, so heavier elements use the third. Rows 2 and 5 give
  // 1.522 here and 1.6549 from the default table. Both tables are symmetric, so the order of the
  // two atoms does not matter.
  if (kwopts.iopt(103) == 1) return sp(kAlt[std::min(ra, 3) - 1][std::min(rb, 3) - 1]);
  return sp(kDefault[ra - 1][rb - 1]);
}

// The atoms a coordinate of the given kind uses (0 for an unknown kind).
int atoms_of_kind(int kind) {
  switch (kind) {
    case 1:
      return 2;
    case 2:
    case 5:
    case 6:
      return 3;
    case 3:
    case 4:
      return 4;
    default:
      return 0;
  }
}

// Reads entry e of a coordinate list iz(mx, 4), izty(mx).
struct ListView {
  const std::int32_t* iz;
  const std::int32_t* izty;
  int mx;
  int kind(int e) const { return izty[e - 1]; }
  // The atoms of one entry lie mx apart, so mx must be the length the list was filled with, not
  // the number of entries in use.
  int atom(int e, int c) const { return iz[(e - 1) + static_cast<std::ptrdiff_t>(c - 1) * mx]; }
  // Looks only at the slots the kind uses, because FINT clears the list to 0 and 0 is no atom
  // number. An unknown kind would pass with nothing checked, so the callers reject it first.
  bool all_nuclear(int e) const {
    const int na = atoms_of_kind(kind(e));
    for (int c = 1; c <= na; ++c)
      if (!nuclear(atom(e, c))) return false;
    return true;
  }
};

[[noreturn]] void bad_kind(std::string_view text, int kind) {
  GIVEUP();
  fio::lwrite(iout.iout, text, kind);
  SPLAT();
}

// The listing of the force constants of a list at ip(70) >= 3.
void print_constants(const ListView& list, int n, const double* f) {
  const int u = iout.iout;
  fio::fwrite(u, "(a)", " coord  type atom1 atom2 atom3 atom4   f.c.");
  for (int e = 1; e <= n; ++e)
    fio::fwrite(u, "(6i6,2x,1pe14.5)", e, list.kind(e), list.atom(e, 1), list.atom(e, 2), list.atom(e, 3),
                list.atom(e, 4), f[e - 1]);
}

double pw4(double x) {
  const double x2 = x * x;
  return x2 * x2;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lindh

void LINDH(double* h, int ld, const BondMatrix& ibond, int mix) {
  const HessView hv{h, ld};
  const int natom = molsize.natom;
  // With mix 1 the contents of h are kept and the pair terms are added to them; the bond matrix is
  // consulted in that mode only.
  if (mix == 0) clear_with_dummies(hv, natom);

  static constexpr double kAlpha[3][3] = {{1.0, 0.3949, 0.3949}, {0.3949, 0.28, 0.28}, {0.3949, 0.28, 0.28}};
  static constexpr double kRef[3][3] = {{1.35, 2.10, 2.53}, {2.10, 2.87, 3.40}, {2.53, 3.40, 3.40}};
  const bool print = kwopts.ip(70) >= 3;

  for (int i = 2; i <= natom; ++i) {
    if (!nuclear(i)) continue;
    for (int j = 1; j <= i - 1; ++j) {
      if (!nuclear(j)) continue;
      // Bonded atoms and second neighbours are already covered by the stretches and bends of the
      // coordinate list.
      if (mix == 1 && (ibond(i, j) == 1 || ibond(i, j) == 2)) continue;
      const int ri = lindh_row(atomtab.iatno(i)) - 1;
      const int rj = lindh_row(atomtab.iatno(j)) - 1;
      const double rref = sp(kRef[ri][rj]);
      // The exponent is 0 at the reference distance and falls with the square of the distance. Two
      // hydrogens at 1.35 bohr give g = 0 and fc = 0.45; at 4 bohr g = 1.8225 - 16, about -14.2,
      // and the pair is dropped.
      const double g = sp(kAlpha[ri][rj]) * (rref * rref - distmat.dist2(i, j));
      // At the cutoff fc is about 1e-6. The negated form also drops a pair whose g is not a
      // number.
      if (!(g > sp(-13.0))) continue;
      const double fc = sp(0.45) * std::exp(g);
      const double u[3] = {distmat.unitx(i, j), distmat.unity(i, j), distmat.unitz(i, j)};
      for (int c = 1; c <= 3; ++c)
        for (int d = 1; d <= 3; ++d) {
          // A stretch along the unit vector u gives the block fc u u^T, added for each atom with
          // itself and subtracted between the two. Moving both atoms together therefore costs
          // nothing, and the sign of u cancels.
          const double k = fc * u[c - 1] * u[d - 1];
          const int pi = 3 * (i - 1) + c, pj = 3 * (j - 1) + c;
          const int qi = 3 * (i - 1) + d, qj = 3 * (j - 1) + d;
          hv(pi, qi) += k;
          hv(pj, qj) += k;
          hv(pi, qj) -= k;
          hv(pj, qi) -= k;
        }
      if (print)
        fio::fwrite(iout.iout, "(1x,a,2i4,2f8.2,f10.6)", "LINDH: ia,ja,drel(A),rexp,fc", i, j,
                    distmat.dist(i, j) * convfac.bohr, g, fc);
    }
  }
}

// ---------------------------------------------------------------------------
// Badger

void MOVAT(int a, int c, double da, int b, int d, double db, PairReal& r, const double* xyz) {
  const int natom = molsize.natom;
  static AtomXyz w;
  for (int i = 1; i <= natom; ++i)
    for (int k = 1; k <= 3; ++k) w(i, k) = xyz[3 * (i - 1) + (k - 1)];
  // The two shifts add up when they name the same coordinate: da = db = 1e-5 moves it by 2e-5.
  // BADGER relies on this for its diagonal elements.
  w(a, c) += da;
  w(b, d) += db;
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= natom; ++j) {
      if (i == j) continue;
      const double dx = w(j, 1) - w(i, 1);
      const double dy = w(j, 2) - w(i, 2);
      const double dz = w(j, 3) - w(i, 3);
      // The diagonal of r is never set, and PSUM does not read it.
      r(i, j) = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
}

void PSUM(const PairReal& r, const PairReal& k, double& e) {
  const int natom = molsize.natom;
  e = 0.0;
  for (int j = 2; j <= natom; ++j)
    for (int i = 1; i <= j - 1; ++i) {
      // The reference distances come from distmat, so the energy is zero at the undisplaced
      // geometry only if distmat belongs to the same coordinates. There is no factor 1/2: the
      // second derivative along a bond is 2k.
      const double s = distmat.dist(i, j) - r(i, j);
      e += k(i, j) * s * s;
    }
}

void BADGER(double* h, int ld, const double* xyz) {
  const HessView hv{h, ld};
  const int natom = molsize.natom;
  clear_with_dummies(hv, natom);

  static PairReal k;
  static PairReal r;
  for (int i = 1; i <= natom; ++i)
    for (int j = 1; j <= natom; ++j) {
      // The table is static, so an entry is cleared before the test that may skip it; a value from
      // an earlier call would otherwise survive.
      k(i, j) = 0.0;
      if (i == j || !nuclear(i) || !nuclear(j)) continue;
      // The divisor is the cube of the distance. An element with constant 0 gives k = 0 for all
      // its pairs.
      k(i, j) = badger_c(atomtab.iatno(i)) * badger_c(atomtab.iatno(j)) / (distmat.dist(i, j) * distmat.dist2(i, j));
    }

  const double hs = sp(1.0e-5);
  // Energy with coordinate (a, c) moved by s and (b, d) by t. Each call rebuilds all the distances
  // in r, so one matrix element costs four passes over the atom pairs.
  auto energy = [&](int a, int c, double s, int b, int d, double t) {
    MOVAT(a, c, s, b, d, t, r, xyz);
    double e = 0.0;
    PSUM(r, k, e);
    return e;
  };
  for (int a = 1; a <= natom; ++a) {
    if (!nuclear(a)) continue;
    for (int c = 1; c <= 3; ++c)
      for (int b = 1; b <= a; ++b) {
        if (!nuclear(b)) continue;
        for (int d = 1; d <= 3; ++d) {
          const double epp = energy(a, c, hs, b, d, hs);
          const double emm = energy(a, c, -hs, b, d, -hs);
          const double emp = energy(a, c, -hs, b, d, hs);
          const double epm = energy(a, c, hs, b, d, -hs);
          // Central difference for the mixed second derivative. On the diagonal the mixed terms
          // are the undisplaced energy and the others lie 2 hs away, so the formula becomes the
          // usual second difference with step 2 hs.
          const double v = (epp + emm - emp - epm) * 0.25 / (hs * hs);
          const int p = 3 * (a - 1) + c, q = 3 * (b - 1) + d;
          // Since b runs only up to a, each block is stored together with its transpose. Rows of
          // atoms that are not nuclei keep what clear_with_dummies left.
          hv(p, q) = v;
          hv(q, p) = v;
        }
      }
  }
}

// ---------------------------------------------------------------------------
// The coordinate list of the Fischer and Schlegel models

void FINT(const BondMatrix& ibond, std::int32_t* iz, std::int32_t* izty, int mx, int& n, int& ntot, int nowag) {
  const int natom = molsize.natom;
  // A zero or negative opt(74) selects the default of 0.25.
  const double tol = kwopts.opt(74) > 0.0 ? kwopts.opt(74) : 0.25;
  // Only the mark 1 counts as a bond here; second neighbours, marked 2, make no coordinates.
  auto bonded = [&](int a, int b) { return a != b && ibond(a, b) == 1; };

  // The two counters part once the list is full: n stays within what was stored, while ntot goes
  // on. The caller compares ntot with mx to see whether a longer list is needed.
  n = 0;
  ntot = 0;
  for (int e = 0; e < mx; ++e) {
    izty[e] = 0;
    for (int c = 0; c < 4; ++c) iz[e + static_cast<std::ptrdiff_t>(c) * mx] = 0;
  }

  // A torsion or wag that the adder refused as too close to linear is no
  // coordinate; one that found no room counts, so that a list as long as
  // ntot holds everything.
  int ierr = 0;
  for (int i = 1; i <= natom; ++i)
    for (int j = i + 1; j <= natom; ++j) {
      if (ibond(i, j) != 1) continue;
      ADDBON(izty, iz, mx, n, i, j, ierr);
      ++ntot;
    }

  // A near-linear bend is a pair of entries, stored or not.
  for (int b = 1; b <= natom; ++b)
    for (int a = 1; a <= natom; ++a) {
      if (!bonded(b, a)) continue;
      // With c above a each bend about the centre b is found once: a centre with four neighbours
      // gives 6.
      for (int c = a + 1; c <= natom; ++c) {
        if (c == b || !bonded(b, c)) continue;
        ADDANG(izty, iz, mx, n, a, b, c, tol, ierr);
        ntot += (ierr == -1 || ierr == 1) ? 2 : 1;
      }
    }

  if (linflag.ilinear != 1) {
    for (int a = 1; a <= natom; ++a)
      for (int b = 1; b <= natom; ++b) {
        if (!bonded(a, b)) continue;
        // With c above b each central bond is taken in one direction, so a-b-c-d does not come
        // back as d-c-b-a. Ethane gets 3 times 3 = 9 torsions.
        for (int c = b + 1; c <= natom; ++c) {
          if (c == a || !bonded(b, c)) continue;
          for (int d = 1; d <= natom; ++d) {
            // Leaving out d equal to a keeps a three-membered ring from closing on itself as a
            // torsion.
            if (d == a || d == b || d == c || !bonded(c, d)) continue;
            ADDTOR(izty, iz, mx, n, a, b, c, d, tol, ierr);
            if (ierr != 2) ++ntot;
          }
        }
      }
    if (nowag != 1) {
      for (int a = 1; a <= natom; ++a)
        for (int b = 1; b <= natom; ++b) {
          if (!bonded(a, b)) continue;
          for (int c = 1; c <= natom; ++c) {
            if (c == b || !bonded(a, c)) continue;
            // Every neighbour b of the centre a is set in turn against each pair c, d of the
            // others. Three neighbours give 3 wags, four give 4 times 3 = 12.
            for (int d = c + 1; d <= natom; ++d) {
              if (d == b || !bonded(a, d)) continue;
              // The atom b goes last, the slot that FISCHER and SCHLEGEL take as the one leaving
              // the plane of the other three.
              ADDWAG(izty, iz, mx, n, a, c, d, b, tol, ierr);
              if (ierr != 2) ++ntot;
            }
          }
        }
    }
  }

  if (kwopts.ip(70) >= 3) {
    const int u = iout.iout;
    fio::fwrite(u, "(a,i6,a,i6,a)", " fint ", n, "  (", ntot, ")");
    fio::lwrite(u, " coord  type atom1 atom2 atom3 atom4  nopt");
    const ListView list{iz, izty, mx};
    for (int e = 1; e <= n; ++e)
      fio::fwrite(u, "(6i6)", e, list.kind(e), list.atom(e, 1), list.atom(e, 2), list.atom(e, 3), list.atom(e, 4));
  }
}

// ---------------------------------------------------------------------------
// Fischer and Almlof

void GETCOSP(double& c, int a, int b, int d, int e, const AtomXyz& xyz) {
  double u[3], v[3], w[3];
  for (int k = 1; k <= 3; ++k) {
    u[k - 1] = xyz(b, k) - xyz(a, k);
    v[k - 1] = xyz(d, k) - xyz(a, k);
    w[k - 1] = xyz(e, k) - xyz(a, k);
  }
  const double nx = u[1] * v[2] - u[2] * v[1];
  const double ny = u[2] * v[0] - u[0] * v[2];
  const double nz = u[0] * v[1] - u[1] * v[0];
  const double nn = std::sqrt(nx * nx + ny * ny + nz * nz);
  // The projection of the bond a-e on the unit normal, that is, the height of e above the plane. A
  // height of 0.6 on a bond of length 1 leaves a cosine of sqrt(1 - 0.36) = 0.8. The bond length
  // comes from distmat, so distmat and xyz must describe the same geometry.
  const double s = std::abs(nx * w[0] + ny * w[1] + nz * w[2]) / nn;
  // A bond normal to the plane can round the radicand below zero.
  c = std::sqrt(std::max(0.0, 1.0 - s * s / distmat.dist2(e, a)));
}

void FISCHER(const std::int32_t* iz, const std::int32_t* izty, int mx, int n, int /*nat3*/, const BondMatrix& ibond,
             const double* xyz, double* f) {
  const int natom = molsize.natom;
  static AtomXyz w;
  for (int i = 1; i <= natom; ++i)
    for (int k = 1; k <= 3; ++k) w(i, k) = xyz[3 * (i - 1) + (k - 1)];
  const ListView list{iz, izty, mx};
  auto r = [](int a) { return atprop.cov(a); };
  auto R = [](int a, int b) { return distmat.dist(a, b); };

  for (int e = 1; e <= n; ++e) {
    const int kind = list.kind(e);
    if (atoms_of_kind(kind) == 0) bad_kind(" bad izty in fischer ", kind);
    // This small value stays for an entry that touches an atom without a nucleus, so each of the n
    // entries has a constant when INTOCA reads f.
    f[e - 1] = sp(1.0e-5);
    if (!list.all_nuclear(e)) continue;
    const int a = list.atom(e, 1), b = list.atom(e, 2), c = list.atom(e, 3), d = list.atom(e, 4);
    switch (kind) {
      case 1:
        // At the sum of the covalent radii the exponent is 0 and the constant is 0.3601; a shorter
        // bond is stiffer.
        f[e - 1] = sp(0.3601) * std::exp(sp(-1.944) * (R(a, b) - r(a) - r(b)));
        break;
      case 2:
      case 5:
      case 6: {
        const double rab = r(b) + r(a), rcb = r(b) + r(c);
        f[e - 1] = sp(0.089) + sp(0.11) * std::pow(rab * rcb, sp(0.42)) *
                                   std::exp(sp(-0.44) * (R(a, b) + R(c, b) - rab - rcb));
        break;
      }
      case 3: {
        // Counts the bonds at both ends of b-c apart from b-c itself: 6 for ethane. An atom bonded
        // to both ends counts twice. With none the power is 0 and the constant falls to 0.0015.
        int nl = 0;
        for (int x = 1; x <= natom; ++x) {
          if (x == b || x == c) continue;
          if (ibond(b, x) == 1) ++nl;
          if (ibond(c, x) == 1) ++nl;
        }
        const double rbc = r(b) + r(c);
        f[e - 1] = sp(0.0015) + sp(14.0) * std::pow(static_cast<double>(nl), sp(0.57)) *
                                    std::exp(sp(-2.85) * (R(b, c) - r(b) - r(c))) /
                                    std::pow(rbc * R(b, c), sp(4.0));
        break;
      }
      case 4: {
        double cs = 0.0;
        GETCOSP(cs, a, b, c, d, w);
        // The fourth power of the cosine gives the full term when d lies in the plane of a, b and
        // c, and only 0.0025 when the bond a-d stands upright on it.
        f[e - 1] = sp(0.0025) + sp(0.0061) * std::pow((r(a) + r(c)) * (r(a) + r(b)), sp(0.8)) * pw4(cs) *
                                    std::exp(sp(-3.0) * (R(d, a) - r(a) - r(d)));
        break;
      }
    }
  }
  if (kwopts.ip(70) >= 3) print_constants(list, n, f);
}

// ---------------------------------------------------------------------------
// Schlegel

void SCHLEGEL(const std::int32_t* iz, const std::int32_t* izty, int mx, int n, double* f) {
  const ListView list{iz, izty, mx};
  // Basis names that begin with sto scale the constants below by 1.3; the x = 0 value and the 1e-5
  // entries are not scaled.
  const double s = atbasnm.basis.view().substr(0, 3) == "sto" ? sp(1.3) : 1.0;
  auto row = [](int a) { return schlegel_row(atomtab.iatno(a)); };

  for (int e = 1; e <= n; ++e) {
    const int kind = list.kind(e);
    if (atoms_of_kind(kind) == 0) bad_kind(" bad izty in schlegel ", kind);
    f[e - 1] = sp(1.0e-5);
    if (!list.all_nuclear(e)) continue;
    const int a = list.atom(e, 1), b = list.atom(e, 2), c = list.atom(e, 3), d = list.atom(e, 4);
    switch (kind) {
      case 1: {
        const double x = distmat.dist(a, b) - schlegel_b(row(a), row(b));
        // The test avoids a division by zero. For two carbons 2.9 bohr apart B is 0.9652, x is
        // 1.9348 and its cube 7.243, so the constant is 0.239 with s = 1.
        f[e - 1] = x == 0.0 ? 1.0 : sp(1.734) * s / (x * x * x);
        break;
      }
      case 2:
      case 5:
      case 6:
        // Only the end atoms are tested for hydrogen, not the central atom b.
        f[e - 1] = (atomtab.iatno(a) == 1 || atomtab.iatno(c) == 1) ? sp(0.16) * s : sp(0.25) * s;
        break;
      case 3:
        // The minimum is 0 for a central bond longer than the covalent sum, which leaves 0.0023. A
        // bond 0.1 shorter adds 0.007 and gives 0.0093, both with s = 1.
        f[e - 1] = sp(0.0023) * s -
                   sp(0.07) * s * std::min(0.0, distmat.dist(b, c) - atprop.cov(b) - atprop.cov(c));
        break;
      case 4: {
        const double ub[3] = {distmat.unitx(a, b), distmat.unity(a, b), distmat.unitz(a, b)};
        const double uc[3] = {distmat.unitx(a, c), distmat.unity(a, c), distmat.unitz(a, c)};
        const double ud[3] = {distmat.unitx(a, d), distmat.unity(a, d), distmat.unitz(a, d)};
        const double wx = ub[1] * uc[2] - ub[2] * uc[1];
        const double wy = ub[2] * uc[0] - ub[0] * uc[2];
        const double wz = ub[0] * uc[1] - ub[1] * uc[0];
        // The triple product of the unit vectors is 0 for a planar centre, which gives the full
        // 0.045 s, and 1 for three perpendicular bonds, which gives 0. The absolute value makes
        // the order of the atoms and the sign convention of the vectors irrelevant.
        f[e - 1] = sp(0.045) * s * pw4(1.0 - std::abs(wx * ud[0] + wy * ud[1] + wz * ud[2]));
        break;
      }
    }
  }
  if (kwopts.ip(70) >= 3) print_constants(list, n, f);
}

// ---------------------------------------------------------------------------
// Internal force constants to Cartesians

void INTOCA(double* h, int ld, const double* bmat, int ldb, int n, int& nat3, const double* f, double* t) {
  // The order is an output, taken from the atom count whatever the caller passed in.
  nat3 = 3 * molsize.natom;
  if (nat3 <= 0) return;
  // First half of the product: column i of t is row i of bmat times its constant, so t is the
  // transpose of bmat times diag(f), of size nat3 by n.
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= nat3; ++k)
      t[(k - 1) + static_cast<std::ptrdiff_t>(i - 1) * nat3] =
          f[i - 1] * bmat[(i - 1) + static_cast<std::ptrdiff_t>(k - 1) * ldb];
  // The factor 0.0 makes this overwrite h, so terms that are to be added must come later. An empty
  // list, n = 0, leaves h zero.
  SGEMM("n", "n", nat3, nat3, n, 1.0, t, nat3, bmat, std::max(1, ldb), 0.0, h, ld);
}
