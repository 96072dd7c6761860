// The start that the job-test programs share: the stem as the frame hands it
// over, the standard units and files, and the file a program writes its
// settings to.
#pragma once

#include <string_view>

#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"

// The unit of the settings file, one that no step of these programs opens.
inline constexpr int kDump = 97;

// The first len characters of the stem (none for a negative len).
inline std::string_view job_stem(std::string_view stem, int len) {
  return stem.substr(0, len < 0 ? 0 : static_cast<std::size_t>(len));
}

// The standard units and files of the job (SETIONUM, STDIO); returns the
// stem.
inline std::string_view start_job(std::string_view stem, int len) {
  stem = job_stem(stem, len);
  SETIONUM();
  STDIO(stem);
  return stem;
}

// Unit kDump on a fresh file of the job directory.
inline void open_dump(const char* name) {
  fio::OpenSpec conn;
  conn.file = name;
  conn.status = fio::Status::Replace;
  fio::open(kDump, conn);
}
