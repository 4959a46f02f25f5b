#!/usr/bin/env bash
# Checks the thread-safety annotations (base/thread_annotations.h) with clang's analysis, whatever
# compiler builds the project: every source file that uses base::Mutex, directly or through a
# header of ours, is compiled with -fsyntax-only -Wthread-safety -Werror. Exits 77 (skipped)
# when clang is not installed. Usage: check_thread_safety.sh SOURCE_DIR
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

clang=$(command -v clang++ || command -v clang++-14 || true)
[ -n "$clang" ] || { echo "check_thread_safety: no clang++, skipped"; exit 77; }

layers=(base stores platform rotator component pagehost)
# Headers that bring base/mutex.h in, followed to a fixed point.
users=$(grep -rl --include='*.h' '#include "base/mutex.h"' "${layers[@]}" || true)
while :; do
  pattern=$(printf '#include "%s"\n' $users base/mutex.h)
  more=$(grep -rlF --include='*.h' -e "$pattern" "${layers[@]}" | sort -u)
  [ "$more" = "$(printf '%s\n' $users | sort -u)" ] && break
  users=$more
done
pattern=$(printf '#include "%s"\n' $users base/mutex.h)
# The Windows files need the system's headers, which only the Windows build has.
files=$(grep -rlF --include='*.cc' -e "$pattern" "${layers[@]}" | grep -v -e '_test\.cc$' -e '_win32\.cc$' |
  sort -u)
[ -n "$files" ] || { echo "check_thread_safety: nothing uses base::Mutex"; exit 0; }

printf '%s\n' $files |
  xargs -P "$(nproc)" -n 1 "$clang" -std=c++20 -fsyntax-only -I. -isystem /usr/include/FL \
    -Wthread-safety -Werror=thread-safety -Wno-unknown-warning-option
echo "check_thread_safety: $(printf '%s\n' $files | wc -l) files pass clang's analysis"
