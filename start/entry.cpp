// Process entry: the stem from the driver's command line and the hand-over
// to the program's main routine.
#include <csignal>
#include <string>

#include "main/win32/fio.hpp"
#include "main/win32/platform.hpp"
#include "start/frame.hpp"

namespace {
// The stem buffer holds 1023 characters and a terminator.
constexpr std::size_t kStemMax = 1023;
constexpr std::string_view kMarker = "*PATH*";
}  // namespace

int program_start(int argc, char** argv) {
  // A write beyond the file-size limit then fails (EFBIG) and the file layer
  // reports it, instead of the signal ending the process unreported.
  std::signal(SIGXFSZ, SIG_IGN);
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
  FORTMAIN(stem, static_cast<int>(stem.size()));
  exit_hook(0);
}
