#!/usr/bin/env bash
# The C++ sources formatted by .clang-format with clang-format 14, the version Debian 12 ships
# (another version lays out some lines differently, so the check would not hold).
#   scripts/format.sh          formats every .cc and .h file in place
#   scripts/format.sh --check  changes nothing; fails, naming each place, when a file differs
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "clang-format-14 is missing: sudo apt-get install clang-format-14" >&2
  exit 1
fi

# The files git keeps, or every source below the tree's folders outside a git checkout.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cc' '*.h')
else
  mapfile -t files < <(find src tests tools fuzz bench cmake -name '*.cc' -o -name '*.h' | sort)
fi

if [ "${1:-}" = "--check" ]; then
  "$format" --dry-run --Werror "${files[@]}"
else
  "$format" -i "${files[@]}"
fi
