#!/usr/bin/env bash
# --ftp-password-hash of every built rotation program, as an operator runs it: the password on
# standard input, the entry on standard output, checked against md5sum(1); nothing else printed,
# no file made in the working folder or the program's folder, the password nowhere in the
# output; and one line with status 1 when there is no password to read.
#
#   ftp_password_hash_cli_test.sh [--runner WORD]... [--suffix .exe] <folder of the programs>
#                                 <rotation program>...
#
# --runner words come before every program (the Windows build's run under Wine); --suffix ends
# its file names. A Windows program ends its lines with CR LF: the CR is not part of the entry.
set -euo pipefail
runner=()
suffix=
while [ $# -gt 0 ]; do
  case "$1" in
    --runner) runner+=("$2"); shift 2 ;;
    --suffix) suffix=$2; shift 2 ;;
    *) break ;;
  esac
done
programs_dir=$1
shift
run() { "${runner[@]}" "$programs_dir/$1$suffix" "${@:2}"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

password='made-up Secret-4711!'
before=$(ls -A "$programs_dir" | sort)
for program in "$@"; do
  status=0
  printf '%s\n' "$password" | run "$program" --ftp-password-hash >out 2>err || status=$?
  entry=$(tr -d '\r' <out)
  [ "$status" -eq 0 ] || fail "$program: status $status: $(cat err)"
  [ ! -s err ] || fail "$program: wrote to standard error: $(cat err)"
  [ "$(wc -l <out)" -eq 1 ] || fail "$program: not one line: $entry"
  if [[ "$entry" =~ ^([a-z]{2})([0-9A-F]{32})$ ]]; then
    expected=$(printf '%s%s' "${BASH_REMATCH[1]}" "$password" | md5sum | cut -c1-32 | tr a-f A-F)
    [ "${BASH_REMATCH[2]}" = "$expected" ] || fail "$program: $entry is not the salt's MD5 entry"
  else
    fail "$program: '$entry' is not two lowercase letters and 32 uppercase hexadecimal digits"
  fi
  grep -qF "$password" out err && fail "$program: the password shows in its output"

  # Nothing to read, or no standard input at all: one line, status 1, nothing on standard output.
  for input in /dev/null closed; do
    status=0
    if [ "$input" = closed ]; then
      run "$program" --ftp-password-hash >out 2>err <&- || status=$?
    else
      run "$program" --ftp-password-hash >out 2>err <"$input" || status=$?
    fi
    [ "$status" -eq 1 ] || fail "$program, input $input: status $status, not 1"
    [ ! -s out ] || fail "$program, input $input: printed $(cat out)"
    [ "$(wc -l <err)" -eq 1 ] || fail "$program, input $input: not one error line: $(cat err)"
  done
done
rm -f out err
[ -z "$(ls -A "$work")" ] || fail "files made in the working folder: $(ls -A "$work")"
[ "$(ls -A "$programs_dir" | sort)" = "$before" ] || fail "files made beside the programs"
[ "$failed" -eq 0 ] && echo "--ftp-password-hash: $# programs checked"
exit $failed
