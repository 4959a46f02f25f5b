#!/usr/bin/env bash
# Fails when a file includes a header against the layering of the project:
#
#   base       <- stores, platform <- rotator, component, pagehost
#
# base includes nothing of ours; stores and platform only base (and themselves); rotator and
# component never include each other; pagehost loads the component and never includes component
# or rotator, and of the record store only its connection-string handling. Tests (*_test.cc and
# fake_*) may also include tests/support. Usage: check_layers.sh SOURCE_DIR
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

allowed() {  # folder -> the folders its files may include
  case "$1" in
    base) echo "base" ;;
    stores) echo "base stores" ;;
    platform) echo "base platform" ;;
    rotator) echo "base stores platform rotator" ;;
    component) echo "base stores platform component" ;;
    pagehost) echo "base platform pagehost stores/connection_string.h" ;;
  esac
}

status=0
for layer in base stores platform rotator component pagehost; do
  rules=$(allowed "$layer")
  while IFS= read -r file; do
    is_test=false
    case "$(basename "$file")" in *_test.cc | fake_*) is_test=true ;; esac
    while IFS=: read -r line target; do
      ok=false
      for rule in $rules; do
        case "$target" in "$rule" | "$rule"/*) ok=true ;; esac
      done
      $is_test && case "$target" in tests/support/*) ok=true ;; esac
      if ! $ok; then
        echo "$file:$line: $layer may not include \"$target\" (allowed: $rules)"
        status=1
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
  done < <(find "$layer" \( -name "*.cc" -o -name "*.h" \) | sort)
done
[ $status -eq 0 ] && echo "check_layers: every include follows the layering"
exit $status
