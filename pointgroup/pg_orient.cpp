// The geometry steps between the operation searches: alignment of the
// molecule with its symmetry elements, the Mulliken orientation, the return
// to the input's handedness (and, when asked, to its axes), exact operation
// matrices, the two symmetrizations of the centres; the small symmetric
// eigen-solver of the orientation step and the shell-to-Gaussian table.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "pointgroup/pg.hpp"

namespace pg {
namespace {

using Row = std::array<double, 3>;

constexpr double kSnap = 1e-6;  // axis components snapped to 0, 1, -1
constexpr double kOnAxis = 0.001;

// Whether an operation's name (the classes' naming) is want.
bool named(const symop& op, const char* want) {
  Name32 text{};
  opname(text, op.kind, op.order, op.power);
  return name_of(text) == want;
}

double snap1(double c) {
  if (std::fabs(c) < kSnap) return 0.0;
  if (std::fabs(c - 1.0) < kSnap) return 1.0;
  if (std::fabs(c + 1.0) < kSnap) return -1.0;
  return c;
}
void snap(Row& v) {
  for (double& c : v) c = snap1(c);
}
double dot(const Row& a, const Row& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Row cross(const Row& a, const Row& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
void normalize(Row& v) {
  double r = std::sqrt(dot(v, v));
  if (r > 0)
    for (double& c : v) c /= r;
}
double abssum(const Row& v) { return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]); }
double det3(const Row& a, const Row& b, const Row& c) { return dot(a, cross(b, c)); }

pvec<double>& coord(Coords& c, int axis) { return axis == 0 ? c.x : axis == 1 ? c.y : c.z; }

void exchange(int a, int b) { std::swap(coord(cxyz, a), coord(cxyz, b)); }

void print_centres(const char* title) {
  con("%s", title);
  for (int i = 0; i < ncenter; ++i)
    con("\t %d %20.16f %20.16f %20.16f \n", i + 1, cxyz.x[i], cxyz.y[i], cxyz.z[i]);
}

int fail_align() {
  out("Fatal error in align_geo \n");
  return -1;
}

// Counts and sums of the Mulliken rules over all centres.
struct Census {
  int n[3] = {0, 0, 0};     // centres on the x, y, z axis
  int d45 = 0, d67 = 0;     // centres on the diagonal x = y, x = tan(22.5 deg) y of the xy plane
  double s[3] = {0, 0, 0};  // sums of squares
  double c[3] = {0, 0, 0};  // closeness to each axis
};

Census census() {
  Census t;
  for (int i = 0; i < ncenter; ++i) {
    const double p[3] = {cxyz.x[i], cxyz.y[i], cxyz.z[i]};
    for (int a = 0; a < 3; ++a) {
      const double u = p[(a + 1) % 3], v = p[(a + 2) % 3];
      if (std::fabs(u) < kOnAxis && std::fabs(v) < kOnAxis) ++t.n[a];
      t.s[a] += p[a] * p[a];
      t.c[a] += 1.0 / (u * u + v * v + 0.001);
    }
    if (std::fabs(p[0] - p[1]) < kOnAxis && std::fabs(p[2]) < kOnAxis) ++t.d45;
    if (std::fabs(p[0] - 0.41421356237309515 * p[1]) < kOnAxis && std::fabs(p[2]) < kOnAxis)
      ++t.d67;
  }
  return t;
}

bool one_of(std::string_view g, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (g == n) return true;
  return false;
}

// The 3 x 3 helpers of keep_orientation: eigenvectors (columns) of the
// weighted second moments of one set of coordinates, eigenvalues ascending.
int moment_axes(const Coords& c, ptable<double>& e) {
  if (newmat(e, 3, 3) != 1) return -1;
  for (int k = 0; k < ncenter; ++k) {
    const double w = 0.01 * (std::sqrt(double(k + 1)) + 1.0);
    const double p[3] = {c.x[k], c.y[k], c.z[k]};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) e[i][j] += w * p[i] * p[j];
  }
  double d[3], off[3];
  TRED2(e.rowp.data(), 3, d, off);
  TQLI(d, off, 3, e.rowp.data());  // a failure is reported; the vectors are used as they are
  eigsort(d, e.rowp.data(), 3);
  return 1;
}

double det_table(const ptable<double>& m) {
  return det3({m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]},
              {m[2][0], m[2][1], m[2][2]});
}

double pythag(double a, double b) {
  const double aa = std::fabs(a), ab = std::fabs(b);
  if (aa > ab) return aa * std::sqrt(1.0 + (ab / aa) * (ab / aa));
  return ab == 0.0 ? 0.0 : ab * std::sqrt(1.0 + (aa / ab) * (aa / ab));
}

}  // namespace

// ---------------------------------------------------------------------------

int align_geo(const Name16& name, int& mode) {
  mode = 0;
  const std::string_view g = name_of(name);
  if (g == "C1" || g == "Ci") return 1;

  struct Ref {
    Row v;
    double phi;
  };
  pvec<Ref> list;
  if (newvector(list, std::size_t(nops) + 1) != 1) return fail_align();
  int nref = 0;
  auto take = [&](const symop& op) {
    const double st = std::sin(op.theta);
    list[nref++] = {{st * std::cos(op.phi), st * std::sin(op.phi), std::cos(op.theta)}, op.phi};
  };
  int want = -1;  // the exact count a group needs, -1 for any
  if (g == "Cs") {
    mode = 4;
    if (nops > 1) take(oplist[1]);
  } else if (one_of(g, {"T", "Th", "Td"})) {
    mode = 1;
    want = 3;
    for (int i = 0; i < nops; ++i)
      if (named(oplist[i], "C2")) take(oplist[i]);
  } else if (one_of(g, {"O", "Oh"})) {
    mode = 2;
    want = 6;
    for (int i = 0; i < nops; ++i)
      if (named(oplist[i], "C4") || named(oplist[i], "C4^3")) take(oplist[i]);
  } else if (one_of(g, {"I", "Ih"})) {
    mode = 3;
    want = 15;
    for (int i = 0; i < nops; ++i)
      if (named(oplist[i], "C2")) take(oplist[i]);
  } else {
    mode = 4;
    int top = 0;
    for (int i = 0; i < nops; ++i)
      if (oplist[i].order > top) top = oplist[i].order;
    if (top <= 1) return fail_align();
    if (top > 2)
      for (int i = 0; i < nops; ++i)
        if (oplist[i].order == top) take(oplist[i]);
    for (int i = 0; i < nops; ++i)
      if (named(oplist[i], "C2")) take(oplist[i]);
    for (int i = 0; i < nops; ++i)
      if (named(oplist[i], "sigma")) take(oplist[i]);
  }
  if (want >= 0 && nref != want) return fail_align();

  // The cubic and icosahedral groups start from the axis closest to a
  // Cartesian axis.
  if (mode == 2 || mode == 3)
    for (int i = 0; i < nref; ++i)
      for (int j = i + 1; j < nref; ++j)
        if (abssum(list[j].v) < abssum(list[i].v)) std::swap(list[i], list[j]);

  if (nref == 0) return fail_align();
  Row f1 = list[0].v;
  normalize(f1);
  snap(f1);

  Row f2{};
  double best = 100.0;
  bool found = false;
  for (int i = 1; i < nref; ++i) {
    if (std::fabs(dot(f1, list[i].v)) >= kSnap) continue;
    const double sum = abssum(list[i].v);
    if (sum < best) {
      best = sum;
      f2 = list[i].v;
      found = true;
    }
  }
  if (!found) {
    if (std::fabs(f1[0]) < kSnap && std::fabs(f1[1]) < kSnap)
      f2 = {1.0, 0.0, 0.0};
    else
      f2 = {-std::sin(list[0].phi), std::cos(list[0].phi), 0.0};
  }
  const double proj = dot(f1, f2);
  for (int a = 0; a < 3; ++a) f2[a] -= proj * f1[a];
  normalize(f2);
  snap(f1);
  snap(f2);
  Row f3 = cross(f1, f2);
  snap(f3);

  Row r[3];
  if (mode == 4) {
    r[0] = f3;
    r[1] = f2;
    r[2] = f1;
    if (std::fabs(r[0][0]) < std::fabs(r[1][0])) std::swap(r[0], r[1]);
  } else {
    r[0] = f1;
    r[1] = f2;
    r[2] = f3;
    auto ax = [&](int i) { return std::fabs(r[i][0]); };
    if (ax(1) > ax(0) && ax(1) > ax(2)) std::swap(r[0], r[1]);
    if (ax(2) > ax(0) && ax(2) > ax(1)) std::swap(r[0], r[2]);
    if (std::fabs(r[1][1]) < std::fabs(r[2][1])) std::swap(r[1], r[2]);
  }
  if (det3(r[0], r[1], r[2]) < 0)
    for (double& c : r[0]) c = -c;
  for (int i = 0; i < 3; ++i)
    if (r[i][i] < 0)
      for (double& c : r[i]) c = -c;
  normalize(r[0]);
  const double p01 = dot(r[0], r[1]);
  for (int a = 0; a < 3; ++a) r[1][a] -= p01 * r[0][a];
  normalize(r[1]);
  r[2] = cross(r[0], r[1]);

  for (int i = 0; i < ncenter; ++i) {
    const Row p = {cxyz.x[i], cxyz.y[i], cxyz.z[i]};
    cxyz.x[i] = dot(r[0], p);
    cxyz.y[i] = dot(r[1], p);
    cxyz.z[i] = dot(r[2], p);
  }
  if (mode == 4) orient_mulliken(name);
  return 1;
}

int orient_mulliken(const Name16& name) {
  const std::string_view g = name_of(name);
  const bool d2h = g == "D2h";
  const bool planar = g == "C2v" || d2h || g == "Cs";
  const bool odd_axial = one_of(g, {"D3h", "D5h", "D6h", "D7h", "C3v", "C5v", "C6v", "C7v"});
  const bool four = g == "D4h" || g == "C4v";
  const bool eight = g == "D8h" || g == "C8v";
  if (!planar && !odd_axial && !four && !eight) return 1;

  Census t = census();
  if (d2h) {
    int* n = t.n;
    const double* c = t.c;
    // Two equal counts above a smaller third: the closeness to the axes
    // decides instead (3 for the closest, 2 for the next, 0 for the last;
    // the counts stay when no axis is strictly closest).
    const bool two_equal = (n[0] == n[1] && n[2] < n[0]) || (n[0] == n[2] && n[1] < n[0]) ||
                           (n[1] == n[2] && n[0] < n[1]);
    if (two_equal)
      for (int a = 0; a < 3; ++a) {
        const int b = a == 0 ? 1 : 0;  // the other two, in axis order
        const int e = a == 2 ? 1 : 2;
        if (c[a] > c[b] && c[a] > c[e]) {
          n[a] = 3;
          if (c[b] > c[e]) {
            n[b] = 2;
            n[e] = 0;
          } else {
            n[e] = 2;
            n[b] = 0;
          }
          break;
        }
      }
    if (n[0] > n[1] && n[0] > n[2])
      exchange(0, 2);
    else if (n[1] > n[0] && n[1] > n[2])
      exchange(1, 2);
    t = census();
  }
  if (planar && t.s[0] > t.s[1]) exchange(0, 1);
  if (odd_axial) {
    if (t.n[1] > t.n[0])
      exchange(0, 1);
    else if (t.n[0] == t.n[1] && !(t.c[0] > t.c[1]))
      exchange(0, 1);
  }
  if (four && t.d45 > t.n[0]) {
    for (int i = 0; i < ncenter; ++i) {
      const double x = cxyz.x[i], y = cxyz.y[i];
      cxyz.x[i] = (x + y) * 0.7071067811865475;
      cxyz.y[i] = (y - x) * 0.7071067811865475;
    }
  }
  if (eight && t.d67 > t.n[0]) {
    for (int i = 0; i < ncenter; ++i) {
      const double x = cxyz.x[i], y = cxyz.y[i];
      cxyz.x[i] = 0.3826834323650898 * x + 0.9238795325112867 * y;
      cxyz.y[i] = 0.3826834323650898 * y - 0.9238795325112867 * x;
    }
  }
  for (int a = 0; a < 3; ++a) {
    pvec<double>& v = coord(cxyz, a);
    double cube = 0;
    for (int i = 0; i < ncenter; ++i) cube += v[i] * v[i] * v[i] / double(i + 1);
    if (cube < 0)
      for (int i = 0; i < ncenter; ++i) v[i] = -v[i];
  }
  if (salc_chatty) print_centres("\tThe Mulliken oriented geometry \n");
  return 1;
}

void keep_orientation(int nomull_switch) {
  ptable<double> ea, eb;
  if (moment_axes(cxyz0, ea) != 1 || moment_axes(cxyz, eb) != 1) return;

  // Signs that carry each principal axis of the current molecule onto the
  // matching one of the input.
  double s[3];
  for (int k = 0; k < 3; ++k) {
    double plus = 0, minus = 0;
    for (int c = 0; c < ncenter; ++c) {
      const double p = cxyz0.x[c] * ea[0][k] + cxyz0.y[c] * ea[1][k] + cxyz0.z[c] * ea[2][k];
      const double q = cxyz.x[c] * eb[0][k] + cxyz.y[c] * eb[1][k] + cxyz.z[c] * eb[2][k];
      plus += (p + q) * (p + q);
      minus += (q - p) * (q - p);
    }
    s[k] = plus >= minus ? 1.0 : -1.0;
  }
  ptable<double> r;
  if (newmat(r, 3, 3) != 1) return;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += ea[i][k] * s[k] * eb[j][k];
  if (det_table(r) < 0) {
    // A mirror image of the input: reflect it through the plane of the
    // flattest direction.
    int flat = 0;
    double least = 0;
    for (int a = 0; a < 3; ++a) {
      const pvec<double>& v = coord(cxyz, a);
      double sum = 0;
      for (int i = 0; i < ncenter; ++i) sum += v[i] * v[i];
      if (a == 0 || sum < least) {
        least = sum;
        flat = a;
      }
    }
    pvec<double>& v = coord(cxyz, flat);
    for (int i = 0; i < ncenter; ++i) v[i] = -v[i];
  }
  if (!nomull_switch) return;

  // Back onto the input axes: the signed permutation of the current axes
  // that is a rotation and matches the input best. Axis j with sign +1 on
  // input axis i costs the sum of (x0_i - x_j)^2, with sign -1 the sum of
  // (x0_i + x_j)^2. The 24 candidates are tried with the permutations in
  // lexicographic order (012, 021, 102, 120, 201, 210: input axis i takes
  // current axis perm[i]) and, for each, the signs of input axes x, y, z
  // counting in binary with + before - (+++, ++-, +-+, ..., ---); the first
  // of equal costs wins, so a molecule already on the input axes stays.
  double dplus[3][3], dminus[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const pvec<double>& a = coord(cxyz0, i);
      const pvec<double>& b = coord(cxyz, j);
      double p = 0, m = 0;
      for (int c = 0; c < ncenter; ++c) {
        p += (a[c] + b[c]) * (a[c] + b[c]);
        m += (a[c] - b[c]) * (a[c] - b[c]);
      }
      dplus[i][j] = p;
      dminus[i][j] = m;
    }
  static constexpr int kPerm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                      {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  static constexpr int kParity[6] = {1, -1, -1, 1, 1, -1};
  int best_p = 0, best_s = 0;
  double best = 0;
  bool first = true;
  for (int p = 0; p < 6; ++p)
    for (int sg = 0; sg < 8; ++sg) {
      int parity = kParity[p];
      double cost = 0;
      for (int i = 0; i < 3; ++i) {
        const bool neg = (sg >> (2 - i)) & 1;
        if (neg) parity = -parity;
        cost += neg ? dplus[i][kPerm[p][i]] : dminus[i][kPerm[p][i]];
      }
      if (parity != 1) continue;
      if (first || cost < best) {
        best = cost;
        best_p = p;
        best_s = sg;
        first = false;
      }
    }
  Coords& w = cxyzw;
  if (int(w.x.size()) < ncenter || int(w.y.size()) < ncenter || int(w.z.size()) < ncenter) {
    if (newvector(w.x, ncenter) != 1 || newvector(w.y, ncenter) != 1 ||
        newvector(w.z, ncenter) != 1)
      return;
  }
  for (int i = 0; i < 3; ++i) {
    const double sign = (best_s >> (2 - i)) & 1 ? -1.0 : 1.0;
    const pvec<double>& from = coord(cxyz, kPerm[best_p][i]);
    pvec<double>& to = coord(cxyzw, i);
    for (int c = 0; c < ncenter; ++c) to[c] = sign * from[c];
  }
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < ncenter; ++c) coord(cxyz, i)[c] = coord(cxyzw, i)[c];
}

int perfectops() {
  // The cosines and sines of multiples of 30, 36 and 45 degrees.
  // clang-format off
  static constexpr double kExact[] = {
      0.0, 1.0, -1.0, 0.5, -0.5,
      0.8090169943749475, -0.8090169943749475, 0.30901699437494745, -0.30901699437494745,
      0.8660254037844386, -0.8660254037844386, 0.9510565162951535, -0.9510565162951535,
      0.5877852522924732, -0.5877852522924732, 0.7071067811865476, -0.7071067811865476};
  // clang-format on
  auto match = [](double v) -> int {
    for (int t = 0; t < int(sizeof kExact / sizeof kExact[0]); ++t)
      if (std::fabs(v - kExact[t]) < 0.001) return t;
    return -1;
  };
  int perfect = 1;
  for (int g = 0; g < nops && perfect; ++g)
    for (double v : oplist[g].mat)
      if (match(v) < 0) {
        perfect = 0;
        break;
      }
  if (perfect)
    for (int g = 0; g < nops; ++g)
      for (double& v : oplist[g].mat) v = kExact[match(v)];
  if (salc_chatty)
    con(perfect ? "\tFound perfect set of operations \n"
                : "\tDid not find perfect set of operations \n");
  return perfect;
}

void symgeo_avg() {
  pvec<double> ax, ay, az;
  if (newvector(ax, ncenter) != 1 || newvector(ay, ncenter) != 1 || newvector(az, ncenter) != 1)
    return;
  for (int g = 0; g < nops; ++g) {
    const Mat3& m = oplist[g].mat;
    for (int j = 0; j < ncenter; ++j) {
      const double x = cxyz.x[j], y = cxyz.y[j], z = cxyz.z[j];
      const int i = oplist[g].map[j];
      ax[i] += m[0] * x + m[1] * y + m[2] * z;
      ay[i] += m[3] * x + m[4] * y + m[5] * z;
      az[i] += m[6] * x + m[7] * y + m[8] * z;
    }
  }
  for (int i = 0; i < ncenter; ++i) {
    if (unique[i] == 0) continue;
    cxyz.x[i] = ax[i] / nops;
    cxyz.y[i] = ay[i] / nops;
    cxyz.z[i] = az[i] / nops;
  }
  if (salc_chatty) print_centres("\tA:The new symmetrized geometry \n");
}

void symgeo_orbit() {
  pvec<double> nx, ny, nz;
  pvec<int> done;
  if (newvector(nx, ncenter) != 1 || newvector(ny, ncenter) != 1 || newvector(nz, ncenter) != 1 ||
      newvector(done, ncenter) != 1)
    return;
  for (int i = 0; i < ncenter; ++i) done[i] = unique[i] == 0;
  for (int i = 0; i < ncenter; ++i) {
    if (done[i]) continue;
    double sx = 0, sy = 0, sz = 0;
    for (int g = 0; g < nops; ++g) {
      const Mat3& m = oplist[g].mat;
      const int k = oplist[g].map[i];
      const double x = cxyz.x[k], y = cxyz.y[k], z = cxyz.z[k];
      sx += m[0] * x + m[3] * y + m[6] * z;
      sy += m[1] * x + m[4] * y + m[7] * z;
      sz += m[2] * x + m[5] * y + m[8] * z;
    }
    auto clean = [](double v) { return std::fabs(v) < 1e-6 ? 0.0 : v; };
    nx[i] = clean(sx / nops);
    ny[i] = clean(sy / nops);
    nz[i] = clean(sz / nops);
    done[i] = 1;
    for (int g = 0; g < nops; ++g) {
      const int k = oplist[g].map[i];
      if (done[k]) continue;
      const Mat3& m = oplist[g].mat;
      nx[k] = m[0] * nx[i] + m[1] * ny[i] + m[2] * nz[i];
      ny[k] = m[3] * nx[i] + m[4] * ny[i] + m[5] * nz[i];
      nz[k] = m[6] * nx[i] + m[7] * ny[i] + m[8] * nz[i];
      done[k] = 1;
    }
  }
  for (int i = 0; i < ncenter; ++i) {
    if (unique[i] == 0) continue;
    cxyz.x[i] = nx[i];
    cxyz.y[i] = ny[i];
    cxyz.z[i] = nz[i];
  }
  if (salc_chatty) print_centres("\tThe new symmetrized geometry \n");
}

// ---------------------------------------------------------------------------
// Householder tridiagonalization and QL with implicit shifts. The
// off-diagonal e is left with e[i] = a[i][i-1] of the tridiagonal form and
// e[0] = 0; TQLI takes it in that form.

void TRED2(double** a, int n, double* d, double* e) {
  for (int i = n - 1; i >= 1; --i) {
    const int l = i - 1;
    double h = 0.0, scale = 0.0;
    if (l > 0) {
      for (int k = 0; k <= l; ++k) scale += std::fabs(a[i][k]);
      if (scale == 0.0) {
        e[i] = a[i][l];
      } else {
        for (int k = 0; k <= l; ++k) {
          a[i][k] /= scale;
          h += a[i][k] * a[i][k];
        }
        double f = a[i][l];
        double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        a[i][l] = f - g;
        f = 0.0;
        for (int j = 0; j <= l; ++j) {
          a[j][i] = a[i][j] / h;
          g = 0.0;
          for (int k = 0; k <= j; ++k) g += a[j][k] * a[i][k];
          for (int k = j + 1; k <= l; ++k) g += a[k][j] * a[i][k];
          e[j] = g / h;
          f += e[j] * a[i][j];
        }
        const double hh = f / (h + h);
        for (int j = 0; j <= l; ++j) {
          f = a[i][j];
          e[j] = g = e[j] - hh * f;
          for (int k = 0; k <= j; ++k) a[j][k] -= (f * e[k] + g * a[i][k]);
        }
      }
    } else {
      e[i] = a[i][l];
    }
    d[i] = h;
  }
  if (n < 1) return;
  d[0] = 0.0;
  e[0] = 0.0;
  for (int i = 0; i < n; ++i) {
    if (d[i] != 0.0) {
      for (int j = 0; j < i; ++j) {
        double g = 0.0;
        for (int k = 0; k < i; ++k) g += a[i][k] * a[k][j];
        for (int k = 0; k < i; ++k) a[k][j] -= g * a[k][i];
      }
    }
    d[i] = a[i][i];
    a[i][i] = 1.0;
    for (int j = 0; j < i; ++j) a[j][i] = a[i][j] = 0.0;
  }
}

int TQLI(double* d, double* e, int n, double** z) {
  if (n < 1) return 1;
  for (int i = 1; i < n; ++i) e[i - 1] = e[i];
  e[n - 1] = 0.0;
  for (int l = 0; l < n; ++l) {
    int iter = 0;
    int m;
    do {
      for (m = l; m < n - 1; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) + dd == dd) break;
        if (iter >= 29 && std::fabs(e[m]) < 1e-16) break;
      }
      if (m != l) {
        if (iter == 29) {
          con("Too many iterations in TQLI \n");
          return -1;
        }
        ++iter;
        double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
        double r = pythag(g, 1.0);
        g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
        double s = 1.0, c = 1.0, p = 0.0;
        int i;
        for (i = m - 1; i >= l; --i) {
          double f = s * e[i];
          const double b = c * e[i];
          e[i + 1] = (r = pythag(f, g));
          if (r == 0.0) {
            d[i + 1] -= p;
            e[m] = 0.0;
            break;
          }
          s = f / r;
          c = g / r;
          g = d[i + 1] - p;
          r = (d[i] - g) * s + 2.0 * c * b;
          d[i + 1] = g + (p = s * r);
          g = c * r - b;
          for (int k = 0; k < n; ++k) {
            f = z[k][i + 1];
            z[k][i + 1] = s * z[k][i] + c * f;
            z[k][i] = c * z[k][i] - s * f;
          }
        }
        if (r == 0.0 && i >= l) continue;
        d[l] -= p;
        e[l] = g;
        e[m] = 0.0;
      }
    } while (m != l);
  }
  return 1;
}

void eigsort(double* d, double** v, int n) {
  for (int i = 0; i < n - 1; ++i) {
    int k = i;
    double p = d[i];
    for (int j = i + 1; j < n; ++j)
      if (d[j] <= p) {
        k = j;
        p = d[j];
      }
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      for (int j = 0; j < n; ++j) std::swap(v[j][i], v[j][k]);
    }
  }
}

int newmat(ptable<double>& m, int rows, int cols) {
  if (rows < 0 || cols < 0) return -1;
  return newtable(m, std::size_t(rows), std::size_t(cols));
}

// The shell-to-Gaussian table: s (index 0) and p (1 to 3) on the diagonal,
// then the blocks of the Cartesian d (4 to 9), f (10 to 19) and g (20 to 34)
// shells, each row a function of the scaled coefficient tables (the pure
// functions first, then the lower-momentum ones).
int setshtog(int lamx) {
  if (lamx > 4) {
    out("Fatal error setshtog: Lamx > 4 .\n");
    return -1;
  }
  std::memset(shtog, 0, sizeof shtog);
  for (int i = 0; i < 4; ++i) shtog[i][i] = 1.0;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) shtog[4 + i][4 + j] = scaled2[i][j];
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) shtog[10 + i][10 + j] = scaled3[i][j];
  for (int i = 0; i < 15; ++i)
    for (int j = 0; j < 15; ++j) shtog[20 + i][20 + j] = scaled4[i][j];
  return 1;
}

}  // namespace pg
