// The job folder of a unit test: a fresh working directory of its own, the
// output and log units on files in it, what a fatal error left there, and a
// fixture base that holds one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/support.hpp"

// Held by a test (or its fixture) for its whole run. The constructor makes
// <TempDir>/<suite>_<test>_<pid> ('/' of parameterised names as '_'), so no
// two tests, and no two runs at the same time, share a path, and makes it
// the working directory. FORT<n> of the units the test uses (named here or
// through use_units) and of the matrix store's work files are unset, so
// that every default name falls inside the folder. The destructor closes
// those units and the units connected through it, unsets those FORT<n>
// again, goes back to the old working directory and removes the folder.
class JobDir {
 public:
  explicit JobDir(std::initializer_list<int> units = {});
  ~JobDir();
  JobDir(const JobDir&) = delete;
  JobDir& operator=(const JobDir&) = delete;

  // More units the test uses, as if named at construction.
  void use_units(std::initializer_list<int> units);

  const std::filesystem::path& path() const { return dir_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return dir_ / name; }

  // Connects the unit to a fresh formatted file of the folder (an earlier
  // connection of the unit is closed first).
  void connect(int unit, const std::string& name);
  // The standard units as SETIONUM sets them (output 6, log 0), with the
  // output unit on a fresh file of the folder.
  void connect_output(const std::string& name = "out");
  // The log unit on a fresh file of the folder.
  void connect_log(const std::string& name = "log.txt");
  // Writes text to the file `name` of the folder and connects the unit to it
  // for reading from its start (an earlier connection is closed first).
  void connect_input(int unit, const std::string& name, const std::string& text);

  // The lines of a file of the folder, every unit flushed first.
  std::vector<std::string> lines(const std::string& name = "out") const;
  // The bytes of a file of the folder, every unit flushed first.
  std::string text(const std::string& name = "out") const;

  // Runs body in a death-test child with the output unit on a fresh file
  // `name`, expects the fatal path's exit code 1, and returns the message
  // the child left in that file.
  template <class F>
  std::vector<std::string> fatal_message(F body, const std::string& name = "out") {
    EXPECT_EXIT(
        {
          connect_output(name);
          body();
        },
        ::testing::ExitedWithCode(1), "");
    return message_lines(read_lines(dir_ / name));
  }

 private:
  void use(int unit);

  std::filesystem::path dir_, old_;
  std::vector<int> units_;  // closed at the end; FORT<n> unset
};

// A fixture base: the test's JobDir, with the output unit on "out" and the
// log unit on "log.txt" of it from SetUp on. Base: ::testing::Test, or
// ::testing::TestWithParam<P> for a parameterised fixture.
template <class Base = ::testing::Test>
class JobTest : public Base {
 protected:
  void SetUp() override {
    dir_.connect_output();
    dir_.connect_log();
  }
  JobDir dir_;
};
