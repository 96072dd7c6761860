// Operation search: candidate operations built from the molecule's own
// geometry (shells of equivalent centres, the Cartesian axes, the normal of a
// planar molecule, the axis of a linear one, axes and planes through pairs and
// triples of shell members), each tested against all centres; what passes
// goes into the operation list.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "pointgroup/pg.hpp"

namespace pg {
namespace {

constexpr double kInvSqrt2 = 0.7071067811865476;

// Work arrays of the operation test. The images of the centres are sorted
// by their projection on a fixed direction w (|w| = 1): an image within the
// match distance of a centre has a projection within that distance of the
// centre's, so each centre searches only a short run of the sorted images.
struct TestWork {
  pvec<int> map;              // map of the last tested matrix
  pvec<double> yx, yy, yz;    // images of the centres
  pvec<unsigned char> taken;  // image already matched
  pvec<int> order;            // images of nonzero type by ascending projection
  pvec<double> key;           // projection of each image in that order
  pvec<unsigned> stamp;       // indexed test: centre taken when stamp == gen
  unsigned gen = 0;
};
TestWork tw;

// The centres of nonzero type by ascending projection, taken by findgroup
// for the centres of its search (they do not move during it): a centre's
// possible partners under a nearly orthogonal matrix m lie near the preimage
// m^T x_i, so testop looks there instead of forming and sorting all images.
struct CentreIndex {
  bool on = false;
  pvec<int> order;   // centres of nonzero type by ascending projection
  pvec<double> key;  // projection of each, in that order
  int count = 0;     // centres in the index
  int n = 0;         // ncenter when it was taken
  double rmax = 0;   // largest distance of such a centre from the origin
};
CentreIndex ci;


int take_work(int n) {
  std::size_t un = n > 0 ? std::size_t(n) : 0;
  if (tw.map.size() == un && tw.order.size() == un && tw.stamp.size() == un) return 1;
  if (newvector(tw.map, un) != 1 || newvector(tw.yx, un) != 1 || newvector(tw.yy, un) != 1 ||
      newvector(tw.yz, un) != 1 || newvector(tw.taken, un) != 1 || newvector(tw.order, un) != 1 ||
      newvector(tw.key, un) != 1 || newvector(tw.stamp, un) != 1) {
    tw = TestWork{};
    return -1;
  }
  return 1;
}

void give_back_work() { tw = TestWork{}; }

void give_back_shells() {
  pvec<int>().swap(shellsize);
  pvec<pvec<int>>().swap(shellmember);
  nshell = 0;
  maxshell = 0;
}

double dist2(int i, int j) {
  double dx = cxyz.x[i] - tw.yx[j];
  double dy = cxyz.y[i] - tw.yy[j];
  double dz = cxyz.z[i] - tw.yz[j];
  return dx * dx + dy * dy + dz * dz;
}

// The expected map: every centre of nonzero type goes to a centre of its
// type within the match distance, no centre taken twice. With each centre
// having at most one image that near (the caller's condition), that is the
// map the search would find. Fills tw.map; tw.taken marks the targets.
bool hinted_map_holds(const int* hint) {
  const int n = ncenter;
  for (int j = 0; j < n; ++j) {
    if (unique[j] == 0) continue;
    const int i = hint[j];
    if (i < 0 || i >= n || unique[i] != unique[j] || tw.taken[i]) return false;
    if (!(dist2(i, j) < tol_r)) return false;
    tw.taken[i] = 1;
    tw.map[j] = i;
  }
  return true;
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Cosine of the angle between two vectors (NaN when one is zero).
double cosvec(const Vec3& a, const Vec3& b) {
  return dot(a, b) / (std::sqrt(dot(a, a)) * std::sqrt(dot(b, b)));
}

Vec3 centre(int i) { return Vec3{cxyz.x[i], cxyz.y[i], cxyz.z[i]}; }

Vec3 diff(const Vec3& a, const Vec3& b) { return Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Vec3 apply(const Mat3& m, const Vec3& v) {
  return Vec3{m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
              m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}


// The operation candidate (kind, n, power 1) about (theta, phi): 1 when it
// maps the molecule onto itself.
int passes(char kind, int n, double theta, double phi) {
  Mat3 m;
  makeop(kind, n, 1, theta, phi, m);
  return testop(m);
}

// Tests a candidate and adds its powers when it passes: the number added, 0
// when it did not pass, -1 on failure.
int try_add(char kind, int n, double theta, double phi) {
  if (passes(kind, n, theta, phi) != 1) return 0;
  return addpowers(kind, n, theta, phi);
}

// Cuts the list back to its first k records and keeps the multiplication
// table consistent with it (records 0 and 1 are E and the inversion, whose
// products are index a xor b).
void cut_back(int k) {
  if (k > nops) k = nops;
  if (k < 0) k = 0;
  oplist.erase(oplist.begin() + k, oplist.end());
  nops = k;
  if (mlttbl.empty() || mlt_dim < k) {
    int dim = std::max(k, mlt_dim) + 10;
    if (newtable(mlttbl, std::size_t(dim), std::size_t(dim)) != 1) {
      mlt_dim = mlt_done = 0;
      return;
    }
    mlt_dim = dim;
  }
  std::fill(mlttbl.block.begin(), mlttbl.block.end(), kUnknown);
  for (int a = 0; a < k; ++a)
    for (int b = 0; b < k; ++b) mlttbl[a][b] = std::uint8_t(a ^ b);
  mlt_done = k;
}

int base_count() { return has_inv ? 2 : 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Vector helpers

void posz(Vec3& v) {
  if (v[2] < 0) {
    v[0] = -v[0];
    v[1] = -v[1];
    v[2] = -v[2];
  }
}

void vec2ang(const Vec3& v, double& theta, double& phi) {
  double rho = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  theta = (rho == 0 && v[2] == 0) ? 0.0 : std::atan2(rho, v[2]);
  phi = (v[0] == 0 && v[1] == 0) ? 0.0 : std::atan2(v[1], v[0]);
}

Vec3 ang2vec(double theta, double phi) {
  return Vec3{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

double axiscos(double theta1, double phi1, double theta2, double phi2) {
  return std::cos(phi1 - phi2) * std::sin(theta1) * std::sin(theta2) +
         std::cos(theta1) * std::cos(theta2);
}

void cross3(const Vec3& a, const Vec3& b, Vec3& c) {
  Vec3 r{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  c = r;
}

// ---------------------------------------------------------------------------
// Operation matrices and their test

void makeop(char kind, int n, int k, double theta, double phi, Mat3& mat) {
  double a = k * kTwoPi / n;
  double ca = std::cos(a), sa = std::sin(a);
  double s = (kind == 'C' || kind == 'c') ? 1.0 : -1.0;
  const double M[9] = {ca, -sa, 0, sa, ca, 0, 0, 0, s};
  double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
  const double A[9] = {ct * cp, ct * sp, -st, -sp, cp, 0, st * cp, st * sp, ct};
  double T[9];  // M A
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      T[3 * i + j] = M[3 * i] * A[j] + M[3 * i + 1] * A[3 + j] + M[3 * i + 2] * A[6 + j];
  for (int i = 0; i < 3; ++i)  // A-transposed (M A)
    for (int j = 0; j < 3; ++j)
      mat[3 * i + j] = A[i] * T[j] + A[3 + i] * T[3 + j] + A[6 + i] * T[6 + j];
}

// ---------------------------------------------------------------------------
// The centre index of the operation test

void testop_index_build() {
  ci.on = false;
  ci.count = 0;
  ci.n = ncenter;
  ci.rmax = 0;
  const std::size_t n = ncenter > 0 ? std::size_t(ncenter) : 0;
  if (ci.order.size() != n || ci.key.size() != n) {
    if (newvector(ci.order, n) != 1 || newvector(ci.key, n) != 1) {
      testop_index_drop();
      return;
    }
  }
  if (!(tol_r > 0) || !std::isfinite(tol_r)) return;
  int count = 0;
  for (int j = 0; j < ncenter; ++j) {
    if (unique[j] == 0) continue;
    const double x = cxyz.x[j], y = cxyz.y[j], z = cxyz.z[j];
    const double r = std::sqrt(x * x + y * y + z * z);
    if (!std::isfinite(r)) return;
    ci.rmax = std::max(ci.rmax, r);
    ci.order[count++] = j;
  }
  auto proj = [](int j) { return projection(cxyz.x[j], cxyz.y[j], cxyz.z[j]); };
  std::sort(ci.order.begin(), ci.order.begin() + count, [&](int a, int b) { return proj(a) < proj(b); });
  for (int p = 0; p < count; ++p) ci.key[p] = proj(ci.order[p]);
  ci.count = count;
  ci.on = true;
}

void testop_index_drop() { ci = CentreIndex{}; }

int testop_index_size() { return ci.on ? ci.count : -1; }

namespace {

// Squared distance between centre i and the image of centre j under m,
// with the arithmetic of the images of the plain test.
double image_dist2(const Mat3& m, int i, int j) {
  const double x = cxyz.x[j], y = cxyz.y[j], z = cxyz.z[j];
  const double yx = m[0] * x + m[1] * y + m[2] * z;
  const double yy = m[3] * x + m[4] * y + m[5] * z;
  const double yz = m[6] * x + m[7] * y + m[8] * z;
  const double dx = cxyz.x[i] - yx, dy = cxyz.y[i] - yy, dz = cxyz.z[i] - yz;
  return dx * dx + dy * dy + dz * dz;
}

// Whether the index serves m, and the reach of its search. A centre j whose
// image lies within d of x_i (d the match distance) lies within
// |m|_F d + |m^T m - 1|_F |x_j| of m^T x_i, and so does its projection; the
// margin covers the rounding of the images, the preimage and the keys.
bool index_reach(const Mat3& m, double& reach) {
  if (!ci.on || ci.n != ncenter || !(tol_r > 0) || !std::isfinite(tol_r)) return false;
  double g = 0, f = 0;
  for (int e = 0; e < 9; ++e) g += m[e] * m[e];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      const double t = m[a] * m[b] + m[3 + a] * m[3 + b] + m[6 + a] * m[6 + b] - (a == b ? 1.0 : 0.0);
      f += t * t;
    }
  if (!(f < 1e-12) || !(g < 4)) return false;
  const double d = std::sqrt(tol_r) * (1.0 + 1e-6);
  reach = (std::sqrt(g) * d + std::sqrt(f) * ci.rmax) * (1.0 + 1e-6) + 1e-9 * (1.0 + ci.rmax);
  return std::isfinite(reach);
}

// testop through the index: for each centre i of nonzero type in index
// order, the lowest untaken j of its type among the indexed centres whose
// projection lies within reach of the preimage's, with the plain test's
// distance. Every j the plain test would accept is among them, so the
// outcome and the map are the plain test's.
int indexed_test(const Mat3& m, double reach) {
  const int n = ncenter;
  // A new generation marks nothing taken; the stamps start again at a wrap.
  if (++tw.gen == 0) {
    std::fill(tw.stamp.begin(), tw.stamp.end(), 0u);
    tw.gen = 1;
  }
  const unsigned gen = tw.gen;
  unsigned* stamp = tw.stamp.data();
  const double* key = ci.key.data();
  for (int i = 0; i < n; ++i) {
    const int type = unique[i];
    if (type == 0) continue;
    const double x = cxyz.x[i], y = cxyz.y[i], z = cxyz.z[i];
    const double qx = m[0] * x + m[3] * y + m[6] * z;
    const double qy = m[1] * x + m[4] * y + m[7] * z;
    const double qz = m[2] * x + m[5] * y + m[8] * z;
    const double k = projection(qx, qy, qz);
    int best = INT_MAX;
    const double* lo = std::lower_bound(key, key + ci.count, k - reach);
    for (int p = int(lo - key); p < ci.count && key[p] <= k + reach; ++p) {
      const int j = ci.order[p];
      if (j >= best || stamp[j] == gen || unique[j] != type) continue;
      if (image_dist2(m, i, j) < tol_r) best = j;
    }
    if (best == INT_MAX) return 0;
    stamp[best] = gen;
    tw.map[best] = i;
  }
  // Every centre of nonzero type has been taken once; the others stay.
  for (int j = 0; j < n; ++j)
    if (unique[j] == 0) tw.map[j] = j;
  return 1;
}

}  // namespace

// For each centre i of nonzero type in index order, the first centre j (by
// index) of the same type, not yet taken, whose image lies within the match
// distance of i; then map[j] = i. The sorted projections give the same j as
// a scan over all centres would: every image within the distance lies in
// the run searched, and the run is searched whole for the lowest index.
int testop(const Mat3& m) {
  const int n = ncenter;
  if (take_work(n) != 1) return 0;
  double window = 0;
  if (!testop_hint && index_reach(m, window)) return indexed_test(m, window);
  for (int j = 0; j < n; ++j) {
    double x = cxyz.x[j], y = cxyz.y[j], z = cxyz.z[j];
    tw.yx[j] = m[0] * x + m[1] * y + m[2] * z;
    tw.yy[j] = m[3] * x + m[4] * y + m[5] * z;
    tw.yz[j] = m[6] * x + m[7] * y + m[8] * z;
    tw.map[j] = j;
    tw.taken[j] = 0;
  }
  if (testop_hint && hinted_map_holds(testop_hint)) return 1;
  for (int j = 0; j < n; ++j) {
    tw.map[j] = j;
    tw.taken[j] = 0;
  }
  // Most candidates fail at once: the first centre of nonzero type is matched
  // by a plain scan before the images are sorted.
  int first = 0;
  while (first < n && unique[first] == 0) ++first;
  if (first == n) return 1;
  int j0 = 0;
  while (j0 < n && !(unique[j0] == unique[first] && dist2(first, j0) < tol_r)) ++j0;
  if (j0 == n) return 0;
  tw.taken[j0] = 1;
  tw.map[j0] = first;

  const double reach = std::sqrt(tol_r) * (1.0 + 1e-6);
  bool sorted = tol_r > 0 && std::isfinite(reach);
  int nsort = 0;
  if (sorted) {
    for (int j = 0; j < n; ++j) {
      if (unique[j] == 0) continue;
      const double k = projection(tw.yx[j], tw.yy[j], tw.yz[j]);
      if (!std::isfinite(k)) sorted = false;
      tw.order[nsort++] = j;
    }
  }
  if (sorted) {
    auto proj = [](int j) { return projection(tw.yx[j], tw.yy[j], tw.yz[j]); };
    std::sort(tw.order.begin(), tw.order.begin() + nsort,
              [&](int a, int b) { return proj(a) < proj(b); });
    for (int p = 0; p < nsort; ++p) tw.key[p] = proj(tw.order[p]);
  }
  for (int i = first + 1; i < n; ++i) {
    const int type = unique[i];
    if (type == 0) continue;
    int best = INT_MAX;
    if (sorted) {
      const double k = projection(cxyz.x[i], cxyz.y[i], cxyz.z[i]);
      const double* lo = std::lower_bound(tw.key.data(), tw.key.data() + nsort, k - reach);
      for (int p = int(lo - tw.key.data()); p < nsort && tw.key[p] <= k + reach; ++p) {
        const int j = tw.order[p];
        if (j >= best || tw.taken[j] || unique[j] != type) continue;
        if (dist2(i, j) < tol_r) best = j;
      }
    } else {
      for (int j = 0; j < n; ++j) {
        if (tw.taken[j] || unique[j] != type) continue;
        if (dist2(i, j) < tol_r) {
          best = j;
          break;
        }
      }
    }
    if (best == INT_MAX) return 0;
    tw.taken[best] = 1;
    tw.map[best] = i;
  }
  return 1;
}

const pvec<int>& testop_map() { return tw.map; }

int axis_known(double theta, double phi) {
  for (int i = 0; i < nops; ++i) {
    const symop& op = oplist[i];
    if (is_identity(op) || is_inversion(op)) continue;
    if (std::fabs(std::fabs(axiscos(theta, phi, op.theta, op.phi)) - 1.0) < tol_r2) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// The operation list

int newlist(char kind, int n, int k, double theta, double phi) {
  tol_match = tol_r >= 0.001 ? tol_r : std::sqrt(tol_r);
  auto fail = [&](int why) {
    if (salc_verbose) {
      con("Fatal error in newlist:  ");
      out("Fatal error in newlist:  ");
      if (why == 0)
        out("too many operators.\n");
      else if (why == 1)
        out("allocation.\n");
      else
        out("invalid operator. %c%d^%d %g %g\n", kind, n, k, theta * kDeg, phi * kDeg);
    }
    return -1;
  };
  if (nops >= kMaxOps) return fail(0);
  Mat3 m;
  makeop(kind, n, k, theta, phi, m);
  if (testop(m) != 1) return fail(2);
  for (int i = 0; i < nops; ++i) {
    const Mat3& o = oplist[i].mat;
    bool same = true;
    for (int e = 0; e < 9 && same; ++e) same = std::fabs(o[e] - m[e]) < tol_match;
    if (same) return 0;
  }
  symop rec;
  rec.kind = kind;
  rec.order = n;
  rec.power = k;
  rec.theta = theta;
  rec.phi = phi;
  rec.mat = m;
  if (newvector(rec.map, std::size_t(ncenter)) != 1) return fail(1);
  std::copy(tw.map.begin(), tw.map.end(), rec.map.begin());
  try {
    oplist.push_back(std::move(rec));
  } catch (const std::bad_alloc&) {
    return fail(1);
  }
  nops = int(oplist.size());
  return 1;
}

int addpowers(char kind, int n, double theta, double phi) {
  auto gcd = [](int a, int b) {
    int g = b;
    while (g > 1 && (a % g != 0 || b % g != 0)) --g;
    return g;
  };
  int added = 0;
  if (kind == 'C' || kind == 'c') {
    for (int k = 1; k < n; ++k) {
      int g = gcd(n, k);
      int r = newlist(kind, n / g, k / g, theta, phi);
      if (r < 0) return -1;
      added += r;
    }
  } else if (n == 1) {
    int r = newlist(kind, 1, 1, theta, phi);
    if (r < 0) return -1;
    added += r;
  } else {
    for (int k = 1; k < n; k += 2) {
      int g = gcd(n, k);
      if (n != 2 && 2 * g == n) continue;  // that power is the inversion
      int r = newlist(kind, n / g, k / g, theta, phi);
      if (r < 0) return -1;
      added += r;
    }
  }
  return added;
}

// ---------------------------------------------------------------------------
// Shells

int makeshell() {
  give_back_shells();
  const int n = ncenter;
  pvec<double> r;
  pvec<int> ord;
  if (newvector(r, std::size_t(n)) != 1 || newvector(ord, std::size_t(n)) != 1) {
    out("Fatal error in makeshell:  allocation.\n");
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    r[i] = std::sqrt(cxyz.x[i] * cxyz.x[i] + cxyz.y[i] * cxyz.y[i] + cxyz.z[i] * cxyz.z[i]);
    ord[i] = i;
  }
  // By type, then by distance from the origin; the shells below depend only
  // on the sequence of (type, r), not on the order among equal keys.
  std::sort(ord.begin(), ord.end(), [&](int a, int b) {
    if (unique[a] != unique[b]) return unique[a] < unique[b];
    const bool na = std::isnan(r[a]), nb = std::isnan(r[b]);
    if (na != nb) return nb;  // a distance that is no number sorts last
    if (!na && r[a] != r[b]) return r[a] < r[b];
    return a < b;
  });
  pvec<int> start;  // first position in ord of each shell, and n at the end
  try {
    for (int p = 0; p < n; ++p) {
      if (p == 0 || unique[ord[p]] != unique[ord[start.back()]] ||
          std::fabs(r[ord[p]] - r[ord[p - 1]]) >= tol_r)
        start.push_back(p);
    }
    start.push_back(n);
  } catch (const std::bad_alloc&) {
    out("Fatal error in makeshell:  allocation.\n");
    return -1;
  }
  int ns = int(start.size()) - 1;
  if (newvector(shellsize, std::size_t(ns)) != 1 || newvector(shellmember, std::size_t(ns)) != 1) {
    give_back_shells();
    out("Fatal error in makeshell:  allocation.\n");
    return -1;
  }
  nshell = ns;
  maxshell = 0;
  for (int s = 0; s < ns; ++s) {
    int size = start[s + 1] - start[s];
    if (newvector(shellmember[s], std::size_t(size)) != 1) {
      give_back_shells();
      out("Fatal error in makeshell:  allocation.\n");
      return -1;
    }
    for (int p = 0; p < size; ++p) shellmember[s][p] = ord[start[s] + p];
    std::sort(shellmember[s].begin(), shellmember[s].end());
    shellsize[s] = size;
    maxshell = std::max(maxshell, size);
  }
  if (salc_verbose) {
    con(" Maximum number of atoms in one shell  %d \n", maxshell);
    printshells();
  }
  return 1;
}

void printshells() {
  con("Shell structure\n");
  con("\t%d shells:\n", nshell);
  for (int s = 0; s < nshell; ++s) {
    const int size = shellsize[s];
    auto rad = [](int i) {
      return std::sqrt(cxyz.x[i] * cxyz.x[i] + cxyz.y[i] * cxyz.y[i] + cxyz.z[i] * cxyz.z[i]);
    };
    double mean = 0;
    for (int p = 0; p < size; ++p) mean += rad(shellmember[s][p]);
    mean /= size;
    double var = 0;
    for (int p = 0; p < size; ++p) {
      double d = rad(shellmember[s][p]) - mean;
      var += d * d;
    }
    double sd = size > 1 ? std::sqrt(var / (size - 1)) : 0.0;
    con("Shell %d) r=%.8lf +/- %.8lf, ", s + 1, mean, sd);
    for (int p = 0; p < size; ++p) con(" atom-%d", shellmember[s][p] + 1);
    con("\n");
  }
  con("\n");
}

// ---------------------------------------------------------------------------
// The steps of the search

int has_inversion() {
  const Mat3 inv{-1, 0, 0, 0, -1, 0, 0, 0, -1};
  return testop(inv) == 1 ? 1 : 0;
}

int is_collinear(Vec3& axis) {
  if (nreal <= 1) {
    axis = Vec3{0, 0, 1};
    return 1;
  }
  const Vec3 x0 = centre(0);
  axis = diff(centre(1), x0);
  for (int i = 2; i < nreal; ++i) {
    double c = cosvec(axis, diff(centre(i), x0));
    if (!(std::fabs(std::fabs(c) - 1.0) <= tol_r)) return 0;
  }
  return 1;
}

int find_cart_axes() {
  if (ncenter <= 2) return 1;
  struct Cand {
    char kind;
    int n;
    double theta, phi;
  };
  const Cand cands[] = {{'C', 2, 0, 0}, {'C', 2, kHalfPi, kHalfPi}, {'C', 2, kHalfPi, 0},
                        {'S', 1, 0, 0}, {'S', 1, kHalfPi, kHalfPi}, {'S', 1, kHalfPi, 0}};
  for (const Cand& c : cands)
    if (try_add(c.kind, c.n, c.theta, c.phi) < 0) return -1;
  return 1;
}

int find_cn_cart() {
  if (ncenter < 3) return 1;
  const double axes[3][2] = {{0, 0}, {kHalfPi, kHalfPi}, {kHalfPi, 0}};
  for (int n = 3; n <= 24; ++n)
    for (char kind : {'C', 'S'})
      for (const auto& ax : axes)
        if (try_add(kind, n, ax[0], ax[1]) < 0) return -1;
  return 1;
}

int find_plane_normal() {
  if (ncenter <= 2) return 1;
  const Vec3 x0 = centre(0), x1 = centre(1);
  Vec3 w1{}, w2{};
  bool found = false;
  for (int i = 2; i < ncenter && !found; ++i) {
    const Vec3 xi = centre(i);
    w1 = diff(x0, xi);
    w2 = diff(x1, xi);
    found = std::fabs(std::fabs(cosvec(w1, w2)) - 1.0) >= tol_r2;
  }
  if (!found) return 1;
  Vec3 nrm;
  cross3(w1, w2, nrm);
  for (int j = 3; j < ncenter; ++j)
    if (std::fabs(dot(nrm, diff(centre(j), x0))) > tol_r2) return 1;
  posz(nrm);
  double theta, phi;
  vec2ang(nrm, theta, phi);
  if (addpowers('S', 1, theta, phi) < 0) return -1;
  int d = ncenter;
  bool any = false;
  for (int s = 0; s < nshell; ++s)
    if (shellsize[s] > 1 && (!any || shellsize[s] < d)) {
      d = shellsize[s];
      any = true;
    }
  for (int m = d; m >= 2; --m) {
    if (d % m != 0) continue;
    if (passes('C', m, theta, phi) == 1) {
      if (addpowers('C', m, theta, phi) < 0) return -1;
      continue;
    }
    if (try_add('S', 2 * m, theta, phi) < 0) return -1;
    break;
  }
  return 1;
}

int find_linear(const Vec3& axis, int ninf) {
  double theta, phi;
  vec2ang(axis, theta, phi);
  if (try_add('C', ninf, theta, phi) < 0) return -1;
  if (update_mlttbl() < 0) return -1;
  if (has_inv) {
    if (salc_chatty) con("Making D%dh from D-infinity-h\n", ninf);
    if (try_add('S', ninf, theta, phi) < 0) return -1;
    if (try_add('S', 1, theta, phi) < 0) return -1;
  } else if (salc_chatty) {
    con("Making C%dv from C-infinity-v\n", ninf);
  }
  if (update_mlttbl() < 0) return -1;
  if (nops == 2 * ninf * (has_inv + 1)) return 1;
  // A vector perpendicular to the axis, turned about it in steps of
  // 2 pi / (2 ninf).
  const Vec3& p = axis;
  Vec3 pp{p[1], p[2], p[0]};
  if (std::fabs(p[0] - p[1]) < tol_r2 && std::fabs(p[1] - p[2]) < tol_r2 &&
      std::fabs(p[0] - p[2]) < tol_r2)
    pp[0] += 1.0;
  Vec3 u;
  cross3(p, pp, u);
  Mat3 R;
  makeop('C', 2 * ninf, 1, theta, phi, R);
  for (int step = 0; step < ninf; ++step) {
    Vec3 u2 = apply(R, u);
    double t, f;
    vec2ang(u2, t, f);
    if (has_inv) {
      if (try_add('C', 2, t, f) < 0) return -1;
      Vec3 w;
      cross3(p, u2, w);
      vec2ang(w, t, f);
    }
    if (try_add('S', 1, t, f) < 0) return -1;
    u = u2;
  }
  return 1;
}

int find_general_axes(Name16& name) {
  if (nshell == 0) return 1;
  int best = 0, naxes = 0, last = 0;
  double btheta = 0, bphi = 0;
  // Closes the list and names it: -1 failure, 1 a complete group, else 0.
  auto close_name = [&]() {
    if (update_mlttbl() < 0) return -1;
    last = namegroup(name);
    return last == 1 ? 1 : 0;
  };
  // Tests S of order n about an axis; when it passes, adds it, closes and
  // names the list.
  auto improper = [&](int n, double theta, double phi) {
    if (passes('S', n, theta, phi) != 1) return 0;
    if (addpowers('S', n, theta, phi) < 0) return -1;
    return close_name();
  };

  // Axes normal to the planes of triples of shell members.
  bool stop = false;
  for (int s = 0; s < nshell && !stop; ++s) {
    const int size = shellsize[s];
    if (size <= 2) continue;
    const pvec<int>& mem = shellmember[s];
    for (int a = 2; a < size && !stop; ++a)
      for (int b = 1; b < a && !stop; ++b)
        for (int c = 0; c < b && !stop; ++c) {
          const Vec3 xa = centre(mem[a]);
          Vec3 nrm;
          cross3(diff(centre(mem[b]), xa), diff(centre(mem[c]), xa), nrm);
          posz(nrm);
          double theta, phi;
          vec2ang(nrm, theta, phi);
          if (axis_known(theta, phi) >= 0) continue;
          int count = 3;
          for (int l = 0; l < size; ++l) {
            if (l == a || l == b || l == c) continue;
            if (std::fabs(dot(diff(centre(mem[l]), xa), nrm)) < tol_r2) ++count;
          }
          for (int j = count; j >= 3; --j) {
            if (count % j != 0) continue;
            if (passes('C', j, theta, phi) != 1) continue;
            int added = addpowers('C', j, theta, phi);
            if (added < 0) return -1;
            if (added > 0) {
              if (j > best) {
                best = j;
                btheta = theta;
                bphi = phi;
              }
              ++naxes;
              int rc = close_name();
              if (rc != 0) return rc;
            }
            int rc = improper(2 * j, theta, phi);
            if (rc != 0) return rc;
            rc = improper(j, theta, phi);
            if (rc != 0) return rc;
            break;
          }
          if (best > 5) stop = true;
        }
  }

  // The group T: a mirror through two of its threefold axes makes it Td.
  if (last == 2) {
    int c3[2], nc3 = 0;
    for (int i = 0; i < nops && nc3 < 2; ++i) {
      const symop& op = oplist[i];
      if ((op.kind == 'C' || op.kind == 'c') && op.order == 3 && op.power == 1) c3[nc3++] = i;
    }
    if (nc3 == 2) {
      Vec3 nrm;
      cross3(ang2vec(oplist[c3[0]].theta, oplist[c3[0]].phi),
             ang2vec(oplist[c3[1]].theta, oplist[c3[1]].phi), nrm);
      posz(nrm);
      double theta, phi;
      vec2ang(nrm, theta, phi);
      if (passes('S', 1, theta, phi) == 1) {
        if (addpowers('S', 1, theta, phi) < 0) return -1;
        int rc = close_name();
        if (rc != 0) return rc;
      }
    }
  }

  // Axes and plane normals along and through the midpoints of pairs of
  // shell members. -1 failure, 1 a complete group, 0 go on.
  auto candidate = [&](Vec3 v) {
    posz(v);
    double theta, phi;
    vec2ang(v, theta, phi);
    if (axis_known(theta, phi) >= 0) return 0;
    if (naxes == 1) {
      double c = std::fabs(axiscos(theta, phi, btheta, bphi));
      bool ok = c < tol_r2 || std::fabs(c - 1.0) < tol_r2 ||
                (best <= 2 && std::fabs(c - kInvSqrt2) < tol_r2);
      if (!ok) return 0;
    }
    int rc = improper(1, theta, phi);
    if (rc != 0) return rc;
    if (passes('C', 2, theta, phi) == 1) {
      int added = addpowers('C', 2, theta, phi);
      if (added < 0) return -1;
      rc = close_name();
      if (rc != 0) return rc;
      if (added > 0 && naxes != 1) {
        btheta = theta;
        bphi = phi;
        naxes = 1;
        best = 2;
      }
      rc = improper(4, theta, phi);
      if (rc != 0) return rc;
    }
    return 0;
  };
  for (int s = 0; s < nshell; ++s) {
    const int size = shellsize[s];
    if (size <= 1) continue;
    const pvec<int>& mem = shellmember[s];
    for (int a = 1; a < size; ++a)
      for (int b = 0; b < a; ++b) {
        const Vec3 xa = centre(mem[a]), xb = centre(mem[b]);
        int rc = candidate(diff(xa, xb));
        if (rc != 0) return rc;
        const Vec3 mid{(xa[0] + xb[0]) / 2, (xa[1] + xb[1]) / 2, (xa[2] + xb[2]) / 2};
        if (dot(mid, mid) >= tol_r2) {
          rc = candidate(mid);
          if (rc != 0) return rc;
        }
      }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The search

namespace {

int search(Name16& name, int ninf) {
  if (take_work(ncenter) != 1) return -1;
  oplist.clear();
  nops = 0;
  mlttbl.release();
  mlt_dim = mlt_done = 0;
  try {
    oplist.reserve(kMaxOps);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (makeshell() != 1) return -1;
  if (testop_indexed) testop_index_build();
  has_inv = has_inversion();
  Vec3 axis;
  is_linear = is_collinear(axis);
  if (newlist('C', 1, 1, 0, 0) != 1) return -1;
  if (has_inv && newlist('S', 2, 1, 0, 0) != 1) return -1;
  if (is_linear) {
    if (find_cart_axes() < 0) return -1;
    if (find_linear(axis, ninf) < 0) cut_back(base_count());
  } else {
    if (find_cart_axes() < 0 || find_cn_cart() < 0 || find_plane_normal() < 0) return -1;
    if (find_general_axes(name) < 0) cut_back(base_count());
  }
  if (update_mlttbl() < 0) cut_back(base_count());
  namegroup(name);
  if (checkgroup(name, nops) < 0) {
    set_name(name, "C1");
    cut_back(1);
  }
  return 1;
}

}  // namespace

int findgroup(Name16& name, int ninf) {
  int rc = search(name, ninf);
  give_back_shells();
  give_back_work();
  testop_index_drop();
  return rc;
}

}  // namespace pg
