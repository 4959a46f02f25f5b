#!/usr/bin/env bash
# The Debian package as an operator meets it, on this machine: built by scripts/package, installed
# with apt-get, its files, user and units checked and a program run, then purged. It installs into
# the system, so it runs only as root (CI's machine is disposable) and only where no kavro package
# and no /opt/kavro are there already; otherwise it exits 77 (skipped). The machine is left as it
# was found: the package purged, and the user kavro removed when the test made it.
#
#   package_test.sh <source dir> <version> <rotation program>...
set -euo pipefail
src=$1
version=$2
shift 2
rotation_programs=("$@")
if [ "${#rotation_programs[@]}" -eq 0 ]; then
  echo "usage: $0 <source dir> <version> <rotation program>..." >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "$1: skipped"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "not root"
command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null || skip "no apt-get"
dpkg-query -W -f='${Status}' kavro 2>/dev/null | grep -q ' installed$' && skip "kavro is installed"
[ ! -e /opt/kavro ] || skip "/opt/kavro exists"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expect() { local what=$1; shift; "$@" || fail "$what"; }

work=$(mktemp -d)
had_user=no
getent passwd kavro >/dev/null && had_user=yes
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kavro >/dev/null 2>&1 || true
  fi
  if [ "$had_user" = no ] && getent passwd kavro >/dev/null; then
    userdel kavro 2>/dev/null || true
    groupdel kavro 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

deb=$("$src/scripts/package" "$work/build" | tail -n 1)
expect "package named kavro_${version}_amd64.deb, not $(basename "$deb")" \
  test "$(basename "$deb")" = "kavro_${version}_amd64.deb"

# Dependencies: the libraries the programs link, found by dpkg-shlibdeps, and the drivers.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in libc6 libstdc++6 libodbc2 libsystemd0 libsqliteodbc; do
  expect "Depends names $package: $depends" grep -q "\b$package\b" <<<"$depends"
done
for package in tdsodbc odbc-postgresql; do
  expect "Recommends names $package: $recommends" grep -q "\b$package\b" <<<"$recommends"
done

# Installing starts nothing: no program of the package runs afterwards.
export DEBIAN_FRONTEND=noninteractive
installed=yes
if ! out=$(apt-get install -y -q --no-install-recommends "$deb" 2>&1); then
  echo "$out"
  fail "apt-get install"
  exit 1
fi
expect "a program of the package runs after install" \
  test -z "$(pgrep -f '^/opt/kavro/' || true)"

programs=("${rotation_programs[@]}" pagehost)
for program in "${programs[@]}"; do
  expect "/opt/kavro/$program is an executable" test -x "/opt/kavro/$program"
done
for file in "${programs[@]/#//opt/kavro/}" /opt/kavro/libkavrosp.so; do
  expect "$file is stripped" bash -c "! readelf -S '$file' | grep -q -e '\.symtab' -e '\.debug_'"
done
for file in /lib/systemd/system/Simple.service /lib/systemd/system/Simple.service.d/site.conf \
    /usr/lib/sysusers.d/kavro.conf /usr/share/doc/kavro/operating.md \
    /usr/share/doc/kavro/examples/{rotator.ini,pagehost.ini,odbcinst.ini,odbc.ini,servers.sql}; do
  expect "$file is there" test -s "$file"
done
for page in "${programs[@]}"; do
  expect "man page of $page" man -w "$page" >/dev/null
done
if command -v sqlite3 >/dev/null; then
  tables=$(sqlite3 /usr/share/doc/kavro/examples/servers.asp .tables | tr -s ' \n' ' ')
  expect "the sample catalogue holds sqlip, realserv, serv_u: $tables" \
    test "$(tr ' ' '\n' <<<"$tables" | grep . | sort | tr '\n' ' ')" = "realserv serv_u sqlip "
fi

# The user, and the component registered where the host looks.
expect "user kavro" getent passwd kavro >/dev/null
expect "the registry file names the installed component" \
  grep -qx '@=/opt/kavro/libkavrosp.so' <(tr -d '\r' </etc/kavro/registry.ini)

# The installed units, their man pages included.
mapfile -t units < <(dpkg -L kavro | grep '\.service$')
status=0
out=$("$here/check_units.sh" "${units[@]}") || status=$?
echo "$out"
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "installed units"

out=$(/opt/kavro/kavrosync --version)
expect "kavrosync --version says '$out'" test "$out" = "kavrosync $version"

# Purging takes everything of the package away.
installed=no
expect "apt-get purge" apt-get purge -y -q kavro >/dev/null
for path in /opt/kavro /etc/kavro /lib/systemd/system/Simple.service /usr/lib/sysusers.d/kavro.conf \
    /usr/share/doc/kavro; do
  expect "$path is gone after purge" test ! -e "$path"
done

[ "$failures" -eq 0 ] && echo "package $(basename "$deb"): installed, checked and purged"
exit $((failures > 0))
