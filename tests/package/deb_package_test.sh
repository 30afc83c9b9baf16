#!/usr/bin/env bash
# The Debian package as `dpkg-buildpackage -us -uc -b` builds it (without the suite: nocheck),
# twice, from copies of the tree in two folders of different paths: the two builds' packages
# are the same byte for byte. Then what the package holds and its control fields; the
# -dbgsym package with the debug information of each program; no .comment section and no
# build folder in the programs; the units installed, not enabled; lintian -I --pedantic
# with nothing to say on the .changes; the hardening in the binaries; and the unpacked
# programs at work: lorvant-setup writes an installation for a sample board, lorpurge purges
# it through the lorzip beside it, and lorpurge-ok turns the purge's 10 into 0.
#   deb_package_test.sh SOURCE_DIR
# Exit 77 (skipped) when dpkg-buildpackage or debhelper is missing (scripts/deps.sh installs
# them).
set -euo pipefail
source=$(cd "$1" && pwd)

for tool in dpkg-buildpackage dh dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lorvant-deb-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# The tree as it stands (tracked and new files, without build folders or what a package
# build left), copied to DEST/lorvantool.
copy_tree() {
  local dest=$1/lorvantool
  mkdir -p "$dest"
  if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
       while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
       tar --null -T - -cf -) | tar -C "$dest" -xf -
  else
    tar -C "$source" --exclude='./build*' --exclude='./obj-*' --exclude=./.git \
        --exclude=./debian/lorvantool --exclude=./debian/.debhelper --exclude=./debian/tmp \
        -cf - . | tar -C "$dest" -xf -
  fi
}

# One build in folder $1 (its packages land there, beside the tree).
jobs=$(nproc)
build_in() {
  copy_tree "$1"
  (cd "$1/lorvantool" &&
     DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc -b -Pnocheck) \
    >"$1/build.log" 2>&1 || { tail -n 40 "$1/build.log" >&2; fail "dpkg-buildpackage in $1"; }
}
build_in "$tmp/a"
build_in "$tmp/second-build/b"

version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$tmp/a/lorvantool_${version}_$arch.deb
dbgsym=$tmp/a/lorvantool-dbgsym_${version}_$arch.deb
changes=$tmp/a/lorvantool_${version}_$arch.changes
for file in "$deb" "$dbgsym" "$changes"; do
  [ -f "$file" ] || fail "dpkg-buildpackage made no $(basename "$file")"
done

# Reproducible: the same packages from another folder, at another time.
for package in "$deb" "$dbgsym"; do
  other=$tmp/second-build/b/$(basename "$package")
  cmp -s "$package" "$other" ||
    fail "$(basename "$package") differs between two builds (diffoscope $package $other)"
done
echo "reproducible: two builds in different folders gave the same $(basename "$deb") and $(basename "$dbgsym")"

# What it holds (into files first: grep -q ending a pipe early would fail it under pipefail).
dpkg-deb -c "$deb" >"$tmp/contents"
awk '{ print $6 }' "$tmp/contents" >"$tmp/listing"
for path in ./usr/bin/lorpurge ./usr/bin/lorzip ./usr/bin/lorvant-setup ./usr/bin/lorpurge-ok \
            ./usr/share/man/man1/lorpurge.1.gz ./usr/share/man/man1/lorzip.1.gz \
            ./usr/share/man/man1/lorvant-setup.1.gz ./usr/share/man/man1/lorpurge-ok.1.gz \
            ./lib/systemd/system/lorpurge-textdays.service \
            ./lib/systemd/system/lorpurge-textdays.timer \
            ./usr/share/lorvant/sample/Lorvant.opt ./usr/share/lorvant/sample/Lorvant.cfg \
            ./usr/share/lorvant/sample/Lorvant.dat \
            ./usr/share/doc/lorvantool/README.md.gz \
            ./usr/share/doc/lorvantool/copyright ./usr/share/doc/lorvantool/changelog.gz \
            ./usr/share/doc/lorvantool/examples/crontab \
            ./usr/share/doc/lorvantool/examples/lorpurge-failure-mail@.service \
            ./usr/share/bash-completion/completions/lorpurge \
            ./usr/share/bash-completion/completions/lorzip \
            ./usr/share/bash-completion/completions/lorvant-setup; do
  grep -qxF "$path" "$tmp/listing" || fail "$path is not in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = lorvantool ] || fail "the package is not named lorvantool"
grep -qE '^-rwxr-xr-x .* \./usr/bin/lorpurge-ok$' "$tmp/contents" ||
  fail "lorpurge-ok is not installed executable"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6 libzip4 zlib1g libdeflate0; do
  [[ "$depends" == *"$library "* ]] || fail "Depends ($depends) does not name $library"
done
echo "package: $(basename "$deb"), Depends: $depends"

# Installed, not enabled: the maintainer scripts enable the timer again on an upgrade only
# where the sysop had enabled it, and start nothing.
dpkg-deb -e "$deb" "$tmp/control"
! grep -q 'deb-systemd-invoke .*start' "$tmp/control/postinst" ||
  fail "postinst starts a unit"
grep -B2 "deb-systemd-helper enable" "$tmp/control/postinst" | grep -q 'was-enabled' ||
  fail "postinst enables the timer on a first installation"

# The programs, stripped and without .comment sections, and their debug information in the
# -dbgsym package under their build ids; no build folder in either.
dpkg-deb -x "$deb" "$tmp/root"
dpkg-deb -x "$dbgsym" "$tmp/dbgsym"
for program in lorpurge lorzip lorvant-setup; do
  binary=$tmp/root/usr/bin/$program
  readelf -SW "$binary" >"$tmp/sections"
  ! grep -qE ' \.(comment|debug_info|symtab) ' "$tmp/sections" ||
    fail "$program keeps a .comment, .debug_info or .symtab section"
  id=$(readelf -nW "$binary" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
  [ -n "$id" ] || fail "$program has no build id"
  debug=$tmp/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -f "$debug" ] || fail "the -dbgsym package has no debug information for $program ($id)"
  objcopy --decompress-debug-sections "$debug" "$tmp/$program.debug"
  for file in "$binary" "$tmp/$program.debug"; do
    ! grep -qaF "$tmp" "$file" || fail "$(basename "$file") holds the build folder $tmp"
  done
done
echo "dbgsym: the debug information of the three programs, under their build ids"

# lintian, with its informational and pedantic tags too: any tag fails (the overrides, each
# with its reason, are in debian/lorvantool.lintian-overrides).
if command -v lintian >/dev/null; then
  lintian -I --pedantic "$changes" >"$tmp/lintian.log" 2>&1 || true
  grep -v 'running with root privileges' "$tmp/lintian.log" >"$tmp/lintian.tags" || true
  if [ -s "$tmp/lintian.tags" ]; then
    cat "$tmp/lintian.tags" >&2
    fail "lintian -I --pedantic has something to say"
  fi
  echo "lintian -I --pedantic: nothing to say"
else
  echo "lintian is not installed: not run"
fi
# The hardening of dpkg-buildflags in the binaries: bound at start, relocations read-only,
# position independent, fortified.
for program in lorpurge lorzip lorvant-setup; do
  readelf -d "$tmp/root/usr/bin/$program" >"$tmp/dynamic"
  grep -q 'BIND_NOW' "$tmp/dynamic" || fail "$program is not linked with -z now"
  grep -q 'PIE' "$tmp/dynamic" || fail "$program is not position independent"
  readelf -lW "$tmp/root/usr/bin/$program" >"$tmp/segments"
  grep -q 'GNU_RELRO' "$tmp/segments" || fail "$program is not linked with -z relro"
done
readelf -sW --dyn-syms "$tmp/root/usr/bin/lorpurge" >"$tmp/symbols"
grep -qE '__[a-z_]+_chk' "$tmp/symbols" || fail "lorpurge calls no fortified function"
echo "hardening: BIND_NOW, PIE, GNU_RELRO and fortified calls in the programs"

# The version that the programs print is the package's.
bin=$tmp/root/usr/bin
for program in lorpurge lorzip lorvant-setup; do
  first=$("$bin/$program" --version | head -n 1)
  [ "$first" = "$program (Lorvantool) $version" ] ||
    fail "$program --version says \"$first\", the package is $version"
done

# Unpacked, the programs purge a board whose dates end on the day the clock is set to.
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

# lorpurge-ok, from PATH as a script calls it: 10 becomes 0, anything else stays.
run lorpurge-ok /TextDays:30 >/dev/null 2>&1 || fail "lorpurge-ok did not turn 10 into 0"
direct=0
run lorpurge /TextDays:0 >/dev/null 2>&1 || direct=$?
wrapped=0
run lorpurge-ok /TextDays:0 >/dev/null 2>&1 || wrapped=$?
[ "$direct" -ne 10 ] && [ "$wrapped" -eq "$direct" ] ||
  fail "lorpurge-ok gave $wrapped where lorpurge gave $direct"
echo "lorpurge-ok: 10 gives 0, $direct stays $wrapped"

# The installed units as systemd reads them, where systemd-analyze is installed.
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$tmp/root/usr/lib/systemd"
  cp -a /usr/lib/systemd/system "$tmp/root/usr/lib/systemd/"
  systemd-analyze verify --man=no --root="$tmp/root" lorpurge-textdays.service \
      lorpurge-textdays.timer || fail "systemd-analyze verify of the installed units"
  echo "units: the installed service and timer verify"
fi
