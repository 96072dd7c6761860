// Standard units and files of a program run; step timers.
#include "main/runtime/io.hpp"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "main/blocks/runtime.hpp"
#include "main/win32/fio.hpp"
#include "start/frame.hpp"

void SETIONUM() {
  ioerr.ioerr = 0;
  iout.iout = 6;
  iout.iout2 = 6;
}

namespace {
// Opens a unit on a text file that grows at its end. False when it cannot.
bool open_appended(int unit, std::string name) {
  fio::OpenSpec conn;
  conn.file = std::move(name);
  conn.form = fio::Form::Formatted;
  conn.access = fio::Access::Sequential;
  conn.status = fio::Status::Unknown;
  conn.position = fio::Position::Append;
  int ios = 0;
  fio::open(unit, conn, &ios);
  return ios == 0;
}

// Why a name cannot name a file on this system, or "": one of its
// components is longer than its folder allows (NAME_MAX). The whole name
// cannot pass PATH_MAX: program_start refuses stems of more than 1023
// characters.
std::string name_too_long(const std::string& name) {
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::size_t len = slash - start;
    const std::string dir = start == 0 ? "." : (start == 1 ? "/" : name.substr(0, start - 1));
    long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    if (len > std::size_t(limit))
      return "a name of " + std::to_string(len) + " characters; the limit, NAME_MAX, is " + std::to_string(limit);
    start = slash + 1;
  }
  return {};
}
}  // namespace

void STDIO(std::string_view stem) {
  // The log file is the stem up to its last non-blank character plus ".txt";
  // the name is kept whole however long the stem is.
  std::string log(trim_right(stem));
  log += ".txt";
  if (!open_appended(ioerr.ioerr, log)) {
    fio::console_line(" ** UNABLE TO OPEN LOG FILE **");
    if (const std::string why = name_too_long(log); !why.empty())
      fio::console_line(" File name too long: log file " + log + " (" + why + ")");
    exit_with_reason(1);
  }
  if (!open_appended(iout.iout, "out")) {
    fio::console_line(" ** UNABLE TO OPEN OUTPUT FILE **");
    exit_with_reason(1);
  }
  iout.iout2 = iout.iout;
}

void TIME1(double& t1, double& t2) {
  t1 = cpu_seconds();
  t2 = t1;
}

void TIME4(double& t1, double& t2) {
  const double now = cpu_seconds();
  t1 = now - t1;
  t2 = now - t2;
}

void TIME3(double t1, double t2, std::string_view label) {
  if (kwopts.ip(6) < 3) return;
  const FixedStr<10> lab(label);
  fio::fwrite(iout.iout, "(1x,' cpu seconds-',2x,a10,2x,'user:',f10.3,3x,'user+sys:',f10.3)", lab, t1,
              t2);
}

void TIME2(double& t1, double& t2, std::string_view label) {
  TIME4(t1, t2);
  TIME3(t1, t2, label);
}

void TTIME(double t1, double t2, std::string_view label) {
  cputot.cputot(1) += t1;
  cputot.cputot(2) += t2;
  if (kwopts.ip(6) < 2) return;
  const FixedStr<10> lab(label);
  fio::fwrite(iout.iout, "(1x,' cpu seconds total thru',1x,a10,2x,'user:',f10.3,3x,'user+sys:',f10.3)",
              lab, cputot.cputot(1), cputot.cputot(2));
}
