#!/usr/bin/env bash
# Measures the station against its anchors and prints one table (see tools/bench_station.py):
# start-up, UI stalls, fetch cycles, memory, idle CPU and the Reports page on a year of history.
# Uses the existing build and builds only the bench programs when they are missing. Options are
# passed on to the harness (e.g. --pairs 10, --only later_polls). ORVAK_BENCH_STATION names another
# station binary to measure (e.g. an older build). It runs on a private X server (Xvfb,
# 1920x1080, with the openbox window manager), as the station runs in a shop;
# ORVAK_BENCH_DISPLAY=offscreen runs on Qt's offscreen platform.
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

if [ "${ORVAK_BENCH_DISPLAY:-xvfb}" = offscreen ]; then
  export QT_QPA_PLATFORM=offscreen
  run "$@"
else
  export ORVAK_X_SCREEN=1920x1080
  tests/support/run_on_x_server.sh --wm openbox \
    bash -c "$(declare -f run); station='$station' build='$build' run $(printf '%q ' "$@")"
fi
