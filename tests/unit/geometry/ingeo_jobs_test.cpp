// Whole vyr jobs through the geometry reader: the formula line of several
// molecules, and what a path search with a lone &zmat3 leaves in the state
// file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/statefile.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Runs vyr on the input text in the folder of job; returns its exit code.
int run_vyr(const JobDir& job, const std::string& input) {
  const fs::path vyr = bin_dir() / "vyr";
  EXPECT_TRUE(fs::exists(vyr)) << vyr;
  std::ofstream(job / "job.in") << input;
  const std::string cmd = "cd '" + job.path().string() + "' && env -u FORT50 FORT12=job.in " + vyr_data_files() + " FORT23='" +
                          (source_dir() / "data/default.mass").string() + "' '" + vyr.string() +
                          "' '*PATH*job' >console 2>&1";
  const int st = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(st));
  return WEXITSTATUS(st);
}

std::string cartesian_job(const std::string& atoms) { return "JOB: job\n&gen\n&\n&zmat\n" + atoms + "&\n"; }

struct FormulaJob {
  const char* name;
  const char* atoms;  // Cartesian atom lines, angstroms
  const char* formula;
};

TEST(GeometryJob, FormulaOfTheRealAtoms) {
  const FormulaJob jobs[] = {
      {"methane",
       "C1 0 0 0\nH2 0.63 0.63 0.63\nH3 -0.63 -0.63 0.63\nH4 -0.63 0.63 -0.63\nH5 0.63 -0.63 -0.63\n", "CH4"},
      {"ammonia", "N1 0 0 0.1\nH2 0.94 0 -0.27\nH3 -0.47 0.81 -0.27\nH4 -0.47 -0.81 -0.27\n", "NH3"},
      {"sulfuric acid",
       "S1 0 0 0\nO2 1.42 0 0\nO3 -1.42 0 0\nO4 0 1.57 0.2\nO5 0 -1.57 0.2\nH6 0 2.0 1.1\nH7 0 -2.0 1.1\n", "H2SO4"},
      {"sodium chloride", "Na1 0 0 0\nCl2 0 0 2.36\n", "NaCl"},
      {"carbon dioxide", "C1 0 0 0\nO2 0 0 1.16\nO3 0 0 -1.16\n", "CO2"},
      {"benzene",
       "C1 1.39 0 0\nC2 0.695 1.204 0\nC3 -0.695 1.204 0\nC4 -1.39 0 0\nC5 -0.695 -1.204 0\nC6 0.695 -1.204 0\n"
       "H7 2.47 0 0\nH8 1.235 2.139 0\nH9 -1.235 2.139 0\nH10 -2.47 0 0\nH11 -1.235 -2.139 0\nH12 1.235 -2.139 0\n",
       "C6H6"},
      {"iron pentacarbonyl",
       "Fe1 0 0 0\nC2 0 0 1.81\nO3 0 0 2.95\nC4 0 0 -1.81\nO5 0 0 -2.95\nC6 1.83 0 0\nO7 2.97 0 0\n"
       "C8 -0.915 1.585 0\nO9 -1.485 2.572 0\nC10 -0.915 -1.585 0\nO11 -1.485 -2.572 0\n",
       "FeC5O5"},
  };
  for (const FormulaJob& j : jobs) {
    const JobDir job;
    ASSERT_EQ(run_vyr(job, cartesian_job(j.atoms)), 0) << j.name << "\n" << read_file(job / "console");
    const Lines out = read_lines(job / "out");
    const std::string want = std::string("  Stoichiometry:        ") + j.formula;
    EXPECT_NE(std::find(out.begin(), out.end(), want), out.end()) << j.name << ": no line \"" << want << "\"";
  }
}

// A lone &zmat3 is stored as geometry 2; geometry 1 stays the current one.
TEST(GeometryJob, LoneZmat3TakesTheSlotOfGeometry2) {
  const JobDir job;
  const std::string input =
      "JOB: job\n&gen\nigeopt=2\n&\n&zmat\nC1\nN2 C1 1.18\nH3 C1 1.15 N2 70.0\n&\n"
      "&zmat3\nC1\nN2 C1 1.16\nH3 C1 1.07 N2 179.0\n&\n";
  ASSERT_EQ(run_vyr(job, input), 0) << read_file(job / "console");
  geo23 = geo23_blk{};
  optset.nzmat = -1;
  ioerr.ioerr = 0;
  iout.iout = iout.iout2 = 6;
  READIT();
  EXPECT_EQ(molsize.natom, 3);
  EXPECT_EQ(geo23.natom2, 3);
  EXPECT_EQ(geo23.natom3, 0);
  EXPECT_EQ(optset.nzmat, 1);
  // Geometry 2 holds the &zmat3 molecule: its C-H distance, 1.07 angstroms.
  double d2 = 0.0;
  for (int c = 1; c <= 3; ++c) d2 += (geo23.xyz2(3, c) - geo23.xyz2(1, c)) * (geo23.xyz2(3, c) - geo23.xyz2(1, c));
  EXPECT_NEAR(std::sqrt(d2) * sp(0.52917725), 1.07, 1e-9);
}

}  // namespace
