// CPU seconds, the version number, the wait between open attempts.
#include "main/win32/platform.hpp"
#include "start/frame.hpp"

double cpu_seconds() {
  const platform::CpuTicks t = platform::process_cpu_ticks();
  return static_cast<double>(t.kernel + t.user) / 1.0e7;
}

void GET_VERSION(int& iver) { iver = 10001; }

void pause_retry() { platform::sleep_seconds(5); }
