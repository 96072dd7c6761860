// The helpers of support.hpp.
#include "tests/support/support.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "main/runtime/statefile.hpp"
#include "main/runtime/units.hpp"
#include "main/win32/fio.hpp"

namespace fs = std::filesystem;

// Locates the source and build trees, loads saved job state, and turns files and output lines into
// strings that tests can compare. The readers return whole files in memory, and message_lines
// works on lines already read, so it needs no file access of its own.
fs::path source_dir() { return fs::path(VYR_SOURCE_DIR); }

fs::path bin_dir() {
  if (const char* env = std::getenv("VYR_BIN_DIR")) return fs::path(env);
  // Two parents up from the program file: <build>/tests/prog leads to <build>/bin.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

std::string vyr_data_files() {
  const fs::path data = source_dir() / "data";
  return "FORT11='" + (data / "default.basis").string() + "' FORT9='" + (data / "default.daf").string() +
         "' FORT10='" + (data / "default.grid").string() + "' FORT13='" + (data / "default.cutoff").string() + "'";
}

std::string shell_word(const fs::path& p) {
  std::string s(1, '\'');
  s += p.string();
  s += '\'';
  return s;
}

void restore_state(const fs::path& state_file) {
  fio::OpenSpec conn;
  conn.file = state_file.string();
  conn.form = fio::Form::Unformatted;
  conn.status = fio::Status::Old;
  // READIT takes no argument, so the file has to be on unit iosave before the call.
  fio::open(punit::iosave, conn);
  READIT();
  fio::close(punit::iosave);
}

std::vector<std::string> read_lines(const fs::path& path) {
  std::vector<std::string> v;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> read_frames(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> recs;
  std::uint32_t head = 0, tail = 0;
  // The loop ends when no full 4-byte length is left, as at the end of the file.
  while (in.read(reinterpret_cast<char*>(&head), 4)) {
    std::string r(head, '\0');
    in.read(r.data(), head);
    in.read(reinterpret_cast<char*>(&tail), 4);
    // A mismatch fails the test but does not stop the reading; the record is still added, and the
    // number shown counts from 1.
    EXPECT_TRUE(in && head == tail) << path << " record " << recs.size() + 1;
    recs.push_back(std::move(r));
  }
  return recs;
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

std::vector<std::string> message_lines(const std::vector<std::string>& out) {
  std::size_t b = 0;
  while (b < out.size() && out[b].find("ERROR: fatal error -- debug information follows") == std::string::npos) ++b;
  std::size_t e = b;
  while (e < out.size() && out[e] != " ------------------------------------------------------------") ++e;
  // Without the header b and e both equal out.size(), so the result is empty. With the header at
  // 0, a blank line, one message line at 2 and two empty lines, the banner is at e = 5 and the
  // range [2, 3) holds just the message.
  if (b + 2 > e || e < 2) return {};
  return std::vector<std::string>(out.begin() + long(b + 2), out.begin() + long(e - 2));
}

std::string regex_literal(std::string_view text) {
  std::string r;
  for (char c : text) {
    // Puts a backslash before each special character, so "ip(10)" becomes "ip\(10\)".
    if (std::strchr("\\^$.|?*+()[]{}", c)) r += '\\';
    r += c;
  }
  return r;
}
