// A scratch directory for the unit files of a benchmark program: created and
// made the working directory on the first call, removed at exit.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "main/win32/fio.hpp"

inline void enter_scratch_dir(const std::string& prefix) {
  namespace fs = std::filesystem;
  struct Scratch {
    fs::path dir;
    explicit Scratch(const std::string& p) : dir(fs::temp_directory_path() / (p + "_" + std::to_string(getpid()))) {
      fs::create_directories(dir);
      fs::current_path(dir);
    }
    ~Scratch() {
      fio::flush_all();
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  };
  static Scratch scratch(prefix);
}
