#!/bin/sh
# Builds the libFuzzer targets (one per fuzz/*.cpp) with clang in build-fuzz/ and runs each for
# SECONDS (default 60), keeping a corpus per target in build-fuzz/corpus/. Findings are written to
# build-fuzz/crashes/; a slow input is saved there too and the run goes on. --build-only builds
# the targets and runs none (the test command does, so that they keep compiling).
#     scripts/fuzz.sh [SECONDS | --build-only] [TARGET...]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
all=$(for source in fuzz/*.cpp; do printf 'fuzz_%s ' "$(basename "$source" .cpp)"; done)
targets=${*:-$all}

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DTAMBORO_FUZZ=ON -DTAMBORO_BUILD_TESTS=OFF -DTAMBORO_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz -j2 --target $targets
[ "$seconds" = --build-only ] && exit 0

mkdir -p build-fuzz/crashes
status=0
for target in $targets; do
    mkdir -p "build-fuzz/corpus/$target"
    echo "== $target: $seconds s"
    # Every real input takes well under a second; only one far slower is a finding. In fork
    # mode a timeout's input is saved and fuzzing goes on; a crash still ends the run.
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "build-fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=60 \
        -fork=1 -ignore_timeouts=1 -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/crashes/$target-" \
        "build-fuzz/corpus/$target" "fuzz/seeds/$target" >"build-fuzz/$target.log" 2>&1; then
        status=1
    fi
    tail -n 4 "build-fuzz/$target.log"
done
exit $status
