// Geometry values and fragments.
#include "main/numerics/geomval.hpp"

#include <cmath>
#include <cstddef>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/numerics/diablk.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kMaxAtoms = plimit::npa;  // leading dimension of the coordinate and bond tables

struct Vec3 {
  double x, y, z;
};
inline Vec3 pos(int i) { return {atomtab.xyz(i, 1), atomtab.xyz(i, 2), atomtab.xyz(i, 3)}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Rounding can carry a cosine slightly past 1 or -1, where acos would return a value that is not a
// number.
inline double clamp1(double x) { return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x); }

// Angle opposite c in the triangle with sides a, b, c (law of cosines).
double angle_from_sides(double a, double b, double c) {
  // The law of cosines divides by both arms, so a zero arm is answered before the division. With a
  // = b = 1 and c * c = 2 the cosine is 0 and the angle pi/2.
  if (a == 0.0 || b == 0.0) return 0.0;
  return std::acos(clamp1((a * a + b * b - c * c) / (2.0 * a * b)));
}

}  // namespace

void BONDL(int i, int j, double& r) {
  if (i == j) {
    r = 0.0;
    return;
  }
  const Vec3 d = sub(pos(i), pos(j));
  r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void THVAL(int i, int j, int k, double& theta) {
  double a = 0.0, b = 0.0, c = 0.0;
  // The two sides that meet at i go first and the side facing it last; TH2VAL uses the same order
  // with j as the vertex.
  BONDL(i, j, a);
  BONDL(i, k, b);
  BONDL(j, k, c);
  theta = angle_from_sides(a, b, c);
}

void TH2VAL(int i, int j, int k, int l, double& theta, int& isgn) {
  double a = 0.0, b = 0.0, c = 0.0;
  BONDL(j, i, a);
  BONDL(j, l, b);
  BONDL(i, l, c);
  theta = angle_from_sides(a, b, c);
  const Vec3 rj = pos(j);
  // This triple product changes sign when k and l are exchanged, so the order of the arguments
  // matters. Four atoms in one plane give 0, which counts as +1.
  const double d = dot(sub(pos(i), rj), cross(sub(rj, pos(k)), sub(rj, pos(l))));
  isgn = d < 0.0 ? -1 : 1;
}

void FINPHI(int i, int j, int k, int l, double& phi, int& iflag) {
  const Vec3 rj = pos(j), rk = pos(k);
  const Vec3 a = sub(pos(i), rj);
  const Vec3 b = sub(rk, rj);
  const Vec3 c = sub(rk, pos(l));
  // u and v are normals to the planes i-j-k and j-k-l. Because c runs from l to k, they point
  // opposite ways for a cis chain: p is then pi and phi = pi - p = 0. For a trans chain p = 0 and
  // phi = pi.
  const Vec3 u = cross(a, b);
  const Vec3 v = cross(c, b);
  const double uu = dot(u, u), vv = dot(v, v);
  // The limit applies to the squared cross products, so a plane counts as undefined once its
  // normal is shorter than 1e-3; short bonds reach that sooner than long ones. Returning here also
  // keeps uu * vv from being a zero divisor below.
  const double tiny = sp(1.0e-6);
  iflag = 0;
  if (uu < tiny) iflag += 1;
  if (vv < tiny) iflag += 2;
  if (iflag != 0) {
    phi = 0.0;
    return;
  }
  double p = std::acos(clamp1(dot(u, v) / std::sqrt(uu * vv)));
  // acos gives 0 to pi only, so the side to which the chain turns comes from this triple product.
  // With p = -pi/2, phi becomes 3 pi/2 and is folded to -pi/2.
  if (dot(b, cross(v, u)) < 0.0) p = -p;
  phi = mathcon.pi - p;
  if (phi > mathcon.pi) phi -= mathcon.twopi;
  if (phi < -mathcon.pi) phi += mathcon.twopi;
}

void GETCOM(double& xc, double& yc, double& zc, const double* xyz) {
  double sm = 0.0, sx = 0.0, sy = 0.0, sz = 0.0;
  for (int i = 1; i <= molsize.natom; ++i) {
    if (atomtab.iatnuc(i) == 0) continue;
    const double m = atprop.atmass(i);
    sm += m;
    sx += m * xyz[i - 1];
    // The columns of xyz are kMaxAtoms apart, not natom, so an array packed to the number of atoms
    // would be read at the wrong places.
    sy += m * xyz[kMaxAtoms + i - 1];
    sz += m * xyz[2 * kMaxAtoms + i - 1];
  }
  if (sm == 0.0) {
    xc = yc = zc = 0.0;
    return;
  }
  xc = sx / sm;
  yc = sy / sm;
  zc = sz / sm;
}

void INERT(double& tmass, double* pmom) {
  tmass = 0.0;
  for (int i = 1; i <= molsize.natom; ++i)
    if (atomtab.iatnuc(i) > 0) tmass += atprop.atmass(i);
  double xc = 0.0, yc = 0.0, zc = 0.0;
  // The centre must be known before the tensor is summed, as the moments are taken relative to it.
  GETCOM(xc, yc, zc, atomtab.xyz.data());
  double t[9] = {};  // column-major 3 x 3
  for (int i = 1; i <= molsize.natom; ++i) {
    if (atomtab.iatnuc(i) == 0) continue;
    const double m = atprop.atmass(i);
    const double x = atomtab.xyz(i, 1) - xc, y = atomtab.xyz(i, 2) - yc, z = atomtab.xyz(i, 3) - zc;
    // Only the diagonal and the elements (2,1), (3,1) and (3,2) are summed; the other triangle is
    // copied from them after the loop.
    t[0] += m * (y * y + z * z);
    t[4] += m * (x * x + z * z);
    t[8] += m * (x * x + y * y);
    t[1] -= m * x * y;
    t[2] -= m * x * z;
    t[5] -= m * y * z;
  }
  t[3] = t[1];
  t[6] = t[2];
  t[7] = t[5];
  const std::int32_t labels[3] = {1, 1, 1};
  ZDIABLK(0, 0, 3, t, 3, pmom, labels);
}

void FRAG(int& nfrag, std::int32_t* ifrag, const std::int32_t* ibond) {
  const int natom = molsize.natom;
  auto bond = [ibond](int j, int k) { return ibond[std::ptrdiff_t(k - 1) * kMaxAtoms + (j - 1)]; };
  // In ifrag, 0 marks an atom still to be placed and -1 one that takes no part; unplaced counts
  // the zeros, so each change from 0 must lower it.
  int unplaced = 0;
  for (int i = 1; i <= natom; ++i) {
    if (atomtab.iatnuc(i) == 0) {
      ifrag[i - 1] = -1;
    } else {
      ifrag[i - 1] = 0;
      ++unplaced;
    }
  }
  nfrag = 1;
  // The seed is the lowest atom still at 0, and this is what numbers the fragments by their lowest
  // atom.
  auto start_fragment = [&](int f) {
    for (int i = 1; i <= natom; ++i) {
      if (ifrag[i - 1] == 0) {
        ifrag[i - 1] = f;
        --unplaced;
        return;
      }
    }
  };
  if (unplaced > 0) start_fragment(1);
  while (unplaced > 0) {
    bool placed = false;
    // An atom placed at a higher index than j spreads its number later in the same sweep, a lower
    // one waits for the next. With bonds 1-4, 4-2 and 2-3, the first sweep places 4 and 2, the
    // second 3.
    for (int j = 1; j <= natom; ++j) {
      const int fj = ifrag[j - 1];
      if (fj <= 0) continue;
      for (int k = 1; k <= natom; ++k) {
        // Only element (j, k) is tested, from the placed atom to the free one, so the table should
        // hold each bond both ways.
        if (ifrag[k - 1] == 0 && bond(j, k) == 1) {
          ifrag[k - 1] = fj;
          --unplaced;
          placed = true;
        }
      }
    }
    // A new number is given out only after a sweep that placed nothing, when the present fragment
    // is complete; starting sooner could split it. Every pass places at least one atom, so the
    // loop ends.
    if (!placed && unplaced > 0) {
      ++nfrag;
      start_fragment(nfrag);
    }
  }
}

void ISHETERO(int iz1, int iz2, int& ihet) {
  ihet = 0;
  if (iz1 != iz2) ihet = 1;
  if ((iz1 == 6 && iz2 == 1) || (iz1 == 1 && iz2 == 6)) ihet = 0;
}

void GMPHETERO(int iz1, int iz2, int nbond, int& ihet) {
  // Later tests override earlier ones. Carbon-carbon of order 1 drops to 0 at the first test; of
  // order 2 it stays 1 unless igvball is 4.
  ihet = 1;
  if (nbond < 2 && iz1 == 6) ihet = iz2 != 6 ? 1 : 0;
  if (iz2 == 6 && methflg.igvball == 4 && iz1 == 6) ihet = 0;
  if (iz1 == 6 && iz2 == 1) ihet = 0;
  if (iz1 == 1 && iz2 == 6) ihet = 0;
}

void GVBORBS(double* c) {
  const std::ptrdiff_t nfb = basdim.nfb;
  for (int k = 1; k <= paircnt.npair; ++k) {
    const double c1 = gvbci.cipr(k, 1), c2 = gvbci.cipr(k, 2);
    // The two GVB orbitals exist for c1 > 0 >= c2; other coefficients would
    // give square roots of negative numbers or a division by zero.
    if (!(c1 > 0.0 && c2 <= 0.0)) {
      fio::lwrite(iout.iout, " Warning: GVB pair", k, " has CI coefficients", c1, c2,
                  " : its natural orbitals are kept");
      continue;
    }
    const double g = 0.5 * (c1 + c2) / (c1 - c2);
    // Here h * h = c1 / (c1 - c2) and s * s = -c2 / (c1 - c2), which add up to 1, so orthonormal
    // natural orbitals give normalized results with overlap 2g. For c1 = 0.9 and c2 = -0.1 the
    // squares are 0.9 and 0.1 and the overlap is 0.8.
    const double h = std::sqrt(g + 0.5);
    const double s = std::sqrt(0.5 - g);
    double* ci = c + (gvbci.iorbpr(k, 1) - 1) * nfb;
    double* cj = c + (gvbci.iorbpr(k, 2) - 1) * nfb;
    for (std::ptrdiff_t r = 0; r < nfb; ++r) {
      // Both old values are saved first because the two columns are overwritten in place.
      const double a = ci[r], b = cj[r];
      ci[r] = h * a + s * b;
      cj[r] = h * a - s * b;
    }
  }
}
