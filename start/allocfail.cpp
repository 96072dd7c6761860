// The global operator new and delete of both programs, in every form, and
// the end of a run whose allocation outside the work array failed (see
// allocfail.hpp).
#include "start/allocfail.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

AllocFailureHook g_hook = nullptr;
const char* g_routine = nullptr;
#if !defined(__SANITIZE_ADDRESS__)
// Freed before the hook runs, so that the fatal path finds memory to format
// and write its lines: enough for the file layer's write buffers of the
// output and the log file (1 MiB each) when neither has been written yet.
void* g_reserve = nullptr;
constexpr std::size_t kReserveBytes = std::size_t(4) << 20;
#endif

}  // namespace

void set_alloc_failure_hook(AllocFailureHook hook) noexcept {
  g_hook = hook;
#if !defined(__SANITIZE_ADDRESS__)
  if (!g_reserve) g_reserve = std::malloc(kReserveBytes);
#endif
}

AllocScope::AllocScope(const char* routine) noexcept : outer_(g_routine) { g_routine = routine; }
AllocScope::~AllocScope() { g_routine = outer_; }

const char* alloc_routine() noexcept { return g_routine ? g_routine : kAllocOutsideScope; }

#if !defined(__SANITIZE_ADDRESS__)

namespace {

bool g_failing = false;  // the fatal path of a failed allocation is running

// The message line without any allocation, for a failure inside the fatal
// path itself.
[[noreturn]] void fail_again(std::size_t bytes) {
  char line[160];
  std::size_t n = 0;
  auto put = [&](const char* s) {
    for (; *s && n < sizeof line - 24; ++s) line[n++] = *s;
  };
  put(" Out of memory in ");
  put(alloc_routine());
  put(": ");
  char digits[24];
  std::size_t nd = 0;
  do digits[nd++] = char('0' + bytes % 10), bytes /= 10;
  while (bytes);
  while (nd) line[n++] = digits[--nd];
  put(" bytes\n");
  (void)!::write(2, line, n);
  ::_exit(1);
}

[[noreturn]] void failed(std::size_t bytes) {
  if (!g_hook) throw std::bad_alloc();
  if (g_failing) fail_again(bytes);
  g_failing = true;
  std::free(g_reserve);
  g_reserve = nullptr;
  g_hook(alloc_routine(), bytes);
  std::_Exit(1);  // a hook always ends the process; this is the backstop
}

// Memory for a throwing new: the new_handler first, as the language asks,
// then the failure path.
template <class Get>
void* obtain(std::size_t bytes, Get get) {
  for (;;) {
    if (void* p = get()) return p;
    std::new_handler h = std::get_new_handler();
    if (!h) failed(bytes);
    h();
  }
}

// Memory for a nothrow new: null when the new_handler gives up (or is not set).
template <class Get>
void* obtain_or_null(Get get) noexcept {
  for (;;) {
    if (void* p = get()) return p;
    std::new_handler h = std::get_new_handler();
    if (!h) return nullptr;
    try {
      h();
    } catch (...) {
      return nullptr;
    }
  }
}

std::size_t at_least_one(std::size_t n) { return n ? n : 1; }

// aligned_alloc wants a size that is a multiple of the alignment; 0 when the
// rounded size does not exist.
std::size_t aligned_size(std::size_t n, std::size_t al) {
  n = at_least_one(n);
  if (n > SIZE_MAX - (al - 1)) return 0;
  return (n + al - 1) / al * al;
}

void* plain(std::size_t n) {
  const std::size_t b = at_least_one(n);
  return obtain(n, [b] { return std::malloc(b); });
}

void* aligned(std::size_t n, std::align_val_t a) {
  const std::size_t al = std::max(static_cast<std::size_t>(a), sizeof(void*));
  const std::size_t b = aligned_size(n, al);
  return obtain(n, [b, al]() -> void* { return b ? std::aligned_alloc(al, b) : nullptr; });
}

void* plain_nothrow(std::size_t n) noexcept {
  const std::size_t b = at_least_one(n);
  return obtain_or_null([b] { return std::malloc(b); });
}

void* aligned_nothrow(std::size_t n, std::align_val_t a) noexcept {
  const std::size_t al = std::max(static_cast<std::size_t>(a), sizeof(void*));
  const std::size_t b = aligned_size(n, al);
  return obtain_or_null([b, al]() -> void* { return b ? std::aligned_alloc(al, b) : nullptr; });
}

}  // namespace

void* operator new(std::size_t n) { return plain(n); }
void* operator new[](std::size_t n) { return plain(n); }
void* operator new(std::size_t n, std::align_val_t a) { return aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return aligned(n, a); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return plain_nothrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return plain_nothrow(n); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return aligned_nothrow(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return aligned_nothrow(n, a);
}

// Every form comes from malloc or aligned_alloc: free releases them all.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#endif
