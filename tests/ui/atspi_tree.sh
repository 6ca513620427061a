#!/usr/bin/env bash
# Reads the real program over the real AT-SPI bus, as a screen reader does: Tamboro on a private X
# server with accessibility on, a private session bus (which starts the AT-SPI bus on demand), a
# private sound server and a catalogue address where nothing listens; atspi_tree.py then reads
# the tree with pyatspi. Usage: atspi_tree.sh TAMBORO_BINARY
set -euo pipefail
if [ -z "${TAMBORO_ATSPI_BUS:-}" ]; then
    TAMBORO_ATSPI_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d /tmp/tamboro-atspi.XXXXXX)
xvfb_pid=
tamboro_pid=
TAMBORO_PULSE_DIR=
finish() {
    for pid in $tamboro_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    for pid in $tamboro_pid $xvfb_pid; do wait "$pid" 2>/dev/null || true; done
    if [ -n "$TAMBORO_PULSE_DIR" ]; then
        "$root/scripts/pulse-for-tests.sh" stop "$TAMBORO_PULSE_DIR"
    fi
    rm -rf "$work"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")

eval "$("$root/scripts/pulse-for-tests.sh")"
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/config" "$work/runtime" "$work/state" "$work/cache"
chmod 700 "$work/runtime"
# Continuous play on, so that the list moves on by itself once files are handed over.
printf '[General]\nLx=\xe7\x9c\x9f\n' >"$work/config/Zendrik.ini"
# The kept session and the covers stay in the scratch folder too.
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_CONFIG_HOME=$work/config \
    XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache \
    ASAN_OPTIONS=detect_leaks=0
"$binary" --catalogue "127.0.0.1:$closed_port" &
tamboro_pid=$!
# Debian's own interpreter, which has the pyatspi package. It hands files over with a second
# start of the program.
/usr/bin/python3 "$here/atspi_tree.py" "$binary" "$work"
