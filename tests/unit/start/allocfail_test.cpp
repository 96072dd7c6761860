// Failed allocations outside the work array: every form of operator new ends
// the run through the fatal path with " Out of memory in NAME: N bytes" and
// exit code 1, NAME the innermost routine marked; the nothrow forms return
// null; the state-file writer under an address-space limit names itself.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "main/blocks/all.hpp"
#include "main/runtime/statefile.hpp"
#include "main/win32/fio.hpp"
#include "start/allocfail.hpp"
#include "tests/support/jobdir.hpp"

namespace {

// The sanitizer keeps its own operator new: a failed allocation ends in its
// report there, not in the programs' fatal path.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif
#define SKIP_UNDER_SANITIZER()                                                                             \
  if (kSanitizer)                                                                                          \
  GTEST_SKIP() << "the sanitizer build keeps AddressSanitizer's operator new, whose failed allocations end " \
                  "in its own report"

void* volatile g_kept = nullptr;  // keeps the allocations from being optimized away

// More than any address space holds.
constexpr std::size_t kHuge = std::size_t(1) << 60;

struct Failure {
  const char* name;
  std::function<void()> body;
  const char* line;
};
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class OutOfMemory : public ::testing::TestWithParam<Failure> {
 protected:
  JobDir dir_;
};

TEST_P(OutOfMemory, EndsWithOneLineAndExitCode1) {
  SKIP_UNDER_SANITIZER();
  const std::vector<std::string> msg = dir_.fatal_message([] { GetParam().body(); });
  EXPECT_EQ(msg, std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OutOfMemory,
    ::testing::Values(
        Failure{"plain_outside_any_routine", [] { g_kept = ::operator new(kHuge); },
                " Out of memory in FORTMAIN: 1152921504606846976 bytes"},
        Failure{"array_in_saveit",
                [] {
                  AllocScope in("SAVEIT");
                  g_kept = ::operator new[](kHuge + 8);
                },
                " Out of memory in SAVEIT: 1152921504606846984 bytes"},
        Failure{"aligned_in_readit",
                [] {
                  AllocScope in("READIT");
                  g_kept = ::operator new(kHuge, std::align_val_t(64));
                },
                " Out of memory in READIT: 1152921504606846976 bytes"},
        // The rounding to the alignment would wrap: still the size asked for.
        Failure{"aligned_array_of_the_largest_size",
                [] {
                  AllocScope in("WRSTRIP");
                  g_kept = ::operator new[](SIZE_MAX, std::align_val_t(64));
                },
                " Out of memory in WRSTRIP: 18446744073709551615 bytes"},
        Failure{"innermost_routine_counts",
                [] {
                  AllocScope outer("READIT");
                  AllocScope inner("WRNXNL");
                  g_kept = ::operator new(kHuge);
                },
                " Out of memory in WRNXNL: 1152921504606846976 bytes"},
        Failure{"outer_routine_again_after_the_inner_one",
                [] {
                  AllocScope outer("RDHESS");
                  { AllocScope inner("WRNXNL"); }
                  g_kept = ::operator new(kHuge);
                },
                " Out of memory in RDHESS: 1152921504606846976 bytes"},
        Failure{"container_growth",
                [] {
                  AllocScope in("SAVHESS");
                  std::vector<double> v;
                  v.reserve(kHuge / sizeof(double));
                },
                " Out of memory in SAVHESS: 1152921504606846976 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutOfMemoryNothrow, FormsReturnNullAndTheRunGoesOn) {
  SKIP_UNDER_SANITIZER();
  AllocScope in("SAVEIT");
  EXPECT_EQ(::operator new(kHuge, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](kHuge, std::nothrow), nullptr);
  EXPECT_EQ(::operator new(kHuge, std::align_val_t(64), std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](SIZE_MAX, std::align_val_t(64), std::nothrow), nullptr);
  // Memory that exists still comes, aligned as asked, and goes back.
  void* p = ::operator new(1000, std::align_val_t(256), std::nothrow);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
  ::operator delete(p, std::align_val_t(256), std::nothrow);
}

// A new_handler set by a program comes first; when it gives up (removes
// itself) the fatal path follows.
TEST(OutOfMemoryHandler, RunsBeforeTheFatalPath) {
  SKIP_UNDER_SANITIZER();
  JobDir dir;
  const std::vector<std::string> msg = dir.fatal_message([] {
    std::set_new_handler([] {
      std::fputs("new_handler ran\n", stderr);
      std::set_new_handler(nullptr);
    });
    AllocScope in("READIT");
    g_kept = ::operator new(kHuge);
  });
  EXPECT_EQ(msg, std::vector<std::string>{" Out of memory in READIT: 1152921504606846976 bytes"});
}

// The state-file writer of a 200-atom, 5000-function job under an address
// space with 384 KiB to spare: no room for the state unit's output buffer
// (1 MiB, taken at its first record), room for the small allocations
// before it.
// The child is a fresh process (gtest runs the test again from the start),
// so no free memory left by earlier tests can serve the request; its output
// and log units write to the standard error that the death test reads.
[[noreturn]] void save_under_limit() {
  ::setenv("FORT50", "/dev/null", 1);  // never written: the buffer comes first
  ::dup2(2, 1);
  molsize.natom = 200;
  basdim.nfb = 5000;
  symflag.isymm = 1;
  // What the programs set up before their first state-file pass: the unit
  // table and the record tables.
  (void)fio::is_open(punit::iosave);
  (void)statefile::main_entries();
  (void)statefile::sym_entries();
  ::malloc_trim(0);
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(384) << 10);
  rlimit lim{};
  lim.rlim_cur = lim.rlim_max = room;
  if (pages == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0) std::_Exit(3);
  SAVEIT();
  std::_Exit(4);
}

TEST(OutOfMemoryStateFile, WriterNamesItselfUnderAnAddressSpaceLimit) {
  SKIP_UNDER_SANITIZER();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(save_under_limit(), ::testing::ExitedWithCode(1), " Out of memory in SAVEIT: 1048576 bytes");
}

}  // namespace
