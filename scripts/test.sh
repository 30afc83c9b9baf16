#!/usr/bin/env bash
# Installs what is missing, then checks the tree as CI does, in three build folders:
#   BUILD_DIR (build/)           RelWithDebInfo, warnings as errors; every test through CTest
#   BUILD_DIR-release            Release, warnings as errors, without the tests (so without
#                                GoogleTest): the build a packager makes
#   BUILD_DIR-sanitize           every test again, built with AddressSanitizer and
#                                UndefinedBehaviorSanitizer; any report fails the run
# Arguments are passed to the first CTest run (scripts/test.sh -R Setup). JOBS=N sets the
# number of parallel build jobs and tests (default: the number of processors). A skipped test
# is listed after its run with the reason it gave.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
release=$build-release
sanitize=$build-sanitize
jobs=${JOBS:-$(nproc)}

step() { printf '\n=== %s\n' "$*"; }

# The skipped tests of the last CTest run in folder $1, each with its reason: GoogleTest's
# message after "Skipped", or a script's "SKIPPED: ..." line.
skipped_reasons() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; reason = ""; inskip = 0; next }
    /: Skipped$/ { inskip = 1; next }
    inskip && /^\[  SKIPPED \]/ { inskip = 0; print "  " name ": " reason; next }
    inskip && NF { reason = reason (reason == "" ? "" : " ") $0; next }
    /^SKIPPED: / { sub(/^SKIPPED: /, ""); print "  " name ": " $0 }
  ' "$log" | sort -u >"$1/skipped.txt"
  if [ -s "$1/skipped.txt" ]; then
    echo "Skipped tests, and why:"
    cat "$1/skipped.txt"
  fi
}

# Configures and builds one folder: configure_and_build DIR CMAKE-OPTION...
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

"$top/scripts/deps.sh"

step "RelWithDebInfo build and tests ($build)"
configure_and_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANT_WERROR=ON \
                    -DLORVANT_SANITIZE=OFF -DBUILD_TESTING=ON
status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" "$@") || status=$?
skipped_reasons "$build"
[ "$status" -eq 0 ] || exit "$status"

step "Release build of the programs, warnings as errors ($release)"
configure_and_build "$release" -DCMAKE_BUILD_TYPE=Release -DLORVANT_WERROR=ON -DBUILD_TESTING=OFF

# GCC's own manual advises against -Werror with sanitizers (they give false warnings, such as
# -Wmaybe-uninitialized inside std::regex); the warnings are judged by the builds above.
step "Tests built with AddressSanitizer and UndefinedBehaviorSanitizer ($sanitize)"
configure_and_build "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DLORVANT_SANITIZE=ON \
                    -DLORVANT_WERROR=OFF -DBUILD_TESTING=ON
# Reports of every process that inherits this environment go to files, so that one in a child
# whose exit status a test does not look at still fails the run. Programs started with an
# environment of their own report on their standard error and abort (cmake/sanitizer_options.cc).
reports=$sanitize/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan"
export UBSAN_OPTIONS="log_path=$reports/ubsan"
# The instrumented programs run two to three times slower, which changes the interleavings
# of the tests that race a live writer or another user's process; a test that fails here is
# run a second time (CTest says so), while the first run above stays strict. A sanitizer
# report fails the run all the same: the report files stay, and the output of every failed
# try is searched for one.
status=0
(cd "$sanitize" && ctest --output-on-failure -j "$jobs" --repeat until-pass:2) 2>&1 |
  tee "$sanitize/ctest.log" || status=$?
skipped_reasons "$sanitize"
if [ -n "$(ls -A "$reports")" ] ||
   grep -qE 'ERROR: (Address|Leak)Sanitizer|: runtime error: ' "$sanitize/ctest.log"; then
  echo "Sanitizer reports:" >&2
  for report in "$reports"/*; do
    [ -e "$report" ] || continue
    echo "--- $report" >&2
    cat "$report" >&2
  done
  grep -E -A3 'ERROR: (Address|Leak)Sanitizer|: runtime error: ' "$sanitize/ctest.log" >&2 || true
  status=1
fi
exit "$status"
