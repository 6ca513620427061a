#!/usr/bin/env bash
# Installs what is needed, builds Tamboro, starts the bundled catalogue service in the background
# (on the demo library, made once, or on the folder given with --library) and runs Tamboro. The
# service stops when Tamboro exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
library=""
while [ $# -gt 0 ]; do
    case "$1" in
        --library) library=$2; shift 2 ;;
        *) echo "usage: $0 [--library MUSIC_FOLDER]" >&2; exit 2 ;;
    esac
done

"$root/scripts/install-deps.sh"
build=$root/build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAMBORO_BUILD_TESTS=OFF -DTAMBORO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tamboro tamboro-catalogue

if [ -z "$library" ]; then
    library=${XDG_DATA_HOME:-$HOME/.local/share}/tamboro/demo-library
    "$root/scripts/make-demo-library.sh" "$library"
fi

"$build/server/tamboro-catalogue" --library "$library" &
service=$!
trap 'kill $service 2>/dev/null; wait $service 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    curl -fs -o /dev/null "http://127.0.0.1:8765/mp3.htm" && break
    kill -0 $service 2>/dev/null || { echo "the catalogue service did not start" >&2; exit 1; }
    sleep 0.1
done
"$build/src/tamboro"
