#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/ and runs each for
# SECONDS seconds (default 60), one after the other, keeping each target's corpus in
# build-fuzz/corpus/TARGET and any crashing input in build-fuzz/crashes/TARGET.
#   fuzz/run.sh [SECONDS] [TARGET...]      e.g. fuzz/run.sh 30 date_fuzz
# Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=build-fuzz
jobs=$(nproc 2>/dev/null || echo 4)

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLORVANT_FUZZ=ON >/dev/null
cmake --build "$build" --target lorvant_fuzzers -j "$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cc; do targets+=("$(basename "$source" .cc)"); done
fi

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  crashes="$build/crashes/$target"
  # Targets that need a tree of files make it in TMPDIR; libFuzzer ends without tidying up.
  scratch="$build/tmp/$target"
  mkdir -p "$corpus" "$crashes" "$scratch"
  echo "== $target: $seconds s"
  if ! TMPDIR="$scratch" "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$crashes/" "$corpus" 2>"$build/$target.log"; then
    failed+=("$target")
    tail -n 40 "$build/$target.log"
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$build/$target.log" | tail -n 2 || true
  rm -rf "$scratch"
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Crashes in: ${failed[*]} (inputs in $build/crashes/)" >&2
  exit 1
fi
echo "No crash in: ${targets[*]}"
