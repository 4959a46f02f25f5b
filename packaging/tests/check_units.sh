#!/usr/bin/env bash
# Every unit with its drop-ins: `systemd-analyze verify` accepts it without a word about it, and
# `systemd-analyze security --offline=yes` rates its exposure at most 2.0.
#
#   check_units.sh <build dir>     the units of packaging/ as `cmake --install` lays them out in
#                                  a site folder, pointing at the built programs
#   check_units.sh <unit file>...  installed units (the package's), their man pages included
# Exits 77 (skipped) without systemd-analyze, or with one older than systemd 252 (no --offline).
set -euo pipefail
build=$1
limit=2.0

command -v systemd-analyze >/dev/null || { echo "no systemd-analyze: skipped"; exit 77; }
version=$(systemd-analyze --version | awk 'NR == 1 { print $2 }')
[ "${version%%.*}" -ge 252 ] || { echo "systemd $version has no --offline: skipped"; exit 77; }

if [ -f "$build/CMakeCache.txt" ]; then
  site=$(mktemp -d)
  trap 'rm -rf "$site"' EXIT
  cmake --install "$build" --prefix "$site" >/dev/null
  units=("$site"/lib/systemd/system/*.service)
  # The man pages named in Documentation= are not installed in a site folder.
  man=--man=no
else
  units=("$@")
  man=--man=yes
fi
[ -e "${units[0]}" ] || { echo "no units: ${units[*]}"; exit 1; }

failed=0
for unit in "${units[@]}"; do
  name=$(basename "$unit")
  if ! out=$(systemd-analyze verify "$man" "$unit" 2>&1) || grep -q "$name" <<<"$out"; then
    echo "$name: verify: $out"
    failed=1
  fi
  report=$(systemd-analyze security --offline=yes "$unit" 2>&1 || true)
  score=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$report")
  if [ -z "$score" ] || awk -v s="$score" -v l="$limit" 'BEGIN { exit !(s > l) }'; then
    echo "$name: exposure ${score:-unknown}, more than $limit:"
    grep '✗' <<<"$report" || echo "$report"
    failed=1
  else
    echo "$name: exposure $score, verified"
  fi
done
exit $failed
