#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for SECONDS (default 60),
# keeping a corpus per target in build-fuzz/corpus/. Findings are written to build-fuzz/crashes/.
#     scripts/fuzz.sh [SECONDS] [TARGET...]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"fuzz_service_request fuzz_connection fuzz_chart_table fuzz_client_responses"}

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DTAMBORO_FUZZ=ON -DTAMBORO_BUILD_TESTS=OFF -DTAMBORO_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz -j2 --target $targets

mkdir -p build-fuzz/crashes
status=0
for target in $targets; do
    mkdir -p "build-fuzz/corpus/$target"
    echo "== $target: $seconds s"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "build-fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="build-fuzz/crashes/$target-" \
        "build-fuzz/corpus/$target" "fuzz/seeds/$target" 2>&1 | tail -n 4 || status=1
done
exit $status
