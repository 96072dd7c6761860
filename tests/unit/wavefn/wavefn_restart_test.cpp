// The wavefunction tables across the restart road: vyr runs twice in one
// folder, the second run restores the state file and sets the shells up
// again from the restored settings. The entries of the wavefunction blocks
// it writes back (orbital and electron counts, Hamiltonian options, pair
// counts, couplings, occupations, pair orbitals, shells) must be bit for
// bit those of the first run, and must hold the counts and couplings worked
// out by hand for each job; at ip149=2 both runs print the same counts and
// shells. The first run, at ip2=0, also leaves the job summary's orbital
// lines in the log file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/statefile.hpp"
#include "tests/support/jobdir.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// The jobs

const char* const kWater =
    "&zmat\n"
    "O1\n"
    "H2 O1 0.96\n"
    "H3 O1 0.96 H2 104.5\n"
    "&\n";

// One water job with what its tables must hold. Orbital lists run over the
// occupied orbitals 1..nocc, Hamiltonian lists over 1..nham, shell lists
// over 1..nshl.
struct Job {
  const char* name;
  const char* gen;       // extra &gen lines
  const char* sections;  // sections after &zmat
  int nelec, nalpha, nbeta;
  int ncore, nopen, ngvb, nocc, nvirt;
  int npair, irohfu, nham, nshl;
  std::vector<int> iorbshl, iorbham, ihamshl, norbshl, norbham;
  // ncrshlst, nopshlst, nprshlst, ncrhamst, nophamst, nprhamst
  std::vector<int> starts;
  Lines summary;  // the orbital lines of the job summary, in order
};

void PrintTo(const Job& job, std::ostream* os) { *os << job.name; }

// 10 electrons, 25 basis functions (6-31G**, Cartesian d).
const Job kJobs[] = {
    // Closed shell: five doubly occupied orbitals in one shell.
    {"closed", "", "", 10, 5, 5, 5, 0, 0, 5, 20, 0, 0, 1, 1,
     {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1}, {5}, {5}, {1, 0, 0, 1, 0, 0},
     {"  Total electrons:         10",
      "  Alpha electrons:          5",
      "  Beta electrons:           5",
      "  Total orbitals:          25",
      "  Core orbitals:            5",
      "  Open-shell orbitals:      0",
      "  Occupied orbitals:        5",
      "  Shells:                   1"}},
    // Triplet with the default irohf 2: four closed orbitals, two open ones
    // in one shell and one Hamiltonian.
    {"triplet", "multip=3\n", "", 10, 6, 4, 4, 2, 0, 6, 19, 0, 2, 2, 2,
     {1, 1, 1, 1, 2, 2}, {1, 1, 1, 1, 2, 2}, {1, 2}, {4, 2}, {4, 2}, {1, 2, 0, 1, 2, 0},
     {"  Total electrons:         10",
      "  Alpha electrons:          6",
      "  Beta electrons:           4",
      "  Total orbitals:          25",
      "  Core orbitals:            4",
      "  Open-shell orbitals:      2",
      "  Occupied orbitals:        6",
      "  Shells:                   2"}},
    // Two O-H pairs after three closed orbitals: the first natural orbitals
    // of both pairs (4, 5), then the second ones (6, 7), each a shell and a
    // Hamiltonian of its own.
    {"gvb2", "", "&gvb\n1 O1 H2\n1 O1 H3\n&\n", 10, 5, 5, 3, 0, 4, 7, 18, 2, 0, 5, 5,
     {1, 1, 1, 2, 3, 4, 5}, {1, 1, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {3, 1, 1, 1, 1}, {3, 1, 1, 1, 1},
     {1, 0, 2, 1, 0, 2},
     {"  Total electrons:         10",
      "  Alpha electrons:          5",
      "  Beta electrons:           5",
      "  Total orbitals:          25",
      "  Core orbitals:            3",
      "  Open-shell orbitals:      0",
      "  GVB pairs:                2",
      "  GVB orbitals:             4",
      "  Occupied orbitals:        7",
      "  Shells:                   5"}},
};

// The default pair coefficients (0.9, -0.1, kept in single precision),
// normalized.
double pair_c1() {
  const double g = double(0.9f), u = double(-0.1f);
  return g / std::sqrt(g * g + u * u);
}
double pair_c2() {
  const double g = double(0.9f), u = double(-0.1f);
  return u / std::sqrt(g * g + u * u);
}

// eff, aj and bk of the job's shells (1-based, nshl x nshl).
struct Couplings {
  std::vector<double> eff;
  std::vector<std::vector<double>> aj, bk;
};

Couplings couplings(const Job& job) {
  const int n = job.nshl;
  Couplings c;
  c.eff.assign(n + 1, 0.0);
  c.aj.assign(n + 1, std::vector<double>(n + 1, 0.0));
  c.bk = c.aj;
  const std::string name = job.name;
  if (name == "closed") {
    c.eff[1] = 1.0;
    c.aj[1][1] = 2.0;
    c.bk[1][1] = -1.0;
  } else if (name == "triplet") {
    // The ROHF coupling set: not the product rule (aj(1,1) is 1, not 2).
    c.eff[1] = 1.0;
    c.eff[2] = 0.5;
    c.aj[1][1] = 1.0;
    c.aj[2][1] = 0.5;
    c.aj[1][2] = 1.0;
    c.aj[2][2] = 0.5;
    c.bk[1][1] = c.bk[2][1] = c.bk[1][2] = -0.5;
    c.bk[2][2] = 0.0;
  } else {
    // Shells 2, 3: first natural orbitals of pairs 1, 2; shells 4, 5: the
    // second ones. Occupation c^2; between shells 2 eff eff and -eff eff,
    // within a pair no Coulomb term and exchange c1 c2.
    const double c1 = pair_c1(), c2 = pair_c2();
    c.eff = {0.0, 1.0, c1 * c1, c1 * c1, c2 * c2, c2 * c2};
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        c.aj[i][j] = 2.0 * c.eff[i] * c.eff[j];
        c.bk[i][j] = -c.eff[i] * c.eff[j];
      }
    for (int s = 2; s <= 5; ++s) {
      c.aj[s][s] = 2.0 * c.eff[s];
      c.bk[s][s] = -c.eff[s];
    }
    for (int s : {2, 3}) {
      c.aj[s][s + 2] = c.aj[s + 2][s] = 0.0;
      c.bk[s][s + 2] = c.bk[s + 2][s] = c1 * c2;
    }
  }
  return c;
}

// ---------------------------------------------------------------------------
// Runs and state files

void spit(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// One run of vyr in folder d as the driver runs it; every unit but the input
// file and the data files on its default name in d.
int run_vyr(const fs::path& d) {
  const fs::path mass = source_dir() / "data" / "default.mass";
  const std::string cmd = "cd '" + d.string() + "' && env -u FORT50 -u FORT81 -u FORT82 FORT12=water.in " +
                          vyr_data_files() + " FORT23='" + mass.string() + "' '" + (bin_dir() / "vyr").string() +
                          "' '*PATH*water' >>console 2>&1";
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The state-file entries of the wavefunction blocks.
const char* const kWavefnEntries[] = {"37", "38", "39", "40", "81", "82", "83", "84", "85", "86"};

bool wanted(const std::string& id) {
  return std::find(std::begin(kWavefnEntries), std::end(kWavefnEntries), id) != std::end(kWavefnEntries);
}

// The records of the wavefunction entries of a state file, by entry id. The
// file is split along the record table with the atom and basis-function
// counts it holds itself (restored first); the wavefunction entries all lie
// in the main sequence, before any symmetry record.
std::map<std::string, std::vector<std::string>> wavefn_records(const fs::path& path) {
  restore_state(path);
  const int natom = molsize.natom, nfb = basdim.nfb;
  const std::vector<std::string> recs = read_frames(path);
  std::map<std::string, std::vector<std::string>> out;
  std::size_t k = 0;
  for (const statefile::Entry& e : statefile::main_entries()) {
    const std::size_t bytes = e.record_bytes(natom, nfb);
    if (bytes == 0) continue;
    for (int c = 0; c < e.records(natom); ++c, ++k) {
      if (k >= recs.size()) {
        ADD_FAILURE() << path << " ends in entry " << e.id;
        return out;
      }
      if (!wanted(e.id)) continue;
      EXPECT_EQ(recs[k].size(), bytes) << path << " entry " << e.id;
      out[e.id].push_back(recs[k]);
    }
  }
  return out;
}

// The count and shell lines that SETHAMS prints at ip149=2, in order.
Lines printed_tables(Lines::const_iterator first, Lines::const_iterator last) {
  Lines v;
  for (auto it = first; it != last; ++it)
    if (it->rfind(" number of ", 0) == 0 || it->rfind("Shell ", 0) == 0 || it->rfind(" fi = ", 0) == 0)
      v.push_back(*it);
  return v;
}

// Clears the blocks a restore fills, so that nothing a test checks can
// come from an earlier restore.
void clear_wavefn_blocks() {
  orbcnt = orbcnt_blk{};
  elecnt = elecnt_blk{};
  hamopt = hamopt_blk{};
  paircnt = paircnt_blk{};
  hamshell = hamshell_blk{};
  hamcoef = hamcoef_blk{};
  gvbci = gvbci_blk{};
  orbeng = orbeng_blk{};
}

// ---------------------------------------------------------------------------
// The tests

class RestartRoad : public ::testing::TestWithParam<Job> {
 protected:
  void SetUp() override {
    if (!fs::exists(bin_dir() / "vyr")) GTEST_SKIP() << "no vyr in " << bin_dir();
    const Job& job = GetParam();
    spit(dir_ / "water.in", std::string("JOB: water\n&gen\nbasis=6-31g**\nip2=0\nip149=2\n") + job.gen + "&\n" +
                                kWater + job.sections);
  }
  JobDir dir_;
};

TEST_P(RestartRoad, WritesTheWavefunctionEntriesBackBitForBit) {
  const Job& job = GetParam();
  ASSERT_EQ(run_vyr(dir_.path()), 0) << read_file(dir_ / "console") << read_file(dir_ / "out");
  const Lines log = read_lines(dir_ / "water.txt");
  fs::copy_file(dir_ / "fort.50", dir_ / "first.50");
  ASSERT_EQ(run_vyr(dir_.path()), 0) << read_file(dir_ / "console") << read_file(dir_ / "out");
  const Lines out = read_lines(dir_ / "out");
  const auto restart = std::find(out.begin(), out.end(), "  Restarting with info read from unit 50");
  ASSERT_NE(restart, out.end()) << join(out);
  ASSERT_EQ(std::find(restart + 1, out.end(), *restart), out.end()) << join(out);

  // At ip149=2 both roads print the counts and shells they set up: the
  // restart road's must be the fresh road's.
  const Lines fresh_tables = printed_tables(out.begin(), restart);
  const Lines restart_tables = printed_tables(restart, out.end());
  EXPECT_EQ(std::count(fresh_tables.begin(), fresh_tables.end(), " number of electrons..........         10"), 1)
      << join(fresh_tables);
  EXPECT_EQ(std::count_if(fresh_tables.begin(), fresh_tables.end(),
                          [](const std::string& l) { return l.rfind("Shell ", 0) == 0; }),
            job.nshl)
      << join(fresh_tables);
  EXPECT_EQ(join(restart_tables), join(fresh_tables));

  // The job summary of the first run: its orbital lines, in a row.
  const bool in_a_row = std::search(log.begin(), log.end(), job.summary.begin(), job.summary.end()) != log.end();
  EXPECT_TRUE(in_a_row) << join(log);

  const auto first = wavefn_records(dir_ / "first.50");
  clear_wavefn_blocks();
  const auto second = wavefn_records(dir_ / "fort.50");
  for (const char* id : kWavefnEntries) {
    ASSERT_TRUE(first.count(id) && second.count(id)) << "entry " << id << " not written";
    EXPECT_TRUE(first.at(id) == second.at(id)) << "entry " << id << " differs between the runs";
  }

  // What the second run wrote, restored into clean blocks.
  const int nfb = basdim.nfb;
  ASSERT_EQ(nfb, 25);
  EXPECT_EQ(elecnt.nelec, job.nelec);
  EXPECT_EQ(elecnt.nalpha, job.nalpha);
  EXPECT_EQ(elecnt.nbeta, job.nbeta);
  EXPECT_EQ(orbcnt.ncore, job.ncore);
  EXPECT_EQ(orbcnt.nopen, job.nopen);
  EXPECT_EQ(orbcnt.ngvb, job.ngvb);
  EXPECT_EQ(orbcnt.nocc, job.nocc);
  EXPECT_EQ(orbcnt.norb, 25);
  EXPECT_EQ(orbcnt.nvirt, job.nvirt);
  EXPECT_EQ(paircnt.npair, job.npair);
  EXPECT_EQ(hamopt.ihamtyp, 0);
  EXPECT_EQ(hamopt.irohfu, job.irohfu);
  EXPECT_EQ(molsize.nham, job.nham);
  EXPECT_EQ(hamshell.nshl, job.nshl);
  const std::vector<int> starts = {hamshell.ncrshlst, hamshell.nopshlst, hamshell.nprshlst,
                                   hamshell.ncrhamst, hamshell.nophamst, hamshell.nprhamst};
  EXPECT_EQ(starts, job.starts);

  // Orbital lists: the occupied orbitals as listed, 0 for the virtual ones.
  for (int i = 1; i <= nfb; ++i) {
    const bool occ = i <= job.nocc;
    EXPECT_EQ(hamshell.iorbshl(i), occ ? job.iorbshl[i - 1] : 0) << "iorbshl(" << i << ")";
    EXPECT_EQ(hamshell.iorbham(i), occ ? job.iorbham[i - 1] : 0) << "iorbham(" << i << ")";
  }
  for (int h = 1; h <= plimit::nomx; ++h)
    EXPECT_EQ(hamshell.ihamshl(h), h <= job.nham ? job.ihamshl[h - 1] : 0) << "ihamshl(" << h << ")";
  for (int s = 1; s <= plimit::mxham; ++s) {
    EXPECT_EQ(hamshell.norbshl(s), s <= job.nshl ? job.norbshl[s - 1] : 0) << "norbshl(" << s << ")";
    EXPECT_EQ(hamshell.norbham(s), s <= job.nham ? job.norbham[s - 1] : 0) << "norbham(" << s << ")";
  }

  // Couplings, and the occupations: eff of each occupied orbital's shell,
  // 0 beyond.
  const Couplings c = couplings(job);
  for (int i = 1; i <= job.nshl; ++i) {
    EXPECT_NEAR(hamcoef.eff(i), c.eff[i], 1e-14) << "eff(" << i << ")";
    for (int j = 1; j <= job.nshl; ++j) {
      EXPECT_NEAR(hamcoef.aj(i, j), c.aj[i][j], 1e-14) << "aj(" << i << "," << j << ")";
      EXPECT_NEAR(hamcoef.bk(i, j), c.bk[i][j], 1e-14) << "bk(" << i << "," << j << ")";
    }
  }
  for (int i = 1; i <= nfb; ++i)
    EXPECT_NEAR(orbeng.occ(i), i <= job.nocc ? c.eff[job.iorbshl[i - 1]] : 0.0, 1e-14) << "orbeng(" << i << ")";

  // The pairs: two electrons each, natural orbitals (4, 6) and (5, 7).
  const int natural[2][2] = {{4, 6}, {5, 7}};
  for (int p = 1; p <= job.npair; ++p) {
    EXPECT_EQ(gvbci.nelpr(p), 2) << p;
    EXPECT_EQ(gvbci.iorbpr(p, 1), natural[p - 1][0]) << p;
    EXPECT_EQ(gvbci.iorbpr(p, 2), natural[p - 1][1]) << p;
    // 0.9/sqrt(0.82) and -0.1/sqrt(0.82), to the single precision of the
    // defaults.
    EXPECT_NEAR(gvbci.cipr(p, 1), 0.99388373, 1e-7) << p;
    EXPECT_NEAR(gvbci.cipr(p, 2), -0.11043153, 1e-7) << p;
    EXPECT_NEAR(gvbci.cipr(p, 1), pair_c1(), 1e-14) << p;
    EXPECT_NEAR(gvbci.cipr(p, 2), pair_c2(), 1e-14) << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Water, RestartRoad, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<Job>& info) { return std::string(info.param.name); });

}  // namespace
