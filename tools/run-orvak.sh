#!/usr/bin/env bash
# Installs what Orvak needs, builds it and starts the station. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build build
exec build/orvak "$@"
