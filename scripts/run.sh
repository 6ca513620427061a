#!/usr/bin/env bash
# Installs what is needed, builds Tamboro, starts the bundled catalogue service in the background
# (on the demo library, made once, or on the folder given with --library; on port 8765, or on a
# free port when that one is taken) and runs Tamboro against it. The service stops when Tamboro
# exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
library=""
while [ $# -gt 0 ]; do
    case "$1" in
        --library) library=$2; shift 2 ;;
        *) echo "usage: $0 [--library MUSIC_FOLDER]" >&2; exit 2 ;;
    esac
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set);" \
        "run it from a desktop session" >&2
    exit 1
fi

"$root/scripts/install-deps.sh"
build=$root/build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAMBORO_BUILD_TESTS=OFF -DTAMBORO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tamboro tamboro-catalogue

if [ -z "$library" ]; then
    library=${XDG_DATA_HOME:-$HOME/.local/share}/tamboro/demo-library
    "$root/scripts/make-demo-library.sh" "$library"
fi

answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=8765
while answers $port; do port=$((port + 1)); done

"$build/server/tamboro-catalogue" --library "$library" --listen "127.0.0.1:$port" &
service=$!
trap 'kill $service 2>/dev/null; wait $service 2>/dev/null || true' EXIT
# The port was free, so an answer while the service still runs is the service's own.
for _ in $(seq 1 100); do
    kill -0 $service 2>/dev/null || { echo "the catalogue service did not start" >&2; exit 1; }
    curl -fs -o /dev/null "http://127.0.0.1:$port/mp3.htm" && break
    sleep 0.1
done
kill -0 $service 2>/dev/null || { echo "the catalogue service did not start" >&2; exit 1; }
"$build/src/tamboro" --catalogue "127.0.0.1:$port"
