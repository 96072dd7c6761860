// Default options of the sanitizer runtime, in the sanitizer build only: a
// report ends the process with exit code VYR_SANITIZER_EXIT (set in the top
// CMakeLists.txt), never with the fatal path's 1 or the file layer's 2.
#if defined(VYR_SANITIZE)

#define VYR_TEXT2(x) #x
#define VYR_TEXT(x) VYR_TEXT2(x)

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "exitcode=" VYR_TEXT(VYR_SANITIZER_EXIT);
}
extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
  return "exitcode=" VYR_TEXT(VYR_SANITIZER_EXIT) ":print_stacktrace=1";
}

#endif
