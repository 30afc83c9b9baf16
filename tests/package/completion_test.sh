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
expect 'lorpurge --p' '--prune-archives'
expect 'lorpurge --prune-archives ' '30 365 90'
expect 'lorzip -' '--help --version -ex -m'
expect 'lorvant-setup --f' '--force'
expect 'lorvant-setup --n' '--node'
expect 'lorvant-setup l' 'lor'

[ "$failures" -eq 0 ] || exit 1
echo "completion: every case as expected"
