#!/usr/bin/env bash
# lorzip beside pigz and zip on the same files, runs interleaved so that a busy machine slows
# both alike.
#
#   bench/run_lorzip.sh FILE...
#
# For each FILE and each CPU set of CPUSETS (default: every core, then "0,1"), REPEAT times
# (default 5) in turn: `lorzip -ex -m` of a fresh copy of FILE into a new archive (flushed to
# disk and checked, as the purge runs it: the copy has a second link, as the purge's pending
# file is, so that lorzip's removal of its name frees nothing), then `pigz -9 -K` of the same
# file on as many threads, writing to a file; both under the same taskset. Once per FILE:
# `zip -9` of it, for the archive's size. Prints the medians, their ratio, the sizes and
# lorzip's largest peak resident memory (GNU time's %M), with the load average before and
# after. BUILD_DIR (default build/) holds lorzip.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
repeat=${REPEAT:-5}
cores=$(nproc)
cpusets=${CPUSETS:-"0-$((cores - 1)) 0,1"}
[ $# -gt 0 ] || { echo "usage: bench/run_lorzip.sh FILE..." >&2; exit 2; }
for tool in pigz zip taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run_lorzip.sh: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/lorzip-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "-") }'; }
threads_of() { taskset -c "$1" nproc; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
fmt='%-28s %-8s %8s %8s %7s %11s %11s %11s %7s %9s\n'
printf "$fmt" file cpus "lorzip s" "pigz s" ratio "lorzip B" "pigz B" "zip -9 B" "vs zip" "peak KB"
for file in "$@"; do
  zip -9 -q -j "$work/zip9.zip" "$file"
  zip9=$(stat -c %s "$work/zip9.zip")
  rm -f "$work/zip9.zip"
  for cpus in $cpusets; do
    threads=$(threads_of "$cpus")
    lz=() pz=() peak=0
    for ((i = 1; i <= repeat; i++)); do
      rm -f "$work/A.ZIP" "$work/PENDING.OLD"
      cp "$file" "$work/SOURCE.OLD"
      ln "$work/SOURCE.OLD" "$work/PENDING.OLD"
      t=$(now)
      taskset -c "$cpus" /usr/bin/time -f %M -o "$work/peak" \
        "$build/lorzip" -ex -m "$work/A.ZIP" "$work/SOURCE.OLD" >/dev/null
      lz+=("$(since "$t")")
      rm -f "$work/PENDING.OLD"
      peak=$(awk -v a="$peak" '{ print ($1 > a ? $1 : a) }' "$work/peak")
      t=$(now)
      taskset -c "$cpus" pigz -9 -K -p "$threads" -c "$file" >"$work/pigz.zip"
      pz+=("$(since "$t")")
    done
    l=$(echo "${lz[*]}" | median)
    p=$(echo "${pz[*]}" | median)
    printf "$fmt" "$(basename "$file")" "$cpus" "$l" "$p" "$(awk -v a="$l" -v b="$p" 'BEGIN { printf "%.3f", a / b }')" \
      "$(stat -c %s "$work/A.ZIP")" "$(stat -c %s "$work/pigz.zip")" "$zip9" \
      "$(awk -v a="$(stat -c %s "$work/A.ZIP")" -v b="$zip9" 'BEGIN { printf "%.4f", a / b }')" \
      "$peak"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
