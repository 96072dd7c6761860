// The restricted CI from the integral transformation to the converged
// energy (LTRANWOX + WOXMAIN, in process, files included) on the ladder of
// bench/data/h2xN: N far-apart H2/STO-3G units, one CI pair each
// (bench/wox_ladder.py; 388 to 10915 CSFs).
//
// BM_WoxCi/N, per rung (fastest of the runs where there are several):
//   ci_s       LTRANWOX + WOXMAIN, wall seconds
//   passes     passes of the subspace iteration (the "Iter." lines of out);
//              converged: 1 when out has the converged line
//   pass_s     one pass (the sigma build of all families, SIGFILL, EIGITER):
//              the mean over a cycle of four passes (2 -> 3 -> 4 -> 5 -> 2
//              vectors) run after WOXMAIN from the vectors of its last
//              restart, the fastest of three cycles (vanished: passes whose
//              correction vanished)
//   csfs, reclen
//   peak_bytes the work array's high-water mark over the run (memtab)
//   peak_reclen peak_bytes / (8 reclen): the run's arrays in reclen buffers
//   start_bytes what the start space holds (srs, sij, hmat, 3 reclen reals,
//              2 lenconf integers, the largest list buffer): the peak's
//              model; lenconf and lenlist (the largest list record) beside
//   energy_err the CI energy minus the ladder's expected energy (a closed
//              form of independent units, expect.txt); the run fails beyond
//              1e-5
//   oracle_s   (388, 645 CSFs) the determinant oracle tests/oracle/
//              wox_oracle.py on the same job, wall seconds of the whole
//              script, once; oracle_ratio = ci_s / oracle_s (target 0.01 or
//              less); skipped with a message without /usr/bin/python3,
//              numpy or scipy.
// BM_WoxCiFit: the exponent b of pass_s = a ncsf^b, least squares in the
// logarithms over the rungs measured before it (target: 2 or less).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "main/blocks/all.hpp"
#include "main/runtime/io.hpp"
#include "main/runtime/memory.hpp"
#include "main/runtime/statefile.hpp"
#include "main/runtime/units.hpp"
#include "main/runtime/workfiles.hpp"
#include "main/symmetry/usesym.hpp"
#include "main/win32/fio.hpp"
#include "main/wox/wox_driver.hpp"
#include "main/wox/wox_files.hpp"
#include "main/wox/wox_iter.hpp"
#include "main/wox/wox_nmrs.hpp"
#include "main/wox/wox_state.hpp"
#include "main/wox/wox_tran.hpp"
#include "tools/woxfix/fcidump.hpp"
#include "tools/woxfix/woxjob.hpp"
#include "tools/woxfix/woxwrite.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = VYR_SOURCE_DIR;

// Every unit a run connects: the log and out, the state file and the
// transformation's work files, the CI's spin data, lists and vector files.
constexpr int kUnits[] = {0,
                          6,
                          punit::iosave,
                          punit::ionbyn,
                          punit::ionxnl,
                          punit::iowrk1,
                          punit::iowrk2,
                          punit::iowrk3,
                          punit::iodfrot,
                          punit::iospin,
                          punit::iosef,
                          punit::ioconf,
                          punit::iointm,
                          punit::ioints,
                          punit::iointd,
                          punit::iovec1,
                          punit::iovec2,
                          punit::iovec5,
                          punit::iosigv,
                          punit::iosig1,
                          punit::iosig5,
                          punit::iohdiag};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Expect {
  int ncsf = 0;
  double energy = 0.0;
};

Expect read_expect(const fs::path& dir) {
  Expect e;
  std::ifstream in(dir / "expect.txt");
  for (std::string key; in >> key;) {
    if (key == "ncsf") in >> e.ncsf;
    if (key == "energy") in >> e.energy;
  }
  return e;
}

// A fresh folder for one run, the job state of the rung written there by
// woxfix's library and restored as wox restores it; false with a message
// when the job cannot be made.
bool prepare(const fs::path& data, const fs::path& dir, std::string& error) {
  fio::flush_all();
  for (int u : kUnits)
    if (fio::is_open(u)) fio::close(u);
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  fs::current_path(dir);
  fcidump::Integrals ints;
  woxfix::Job job;
  if (!fcidump::read((data / "FCIDUMP").string(), ints, error)) return false;
  if (!woxfix::read_job((data / "job.fix").string(), job, error)) return false;
  if (!woxfix::check_job(job, ints, "job.fix", error)) return false;
  woxfix::write_job(job, ints);
  if (fio::is_open(punit::iosave)) fio::close(punit::iosave);
  SETIONUM();
  STDIO("wox");
  fio::OpenSpec conn;
  conn.file = (dir / fio::default_name(punit::iosave)).string();
  conn.form = fio::Form::Unformatted;
  conn.status = fio::Status::Old;
  fio::open(punit::iosave, conn);
  READIT();
  fio::close(punit::iosave);
  MEMINIT();
  INITIO();
  SYMSCF();
  cipairs = cipairs_blk{};
  select_ci_pairs();
  ::setenv(("FORT" + std::to_string(punit::iospin)).c_str(), (kSource / "data" / "spinperm.dat").c_str(), 1);
  return true;
}

// What wox's main routine does from the transformation on.
void run_ci() {
  transform_ci_integrals();
  WOXMAIN();
  fio::flush_all();
}

// The passes of the iteration table in out (its largest pass number), and
// whether the converged line was written.
struct Table {
  int passes = 0;
  bool converged = false;
};

Table read_table(const fs::path& out) {
  Table t;
  std::ifstream in(out);
  // " iii     nnn     eeeeeeeee.eeeeeeeeeee[    d.dddddddd]"; dE as F9.8
  // prints no digit before the point.
  const std::regex row(R"(^ +([0-9]+) +([0-9]+) +-?[0-9]*\.[0-9]+( +[0-9]*\.[0-9]+)?$)");
  bool inside = false;
  for (std::string l; std::getline(in, l);) {
    if (l.find("-----   -----") != std::string::npos) inside = true;
    if (l.find("Converged Total WOX Energy") != std::string::npos) t.converged = true;
    std::smatch m;
    if (inside && std::regex_match(l, m, row)) t.passes = std::max(t.passes, std::stoi(m[1].str()));
  }
  return t;
}

// The spin coupling array of the run, made again as WOXMAIN made it (its
// own copy was given back with the work array's blocks), and the scratch of
// the spin coupling terms.
struct Spin {
  std::vector<double> srs, sij;
};
Spin spin_arrays() {
  Spin s;
  const int maxexc = cipairs.maxexc, nopp = orbcnt.nopen / 2, nodd = orbcnt.nopen - 2 * nopp;
  const int nsefrec = spintab.nsefrec, nsefmx = spintab.nsefmx;
  s.srs.assign(std::size_t(112) * std::size_t(nsefrec) * std::size_t(nsefrec + 1) / 2, 0.0);
  s.sij.assign(std::size_t(112) * std::size_t(nsefmx) * std::size_t(nsefmx), 0.0);
  NMRS(maxexc, nopp + maxexc + 2, nodd, nsefrec, s.srs.data());
  return s;
}

// The subspace state of a restart from the vectors on unit 76 (the last
// restart's, or the start vectors): those are slots 1..nsubv of unit 77 too.
void restart_state() {
  civec.resetflag = 1;
  civec.nbasis = civec.nsubv;
  for (int j = 1; j <= civec.nsubv; ++j)
    for (int i = 1; i <= civec.nsubv; ++i) cisub.v(i, j) = i == j ? 1.0 : 0.0;
}

// One pass of the iteration as the driver runs it (step 21.5 without the
// printing); pass > 3, so the subspace sigma file is kept. True when the
// correction vanished.
bool one_pass(int pass, Spin& spin) {
  woxdrv::Road r;
  r.nwox = cipairs.nwox;
  r.maxexc = cipairs.maxexc;
  r.nopen = orbcnt.nopen;
  r.nopp = r.nopen / 2;
  r.nodd = r.nopen - 2 * r.nopp;
  r.multip = paircnt.multip;
  r.nsefrec = spintab.nsefrec;
  woxdrv::IterBlocks b;
  woxdrv::take_iteration(b);
  woxdrv::build_sigma(r, pass, spin.srs.data(), spin.sij.data(), b);
  SIGFILL(wkarr.real(b.sigma1), wkarr.real(b.sigma2));
  bool vanished = false;
  EIGITER(1, wkarr.real(b.sigma1), wkarr.real(b.sigma2), wkarr.real(b.cvec1), wkarr.real(b.cvec2), &vanished);
  woxdrv::release_iteration(b);
  fio::flush_all();
  return vanished;
}

// Seconds of the determinant oracle on the rung's job (a copy in dir), or
// a negative value when it cannot run; its lowest energy into energy.
double run_oracle(const fs::path& data, const fs::path& dir, double& energy, std::string& why) {
  if (std::system("/usr/bin/python3 -c 'import numpy, scipy' >/dev/null 2>&1") != 0) {
    why = "/usr/bin/python3 with numpy and scipy not available";
    return -1.0;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  fs::copy_file(data / "FCIDUMP", dir / "FCIDUMP");
  fs::copy_file(data / "job.fix", dir / "job.fix");
  const std::string cmd = "/usr/bin/python3 " + (kSource / "tests" / "oracle" / "wox_oracle.py").string() + " " +
                          dir.string() + "/ >" + (dir / "oracle.log").string() + " 2>&1";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const double t = seconds_since(t0);
  if (rc != 0) {
    // The scratch folder goes at exit: its last line into the message.
    std::ifstream log(dir / "oracle.log");
    std::string last;
    for (std::string l; std::getline(log, l);)
      if (!l.empty()) last = l;
    why = "the oracle failed: " + last;
    return -1.0;
  }
  std::ifstream in(dir / "energy.txt");
  energy = std::nan("");
  for (std::string l; std::getline(in, l);) {
    std::istringstream s(l);
    std::string key;
    if (s >> key && key == "lowest") s >> energy;
  }
  if (std::isnan(energy)) {
    std::ifstream sp(dir / "spectrum.txt");
    for (std::string l; std::getline(sp, l);)
      if (!l.empty() && l[0] != '#') {
        energy = std::stod(l);
        break;
      }
  }
  return t;
}

struct Result {
  int ncsf = 0;
  double pass_s = 0.0;
};
std::map<int, Result>& results() {
  static std::map<int, Result> r;
  return r;
}

void BM_WoxCi(benchmark::State& st) {
  static bool entered = false;
  if (!entered) {
    MEMINIT();
    enter_scratch_dir("wox_ci_bench");
    entered = true;
  }
  const int n = static_cast<int>(st.range(0));
  const std::string rung = "h2x" + std::to_string(n);
  const fs::path data = kSource / "bench" / "data" / rung;
  static const fs::path root = fs::current_path();
  const fs::path dir = root / rung;
  const Expect expect = read_expect(data);

  double best = 1e300, best_pass = 1e300;
  Table table;
  std::int64_t peak = 0;
  double energy = 0.0;
  int vanished = 0;
  for (auto _ : st) {
    std::string error;
    if (!prepare(data, dir, error)) {
      st.SkipWithError(error.c_str());
      break;
    }
    const auto t0 = std::chrono::steady_clock::now();
    run_ci();
    const double t = seconds_since(t0);
    st.SetIterationTime(t);
    best = std::min(best, t);
    peak = std::max(peak, memtab.maxbyt);
    energy = enrgs.energy(5);
    table = read_table(dir / "out");
    // Cycles of four passes from the last restart (2, 3, 4 and 5 vectors);
    // the machine may be shared: the fastest of three.
    Spin spin = spin_arrays();
    for (int rep = 0; rep < 3; ++rep) {
      restart_state();
      double cycle = 0.0;
      for (int k = 1; k <= 4; ++k) {
        const auto tp = std::chrono::steady_clock::now();
        vanished += one_pass(100 + 4 * rep + k, spin);
        cycle += seconds_since(tp);
      }
      best_pass = std::min(best_pass, cycle / 4.0);
    }
  }
  fs::current_path(root);
  if (ciconf.ncsf != expect.ncsf) {
    const std::string m = rung + ": ncsf " + std::to_string(ciconf.ncsf) + ", expected " + std::to_string(expect.ncsf);
    st.SkipWithError(m.c_str());
    return;
  }
  const double err = energy - expect.energy;
  st.counters["ci_s"] = best;
  st.counters["passes"] = table.passes;
  st.counters["converged"] = table.converged;
  st.counters["pass_s"] = best_pass;
  st.counters["csfs"] = ciconf.ncsf;
  st.counters["reclen"] = civec.reclen;
  st.counters["peak_bytes"] = double(peak);
  st.counters["peak_reclen"] = double(peak) / (8.0 * civec.reclen);
  // The blocks live during the start space, the largest set the driver
  // holds: "srs", "sij", "hmat", three reclen buffers, two configuration
  // buffers and the largest list buffer.
  const std::int64_t lists = std::max({ciconf.lenintm, ciconf.lenints, ciconf.lenintd, 1});
  const std::int64_t nsefrec = spintab.nsefrec, nsefmx = spintab.nsefmx;
  const std::int64_t start_bytes = 8 * (112 * nsefrec * (nsefrec + 1) / 2 + 112 * nsefmx * nsefmx) +
                                   8 * (90000 + 3 * std::int64_t(civec.reclen)) + 4 * (2 * std::int64_t(ciconf.lenconf)) +
                                   4 * lists;
  st.counters["start_bytes"] = double(start_bytes);
  st.counters["lenconf"] = ciconf.lenconf;
  st.counters["lenlist"] = double(lists);
  st.counters["energy_err"] = err;
  if (vanished > 0) st.counters["vanished"] = vanished;
  results()[n] = {ciconf.ncsf, best_pass};
  if (!(std::fabs(err) <= 1e-5)) {
    const std::string m = rung + ": CI energy " + std::to_string(energy) + " off the expected value by " +
                          std::to_string(err);
    st.SkipWithError(m.c_str());
    return;
  }
  // The oracle solves the two smallest rungs (a minute and more for 645).
  if (n == 6 || n == 7) {
    double oe = 0.0;
    std::string why;
    const double to = run_oracle(data, root / ("oracle_" + rung), oe, why);
    if (to < 0.0) {
      std::fprintf(stderr, "%s: oracle skipped: %s\n", rung.c_str(), why.c_str());
    } else {
      st.counters["oracle_s"] = to;
      st.counters["oracle_ratio"] = best / to;
      st.counters["oracle_diff"] = energy - oe;
      std::fprintf(stderr, "%s: CI %.4f s, oracle %.2f s, ratio %.5f (target 0.01)\n", rung.c_str(), best, to,
                   best / to);
    }
  }
}

void BM_WoxCiFit(benchmark::State& st) {
  for (auto _ : st) {
  }
  const auto& r = results();
  if (r.size() < 2) {
    st.SkipWithError("fewer than two rungs measured");
    return;
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [n, x] : r) {
    const double lx = std::log(double(x.ncsf)), ly = std::log(x.pass_s);
    sx += lx;
    sy += ly;
    sxx += lx * lx;
    sxy += lx * ly;
  }
  const double m = double(r.size());
  const double b = (m * sxy - sx * sy) / (m * sxx - sx * sx);
  st.counters["exponent"] = b;
  st.counters["rungs"] = m;
  std::fprintf(stderr, "time per pass ~ ncsf^%.3f over %d rungs (target 2 or less)\n", b, int(m));
}

BENCHMARK(BM_WoxCi)
    ->Arg(6)
    ->Arg(7)
    ->Arg(9)
    ->Arg(12)
    ->Arg(15)
    ->Arg(17)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WoxCiFit)->Iterations(1);

}  // namespace
