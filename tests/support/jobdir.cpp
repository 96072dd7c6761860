// The job folder of a unit test.
#include "tests/support/jobdir.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "main/blocks/runtime.hpp"
#include "main/runtime/constants.hpp"
#include "main/runtime/io.hpp"
#include "main/win32/fio.hpp"

namespace fs = std::filesystem;

namespace {

// Gives a test a private working directory and ties numbered units to files in it. The constructor
// clears the FORT<n> variables, then makes the folder and enters it. Units opened through the
// connect methods are recorded in units_, the list the destructor walks to close them before it
// leaves and removes the folder.
std::string folder_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string tag = info ? std::string(info->test_suite_name()) + "_" + info->name() : "no_test";
  std::replace(tag.begin(), tag.end(), '/', '_');
  return tag + "_" + std::to_string(::getpid());
}

void unset_fort(int unit) { ::unsetenv(("FORT" + std::to_string(unit)).c_str()); }

}  // namespace

JobDir::JobDir(std::initializer_list<int> units) {
  // The direct-access work files that INITIO opens under their default names.
  use_units({punit::ionbyn, punit::ionxnl, punit::iowrk1, punit::iowrk2, punit::iowrk3, punit::iodfrot});
  use_units(units);
  dir_ = fs::path(::testing::TempDir()) / folder_name();
  // Process ids are reused, so a folder of this name can remain from an earlier run; its files
  // must not be taken for this test's output.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  old_ = fs::current_path();
  fs::current_path(dir_);
}

JobDir::~JobDir() {
  for (int u : units_) {
    // The test may have closed the unit itself, or only named it without opening it.
    if (fio::is_open(u)) fio::close(u);
    unset_fort(u);
  }
  // With an error_code these calls report failure without throwing; an exception leaving the
  // destructor would end the whole test program.
  std::error_code ec;
  fs::current_path(old_, ec);
  fs::remove_all(dir_, ec);
}

void JobDir::use(int unit) {
  if (std::find(units_.begin(), units_.end(), unit) == units_.end()) units_.push_back(unit);
}

void JobDir::use_units(std::initializer_list<int> units) {
  for (int u : units) {
    unset_fort(u);
    use(u);
  }
}

void JobDir::connect(int unit, const std::string& name) {
  if (fio::is_open(unit)) fio::close(unit);
  fio::OpenSpec conn;
  conn.file = (dir_ / name).string();
  conn.status = fio::Status::Replace;
  fio::open(unit, conn);
  use(unit);
}

void JobDir::connect_output(const std::string& name) {
  // Must run before iout.iout is read, since it assigns the unit numbers.
  SETIONUM();
  connect(iout.iout, name);
}

void JobDir::connect_log(const std::string& name) { connect(ioerr.ioerr, name); }

void JobDir::connect_input(int unit, const std::string& name, const std::string& text) {
  if (fio::is_open(unit)) fio::close(unit);
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the unit opens it.
  std::ofstream(dir_ / name, std::ios::binary) << text;
  fio::OpenSpec conn;
  conn.file = (dir_ / name).string();
  conn.status = fio::Status::Old;
  fio::open(unit, conn);
  use(unit);
}

std::vector<std::string> JobDir::lines(const std::string& name) const {
  fio::flush_all();
  return read_lines(dir_ / name);
}

std::string JobDir::text(const std::string& name) const {
  fio::flush_all();
  return read_file(dir_ / name);
}
