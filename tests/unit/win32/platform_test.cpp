// The operating-system services: command line, CPU and wall times, sleep,
// environment.
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/win32/platform.hpp"

namespace {

// Checks the platform services against independent references: expected strings, the POSIX process
// CPU clock, a forked child and the steady clock. The tests share no data with each other, but
// they do touch process-wide state: the SIGALRM handler, the real-time interval timer and one
// environment variable. The timing checks use tolerances or one-sided bounds because scheduling
// can stretch any interval.
TEST(CommandLine, JoinsArgumentsAfterProgramName) {
  struct Case {
    std::vector<std::string> argv;
    std::string expect;
  } cases[] = {
      {{"vyr"}, ""},
      {{"vyr", "*PATH*job"}, "*PATH*job"},
      {{"vyr", "a", "b", "c"}, "a b c"},
      {{"vyr", "", "x"}, " x"},
      {{"vyr", "two  blanks"}, "two  blanks"},
  };
  for (auto& c : cases) {
    std::vector<char*> argv;
    // The pointers borrow the strings' own buffers, so a must be a reference; a copy would leave
    // them dangling.
    for (auto& a : c.argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(platform::command_line(int(c.argv.size()), argv.data()), c.expect);
  }
}

double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

TEST(CpuTicks, AgreeWithProcessClockIn100NanosecondUnits) {
  // Burn about 0.2 s of CPU so that a wrong unit shows.
  volatile double sink = 0;
  const double start = process_cpu_seconds();
  while (process_cpu_seconds() - start < 0.2)
    for (int i = 0; i < 100000; ++i) sink = sink + 1e-9 * i;
  const platform::CpuTicks t = platform::process_cpu_ticks();
  const double clock = process_cpu_seconds();
  EXPECT_GT(t.user, 0);
  EXPECT_GE(t.kernel, 0);
  // One tick is 1e-7 s, so 0.2 s of CPU is about 2,000,000 ticks.
  const double ticks_seconds = double(t.user + t.kernel) * 1e-7;
  EXPECT_NEAR(ticks_seconds, clock, 0.02);
}

TEST(WallSeconds, FreshProcessStartsNearZero) {
  // A child process is new: its age is a fraction of a second.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // An exit status keeps only 8 bits, so the cap stops an age of 256 from reading as 0. _exit
  // skips the stdio flush, which would repeat output buffered by the parent.
  if (pid == 0) _exit(int(std::min<std::int64_t>(platform::wall_seconds_since_start(), 100)));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_LE(WEXITSTATUS(status), 1);
  EXPECT_GE(platform::wall_seconds_since_start(), 0);
}

// SIGALRM's default action would end the process, and an ignored signal would not interrupt the
// sleep.
void on_alarm(int) {}

TEST(Sleep, ResumesAfterInterruption) {
  struct sigaction sa{};
  sa.sa_handler = on_alarm;  // no SA_RESTART: nanosleep returns EINTR
  struct sigaction old{};
  sigaction(SIGALRM, &sa, &old);
  itimerval it{};
  it.it_value.tv_usec = 200000;  // interrupt after 0.2 s
  setitimer(ITIMER_REAL, &it, nullptr);
  const std::int64_t w0 = platform::wall_seconds_since_start();
  const auto t0 = std::chrono::steady_clock::now();
  platform::sleep_seconds(1);
  const auto slept = std::chrono::steady_clock::now() - t0;
  const std::int64_t w1 = platform::wall_seconds_since_start();
  sigaction(SIGALRM, &old, nullptr);
  // A sleep abandoned at the alarm would last only about 0.2 s.
  EXPECT_GE(slept, std::chrono::seconds(1));
  EXPECT_GE(w1 - w0, 0);
  EXPECT_LE(w1 - w0, 3);
  platform::sleep_seconds(0);  // returns at once
}

TEST(Environment, SetEmptyAndUnset) {
  ::setenv("VYR_PLATFORM_TEST", "value with blanks", 1);
  EXPECT_TRUE(platform::env_is_set("VYR_PLATFORM_TEST"));
  EXPECT_EQ(platform::env_value("VYR_PLATFORM_TEST"), "value with blanks");
  ::setenv("VYR_PLATFORM_TEST", "", 1);
  EXPECT_TRUE(platform::env_is_set("VYR_PLATFORM_TEST"));
  EXPECT_EQ(platform::env_value("VYR_PLATFORM_TEST"), "");
  ::unsetenv("VYR_PLATFORM_TEST");
  EXPECT_FALSE(platform::env_is_set("VYR_PLATFORM_TEST"));
  // An unset variable and an empty one both give "", so only env_is_set tells them apart.
  EXPECT_EQ(platform::env_value("VYR_PLATFORM_TEST"), "");
}

}  // namespace
