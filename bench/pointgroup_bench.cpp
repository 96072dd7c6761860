// Point-group library throughput: one run of salcmain (symtry.xyz served
// from memory, symtry.lis collected in a string) on C60 in a random
// orientation, on the 200-atom alkane C66H134 (Cs with the element types of
// the first pass, the same in a random orientation), on the 200-atom
// Mo100C100 block (C4v about z) and on simple cubic lattice clusters of 3^3
// to 7^3 centres, exact (Oh) and randomly perturbed (C1), so that the growth
// with the number of centres can be read off; and, as the yardstick of one
// setup step, one SAVEIT of a 60-atom job with symmetry records.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"
#include "bench/bench_alkane.hpp"
#include "pointgroup/salc.hpp"
#include "tests/unit/pointgroup/pg_testing.hpp"

namespace {

namespace fs = std::filesystem;

struct Centre {
  int type;
  double x, y, z;
};

// ---------------------------------------------------------------------------
// The library's two files in memory (the tests' helpers)

void install_entries() {
  static bool done = false;
  if (done) return;
  pg_testing::unset_salc_switches();
  pg_testing::use_mem_files();
  done = true;
}

// symtry.xyz as the symmetry driver writes it (first pass).
void serve(const std::vector<Centre>& c) {
  std::vector<pg_testing::CentreSpec> list;
  for (std::size_t i = 0; i < c.size(); ++i) list.push_back({c[i].type, int(i) + 1, c[i].x, c[i].y, c[i].z});
  pg_testing::mem_files.xyz = pg_testing::xyz_lines(list, 1, 0);
}

// The group name of the last result ("" when none was written).
std::string lis_group() {
  const std::string head = "Symmetry Information for Point Group ";
  const std::string& lis = pg_testing::mem_files.lis;
  const std::size_t p = lis.find(head);
  if (p == std::string::npos) return "";
  const std::size_t b = p + head.size();
  return lis.substr(b, lis.find('\n', b) - b);
}

// ---------------------------------------------------------------------------
// Molecules

void rotate(std::vector<Centre>& c, std::mt19937_64& g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double u1 = u(g), u2 = u(g), u3 = u(g);
  const double w = std::sqrt(1 - u1) * std::sin(2 * M_PI * u2), x = std::sqrt(1 - u1) * std::cos(2 * M_PI * u2);
  const double y = std::sqrt(u1) * std::sin(2 * M_PI * u3), z = std::sqrt(u1) * std::cos(2 * M_PI * u3);
  const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                       2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                       2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
  for (Centre& p : c) {
    const double a = p.x, b = p.y, d = p.z;
    p.x = r[0] * a + r[1] * b + r[2] * d;
    p.y = r[3] * a + r[4] * b + r[5] * d;
    p.z = r[6] * a + r[7] * b + r[8] * d;
  }
}

// C60: the even permutations of (0, +-1, +-3 phi), (+-1, +-(2 + phi), +-2 phi)
// and (+-phi, +-2, +-(2 phi + 1)), edge 2, scaled to 2.72 bohr.
std::vector<Centre> c60() {
  const double phi = (1 + std::sqrt(5.0)) / 2;
  const double base[3][3] = {{0, 1, 3 * phi}, {1, 2 + phi, 2 * phi}, {phi, 2, 2 * phi + 1}};
  std::vector<Centre> c;
  for (const auto& b : base)
    for (int s = 0; s < 8; ++s) {
      const double v[3] = {(s & 1 ? -1 : 1) * b[0], (s & 2 ? -1 : 1) * b[1], (s & 4 ? -1 : 1) * b[2]};
      for (int k = 0; k < 3; ++k) {
        Centre p{1, 1.36 * v[k], 1.36 * v[(k + 1) % 3], 1.36 * v[(k + 2) % 3]};
        bool seen = false;
        for (const Centre& q : c)
          seen = seen || (std::abs(q.x - p.x) + std::abs(q.y - p.y) + std::abs(q.z - p.z) < 1e-9);
        if (!seen) c.push_back(p);
      }
    }
  return c;
}

// An edge^3 simple cubic cluster of spacing 3 bohr about the origin; with
// jitter each coordinate moves by up to that much (no symmetry left), the
// centroid kept at the origin.
std::vector<Centre> lattice(int edge, double jitter) {
  std::vector<Centre> c;
  std::mt19937_64 g(1234567u + unsigned(edge));
  std::uniform_real_distribution<double> u(-jitter, jitter);
  const double h = 0.5 * (edge - 1);
  double mx = 0, my = 0, mz = 0;
  for (int i = 0; i < edge; ++i)
    for (int j = 0; j < edge; ++j)
      for (int k = 0; k < edge; ++k) {
        Centre p{1, 3.0 * (i - h), 3.0 * (j - h), 3.0 * (k - h)};
        if (jitter > 0) p.x += u(g), p.y += u(g), p.z += u(g);
        mx += p.x, my += p.y, mz += p.z;
        c.push_back(p);
      }
  for (Centre& p : c) p.x -= mx / c.size(), p.y -= my / c.size(), p.z -= mz / c.size();
  return c;
}

// The alkane C(k)H(2k+2) of the other benchmarks, centroid at the origin;
// type 1 carbon, 2 hydrogen.
std::vector<Centre> alkane(int k) {
  load_alkane(k);
  std::vector<Centre> c;
  double mx = 0, my = 0, mz = 0;
  for (int i = 1; i <= molsize.natom; ++i) {
    c.push_back({atomtab.iatno(i) == 6 ? 1 : 2, atomtab.xyz(i, 1), atomtab.xyz(i, 2), atomtab.xyz(i, 3)});
    mx += c.back().x, my += c.back().y, mz += c.back().z;
  }
  for (Centre& p : c) p.x -= mx / c.size(), p.y -= my / c.size(), p.z -= mz / c.size();
  return c;
}

// Mo100C100: a 5 x 5 x 8 rock-salt block of spacing 2.135 angstrom about
// the origin, Mo (type 1) and C (type 2) alternating: C4v about z.
std::vector<Centre> moc_block() {
  const double bohr = double(0.52917725f), a = 2.135 / bohr;
  std::vector<Centre> c;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 8; ++k)
        c.push_back({(i + j + k) % 2 == 0 ? 1 : 2, a * (i - 2), a * (j - 2), a * (k - 3.5)});
  return c;
}

void run_salc(benchmark::State& st, const std::vector<Centre>& c, const char* group) {
  install_entries();
  serve(c);
  salcmain();
  if (lis_group() != group) {
    st.SkipWithError(("no " + std::string(group) + " result, got '" + lis_group() + "'").c_str());
    return;
  }
  for (auto _ : st) {
    salcmain();
    benchmark::DoNotOptimize(pg_testing::mem_files.lis.data());
  }
  st.counters["centres"] = double(c.size());
}

void BM_SalcC60Rotated(benchmark::State& st) {
  std::vector<Centre> c = c60();
  std::mt19937_64 g(20240711u);
  rotate(c, g);
  run_salc(st, c, "Ih");
}
BENCHMARK(BM_SalcC60Rotated)->Unit(benchmark::kMillisecond);

void BM_SalcAlkane200(benchmark::State& st) { run_salc(st, alkane(66), "Cs"); }
BENCHMARK(BM_SalcAlkane200)->Unit(benchmark::kMillisecond);

void BM_SalcAlkane200Rotated(benchmark::State& st) {
  std::vector<Centre> c = alkane(66);
  std::mt19937_64 g(20240712u);
  rotate(c, g);
  run_salc(st, c, "Cs");
}
BENCHMARK(BM_SalcAlkane200Rotated)->Unit(benchmark::kMillisecond);

void BM_SalcMoC200(benchmark::State& st) { run_salc(st, moc_block(), "C4v"); }
BENCHMARK(BM_SalcMoC200)->Unit(benchmark::kMillisecond);

void BM_SalcCubicLattice(benchmark::State& st) {
  run_salc(st, lattice(int(st.range(0)), 0.0), "Oh");
  st.SetComplexityN(st.range(0) * st.range(0) * st.range(0));
}
BENCHMARK(BM_SalcCubicLattice)->DenseRange(3, 7)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SalcPerturbedLattice(benchmark::State& st) {
  run_salc(st, lattice(int(st.range(0)), 0.2), "C1");
  st.SetComplexityN(st.range(0) * st.range(0) * st.range(0));
}
BENCHMARK(BM_SalcPerturbedLattice)->DenseRange(3, 7)->Unit(benchmark::kMillisecond)->Complexity();

// ---------------------------------------------------------------------------
// SAVEIT of 60 atoms with 900 basis functions and symmetry records, into a
// scratch folder removed at exit.

void BM_SaveitSixtyAtoms(benchmark::State& st) {
  struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("pointgroup_bench_" + std::to_string(getpid()));
    fs::path old = fs::current_path();
    Scratch() {
      fs::create_directories(dir);
      fs::current_path(dir);
      unsetenv("FORT50");
    }
    ~Scratch() {
      fio::flush_all();
      std::error_code ec;
      fs::current_path(old, ec);
      fs::remove_all(dir, ec);
    }
  };
  static Scratch scratch;
  static bool meminit = false;
  if (!meminit) {
    MEMINIT();
    meminit = true;
  }
  ioerr.ioerr = 0;
  iout.iout = 6;
  iout.iout2 = 6;
  molsize.natom = 60;
  basdim.nfb = 900;
  symflag.isymm = 8;
  symcnt.nsymop = 8;
  geo23.natom2 = 0;
  geo23.natom3 = 0;
  for (int i = 1; i <= 60; ++i) {
    atomtab.xyz(i, 1) = 0.1 * i;
    atomtab.xyz(i, 2) = -0.05 * i;
    atomtab.xyz(i, 3) = 0.02 * i;
  }
  for (auto _ : st) SAVEIT();
  st.counters["bytes"] = double(fs::file_size(scratch.dir / "fort.50"));
}
BENCHMARK(BM_SaveitSixtyAtoms)->Unit(benchmark::kMillisecond);

}  // namespace
