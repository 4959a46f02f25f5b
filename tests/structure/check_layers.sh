#!/usr/bin/env bash
# Fails when a file includes a header against the layering of the project:
#
#   base  <-  stores, platform  <-  rotator, component, pagehost
#
# base includes nothing of ours; stores only base. Inside platform each subsystem (files, loop,
# com) includes base, the small services at platform's top and itself, never another subsystem;
# the top includes only base and itself. rotator and component never include each other; pagehost
# loads the component and never includes component or rotator, and of the record store only its
# connection-string handling and, for its own look at the central database (--check, /healthz),
# a connection and a row set. Tests (*_test.cc and fake_*) may also include tests/support.
# Usage: check_layers.sh SOURCE_DIR
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

# Each rule is an extended regular expression that an included path must match whole.
top='platform/[^/]+\.h'
allowed() {  # folder -> the rules its files' includes must follow
  case "$1" in
    base) echo "base/.+" ;;
    stores) echo "base/.+ stores/.+" ;;
    platform) echo "base/.+ $top" ;;
    platform/files) echo "base/.+ $top platform/files/.+" ;;
    platform/loop) echo "base/.+ $top platform/loop/.+" ;;
    platform/com) echo "base/.+ $top platform/com/.+" ;;
    rotator) echo "base/.+ stores/.+ platform/.+ rotator/.+" ;;
    component) echo "base/.+ stores/.+ platform/.+ component/.+" ;;
    pagehost)
      echo "base/.+ platform/.+ pagehost/.+ stores/connection_string\.h stores/connection\.h" \
        "stores/row_set\.h"
      ;;
  esac
}

status=0
for layer in base stores platform platform/files platform/loop platform/com rotator component \
             pagehost; do
  rules=$(allowed "$layer")
  while IFS= read -r file; do
    is_test=false
    case "$(basename "$file")" in *_test.cc | fake_*) is_test=true ;; esac
    while IFS=: read -r line target; do
      ok=false
      for rule in $rules; do
        [[ "$target" =~ ^($rule)$ ]] && ok=true
      done
      $is_test && [[ "$target" == tests/support/* ]] && ok=true
      if ! $ok; then
        echo "$file:$line: $layer may not include \"$target\" (allowed: $rules)"
        status=1
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
  done < <(find "$layer" -maxdepth 1 \( -name "*.cc" -o -name "*.h" \) | sort)
done
[ $status -eq 0 ] && echo "check_layers: every include follows the layering"
exit $status
