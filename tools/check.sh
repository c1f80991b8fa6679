#!/usr/bin/env bash
# Checks the tree's rules, builds it and runs the whole test suite. First the rules:
#   format       every tracked C and C++ file as clang-format 14 lays it out (.clang-format)
#   layers       which folder may include and link which (tools/check-layers.sh)
# then four configurations:
#   build/       the ordinary build (gcc, RelWithDebInfo, warnings as errors): every test, and
#                the benchmarks built
#   build-asan/  clang with AddressSanitizer and UndefinedBehaviorSanitizer, plus the fuzzers:
#                every test again, and each fuzzer for a short run
#   build-tsan/  clang with ThreadSanitizer: the tests labelled "threads"
#   build-rel/   a distribution's build: Release with Debian's default compiler and linker flags
#                (dpkg-buildflags) and without -Werror, as a package build would compile it;
#                every target built, then a smoke run of the program
# and then checks the Debian package:
#   build-package/  the package built from the tree, checked with lintian, installed into a
#                   Debian 12 root of its own and used there, then purged (skips without root or
#                   network)
# Usage: tools/check.sh [format|layers|default|asan|tsan|release|package ...]   (no argument: all)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
configs=("$@")
[ "${#configs[@]}" -gt 0 ] || configs=(format layers default asan tsan release package)

# The project's own builds treat every warning as an error.
configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQV_WERROR=ON "$@" >/dev/null
}

status=0
for config in "${configs[@]}"; do
  echo "=== $config ==="
  case "$config" in
    format)
      # Debian's clang-format 14; another version lays some constructs out differently.
      if git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
        xargs -0 clang-format-14 --dry-run --Werror; then
        echo "format: every C and C++ file is laid out as clang-format 14 lays it out"
      else
        echo "format: the files above differ from clang-format 14's layout (clang-format -i them)"
        status=1
      fi
      ;;
    layers)
      tools/check-layers.sh || status=1
      ;;
    default)
      configure build
      cmake --build build -j "$jobs"
      ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 || status=1
      ;;
    asan)
      configure build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTQV_SANITIZE=ON -DTQV_FUZZ=ON -DTQV_BUILD_BENCH=OFF
      cmake --build build-asan -j "$jobs"
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 300 || status=1
      ;;
    tsan)
      configure build-tsan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTQV_TSAN=ON -DTQV_BUILD_BENCH=OFF
      cmake --build build-tsan -j "$jobs" --target threaded_tests
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 300 -L threads || status=1
      ;;
    release)
      # The flags a Debian package build hands to CMake (the preprocessor flags go with the
      # compiler flags, as debhelper passes them). Warnings stay warnings; errors still fail.
      cppflags=$(dpkg-buildflags --get CPPFLAGS)
      CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
        CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
        LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
        cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQV_WERROR=OFF >/dev/null
      cmake --build build-rel -j "$jobs"
      # Smoke: the program starts, binds its sensor library and prints valid JSON; the pure
      # unit tests hold under the optimiser.
      build-rel/portable/tarquelonvist --version
      build-rel/portable/tarquelonvist --sensors --json | python3 -m json.tool >/dev/null
      for unit in device/serial_frame_test device/rotation_test device/hid_display_test \
        settings/settings_test monitor/monitor_frame_test app/console_view_test \
        sdk/sdk_parsers_test; do
        "build-rel/tests/$unit" --gtest_brief=1 || status=1
      done
      ;;
    package)
      tests/package/debian-root-test.sh build-package || status=1
      ;;
    *)
      echo "unknown configuration '$config'" >&2
      exit 2
      ;;
  esac
done
exit $status
