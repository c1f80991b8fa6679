#!/usr/bin/env bash
# Takes the README's pictures of the window program into docs/screenshots/: the real program in an
# X session of its own (Xvfb, openbox, trayer) with the scripted sensor library's readings,
# clicked through as a user would (tests/desktop/desktop_screenshots.cpp). Run it again whenever
# the window's look changes, and look at the pictures before committing them. It takes each picture
# twice: at device pixel ratio 1 (name.png) and 2 (name@2x.png). Then it runs the desktop matrix
# (tests/desktop/desktop_matrix_test.cpp), which puts one picture per desktop into docs/desktops/;
# the sway desktop needs root (it runs as the system user tqv-desktop-test) or an ordinary user.
# With --language zh_CN it takes the four pictures of the window in that language (the program
# started under LANG=zh_CN.UTF-8) into docs/screenshots/zh_CN/ instead, and no desktops.
# Usage: tools/take-screenshots.sh [--language zh_CN] [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
language=
if [ "${1:-}" = --language ]; then
  language=${2:?"--language needs a name such as zh_CN"}
  shift 2
fi
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || { echo "configure first: $build has no CMakeCache.txt" >&2; exit 1; }
if [ -n "$language" ]; then
  cmake --build "$build" --target desktop-screenshots
  "$build/tests/desktop/desktop-screenshots" "docs/screenshots/$language" 1 "$language.UTF-8"
  "$build/tests/desktop/desktop-screenshots" "docs/screenshots/$language" 2 "$language.UTF-8"
  exit 0
fi
cmake --build "$build" --target desktop-screenshots desktop_matrix_test
"$build/tests/desktop/desktop-screenshots" docs/screenshots 1
"$build/tests/desktop/desktop-screenshots" docs/screenshots 2
mkdir -p docs/desktops
TQV_DESKTOP_SCREENSHOTS="$PWD/docs/desktops" "$build/tests/desktop/desktop_matrix_test"
