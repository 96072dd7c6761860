// The matrices that carry the pure d, f and g functions of a shell into
// themselves under each operation, and the norms of the Cartesian and pure
// functions of these shells.
//
// Monomial order: d xx yy zz xy xz yz; f xxx yyy zzz xxy xxz xyy yyz xzz
// yzz xyz; g xxxx yyyy zzzz xxxy xxxz xyyy yyyz xzzz yzzz xxyy xxzz yyzz
// xxyz xyyz xyzz. Each coefficient table has one row per function (the
// pure ones first, then the lower-momentum functions of the Cartesian
// shell) over the monomials, unnormalized.
#include <cstddef>

#include "pointgroup/pg.hpp"

namespace pg {
namespace {

// Square roots of fractions, each the double nearest to the exact value.
constexpr double r1_2 = 0.7071067811865476;     // sqrt(1/2)
constexpr double r1_3 = 0.5773502691896257;     // sqrt(1/3)
constexpr double r1_6 = 0.408248290463863;      // sqrt(1/6)
constexpr double r2_3 = 0.816496580927726;      // sqrt(2/3)
constexpr double r3_4 = 0.8660254037844386;     // sqrt(3/4)
constexpr double r2_11 = 0.4264014327112209;    // sqrt(2/11)
constexpr double r9_22 = 0.6396021490668313;    // sqrt(9/22)
constexpr double r1_222 = 0.06711560552140243;  // sqrt(1/222)
constexpr double r2_111 = 0.13423121104280486;  // sqrt(2/111)
constexpr double r24_37 = 0.8053872662568292;   // sqrt(24/37)
constexpr double r6_37 = 0.4026936331284146;    // sqrt(6/37)
constexpr double r1_74 = 0.11624763874381928;   // sqrt(1/74)
constexpr double r18_37 = 0.6974858324629157;   // sqrt(18/37)
constexpr double r1_30 = 0.18257418583505536;   // sqrt(1/30)
constexpr double r3_10 = 0.5477225575051661;    // sqrt(3/10)
constexpr double r1_38 = 0.16222142113076254;   // sqrt(1/38)
constexpr double r18_19 = 0.9733285267845753;   // sqrt(18/19)
constexpr double r1_12 = 0.28867513459481287;   // sqrt(1/12)
constexpr double r1_15 = 0.25819888974716115;   // sqrt(1/15)
constexpr double r4_15 = 0.5163977794943222;    // sqrt(4/15)
constexpr double r15_8 = 1.3693063937629153;    // sqrt(15/8)
constexpr double r105_16 = 2.5617376914898995;  // sqrt(105/16)

constexpr double kD[6][6] = {
    {-r1_6, -r1_6, r2_3, 0, 0, 0},  // 2zz - xx - yy
    {0, 0, 0, 0, 1, 0},             // xz
    {0, 0, 0, 0, 0, 1},             // yz
    {r1_2, -r1_2, 0, 0, 0, 0},      // xx - yy
    {0, 0, 0, 1, 0, 0},             // xy
    {r1_3, r1_3, r1_3, 0, 0, 0},    // r2
};

constexpr double kF[10][10] = {
    // xxx yyy zzz xxy xxz xyy yyz xzz yzz xyz
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, r1_2, 0, -r1_2, 0, 0},
    {0, 0, 0, r1_2, 0, 0, 0, 0, -r1_2, 0},
    {0, 0, 0, 0, r1_2, 0, -r1_2, 0, 0, 0},
    {r2_11, 0, 0, 0, 0, -r9_22, 0, -r9_22, 0, 0},
    {0, r2_11, 0, -r9_22, 0, 0, 0, 0, -r9_22, 0},
    {0, 0, r2_11, 0, -r9_22, 0, -r9_22, 0, 0, 0},
    {r1_3, 0, 0, 0, 0, r1_3, 0, r1_3, 0, 0},  // x r2
    {0, r1_3, 0, r1_3, 0, 0, 0, 0, r1_3, 0},  // y r2
    {0, 0, r1_3, 0, r1_3, 0, r1_3, 0, 0, 0},  // z r2
};

constexpr double kG[15][15] = {
    // xxxx yyyy zzzz xxxy xxxz xyyy yyyz xzzz yzzz xxyy xxzz yyzz xxyz xyyz xyzz
    {0, 0, 0, 0, r1_2, 0, 0, -r1_2, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, r1_2, 0, -r1_2, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, -r1_2, 0, r1_2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-r1_222, -r1_222, r2_111, 0, 0, 0, 0, 0, 0, r24_37, -r6_37, -r6_37, 0, 0, 0},
    {-r1_74, r1_74, 0, 0, 0, 0, 0, 0, 0, 0, r18_37, -r18_37, 0, 0, 0},
    {r1_30, r1_30, r1_30, 0, 0, 0, 0, 0, 0, -r3_10, -r3_10, -r3_10, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, -r1_38, 0, -r1_38, 0, 0, 0, r18_19, 0, 0},
    {0, 0, 0, 0, -r1_38, 0, 0, -r1_38, 0, 0, 0, 0, 0, r18_19, 0},
    {0, 0, 0, -r1_38, 0, -r1_38, 0, 0, 0, 0, 0, 0, 0, 0, r18_19},
    // r2 times the five d functions, then r4
    {-r1_12, -r1_12, r1_3, 0, 0, 0, 0, 0, 0, -r1_3, r1_12, r1_12, 0, 0, 0},
    {0.5, -0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0.5, -0.5, 0, 0, 0},
    {0, 0, 0, r1_3, 0, r1_3, 0, 0, 0, 0, 0, 0, 0, 0, r1_3},
    {0, 0, 0, 0, r1_3, 0, 0, r1_3, 0, 0, 0, 0, 0, r1_3, 0},
    {0, 0, 0, 0, 0, 0, r1_3, 0, r1_3, 0, 0, 0, r1_3, 0, 0},
    {r1_15, r1_15, r1_15, 0, 0, 0, 0, 0, 0, r4_15, r4_15, r4_15, 0, 0, 0},
};

// Exponents of x, y, z of each monomial.
constexpr int kExpP[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr int kExpD[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
constexpr int kExpF[10][3] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {2, 1, 0}, {2, 0, 1},
                              {1, 2, 0}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}, {1, 1, 1}};
constexpr int kExpG[15][3] = {{4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {3, 1, 0}, {3, 0, 1},
                              {1, 3, 0}, {0, 3, 1}, {1, 0, 3}, {0, 1, 3}, {2, 2, 0},
                              {2, 0, 2}, {0, 2, 2}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}};

// Each monomial as one coordinate times a monomial of the shell below:
// {coordinate, lower monomial}.
constexpr int kStepD[6][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 0}, {2, 0}, {2, 1}};
constexpr int kStepF[10][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 0}, {2, 0},
                               {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 3}};
constexpr int kStepG[15][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2},
                               {1, 2}, {1, 3}, {2, 4}, {2, 6}, {2, 3}, {2, 5}, {1, 7}};

int find_monomial(const int (*exps)[3], int n, int a, int b, int c) {
  for (int i = 0; i < n; ++i)
    if (exps[i][0] == a && exps[i][1] == b && exps[i][2] == c) return i;
  return -1;
}

// One shell's transformation from the one below (lower: nl x nl, element
// k + nl*n); coordinate c of the transformed point has the coefficient
// mat[c + 3e] on axis e.
void raise(const Mat3& mat, const double* lower, int nl, const int (*lexp)[3], double* upper,
           int nu, const int (*uexp)[3], const int (*step)[2]) {
  for (int i = 0; i < nu * nu; ++i) upper[i] = 0.0;
  for (int k = 0; k < nu; ++k) {
    const int c = step[k][0], lk = step[k][1];
    for (int e = 0; e < 3; ++e) {
      const double w = mat[c + 3 * e];
      if (w == 0.0) continue;
      for (int n = 0; n < nl; ++n) {
        const double v = lower[lk + nl * n];
        if (v == 0.0) continue;
        int ex[3] = {lexp[n][0], lexp[n][1], lexp[n][2]};
        ++ex[e];
        const int m = find_monomial(uexp, nu, ex[0], ex[1], ex[2]);
        upper[k + nu * m] += w * v;
      }
    }
  }
}

// out(a, b) = sum over k, n of K[a][k] T[k][n] K[b][n], element a + p*b.
template <int N>
void pure(const double (&K)[N][N], int p, const double* t, double* outm) {
  for (int a = 0; a < p; ++a) {
    double v[N];
    for (int n = 0; n < N; ++n) {
      double s = 0.0;
      for (int k = 0; k < N; ++k) s += K[a][k] * t[k + N * n];
      v[n] = s;
    }
    for (int b = 0; b < p; ++b) {
      double s = 0.0;
      for (int n = 0; n < N; ++n) s += K[b][n] * v[n];
      outm[a + p * b] = s;
    }
  }
}

// Gaussian moments of x^n and the norms of x^a.
double moment(int n) {
  static constexpr double kM[5] = {1.0, 0.5, 0.75, 1.875, 6.5625};
  return n % 2 ? 0.0 : kM[n / 2];
}
constexpr double kS[5] = {1.0, r1_2, r3_4, r15_8, r105_16};

template <int N>
void norms(const int (*exps)[3], double (&cart)[N]) {
  for (int k = 0; k < N; ++k) cart[k] = kS[exps[k][0]] * kS[exps[k][1]] * kS[exps[k][2]];
}

template <int N>
void pure_norms(const int (*exps)[3], const double (&K)[N][N], const double (&cart)[N],
                double (&ovl)[N][N], double (&scaled)[N][N], double (&pnorm)[N]) {
  for (int k = 0; k < N; ++k)
    for (int n = 0; n < N; ++n)
      ovl[k][n] = moment(exps[k][0] + exps[n][0]) * moment(exps[k][1] + exps[n][1]) *
                  moment(exps[k][2] + exps[n][2]) / cart[k] / cart[n];
  for (int r = 0; r < N; ++r)
    for (int k = 0; k < N; ++k) scaled[r][k] = K[r][k] * cart[k];
  for (int r = 0; r < N; ++r) {
    double s = 0.0;
    for (int k = 0; k < N; ++k)
      for (int n = 0; n < N; ++n) s += scaled[r][k] * ovl[k][n] * scaled[r][n];
    pnorm[r] = s;
  }
}

}  // namespace

int makeorbitalmatrix(int lamx) {
  if (lamx < 2) return 1;
  if (lamx > 4) return -1;
  for (int g = 0; g < nops; ++g) {
    symop& op = oplist[g];
    if (newvector(op.dmat, 25) != 1) return -1;
    if (lamx >= 3) {
      if (newvector(op.fmat, 49) != 1) return -1;
    } else {
      pvec<double>().swap(op.fmat);
    }
    if (lamx == 4) {
      if (newvector(op.gmat, 81) != 1) return -1;
    } else {
      pvec<double>().swap(op.gmat);
    }
    makepurematrix(op.mat, op.dmat.data(), op.fmat.empty() ? nullptr : op.fmat.data(),
                   op.gmat.empty() ? nullptr : op.gmat.data());
  }
  makecartnorm();
  makepurenorm();
  return 1;
}

void makepurematrix(const Mat3& mat, double* dmat, double* fmat, double* gmat) {
  // Each Cartesian matrix is built from the one below it; the higher ones
  // only when a matrix of theirs is asked for.
  double t2[36], t3[100], t4[225];
  raise(mat, mat.data(), 3, kExpP, t2, 6, kExpD, kStepD);
  if (fmat || gmat) raise(mat, t2, 6, kExpD, t3, 10, kExpF, kStepF);
  if (gmat) raise(mat, t3, 10, kExpF, t4, 15, kExpG, kStepG);
  if (dmat) pure(kD, 5, t2, dmat);
  if (fmat) pure(kF, 7, t3, fmat);
  if (gmat) pure(kG, 9, t4, gmat);
}

// T[k][n] (element k + dim*n): the coefficient of monomial n in monomial k
// taken at the point mat-transposed times (x, y, z).
void makecartmatrix(const Mat3& mat, double* t2, double* t3, double* t4) {
  raise(mat, mat.data(), 3, kExpP, t2, 6, kExpD, kStepD);
  raise(mat, t2, 6, kExpD, t3, 10, kExpF, kStepF);
  raise(mat, t3, 10, kExpF, t4, 15, kExpG, kStepG);
}

void makecartnorm() {
  norms(kExpD, cartnorm2);
  norms(kExpF, cartnorm3);
  norms(kExpG, cartnorm4);
}

void makepurenorm() {
  pure_norms(kExpD, kD, cartnorm2, cartovl2, scaled2, purenorm2);
  pure_norms(kExpF, kF, cartnorm3, cartovl3, scaled3, purenorm3);
  pure_norms(kExpG, kG, cartnorm4, cartovl4, scaled4, purenorm4);
}

}  // namespace pg
