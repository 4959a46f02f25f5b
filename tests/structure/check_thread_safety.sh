#!/usr/bin/env bash
# Checks the thread-safety annotations (base/thread_annotations.h) with clang's analysis, whatever
# compiler builds the project: every source file that uses base::Mutex, directly or through a
# header of ours, is compiled with -fsyntax-only -Wthread-safety -Werror. The Windows files
# (*_win32.cc) are compiled for the MinGW-w64 target against its headers, and left out when those
# are not installed. Exits 77 (skipped) when clang is not installed.
# Usage: check_thread_safety.sh SOURCE_DIR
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
files=$(grep -rlF --include='*.cc' -e "$pattern" "${layers[@]}" | grep -v '_test\.cc$' | sort -u)
[ -n "$files" ] || { echo "check_thread_safety: nothing uses base::Mutex"; exit 0; }

posix=$(printf '%s\n' $files | grep -v '_win32\.cc$' || true)
win32=$(printf '%s\n' $files | grep '_win32\.cc$' || true)
flags=(-std=c++20 -fsyntax-only -I. -Wthread-safety -Werror=thread-safety -Wno-unknown-warning-option)

printf '%s\n' $posix | xargs -P "$(nproc)" -n 1 "$clang" "${flags[@]}" -isystem /usr/include/FL
checked=$(printf '%s\n' $posix | wc -l)

mingw=/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++
if [ -n "$win32" ] && [ -d "$mingw" ]; then
  printf '%s\n' $win32 |
    xargs -P "$(nproc)" -n 1 "$clang" "${flags[@]}" --target=x86_64-w64-mingw32 -nostdinc++ \
      -isystem "$mingw" -isystem "$mingw/x86_64-w64-mingw32" -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX
  checked=$((checked + $(printf '%s\n' $win32 | wc -l)))
fi
echo "check_thread_safety: $checked files pass clang's analysis"
