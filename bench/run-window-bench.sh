#!/usr/bin/env bash
# The window program's costs in an X session of its own (Xvfb, openbox, trayer) with the display
# emulator attached and the build's sensor library (bench/window_bench.cpp), then the headless
# monitor's figures again (bench/run-headless-bench.sh), to show they did not move.
# Targets: hidden in the tray at most 0.1 % of one core (60 ms of CPU per minute) and at most
# 3 wake-ups per second; shown at most 0.5 % (300 ms per minute); peak RSS at most 50 MB at device
# pixel ratio 1; the tray icon less than 0.5 s after the sensor library is loaded.
# Usage: bench/run-window-bench.sh [BUILD_DIR] [SECONDS]    (defaults: build, 60 per phase)
# TQV_BENCH_LANG=zh_CN.UTF-8 measures the window in that language.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
[ -f "$build/CMakeCache.txt" ] || { echo "configure first: $build has no CMakeCache.txt" >&2; exit 1; }
cmake --build "$build" --target window_bench tarquelonvist display-emulator
"$build/bench/window_bench" "$seconds"
echo
bench/run-headless-bench.sh "$build" "$seconds"
