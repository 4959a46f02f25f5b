#!/usr/bin/env bash
# Every rotation program has its man page: a page of its own, or (the counting builds, whose names
# the package links to kavrosync(8)) a name in the NAME section of kavrosync.8 and a row in its
# table of schedules. And the man pages render without a warning from groff (bad macros, unknown
# escapes, lines that cannot be broken); that part is skipped (77) without groff.
#
#   check_man_pages.sh <folder of the *.8 pages> [<rotation program>...]
set -euo pipefail
dir=$1
shift
failed=0

shared="$dir/kavrosync.8"
named=$(sed -n '/^\.SH NAME$/{n;s/ \\-.*//;s/,/ /g;p;}' "$shared")
tab=$(printf '\t')
for program in "$@"; do
  [ -f "$dir/$program.8" ] && continue
  if ! grep -qw -- "$program" <<<"$named"; then
    echo "$program: neither a page of its own nor named in the NAME section of kavrosync.8"
    failed=1
  fi
  if ! grep -q "^$program$tab" "$shared"; then
    echo "$program: no row in the table of schedules of kavrosync.8"
    failed=1
  fi
done
[ "$#" -eq 0 ] || [ "$failed" -ne 0 ] || echo "every rotation program has its man page"

command -v groff >/dev/null || { echo "no groff: rendering skipped"; exit $((failed ? 1 : 77)); }
for page in "$dir"/*.8; do
  if out=$(LC_ALL=C.UTF-8 groff -t -man -ww -z "$page" 2>&1) && [ -z "$out" ]; then
    echo "$(basename "$page"): clean"
  else
    echo "$(basename "$page"): $out"
    failed=1
  fi
done
exit $failed
