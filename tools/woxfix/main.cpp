// woxfix job.fix FCIDUMP: writes, in the working directory, the state file
// and the matrix store of a wox job made from an FCIDUMP file's integrals
// and a job file that names its core, open-shell and GVB pair orbitals.
// A refused input ends with one line on standard error and exit code 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "start/frame.hpp"
#include "tools/woxfix/fcidump.hpp"
#include "tools/woxfix/woxjob.hpp"
#include "tools/woxfix/woxwrite.hpp"

namespace {

[[noreturn]] void refuse(const std::string& line) {
  std::fprintf(stderr, "woxfix: %s\n", line.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) refuse("usage: woxfix job.fix FCIDUMP");
  const std::string jobfile = argv[1], dump = argv[2];
  std::string error;
  fcidump::Integrals ints;
  if (!fcidump::read(dump, ints, error)) refuse(error);
  woxfix::Job job;
  if (!woxfix::read_job(jobfile, job, error) || !woxfix::check_job(job, ints, jobfile, error)) refuse(error);
  woxfix::write_job(job, ints);
  plain_stop();
}
