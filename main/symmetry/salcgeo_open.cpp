// The open-with-retries loop of the two exchange files and its wait.
#include "main/symmetry/salcgeo_open.hpp"

#include <chrono>
#include <string>
#include <thread>

#include "main/blocks/runtime.hpp"
#include "main/runtime/giveup.hpp"
#include "main/symmetry/salcgeo.hpp"
#include "main/win32/fio.hpp"

namespace {

constexpr int kAttempts = 12;
double g_wait_seconds = 5.0;

void wait_before_retry() {
  if (g_wait_seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(g_wait_seconds));
}

}  // namespace

void set_open_retry_wait(double seconds) { g_wait_seconds = seconds > 0.0 ? seconds : 0.0; }

void open_exchange_file(int unit, std::string_view file, std::string_view message, std::string_view routine) {
  if (fio::is_open(unit)) {
    fio::rewind(unit);
    return;
  }
  fio::OpenSpec how;
  how.file = std::string(file);
  for (int failures = 0;;) {
    int ios = 0;
    fio::open(unit, how, &ios);
    if (ios == 0) return;
    fio::lwrite(iout.iout, message);
    if (++failures == kAttempts) OPERROR2(file, routine, ios);
    wait_before_retry();
    // Another part of the run may have connected the unit meanwhile.
    if (fio::is_open(unit)) {
      fio::rewind(unit);
      return;
    }
  }
}
