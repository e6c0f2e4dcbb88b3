#!/usr/bin/env bash
# The core, orders-page and end-to-end tests built with AddressSanitizer and UBSan (the tests
# labelled "sanitized" in tests/CMakeLists.txt), in a build folder of their own. Run as root after
# tools/run-tests.sh has installed the packages and started CUPS.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}" CCACHE_NOHASHDIR=1

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVAK_SANITIZE=address,undefined
cmake --build build-asan --target sanitized_tests
ctest --test-dir build-asan -L sanitized --output-on-failure --timeout 600
