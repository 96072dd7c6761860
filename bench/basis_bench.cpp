// Basis set-up of the setup program's fresh road, from the assembly of the
// basis out of the library file to the atom groups, for 100 and 200 atoms
// (2500 and 5000 functions: Na and K in 6-31+G*, 23 and 27 functions,
// alternating), strips of at most 300 columns.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "bench/bench_scratch.hpp"
#include "main/basis/basis_block.hpp"
#include "main/basis/basis_decon.hpp"
#include "main/basis/basis_group.hpp"
#include "main/basis/basis_set.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/strips.hpp"

namespace {

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("FORT11", (std::string(VYR_SOURCE_DIR) + "/data/default.basis").c_str(), 1);
  enter_scratch_dir("basis_bench");
  MEMINIT();
  PREPL();
  iout.iout = 6;
}

void set_molecule(int natom) {
  molsize.natom = natom;
  for (int a = 1; a <= natom; ++a) {
    atomtab.iatno(a) = a % 2 == 1 ? 11 : 19;
    atomtab.iatbas(a) = atomtab.iatgrd(a) = atomtab.iatdaf(a) = atomtab.iatnuc(a) = 1;
    atomtab.xyz(a, 1) = 4.0 * (a % 10);
    atomtab.xyz(a, 2) = 4.0 * ((a / 10) % 10);
    atomtab.xyz(a, 3) = 4.0 * (a / 100);
    atbasnm.bname(a) = "6-31+g*";
  }
  stripsz.mxstrip = 300;
  gsssrc = gsssrc_blk{};
}

void BM_BasisSetup(benchmark::State& state) {
  setup_once();
  const int natom = static_cast<int>(state.range(0));
  for (auto _ : state) {
    set_molecule(natom);
    BASISET();
    FIXBASIS();
    BFBLOCK();
    BFBLOCK2();
    DECONPAS();
    RENORM();
    STRIPS();
    SETKSBL();
    FATTYPE();
    benchmark::DoNotOptimize(basdim.nfb);
  }
  state.counters["nfb"] = basdim.nfb;
}
BENCHMARK(BM_BasisSetup)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
