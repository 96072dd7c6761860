// The fixture jobs of tests/fixtures/wox read back by the wox tests: their
// folders, the data lines of their oracle files, the `name value` files
// (breakdown.txt, elements.txt), the oracle density and the list of the
// fixtures that hold a given set of files.
#pragma once

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.hpp"

namespace woxtest {

namespace fs = std::filesystem;

// The folder of a fixture job.
inline fs::path fixture_dir(const std::string& name) { return source_dir() / "tests" / "fixtures" / "wox" / name; }

// The data lines of a fixture file ('#' lines and empty lines left out).
inline std::vector<std::string> data_lines(const fs::path& p) {
  std::vector<std::string> v;
  for (const std::string& l : read_lines(p))
    if (!l.empty() && l[0] != '#') v.push_back(l);
  return v;
}

// name value lines (breakdown.txt, elements.txt); lines that do not begin
// with a name and a number are left out.
inline std::map<std::string, double> read_named(const fs::path& p) {
  std::map<std::string, double> m;
  for (const std::string& l : data_lines(p)) {
    std::istringstream in(l);
    std::string k;
    double x = 0.0;
    if (in >> k >> x) m[k] = x;
  }
  return m;
}

// The oracle's ground-state density of a fixture (density.txt): i j D(i, j).
struct DenEntry {
  int i, j;
  double v;
};
inline std::vector<DenEntry> read_density(const std::string& name) {
  std::vector<DenEntry> v;
  for (const std::string& l : data_lines(fixture_dir(name) / "density.txt")) {
    std::istringstream in(l);
    DenEntry e{};
    if (in >> e.i >> e.j >> e.v) v.push_back(e);
  }
  return v;
}

// The fixtures (sorted names) whose folder holds every one of the files
// and for whose folder keep is true.
template <class Keep>
std::vector<std::string> fixture_cases(std::initializer_list<const char*> files, Keep keep) {
  std::vector<std::string> v;
  const fs::path root = source_dir() / "tests" / "fixtures" / "wox";
  if (!fs::is_directory(root)) return v;
  for (const auto& e : fs::directory_iterator(root)) {
    const fs::path p = e.path();
    if (e.is_directory() && std::all_of(files.begin(), files.end(), [&](const char* f) { return fs::exists(p / f); }) &&
        keep(p))
      v.push_back(p.filename().string());
  }
  std::sort(v.begin(), v.end());
  return v;
}
inline std::vector<std::string> fixture_cases(std::initializer_list<const char*> files) {
  return fixture_cases(files, [](const fs::path&) { return true; });
}

}  // namespace woxtest
