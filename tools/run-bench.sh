#!/usr/bin/env bash
# Measures the station against its anchors and prints one table (see tools/bench_station.py):
# start-up, UI stalls, fetch cycles, memory and idle CPU. Uses the existing build and builds only
# the bench programs when they are missing. Options are passed on to the harness (e.g. --pairs 10,
# --only later_polls). ORVAK_BENCH_STATION names another station binary to measure (e.g. an older
# build); ORVAK_BENCH_DISPLAY=xvfb runs on a private Xvfb instead of the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVAK_BUILD_DIR:-build}
station=${ORVAK_BENCH_STATION:-$build/orvak}
if [ ! -x "$station" ]; then
  echo "No station at $station: build it first (cmake --build $build --target orvak)." >&2
  exit 1
fi
missing=()
for target in bench_bare_window bench_shop bench_history; do
  [ -x "$build/bench/$target" ] || missing+=("$target")
done
if [ ${#missing[@]} -gt 0 ]; then
  cmake --build "$build" --target "${missing[@]}"
fi

run() {
  python3 tools/bench_station.py --station "$station" --bare "$build/bench/bench_bare_window" \
    --shop "$build/bench/bench_shop" "$@"
}

if [ "${ORVAK_BENCH_DISPLAY:-offscreen}" = xvfb ]; then
  unset QT_QPA_PLATFORM
  export QT_QPA_PLATFORM=xcb
  xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "$(declare -f run); station='$station' build='$build' run $(printf '%q ' "$@")"
else
  export QT_QPA_PLATFORM=offscreen
  run "$@"
fi
