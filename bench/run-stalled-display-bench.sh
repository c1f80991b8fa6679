#!/usr/bin/env bash
# The headless monitor with serial displays that stopped reading (emulators stopped with SIGSTOP,
# their pseudo-terminals' buffers full): the cycle length meanwhile, and how long SIGTERM takes
# when it arrives in the middle of a frame write that waits for such a display.
# Targets: the stop within 1 s; after one write's bound the cycle back at 1 s.
# Usage: bench/run-stalled-display-bench.sh [BUILD_DIR] [PORTS ...]   (defaults: build, 1 3)
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 bench/stalled_display_bench.py "$@"
