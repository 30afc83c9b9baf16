// The sanitizers' options built into each program of a sanitized build (LORVANT_SANITIZE):
// the first report ends the program with SIGABRT, so that no exit code a test expects (1, 2,
// 10, ...) can hide it. ASAN_OPTIONS and UBSAN_OPTIONS in the environment still add to these
// or override them. The link order check is off because the end-to-end tests preload
// libfaketime in front of the runtime, which does not get in the sanitizers' way.
extern "C" {

const char* __asan_default_options() {
  return "halt_on_error=1:abort_on_error=1:detect_leaks=1:verify_asan_link_order=0";
}

// ncurses keeps the screen it prepares for newterm() (new_prescr in libtinfo) and loses it when
// newterm() fails, as it does for an unknown terminal type; the program cannot free it.
const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }
// Without the table of the suppressions used, which would read as a report.
const char* __lsan_default_options() { return "print_suppressions=0"; }

const char* __ubsan_default_options() {
  return "halt_on_error=1:abort_on_error=1:print_stacktrace=1";
}

}  // extern "C"
