#!/usr/bin/env bash
# The Debian package as an operator meets it, on this machine: built twice by scripts/package
# (the same bytes both times, a package of another version left beside it), clean to lintian,
# installed with apt-get, its files, users, links, hardening and units checked and a program run,
# then purged. It installs into the system, so it runs only as root (CI's machine is disposable)
# and only where no kavro is there already (see package_common.sh); otherwise it exits 77
# (skipped). The machine is left as it was found.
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
# shellcheck source=package_common.sh
. "$here/package_common.sh"

# Two builds of one commit in two folders give the same bytes; a package of another version in
# the folder stays, to go back to.
deb=$("$src/scripts/package" "$work/build" | tail -n 1)
expect "package named kavro_${version}_amd64.deb, not $(basename "$deb")" \
  test "$(basename "$deb")" = "kavro_${version}_amd64.deb"
echo "an older package" >"$work/build/kavro_0.1_amd64.deb"
"$src/scripts/package" "$work/build" >/dev/null
expect "scripts/package removed the package of another version" test -s "$work/build/kavro_0.1_amd64.deb"
deb2=$("$src/scripts/package" "$work/build2" | tail -n 1)
expect "two builds of one commit differ: $(cmp "$deb" "$deb2" 2>&1 || true)" cmp -s "$deb" "$deb2"

# Lintian with its default profile: no error and no warning.
if command -v lintian >/dev/null; then
  findings=$(lintian --no-tag-display-limit "$deb" 2>/dev/null | grep -E '^(E|W):' || true)
  expect "lintian: $findings" test -z "$findings"
else
  echo "no lintian: its check skipped"
fi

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
install_package "$deb"
expect "a program of the package runs after install" \
  test -z "$(pgrep -f '^/usr/lib/kavro/' || true)"

programs=("${rotation_programs[@]}" pagehost)
for program in "${programs[@]}"; do
  expect "/usr/lib/kavro/$program is an executable" test -x "/usr/lib/kavro/$program"
  expect "/usr/sbin/$program leads to it" \
    test "$(readlink -f "/usr/sbin/$program")" = "/usr/lib/kavro/$program"
  expect "man page of $program" man -w "$program" >/dev/null
done
for file in "${programs[@]/#//usr/lib/kavro/}" /usr/lib/kavro/libkavrosp.so; do
  sections=$(readelf -SW "$file")
  expect "$file is stripped" bash -c "! grep -q -e '\.symtab' -e '\.debug_' -e ' \.comment ' <<<'$sections'"
  expect "$file is linked with BIND_NOW" bash -c "readelf -d '$file' | grep -q 'FLAGS.*NOW'"
  expect "$file has a read-only relocation segment" bash -c "readelf -lW '$file' | grep -q GNU_RELRO"
done
# FORTIFY and the stack protector leave their marks in the imports.
imports=$(readelf --dyn-syms -W /usr/lib/kavro/pagehost /usr/lib/kavro/kavrosvc)
expect "the programs call the fortified functions (__*_chk)" grep -q '__[a-z]*_chk' <<<"$imports"
expect "the programs are built with the stack protector" grep -q '__stack_chk_fail' <<<"$imports"

for file in /lib/systemd/system/Simple.service /lib/systemd/system/Simple.service.d/site.conf \
    /lib/systemd/system/pagehost.service /usr/lib/sysusers.d/kavro.conf \
    /usr/share/doc/kavro/{copyright,changelog.gz,operating.md.gz} \
    /usr/share/doc/kavro/examples/{rotator.ini,pagehost.ini,odbcinst.ini,odbc.ini,servers.asp} \
    /usr/share/kavro/schema/{postgres.sql,sqlite.sql,sqlserver.sql,servers.sql}; do
  expect "$file is there" test -s "$file"
done
expect "the changelog's latest entry is version $version" \
  bash -c "zcat /usr/share/doc/kavro/changelog.gz | head -n 1 | grep -q '^kavro ($version) '"
expect "the copyright file is machine-readable" \
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  /usr/share/doc/kavro/copyright
expect "no file in /opt" test -z "$(dpkg -L kavro | grep '^/opt' || true)"

# The schema files: the central tables alone, each dialect's; the catalogue's its own.
central="addr errdata log online serv user_main ziliao "
tables() { sqlite3 "$1" .tables | tr -s ' \n' '\n' | grep . | sort | tr '\n' ' '; }
if command -v sqlite3 >/dev/null; then
  sqlite3 "$work/central.db" </usr/share/kavro/schema/sqlite.sql
  expect "schema/sqlite.sql makes the central tables: $(tables "$work/central.db")" \
    test "$(tables "$work/central.db")" = "$central"
  expect "the sample catalogue holds sqlip, realserv, serv_u" \
    test "$(tables /usr/share/doc/kavro/examples/servers.asp)" = "realserv serv_u sqlip "
  sqlite3 "$work/catalogue.db" </usr/share/kavro/schema/servers.sql
  expect "schema/servers.sql makes the catalogue's tables" \
    test "$(tables "$work/catalogue.db")" = "realserv serv_u sqlip "
fi
for dialect in postgres sqlserver; do
  made=$(sed -n 's/^CREATE TABLE \([a-z_]*\) .*/\1/p' "/usr/share/kavro/schema/$dialect.sql" |
    sort | tr '\n' ' ')
  expect "schema/$dialect.sql creates the central tables alone: $made" test "$made" = "$central"
done

# The users, and the component registered where the host looks.
expect "user kavro" getent passwd kavro >/dev/null
expect "user kavroweb" getent passwd kavroweb >/dev/null
expect "the registry file names the installed component" \
  grep -qx '@=/usr/lib/kavro/libkavrosp.so' <(tr -d '\r' </etc/kavro/registry.ini)

# The installed units, their man pages included, run the programs on the site /etc/kavro.
expect "Simple.service runs kavrosvc on /etc/kavro" \
  grep -qx 'ExecStart=/usr/lib/kavro/kavrosvc --headless --site /etc/kavro' \
  /lib/systemd/system/Simple.service
mapfile -t units < <(dpkg -L kavro | grep '\.service$')
status=0
out=$("$here/check_units.sh" "${units[@]}") || status=$?
echo "$out"
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "installed units"

out=$(kavrosync --version)
expect "kavrosync --version says '$out'" test "$out" = "kavrosync $version"

# Purging takes everything of the package away.
purge_package
for path in /usr/lib/kavro /usr/sbin/kavrosvc /etc/kavro /lib/systemd/system/Simple.service \
    /usr/lib/sysusers.d/kavro.conf /usr/share/doc/kavro /usr/share/kavro; do
  expect "$path is gone after purge" test ! -e "$path"
done

[ "$failures" -eq 0 ] && echo "package $(basename "$deb"): built twice alike, installed, checked and purged"
exit $((failures > 0))
