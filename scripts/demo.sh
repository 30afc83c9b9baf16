#!/usr/bin/env bash
# Builds lorpurge and lorzip (nothing else), writes a sample board into demo/ and runs one
# purge on it. It installs only what the programs need (scripts/deps.sh programs); the tests'
# packages come with scripts/test.sh.
#   scripts/demo.sh                 purges Download.txt lines older than 30 days
#   scripts/demo.sh /CallDays:1:30  any other command line of lorpurge
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/deps.sh" programs
# Without GoogleTest the build is configured without the tests.
if ! dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed"; then
  export BUILD_TESTING=OFF
fi
"$top/scripts/build.sh" --target lorpurge lorzip

demo=$top/demo
rm -rf "$demo"
python3 "$top/scripts/make_board.py" "$demo"
cp -r "$top/install/sample" "$demo/LORVANT"

export LORVANT="$demo/LORVANT"     # the installation: Lorvant.opt, Lorvant.cfg, Lorvant.dat
export LORVANT_DRIVES="C=$demo/C"  # the board's drive C: (Lorvant.cfg names C:\PCB)
[ $# -gt 0 ] || set -- /TextDays:30

status=0
"$build/lorpurge" "$@" || status=$?
echo
echo "lorpurge $* ended with exit code $status (10: the purge ran to its totals)."
echo "Board:   $demo/C/PCB/MAIN"
ls -l "$demo/C/PCB/MAIN"
echo "Archives in $demo/LORVANT:"
ls -l "$demo/LORVANT" | grep -E '(TXT|LOG)\.[0-9]{3}$' || echo "  (none)"
[ "$status" -eq 10 ] || [ "$status" -eq 0 ]
