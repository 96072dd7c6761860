// Operating-system services, POSIX underneath: the command line, process
// CPU and wall times, a sleep, environment variables.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// argv[1..] joined by single blanks.
std::string command_line(int argc, char** argv);

// Process CPU time (user and kernel) in 100-nanosecond ticks.
struct CpuTicks {
  std::int64_t user = 0;
  std::int64_t kernel = 0;
};
CpuTicks process_cpu_ticks();

// Whole seconds of wall-clock time since the process was created.
std::int64_t wall_seconds_since_start();

// Sleeps for the given number of seconds.
void sleep_seconds(int seconds);

// True when the environment variable is set (to anything, even empty).
bool env_is_set(const char* name);
// The value of an environment variable, "" when unset.
std::string env_value(const char* name);

}  // namespace platform
