// The whole exchange: the atoms of the job go out through symtry.xyz, the
// point-group library runs on it, and symtry.lis comes back into the
// symmetry tables. The result files of water, ammonia, a C3 propeller and a
// single atom are compared with committed files checked by hand against the
// layout of symtry.lis (tests/fixtures/symtry/); VYR_REGEN_SYMTRY=1 rewrites
// them from this run instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/units.hpp"
#include "main/symmetry/salcgeo.hpp"
#include "main/win32/fio.hpp"
#include "pointgroup/salc.hpp"
#include "tests/support/jobdir.hpp"
#include "tests/support/support.hpp"
#include "tests/unit/symmetry/salc_testing.hpp"

namespace {

struct Atom {
  int iatno;
  double x, y, z;
};

struct Case {
  const char* name;
  std::vector<Atom> atoms;
  const char* group;
  int nops;
  int nirr;
  int nsytyp;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"water",
       {{8, 0, 0, 0.2214}, {1, 1.431, 0, -0.8866}, {1, -1.431, 0, -0.8866}},
       "C2v", 4, 4, 4},
      {"ammonia",
       {{7, 0, 0, 0.13},
        {1, 1.77, 0, -0.59},
        {1, -0.885, 1.5328649646984565, -0.59},
        {1, -0.885, -1.5328649646984565, -0.59}},
       "C3v", 6, 3, 4},
      {"propeller_c3",
       {{7, 0, 0, 1.1},
        {6, 2.2544945108337093, 0.82295473789308315, 0},
        {6, -1.8399469645970283, 1.5409721501280222, 0},
        {6, -0.41454754623668133, -2.3639268880211048, 0},
        {1, 2.4242788762555909, 3.0549749475471852, -0.6},
        {1, -3.8578253506286906, 0.57199961892174156, -0.6},
        {1, 1.4335464743730983, -3.6269745664689266, -0.6}},
       "C3", 3, 3, 2},
      {"neon_atom", {{10, 0, 0, 0}}, "D4h", 16, 10, 12},
  };
  return c;
}

class SalcRoundTrip : public JobTest<>, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    salc_testing::start_exchange(dir_);
    symflag.isymm = 8;
    const Case& c = cases()[GetParam()];
    int i = 0;
    for (const Atom& a : c.atoms) salc_testing::add_atom(++i, a.iatno, a.x, a.y, a.z);
  }
  static std::string fixture(const std::string& name) {
    return (source_dir() / "tests/fixtures/symtry" / (name + ".lis")).string();
  }
};

TEST_P(SalcRoundTrip, ResultFileAsCheckedAndReadBack) {
  const Case& c = cases()[GetParam()];
  SALCGEO(1, 0, 1);
  connect_pointgroup_library();
  testing::internal::CaptureStdout();
  salcmain();
  const std::string console = testing::internal::GetCapturedStdout();
  // The second pass announces the move and the reorientation, nothing else.
  EXPECT_EQ(console,
            "\tMolecule translated to center of mass \n\tMolecule reoriented along symmetry axes\n");
  fio::flush(punit::iosymlis);
  const std::string written = read_file(dir_ / "symtry.lis");
  if (std::getenv("VYR_REGEN_SYMTRY")) {
    std::ofstream(fixture(c.name), std::ios::binary) << written;
  }
  EXPECT_EQ(written, read_file(fixture(c.name)));

  RDSYM(0);
  EXPECT_EQ(symnam.grpnam.view(), std::string(c.group) + std::string(8 - std::string(c.group).size(), ' '));
  EXPECT_EQ(symcnt.nsymop, c.nops);
  EXPECT_EQ(symgrp.nirr, c.nirr);
  EXPECT_EQ(reptab.nsytyp, c.nsytyp);
  EXPECT_EQ(symflag.isymm, 8);
  EXPECT_EQ(symcnt.iopord(1), 1);
  EXPECT_EQ(symcnt.iopsgn(1), 1);
  EXPECT_EQ(symnam.opnam(1).view(), "E       ");
  // The geometry taken over is the symmetrized one of the file: every
  // operation maps the atoms onto atoms of the same element.
  for (int k = 1; k <= symcnt.nsymop; ++k) {
    for (int a = 1; a <= molsize.natom; ++a) {
      double y[3] = {0, 0, 0};
      for (int r = 1; r <= 3; ++r)
        for (int s = 1; s <= 3; ++s) y[r - 1] += symmap.rotop(r, s, k) * atomtab.xyz(a, s);
      double best = 1e30;
      for (int b = 1; b <= molsize.natom; ++b) {
        if (atomtab.iatno(b) != atomtab.iatno(a)) continue;
        double d = 0;
        for (int r = 1; r <= 3; ++r) d += std::abs(y[r - 1] - atomtab.xyz(b, r));
        best = std::min(best, d);
      }
      EXPECT_LT(best, 1e-12) << "operation " << k << " atom " << a;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, SalcRoundTrip, ::testing::Range(0, int(cases().size())),
                         [](const auto& info) { return std::string(cases()[info.param].name); });

}  // namespace
