// Operating-system services on POSIX.
#include "main/win32/platform.hpp"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Start time recorded while the program's statics are built: the fallback
// when the kernel's own record of the process start cannot be read.
const std::chrono::steady_clock::time_point g_static_start = std::chrono::steady_clock::now();

// Reads a small /proc file whole; false when it cannot be read.
bool read_small_file(const char* path, char* buf, std::size_t cap) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  const std::size_t n = std::fread(buf, 1, cap - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  return n > 0;
}

// Seconds the process has existed according to the kernel: the system's
// uptime minus the process start time (in clock ticks after boot, field 22
// of /proc/self/stat). Negative when unavailable.
double kernel_process_age() {
  char stat[4096];
  char up[256];
  if (!read_small_file("/proc/self/stat", stat, sizeof stat)) return -1;
  if (!read_small_file("/proc/uptime", up, sizeof up)) return -1;
  // The command name (field 2) is in parentheses and may itself contain
  // blanks and parentheses: the fields after it start after the last ')'.
  const char* p = std::strrchr(stat, ')');
  if (!p) return -1;
  ++p;
  // Fields 3 to 21 precede the start time.
  for (int field = 3; field <= 21; ++field) {
    while (*p == ' ') ++p;
    if (!*p) return -1;
    while (*p && *p != ' ') ++p;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long start_ticks = std::strtoull(p, &end, 10);
  if (end == p || errno) return -1;
  const double uptime = std::strtod(up, &end);
  if (end == up) return -1;
  const long hz = sysconf(_SC_CLK_TCK);
  if (hz <= 0) return -1;
  const double age = uptime - double(start_ticks) / double(hz);
  return age >= 0 ? age : -1;
}

}  // namespace

std::string command_line(int argc, char** argv) {
  std::string s;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) s += ' ';
    if (argv[i]) s += argv[i];
  }
  return s;
}

CpuTicks process_cpu_ticks() {
  CpuTicks t;
  rusage ru{};
  if (getrusage(RUSAGE_SELF, &ru) == 0) {
    // 100-nanosecond ticks: 10^7 per second, 10 per microsecond.
    t.user = std::int64_t(ru.ru_utime.tv_sec) * 10000000 + std::int64_t(ru.ru_utime.tv_usec) * 10;
    t.kernel = std::int64_t(ru.ru_stime.tv_sec) * 10000000 + std::int64_t(ru.ru_stime.tv_usec) * 10;
  }
  return t;
}

std::int64_t wall_seconds_since_start() {
  const double age = kernel_process_age();
  if (age >= 0) return std::int64_t(age);
  const auto d = std::chrono::steady_clock::now() - g_static_start;
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

void sleep_seconds(int seconds) {
  if (seconds <= 0) return;
  timespec req{seconds, 0};
  timespec rem{};
  // A signal interrupts the sleep; it resumes for the time that remains.
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

bool env_is_set(const char* name) { return name && std::getenv(name) != nullptr; }

std::string env_value(const char* name) {
  const char* v = name ? std::getenv(name) : nullptr;
  return v ? std::string(v) : std::string();
}

}  // namespace platform
