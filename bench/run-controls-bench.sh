#!/bin/sh
# The controls benchmark at device pixel ratios 1 and 2, on Qt's offscreen platform: the cost of
# one SetValue of a bar, a label and a gauge with its repaint, of one that changes nothing, and of
# one full paint of a 1049 x 600 sample main window. Uses the rendered skin where the build has
# it, else stand-in pictures of the same sizes.
#
# Usage: bench/run-controls-bench.sh [BUILD_DIR]   (default: build; builds what it needs)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
case $build in /*) ;; *) build="$here/$build" ;; esac

[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target controls_bench >/dev/null
resources=
[ -f "$build/portable/Resources/Progress.png" ] && resources="--resources=$build/portable/Resources/"
for ratio in 1 2; do
    "$build/bench/controls_bench" --ratio=$ratio $resources --benchmark_counters_tabular=true \
        --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
done
