#!/usr/bin/env bash
# Whole-program benchmark: lorpurge on a generated board of millions of entries, beside the
# same file handled by reference tools in the same run (cp of the log, an awk scan of its
# date field, zip -9 of the purged part), so that the ratios hold on a busy machine.
#
#   bench/run_purges.sh [ENTRIES]
#
# ENTRIES is the number of Download.txt lines (default 2,000,000); the caller log gets
# ENTRIES * 3 / 20 call blocks of 7 records (300,000 blocks by default), or CALLS of them.
# The board is generated once and cached in $BENCH_DIR (default /tmp/lorvant-bench); every
# run starts from a fresh copy of it. See bench/README.md for how to read the figures.
#
# Environment: BUILD_DIR (default build/), BENCH_DIR, CALLS, KEEP_RUNS=1 keeps the run
# folders, FAST_WAITS=1 runs lorpurge under faketime at 20 times the speed (the program's
# fixed waits, about 1 s at the totals, then take a twentieth of it).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
entries=${1:-2000000}
calls=${CALLS:-$((entries * 3 / 20))}
bench_dir=${BENCH_DIR:-/tmp/lorvant-bench}
today=$(date +%m-%d-%Y)

for tool in /usr/bin/time tmux zip unzip awk python3; do
  command -v "$tool" >/dev/null || { echo "run_purges.sh: $tool is missing (scripts/deps.sh)" >&2; exit 1; }
done
for program in lorpurge lorzip; do
  [ -x "$build/$program" ] || { echo "run_purges.sh: no $build/$program; build first" >&2; exit 1; }
done

# FAST_WAITS: libfaketime preloaded into lorpurge itself (the faketime command would stand
# between the sampler and lorpurge), never into the archiver, whose time is measured.
faketime_lib=""
if [ "${FAST_WAITS:-0}" = 1 ]; then
  for lib in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    [ -f "$lib" ] && faketime_lib=$lib && break
  done
  [ -n "$faketime_lib" ] || { echo "run_purges.sh: libfaketime not found (faketime)" >&2; exit 1; }
fi

mkdir -p "$bench_dir"
# The dates of the board lie in the year before the day it was made for: the cache is per day.
board="$bench_dir/board-$entries-$calls-$today"
if [ ! -f "$board/done" ]; then
  echo "Generating $entries download lines and $calls call blocks in $board ..."
  rm -rf "$board"
  python3 "$top/scripts/make_board.py" "$board" --downloads "$entries" --calls "$calls" \
    --today "$today"
  touch "$board/done"
fi
work=$(mktemp -d "$bench_dir/run.XXXXXX")
socket="lorvant-bench-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  [ "${KEEP_RUNS:-0}" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
elapsed_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
file_mb() { awk -v n="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", n / 1e6 }'; }
rate() { awk -v mb="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.1f", mb / s; else print "-" }'; }

# A fresh board and installation; PKZIP on the PATH times the archiver and execs lorzip.
fresh_run() {
  local dir="$work/$1"
  rm -rf "$dir"
  mkdir -p "$dir/LORVANT" "$dir/bin"
  cp -a --reflink=auto "$board/C" "$dir/C"
  cp "$top/install/sample/"* "$dir/LORVANT/"
  cat >"$dir/bin/PKZIP" <<EOF
#!/bin/sh
unset LD_PRELOAD FAKETIME
exec /usr/bin/time -o "$dir/archiver.time" -f '%e %M' "$build/lorzip" "\$@"
EOF
  chmod +x "$dir/bin/PKZIP"
  # Writes its own pid before it becomes lorpurge, for the memory sampler.
  cat >"$dir/bin/lorpurge-run" <<EOF
#!/bin/sh
echo \$\$ > "$dir/lorpurge.pid"
cd "$dir"
export LORVANT="$dir/LORVANT" LORVANT_DRIVES="C=$dir/C" PATH="$dir/bin:\$PATH"
if [ -n "$faketime_lib" ]; then
  export LD_PRELOAD="$faketime_lib" FAKETIME='+0 x20' DONT_FAKE_MONOTONIC=0
fi
exec "$build/lorpurge" "\$@"
EOF
  chmod +x "$dir/bin/lorpurge-run"
  echo "$dir"
}

# Samples lorpurge's own peak resident size (VmHWM, never falls) until it ends.
sample_peak() {
  local dir=$1 pid="" peak=0 key value rest
  while [ -z "$pid" ]; do
    [ -s "$dir/lorpurge.pid" ] && pid=$(cat "$dir/lorpurge.pid")
    [ -f "$dir/rc" ] && break
    sleep 0.01
  done
  while [ -n "$pid" ] && [ -r "/proc/$pid/status" ]; do
    while read -r key value rest; do
      if [ "$key" = VmHWM: ] && [ "$value" -gt "$peak" ]; then peak=$value; fi
    done <"/proc/$pid/status" 2>/dev/null || true
    sleep 0.02
  done
  echo "$peak" >"$dir/lorpurge.peak"
}

run_headless() {
  local dir=$1 command=$2
  sample_peak "$dir" &
  local sampler=$!
  set +e
  /usr/bin/time -o "$dir/lorpurge.time" -f '%e %M' "$dir/bin/lorpurge-run" "$command" \
    >"$dir/stdout" 2>"$dir/stderr"
  echo $? >"$dir/rc"
  set -e
  wait "$sampler"
}

run_tmux() {
  local dir=$1 command=$2
  printf 'set -g remain-on-exit on\nset -g remain-on-exit-format ""\n' >"$dir/tmux.conf"
  tmux -L "$socket" -f "$dir/tmux.conf" new-session -d -s bench -x 80 -y 25 \
    "/usr/bin/time -o '$dir/lorpurge.time' -f '%e %M' '$dir/bin/lorpurge-run' '$command' 2>'$dir/stderr'; echo \$? > '$dir/rc.tmp'; mv '$dir/rc.tmp' '$dir/rc'"
  sample_peak "$dir"
  while [ ! -f "$dir/rc" ]; do sleep 0.1; done
  tmux -L "$socket" capture-pane -p -t bench >"$dir/screen"
  tmux -L "$socket" kill-server
}

rows=()
row_format='%-9s %-14s %7s %7s %6s %6s %6s %6s %7s %7s | %7s %7s %6s %5s'
# case name, command, log name (in C/PCB/MAIN), archive kind, reference awk program, runner
bench_case() {
  local name=$1 command=$2 log=$3 kind=$4 awk_args=$5 runner=$6
  local dir source mb
  dir=$(fresh_run "$name")
  source="$board/C/PCB/MAIN/$log"
  mb=$(file_mb "$source")
  echo "== $name: lorpurge $command on $log ($mb MB)" >&2
  "$runner" "$dir" "$command"
  local rc
  rc=$(cat "$dir/rc")
  if [ "$rc" != 10 ]; then
    echo "$name: lorpurge ended with $rc, not 10; see $dir" >&2
    KEEP_RUNS=1
    exit 1
  fi
  local seconds peak archiver_s archiver_kb
  read -r seconds _ < <(grep -v '^Command' "$dir/lorpurge.time")
  peak=$(cat "$dir/lorpurge.peak")
  read -r archiver_s archiver_kb < <(grep -v '^Command' "$dir/archiver.time")
  local archive
  archive=$(ls "$dir/LORVANT/"*"$kind"001)

  # The same file through the reference tools, in this run.
  local t cp_s awk_s zip_s purged_mb
  t=$(now); cp "$source" "$dir/copy"; cp_s=$(elapsed_since "$t"); rm -f "$dir/copy"
  t=$(now); awk $awk_args "$source" >/dev/null; awk_s=$(elapsed_since "$t")
  unzip -p "$archive" >"$dir/purged"
  purged_mb=$(file_mb "$dir/purged")
  t=$(now); zip -9 -q -j "$dir/reference.zip" "$dir/purged"; zip_s=$(elapsed_since "$t")
  rm -f "$dir/purged" "$dir/reference.zip"

  local own_s reference_s
  own_s=$(awk -v a="$seconds" -v b="$archiver_s" 'BEGIN { printf "%.2f", a - b }')
  reference_s=$(awk -v a="$cp_s" -v b="$awk_s" -v c="$zip_s" 'BEGIN { printf "%.2f", a + b + c }')
  rows+=("$(printf "$row_format" "$name" "$command" "$mb" "$seconds" "$(rate "$mb" "$seconds")" \
    "$archiver_s" "$own_s" "$(rate "$mb" "$own_s")" "$peak" "$archiver_kb" \
    "$(rate "$mb" "$cp_s")" "$(rate "$mb" "$awk_s")" "$zip_s" \
    "$(awk -v a="$seconds" -v b="$reference_s" 'BEGIN { printf "%.1f", a / b }')")")
}

bench_case TEXTDAYS /TextDays:30 DOWNLOAD.TXT TXT. "-F, {print\$3}" run_headless
bench_case CALLDAYS /CallDays:1:30 CALLER1 LOG. "{print\$1}" run_headless
bench_case tmux80x25 /TextDays:30 DOWNLOAD.TXT TXT. "-F, {print\$3}" run_tmux

echo
echo "lorpurge $(basename "$board"), $(nproc) CPUs, $(awk -W version 2>&1 | head -1 || true)" \
  "$([ -n "$faketime_lib" ] && echo '(waits under faketime x20)')"
printf "$row_format\n" case command "log MB" "total s" "MB/s" "zip s" "own s" "MB/s" \
  "peak KB" "zip KB" "cp MB/s" "awk" "-9 s" "x ref"
printf '%s\n' "${rows[@]}"
