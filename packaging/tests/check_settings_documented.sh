#!/usr/bin/env bash
# Every setting the code reads and every option the programs take is documented: in the program's
# --help, its man page and the operator's guide. The settings are collected from the code that
# reads them, so a new one fails this check until it is written down:
#   [pagehost]     the keys pagehost/config.cc reads
#   [application]  the application variables the component reads (component/*.cc)
#   [settings]     the keys of rotator.ini that rotator/settings.cc reads
#   options        the arguments rotator/main.cc and pagehost/main.cc compare
#
#   check_settings_documented.sh <source dir> <pagehost> <a rotation program>
set -euo pipefail
src=$1
pagehost=$2
rotator=$3
failed=0

# The page's text with roff's escapes of the hyphen and its font changes taken out.
plain_man() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$1"; }

# The names that `pattern` (an extended regular expression, the name its group number `group`)
# finds in files, one a line, each once; a call split over lines counts as on one.
collect() {
  local group=$1 pattern=$2
  shift 2
  cat "$@" | tr -s '\n' ' ' | grep -o -E "$pattern" | sed -E "s/$pattern/\\$group/" | sort -u
}

# A constant's text: NAME = "text" or NAME[] = "text" in the component or in the page objects'
# header.
constant_text() {
  sed -n -E "s/.*\\b$1(\\[\\])? = \"([a-z_]+)\".*/\\2/p" "$src"/component/*.cc "$src"/component/*.h \
    "$src"/platform/com/asp.h | head -n 1
}

host_keys=$(collect 2 '(NumberSetting\( *|YesNoSetting\( *|GetProfileText\( *"pagehost", *)"([a-z_]+)"' \
  "$src/pagehost/config.cc")
application_keys=$(
  for arg in $(collect 1 'ApplicationValue\([^,]+, *([^)]+)\)' $(ls "$src"/component/*.cc | grep -v _test)); do
    case $arg in
      \"*\") arg=${arg//\"/} ;;
      *) arg=$(constant_text "${arg##*::}") ;;
    esac
    if [ -n "$arg" ]; then echo "$arg"; fi
  done | sort -u
)
rotator_keys=$(collect 1 'ReadRaw\(ini_path, *"([A-Za-z]+)"\)' "$src/rotator/settings.cc")
rotator_options=$(collect 1 'arg == "(-[-a-z]+)"' "$src/rotator/main.cc")
host_options=$(collect 2 '(flag == |strcmp\(argv\[1\], )"(-[-a-z]+)"' "$src/pagehost/main.cc")

for list in host_keys application_keys rotator_keys rotator_options host_options; do
  if [ -z "${!list}" ]; then
    echo "no $list found in the code: the patterns of this check no longer match it"
    failed=1
  fi
done

host_help=$("$pagehost" --help)
rotator_help=$("$rotator" --help)
guide=$(cat "$src/docs/operating.md")
host_man=$(plain_man "$src/packaging/man/pagehost.8")
rotator_man=$(plain_man "$src/packaging/man/kavrosync.8")
service_man=$(plain_man "$src/packaging/man/kavrosvc.8")

# A setting is documented where it stands as NAME=, as a tagged paragraph's head in a man page
# (.B NAME), or as code in the guide's tables (`NAME`); an option wherever its text stands.
has_key() { grep -q -E -e "(^|[^A-Za-z_])$2=" -e "^\.B[IR]? $2( |$)" -e "\`$2\`" <<<"$1"; }
has_option() { grep -q -F -e "$2" <<<"$1"; }

expect() {
  local test=$1 text=$2 name=$3 where=$4
  if ! "$test" "$text" "$name"; then
    echo "$name: missing from $where"
    failed=1
  fi
}

for key in $host_keys $application_keys; do
  expect has_key "$host_help" "$key" "pagehost --help"
  expect has_key "$host_man" "$key" "pagehost(8)"
  expect has_key "$guide" "$key" "docs/operating.md"
done
for key in $rotator_keys; do
  expect has_key "$rotator_help" "$key" "$(basename "$rotator") --help"
  expect has_key "$rotator_man" "$key" "kavrosync(8)"
  expect has_key "$guide" "$key" "docs/operating.md"
done
for option in $rotator_options; do
  expect has_option "$rotator_help" "$option" "$(basename "$rotator") --help"
  expect has_option "$rotator_man" "$option" "kavrosync(8)"
  expect has_option "$service_man" "$option" "kavrosvc(8)"
  expect has_option "$guide" "$option" "docs/operating.md"
done
for option in $host_options; do
  expect has_option "$host_help" "$option" "pagehost --help"
  expect has_option "$host_man" "$option" "pagehost(8)"
  expect has_option "$guide" "$option" "docs/operating.md"
done
[ "$failed" -ne 0 ] || echo "every setting and option is in --help, the man pages and the guide"
exit $failed
