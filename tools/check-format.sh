#!/usr/bin/env bash
# Fails, naming the files, when clang-format (with the repo's .clang-format) would change any
# C++ file of src, tests, tools, bench or fuzz. Fix with: clang-format -i <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(find src tests tools bench fuzz -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files formatted"
