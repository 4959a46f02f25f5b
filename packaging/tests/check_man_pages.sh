#!/usr/bin/env bash
# The man pages render without a warning from groff (bad macros, unknown escapes, lines that
# cannot be broken). Exits 77 (skipped) without groff.
#
#   check_man_pages.sh <folder of the *.8 pages>
set -euo pipefail
command -v groff >/dev/null || { echo "no groff: skipped"; exit 77; }
failed=0
for page in "$1"/*.8; do
  if out=$(LC_ALL=C.UTF-8 groff -t -man -ww -z "$page" 2>&1) && [ -z "$out" ]; then
    echo "$(basename "$page"): clean"
  else
    echo "$(basename "$page"): $out"
    failed=1
  fi
done
exit $failed
