// The sanitizer build's own exit code: a deliberate fault in a child process
// (undefined behaviour, a bad memory access) ends it with VYR_SANITIZER_EXIT,
// never with the fatal path's exit code 1.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Fault {
  const char* name;
  std::function<void()> body;
  const char* report;  // text the sanitizer's report contains
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

// Volatile values, so that the compiler cannot see the fault coming.
volatile double g_big = 1e300;
volatile double g_inf = __builtin_inf();
volatile int g_max = INT_MAX;
volatile int g_sink = 0;

class SanitizerExit : public ::testing::TestWithParam<Fault> {};

TEST_P(SanitizerExit, EndsTheChildWithItsOwnCode) {
#if defined(VYR_SANITIZE)
  EXPECT_EXIT(GetParam().body(), ::testing::ExitedWithCode(VYR_SANITIZER_EXIT), GetParam().report);
#else
  GTEST_SKIP() << "not a sanitizer build";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SanitizerExit,
    ::testing::Values(
        Fault{"real_too_large_for_an_integer", [] { g_sink = static_cast<int>(g_big); },
              "is outside the range of representable values"},
        Fault{"infinity_to_an_integer", [] { g_sink = static_cast<int>(g_inf); },
              "is outside the range of representable values"},
        Fault{"signed_overflow", [] { g_sink = g_max + 1; }, "signed integer overflow"},
        Fault{"heap_overflow",
              [] {
                std::vector<int>* v = new std::vector<int>(4);
                int* p = v->data();
                g_sink = p[g_sink + 4];
                delete v;
              },
              "heap-buffer-overflow"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
