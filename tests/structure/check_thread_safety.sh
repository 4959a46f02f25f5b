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
files=$(grep -rlF --include='*.cc' -e "$pattern" "${layers[@]}" | grep -v '_test\.cc$' | sort -u)
[ -n "$files" ] || { echo "check_thread_safety: nothing uses base::Mutex"; exit 0; }

# The Windows files against MinGW-w64's headers (the posix thread model's C++ library), where
# they are installed; the others against the host's.
host=$(printf '%s\n' $files | grep -v '_win32\.cc$' || true)
windows=$(printf '%s\n' $files | grep '_win32\.cc$' || true)
printf '%s\n' $host |
  xargs -P "$(nproc)" -n 1 "$clang" -std=c++20 -fsyntax-only -I. -isystem /usr/include/FL \
    -Wthread-safety -Werror=thread-safety -Wno-unknown-warning-option
checked=$(printf '%s\n' $host | wc -l)
mingw=/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++
if [ -n "$windows" ] && [ -d "$mingw" ]; then
  printf '%s\n' $windows |
    xargs -P "$(nproc)" -n 1 "$clang" -std=c++20 -fsyntax-only -I. --target=x86_64-w64-mingw32 \
      -nostdinc++ -isystem"$mingw" -isystem"$mingw/x86_64-w64-mingw32" -isystem"$mingw/backward" \
      -D_GLIBCXX_HAS_GTHREADS -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
      -Wthread-safety -Werror=thread-safety -Wno-unknown-warning-option
  checked=$((checked + $(printf '%s\n' $windows | wc -l)))
elif [ -n "$windows" ]; then
  echo "check_thread_safety: no MinGW-w64 headers, the Windows files left out"
fi
echo "check_thread_safety: $checked files pass clang's analysis"
