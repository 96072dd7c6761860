// Character tables of the point groups: class names, representation names
// and characters of the named group. The axial groups are generated from
// the order of their principal axis, one generator per family; the cubic
// and icosahedral groups come from fixed tables.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <numeric>
#include <string_view>

#include "pointgroup/pg.hpp"

namespace pg {

namespace {

// Table columns and rows are filled through these views of the module
// state; the generators see only names and characters.
struct Table {
  Name32* cls;
  Name32* rep;
  ptable<cplx>& chi;
};

void put(Name32& name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void put(Name32& name, const char* fmt, ...) {
  char buf[64];
  std::va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  set_name(name, buf);
}

// A proper class C_m^p of the reduced power k/n, with an optional count
// prefix ("2" for a rotation and its inverse).
void proper_class(Name32& name, const char* prefix, int k, int n) {
  int p, m;
  reduce(k, n, p, m);
  if (p == 1)
    put(name, "%sC%d", prefix, m);
  else
    put(name, "%sC%d^%d", prefix, m, p);
}

// An improper class S_m^p as given.
void improper_class(Name32& name, const char* prefix, int p, int m) {
  if (p == 1)
    put(name, "%sS%d", prefix, m);
  else
    put(name, "%sS%d^%d", prefix, m, p);
}

// A class of count two-fold axes or planes ("C2", "3C2", "sigma", "3sigma").
void count_class(Name32& name, int count, const char* what) {
  if (count == 1)
    put(name, "%s", what);
  else
    put(name, "%d%s", count, what);
}

// Character of representation j of the cyclic group of order n at C^k.
cplx cyclic(int j, int k, int n) {
  if (j == 0) return {1.0, 0.0};
  if (2 * j == n) return {(k % 2) ? -1.0 : 1.0, 0.0};
  const double a = kTwoPi * double(j) * double(k) / double(n);
  return {std::cos(a), std::sin(a)};
}

// The row order of the cyclic group of order n: j of each row. A (j = 0);
// for even n B (j = n/2); then the pairs Ea/Eb.
int cyclic_j(int row, int n) {
  if (row == 0) return 0;
  if (n % 2 == 0) {
    if (row == 1) return n / 2;
    const int i = (row - 2) / 2 + 1;
    return (row % 2 == 0) ? i : n / 2 + i;
  }
  const int i = (row - 1) / 2 + 1;
  return (row % 2 == 1) ? i : (n - 1) / 2 + i;
}

// Fills the n x n block of the cyclic group of order n at (r0, c0) with
// sign times its characters; names the rows with the suffix when asked.
void cyclic_block(Table& t, int n, int r0, int c0, double sign, const char* suffix) {
  const int npair = (n % 2 == 0) ? n / 2 - 1 : (n - 1) / 2;
  for (int r = 0; r < n; ++r) {
    const int j = cyclic_j(r, n);
    for (int k = 0; k < n; ++k) t.chi[r0 + r][c0 + k] = sign * cyclic(j, k, n);
    if (!suffix) continue;
    Name32& name = t.rep[r0 + r];
    if (j == 0) {
      put(name, "A%s", suffix);
    } else if (2 * j == n) {
      put(name, "B%s", suffix);
    } else {
      const int first = (n % 2 == 0) ? 2 : 1;  // row of the first pair
      const int i = (r - first) / 2 + 1;
      const bool a = (r - first) % 2 == 0;
      if (npair == 1)
        put(name, a ? "E%sa" : "E%sb", suffix);
      else
        put(name, a ? "E%d%sa" : "E%d%sb", i, suffix);
    }
  }
}

// Character of the two-dimensional representation E_j of the dihedral group
// of principal order a at the class 2C^k.
double dihedral(int j, int k, int a) {
  int e = int((long(j) * k) % a);
  if (2 * e > a) e = a - e;
  if (4 * e == a || 4 * e == 3 * a) return 0.0;
  if (e == 0) return 2.0;
  if (2 * e == a) return -2.0;
  if (6 * e == a || 6 * e == 5 * a) return 1.0;
  if (6 * e == 2 * a || 6 * e == 4 * a) return -1.0;
  return 2.0 * std::cos(kTwoPi * e / a);
}

// Size of the dihedral block of principal order a.
int dihedral_size(int a) { return (a % 2 == 0) ? a / 2 + 3 : (a + 3) / 2; }

// Fills the dihedral block of principal order a at (r0, c0) with sign times
// its characters. Even a: columns E, 2C^1 .. 2C^(a/2-1), C2, the two axis
// classes; rows A1, A2, B1, B2, E_1 .. E_(a/2-1). Odd a: columns E,
// 2C^1 .. 2C^((a-1)/2), the axes; rows A1, A2, E_1 .. E_((a-1)/2).
void dihedral_block(Table& t, int a, int r0, int c0, double sign) {
  const int nd = dihedral_size(a);
  auto set = [&](int r, int c, double v) { t.chi[r0 + r][c0 + c] = cplx(sign * v, 0.0); };
  if (a % 2 == 0) {
    const int h = a / 2;  // columns 0 .. h are E, 2C^k and C2
    for (int c = 0; c < nd; ++c) {
      const bool axes = c > h;
      const double alt = (c % 2 == 0) ? 1.0 : -1.0;
      set(0, c, 1.0);
      set(1, c, axes ? -1.0 : 1.0);
      set(2, c, axes ? (c == h + 1 ? 1.0 : -1.0) : alt);
      set(3, c, axes ? (c == h + 1 ? -1.0 : 1.0) : alt);
      for (int j = 1; j < h; ++j) set(3 + j, c, axes ? 0.0 : dihedral(j, c, a));
    }
  } else {
    const int h = (a - 1) / 2;  // columns 0 .. h are E and 2C^k
    for (int c = 0; c < nd; ++c) {
      const bool axes = c > h;
      set(0, c, 1.0);
      set(1, c, axes ? -1.0 : 1.0);
      for (int j = 1; j <= h; ++j) set(1 + j, c, axes ? 0.0 : dihedral(j, c, a));
    }
  }
}

// Names "E" or "E%d" (with an optional suffix letter) for the count
// two-dimensional rows starting at row r0.
void e_names(Table& t, int r0, int count, const char* suffix) {
  for (int j = 1; j <= count; ++j) {
    if (count == 1)
      put(t.rep[r0 + j - 1], "E%s", suffix);
    else
      put(t.rep[r0 + j - 1], "E%d%s", j, suffix);
  }
}

// ---------------------------------------------------------------------------
// Axial families

// C_n: E, C^1 .. C^(n-1).
void gen_cn(int n, Table& t) {
  set_name(t.cls[0], "E");
  for (int k = 1; k < n; ++k) proper_class(t.cls[k], "", k, n);
  cyclic_block(t, n, 0, 0, 1.0, "");
}

// S_n, n even. n/2 even: the cyclic group of S_n itself, its odd powers
// named in lowest terms as the operations are (S12^3 is S4). n/2 odd:
// C_(n/2) times the inversion.
void gen_sn(int n, Table& t) {
  set_name(t.cls[0], "E");
  if ((n / 2) % 2 == 0) {
    for (int k = 1; k < n; ++k) {
      if (k % 2 == 0) {
        proper_class(t.cls[k], "", k, n);
      } else {
        int p, m;
        reduce(k, n, p, m);
        improper_class(t.cls[k], "", p, m);
      }
    }
    cyclic_block(t, n, 0, 0, 1.0, "");
    return;
  }
  const int m = n / 2;
  for (int k = 1; k < m; ++k) proper_class(t.cls[k], "", k, m);
  set_name(t.cls[m], "i");
  for (int k = 1; k < m; ++k) {
    int p, mm;
    spower(k, m, p, mm);
    improper_class(t.cls[m + k], "", p, mm);
  }
  cyclic_block(t, m, 0, 0, 1.0, "g");
  cyclic_block(t, m, 0, m, 1.0, nullptr);
  cyclic_block(t, m, m, 0, 1.0, "u");
  cyclic_block(t, m, m, m, -1.0, nullptr);
}

// C_nh (Cs and Ci are n = 1 of the odd and even branch).
void gen_cnh(int n, bool even, Table& t) {
  set_name(t.cls[0], "E");
  for (int k = 1; k < n; ++k) proper_class(t.cls[k], "", k, n);
  if (!even) {
    set_name(t.cls[n], "sigma");
    for (int k = 1; k < n; ++k) {
      int p, m;
      reduce(k % 2 ? k : n + k, n, p, m);
      improper_class(t.cls[n + k], "", p, m);
    }
  } else {
    set_name(t.cls[n], "i");
    for (int k = 1; k < n; ++k) {
      int p, m;
      spower(k, n, p, m);
      if (p == 0 || p == m)
        set_name(t.cls[n + k], "sigma");
      else
        improper_class(t.cls[n + k], "", p, m);
    }
  }
  const char* plus = even ? "g" : "p";
  const char* minus = even ? "u" : "pp";
  cyclic_block(t, n, 0, 0, 1.0, plus);
  cyclic_block(t, n, 0, n, 1.0, nullptr);
  cyclic_block(t, n, n, 0, 1.0, minus);
  cyclic_block(t, n, n, n, -1.0, nullptr);
}

// C_nv and D_n: the dihedral block of order n; what differs is the name of
// the classes of the axes ("C2") or planes ("sigma").
void gen_dihedral(int n, const char* what, bool dn, Table& t) {
  set_name(t.cls[0], "E");
  if (n % 2 == 0) {
    for (int k = 1; k < n / 2; ++k) proper_class(t.cls[k], "2", k, n);
    set_name(t.cls[n / 2], "C2");
    count_class(t.cls[n / 2 + 1], n / 2, what);
    count_class(t.cls[n / 2 + 2], n / 2, what);
    if (dn && n == 2) {
      set_name(t.rep[0], "A");
      set_name(t.rep[1], "B1");
      set_name(t.rep[2], "B2");
      set_name(t.rep[3], "B3");
    } else {
      set_name(t.rep[0], "A1");
      set_name(t.rep[1], "A2");
      set_name(t.rep[2], "B1");
      set_name(t.rep[3], "B2");
      e_names(t, 4, n / 2 - 1, "");
    }
  } else {
    for (int k = 1; k <= (n - 1) / 2; ++k) proper_class(t.cls[k], "2", k, n);
    count_class(t.cls[(n + 1) / 2], n, what);
    set_name(t.rep[0], "A1");
    set_name(t.rep[1], "A2");
    e_names(t, 2, (n - 1) / 2, "");
  }
  dihedral_block(t, n, 0, 0, 1.0);
}

// D_nd.
void gen_dnd(int n, Table& t) {
  set_name(t.cls[0], "E");
  if (n % 2 == 0) {
    for (int k = 1; k < n; ++k) {
      int p, m;
      reduce(k, 2 * n, p, m);
      if (k % 2)
        improper_class(t.cls[k], "2", p, m);
      else
        proper_class(t.cls[k], "2", k, 2 * n);
    }
    set_name(t.cls[n], "C2");
    count_class(t.cls[n + 1], n, "C2");
    count_class(t.cls[n + 2], n, "sigma");
    set_name(t.rep[0], "A1");
    set_name(t.rep[1], "A2");
    set_name(t.rep[2], "B1");
    set_name(t.rep[3], "B2");
    e_names(t, 4, n - 1, "");
    dihedral_block(t, 2 * n, 0, 0, 1.0);
    return;
  }
  const int h = (n - 1) / 2;
  const int nd = h + 2;  // columns of the proper half
  for (int k = 1; k <= h; ++k) proper_class(t.cls[k], "2", k, n);
  count_class(t.cls[h + 1], n, "C2");
  set_name(t.cls[nd], "i");
  for (int k = 1; k <= h; ++k) {
    int p, m;
    spower(k, n, p, m);
    if (2 * p > m) p = m - p;
    improper_class(t.cls[nd + k], "2", p, m);
  }
  count_class(t.cls[nd + h + 1], n, "sigma");
  set_name(t.rep[0], "A1g");
  set_name(t.rep[1], "A2g");
  e_names(t, 2, h, "g");
  set_name(t.rep[nd], "A1u");
  set_name(t.rep[nd + 1], "A2u");
  e_names(t, nd + 2, h, "u");
  dihedral_block(t, n, 0, 0, 1.0);
  dihedral_block(t, n, 0, nd, 1.0);
  dihedral_block(t, n, nd, 0, 1.0);
  dihedral_block(t, n, nd, nd, -1.0);
}

// D_nh.
void gen_dnh(int n, Table& t) {
  set_name(t.cls[0], "E");
  if (n % 2 == 1) {
    for (int k = 1; k < n; ++k) {
      int p, m;
      if (k % 2) {
        dnhspower(k, 2 * n, p, m);
        improper_class(t.cls[k], "2", p, m);
      } else {
        proper_class(t.cls[k], "2", k / 2, n);
      }
    }
    set_name(t.cls[n], "sigma");
    count_class(t.cls[n + 1], n, "C2");
    count_class(t.cls[n + 2], n, "sigma");
    set_name(t.rep[0], "A1p");
    set_name(t.rep[1], "A2p");
    set_name(t.rep[2], "A1pp");
    set_name(t.rep[3], "A2pp");
    for (int j = 1; j < n; ++j) {
      Name32& name = t.rep[3 + j];
      if (n == 3)
        set_name(name, j == 1 ? "Epp" : "Ep");
      else if (j % 2)
        put(name, "E%dpp", (j + 1) / 2);
      else
        put(name, "E%dp", (n + 1 - j) / 2);
    }
    dihedral_block(t, 2 * n, 0, 0, 1.0);
    return;
  }
  const int h = n / 2;
  const int nd = h + 3;  // columns of the proper half
  for (int k = 1; k < h; ++k) proper_class(t.cls[k], "2", k, n);
  set_name(t.cls[h], "C2");
  count_class(t.cls[h + 1], h, "C2");
  count_class(t.cls[h + 2], h, "C2");
  set_name(t.cls[nd], "i");
  for (int k = 1; k < h; ++k) {
    int p, m;
    dnhspower(k, n, p, m);
    improper_class(t.cls[nd + k], "2", p, m);
  }
  set_name(t.cls[nd + h], "sigma");
  count_class(t.cls[nd + h + 1], h, "sigma");
  count_class(t.cls[nd + h + 2], h, "sigma");
  for (int half = 0; half < 2; ++half) {
    const char* s = half ? "u" : "g";
    const int r = half * nd;
    if (n == 2) {
      put(t.rep[r], "A%s", s);
      put(t.rep[r + 1], "B1%s", s);
      put(t.rep[r + 2], "B2%s", s);
      put(t.rep[r + 3], "B3%s", s);
    } else {
      put(t.rep[r], "A1%s", s);
      put(t.rep[r + 1], "A2%s", s);
      put(t.rep[r + 2], "B1%s", s);
      put(t.rep[r + 3], "B2%s", s);
      e_names(t, r + 4, h - 1, s);
    }
  }
  dihedral_block(t, n, 0, 0, 1.0);
  dihedral_block(t, n, 0, nd, 1.0);
  dihedral_block(t, n, nd, 0, 1.0);
  dihedral_block(t, n, nd, nd, -1.0);
}

// ---------------------------------------------------------------------------
// Fixed tables

constexpr double kR3h = 0.8660254037844386;  // sqrt(3)/2
constexpr double kGold = 1.618033988749895;   // (1 + sqrt(5))/2
constexpr double kGold1 = 0.6180339887498947;  // (sqrt(5) - 1)/2

void names(Name32* dst, std::initializer_list<const char*> list) {
  int i = 0;
  for (const char* s : list) set_name(dst[i++], s);
}

void real_rows(Table& t, int r0, int c0, int nrow, int ncol, const double* v, double sign) {
  for (int r = 0; r < nrow; ++r)
    for (int c = 0; c < ncol; ++c) t.chi[r0 + r][c0 + c] = cplx(sign * v[r * ncol + c], 0.0);
}

// Character of the group T: rows A, Ea, Eb, T; classes E, 4C3, 4C3^2, 3C2.
cplx t_char(int r, int c) {
  const cplx w(-0.5, kR3h), wc(-0.5, -kR3h);
  const cplx rows[4][4] = {{1, 1, 1, 1}, {1, w, wc, 1}, {1, wc, w, 1}, {3, 0, 0, -1}};
  return rows[r][c];
}

void gen_t(Table& t) {
  names(t.cls, {"E", "4C3", "4C3^2", "3C2"});
  names(t.rep, {"A", "Ea", "Eb", "T"});
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.chi[r][c] = t_char(r, c);
}

void gen_th(Table& t) {
  names(t.cls, {"E", "4C3", "4C3^2", "3C2", "i", "4S6", "4S6^5", "3sigma"});
  names(t.rep, {"Ag", "Au", "Ega", "Egb", "Eua", "Eub", "Tg", "Tu"});
  // The T rows A, Ea, Eb, T go to the g rows 0, 2, 3, 6 and the u rows 1,
  // 4, 5, 7.
  const int grow[4] = {0, 2, 3, 6}, urow[4] = {1, 4, 5, 7};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const cplx v = t_char(r, c);
      t.chi[grow[r]][c] = t.chi[grow[r]][4 + c] = v;
      t.chi[urow[r]][c] = v;
      t.chi[urow[r]][4 + c] = -v;
    }
}

void gen_td(Table& t) {
  names(t.cls, {"E", "8C3", "3C2", "6S4", "6sigma"});
  names(t.rep, {"A1", "A2", "E", "T1", "T2"});
  static const double v[] = {
      1, 1,  1,  1,  1,   //
      1, 1,  1,  -1, -1,  //
      2, -1, 2,  0,  0,   //
      3, 0,  -1, 1,  -1,  //
      3, 0,  -1, -1, 1,
  };
  real_rows(t, 0, 0, 5, 5, v, 1.0);
}

void gen_o(Table& t) {
  names(t.cls, {"E", "6C4", "3C2", "8C3", "6C2"});
  names(t.rep, {"A1", "A2", "E", "T1", "T2"});
  static const double v[] = {
      1, 1,  1,  1,  1,   //
      1, -1, 1,  1,  -1,  //
      2, 0,  2,  -1, 0,   //
      3, 1,  -1, 0,  -1,  //
      3, -1, -1, 0,  1,
  };
  real_rows(t, 0, 0, 5, 5, v, 1.0);
}

void gen_oh(Table& t) {
  names(t.cls, {"E", "8C3", "6C2", "6C4", "3C2", "i", "6S4", "8S6", "3sigma", "6sigma"});
  names(t.rep, {"A1g", "A2g", "Eg", "T1g", "T2g", "A1u", "A2u", "Eu", "T1u", "T2u"});
  // E, 8C3, 6C2, 6C4, 3C2
  static const double proper[] = {
      1, 1,  1,  1,  1,   //
      1, 1,  -1, -1, 1,   //
      2, -1, 0,  0,  2,   //
      3, 0,  -1, 1,  -1,  //
      3, 0,  1,  -1, -1,
  };
  // i, 6S4, 8S6, 3sigma, 6sigma of the g rows
  static const double improper[] = {
      1, 1,  1,  1,  1,   //
      1, -1, 1,  1,  -1,  //
      2, 0,  -1, 2,  0,   //
      3, 1,  0,  -1, -1,  //
      3, -1, 0,  -1, 1,
  };
  real_rows(t, 0, 0, 5, 5, proper, 1.0);
  real_rows(t, 5, 0, 5, 5, proper, 1.0);
  real_rows(t, 0, 5, 5, 5, improper, 1.0);
  real_rows(t, 5, 5, 5, 5, improper, -1.0);
}

// E, 12C5, 12C5^2, 20C3, 15C2 of the group I.
const double kIcosa[] = {
    1, 1,       1,       1,  1,   //
    3, kGold,   -kGold1, 0,  -1,  //
    3, -kGold1, kGold,   0,  -1,  //
    4, -1,      -1,      1,  0,   //
    5, 0,       0,       -1, 1,
};

void gen_i(Table& t) {
  names(t.cls, {"E", "12C5", "12C5^2", "20C3", "15C2"});
  names(t.rep, {"A", "T1", "T2", "G", "H"});
  real_rows(t, 0, 0, 5, 5, kIcosa, 1.0);
}

void gen_ih(Table& t) {
  names(t.cls,
        {"E", "12C5", "12C5^2", "20C3", "15C2", "i", "12S10", "12S10^3", "20S6", "15sigma"});
  names(t.rep, {"Ag", "T1g", "T2g", "Gg", "Hg", "Au", "T1u", "T2u", "Gu", "Hu"});
  // i, 12S10, 12S10^3, 20S6, 15sigma of the g rows
  static const double improper[] = {
      1, 1,       1,       1,  1,   //
      3, -kGold1, kGold,   0,  -1,  //
      3, kGold,   -kGold1, 0,  -1,  //
      4, -1,      -1,      1,  0,   //
      5, 0,       0,       -1, 1,
  };
  real_rows(t, 0, 0, 5, 5, kIcosa, 1.0);
  real_rows(t, 5, 0, 5, 5, kIcosa, 1.0);
  real_rows(t, 0, 5, 5, 5, improper, 1.0);
  real_rows(t, 5, 5, 5, 5, improper, -1.0);
}

// ---------------------------------------------------------------------------

enum class Family { Cn, Cnv, Cnh, Dn, Dnd, Dnh, Sn, T, Th, Td, O, Oh, I, Ih };

// The family and n of a group name; false for a name outside the families.
// Axis orders beyond the size of the operation list are refused as well.
bool parse(std::string_view s, Family& f, int& n) {
  struct Fixed {
    const char* name;
    Family f;
  };
  static const Fixed fixed[] = {{"T", Family::T},   {"Td", Family::Td}, {"Th", Family::Th},
                                {"O", Family::O},   {"Oh", Family::Oh}, {"I", Family::I},
                                {"Ih", Family::Ih}};
  for (const Fixed& x : fixed)
    if (s == x.name) {
      f = x.f;
      n = 0;
      return true;
    }
  if (s == "Cs" || s == "Ci") {
    f = Family::Cnh;
    n = 1;
    return true;
  }
  if (s.empty()) return false;
  char buf[16] = {};
  for (std::size_t i = 1; i < s.size() && i < sizeof buf; ++i) buf[i - 1] = s[i];
  const long v = std::strtol(buf, nullptr, 10);
  if (v < 1 || v > kMaxOps) return false;
  n = int(v);
  const char last = s.back();
  const char fam = (last == 'd' || last == 'h' || last == 'v') ? last : ' ';
  switch (s[0]) {
    case 'C':
      if (fam == ' ') f = Family::Cn;
      else if (fam == 'v') f = Family::Cnv;
      else if (fam == 'h') f = Family::Cnh;
      else return false;
      return true;
    case 'D':
      if (fam == ' ') f = Family::Dn;
      else if (fam == 'd') f = Family::Dnd;
      else if (fam == 'h') f = Family::Dnh;
      else return false;
      return true;
    case 'S':
      if (fam != ' ' || n % 2) return false;
      f = Family::Sn;
      return true;
    default:
      return false;
  }
}

// nirrep, gorder and ncomp of a family.
void sizes(Family f, int n, int& nrep, int& order, int& comp) {
  const bool odd = n % 2 == 1;
  switch (f) {
    case Family::Cn: nrep = n, order = n, comp = n; break;
    case Family::Cnh: nrep = 2 * n, order = 2 * n, comp = 2 * n; break;
    case Family::Cnv:
    case Family::Dn:
      nrep = odd ? (n + 3) / 2 : n / 2 + 3, order = 2 * n, comp = odd ? n + 1 : n + 2;
      break;
    case Family::Dnd: nrep = n + 3, order = 4 * n, comp = 2 * n + 2; break;
    case Family::Dnh:
      nrep = odd ? n + 3 : n + 6, order = 4 * n, comp = odd ? 2 * n + 2 : 2 * n + 4;
      break;
    case Family::Sn: nrep = n, order = n, comp = n; break;
    case Family::T: nrep = 4, order = 12, comp = 6; break;
    case Family::Th: nrep = 8, order = 24, comp = 12; break;
    case Family::Td:
    case Family::O: nrep = 5, order = 24, comp = 10; break;
    case Family::Oh: nrep = 10, order = 48, comp = 20; break;
    case Family::I: nrep = 5, order = 60, comp = 16; break;
    case Family::Ih: nrep = 10, order = 120, comp = 32; break;
  }
}

}  // namespace

void reduce(int k, int n, int& p, int& m) {
  const int g = std::gcd(k, n);
  if (g == 0) {
    p = k;
    m = n;
    return;
  }
  p = k / g;
  m = n / g;
}

// The improper class of the inversion times C_n^k: p/m of (k + n/2)/n with
// both numbers doubled for odd n, reduced and made odd. A power 0 comes
// back as 1/1 (a mirror).
void spower(int k, int n, int& p, int& m) {
  if (n % 2) {
    k *= 2;
    n *= 2;
  }
  reduce((k + n / 2) % n, n, p, m);
  if (p % 2 == 0) p += m;
}

// The S class of the D_nh classes: the smaller of the two odd powers of
// (k + n/2)/n and (3n/2 - k)/n over their common denominator.
void dnhspower(int k, int n, int& p, int& m) {
  int p1, m1, p2, m2;
  reduce((k + n / 2) % n, n, p1, m1);
  if (p1 % 2 == 0) p1 += m1;
  reduce((3 * n / 2 - k) % n, n, p2, m2);
  if (p2 % 2 == 0) p2 += m2;
  if (m1 != m2) out("Confused in Dnh S%d^%d and S%d^%d\n", m1, p1, m2, p2);
  p = p1 < p2 ? p1 : p2;
  m = m1;
}

int makechartable(const Name16& name) {
  const std::string_view s = name_of(name);
  Family f;
  int n;
  if (!parse(s, f, n)) {
    out("Unknown point group %.*s\n", int(s.size()), s.data());
    return -1;
  }
  int nrep = 0, order = 0, comp = 0;
  sizes(f, n, nrep, order, comp);
  if (newvector(tclassname, std::size_t(nrep)) != 1 ||
      newvector(irrepname, std::size_t(nrep)) != 1 ||
      newtable(chartab, std::size_t(nrep), std::size_t(nrep)) != 1) {
    pvec<Name32>().swap(tclassname);
    pvec<Name32>().swap(irrepname);
    chartab.release();
    nirrep = gorder = ncomp = 0;
    out("Fatal error in makechartable:  allocation.\n");
    return -1;
  }
  for (int r = 0; r < nrep; ++r)
    for (int c = 0; c < nrep; ++c) chartab[r][c] = cplx(0.0, 0.0);
  nirrep = nrep;
  gorder = order;
  ncomp = comp;

  Table t{tclassname.data(), irrepname.data(), chartab};
  const bool odd = n % 2 == 1;
  switch (f) {
    case Family::Cn: gen_cn(n, t); break;
    case Family::Cnv: gen_dihedral(n, "sigma", false, t); break;
    case Family::Cnh:
      // Cs and Ci are n = 1: the odd and the even branch.
      gen_cnh(n, s == "Ci" || (s != "Cs" && !odd), t);
      break;
    case Family::Dn: gen_dihedral(n, "C2", true, t); break;
    case Family::Dnd: gen_dnd(n, t); break;
    case Family::Dnh: gen_dnh(n, t); break;
    case Family::Sn: gen_sn(n, t); break;
    case Family::T: gen_t(t); break;
    case Family::Th: gen_th(t); break;
    case Family::Td: gen_td(t); break;
    case Family::O: gen_o(t); break;
    case Family::Oh: gen_oh(t); break;
    case Family::I: gen_i(t); break;
    case Family::Ih: gen_ih(t); break;
  }
  // No negative zeros from the sign flips of the improper halves.
  for (int r = 0; r < nrep; ++r)
    for (int c = 0; c < nrep; ++c) {
      cplx& v = chartab[r][c];
      v = cplx(v.real() == 0.0 ? 0.0 : v.real(), v.imag() == 0.0 ? 0.0 : v.imag());
    }
  return 1;
}

}  // namespace pg
