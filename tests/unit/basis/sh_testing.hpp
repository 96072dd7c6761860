// Test support for the spherical-harmonic tables: a small algebra of
// polynomials in x, y, z (independent of the program's own operator
// matrices), the one-centre overlap of normalized monomials in closed form,
// and the reference values of the real solid harmonics r^L Y_Lm at 50 points
// (tests/fixtures/solidharm, from scipy).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "main/blocks/constants.hpp"

namespace shtest {

using Exps = std::array<int, 3>;       // exponents of x, y, z
using Poly = std::map<Exps, double>;   // monomial -> coefficient

// Polynomial of a coefficient vector over the Cartesian components of
// shell l (1 = s, 2 = p, ...) in the order of shtab; times_rmfac multiplies
// component i by its ratio rmfac (for vectors over normalized Cartesian
// functions, whose monomial coefficient is the coefficient times the ratio).
inline Poly poly_of_column(const double* col, int l, bool times_rmfac) {
  Poly p;
  for (int i = 1; i <= shtab.ncart(l); ++i) {
    const Exps e{shtab.lx(i, l) - 1, shtab.ly(i, l) - 1, shtab.lz(i, l) - 1};
    const double c = col[i - 1] * (times_rmfac ? shtab.rmfac(i, l) : 1.0);
    if (c != 0.0) p[e] += c;
  }
  return p;
}

inline double eval(const Poly& p, double x, double y, double z) {
  double v = 0.0;
  for (const auto& [e, c] : p) v += c * std::pow(x, e[0]) * std::pow(y, e[1]) * std::pow(z, e[2]);
  return v;
}

inline Poly add(Poly a, const Poly& b, double f = 1.0) {
  for (const auto& [e, c] : b) a[e] += f * c;
  return a;
}

inline Poly scaled(Poly a, double f) {
  for (auto& [e, c] : a) c *= f;
  return a;
}

// d/dq of p (q = 0, 1, 2 for x, y, z).
inline Poly deriv(const Poly& p, int q) {
  Poly r;
  for (const auto& [e, c] : p) {
    if (e[q] == 0) continue;
    Exps f = e;
    --f[q];
    r[f] += c * e[q];
  }
  return r;
}

// q times p.
inline Poly times(const Poly& p, int q) {
  Poly r;
  for (const auto& [e, c] : p) {
    Exps f = e;
    ++f[q];
    r[f] += c;
  }
  return r;
}

inline Poly laplacian(const Poly& p) {
  Poly r;
  for (int q = 0; q < 3; ++q) r = add(r, deriv(deriv(p, q), q));
  return r;
}

// The real rotation generators a d/db - b d/da; the angular momentum
// component along the third axis is -i times it.
inline Poly rot(const Poly& p, int a, int b) { return add(times(deriv(p, b), a), times(deriv(p, a), b), -1.0); }

// L_z^2 p = -(x d/dy - y d/dx)^2 p.
inline Poly lz2(const Poly& p) { return scaled(rot(rot(p, 0, 1), 0, 1), -1.0); }

// L^2 p = -(Dx^2 + Dy^2 + Dz^2) p with Dx = y d/dz - z d/dy, ...
inline Poly l2(const Poly& p) {
  Poly r = rot(rot(p, 1, 2), 1, 2);
  r = add(r, rot(rot(p, 2, 0), 2, 0));
  r = add(r, rot(rot(p, 0, 1), 0, 1));
  return scaled(r, -1.0);
}

// Largest coefficient magnitude of p.
inline double norm_inf(const Poly& p) {
  double m = 0.0;
  for (const auto& [e, c] : p) m = std::max(m, std::abs(c));
  return m;
}

inline double dfact(int n) {  // n!! with (-1)!! = 0!! = 1
  double v = 1.0;
  for (int k = n; k > 1; k -= 2) v *= k;
  return v;
}

// Normalization of x^L exp(-r^2): N^2 <x^L|x^L> = 1.
inline double norm_n(int L) {
  const double pi = std::acos(-1.0);
  return std::pow(2.0, L + 0.75) / std::sqrt(std::pow(pi, 1.5) * dfact(2 * L - 1));
}

// Integral over all space of x^a y^b z^c exp(-2 r^2).
inline double gauss_moment(const Exps& e) {
  const double pi = std::acos(-1.0);
  double v = 1.0;
  for (int n : e) {
    if (n % 2 != 0) return 0.0;
    v *= dfact(n - 1) / std::pow(4.0, n / 2) * std::sqrt(pi / 2.0);
  }
  return v;
}

// Overlap of the functions N_L p exp(-r^2) and N_L' q exp(-r^2) (exponent 1,
// every monomial taken with the normalization N of its own degree).
inline double overlap(const Poly& p, const Poly& q) {
  double s = 0.0;
  for (const auto& [e, c] : p) {
    const double np = norm_n(e[0] + e[1] + e[2]);
    for (const auto& [f, d] : q) {
      const double nq = norm_n(f[0] + f[1] + f[2]);
      s += c * d * np * nq * gauss_moment({e[0] + f[0], e[1] + f[1], e[2] + f[2]});
    }
  }
  return s;
}

// Reference values: points and the solid harmonics of L = 0..8 there.
struct Fixture {
  std::vector<std::array<double, 3>> pts;
  std::map<std::pair<int, int>, std::vector<double>> vals;
  const std::vector<double>& values(int L, int m) const { return vals.at({L, m}); }
  double value(int L, int m, int k) const { return values(L, m).at(static_cast<std::size_t>(k)); }
};

inline const Fixture& fixture() {
  static const Fixture fx = [] {
    Fixture f;
    const std::string path = std::string(VYR_SOURCE_DIR) + "/tests/fixtures/solidharm/solid_harmonics.txt";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream ls(line);
      if (line.rfind("points", 0) == 0) {
        std::string word;
        int n = 0;
        ls >> word >> n;
        for (int k = 0; k < n && std::getline(in, line); ++k) {
          std::istringstream ps(line);
          std::array<double, 3> p{};
          ps >> p[0] >> p[1] >> p[2];
          f.pts.push_back(p);
        }
        continue;
      }
      int L = 0, m = 0;
      ls >> L >> m;
      std::vector<double> v;
      for (double t; ls >> t;) v.push_back(t);
      f.vals[{L, m}] = std::move(v);
    }
    return f;
  }();
  return fx;
}

// Values of p at the fixture's points.
inline std::vector<double> at_points(const Poly& p) {
  std::vector<double> v;
  for (const auto& q : fixture().pts) v.push_back(eval(p, q[0], q[1], q[2]));
  return v;
}

// Deviation of ours from the best constant multiple c ref, relative to the
// largest |c ref|; 1 when ours or ref vanishes everywhere.
inline double proportional(const std::vector<double>& ours, const std::vector<double>& ref) {
  double oo = 0.0, orr = 0.0, rr = 0.0;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    oo += ours[k] * ours[k];
    orr += ours[k] * ref[k];
    rr += ref[k] * ref[k];
  }
  if (oo == 0.0 || rr == 0.0 || ours.size() != ref.size()) return 1.0;
  const double c = orr / rr;
  double dev = 0.0, big = 0.0;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    dev = std::max(dev, std::abs(ours[k] - c * ref[k]));
    big = std::max(big, std::abs(c * ref[k]));
  }
  return big == 0.0 ? 1.0 : dev / big;
}

}  // namespace shtest
