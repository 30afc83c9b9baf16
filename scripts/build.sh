#!/usr/bin/env bash
# Configures and builds the project into build/ (or $BUILD_DIR).
#   scripts/build.sh                       everything: the three programs and the tests
#   scripts/build.sh --target lorpurge     only the targets named (cmake --build options)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" "$@"
