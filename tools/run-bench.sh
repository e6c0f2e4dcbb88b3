#!/usr/bin/env bash
# Builds and runs the benchmarks in bench/ (not part of the test command).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
for bench in build/bench/bench_*; do
  [ -x "$bench" ] && "$bench"
done
