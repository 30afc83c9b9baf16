#!/usr/bin/env bash
# The Debian package as `cpack -G DEB` builds it from this build folder: its contents and
# control fields, lintian's verdict (no error), and the unpacked programs at work: lorvant-setup
# writes an installation for a sample board, lorpurge purges it through the lorzip beside it,
# and the set -e wrapper of the examples turns the purge's 10 into 0.
#   deb_package_test.sh BUILD_DIR SOURCE_DIR CPACK
# Exit 77 (skipped) when dpkg-deb is missing.
set -euo pipefail
build=$1
source=$2
cpack=$3

command -v dpkg-deb >/dev/null || { echo "SKIPPED: dpkg-deb is not installed"; exit 77; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lorvant-deb-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# The package, built into a folder of its own so that the build folder stays as it was.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
debs=("$tmp"/out/lorvantool_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single lorvantool_*.deb in $tmp/out"
deb=${debs[0]}

# What it holds (into files first: grep -q ending a pipe early would fail it under pipefail).
dpkg-deb -c "$deb" >"$tmp/contents"
awk '{ print $6 }' "$tmp/contents" >"$tmp/listing"
for path in ./usr/bin/lorpurge ./usr/bin/lorzip ./usr/bin/lorvant-setup \
            ./usr/share/man/man1/lorpurge.1.gz ./usr/share/man/man1/lorzip.1.gz \
            ./usr/share/man/man1/lorvant-setup.1.gz \
            ./usr/share/lorvant/sample/Lorvant.opt ./usr/share/lorvant/sample/Lorvant.cfg \
            ./usr/share/lorvant/sample/Lorvant.dat \
            ./usr/share/doc/lorvantool/copyright ./usr/share/doc/lorvantool/changelog.gz \
            ./usr/share/doc/lorvantool/examples/crontab \
            ./usr/share/doc/lorvantool/examples/lorpurge-textdays.service \
            ./usr/share/doc/lorvantool/examples/lorpurge-textdays.timer \
            ./usr/share/doc/lorvantool/examples/lorpurge-ok \
            ./usr/share/bash-completion/completions/lorpurge \
            ./usr/share/bash-completion/completions/lorzip \
            ./usr/share/bash-completion/completions/lorvant-setup; do
  grep -qxF "$path" "$tmp/listing" || fail "$path is not in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = lorvantool ] || fail "the package is not named lorvantool"
grep -qE '^-rwxr-xr-x .* \./usr/share/doc/lorvantool/examples/lorpurge-ok$' "$tmp/contents" ||
  fail "lorpurge-ok is not installed executable"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6 libzip4 zlib1g libdeflate0; do
  [[ "$depends" == *"$library "* ]] || fail "Depends ($depends) does not name $library"
done
grep -q 'SuccessExitStatus=10' "$source/doc/examples/lorpurge-textdays.service" ||
  fail "the example service does not take 10 for success"
echo "package: $(basename "$deb"), Depends: $depends"

# lintian, when installed (scripts/deps.sh installs it), with its informational tags too:
# errors, warnings and the hardening tags (the release is built with the flags of
# dpkg-buildflags: fortify, stack protector, relro, now) fail.
if command -v lintian >/dev/null; then
  lintian --display-info "$deb" 2>&1 |
    grep -v 'running with root privileges' | tee "$tmp/lintian.log" || true
  ! grep -qE '^(E|W):' "$tmp/lintian.log" || fail "lintian reports errors or warnings"
  ! grep -qE 'hardening-no-(bindnow|fortify-functions|relro|pie)' "$tmp/lintian.log" ||
    fail "lintian finds the programs built without hardening"
  echo "lintian: no error, no warning, no hardening tag"
else
  echo "lintian is not installed: not run"
fi
# The same from the binaries themselves: bound at start, relocations read-only, fortified.
for program in lorpurge lorzip lorvant-setup; do
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/bin/$program" >"$tmp/$program"
  if command -v readelf >/dev/null; then
    readelf -d "$tmp/$program" >"$tmp/dynamic"
    grep -q 'BIND_NOW' "$tmp/dynamic" || fail "$program is not linked with -z now"
    readelf -lW "$tmp/$program" >"$tmp/segments"
    grep -q 'GNU_RELRO' "$tmp/segments" || fail "$program is not linked with -z relro"
  fi
done
if command -v readelf >/dev/null; then
  readelf -sW --dyn-syms "$tmp/lorpurge" >"$tmp/symbols"
  grep -qE '__[a-z_]+_chk' "$tmp/symbols" || fail "lorpurge calls no fortified function"
  echo "hardening: BIND_NOW, GNU_RELRO and fortified calls in the programs"
fi

# Unpacked, the programs purge a board whose dates end on the day the clock is set to.
dpkg-deb -x "$deb" "$tmp/root"
bin=$tmp/root/usr/bin
python3 "$source/scripts/make_board.py" --today 12-21-2026 "$tmp/board" >/dev/null
export LORVANT_DRIVES="C=$tmp/board/C" LORVANT="$tmp/lor" TERM=dumb
export PATH="$bin:/usr/bin:/bin"  # no PKZIP: the lorzip beside lorpurge archives
# The waits of a headless run pass twenty times faster, from the day the board ends on.
faketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1 || true)
[ -n "$faketime" ] || { echo "SKIPPED: libfaketime is not installed"; exit 77; }
run() { LD_PRELOAD="$faketime" FAKETIME="@2026-12-21 10:00:00 x20" "$@"; }

"$bin/lorvant-setup" "$tmp/lor" 'C:\PCB' >"$tmp/setup.out" || fail "lorvant-setup"
grep -q "LORVANT=$tmp/lor" "$tmp/setup.out" || fail "lorvant-setup does not say what to set"
log=$tmp/board/C/PCB/MAIN/DOWNLOAD.TXT
lines_before=$(wc -l <"$log")
status=0
run "$bin/lorpurge" /TextDays:30 >"$tmp/purge.out" 2>&1 || status=$?
[ "$status" -eq 10 ] || { cat "$tmp/purge.out" >&2; fail "lorpurge ended with $status"; }
lines_after=$(wc -l <"$log")
archives=("$tmp"/lor/1221TXT.*)
[ -f "${archives[0]}" ] || fail "no archive in $tmp/lor"
unzip -tq "${archives[0]}" >/dev/null || fail "unzip -t ${archives[0]}"
purged=$(unzip -p "${archives[0]}" | wc -l)
[ "$purged" -gt 0 ] && [ $((lines_after + purged)) -eq "$lines_before" ] ||
  fail "$lines_before lines before, $lines_after after, $purged archived"
echo "purge: $purged of $lines_before lines archived in $(basename "${archives[0]}")"

# The wrapper for set -e scripts: 10 becomes 0, anything else stays as lorpurge ended.
wrapper=$tmp/root/usr/share/doc/lorvantool/examples/lorpurge-ok
run sh "$wrapper" /TextDays:30 >/dev/null 2>&1 || fail "the wrapper did not turn 10 into 0"
direct=0
run "$bin/lorpurge" /TextDays:0 >/dev/null 2>&1 || direct=$?
wrapped=0
run sh "$wrapper" /TextDays:0 >/dev/null 2>&1 || wrapped=$?
[ "$direct" -ne 10 ] && [ "$wrapped" -eq "$direct" ] ||
  fail "the wrapper gave $wrapped where lorpurge gave $direct"
echo "wrapper: 10 gives 0, $direct stays $wrapped"
