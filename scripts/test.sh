#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors under AddressSanitizer and
# UndefinedBehaviorSanitizer, starts a throwaway PulseAudio server and a private session bus and
# runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$root/build-tests
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTAMBORO_WERROR=ON -DTAMBORO_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# The fuzz targets are built, not run, so that they keep compiling.
"$root/scripts/fuzz.sh" --build-only
eval "$("$root/scripts/pulse-for-tests.sh")"
# The tests own this bus: nothing they register reaches the desktop's.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
bus_pid=${bus##*$'\n'}
trap '"$root/scripts/pulse-for-tests.sh" stop "$TAMBORO_PULSE_DIR"; kill "$bus_pid"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure "$@"
