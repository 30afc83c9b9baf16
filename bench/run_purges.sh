#!/usr/bin/env bash
# Whole-program benchmark: lorpurge on a generated board, beside the same files handled by
# reference tools in the same run, so that every goal is a ratio that holds on a busy machine.
#
#   bench/run_purges.sh [ENTRIES]
#
# ENTRIES is the number of Download.txt lines (default 5,000,000, about 352 MB); the caller
# log gets RECORDS 64-byte records (default 4,000,000, 256 MB) in call blocks of seven. The
# dates of both spread over the 61 days before today, so that /TextDays:30 and
# /CallDays:1:30 purge about half of each. Boards are generated once and cached in
# $BENCH_DIR (default /tmp/lorvant-bench); every run starts from a fresh copy.
#
# Cases: TEXTDAYS and CALLDAYS headless on every core; TEXTDAYS on two cores (taskset -c 0,1);
# TEXTDAYS in a detached tmux of 80 x 25; and TEXTDAYS headless at each size of MEM_SIZES,
# for the peak memory. The cases run REPEAT times, round after round, each right after its
# floor (cp, pigz -9 -K, the same number of fsyncs; mawk and zip -9), and the medians are
# kept. The last table has one row per goal: the measured figures, their ratio, the limit
# and whether it is met. bench/README.md says how to read it.
#
# Environment: BUILD_DIR (default build/), BENCH_DIR, RECORDS, REPEAT (default 1),
# MEM_SIZES (default "100000 1000000"), KEEP_RUNS=1 keeps the run folders, NO_DEPS=1 skips
# the dependency step.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
entries=${1:-5000000}
records=${RECORDS:-4000000}
repeat=${REPEAT:-1}
mem_sizes=${MEM_SIZES:-"100000 1000000"}
bench_dir=${BENCH_DIR:-/tmp/lorvant-bench}
today=$(date +%m-%d-%Y)
span=61

# --- Dependencies (the benchmark's own; CI never runs it) ---

bench_deps() {
  local packages=(pigz mawk zip unzip time tmux strace python3 coreutils util-linux) missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "run_purges.sh: missing Debian packages: ${missing[*]} (sudo apt-get install ${missing[*]})" >&2
    exit 1
  fi
  echo "Installing for the benchmark: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}
[ "${NO_DEPS:-0}" = 1 ] || bench_deps
for program in lorpurge lorzip bench/lorvant_minimal_scan; do
  [ -x "$build/$program" ] || { echo "run_purges.sh: no $build/$program; build with -DLORVANT_BENCH=ON first" >&2; exit 1; }
done
cores=$(nproc)

# --- Boards ---

board_for() {  # ENTRIES CALLS -> path of the cached board
  local board="$bench_dir/board-$1-$2-span$span-$today"
  if [ ! -f "$board/done" ]; then
    echo "Generating $1 download lines and $2 call blocks in $board ..." >&2
    rm -rf "$board"
    python3 "$top/scripts/make_board.py" "$board" --downloads "$1" --calls "$2" \
      --today "$today" --span "$span"
    touch "$board/done"
  fi
  echo "$board"
}

mkdir -p "$bench_dir"
work=$(mktemp -d "$bench_dir/run.XXXXXX")
socket="lorvant-bench-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  [ "${KEEP_RUNS:-0}" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
calc() { awk "BEGIN { printf \"%.3f\", $* }"; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "-") }'; }
mb() { awk -v n="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", n / 1e6 }'; }

# A fresh board and installation. lorpurge runs from a copy beside a lorzip wrapper, so that
# its own lorzip (the one beside it) is the wrapper, which times the real one.
fresh_run() {
  local dir="$work/$1" board=$2
  rm -rf "$dir"
  mkdir -p "$dir/LORVANT" "$dir/bin"
  cp -a --reflink=auto "$board/C" "$dir/C"
  cp "$top/install/sample/"* "$dir/LORVANT/"
  cp "$build/lorpurge" "$dir/bin/lorpurge"
  cat >"$dir/bin/lorzip" <<EOF
#!/bin/sh
start=\$(date +%s.%N)
/usr/bin/time -o "$dir/archiver.time" -f '%e %M' "$build/lorzip" "\$@"
rc=\$?
echo "\$start \$(date +%s.%N)" >"$dir/archiver.span"
exit \$rc
EOF
  chmod +x "$dir/bin/lorzip"
  cat >"$dir/bin/lorpurge-run" <<EOF
#!/bin/sh
echo \$\$ > "$dir/lorpurge.pid"
cd "$dir"
export LORVANT="$dir/LORVANT" LORVANT_DRIVES="C=$dir/C" PATH="/usr/bin:/bin"
exec "$dir/bin/lorpurge" "\$@"
EOF
  chmod +x "$dir/bin/lorpurge-run"
  echo "$dir"
}

# lorpurge's own peak resident size (VmHWM, which never falls) until it ends.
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

# The run under strace (only these calls stop it: seccomp-bpf), for the phases; as it is
# when TRACE=0. Each stop costs a hundred microseconds or more, and a purge opens a few
# hundred files (the scan of /proc for the log's holders among them), so the whole run's
# time and memory come from a second, untraced run.
traced() {
  local dir=$1
  shift
  if [ "${TRACE:-1}" = 0 ]; then
    echo "$@"
    return
  fi
  echo strace -f --seccomp-bpf -ttt -o "$dir/trace" \
    -e trace=openat,execve,fsync,fdatasync,rename,renameat,renameat2,exit_group "$@"
}

run_headless() {  # dir command cpus
  local dir=$1 command=$2 cpus=$3
  sample_peak "$dir" &
  local sampler=$!
  set +e
  # shellcheck disable=SC2046
  taskset -c "$cpus" /usr/bin/time -o "$dir/lorpurge.time" -f '%e %M' \
    $(traced "$dir" "$dir/bin/lorpurge-run" "$command") >"$dir/stdout" 2>"$dir/stderr"
  echo $? >"$dir/rc"
  set -e
  wait "$sampler"
}

run_tmux() {  # dir command cpus
  local dir=$1 command=$2 cpus=$3
  printf 'set -g remain-on-exit on\nset -g remain-on-exit-format ""\n' >"$dir/tmux.conf"
  tmux -L "$socket" -f "$dir/tmux.conf" new-session -d -s bench -x 80 -y 25 \
    "taskset -c $cpus /usr/bin/time -o '$dir/lorpurge.time' -f '%e %M' $(traced "$dir" "$dir/bin/lorpurge-run" "$command") 2>'$dir/stderr'; echo \$? > '$dir/rc.tmp'; mv '$dir/rc.tmp' '$dir/rc'"
  sample_peak "$dir"
  while [ ! -f "$dir/rc" ]; do sleep 0.1; done
  tmux -L "$socket" capture-pane -p -t bench >"$dir/screen"
  tmux -L "$socket" kill-server
}

# The phases of a run from its trace: the scan, from lorpurge opening the log for it (the
# last open of the log before the first flush) to that flush (of the side files, by any of
# its threads); the
# replacement of the log, from there to the start of the archiver; and the end, from the
# archiver's exit to lorpurge's (the purge's own check of the archive, the totals); and the
# archiver's own time between the two. Prints "scan replace zip end", "-" where a mark is
# missing.
phases() {  # trace log-name
  awk -v logname="$2" '
    NR == 1 { main = $1 }
    # The log opened by its path or by its name in its folder; the last time before the
    # flush, when the scan opens it.
    $1 == main && !flush && /openat\(/ && !/= -1/ &&
      (index($0, "/" logname "\"") || index($0, ", \"" logname "\"")) { open = $2; next }
    # The side files are flushed on a thread of their own: the first flush of any thread
    # (before the archiver starts, every thread is lorpurge'"'"'s).
    open && !flush && !spawn && /fsync\(|fdatasync\(/ { flush = $2 }
    $1 != main && !spawn && /execve\(/ { spawn = $2; child = $1 }
    child && $1 == child && /\+\+\+ exited/ { done = $2 }
    $1 == main && /exit_group\(/ { end = $2 }
    END {
      printf "%s %s %s %s\n", (open && flush) ? sprintf("%.3f", flush - open) : "-",
        (flush && spawn) ? sprintf("%.3f", spawn - flush) : "-",
        (spawn && done) ? sprintf("%.3f", done - spawn) : "-",
        (done && end) ? sprintf("%.3f", end - done) : "-"
    }' "$1"
}

declare -A V  # V[case.metric] = the values of the runs so far, blank-separated
declare -A R  # R[case.metric] = their median
add() { V[$1]="${V[$1]:-} $2"; }

# The flushes of a run: fsync and fdatasync calls in its trace, lorzip's included.
flush_count() { grep -cE ' (fsync|fdatasync)\(' "$1" || true; }

# One run of a case, on a fresh board: dir command runner cpus; stops the script unless
# lorpurge ends with 10.
purge_once() {
  local dir=$1 command=$2 runner=$3 cpus=$4 rc
  "$runner" "$dir" "$command" "$cpus"
  rc=$(cat "$dir/rc")
  if [ "$rc" != 10 ]; then
    echo "lorpurge ended with $rc, not 10; see $dir" >&2
    KEEP_RUNS=1
    exit 1
  fi
}

# One run of a case, traced for its phases and then untraced for its time and memory: name,
# command, board, log name, archive kind, runner, cpus.
bench_once() {
  local name=$1 command=$2 board=$3 log=$4 kind=$5 runner=$6 cpus=$7 dir plain
  dir=$(fresh_run "$name" "$board")
  echo "== $name: lorpurge $command on $log ($(mb "$board/C/PCB/MAIN/$log") MB), cpus $cpus" >&2
  purge_once "$dir" "$command" "$runner" "$cpus"
  plain=$(fresh_run "$name-untraced" "$board")
  TRACE=0 purge_once "$plain" "$command" "$runner" "$cpus"
  local seconds zkb scan replace zs end archive
  read -r seconds _ < <(grep -v '^Command' "$plain/lorpurge.time")
  # The archiver's own time from the untraced run (its wrapper's): strace -f stops every
  # thread lorzip starts as well.
  read -r _ zkb < <(grep -v '^Command' "$plain/archiver.time")
  zs=$(awk '{ printf "%.3f", $2 - $1 }' "$plain/archiver.span")
  add "$name.total" "$seconds"
  add "$name.zipkb" "$zkb"
  add "$name.peak" "$(cat "$plain/lorpurge.peak")"
  rm -rf "$plain"
  read -r scan replace _ end < <(phases "$dir/trace" "$log")
  add "$name.scan" "$scan"; add "$name.replace" "$replace"; add "$name.zip" "$zs"
  add "$name.end" "$end"
  add "$name.fsyncs" "$(flush_count "$dir/trace")"
  archive=$(ls "$dir/LORVANT/"*"$kind"001)
  add "$name.size" "$(stat -c %s "$archive")"
  R[$name.mb]=$(mb "$board/C/PCB/MAIN/$log")
  R[$name.dir]=$dir
  R[$name.log]="$board/C/PCB/MAIN/$log"
  R[$name.archive]=$archive
}

# The floor of the same files, right after the run: cp of the log; pigz -9 -K of the purged
# part on threads threads (on cpus); and as many flushes as the run made: the copy, the
# purged part and pigz's archive first, the rest of the count on their folder. Also, for the
# other goals: a mawk filter that splits the log by date into two files as the purge does,
# and zip -9 -m of the purged part (its time and size).
reference_once() {  # case threads cpus
  local name=$1 threads=$2 cpus=$3 dir=${R[$1.dir]} source=${R[$1.log]} t cut fsyncs
  cut=$(date -d "-30 days" +%Y%m%d)
  unzip -p "${R[$name.archive]}" >"$dir/purged"
  R[$name.purgedmb]=$(mb "$dir/purged")
  fsyncs=$(echo "${V[$name.fsyncs]}" | awk '{ print $NF }')
  sync -f "$dir" 2>/dev/null || true
  t=$(now); cp "$source" "$dir/copy"; add "$name.cp" "$(since "$t")"
  # The least any one-thread scan does with the same log and output (minimal_scan.cc).
  local kind=download
  [ "${name#CALL}" != "$name" ] && kind=caller
  t=$(now)
  taskset -c "$cpus" "$build/bench/lorvant_minimal_scan" "$kind" "$cut" "$source" \
    "$dir/min.kept" "$dir/min.purged"
  add "$name.minscan" "$(since "$t")"
  rm -f "$dir/min.kept" "$dir/min.purged"
  t=$(now); taskset -c "$cpus" pigz -9 -K -p "$threads" -c "$dir/purged" >"$dir/purged.pigz"
  add "$name.pigz" "$(since "$t")"
  t=$(now)
  python3 - "$fsyncs" "$dir" "$dir/copy" "$dir/purged" "$dir/purged.pigz" <<'PY'
import os, sys
count, folder, files = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
for i in range(count):
    path = files[i] if i < len(files) else folder
    fd = os.open(path, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
PY
  add "$name.flush" "$(since "$t")"
  t=$(now)
  if [ "${name#CALL}" != "$name" ]; then
    mawk -v cut="$cut" -v n="$dir/m.new" -v o="$dir/m.old" 'BEGIN { to = n }
      /^[0-9][0-9]-[0-9][0-9]-[0-9][0-9]/ {
        k = "20" substr($0, 7, 2) substr($0, 1, 2) substr($0, 4, 2); to = (k < cut) ? o : n
      }
      { print > to }' "$source"
  else
    mawk -F, -v cut="$cut" -v n="$dir/m.new" -v o="$dir/m.old" '
      { split($3, d, "-"); if (d[3] d[1] d[2] < cut) print > o; else print > n }' "$source"
  fi
  add "$name.mawk" "$(since "$t")"
  rm -f "$dir/m.new" "$dir/m.old" "$dir/reference.zip"
  cp "$dir/purged" "$dir/purged.zip9"
  t=$(now); zip -9 -q -j -m "$dir/reference.zip" "$dir/purged.zip9"; add "$name.zip9" "$(since "$t")"
  R[$name.zip9size]=$(stat -c %s "$dir/reference.zip")
  R[$name.pigzsize]=$(stat -c %s "$dir/purged.pigz")
  rm -f "$dir/purged" "$dir/purged.pigz" "$dir/reference.zip" "$dir/copy"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
calls=$((records / 7))
big=$(board_for "$entries" "$calls")
all="0-$((cores - 1))"

# Round after round, every case and its floor one after the other: a machine that gets
# busier or quieter meanwhile changes all of them alike.
for ((round = 1; round <= repeat; round++)); do
  echo "=== round $round of $repeat, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  bench_once TEXTDAYS /TextDays:30 "$big" DOWNLOAD.TXT TXT. run_headless "$all"
  reference_once TEXTDAYS "$cores" "$all"
  bench_once TMUX /TextDays:30 "$big" DOWNLOAD.TXT TXT. run_tmux "$all"
  bench_once CALLDAYS /CallDays:1:30 "$big" CALLER1 LOG. run_headless "$all"
  reference_once CALLDAYS "$cores" "$all"
  bench_once CORES2 /TextDays:30 "$big" DOWNLOAD.TXT TXT. run_headless 0,1
  reference_once CORES2 2 0,1
done
mem_cases=()
for size in $mem_sizes; do
  bench_once "MEM$size" /TextDays:30 "$(board_for "$size" $((size * 4 / 35)))" DOWNLOAD.TXT TXT. \
    run_headless "$all"
  mem_cases+=("MEM$size")
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
for key in "${!V[@]}"; do R[$key]=$(echo "${V[$key]}" | median); done

# --- The figures of each case ---

echo
echo "lorpurge on $(basename "$big"), $cores CPUs, load average $load_before before, $load_after after;" \
  "medians of $repeat run(s)"
fmt='%-12s %7s %8s %7s %8s %7s %7s %8s %8s %6s | %6s %7s %7s %6s %7s %6s\n'
printf "$fmt" case "log MB" "total s" "scan s" "replace" "zip s" "end s" "peak KB" "zip KB" \
  fsyncs "cp s" "pigz s" "flush s" "mawk s" "zip-9 s" "purged"
for c in TEXTDAYS CALLDAYS CORES2 TMUX "${mem_cases[@]}"; do
  printf "$fmt" "$c" "${R[$c.mb]}" "${R[$c.total]}" "${R[$c.scan]}" "${R[$c.replace]}" \
    "${R[$c.zip]}" "${R[$c.end]}" "${R[$c.peak]}" "${R[$c.zipkb]}" "${R[$c.fsyncs]:--}" \
    "${R[$c.cp]:--}" "${R[$c.pigz]:--}" "${R[$c.flush]:--}" "${R[$c.mawk]:--}" \
    "${R[$c.zip9]:--}" "${R[$c.purgedmb]:--}"
done

# --- The goals ---

rows=()
goal() {  # text, measured, ratio, limit
  local met
  met=$(awk -v r="$3" -v l="$4" 'BEGIN { print r == "-" ? "not measured" : (r + 0 <= l + 0) ? "met" : "NOT MET" }')
  rows+=("$(printf '%-58s %-38s %6s %6s  %s' "$1" "$2" "$3" "$4" "$met")")
}
info() {  # text, measured, ratio: a figure beside the goals, with no limit of its own
  rows+=("$(printf '%-58s %-38s %6s %6s' "$1" "$2" "$3" -)")
}
ratio() {  # "-" when either figure is missing
  if [ "$1" = - ] || [ "$2" = - ]; then echo -; else calc "$1 / ($2)"; fi
}
# The wait at the totals that a terminal keeps (one second) and a headless run skips.
totals_wait=1.0
for c in TEXTDAYS CALLDAYS CORES2; do
  case $c in
    TEXTDAYS) what="$(awk -v n="$entries" 'BEGIN { print n / 1e6 }')M lines"; limit=1.25 ;;
    CALLDAYS) what="$(awk -v n="$records" 'BEGIN { print n / 1e6 }')M records"; limit=1.25 ;;
    CORES2) what="$(awk -v n="$entries" 'BEGIN { print n / 1e6 }')M lines, 2 cores"; limit=1.15 ;;
  esac
  ref=$(calc "${R[$c.cp]} + ${R[$c.pigz]} + ${R[$c.flush]}")
  goal "whole purge $what vs cp + pigz -9 -K + ${R[$c.fsyncs]} fsyncs" \
    "${R[$c.total]} s vs ${R[$c.cp]} + ${R[$c.pigz]} + ${R[$c.flush]} s" \
    "$(ratio "${R[$c.total]}" "$ref")" "$limit"
  [ $c = CORES2 ] || goal "scan of $what vs cp of the log" "${R[$c.scan]} s vs ${R[$c.cp]} s" \
    "$(ratio "${R[$c.scan]}" "${R[$c.cp]}")" 1.6
  [ $c = CORES2 ] || info "(minimal one-thread scan vs cp of the log)" \
    "${R[$c.minscan]} s vs ${R[$c.cp]} s" "$(ratio "${R[$c.minscan]}" "${R[$c.cp]}")"
  goal "lorzip -ex -m vs pigz -9 -K, same threads ($what)" \
    "${R[$c.zip]} s vs ${R[$c.pigz]} s" "$(ratio "${R[$c.zip]}" "${R[$c.pigz]}")" 0.9
  [ $c = CORES2 ] || goal "archive size vs zip -9 ($what)" "${R[$c.size]} B vs ${R[$c.zip9size]} B" \
    "$(ratio "${R[$c.size]}" "${R[$c.zip9size]}")" 0.98
  [ $c = CORES2 ] || goal "whole purge $what vs mawk + zip -9 -m" \
    "${R[$c.total]} s vs ${R[$c.mawk]} + ${R[$c.zip9]} s" \
    "$(ratio "${R[$c.total]}" "${R[$c.mawk]} + ${R[$c.zip9]}")" 0.25
done
goal "tmux 80 x 25 vs headless + the totals' ${totals_wait} s" \
  "${R[TMUX.total]} s vs ${R[TEXTDAYS.total]} + $totals_wait s" \
  "$(ratio "${R[TMUX.total]}" "${R[TEXTDAYS.total]} + $totals_wait")" 1.05
peak=0
for c in TEXTDAYS CALLDAYS CORES2 TMUX "${mem_cases[@]}"; do
  for k in peak zipkb; do
    [ "${R[$c.$k]}" -gt "$peak" ] && peak=${R[$c.$k]}
  done
done
goal "peak memory (lorpurge or lorzip, any case) vs 64 MiB" "$peak KB" \
  "$(ratio "$peak" 65536)" 1
first=${mem_cases[0]}
last=${mem_cases[${#mem_cases[@]} - 1]}
goal "peak memory flat: ${last#MEM} lines vs ${first#MEM} lines" \
  "${R[$last.peak]} KB vs ${R[$first.peak]} KB" "$(ratio "${R[$last.peak]}" "${R[$first.peak]}")" 1.1

echo
printf '%-58s %-38s %6s %6s  %s\n' goal measured ratio limit ""
printf '%s\n' "${rows[@]}"
