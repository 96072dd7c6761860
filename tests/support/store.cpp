// The matrix-store set-up of store.hpp.
#include "tests/support/store.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "main/blocks/basis.hpp"
#include "main/blocks/geometry.hpp"
#include "main/blocks/input.hpp"
#include "main/blocks/runtime.hpp"
#include "main/runtime/strips.hpp"
#include "main/runtime/workfiles.hpp"

// Fills the global blocks that the matrix store reads and makes test data for it. The set-up is
// layered: open_store calls lay_out_strips, which calls set_atom_functions, so the atom counts and
// mxstrip are in place before STRIPS, and the strips before INITIO.
void set_store_options() {
  kwopts.ip(99) = 1;
  kwopts.ip(5) = 1;
  kwopts.iopt(5) = 0;
  kw147.mtest = 0;
}

void set_atom_functions(const std::vector<int>& naf) {
  molsize.natom = static_cast<int>(naf.size());
  int nfb = 0;
  atfunc.nast(0) = 0;
  for (int i = 1; i <= molsize.natom; ++i) {
    atshell.naf(i) = naf[std::size_t(i - 1)];
    nfb += atshell.naf(i);
    // A running total that includes atom i: naf {2, 3, 1} gives nast(0..3) = 0, 2, 5, 6 and nfb =
    // 6, so atom 2 owns functions nast(1) + 1 = 3 to nast(2) = 5.
    atfunc.nast(i) = nfb;
  }
  basdim.nfb = nfb;
}

void lay_out_strips(const std::vector<int>& naf, int mxstrip) {
  set_atom_functions(naf);
  stripsz.mxstrip = mxstrip;
  STRIPS();
}

void open_store(const std::vector<int>& naf, int mxstrip) {
  lay_out_strips(naf, mxstrip);
  INITIO();
}

std::vector<double> random_mat(int n, int m, unsigned rng_seed) {
  std::mt19937_64 g(rng_seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(std::size_t(n) * std::size_t(m));
  for (double& x : a) x = u(g);
  return a;
}

std::vector<double> random_orthogonal(int n, unsigned rng_seed) {
  // Maps 1-based row and column to column-major storage: with n = 3, element (2, 3) is at 1 + 2 *
  // 3 = 7.
  const auto at = [n](int i, int j) { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(n); };
  std::vector<double> q(std::size_t(n) * std::size_t(n), 0.0);
  for (int i = 1; i <= n; ++i) q[at(i, i)] = 1.0;
  const std::vector<double> r = random_mat(n, 3, rng_seed);
  for (int h = 0; h < 3; ++h) {
    const double* v = &r[std::size_t(h) * std::size_t(n)];
    double vv = 0.0;
    for (int i = 0; i < n; ++i) vv += v[i] * v[i];
    for (int j = 1; j <= n; ++j) {  // q := (I - 2 v v^T / v^T v) q
      double s = 0.0;
      // The product with the whole old column is needed before the next loop overwrites that
      // column.
      for (int i = 1; i <= n; ++i) s += v[i - 1] * q[at(i, j)];
      for (int i = 1; i <= n; ++i) q[at(i, j)] -= 2.0 * s / vv * v[i - 1];
    }
  }
  return q;
}

double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::abs(a[k] - b[k]));
  return d;
}

void set_contraction_map() {
  basdim.nfb = 7;
  // The absolute value names the true function: internal functions 2, 3 and 4 (2, -2, 2) all
  // belong to true function 2, with factors 0.5, 2.0 and -1.5.
  const int ndc[7] = {1, 2, -2, 2, 3, -3, 4};
  const double dcn[7] = {1.0, 0.5, 2.0, -1.5, 0.25, 4.0, 3.0};
  for (int i = 1; i <= 7; ++i) {
    dcntab.ndc(i) = ndc[i - 1];
    dcntab.dcn(i) = dcn[i - 1];
  }
  dcntab.ntrue = 4;
}
