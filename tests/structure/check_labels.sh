#!/usr/bin/env bash
# Fails when the test labels of a configured build say less than they promise:
#
#   - every test has a label, so that selecting by label can reach it;
#   - `-L unit` selects no test that runs on a database, and pulls in no database server (CTest
#     adds a fixture's setup test, pg.start, to any selection that needs it);
#   - `-L pg` and `-L sqlite` select every test registered for that backend ("pg.*", "sqlite.*").
#
# Usage: check_labels.sh CTEST BUILD_DIR
set -euo pipefail
ctest=$1
build=$2

# The names of the tests a selection holds, one a line.
names() {
  "$ctest" --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: \(.*\)$/\1/p' | sort
}

status=0
fail() {
  echo "check_labels: $1:" >&2
  sed 's/^/  /' >&2
  status=1
}

all=$(names)
[ -n "$all" ] || { echo "check_labels: no tests in $build" >&2; exit 1; }

unlabelled=$(names -LE '.')
[ -z "$unlabelled" ] || fail "tests without a label" <<<"$unlabelled"

on_database=$(names -L '^unit$' | grep -E '^(pg|sqlite)\.' || true)
[ -z "$on_database" ] || fail "unit selects tests on a database" <<<"$on_database"

for backend in pg sqlite; do
  missing=$(comm -23 <(grep "^$backend\." <<<"$all" || true) <(names -L "^$backend\$"))
  [ -z "$missing" ] || fail "tests for $backend without the label $backend" <<<"$missing"
done

[ "$status" -ne 0 ] || echo "check_labels: $(wc -l <<<"$all") tests, labels as promised"
exit "$status"
