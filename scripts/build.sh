#!/usr/bin/env bash
# Configures and builds the project into build/ (or $BUILD_DIR), with JOBS parallel jobs
# (default: the number of processors).
#   scripts/build.sh                       everything: the three programs and the tests
#   scripts/build.sh --target lorpurge     only the targets named (cmake --build options)
#   JOBS=4 scripts/build.sh
# BUILD_TESTING=OFF configures without the tests (and without GoogleTest).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
jobs=${JOBS:-$(nproc)}
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -z "${BUILD_TESTING:-}" ] || options+=("-DBUILD_TESTING=$BUILD_TESTING")
cmake -S "$top" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j "$jobs" "$@"
