// Small helpers shared by the unit tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The source tree (fixtures, data files), fixed when the tests are built.
inline std::filesystem::path source_dir() { return std::filesystem::path(VYR_SOURCE_DIR); }

// The lines of a text file, without their line ends (none when it is missing).
inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> v;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}
