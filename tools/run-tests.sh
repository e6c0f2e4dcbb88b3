#!/usr/bin/env bash
# Installs what the tests need, builds Orvak and runs every test, then the sanitized selection.
# Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
tools/start-cups.sh

# One ccache entry serves build/ and the package test's build-package/ alike.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}" CCACHE_NOHASHDIR=1

# Every C++ file must be as clang-format writes it.
tools/check-format.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600

# The core, orders-page and end-to-end tests once more, built with AddressSanitizer and UBSan.
tools/run-sanitized-tests.sh
