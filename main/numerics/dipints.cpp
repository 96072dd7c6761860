// Overlap factors and dipole integrals over Cartesian Gaussian shells.
#include "main/numerics/dipints.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "main/blocks/all.hpp"
#include "main/blocks/limits.hpp"
#include "main/runtime/giveup.hpp"
#include "main/runtime/memory.hpp"
#include "main/win32/fio.hpp"

namespace {

// Builds the x, y and z dipole matrices over Cartesian Gaussian functions from one-dimensional
// overlap factors. DIPOLE supplies work arrays and the basis tables to DINTS, which walks the
// pairs of primitives and asks CVLPY for the factors along the three axes. CVLPY uses explicit
// polynomials for low powers and a recursion for higher ones. Both leave out the Gaussian
// prefactor, so DINTS applies it once per primitive pair. The constant is the highest power CVLPY
// accepts, and it also sizes the factor table.
constexpr int kMaxPower = 8;

// Closed forms of I(l1, l2) for l1 <= 5, l2 <= min(l1, 3), h = g/2: the sum
// over i + j even of C(l1,i) C(l2,j) pa^(l1-i) pb^(l2-j) (i+j-1)!! h^((i+j)/2).
double closed_form(int l1, int l2, double pa, double pb, double h) {
  // With l2 at most 3 the key is different for each pair: (2, 1) gives 9 and (3, 2) gives 14. For
  // (2, 1) the even terms are pa^2 pb from i = j = 0, 2 pa h from i = j = 1 and pb h from i = 2, j
  // = 0, which add up to case 9.
  switch (l1 * 4 + l2) {
    case 0: return 1.0;
    case 4: return pa;
    case 5: return pa * pb + h;
    case 8: return pa * pa + h;
    case 9: return pa * pa * pb + h * (2.0 * pa + pb);
    case 10: return pa * pa * pb * pb + h * (pa * pa + 4.0 * pa * pb + pb * pb) + 3.0 * h * h;
    case 12: return pa * pa * pa + h * (3.0 * pa);
    case 13: return pa * pa * pa * pb + h * (3.0 * pa * pa + 3.0 * pa * pb) + 3.0 * h * h;
    case 14:
      return pa * pa * pa * pb * pb + h * (pa * pa * pa + 6.0 * pa * pa * pb + 3.0 * pa * pb * pb) +
             h * h * (9.0 * pa + 6.0 * pb);
    case 15:
      return pa * pa * pa * pb * pb * pb +
             h * (3.0 * pa * pa * pa * pb + 9.0 * pa * pa * pb * pb + 3.0 * pa * pb * pb * pb) +
             h * h * (9.0 * pa * pa + 27.0 * pa * pb + 9.0 * pb * pb) + 15.0 * h * h * h;
    case 16: return pa * pa * pa * pa + h * (6.0 * pa * pa) + 3.0 * h * h;
    case 17:
      return pa * pa * pa * pa * pb + h * (4.0 * pa * pa * pa + 6.0 * pa * pa * pb) +
             h * h * (12.0 * pa + 3.0 * pb);
    case 18:
      return pa * pa * pa * pa * pb * pb +
             h * (pa * pa * pa * pa + 8.0 * pa * pa * pa * pb + 6.0 * pa * pa * pb * pb) +
             h * h * (18.0 * pa * pa + 24.0 * pa * pb + 3.0 * pb * pb) + 15.0 * h * h * h;
    case 19:
      return pa * pa * pa * pa * pb * pb * pb +
             h * (3.0 * pa * pa * pa * pa * pb + 12.0 * pa * pa * pa * pb * pb +
                  6.0 * pa * pa * pb * pb * pb) +
             h * h * (12.0 * pa * pa * pa + 54.0 * pa * pa * pb + 36.0 * pa * pb * pb + 3.0 * pb * pb * pb) +
             h * h * h * (60.0 * pa + 45.0 * pb);
    case 20: return pa * pa * pa * pa * pa + h * (10.0 * pa * pa * pa) + h * h * (15.0 * pa);
    case 21:
      return pa * pa * pa * pa * pa * pb + h * (5.0 * pa * pa * pa * pa + 10.0 * pa * pa * pa * pb) +
             h * h * (30.0 * pa * pa + 15.0 * pa * pb) + 15.0 * h * h * h;
    case 22:
      return pa * pa * pa * pa * pa * pb * pb +
             h * (pa * pa * pa * pa * pa + 10.0 * pa * pa * pa * pa * pb + 10.0 * pa * pa * pa * pb * pb) +
             h * h * (30.0 * pa * pa * pa + 60.0 * pa * pa * pb + 15.0 * pa * pb * pb) +
             h * h * h * (75.0 * pa + 30.0 * pb);
    case 23:
      return pa * pa * pa * pa * pa * pb * pb * pb +
             h * (3.0 * pa * pa * pa * pa * pa * pb + 15.0 * pa * pa * pa * pa * pb * pb +
                  10.0 * pa * pa * pa * pb * pb * pb) +
             h * h * (15.0 * pa * pa * pa * pa + 90.0 * pa * pa * pa * pb + 90.0 * pa * pa * pb * pb +
                      15.0 * pa * pb * pb * pb) +
             h * h * h * (150.0 * pa * pa + 225.0 * pa * pb + 45.0 * pb * pb) + 105.0 * h * h * h * h;
    default: return 0.0;  // not reached: the caller keeps to the ranges above
  }
}

// Obara-Saika recursion for the pairs beyond the closed forms.
double recursion(int l1, int l2, double pa, double pb, double h) {
  // Indices reach l1 and l2, both at most 8 after the check in CVLPY, so the table has room.
  double t[11][11];  // t[i][j] = I(i, j)
  t[0][0] = 1.0;
  if (l1 >= 1) t[1][0] = pa;
  // Fills the column for l2 = 0 first, because the loop below builds column j + 1 from columns j
  // and j - 1. The first step gives I(2, 0) = pa^2 + h, the same as case 8.
  for (int i = 1; i < l1; ++i) t[i + 1][0] = pa * t[i][0] + h * i * t[i - 1][0];
  for (int j = 0; j < l2; ++j) {
    for (int i = 0; i <= l1; ++i) {
      double v = pb * t[i][j];
      // Lowering the power on the first centre also contributes: I(1, 1) = pb pa + h, in agreement
      // with case 5. A whole column from 0 to l1 is kept because the next one needs the entry at i
      // - 1.
      if (i > 0) v += h * i * t[i - 1][j];
      if (j > 0) v += h * j * t[i][j - 1];
      t[i][j + 1] = v;
    }
  }
  return t[l1][l2];
}

}  // namespace

void CVLPY(int l1, int l2, double pa, double pb, double g, double& val) {
  // The factor is unchanged when powers and distances are exchanged together, so (1, 3) is
  // computed as (3, 1) with pa and pb swapped. Swapping the powers alone would give a wrong value.
  // Afterwards l1 is the larger power, and one test against the limit covers both.
  if (l2 > l1) {
    std::swap(l1, l2);
    std::swap(pa, pb);
  }
  if (l1 > kMaxPower) {
    GIVEUP();
    fio::lwrite(iout.iout, " Illegal call to cvlpy ", l1 + 1, l2 + 1);
    SPLAT();
  }
  // DINTS passes g = 1 / (alpha + beta), so h is 1 / (2 (alpha + beta)), the mean square width of
  // the product Gaussian along one axis.
  const double h = g / 2.0;
  if (l1 <= 5 && l2 <= 3) {
    val = closed_form(l1, l2, pa, pb, h);
  } else {
    val = recursion(l1, l2, pa, pb, h);
  }
}

void DINTS(int nfb, int mxat, int natom, int mxpr, const std::int32_t* nash,
           const std::int32_t* lash, const double* zash, const std::int32_t* nfsh,
           const double* rcoef, const double* xyz, double* dx, double* dy, double* dz) {
  const std::size_t ld = std::size_t(nfb > 0 ? nfb : 0);
  // Contributions are added up over primitive pairs, so the matrices must start from zero.
  for (std::size_t k = 0; k < ld * ld; ++k) {
    dx[k] = 0.0;
    dy[k] = 0.0;
    dz[k] = 0.0;
  }
  const double pi32 = mathcon.pi32;
  // Primitive tables keep mxpr places per atom, so primitive ip of atom ia is at (ia - 1) * mxpr +
  // ip - 1. The coordinates run the other way, with the atoms of one axis together at stride mxat.
  auto col = [mxpr](int ia) { return std::ptrdiff_t(ia - 1) * mxpr; };
  auto coord = [xyz, mxat](int ia, int c) { return xyz[std::ptrdiff_t(c - 1) * mxat + (ia - 1)]; };

  // One-dimensional factors I(i, j) per axis for the current primitive pair,
  // i = 0..la, j = 0..lb + 1; each comes from CVLPY.
  double s1d[3][kMaxPower + 1][kMaxPower + 2];

  for (int ia = 1; ia <= natom; ++ia) {
    const double ax = coord(ia, 1), ay = coord(ia, 2), az = coord(ia, 3);
    // ib runs over all atoms, not just up to ia, so both triangles are computed directly and no
    // mirroring step follows.
    for (int ib = 1; ib <= natom; ++ib) {
      const double bx = coord(ib, 1), by = coord(ib, 2), bz = coord(ib, 3);
      const double rx = ax - bx, ry = ay - by, rz = az - bz;
      const double r2 = rx * rx + ry * ry + rz * rz;
      for (int ip = 1; ip <= nash[ia - 1]; ++ip) {
        const std::ptrdiff_t pidx = col(ia) + (ip - 1);
        const double alpha = zash[pidx];
        const double cp = rcoef[pidx];
        // The table holds the power plus one, hence la = ta - 1; ta itself selects the component
        // lists in shtab.
        const int ta = lash[pidx];
        const int oa = nfsh[pidx];
        const int na = shtab.ncart(ta);
        const int la = ta - 1;
        for (int iq = 1; iq <= nash[ib - 1]; ++iq) {
          const std::ptrdiff_t qidx = col(ib) + (iq - 1);
          const double beta = zash[qidx];
          const double cq = rcoef[qidx];
          const int tb = lash[qidx];
          const int ob = nfsh[qidx];
          const int nb = shtab.ncart(tb);
          const int lb = tb - 1;

          // The product of two Gaussians is a Gaussian at the weighted centre. With alpha = 3 at 0
          // and beta = 1 at 4, g is 0.25 and px is 1, so the distances used below are pa = 1 and
          // pb = -3.
          const double g = 1.0 / (alpha + beta);
          const double px = (alpha * ax + beta * bx) * g;
          const double py = (alpha * ay + beta * by) * g;
          const double pz = (alpha * az + beta * bz) * g;
          // Common to all components of the pair: the prefactor, the damping with distance and
          // both contraction coefficients. For alpha = beta = 1 at distance 2 the exponent is -1 *
          // 0.5 * 4 = -2; on one centre it is 0.
          const double w = pi32 * std::pow(g, 1.5) * std::exp(-alpha * beta * g * r2) * cp * cq;

          const double pa[3] = {px - ax, py - ay, pz - az};
          const double pb[3] = {px - bx, py - by, pz - bz};
          // j goes one past lb because the dipole operator raises the power on the second centre.
          // CVLPY ends the run above power 8, so lb can be at most 7.
          for (int c = 0; c < 3; ++c)
            for (int i = 0; i <= la; ++i)
              for (int j = 0; j <= lb + 1; ++j) CVLPY(i, j, pa[c], pb[c], g, s1d[c][i][j]);

          for (int b = 1; b <= nb; ++b) {
            // The component tables also hold powers plus one; 1 is taken off to index the factors
            // from 0.
            const int lbx = shtab.lx(b, tb) - 1, lby = shtab.ly(b, tb) - 1, lbz = shtab.lz(b, tb) - 1;
            const double wb = w * shtab.rmfac(b, tb);
            const std::size_t cidx = std::size_t(ob + b - 1) * ld;
            for (int a = 1; a <= na; ++a) {
              const int lax = shtab.lx(a, ta) - 1, lay = shtab.ly(a, ta) - 1, laz = shtab.lz(a, ta) - 1;
              const double v = wb * shtab.rmfac(a, ta);
              const double sx = s1d[0][lax][lbx], sx1 = s1d[0][lax][lbx + 1];
              const double sy = s1d[1][lay][lby], sy1 = s1d[1][lay][lby + 1];
              const double sz = s1d[2][laz][lbz], sz1 = s1d[2][laz][lbz + 1];
              // oa and ob count the functions ahead of each shell, so this is row oa + a and
              // column ob + b, counted from 1. Primitives sharing an offset add into the same
              // elements, which forms the contraction.
              const std::size_t e = cidx + std::size_t(oa + a - 1);
              // Writing x as (x - bx) + bx turns the moment into the factor with one more power on
              // b plus bx times the plain overlap. The other two axes enter as plain overlaps. The
              // moments therefore refer to the coordinate origin.
              dx[e] += (sx1 + bx * sx) * sy * sz * v;
              dy[e] += sx * (sy1 + by * sy) * sz * v;
              dz[e] += sx * sy * (sz1 + bz * sz) * v;
            }
          }
        }
      }
    }
  }
}

void DIPOLE() {
  const int nfb = basdim.nfb;
  // Widened before multiplying, so a large basis does not overflow the element count.
  const std::int64_t n2 = std::int64_t(nfb) * nfb;
  int ix = 0, iy = 0, iz = 0;
  FMALLOC("dintxdin", 2, n2, ix);
  FMALLOC("dintydin", 2, n2, iy);
  FMALLOC("dintzdin", 2, n2, iz);
  // plimit::npa and plimit::nsh are passed as the strides of the coordinate and primitive tables,
  // while natom gives the atoms in use. Passing natom as a stride would read the wrong
  // coordinates.
  DINTS(nfb, plimit::npa, molsize.natom, plimit::nsh, atbas.nash.data(), atprim.lash.data(), atprim.zash.data(),
        atprim.nfsh.data(), basfix.rcoef.data(), atomtab.xyz.data(), wkarr.real(ix), wkarr.real(iy),
        wkarr.real(iz));
  FFREE(iz);
  FFREE(iy);
  FFREE(ix);
}
