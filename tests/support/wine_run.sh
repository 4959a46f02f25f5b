#!/usr/bin/env bash
# Runs a program of the Windows build under Wine: CTest's emulator for every test program (also
# when CTest lists a program's tests), and the two fixtures of a test run.
#
#   wine_run.sh DIR start              makes the run's Wine prefix in DIR, keeps its Wine server up
#   wine_run.sh DIR stop               ends that server and its programs, removes the prefix
#   wine_run.sh DIR PROGRAM [ARGS...]  runs PROGRAM in that prefix; exits with its status
#
# One prefix serves the whole run: making one takes seconds. Listing the tests happens before any
# fixture runs, so the first program to need the prefix makes it, under a lock.
#
# Each program runs in a fresh folder of its own, also its Unix working folder (where the host's
# SQLite driver finds a relative database name); the host's driver manager, which reads its
# environment when the Wine process starts, finds its odbcinst.ini there (ODBCSYSINI), and the
# program learns the folder's Windows path from KAVRO_TEST_PROCESS_DIR (tests/support/test_env_win32.cc).
# Wine's own messages are off (WINEDEBUG=-all). Every Wine call reads /dev/null, writes to files
# (a Wine process left behind would keep a pipe open, and CTest would wait for it) and is bounded
# by KAVRO_WINE_TIMEOUT seconds (default 290, within CTest's 300). With KAVRO_WINE_STDIN=inherit
# the program reads this script's standard input instead, for a test that feeds it. With
# KAVRO_WINE_DESKTOP=1 it runs in a Wine prefix of its own under Xvfb, for a test of windows and
# services.
set -uo pipefail

dir=$1
shift
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all
mkdir -p "$dir"

prepare() {
  exec 9>"$dir/lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    if ! timeout 300 wineboot -i </dev/null >"$dir/wineboot.log" 2>&1 ||
       ! timeout 60 wineserver -w </dev/null >>"$dir/wineboot.log" 2>&1; then
      echo "wine_run.sh: cannot make a Wine prefix in $WINEPREFIX (see $dir/wineboot.log)" >&2
      exit 1
    fi
  fi
  flock -u 9
}

case "$1" in
  start)
    prepare
    wineserver -p </dev/null >/dev/null 2>&1
    exit 0
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1
    timeout 60 wineserver -w </dev/null >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
    exit 0
    ;;
esac

prepare
work=$(mktemp -d "${TMPDIR:-/tmp}/kavro-wine.XXXXXX")
output=$(mktemp -d "${TMPDIR:-/tmp}/kavro-wine-output.XXXXXX")
trap 'rm -rf "$work" "$output"' EXIT
# The site's zone, in which every test runs (CTest sets it for a test; listing the tests needs it
# as much).
export TZ="${TZ:-Asia/Shanghai}"
export ODBCSYSINI="$work" KAVRO_TEST_PROCESS_DIR="Z:${work//\//\\}"
if [ "${KAVRO_WINE_STDIN:-}" != inherit ]; then exec </dev/null; fi
if [ "${KAVRO_WINE_DESKTOP:-}" = 1 ]; then
  # A prefix of the program's own, on a display of its own (Xvfb): its desktop and its service
  # manager start with this environment (ODBCSYSINI, TZ), which the programs they start inherit.
  # The prefix is ready once the server that made it has ended: a service made sooner is lost.
  own=$(mktemp -d "${TMPDIR:-/tmp}/kavro-wine-desktop.XXXXXX")
  trap 'WINEPREFIX="$own/prefix" wineserver -k >/dev/null 2>&1; rm -rf "$work" "$output" "$own"' EXIT
  export WINEPREFIX="$own/prefix"
  (cd "$work" && exec timeout -k 10 "${KAVRO_WINE_TIMEOUT:-290}" xvfb-run -a bash -c \
     'wineboot -i >/dev/null 2>&1; wineserver -w; wine "$@"; status=$?; wineserver -k; exit $status' \
     wine_run "$@" >"$output/out" 2>"$output/err")
  status=$?
else
  run() {
    (cd "$work" && exec timeout -k 10 "${KAVRO_WINE_TIMEOUT:-290}" wine "$@" \
       >"$output/out" 2>"$output/err")
  }
  run "$@"
  status=$?
  # Under load Wine now and then refuses a program's first window with no reason given (last
  # error 0), as if its desktop were not up yet; such a program is started once more, in a fresh
  # folder. A window refused for a reason, or refused twice, is the program's failure. A program
  # fed this script's standard input cannot be started again.
  if [ $status -ne 0 ] && [ "${KAVRO_WINE_STDIN:-}" != inherit ] &&
     grep -q 'CreateWindowExW: Success' "$output/err"; then
    rm -rf "$work" && mkdir -p "$work"
    run "$@"
    status=$?
    echo "wine_run.sh: Wine refused the first window without a reason; the program was started again" >>"$output/err"
  fi
fi
cat "$output/out"
cat "$output/err" >&2
exit $status
