// Failed allocations outside the work array: the global operator new of both
// programs ends the run through a hook that names the routine in progress.
//
// allocfail.cpp replaces every form of the global operator new and delete.
// A plain, array or aligned new that cannot get its memory frees a small
// emergency reserve (so that the fatal path can still allocate) and calls the
// hook with the innermost routine named by an AllocScope and the bytes
// requested; the hook ends the process. Without a hook, a failed new throws
// std::bad_alloc as usual; the nothrow forms return null in every case. A
// std::new_handler, when one is set, is called first, as the language asks.
//
// The sanitizer build keeps the sanitizer's own operator new (it checks that
// new and delete match); there a failed allocation ends in the sanitizer's
// report, and the hook is never called.
#pragma once

#include <cstddef>

// Ends the process after a failed allocation of `bytes` in `routine`; never
// returns.
using AllocFailureHook = void (*)(const char* routine, std::size_t bytes);

// Installs the hook and sets the emergency reserve aside (once).
void set_alloc_failure_hook(AllocFailureHook hook) noexcept;

// Names the routine in progress from construction to destruction, for the
// message of a failed allocation. Scopes nest; the innermost one counts.
class AllocScope {
 public:
  explicit AllocScope(const char* routine) noexcept;
  ~AllocScope();
  AllocScope(const AllocScope&) = delete;
  AllocScope& operator=(const AllocScope&) = delete;

 private:
  const char* outer_;
};

// The routine of the innermost AllocScope, or kAllocOutsideScope.
const char* alloc_routine() noexcept;
inline constexpr const char* kAllocOutsideScope = "FORTMAIN";
