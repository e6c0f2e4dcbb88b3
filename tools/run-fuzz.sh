#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build folder build-fuzz) and runs each one for
# the given number of seconds (default 60) on its seed corpus, then lists the executions per
# target. Names after the seconds run only those targets. Not part of the test command.
# New inputs the fuzzer keeps go to build-fuzz/corpus/<target>/, crashes and hangs to
# build-fuzz/findings/<target>/; the seeds in fuzz/corpus/ stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
mkdir -p build-fuzz
# Debug keeps Q_ASSERT on; -O1 and line tables only, as libFuzzer's own advice goes.
CXX="${FUZZ_CXX:-clang++}" cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DORVAK_FUZZ=ON -DBUILD_TESTING=OFF \
  > build-fuzz/configure.log
cmake --build build-fuzz --target "${targets[@]}"

status=0
summary=()
for name in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$name" "build-fuzz/findings/$name"
  log="build-fuzz/$name.log"
  # Standard output is closed (-close_fd_mask=1): the code under test prints diagnostics there.
  if "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$name/" \
    "build-fuzz/corpus/$name" "fuzz/corpus/$name" > "$log" 2>&1; then
    result="no finding"
  else
    result="FOUND A PROBLEM: see $log and build-fuzz/findings/$name/"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  summary+=("$(printf '%-26s %12s executions in %ss  %s' "$name" "${runs:-?}" "$seconds" "$result")")
  echo "${summary[-1]}"
done

echo
printf '%s\n' "${summary[@]}"
exit $status
