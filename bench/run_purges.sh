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
# for the peak memory. Each case is run REPEAT times and its medians are kept. The last
# table has one row per goal: the measured figures, their ratio, the limit and whether it is
# met. bench/README.md says how to read it.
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
for program in lorpurge lorzip; do
  [ -x "$build/$program" ] || { echo "run_purges.sh: no $build/$program; build first" >&2; exit 1; }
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
exec /usr/bin/time -o "$dir/archiver.time" -f '%e %M' "$build/lorzip" "\$@"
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

# The run under strace (only these calls stop it: seccomp-bpf), for the phases.
traced() {
  local dir=$1
  shift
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

# The phases of a run from its trace: the scan, from lorpurge opening the log to its first
# flush after it (of the side files); the replacement of the log, from there to the start of
# the archiver; and the end, from the archiver's exit to lorpurge's (the purge's own check
# of the archive, the totals); and the archiver's own time between the two. Prints
# "scan replace zip end", "-" where a mark is missing.
phases() {  # trace log-name
  awk -v logname="$2" '
    NR == 1 { main = $1 }
    $1 == main && !open && /openat\(/ && index($0, "/" logname "\"") && !/= -1/ { open = $2; next }
    $1 == main && open && !flush && /fsync\(|fdatasync\(/ { flush = $2 }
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

declare -A R  # R[case.metric] = value (medians over REPEAT runs)

# One case: name, command, board, log name, archive kind, runner, cpus.
bench_case() {
  local name=$1 command=$2 board=$3 log=$4 kind=$5 runner=$6 cpus=$7
  local totals=() peaks=() zips=() zipkbs=() scans=() replaces=() ends=() sizes=() i dir rc
  for ((i = 1; i <= repeat; i++)); do
    dir=$(fresh_run "$name" "$board")
    echo "== $name ($i/$repeat): lorpurge $command on $log ($(mb "$board/C/PCB/MAIN/$log") MB), cpus $cpus" >&2
    "$runner" "$dir" "$command" "$cpus"
    rc=$(cat "$dir/rc")
    if [ "$rc" != 10 ]; then
      echo "$name: lorpurge ended with $rc, not 10; see $dir" >&2
      KEEP_RUNS=1
      exit 1
    fi
    local seconds zkb
    read -r seconds _ < <(grep -v '^Command' "$dir/lorpurge.time")
    read -r _ zkb < <(grep -v '^Command' "$dir/archiver.time")
    totals+=("$seconds"); zipkbs+=("$zkb")
    peaks+=("$(cat "$dir/lorpurge.peak")")
    local scan replace zs end
    read -r scan replace zs end < <(phases "$dir/trace" "$log")
    scans+=("$scan"); replaces+=("$replace"); zips+=("$zs"); ends+=("$end")
    local archive
    archive=$(ls "$dir/LORVANT/"*"$kind"001)
    sizes+=("$(stat -c %s "$archive")")
  done
  R[$name.mb]=$(mb "$board/C/PCB/MAIN/$log")
  R[$name.total]=$(echo "${totals[*]}" | median)
  R[$name.zip]=$(echo "${zips[*]}" | median)
  R[$name.zipkb]=$(echo "${zipkbs[*]}" | median)
  R[$name.peak]=$(echo "${peaks[*]}" | median)
  R[$name.scan]=$(echo "${scans[*]}" | median)
  R[$name.replace]=$(echo "${replaces[*]}" | median)
  R[$name.end]=$(echo "${ends[*]}" | median)
  R[$name.size]=$(echo "${sizes[*]}" | median)
  R[$name.dir]=$dir
  R[$name.log]="$board/C/PCB/MAIN/$log"
  R[$name.archive]=$archive
}

# The same files through the reference tools, in this run: cp of the log and its flush, a
# mawk filter that splits the log by date into two files as the purge does, zip -9 -m of the
# purged part, pigz -9 -K of it on threads threads (on cpus) and the flushes the purge's
# durability needs (the new log, the purged part, the archive).
reference() {  # case threads cpus
  local name=$1 threads=$2 cpus=$3 dir=${R[$1.dir]} source=${R[$1.log]} t i cut
  local cps=() mawks=() zip9s=() pigzs=() flushes=()
  cut=$(date -d "-30 days" +%Y%m%d)
  unzip -p "${R[$name.archive]}" >"$dir/purged"
  R[$name.purgedmb]=$(mb "$dir/purged")
  for ((i = 1; i <= repeat; i++)); do
    t=$(now); cp "$source" "$dir/copy"; cps+=("$(since "$t")")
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
    mawks+=("$(since "$t")")
    rm -f "$dir/m.new" "$dir/m.old" "$dir/reference.zip"
    cp "$dir/purged" "$dir/purged.zip9"
    t=$(now); zip -9 -q -j -m "$dir/reference.zip" "$dir/purged.zip9"; zip9s+=("$(since "$t")")
    t=$(now); taskset -c "$cpus" pigz -9 -K -p "$threads" -c "$dir/purged" >"$dir/purged.pigz"
    pigzs+=("$(since "$t")")
    t=$(now); sync "$dir/copy" "$dir/purged" "$dir/purged.pigz"; flushes+=("$(since "$t")")
    rm -f "$dir/copy"
  done
  R[$name.cp]=$(echo "${cps[*]}" | median)
  R[$name.mawk]=$(echo "${mawks[*]}" | median)
  R[$name.zip9]=$(echo "${zip9s[*]}" | median)
  R[$name.pigz]=$(echo "${pigzs[*]}" | median)
  R[$name.flush]=$(echo "${flushes[*]}" | median)
  R[$name.zip9size]=$(stat -c %s "$dir/reference.zip")
  R[$name.pigzsize]=$(stat -c %s "$dir/purged.pigz")
  rm -f "$dir/purged" "$dir/purged.pigz" "$dir/reference.zip"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
calls=$((records / 7))
big=$(board_for "$entries" "$calls")
all="0-$((cores - 1))"

bench_case TEXTDAYS /TextDays:30 "$big" DOWNLOAD.TXT TXT. run_headless "$all"
reference TEXTDAYS "$cores" "$all"
bench_case CALLDAYS /CallDays:1:30 "$big" CALLER1 LOG. run_headless "$all"
reference CALLDAYS "$cores" "$all"
bench_case CORES2 /TextDays:30 "$big" DOWNLOAD.TXT TXT. run_headless 0,1
reference CORES2 2 0,1
bench_case TMUX /TextDays:30 "$big" DOWNLOAD.TXT TXT. run_tmux "$all"
mem_cases=()
for size in $mem_sizes; do
  bench_case "MEM$size" /TextDays:30 "$(board_for "$size" $((size * 4 / 35)))" DOWNLOAD.TXT TXT. \
    run_headless "$all"
  mem_cases+=("MEM$size")
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --- The figures of each case ---

echo
echo "lorpurge on $(basename "$big"), $cores CPUs, load average $load_before before, $load_after after;" \
  "medians of $repeat run(s)"
fmt='%-12s %7s %8s %7s %8s %7s %7s %8s %8s | %6s %6s %7s %7s %7s %6s\n'
printf "$fmt" case "log MB" "total s" "scan s" "replace" "zip s" "end s" "peak KB" "zip KB" \
  "cp s" "mawk s" "zip-9 s" "pigz s" "flush s" "purged"
for c in TEXTDAYS CALLDAYS CORES2 TMUX "${mem_cases[@]}"; do
  printf "$fmt" "$c" "${R[$c.mb]}" "${R[$c.total]}" "${R[$c.scan]}" "${R[$c.replace]}" \
    "${R[$c.zip]}" "${R[$c.end]}" "${R[$c.peak]}" "${R[$c.zipkb]}" "${R[$c.cp]:--}" \
    "${R[$c.mawk]:--}" "${R[$c.zip9]:--}" "${R[$c.pigz]:--}" "${R[$c.flush]:--}" \
    "${R[$c.purgedmb]:--}"
done

# --- The goals ---

rows=()
goal() {  # text, measured, ratio, limit
  local met
  met=$(awk -v r="$3" -v l="$4" 'BEGIN { print r == "-" ? "not measured" : (r + 0 <= l + 0) ? "met" : "NOT MET" }')
  rows+=("$(printf '%-58s %-34s %6s %6s  %s' "$1" "$2" "$3" "$4" "$met")")
}
ratio() {  # "-" when either figure is missing
  if [ "$1" = - ] || [ "$2" = - ]; then echo -; else calc "$1 / ($2)"; fi
}
for c in TEXTDAYS CALLDAYS; do
  what=$([ $c = TEXTDAYS ] && echo "$(awk -v n="$entries" 'BEGIN { print n / 1e6 }')M lines" ||
    echo "$(awk -v n="$records" 'BEGIN { print n / 1e6 }')M records")
  ref=$(calc "${R[$c.mawk]} + ${R[$c.zip9]}")
  goal "whole purge $what, $cores cores, vs mawk + zip -9 -m" \
    "${R[$c.total]} s vs ${R[$c.mawk]} + ${R[$c.zip9]} s" "$(ratio "${R[$c.total]}" "$ref")" 0.25
  ref=$(calc "${R[$c.cp]} + ${R[$c.pigz]} + ${R[$c.flush]}")
  goal "whole purge $what vs cp + pigz -9 -K + flushes" \
    "${R[$c.total]} s vs ${R[$c.cp]} + ${R[$c.pigz]} + ${R[$c.flush]} s" \
    "$(ratio "${R[$c.total]}" "$ref")" 2
  goal "scan of $what vs cp of the log" "${R[$c.scan]} s vs ${R[$c.cp]} s" \
    "$(ratio "${R[$c.scan]}" "${R[$c.cp]}")" 3
  goal "lorzip -ex -m vs pigz -9 -K, $cores threads ($what)" \
    "${R[$c.zip]} s vs ${R[$c.pigz]} s" "$(ratio "${R[$c.zip]}" "${R[$c.pigz]}")" 1.2
  goal "archive size vs zip -9 ($what)" "${R[$c.size]} B vs ${R[$c.zip9size]} B" \
    "$(ratio "${R[$c.size]}" "${R[$c.zip9size]}")" 1.01
done
ref=$(calc "${R[TEXTDAYS.mawk]} + ${R[TEXTDAYS.zip9]}")
goal "whole purge on 2 cores (taskset -c 0,1) vs mawk + zip -9 -m" \
  "${R[CORES2.total]} s vs ${R[TEXTDAYS.mawk]} + ${R[TEXTDAYS.zip9]} s" \
  "$(ratio "${R[CORES2.total]}" "$ref")" 0.6
goal "lorzip on 2 cores vs pigz -9 -K -p 2" "${R[CORES2.zip]} s vs ${R[CORES2.pigz]} s" \
  "$(ratio "${R[CORES2.zip]}" "${R[CORES2.pigz]}")" 1.2
goal "tmux 80 x 25 vs headless" "${R[TMUX.total]} s vs ${R[TEXTDAYS.total]} s" \
  "$(ratio "${R[TMUX.total]}" "${R[TEXTDAYS.total]}")" 1.15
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
printf '%-58s %-34s %6s %6s  %s\n' goal measured ratio limit ""
printf '%s\n' "${rows[@]}"
