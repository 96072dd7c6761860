// Group closure, naming and order check: the operation list is closed under
// multiplication (every new product classified as an operation), named by
// the kinds, orders and axes of its operations, and the name's order is
// checked against the operation count.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pointgroup/pg.hpp"

namespace pg {
namespace {

constexpr double kPi = kTwoPi / 2;

bool proper(char kind) { return kind == 'C' || kind == 'c'; }

// c = a x b, written out: the closure forms one product per table entry.
void product(const Mat3& a, const Mat3& b, Mat3& c) {
  c[0] = a[0] * b[0] + a[1] * b[3] + a[2] * b[6];
  c[1] = a[0] * b[1] + a[1] * b[4] + a[2] * b[7];
  c[2] = a[0] * b[2] + a[1] * b[5] + a[2] * b[8];
  c[3] = a[3] * b[0] + a[4] * b[3] + a[5] * b[6];
  c[4] = a[3] * b[1] + a[4] * b[4] + a[5] * b[7];
  c[5] = a[3] * b[2] + a[4] * b[5] + a[5] * b[8];
  c[6] = a[6] * b[0] + a[7] * b[3] + a[8] * b[6];
  c[7] = a[6] * b[1] + a[7] * b[4] + a[8] * b[7];
  c[8] = a[6] * b[2] + a[7] * b[5] + a[8] * b[8];
}

double sqdiff(const Mat3& a, const Mat3& b) {
  double s = 0;
  for (int e = 0; e < 9; ++e) s += (a[e] - b[e]) * (a[e] - b[e]);
  return s;
}

// Grows the table to max(nops, mlt_dim) + 10, keeping the known entries.
int grow_table() {
  const int dim = std::max(nops, mlt_dim) + 10;
  ptable<std::uint8_t> t;
  if (newtable(t, std::size_t(dim), std::size_t(dim)) != 1) return -1;
  std::fill(t.block.begin(), t.block.end(), kUnknown);
  if (!mlttbl.empty()) {
    const int old = std::min<int>(mlt_dim, int(mlttbl.nrow));
    for (int a = 0; a < old; ++a)
      for (int b = 0; b < old; ++b) t[a][b] = mlttbl[a][b];
  }
  mlttbl = std::move(t);
  mlt_dim = dim;
  return 1;
}

struct NamedOrder {
  const char* name;
  int order;
};
constexpr NamedOrder kOrders[] = {
    {"C1", 1},   {"Cs", 2},   {"Ci", 2},   {"C2", 2},   {"C3", 3},   {"C4", 4},   {"C5", 5},
    {"C6", 6},   {"C7", 7},   {"S6", 6},   {"Th", 24},  {"I", 60},   {"C8", 8},   {"D2", 4},
    {"D3", 6},   {"D4", 8},   {"D5", 10},  {"D6", 12},  {"C2v", 4},  {"C3v", 6},  {"C4v", 8},
    {"S8", 8},   {"Td", 24},  {"Ih", 120}, {"C5v", 10}, {"C6v", 12}, {"C2h", 4},  {"C3h", 6},
    {"C4h", 8},  {"C5h", 10}, {"C6h", 12}, {"D2h", 8},  {"D3h", 12}, {"D4h", 16}, {"O", 24},
    {"D5h", 20}, {"D6h", 24}, {"D8h", 32}, {"D2d", 8},  {"D3d", 12}, {"D4d", 16}, {"D5d", 20},
    {"D6d", 24}, {"S4", 4},   {"T", 12},   {"Oh", 48},
};

// A weighted sum of the 9 elements: two matrices that agree element by
// element within tol_match have keys within tol_match times the sum of the
// weights, so only the operations with keys that close need a full compare.
constexpr double kKeyWeight[9] = {1.0,    0.7071, 0.5773, 0.3183, 0.2718,
                                  0.1414, 0.4142, 0.6180, 0.8660};
constexpr double kKeySum = 4.9141;

double key_of(const Mat3& m) {
  double k = 0;
  for (int e = 0; e < 9; ++e) k += kKeyWeight[e] * m[e];
  return k;
}

// The operations by ascending key. Kept from call to call: the list mostly
// grows by appended records between two calls, and a record whose stored
// key no longer agrees makes the index start again.
struct KeyIndex {
  pvec<double> key;  // key of each indexed operation
  pvec<int> order;   // the indexed operations by ascending key
  int count = 0;     // operations 0 .. count-1 are indexed
};

// Appends the keys of the operations not yet indexed: false when it cannot
// (the plain scan is used then).
bool extend_index(KeyIndex& x) {
  try {
    for (int l = x.count; l < nops; ++l) {
      const double k = key_of(oplist[l].mat);
      if (!std::isfinite(k)) throw std::bad_alloc();
      x.key.push_back(k);
      auto at = std::upper_bound(x.order.begin(), x.order.end(), k,
                                 [&](double v, int o) { return v < x.key[o]; });
      x.order.insert(at, l);
      x.count = l + 1;
    }
  } catch (const std::bad_alloc&) {
    x.key.clear();
    x.order.clear();
    x.count = 0;
    return false;
  }
  return true;
}

// Brings the index up to the list, starting again when an indexed record
// changed: false when it cannot be had (the plain scan is used then).
bool update_index(KeyIndex& x) {
  bool keep = x.count <= nops;
  for (int l = 0; l < x.count && keep; ++l) keep = key_of(oplist[l].mat) == x.key[l];
  if (!keep) {
    x.key.clear();
    x.order.clear();
    x.count = 0;
  }
  return extend_index(x);
}

// The first operation whose 9 elements all agree with prod within
// tol_match, or -1.
int find_product(const Mat3& prod, const KeyIndex* index) {
  auto same = [&](int l) {
    const Mat3& m = oplist[l].mat;
    for (int e = 0; e < 9; ++e)
      if (!(std::fabs(m[e] - prod[e]) < tol_match)) return false;
    return true;
  };
  if (!index) {
    for (int l = 0; l < nops; ++l)
      if (same(l)) return l;
    return -1;
  }
  const double k = key_of(prod), reach = tol_match * kKeySum + 1e-9;
  auto p = std::lower_bound(index->order.begin(), index->order.end(), k - reach,
                            [&](int l, double v) { return index->key[l] < v; });
  int found = -1;
  for (; p != index->order.end() && index->key[*p] <= k + reach; ++p)
    if ((found < 0 || *p < found) && same(*p)) found = *p;
  return found;
}

// Lookup of products by centre maps. When no two centres of one nonzero
// type lie within `apart_reach()` of each other, an operation that agrees
// with the product a x b within tol_match carries every centre where the
// product does: where map_a after map_b sends it (the images of both lie
// within 3 sqrt(tol_r) + 3 tol_match |x| of their centres). So only the
// operations that send two reference centres there need the full compare,
// and the first of them that agrees is the first operation that agrees.
struct MapLookup {
  bool on = false;
  int r0 = -1, r1 = -1;  // reference centres, r1 = -1 when there is one
  pvec<int> head, tail;  // per centre: first and last operation sending r0 there
  pvec<int> next;        // per operation: the next one with the same image of r0
  int count = 0;         // operations 0 .. count-1 are in the chains
};

double apart_reach() {
  double rmax = 0;
  for (int j = 0; j < ncenter; ++j)
    if (unique[j] != 0)
      rmax = std::max(rmax, std::sqrt(cxyz.x[j] * cxyz.x[j] + cxyz.y[j] * cxyz.y[j] + cxyz.z[j] * cxyz.z[j]));
  return 1.01 * (3 * std::sqrt(tol_r) + 3 * tol_match * rmax) + 1e-9;
}

// No two centres of one nonzero type closer than reach (by their
// projections on a fixed direction, sorted).
bool types_apart(double reach) {
  pvec<int> order;
  pvec<double> key;
  if (newvector(order, std::size_t(ncenter)) != 1 || newvector(key, std::size_t(ncenter)) != 1) return false;
  int n = 0;
  for (int j = 0; j < ncenter; ++j)
    if (unique[j] != 0) order[n++] = j;
  auto proj = [](int j) { return projection(cxyz.x[j], cxyz.y[j], cxyz.z[j]); };
  std::sort(order.begin(), order.begin() + n, [&](int a, int b) { return proj(a) < proj(b); });
  for (int p = 0; p < n; ++p) key[p] = proj(order[p]);
  for (int p = 0; p < n; ++p) {
    if (!std::isfinite(key[p])) return false;
    for (int q = p + 1; q < n && key[q] - key[p] <= reach; ++q) {
      const int a = order[p], b = order[q];
      if (unique[a] != unique[b]) continue;
      const double dx = cxyz.x[a] - cxyz.x[b], dy = cxyz.y[a] - cxyz.y[b], dz = cxyz.z[a] - cxyz.z[b];
      if (!(dx * dx + dy * dy + dz * dz > reach * reach)) return false;
    }
  }
  return true;
}

void chain_new_operations(MapLookup& x) {
  for (int l = x.count; l < nops; ++l) {
    const int c = oplist[l].map[x.r0];
    x.next[l] = -1;
    if (x.head[c] < 0)
      x.head[c] = l;
    else
      x.next[x.tail[c]] = l;
    x.tail[c] = l;
  }
  x.count = nops;
}

// The lookup for the current centres and list, or off.
void start_lookup(MapLookup& x) {
  x.on = false;
  x.r0 = x.r1 = -1;
  x.count = 0;
  if (ncenter <= 0 || nops <= 0 || !types_apart(apart_reach())) return;
  // Every listed map must be its operation's: each centre of nonzero type
  // goes to a centre of its type within the match distance.
  for (int l = 0; l < nops; ++l) {
    const symop& op = oplist[l];
    if (int(op.map.size()) != ncenter) return;
    const Mat3& m = op.mat;
    for (int j = 0; j < ncenter; ++j) {
      if (unique[j] == 0) continue;
      const int i = op.map[j];
      if (i < 0 || i >= ncenter || unique[i] != unique[j]) return;
      const double x = cxyz.x[j], y = cxyz.y[j], z = cxyz.z[j];
      const double dx = m[0] * x + m[1] * y + m[2] * z - cxyz.x[i];
      const double dy = m[3] * x + m[4] * y + m[5] * z - cxyz.y[i];
      const double dz = m[6] * x + m[7] * y + m[8] * z - cxyz.z[i];
      if (!(dx * dx + dy * dy + dz * dz < tol_r)) return;
    }
  }
  // r0 the centre farthest out (a large orbit), r1 the one farthest off the
  // line through r0, so that few operations share both images.
  double best = -1;
  for (int j = 0; j < ncenter; ++j) {
    if (unique[j] == 0) continue;
    const double r2 = cxyz.x[j] * cxyz.x[j] + cxyz.y[j] * cxyz.y[j] + cxyz.z[j] * cxyz.z[j];
    if (r2 > best) best = r2, x.r0 = j;
  }
  if (x.r0 < 0) return;
  best = 0;
  const double ax = cxyz.x[x.r0], ay = cxyz.y[x.r0], az = cxyz.z[x.r0];
  for (int j = 0; j < ncenter; ++j) {
    if (unique[j] == 0 || j == x.r0) continue;
    const double cx = ay * cxyz.z[j] - az * cxyz.y[j], cy = az * cxyz.x[j] - ax * cxyz.z[j],
                 cz = ax * cxyz.y[j] - ay * cxyz.x[j];
    const double s = cx * cx + cy * cy + cz * cz;
    if (s > best) best = s, x.r1 = j;
  }
  if (newvector(x.head, std::size_t(ncenter)) != 1 || newvector(x.tail, std::size_t(ncenter)) != 1 ||
      newvector(x.next, std::size_t(kMaxOps)) != 1)
    return;
  std::fill(x.head.begin(), x.head.end(), -1);
  chain_new_operations(x);
  x.on = true;
}

bool same_matrix(const Mat3& m, const Mat3& prod) {
  const double t = tol_match;
  return std::fabs(m[0] - prod[0]) < t && std::fabs(m[1] - prod[1]) < t && std::fabs(m[2] - prod[2]) < t &&
         std::fabs(m[3] - prod[3]) < t && std::fabs(m[4] - prod[4]) < t && std::fabs(m[5] - prod[5]) < t &&
         std::fabs(m[6] - prod[6]) < t && std::fabs(m[7] - prod[7]) < t && std::fabs(m[8] - prod[8]) < t;
}

int find_by_maps(const Mat3& prod, int a, int b, const MapLookup& x) {
  const pvec<int>& ma = oplist[a].map;
  const pvec<int>& mb = oplist[b].map;
  const int c0 = ma[mb[x.r0]];
  const int c1 = x.r1 >= 0 ? ma[mb[x.r1]] : -1;
  for (int l = x.head[c0]; l >= 0; l = x.next[l]) {
    if (c1 >= 0 && oplist[l].map[x.r1] != c1) continue;
    if (same_matrix(oplist[l].mat, prod)) return l;
  }
  return -1;
}

// The products with a or b at least ndone are visited in the order of a full
// scan over a, then b. A product outside the list returns 1 with its factors.
int scan_products(int ndone, int n, Mat3& prod, const KeyIndex* index, const MapLookup* maps,
                  int& fa, int& fb) {
  for (int a = 0; a < n; ++a) {
    for (int b = a >= ndone ? 0 : ndone; b < n; ++b) {
      if (mlttbl[a][b] != kUnknown) continue;
      product(oplist[a].mat, oplist[b].mat, prod);
      int found = maps ? find_by_maps(prod, a, b, *maps) : find_product(prod, index);
      if (found < 0) {
        fa = a;
        fb = b;
        return 1;
      }
      mlttbl[a][b] = std::uint8_t(found);
    }
  }
  return 0;
}

KeyIndex g_index;

}  // namespace

// ---------------------------------------------------------------------------
// Closure

int update_mlttbl() {
  // The centres do not move during the closure and the list only grows:
  // the lookup by maps (or else the key index) is set up once here and
  // extended by the records newlist appends.
  MapLookup maps;
  if (nops != mlt_done) start_lookup(maps);
  pvec<int> composed;
  if (maps.on && newvector(composed, std::size_t(ncenter)) != 1) maps.on = false;
  for (;;) {
    if (salc_chatty) con(" Update 1 grporder %d \n", nops);
    if (nops == mlt_done) return 1;
    if (salc_chatty) con(" Update 1 \n");
    if (mlttbl.empty() || mlt_dim < nops) {
      if (grow_table() != 1) {
        out("Fatal error in update_mlttbl:  allocation.\n");
        return -1;
      }
    }
    bool indexed = !maps.on && update_index(g_index);
    Mat3 prod;
    int fa = 0, fb = 0;
    while (scan_products(mlt_done, mlt_done + 1, prod, indexed ? &g_index : nullptr,
                         maps.on ? &maps : nullptr, fa, fb) == 1) {
      char kind;
      int order, power, error;
      double theta, phi;
      if (GOP(prod, kind, order, power, theta, phi, error) != 1) {
        out("Fatal error in update_mlttbl: g_o_m failed.\n");
        return -1;
      }
      if (salc_chatty) con(" Update 2 grporder %d \n", nops);
      if (maps.on) {
        for (int j = 0; j < ncenter; ++j) composed[j] = oplist[fa].map[oplist[fb].map[j]];
        testop_hint = composed.data();
      }
      const int added = newlist(kind, order, power, theta, phi);
      testop_hint = nullptr;
      if (added != 1) {
        out("Fatal error in update_mlttbl: op failed.\n");
        return -1;
      }
      if (maps.on)
        chain_new_operations(maps);
      else
        indexed = indexed && extend_index(g_index);
    }
    if (mlt_done < nops)
      ++mlt_done;
    else
      return 1;
  }
}

int nextproduct(int ndone, int n, Mat3& prod) {
  const bool indexed = update_index(g_index);
  int a, b;
  return scan_products(ndone, n, prod, indexed ? &g_index : nullptr, nullptr, a, b);
}

// ---------------------------------------------------------------------------
// Classification of a matrix

void ratio(double x, int& n, int& k) {
  if (std::fabs(x - 1.0) < 0.001) {
    n = k = 1;
    return;
  }
  for (int nn = 2; nn <= 24; ++nn)
    for (int kk = 1; kk < nn; ++kk)
      if (std::fabs(x - double(nn) / kk) < 0.001) {
        n = nn;
        k = kk;
        return;
      }
  n = k = 0;
}

int GOP(const Mat3& mat, char& kind, int& order, int& power, double& theta, double& phi,
        int& error) {
  double wr[3], wi[3], vec[3][3];
  eig3(mat, wr, wi, vec);
  int num1P = 0, num1M = 0, uniqueP = -1, uniqueM = -1;
  for (int m = 0; m < 3; ++m) {
    if (!(std::fabs(wi[m]) < 0.001)) continue;
    if (std::fabs(wr[m] - 1.0) < 0.001) {
      ++num1P;
      uniqueP = m;
    } else if (std::fabs(wr[m] + 1.0) < 0.001) {
      ++num1M;
      uniqueM = m;
    }
  }
  kind = '?';
  order = power = 0;
  theta = phi = 0;
  error = 0;
  auto fail = [&](int code) {
    error = code;
    if (salc_verbose) {
      out(" GOP: Error %d \n", code);
      out(" matrix \n");
      for (int i = 0; i < 3; ++i) out(" %lf %lf %lf \n", mat[3 * i], mat[3 * i + 1], mat[3 * i + 2]);
      out(" num1P %d  num1M %d  uniqueP %d  uniqueM %d \n", num1P, num1M, uniqueP, uniqueM);
    }
    return -1;
  };
  auto axis_of = [&](int m) {
    Vec3 v{vec[0][m], vec[1][m], vec[2][m]};
    vec2ang(v, theta, phi);
  };
  if (num1P == 3) {
    kind = 'C';
    order = power = 1;
  } else if (num1M == 3) {
    kind = 'S';
    order = 2;
    power = 1;
  } else if (num1P == 2 && num1M == 1) {
    kind = 'S';
    order = power = 1;
    axis_of(uniqueM);
  } else if (num1P == 1 && num1M == 2) {
    kind = 'C';
    order = 2;
    power = 1;
    axis_of(uniqueP);
  } else if ((num1P == 1 && num1M == 0) || (num1M == 1 && num1P == 0)) {
    const int u = num1P == 1 ? uniqueP : uniqueM;
    kind = num1P == 1 ? 'C' : 'S';
    const int e = u != 0 ? 0 : 1;
    double a = std::atan2(wi[e], wr[e]);
    if (std::fabs(a) < 0.05) a += kPi;
    ratio(std::fabs(kTwoPi / a), order, power);
    axis_of(u);
  } else {
    return fail(1);
  }
  // An improper operation of odd order has an odd power.
  if (kind == 'S' && order % 2 == 1 && power % 2 == 0) {
    if (power < order)
      power += order;
    else if (power > order)
      power -= order;
  }
  if (order == 0) return fail(2);  // no ratio fits
  Mat3 rebuilt;
  makeop(kind, order, power, theta, phi, rebuilt);
  const double s1 = sqdiff(rebuilt, mat);
  double measure = s1;
  int code = 2;
  if (order > 2) {
    int h = order - power;
    if (kind == 'S' && h % 2 == 0) h += order;
    makeop(kind, order, h, theta, phi, rebuilt);
    const double s2 = sqdiff(rebuilt, mat);
    if (s2 < s1) {
      power = h;
      measure = s2;
      code = 3;
    } else {
      code = 4;
    }
  }
  if (!(measure <= 0.0001)) return fail(code);
  return 1;
}

// Norm-reducing Jacobi method for a real matrix treated as complex
// (Eberlein): each sweep orders the columns by decreasing norm, then applies
// to every pair (k, m) a complex rotation and a shear that reduce the
// off-diagonal norm. a + i t is the matrix, z + i u the transformation.
void eig3(const Mat3& mat, double wr[3], double wi[3], double vec[3][3]) {
  constexpr int n = 3;
  constexpr double eps = 1e-14;
  double a[n][n], t[n][n], z[n][n], u[n][n], en[n];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      a[i][j] = mat[3 * i + j];
      t[i][j] = 0;
      z[i][j] = i == j ? 1 : 0;
      u[i][j] = 0;
    }
  bool mark = false;
  for (int it = 0; it < 50 && !mark; ++it) {
    double tau = 0;
    for (int k = 0; k < n; ++k) {
      double tem = 0;
      for (int i = 0; i < n; ++i)
        if (i != k) tem += std::fabs(a[i][k]) + std::fabs(t[i][k]);
      tau += tem;
      en[k] = tem + std::fabs(a[k][k]) + std::fabs(t[k][k]);
    }
    for (int k = 0; k < n - 1; ++k) {
      double mx = en[k];
      int i = k;
      for (int j = k + 1; j < n; ++j)
        if (en[j] > mx) {
          mx = en[j];
          i = j;
        }
      if (i != k) {
        en[i] = en[k];
        for (int j = 0; j < n; ++j) {
          std::swap(a[k][j], a[i][j]);
          std::swap(t[k][j], t[i][j]);
        }
        for (int j = 0; j < n; ++j) {
          std::swap(a[j][k], a[j][i]);
          std::swap(t[j][k], t[j][i]);
          std::swap(z[j][k], z[j][i]);
          std::swap(u[j][k], u[j][i]);
        }
      }
    }
    if (tau < 1e-18) break;
    mark = true;
    for (int k = 0; k < n - 1; ++k)
      for (int m = k + 1; m < n; ++m) {
        double hj = 0, hr = 0, hi = 0, g = 0;
        for (int i = 0; i < n; ++i) {
          if (i == k || i == m) continue;
          hr += a[k][i] * a[m][i] + t[k][i] * t[m][i] - a[i][k] * a[i][m] - t[i][k] * t[i][m];
          hi += t[k][i] * a[m][i] - a[k][i] * t[m][i] - a[i][k] * t[i][m] + t[i][k] * a[i][m];
          double te = a[i][k] * a[i][k] + t[i][k] * t[i][k] + a[m][i] * a[m][i] + t[m][i] * t[m][i];
          double tee = a[i][m] * a[i][m] + t[i][m] * t[i][m] + a[k][i] * a[k][i] + t[k][i] * t[k][i];
          g += te + tee;
          hj += tee - te;
        }
        double br = a[k][m] + a[m][k], bi = t[k][m] + t[m][k];
        double er = a[k][m] - a[m][k], ei = t[k][m] - t[m][k];
        double dr = a[k][k] - a[m][m], di = t[k][k] - t[m][m];
        double te = br * br + ei * ei + dr * dr;
        double tee = bi * bi + er * er + di * di;
        double isw, c, s, d, de, root2;
        if (te >= tee) {
          isw = 1;
          c = br;
          s = ei;
          d = dr;
          de = di;
          root2 = std::sqrt(te);
        } else {
          isw = -1;
          c = bi;
          s = -er;
          d = di;
          de = dr;
          root2 = std::sqrt(tee);
        }
        double root1 = std::sqrt(s * s + c * c);
        double sig = d >= 0 ? 1 : -1;
        double sa = 0, ca = c >= 0 ? 1 : -1;
        double cx, sx, b, e, nd;
        if (root1 < eps) {
          sx = sa = 0;
          cx = ca = 1;
          e = isw > 0 ? er : ei;
          b = isw > 0 ? bi : -br;
          nd = d * d + de * de;
        } else {
          if (std::fabs(s) > eps) {
            ca = c / root1;
            sa = s / root1;
          }
          double cot2x = d / root1;
          double cotx = cot2x + sig * std::sqrt(1 + cot2x * cot2x);
          sx = sig / std::sqrt(1 + cotx * cotx);
          cx = sx * cotx;
          double eta = (er * br + bi * ei) / root1;
          double tse = (br * bi - er * ei) / root1;
          double te1 = sig * (-root1 * de + tse * d) / root2;
          double tee1 = (d * de + root1 * tse) / root2;
          nd = root2 * root2 + tee1 * tee1;
          double tee2 = hj * cx * sx;
          double cos2a = ca * ca - sa * sa;
          double sin2a = 2 * ca * sa;
          double tem = hr * cos2a + hi * sin2a;
          double tep = hi * cos2a - hr * sin2a;
          hr = cx * cx * hr - sx * sx * tem - ca * tee2;
          hi = cx * cx * hi + sx * sx * tep - sa * tee2;
          b = isw * te1 * ca + eta * sa;
          e = ca * eta - isw * te1 * sa;
        }
        double ss = hr - sig * root2 * e;
        double cc = hi - sig * root2 * b;
        double root = std::sqrt(cc * cc + ss * ss);
        double cb, sb, ch, sh;
        if (root < eps) {
          cb = ch = 1;
          sb = sh = 0;
        } else {
          cb = -cc / root;
          sb = ss / root;
          double tee3 = cb * b - e * sb;
          double nc = tee3 * tee3;
          double th = root / (g + 2 * (nc + nd));
          ch = 1 / std::sqrt(1 - th * th);
          sh = ch * th;
        }
        double tem = sx * sh * (sa * cb - sb * ca);
        double c1r = cx * ch - tem, c2r = cx * ch + tem;
        double c1i = -sx * sh * (ca * cb + sa * sb), c2i = c1i;
        double tep = sx * ch * ca;
        tem = cx * sh * sb;
        double s1r = tep - tem, s2r = -tep - tem;
        tep = sx * ch * sa;
        tem = cx * sh * cb;
        double s1i = tep + tem, s2i = tep - tem;
        if (std::sqrt(s1r * s1r + s1i * s1i) > eps || std::sqrt(s2r * s2r + s2i * s2i) > eps) {
          mark = false;
          for (int i = 0; i < n; ++i) {  // from the left
            double aki = a[k][i], ami = a[m][i], zki = t[k][i], zmi = t[m][i];
            a[k][i] = c1r * aki - c1i * zki + s1r * ami - s1i * zmi;
            t[k][i] = c1r * zki + c1i * aki + s1r * zmi + s1i * ami;
            a[m][i] = s2r * aki - s2i * zki + c2r * ami - c2i * zmi;
            t[m][i] = s2r * zki + s2i * aki + c2r * zmi + c2i * ami;
          }
          for (int i = 0; i < n; ++i) {  // from the right
            double aik = a[i][k], aim = a[i][m], zik = t[i][k], zim = t[i][m];
            a[i][k] = c2r * aik - c2i * zik - s2r * aim + s2i * zim;
            t[i][k] = c2r * zik + c2i * aik - s2r * zim - s2i * aim;
            a[i][m] = -s1r * aik + s1i * zik + c1r * aim - c1i * zim;
            t[i][m] = -s1r * zik - s1i * aik + c1r * zim + c1i * aim;
            aik = z[i][k];
            aim = z[i][m];
            zik = u[i][k];
            zim = u[i][m];
            z[i][k] = c2r * aik - c2i * zik - s2r * aim + s2i * zim;
            u[i][k] = c2r * zik + c2i * aik - s2r * zim - s2i * aim;
            z[i][m] = -s1r * aik + s1i * zik + c1r * aim - c1i * zim;
            u[i][m] = -s1r * zik - s1i * aik + c1r * zim + c1i * aim;
          }
        }
      }
  }
  for (int i = 0; i < n; ++i) {
    wr[i] = a[i][i];
    wi[i] = t[i][i];
    for (int j = 0; j < n; ++j) vec[i][j] = z[i][j];
  }
}

// ---------------------------------------------------------------------------
// Naming and the order check

int namegroup(Name16& name) {
  int maxC = 0, maxS = 0, nsig = 0, principal = 0;
  bool inv = false;
  for (int i = 0; i < nops; ++i) {
    const symop& op = oplist[i];
    if (is_identity(op)) continue;
    if (is_inversion(op)) {
      inv = true;
      continue;
    }
    if (proper(op.kind)) {
      if (op.order > maxC) {
        maxC = op.order;
        if (maxC > maxS) principal = i;
      }
    } else if (op.order > 2) {
      if (op.order > maxS) {
        maxS = op.order;
        if (maxS > maxC) principal = i;
      }
    } else if (op.order == 1) {
      ++nsig;
    }
  }
  auto counted = [](const symop& op) { return !is_identity(op) && !is_inversion(op); };
  bool parallel = true;
  for (int i = 0; i < nops && parallel; ++i) {
    if (!counted(oplist[i])) continue;
    for (int j = i + 1; j < nops && parallel; ++j) {
      if (!counted(oplist[j])) continue;
      double c = axiscos(oplist[i].theta, oplist[i].phi, oplist[j].theta, oplist[j].phi);
      if (!(std::fabs(std::fabs(c) - 1.0) <= tol_r)) parallel = false;
    }
  }
  bool oblique = false;
  if (!parallel) {
    const double small = std::sqrt(tol_r);
    const symop& p = oplist[principal];
    for (int i = 0; i < nops && !oblique; ++i) {
      if (!counted(oplist[i])) continue;
      double c = std::fabs(axiscos(oplist[i].theta, oplist[i].phi, p.theta, p.phi));
      if (c > small && std::fabs(c - 1.0) > tol_r) oblique = true;
    }
  }

  char text[32];
  std::strcpy(text, "ERROR!");
  int result = 3;
  auto named = [&](const char* fmt, int v, int res) {
    std::snprintf(text, sizeof text, fmt, v);
    result = res;
  };
  if (!inv) {
    if (maxS == 0 && nsig == 0) {
      if (parallel)
        named("C%d", nops, 3);
      else if (!oblique)
        named("D%d", maxC, 3);
      else if (maxC == 3)
        named("T", 0, 2);
      else if (maxC == 4)
        named("O", 0, 1);
      else if (maxC == 5)
        named("I", 0, 1);
    } else if (nops == 2) {
      named("Cs", 0, 3);
    } else if (parallel && maxC == maxS) {
      named("C%dh", maxC, 3);
    } else if (parallel && 2 * maxC == maxS) {
      named("S%d", maxS, 3);
    } else if (oblique) {
      named("Td", 0, 1);
    } else if (!parallel && maxS == 0) {
      named("C%dv", maxC, 3);
    } else if (!parallel && maxS > 0 && nsig == maxC) {
      named("D%dd", maxC, 3);
    } else if (!parallel && maxS > 0 && nsig == maxC + 1) {
      named("D%dh", maxC, 3);
    }
  } else {
    if (maxS == 0 && nsig == 0)
      named("Ci", 0, 3);
    else if (parallel && maxS == 2 * maxC)
      named("S%d", maxS, 3);
    else if (parallel && maxS == maxC)
      named("C%dh", maxC, 3);
    else if (parallel && maxC == 2 && nsig == 1)
      named("C2h", 0, 3);
    else if (!parallel && !oblique && nsig == maxC)
      named("D%dd", maxC, 3);
    else if (!parallel && !oblique && nsig == maxC + 1)
      named("D%dh", maxC, 3);
    else if (oblique && maxC == 3)
      named("Th", 0, 3);
    else if (oblique && maxC == 4)
      named("Oh", 0, 1);
    else if (oblique && maxC == 5)
      named("Ih", 0, 1);
  }
  set_name(name, text);
  return result;
}

int checkgroup(const Name16& name, int n) {
  const std::string_view text = name_of(name);
  for (const NamedOrder& k : kOrders) {
    if (text != k.name) continue;
    if (k.order == n) return 1;
    con("\tThe highest symmetry point group found is %.*s.\n", int(text.size()), text.data());
    con("\tNumber of symmetry operations %d \n", n);
    con("\n\tERROR Invalid number of symmetry operations \n\n");
    return -1;
  }
  return 1;
}

void printmlttbl() {
  con("\n\tOperator multiplication table:\n");
  const int known = mlttbl.empty() ? 0 : std::min(mlt_dim, int(mlttbl.nrow));
  auto entry = [&](int r, int c) {
    return (r < known && c < known) ? int(mlttbl[r][c]) + 1 : int(kUnknown) + 1;
  };
  for (int c0 = 0; c0 < nops; c0 += 15) {
    const int c1 = std::min(nops, c0 + 15);
    con("\n\t\t");
    for (int c = c0; c < c1; ++c) con("%-4d", c + 1);
    con("\n\t    ____");
    for (int c = c0; c < c1; ++c) con("____");
    for (int r = 0; r < nops; ++r) {
      con("\n\t");
      con("%-4d|   ", r + 1);
      for (int c = c0; c < c1; ++c) con("%-4d", entry(r, c));
    }
    con("\n\t");
  }
  con("\n");
}

}  // namespace pg
