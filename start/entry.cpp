// Process entry: the stem from the driver's command line, the hand-over to
// the program's main routine, and the two plain ends of a run.
#include <cstdlib>
#include <string>

#include "main/win32/fio.hpp"
#include "main/win32/platform.hpp"
#include "start/frame.hpp"

// Each program links its own main routine. The reference is weak so that the
// test executables, which link this library for plain_stop and exit_hook but
// have no main routine, still link.
extern void FORTMAIN(std::string_view stem, int len) __attribute__((weak));

namespace {
// The stem buffer holds 1023 characters and a terminator.
constexpr std::size_t kStemMax = 1023;
constexpr std::string_view kMarker = "*PATH*";
}  // namespace

int program_start(int argc, char** argv) {
  const std::string cmd = platform::command_line(argc, argv);
  std::string stem;
  if (auto at = cmd.find(kMarker); at != std::string::npos) {
    stem = cmd.substr(at + kMarker.size());
    for (char& c : stem)
      if (c == '*') c = ' ';
  }
  // A stem that does not fit the buffer would name the wrong files: refuse it.
  if (stem.size() > kStemMax) {
    fio::console_line(" ** COMMAND LINE STEM TOO LONG **");
    exit_with_reason(1);
  }
  if (FORTMAIN) FORTMAIN(stem, static_cast<int>(stem.size()));
  exit_hook(0);
}

void exit_hook(int code) { exit_with_reason(code); }

void plain_stop() {
  fio::flush_all();
  std::exit(0);
}
