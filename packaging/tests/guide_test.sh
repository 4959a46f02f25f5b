#!/usr/bin/env bash
# The operator's guide followed to the letter on this machine: the package is built and installed,
# then the guide's own commands for the PostgreSQL route run in one root shell, in the guide's
# order (its fenced blocks marked "sh setup", with the "sh nosystemd" start in place of the
# "sh systemd" one), ending with its paid hand-out through the page host; then its backup step.
# The test checks what they leave: the hand-out's address and charge, the renewed servers, the
# modes of the site's files and of the backup, and that no log holds a secret.
#
# What differs from a fresh machine, and why:
# - the guide's `apt-get install` lines are not run: the package comes from this tree, and the
#   other packages are there already (scripts/install-deps);
# - Debian's cluster 15/main may serve other work here, so the guide's PostgreSQL is a cluster of
#   the same kind made for the test (pg_createcluster) on a free port, given to every command by
#   PGPORT, as the guide says for a server on another port; it is dropped at the end;
# - the services run as the guide's "without systemd" step runs them: a test must not start
#   services on the machine's own systemd.
# Files the guide writes outside the package (/etc/odbcinst.ini, /srv/real1, /srv/ftp1, the
# drop-ins, the logs and the backup) are restored or removed afterwards. Runs as root where no
# kavro is there and the guide's paths are free (package_common.sh).
#
#   guide_test.sh <source dir> <guide>
set -euo pipefail
src=$1
guide=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=package_common.sh
. "$here/package_common.sh"
for tool in pg_createcluster psql sqlite3 curl odbcinst; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
[ -e /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so ] || skip "no psqlODBC"
for path in /srv/real1 /srv/ftp1 /etc/systemd/system/Simple.service.d \
    /etc/systemd/system/pagehost.service.d /var/backups/kavro; do
  [ ! -e "$path" ] || skip "$path exists"
done
grep -q '^\[SQL Server\]' /etc/odbcinst.ini 2>/dev/null && skip "/etc/odbcinst.ini has SQL Server"

# The guide's blocks of one kind, in order: the lines between "```sh <kind>" and "```".
blocks() { awk -v kind="$1" '$0 == "```sh " kind { on = 1; next } /^```/ { on = 0 } on' "$guide"; }
setup=$(blocks setup)
start=$(blocks nosystemd)
backup=$(blocks backup)
[ -n "$setup" ] && [ -n "$start" ] && [ -n "$backup" ] || { echo "no steps found in $guide"; exit 1; }
# Step 11 starts the services between the setup steps before it and the check after it.
check_marker='^for _ in $(seq 60); do$'
grep -q "$check_marker" <<<"$setup" || { echo "the guide's check step is not found"; exit 1; }
before_start=$(sed "/$check_marker/,\$d" <<<"$setup")
after_start=$(sed -n "/$check_marker/,\$p" <<<"$setup")

deb=$("$src/scripts/package" "$work/build" | tail -n 1)
install_package "$deb"
undo+=("rm -rf /etc/kavro")

cp -p /etc/odbcinst.ini "$work/odbcinst.ini.before"
undo+=("cp -p '$work/odbcinst.ini.before' /etc/odbcinst.ini")
undo+=("rm -rf /srv/real1 /srv/ftp1 /etc/systemd/system/Simple.service.d \
  /etc/systemd/system/pagehost.service.d /var/log/kavro-simple.log /var/log/kavro-pagehost.log \
  /var/backups/kavro")

cluster=kavroguide$$
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pg_createcluster 15 "$cluster" -p "$port" --start >/dev/null
undo+=("pg_dropcluster 15 $cluster --stop")
export PGPORT=$port

# The guide's shell: the steps, then the secrets it drew and the services' ids for the checks.
cat >"$work/guide.sh" <<SH
set -euo pipefail
$before_start
$start
echo "\$!" >"$work/pids"
jobs -p >>"$work/pids"
$after_start
$backup
printf '%s\n' "\$sa_password" "\$ftp_password" "\$alice_password" >"$work/secrets"
echo "\$backup" >"$work/backup"
SH
status=0
bash "$work/guide.sh" >"$work/guide.out" 2>"$work/guide.err" || status=$?
# runuser passes SIGTERM on to the program it runs.
undo+=("kill \$(cat '$work/pids')")
cat "$work/guide.out"
expect "the guide's commands: status $status: $(cat "$work/guide.err")" test "$status" -eq 0
[ "$status" -eq 0 ] || exit 1
mapfile -t secrets <"$work/secrets"
ftp_password=${secrets[1]}
backup=$(cat "$work/backup")

sql() {
  PGPASSWORD=${secrets[0]} psql -h /var/run/postgresql -U sa -d zumeo -tAc "$1"
}
# The hand-out: the FTP server's current account and the published password, then 5 points off.
account=$(sql "SELECT servencryptname FROM serv WHERE id = 2")
expect "the guide's hand-out returns the address with the current account ($account)" \
  grep -qxF "ftp://$account:$ftp_password@files.example.com:21/films/film3.zip" "$work/guide.out"
expect "alice paid 5 of her 20 points: $(sql "SELECT money_num FROM user_main WHERE username = 'alice'")" \
  test "$(sql "SELECT money_num FROM user_main WHERE username = 'alice'")" = 15.00
expect "one log row for the hand-out" test "$(sql "SELECT count(*) FROM log WHERE addrid = 7")" = 1
expect "the FTP server has the published account" grep -q "^User1=$account|1|" /srv/ftp1/ServUDaemon.ini
expect "the streaming server's user file holds the published password" \
  test "$(head -c 10 /srv/real1/users/member)" = "$(sql "SELECT servencryptpwd FROM serv WHERE id = 1")"

# The site's files as the guide made them.
for file in servers.asp:root:kavro:640 rotator.ini:root:kavro:640 pagehost.ini:root:kavroweb:640; do
  IFS=: read -r name owner group mode <<<"$file"
  expect "/etc/kavro/$name is $owner:$group $mode: $(stat -c '%U:%G %a' "/etc/kavro/$name")" \
    test "$(stat -c '%U:%G %a' "/etc/kavro/$name")" = "$owner:$group $mode"
done
# The backup: readable by root alone, and the database's dump restorable.
expect "the backup folder is 0700" test "$(stat -c %a "$backup")" = 700
for file in "$backup"/* "$backup"/*/*; do
  [ -f "$file" ] || continue
  expect "$file is readable by others: $(stat -c %a "$file")" \
    test "$(( $(stat -c '0%a' "$file") & 07 ))" -eq 0
done
expect "the dump lists the table serv" bash -c "pg_restore -l '$backup/zumeo.dump' | grep -q 'TABLE public serv '"
expect "the backup's archive keeps rotator.ini as root:kavro 0640" \
  bash -c "tar -tvPf '$backup/files.tar' /etc/kavro/rotator.ini | grep -q '^-rw-r----- root/kavro '"
expect "the catalogue's copy holds the servers" \
  test "$(sqlite3 "$backup/servers.asp" 'SELECT count(*) FROM serv_u')" = 1

# No log and no output of the guide's commands but the hand-out shows a secret.
for file in /var/log/kavro-simple.log /var/log/kavro-pagehost.log "$work/guide.err"; do
  for secret in "${secrets[@]}"; do
    expect "$file shows a secret" bash -c "! grep -qF -- '$secret' '$file'"
  done
done
expect "kavrosvc's log: a pass and no error: $(cat /var/log/kavro-simple.log)" \
  bash -c "grep -q 'pass ended' /var/log/kavro-simple.log && ! grep -q ': error ' /var/log/kavro-simple.log"

# The error lines the guide quotes are the ones the programs print: a catalogue with a wrong
# password (on the test's port), and a site folder without a catalogue.
quoted() { grep -A1 -F -- "$1" "$guide" | sed -n 's/^    \(kavrosvc: error .*\)$/\1/p' | head -n 1; }
mkdir "$work/wrong-password" "$work/no-catalogue"
cp /etc/kavro/servers.asp /etc/kavro/rotator.ini "$work/wrong-password/"
sqlite3 "$work/wrong-password/servers.asp" "UPDATE sqlip SET sqlpwd = 'made-up-wrong-password'"
chmod -R a+rX "$work/wrong-password" "$work/no-catalogue"
for case in wrong-password:"password authentication failed" no-catalogue:"could not find file"; do
  folder=$work/${case%%:*}
  runuser -u kavro -- env TZ=Asia/Shanghai /usr/sbin/kavrosvc --headless --site "$folder" \
    2>"$folder.err" &
  pid=$!
  for _ in $(seq 300); do
    grep -q ': error ' "$folder.err" && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  expected=$(quoted "${case#*:}" | sed -e "s|/etc/kavro/|$folder/|g" -e "s|/etc/kavro'|$folder'|g" \
    -e "s|\.s\.PGSQL\.5432|.s.PGSQL.$port|")
  printed=$(grep ': error ' "$folder.err" | head -n 1)
  expect "the guide quotes '$expected'; the program printed '$printed'" \
    test -n "$expected" -a "$printed" = "$expected"
done

[ "$failures" -eq 0 ] && echo "the guide's PostgreSQL route: a paid hand-out through the page host"
exit $((failures > 0))
