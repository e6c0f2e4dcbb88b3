#!/usr/bin/env bash
# The test command (CI runs it). Run as root.
#   tools/run-tests.sh           installs what the tests need, checks the formatting, builds the
#                                shipping programs (build/) and every target with AddressSanitizer
#                                and UBSan (build-asan/), and runs every test in build-asan/
#   tools/run-tests.sh --quick   for developers: build/ alone, incrementally, every test run there
#                                without sanitizers; no packages installed
# Each phase's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-env.sh

quick=
case "${1:-}" in
"") ;;
--quick) quick=1 ;;
*)
  echo "usage: $0 [--quick]" >&2
  exit 2
  ;;
esac

phases=()
phase_start=$SECONDS
finish_phase() {
  phases+=("$(printf '%-16s %5d s' "$1" $((SECONDS - phase_start)))")
  phase_start=$SECONDS
}
print_phases() {
  echo "== time per phase =="
  printf '%s\n' "${phases[@]}"
  printf '%-16s %5d s\n' "total" "$SECONDS"
}
trap print_phases EXIT

if [ -z "$quick" ]; then
  tools/install-deps.sh
fi
tools/start-cups.sh
finish_phase install

# Every C++ file must be as clang-format writes it, no include climbs the floors, and no static
# holds state.
tools/check-format.sh
tools/check-floors.sh
tools/check-statics.sh
finish_phase format

configure_shipping_build build
if [ -n "$quick" ]; then
  cmake --build build
  finish_phase build
  ctest --test-dir build --output-on-failure --timeout 600
  finish_phase tests
  exit 0
fi
cmake --build build --target "${shipping_targets[@]}"
finish_phase build

configure_sanitized_build build-asan
cmake --build build-asan
finish_phase "sanitized build"

# Leaks inside system libraries are suppressed (tests/sanitizer/lsan.supp, set by CTest).
ctest --test-dir build-asan --output-on-failure --timeout 600
finish_phase tests
