#!/usr/bin/env bash
# An upgrade from the 7.0 layout, where the programs and the site's files lay together in
# /opt/kavro: the 7.0 package, built from the last commit of this repository that was version 7.0,
# is installed and a site set up on it (catalogue, settings, a central database on SQLite, a
# streaming and an FTP server); its rotation service and page host run. Then this package is
# installed over it. The programs still running from the old folder make their next pass and
# hand-out on the moved files; the programs of the new package, run as their units run them, do
# too. Runs as root where no kavro is there (package_common.sh), and needs a git checkout.
#
#   upgrade_test.sh <source dir> <version>
set -euo pipefail
src=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package_common.sh
. "$here/package_common.sh"
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || skip "not a git checkout"
command -v sqlite3 >/dev/null && command -v curl >/dev/null || skip "no sqlite3 or curl"
sqlite_driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so 2>/dev/null | head -n 1)
[ -n "$sqlite_driver" ] || skip "no SQLite ODBC driver"

# The last 7.0: the parent of the commit that moved the version on from 7.0.
moved_on=$(git -C "$src" log -1 --format=%H -G'VERSION 7[.]0[)]' -- CMakeLists.txt 2>/dev/null || true)
git -C "$src" rev-parse -q --verify "$moved_on^" >/dev/null 2>&1 || skip "no 7.0 in this checkout's history"
mkdir "$work/old"
git -C "$src" archive "$moved_on^" | tar -x -C "$work/old"
old_deb=$("$work/old/scripts/package" "$work/old-build" | tail -n 1)
new_deb=$("$src/scripts/package" "$work/new-build" | tail -n 1)
expect "the old package is 7.0: $old_deb" test "$(basename "$old_deb")" = kavro_7.0_amd64.deb

# ODBC for the programs run here: "SQL Server" is the SQLite driver, the pool off.
mkdir "$work/odbc"
printf '[ODBC]\nPooling=No\n\n[SQL Server]\nDriver=%s\n\n[SQLite3]\nDriver=%s\n' \
  "$sqlite_driver" "$sqlite_driver" >"$work/odbc/odbcinst.ini"
run_env=(env ODBCSYSINI="$work/odbc" TZ=Asia/Shanghai KAVRO_REGISTRY=/etc/kavro/registry.ini)

install_package "$old_deb"
undo+=("rm -rf /opt/kavro /etc/kavro")

# The site, as the 7.0 guide set it up: everything in /opt/kavro. Made-up secrets throughout.
secrets=(made-up-central-password made-up-ftp-password member-pw-4711)
mkdir -p "$work/srv/real1/users" "$work/srv/ftp1"
install -m 0640 -g kavro /usr/share/doc/kavro/examples/servers.asp /opt/kavro/servers.asp
sqlite3 /opt/kavro/servers.asp <<SQL
INSERT INTO sqlip (sqlip, sqlpwd) VALUES ('localhost', '${secrets[0]}');
INSERT INTO realserv (servname, servdizhi, selectnum, lepath) VALUES ('real1', '$work/srv/real1', 1, '/films');
INSERT INTO serv_u (servname, servdizhi, shudu, ip, homedir, timeout, timenum, maxnrusers, SessionTimeOut)
  VALUES ('ftp1', '$work/srv/ftp1', 50, 2, '/films', 600, 1, 10, 0);
SQL
printf '[settings]\r\nFtpPasswordHash=ab0123456789ABCDEF0123456789ABCDEF\r\n' >/opt/kavro/rotator.ini
chmod 0640 /opt/kavro/rotator.ini
chgrp kavro /opt/kavro/rotator.ini
grep -v '^--' "$src/db/sqlite.sql" | sqlite3 /opt/kavro/zumeo
sqlite3 /opt/kavro/zumeo <<SQL
INSERT INTO serv VALUES (1, 'real1', '2026-01-01 00:00:00', 'member', '1000000000', 'on', 'rtsp://media.example.com/films');
INSERT INTO serv VALUES (2, 'ftp1', '2026-01-01 00:00:00', 'kavro1000000000', '${secrets[1]}', 'on', 'ftp://files.example.com/films');
INSERT INTO addr VALUES (7, 'film7.zip', 2, 0);
INSERT INTO addr VALUES (8, 'film8.zip', 2, 0);
INSERT INTO addr VALUES (9, 'film9.zip', 2, 0);
INSERT INTO ziliao VALUES (3, 0, 5);
INSERT INTO user_main VALUES ('alice', '${secrets[2]}', 0, 100, NULL);
INSERT INTO online VALUES ('alice', '2026-01-01 00:00:00', NULL);
SQL
cat >/etc/kavro/pagehost.ini <<INI
[application]
movie_conn=Driver={SQLite3};Database=/opt/kavro/zumeo;
INI

logs=()
# Starts a program in the background, its standard error in $work/<name>.log; sets $pid.
start() {
  local name=$1
  shift
  "$@" 2>"$work/$name.log" &
  pid=$!
  undo+=("kill $pid")
  logs+=("$work/$name.log")
  for _ in $(seq 200); do
    grep -q -e 'started, pid' -e 'listening on' "$work/$name.log" && return 0
    sleep 0.05
  done
  fail "$name did not start: $(cat "$work/$name.log")"
}
times_of() { sqlite3 -cmd ".timeout 5000" /opt/kavro/zumeo "SELECT times FROM serv WHERE id = $1"; }
# SIGHUP runs one pass of the service build; true once both serv rows have new times.
pass() {
  local before1 before2
  before1=$(times_of 1)
  before2=$(times_of 2)
  kill -HUP "$1"
  for _ in $(seq 200); do
    [ "$(times_of 1)" != "$before1" ] && [ "$(times_of 2)" != "$before2" ] && return 0
    sleep 0.05
  done
  return 1
}
port_of() { sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$1" | head -n 1; }
# A paid hand-out of address $2 as alice: the address with the FTP server's current account.
hand_out() {
  local reply account
  reply=$(curl -s --max-time 30 --cookie "movie_username=alice; movie_passwd=${secrets[2]}" \
    "http://127.0.0.1:$1/download?id=$2&id1=3")
  account=$(sqlite3 -cmd ".timeout 5000" /opt/kavro/zumeo "SELECT servencryptname FROM serv WHERE id = 2")
  [ "$reply" = "ftp://$account:${secrets[1]}@files.example.com/films/film$2.zip" ] || {
    echo "hand-out of $2: $reply"
    return 1
  }
}
balance() { sqlite3 -cmd ".timeout 5000" /opt/kavro/zumeo "SELECT money_num FROM user_main WHERE username = 'alice'"; }

start old-kavrosvc "${run_env[@]}" /opt/kavro/kavrosvc --headless
old_service=$pid
expect "7.0: a pass" pass "$old_service"
start old-pagehost "${run_env[@]}" /opt/kavro/pagehost --config /etc/kavro/pagehost.ini \
  --listen 127.0.0.1:0
old_host=$pid
old_port=$(port_of "$work/old-pagehost.log")
expect "7.0: a paid hand-out" hand_out "$old_port" 7

install_package "$new_deb"

# The catalogue and the settings moved, with their owner and mode, and a link left behind; the
# central database file stayed and is linked from the new site folder.
for file in servers.asp rotator.ini; do
  expect "/etc/kavro/$file is a file of its own" test -f "/etc/kavro/$file" -a ! -L "/etc/kavro/$file"
  expect "/etc/kavro/$file keeps root:kavro 0640: $(stat -c '%U:%G %a' "/etc/kavro/$file")" \
    test "$(stat -c '%U:%G %a' "/etc/kavro/$file")" = "root:kavro 640"
  expect "/opt/kavro/$file leads to it" test "$(readlink "/opt/kavro/$file")" = "/etc/kavro/$file"
done
expect "/etc/kavro/zumeo leads to /opt/kavro/zumeo" test "$(readlink /etc/kavro/zumeo)" = /opt/kavro/zumeo
expect "no program left in /opt/kavro: $(ls /opt/kavro)" test ! -e /opt/kavro/kavrosvc

# The programs started before the upgrade go on.
expect "7.0's running kavrosvc: the next pass" pass "$old_service"
expect "7.0's running page host: the next hand-out" hand_out "$old_port" 9
kill "$old_service" "$old_host" 2>/dev/null || true

# The new programs, run as their units run them.
exec_start() { sed -n 's/^ExecStart=//p' "/lib/systemd/system/$1"; }
read -ra service_command <<<"$(exec_start Simple.service)"
start new-kavrosvc "${run_env[@]}" "${service_command[@]}"
new_service=$pid
expect "$version (${service_command[*]}): a pass" pass "$new_service"
read -ra host_command <<<"$(exec_start pagehost.service)"
start new-pagehost "${run_env[@]}" "${host_command[@]}" --listen 127.0.0.1:0
before=$(balance)
expect "$version (${host_command[*]}): a paid hand-out" hand_out "$(port_of "$work/new-pagehost.log")" 8
expect "the hand-out was charged: $before, then $(balance)" test "$(balance)" != "$before"
kill "$new_service" "$pid" 2>/dev/null || true
wait 2>/dev/null || true

for log in "${logs[@]}"; do
  expect "$(basename "$log"): an error line: $(grep ': error ' "$log" || true)" \
    bash -c "! grep -q ': error ' '$log'"
  for secret in "${secrets[@]}"; do
    expect "$(basename "$log") shows a secret" bash -c "! grep -qF -- '$secret' '$log'"
  done
done

purge_package
[ "$failures" -eq 0 ] && echo "upgrade 7.0 -> $version: the running site and the new programs work on the moved files"
exit $((failures > 0))
