#!/bin/sh
# The sensor cycle benchmark: one monitor cycle's sensor work (five RefreshReadings through the
# sensor hub and cpuidsdk.so) on the Intel and AMD fixture machines, against the same values read
# the way a psutil-based monitor reads them (python3-psutil), in one run. Prints both costs per
# cycle and their ratio. Targets: at most 100 us of processor time per cycle, at least 50 times
# cheaper than the psutil reader.
#
# Processor time depends on the machine: on a shared virtual machine a few cycles cost many times
# the usual, so the median cycle is printed beside the mean. Then, where valgrind is installed,
# the same cycles run once more under callgrind to count the instructions one cycle executes in
# user space (ours, the C library's, libsensors'): a figure that stays the same however busy the
# machine is. TQV_BENCH_NO_CALLGRIND=1 leaves that pass out.
#
# Usage: bench/run-sensor-bench.sh [BUILD_DIR]   (default: build; builds what it needs)
# Needs root: the fixtures are mounted over /sys in a private mount namespace, because
# libsensors reads /sys itself.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
case $build in /*) ;; *) build="$here/$build" ;; esac

if [ "$(id -u)" != 0 ]; then
    echo "run-sensor-bench: needs root (fixture machines are mounted over /sys in a private mount namespace)" >&2
    exit 77
fi
if ! /usr/bin/python3 -c 'import psutil' 2>/dev/null && ! python3 -c 'import psutil' 2>/dev/null; then
    echo "run-sensor-bench: python3-psutil is missing (tools/install-deps.sh installs it)" >&2
    exit 1
fi
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target sensor_cycle_bench cpuidsdk tqv_fake_nvml >/dev/null
bench="$build/bench/sensor_cycle_bench"
"$bench" --benchmark_counters_tabular=true

[ "${TQV_BENCH_NO_CALLGRIND:-0}" = 1 ] && exit 0
if ! command -v valgrind >/dev/null 2>&1; then
    echo
    echo "Instructions per cycle: valgrind is missing (tools/install-deps.sh installs it)"
    exit 0
fi
work=$(mktemp -d /tmp/tqv-callgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT
echo
echo "Instructions per cycle (user space, callgrind; the same on any machine):"
for fixture in intel-desktop amd-desktop bare-vm; do
    out="$work/$fixture.out"
    if ! TQV_BENCH_NO_PSUTIL=1 valgrind --tool=callgrind --callgrind-out-file="$out" \
            --toggle-collect='*MeasuredCycle*' "$bench" --benchmark_filter="SensorCycle/$fixture/" \
            >"$work/$fixture.log" 2>&1 || [ ! -s "$out" ]; then
        echo "  $fixture: callgrind run failed (see valgrind's output below)"
        tail -n 5 "$work/$fixture.log" | sed 's/^/    /'
        continue
    fi
    # The collected total, and how often the measured cycle was entered. Callgrind names a
    # function in full once, as "(id) name", and by "(id)" alone after that.
    awk -v fixture="$fixture" '
        /^totals:/ { total = $2 }
        /^c?fn=\([0-9]+\) .*MeasuredCycle/ { split($1, f, "="); id = f[2] }
        /^cfn=\(/ { split($1, f, "="); want = id != "" && f[2] == id; next }
        want && /^calls=/ { split($1, c, "="); calls += c[2]; want = 0 }
        END {
            if (calls > 0) printf "  SensorCycle/%s: %.0f instructions per cycle (%d cycles)\n", fixture, total / calls, calls
            else printf "  SensorCycle/%s: no measured cycle found\n", fixture
        }' "$out"
done
