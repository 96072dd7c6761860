// The two plain ends of a run that do not go through the fatal-error path.
#include <cstdlib>

#include "main/win32/fio.hpp"
#include "start/frame.hpp"

void exit_hook(int code) { exit_with_reason(code); }

void plain_stop() {
  fio::flush_all();
  std::exit(0);
}
