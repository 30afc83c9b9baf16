#!/usr/bin/env bash
# The bash completion of lorpurge, lorzip and lorvant-setup, as bash runs it for a word typed
# so far: the commands, the host options, archive names for --restore.
#   completion_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lorvant-completion-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0

for program in lorpurge lorzip lorvant-setup; do
  # shellcheck source=/dev/null
  source "$source_dir/doc/bash-completion/$program" || { echo "FAILED: $program does not load"; exit 1; }
done

# expect "WORDS..." "EXPECTED REPLIES" for the completion of the last word.
expect() {
  local line=$1 expected=$2 function
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+).*/\1/')
  COMPREPLY=()
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$expected" ]; then
    echo "FAILED: [$line] completes to [$got], not [$expected]"
    failures=$((failures + 1))
  fi
}

mkdir -p "$tmp/lor"
: >"$tmp/lor/1221TXT.001"
: >"$tmp/lor/1222LOG.002"
: >"$tmp/lor/Lorvant.opt"
export LORVANT="$tmp/lor;NS"
cd "$tmp"

expect 'lorpurge /Te' '/TextDays: /TextFile: /TextName:'
expect 'lorpurge /C' '/CallDays: /CallName:'
expect 'lorpurge --d' '--dry-run'
expect 'lorpurge /TextDays:30 --l' '--list'
expect 'lorpurge --k' '--keep-undatable'
expect 'lorpurge --wait ' '0 200 30 5 60'
expect 'lorpurge -- --d' ''
expect 'lorpurge --restore 12' '1221TXT.001 1222LOG.002'
expect 'lorpurge --r' '--restore'
expect 'lorpurge --a' '--all-nodes'
expect 'lorpurge --s' '--skip-missing --syslog'
expect 'lorpurge --n' '--node'
expect 'lorpurge --p' '--prune-archives'
expect 'lorpurge --prune-archives ' '30 365 90'
expect 'lorzip -' '--help --version -ex -m'
expect 'lorvant-setup --f' '--force'
expect 'lorvant-setup --n' '--node'
expect 'lorvant-setup l' 'lor'

# --restore offers the installation's archives only, each once, also from inside it.
mkdir -p "$tmp/lor/sub"
: >"$tmp/lor/NOTES.TXT"
expect 'lorpurge --restore ' '1221TXT.001 1222LOG.002'
expect 'lorpurge --restore lor/' 'lor/1221TXT.001 lor/1222LOG.002 lor/sub'
cd "$tmp/lor"
expect 'lorpurge --restore ' '1221TXT.001 1222LOG.002'
export LORVANT="NS;$tmp/lor"
expect 'lorpurge --restore 1221' '1221TXT.001'
cd "$tmp"
LORVANT='NS; lor' expect 'lorpurge --restore 1222' '1222LOG.002'

# A DOS LORVANT, through LORVANT_DRIVES as lorpurge resolves it: the drive letter in either
# case, a relative drive folder from the current one, each name without regard to case
# (exact first), trailing dots as DOS reads them; nothing for an unmapped drive or a name
# that two folders answer to.
mkdir -p "$tmp/drive/Lorvant" "$tmp/drive/twin/a" "$tmp/drive/twin/A"
: >"$tmp/drive/Lorvant/0101TXT.001"
: >"$tmp/drive/Lorvant/0102log.003"
: >"$tmp/drive/Lorvant/Lorvant.dat"
: >"$tmp/drive/twin/a/0303TXT.001"
export LORVANT='C:\LORVANT;NS' LORVANT_DRIVES="D=/nowhere; c=$tmp/drive"
expect 'lorpurge --restore ' '0101TXT.001 0102log.003'
export LORVANT='NS;c:\lorvant.' LORVANT_DRIVES="C=drive"
expect 'lorpurge --restore 01' '0101TXT.001 0102log.003'
export LORVANT='Q:\LORVANT'
expect 'lorpurge --restore ' ''
export LORVANT='C:\TWIN\a'
expect 'lorpurge --restore ' '0303TXT.001'
export LORVANT='C:\Twin\a'
expect 'lorpurge --restore ' '0303TXT.001'
export LORVANT='C:\TWIN\b'
expect 'lorpurge --restore ' ''
mkdir -p "$tmp/drive/TWIN/b" "$tmp/drive/twin/B"
: >"$tmp/drive/twin/B/0404TXT.001"
export LORVANT='C:\Twin\b'
expect 'lorpurge --restore ' ''

# Without a folder in LORVANT: the first folder of PATH that holds lorpurge and Lorvant.dat.
mkdir -p "$tmp/bin"
: >"$tmp/bin/lorpurge"
: >"$tmp/bin/Lorvant.dat"
: >"$tmp/bin/1231TXT.009"
LORVANT=NS PATH="$tmp/drive:$tmp/bin:$PATH" expect 'lorpurge --restore ' '1231TXT.009'

[ "$failures" -eq 0 ] || exit 1
echo "completion: every case as expected"
