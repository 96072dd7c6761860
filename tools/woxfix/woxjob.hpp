// The job file of woxfix: which orbitals of an FCIDUMP file are the core,
// the open shells and the GVB pairs of a wox job, and the job settings.
//
// One keyword per line, names in any case, '#' to the end of the line a
// comment, blank lines ignored; orbitals are FCIDUMP numbers:
//   core i j ...           doubly occupied orbitals (the line may repeat)
//   open i j ...           singly occupied orbitals, in this order
//   pair g u c1 c2 [ci]    a GVB pair: natural orbitals g, u and their
//                          coefficients; "ci" (restricted-CI flag 1) or an
//                          integer flag; without it the flag is 0
//   multip n               multiplicity (default MS2 + 1 of the FCIDUMP)
//   enuc x                 nuclear repulsion (default: the FCIDUMP's core energy)
//   ip k v, iopt k v       the settings ip(k), iopt(k), k = 1..500
//   strip w                w functions per pseudo-atom, one strip each
//                          (default: one strip)
//   rotate seed            an orthogonal change of basis drawn from the seed
// A keyword given again replaces the earlier value (core, open, pair, ip and
// iopt add to what is there).
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/woxfix/fcidump.hpp"

namespace woxfix {

struct PairEntry {
  int g = 0, u = 0;          // FCIDUMP orbital numbers
  double c1 = 0.0, c2 = 0.0;
  int flag = 0;              // restricted-CI flag (1: a CI pair)
};

struct Named {
  int orbital = 0;
  int line = 0;              // line of the job file that names it
};

struct Job {
  std::vector<int> core, open;
  std::vector<PairEntry> pairs;
  std::optional<int> multip;
  std::optional<double> enuc;
  std::vector<std::pair<int, int>> ip, iopt;  // (k, value), in file order
  int strip = 0;                              // 0: one strip
  std::optional<std::uint64_t> rotate;
  std::vector<Named> named;                   // every orbital named, in file order
};

// The limits the job state puts on a job.
inline constexpr int kMaxPairs = 500;   // the GVB pair tables
inline constexpr int kMaxStrips = 20;   // the strip layout
inline constexpr int kMaxAtomFunctions = 62;  // functions per atom

// Reads a job file. On refusal returns false with one line in error naming
// the file and the line ("NAME line 3: ...").
bool parse_job(std::istream& in, const std::string& name, Job& job, std::string& error);
bool read_job(const std::string& path, Job& job, std::string& error);

// Checks the job against the integrals: every orbital in 1..NORB and named
// once, 2 core + open + 2 per pair electrons = NELEC, the table limits.
bool check_job(const Job& job, const fcidump::Integrals& ints, const std::string& name, std::string& error);

// The FCIDUMP orbital of each MO in wox order, from 1: core, open, the first
// natural orbitals of the pairs, their second natural orbitals, then the
// orbitals not named in FCIDUMP order.
std::vector<int> wox_order(const Job& job, int norb);

}  // namespace woxfix
