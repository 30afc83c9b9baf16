#!/usr/bin/env bash
# The shipped examples and units as their tools read them, and as the README quotes them:
# each crontab job through sh -n (and without the % that cron turns into a new line),
# lorpurge-ok through sh -n and executable, the package's service and timer
# (debian/lorvantool.NAME.service) and the OnFailure= example through systemd-analyze
# verify (where systemd is installed) in a root of their own that holds the built lorpurge
# at /usr/bin/lorpurge.
#   examples_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build=$2
examples=$source_dir/doc/examples
readme=$source_dir/README.md
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

jobs=0
while IFS= read -r line; do
  case $line in '' | '#'* | [A-Z_]*=*) continue ;; esac
  jobs=$((jobs + 1))
  command=$(printf '%s\n' "$line" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')
  sh -n -c "$command" || fail "crontab job $jobs does not parse: $command"
  [[ $command != *%* ]] || fail "crontab job $jobs holds a %, which cron turns into a new line"
  [[ $command == *'-eq 0 ]'*'-eq 10 ]'* ]] || fail "crontab job $jobs does not take 0 and 10 as success"
done <"$examples/crontab"
[ "$jobs" -gt 0 ] || fail "no job in the crontab"
grep -qxF "$(grep -m1 '^30 4' "$examples/crontab")" "$readme" || fail "the README does not quote the crontab's first job"

wrapper=$source_dir/tools/lorpurge-ok
sh -n "$wrapper" || fail "lorpurge-ok does not parse"
[ -x "$wrapper" ] || fail "lorpurge-ok is not executable"

# The README's unit is the package's service from [Service] on, line by line.
units=$source_dir/debian
sed -n '/^\[Service\]/,$p' "$units/lorvantool.lorpurge-textdays.service" | while IFS= read -r line; do
  grep -qxF -- "$line" "$readme" || { echo "FAILED: the README lacks the service's line: $line"; exit 1; }
done || failures=$((failures + 1))
for name in $(grep -oE 'lorpurge-[a-z-]+@?\.(service|timer)' "$readme" | sort -u); do
  [ -f "$units/lorvantool.$name" ] || [ -f "$examples/$name" ] ||
    fail "the README names $name, which is neither a unit of the package nor an example"
done

if command -v systemd-analyze >/dev/null; then
  root=$(mktemp -d "${TMPDIR:-/tmp}/lorvant-units-XXXXXX")
  trap 'rm -rf "$root"' EXIT
  mkdir -p "$root/usr/bin" "$root/usr/lib/systemd" "$root/etc/systemd/system"
  cp "$build/lorpurge" "$root/usr/bin/lorpurge"
  cp /bin/sh "$root/usr/bin/sh"  # the OnFailure= example's ExecStart
  ln -s usr/bin "$root/bin"
  cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
  cp "$units/lorvantool.lorpurge-textdays.service" \
     "$root/etc/systemd/system/lorpurge-textdays.service"
  cp "$units/lorvantool.lorpurge-textdays.timer" "$root/etc/systemd/system/lorpurge-textdays.timer"
  cp "$examples/lorpurge-failure-mail@.service" "$root/etc/systemd/system/"
  systemd-analyze verify --man=no --root="$root" lorpurge-textdays.service \
      lorpurge-textdays.timer lorpurge-failure-mail@lorpurge-textdays.service.service ||
    fail "systemd-analyze verify"
else
  echo "systemd-analyze is not installed: the units are not verified"
fi

[ "$failures" -eq 0 ] || exit 1
echo "examples: $jobs crontab jobs, lorpurge-ok and the units as their tools read them"
