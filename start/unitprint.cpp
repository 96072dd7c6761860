// Line-buffered text output into the output file (unit 6).
#include <cstring>

#include "main/win32/fio.hpp"
#include "start/frame.hpp"

namespace {
// The characters of the line being built, kept across calls.
constexpr std::size_t kLineMax = 1024;
char line_buf[kLineMax];
std::size_t line_fill = 0;

void flush_line() {
  FORTIO(std::string_view(line_buf, line_fill));
  line_fill = 0;
}
}  // namespace

// Unit 6 has no connection only after the output file failed to open: the
// exit lines that follow then go to the console, not to a file of the unit's
// default name.
void FORTIO(std::string_view text) {
  if (fio::is_open(6))
    fio::write_record(6, text);
  else
    fio::console_line(text);
}

void unit_print(std::string_view text) {
  // The text ends at its terminator, if it has one.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  for (char c : text) {
    if (c == '\n') {
      flush_line();
      continue;
    }
    line_buf[line_fill++] = c;
    if (line_fill == kLineMax) flush_line();
  }
}

void unit_print_line(std::string_view text) {
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  unit_print(text);
  if (text.empty() || text.back() != '\n') unit_print("\n");
}
