// Whole programs run from a benchmark the way the suite's driver runs them:
// the built bin/vyr (or the one VYR_BENCH_VYR names, to compare two builds),
// spawned in a job folder with the data files of the source tree bound to
// their units, and waited for.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

// bin/vyr beside the folder of the benchmark programs.
inline fs::path vyr_path() {
  if (const char* p = std::getenv("VYR_BENCH_VYR"); p && *p) return p;
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "vyr";
}

// This process's environment without any FORT<n> binding.
inline std::vector<std::string> plain_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("FORT", 0) != 0) env.emplace_back(*e);
  return env;
}

// The environment of a job whose input file (unit 12) is `input`: the data
// files of the source tree on units 11, 9, 10, 13, 23 and 15.
inline std::vector<std::string> job_environment(const std::string& input) {
  const std::string data = std::string(VYR_SOURCE_DIR) + "/data/";
  std::vector<std::string> env = plain_environment();
  for (const auto& [unit, file] : {std::pair{"11", "default.basis"}, {"9", "default.daf"}, {"10", "default.grid"},
                                   {"13", "default.cutoff"}, {"23", "default.mass"}, {"15", "default.lewis"}})
    env.push_back(std::string("FORT") + unit + "=" + data + file);
  env.push_back("FORT12=" + input);
  return env;
}

// Spawns args in dir with the environment given (standard output and error
// to /dev/null) and waits; returns its exit status, 128 + the signal of a
// killed one, -1 when it cannot run. cpu, when given, gains the child's CPU
// seconds (user and system).
inline int spawn_wait(const std::vector<std::string>& args, const fs::path& dir, const std::vector<std::string>& env,
                      double* cpu = nullptr) {
  std::vector<std::string> a = args;
  std::vector<char*> argv, envp;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return -1;
  if (cpu)
    *cpu += double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + 1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A fresh road of the setup program on `input` as <stem>.in in the folder
// `job` (made if missing). Empty on success, else what went wrong.
inline std::string run_setup(const fs::path& job, const std::string& stem, const std::string& input) {
  fs::create_directories(job);
  std::ofstream(job / (stem + ".in")) << input;
  const fs::path vyr = vyr_path();
  if (spawn_wait({vyr.string(), "*PATH*" + stem}, job, job_environment(stem + ".in")) != 0)
    return "the setup run of " + vyr.string() + " failed";
  return std::string();
}

}  // namespace bench
