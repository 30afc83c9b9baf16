#!/usr/bin/env bash
# Builds lorpurge and runs it. (The sample board comes with the purge engines.)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
"${BUILD_DIR:-$top/build}/lorpurge" "$@"
