// Helpers shared by the point-group library's tests (and its benchmark):
// 3x3 matrices and vectors built from closed forms, independent of the
// library's own routines; the molecule handed to the library; and the two
// exchange files kept in memory, symtry.xyz served from a list of lines and
// symtry.lis collected in a string. Header-only; no GoogleTest in here.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pointgroup/pg.hpp"
#include "pointgroup/salc.hpp"

namespace pg_testing {

using pg::Mat3;
using pg::Vec3;

inline constexpr double kPi = 3.141592653589793;
inline const double kGold = (1 + std::sqrt(5.0)) / 2;  // the golden ratio

// ---------------------------------------------------------------------------
// Vectors and matrices (row-major, x' = m x)

inline Vec3 unit(Vec3 v) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / n, v[1] / n, v[2] / n};
}
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dist(const Vec3& a, const Vec3& b) {
  const Vec3 d = sub(a, b);
  return std::sqrt(dot(d, d));
}

inline Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return c;
}
// The image m v (named act: a call apply(m, v) would also find std::apply).
inline Vec3 act(const Mat3& m, const Vec3& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}
inline Mat3 transpose(const Mat3& a) {
  Mat3 t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[3 * i + j] = a[3 * j + i];
  return t;
}
inline double det(const Mat3& m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}
// The largest difference of two elements.
inline double max_diff(const Mat3& a, const Mat3& b) {
  double d = 0;
  for (int i = 0; i < 9; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}
// Every element within 1e-9.
inline bool same(const Mat3& a, const Mat3& b) {
  for (int i = 0; i < 9; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-9) return false;
  return true;
}

// Rotation by a radians counter-clockwise about the unit axis n (Rodrigues).
inline Mat3 rot_unit(const Vec3& n, double a) {
  const double c = std::cos(a), s = std::sin(a), t = 1 - c;
  return {t * n[0] * n[0] + c,        t * n[0] * n[1] - s * n[2], t * n[0] * n[2] + s * n[1],
          t * n[0] * n[1] + s * n[2], t * n[1] * n[1] + c,        t * n[1] * n[2] - s * n[0],
          t * n[0] * n[2] - s * n[1], t * n[1] * n[2] + s * n[0], t * n[2] * n[2] + c};
}
// The same about any axis.
inline Mat3 rot(Vec3 axis, double a) { return rot_unit(unit(axis), a); }
// The reflection in the plane through the origin with this normal.
inline Mat3 mirror(Vec3 normal) {
  const Vec3 n = unit(normal);
  Mat3 m{1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * i + j] -= 2 * n[i] * n[j];
  return m;
}
// The improper rotation: the rotation, then the reflection in the plane
// perpendicular to its axis.
inline Mat3 srot(Vec3 axis, double a) { return mul(mirror(axis), rot(axis, a)); }
// The rotation, or the improper rotation when improper.
inline Mat3 rodrigues(Vec3 axis, double a, bool improper = false) {
  return improper ? srot(axis, a) : rot(axis, a);
}

// An operation record as the library keeps it, without a centre map.
inline pg::symop symop_of(char kind, int order, int power, double theta, double phi, const Mat3& mat = Mat3{}) {
  pg::symop op;
  op.kind = kind;
  op.order = order;
  op.power = power;
  op.theta = theta;
  op.phi = phi;
  op.mat = mat;
  return op;
}

// The search tolerances of a run (|r| 1e-6, its square, the match of two
// matrices 1e-3) and the console prints off.
inline void quiet_search() {
  pg::tol_r = 1e-6;
  pg::tol_r2 = 1e-12;
  pg::tol_match = 1e-3;
  pg::salc_chatty = pg::salc_verbose = pg::salc_debug = 0;
}

// ---------------------------------------------------------------------------
// The molecule handed to the library

// A centre as symtry.xyz and set_centres take it: equivalence type, centre
// number, coordinates (bohr).
struct CentreSpec {
  int type, number;
  double x, y, z;
};

// Loads the centres into the library's centre list; set_centres' code.
inline int load_centres(const std::vector<CentreSpec>& list) {
  std::vector<double> xyz;
  std::vector<int> type, number;
  for (const CentreSpec& c : list) {
    xyz.insert(xyz.end(), {c.x, c.y, c.z});
    type.push_back(c.type);
    number.push_back(c.number);
  }
  return pg::set_centres(int(list.size()), xyz.data(), type.data(), number.data());
}

// symtry.xyz as the program writes it: the counts and switches in width 5,
// the centre fields in widths 9, 9 and 22 with 16 decimals.
inline std::vector<std::string> xyz_lines(const std::vector<CentreSpec>& list, int nomull, int pass) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%5d%5d%5d", int(list.size()), nomull, pass);
  std::vector<std::string> lines{buf};
  for (const CentreSpec& c : list) {
    std::snprintf(buf, sizeof buf, "%9d%9d%22.16f%22.16f%22.16f", c.type, c.number, c.x, c.y, c.z);
    lines.push_back(buf);
  }
  return lines;
}

// The environment switches the library reads at its start.
inline constexpr const char* kSalcSwitches[] = {"SALC_CHATTY", "SALC_VERBOSE", "SALC_DEBUG", "SALC_SYMGEO",
                                                "SALC_SYMOPS", "SALC_ALIGN",   "SALC_MULL"};
inline void unset_salc_switches() {
  for (const char* name : kSalcSwitches) ::unsetenv(name);
}

// ---------------------------------------------------------------------------
// The exchange files in memory

struct MemFiles {
  std::vector<std::string> xyz;  // the lines of symtry.xyz
  std::size_t next = 0;          // the line the next read returns
  int xyz_opened = 0, lis_opened = 0;
  int lis_pieces = 0;  // calls of the writer
  std::string lis;     // symtry.lis as written since it was opened
};
inline MemFiles mem_files;

inline void mem_opsymxyz() {
  ++mem_files.xyz_opened;
  mem_files.next = 0;
}
// Blank-padded like the real reader; past the end, blank lines.
inline void mem_rdsymxyz(char* line, std::size_t len) {
  const std::string text = mem_files.next < mem_files.xyz.size() ? mem_files.xyz[mem_files.next] : "";
  ++mem_files.next;
  for (std::size_t i = 0; i < len; ++i) line[i] = i < text.size() ? text[i] : ' ';
}
inline void mem_opsymlis() {
  ++mem_files.lis_opened;
  mem_files.lis.clear();
}
inline void mem_wrsymlis(std::string_view text) {
  mem_files.lis.append(text);
  ++mem_files.lis_pieces;
}

// Empties the files and hands the library the entry points above; returns
// the entries they replace.
inline salc_entries use_mem_files() {
  const salc_entries saved = salc_get_entries();
  mem_files = MemFiles{};
  salc_entries e;
  e.opsymxyz = mem_opsymxyz;
  e.rdsymxyz = mem_rdsymxyz;
  e.opsymlis = mem_opsymlis;
  e.wrsymlis = mem_wrsymlis;
  salc_set_entries(e);
  return saved;
}

}  // namespace pg_testing
