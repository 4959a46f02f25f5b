# What the tests that install the package share, sourced by them: they run only as root and only
# where no kavro is there (no package, no /opt/kavro, /etc/kavro or /usr/lib/kavro), and leave the
# machine as they found it: the package purged, the users kavro and kavroweb removed when the test
# made them, its work folder gone, and whatever a test adds to `undo` (commands run last first).
skip() {
  echo "$1: skipped"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "not root"
command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null || skip "no apt-get"
dpkg-query -W -f='${Status}' kavro 2>/dev/null | grep -q ' installed$' && skip "kavro is installed"
for path in /opt/kavro /etc/kavro /usr/lib/kavro; do
  [ ! -e "$path" ] || skip "$path exists"
done

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
expect() {
  local what=$1
  shift
  "$@" || fail "$what"
}

export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d)
chmod 0755 "$work"
undo=()
users_before=$(getent passwd kavro kavroweb | cut -d: -f1 | sort | tr '\n' ' ' || true)
installed=no
cleanup() {
  local i
  for ((i = ${#undo[@]} - 1; i >= 0; i--)); do
    eval "${undo[i]}" >/dev/null 2>&1 || true
  done
  if [ "$installed" = yes ]; then
    apt-get purge -y -q kavro >/dev/null 2>&1 || true
  fi
  for user in kavro kavroweb; do
    if [[ " $users_before " != *" $user "* ]] && getent passwd "$user" >/dev/null; then
      # A program the test started as the user may still be ending; userdel refuses until then.
      for _ in $(seq 100); do
        pgrep -u "$user" >/dev/null || break
        sleep 0.1
      done
      userdel "$user" 2>/dev/null || true
      groupdel "$user" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# apt-get install of a package file; the test stops when it fails.
install_package() {
  local out
  installed=yes
  if ! out=$(apt-get install -y -q --no-install-recommends "$1" 2>&1); then
    echo "$out"
    fail "apt-get install $1"
    exit 1
  fi
}

purge_package() {
  installed=no
  expect "apt-get purge" apt-get purge -y -q kavro >/dev/null
}
