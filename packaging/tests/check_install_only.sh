#!/usr/bin/env bash
# Configuring to build and install the programs only (no tests, no benchmarks) needs neither
# GoogleTest nor Google Benchmark: both are made unfindable, and configuring must still succeed.
#
#   check_install_only.sh <source dir>
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
if ! out=$(cmake -S "$1" -B "$dir" -G Ninja -DBUILD_TESTING=OFF -DKAVRO_BUILD_BENCHMARKS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON 2>&1); then
  echo "$out"
  exit 1
fi
echo "configured without GoogleTest and Google Benchmark"
