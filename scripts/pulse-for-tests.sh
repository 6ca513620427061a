#!/usr/bin/env bash
# Starts a throwaway PulseAudio server with a null sink as its default sink, in a temporary
# folder, and prints the environment the tests need (eval its output). `stop DIR` ends it.
set -euo pipefail
if [ "${1:-}" = "stop" ]; then
    dir=$2
    if [ -f "$dir/pid" ]; then
        pid=$(cat "$dir/pid")
        kill "$pid" 2>/dev/null || true
        # Let the server close its socket and files before its folder goes.
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    rm -rf "$dir"
    exit 0
fi
dir=$(mktemp -d /tmp/tamboro-pulse.XXXXXX)
mkdir -p "$dir/runtime" "$dir/home"
cat > "$dir/server.pa" <<PA
load-module module-null-sink sink_name=tamboro_null channels=2 rate=44100
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
set-default-sink tamboro_null
PA
# Without a display the server cannot autolaunch a D-Bus daemon that would outlive it.
env -u DISPLAY -u WAYLAND_DISPLAY PULSE_RUNTIME_PATH=$dir/runtime HOME=$dir/home \
    pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n -F "$dir/server.pa" \
    >"$dir/log" 2>&1 &
echo $! > "$dir/pid"
pid=$(cat "$dir/pid")
for _ in $(seq 1 100); do
    [ -S "$dir/native" ] && break
    kill -0 "$pid" 2>/dev/null || break  # the server gave up: no point waiting
    sleep 0.1
done
[ -S "$dir/native" ] || { cat "$dir/log" >&2; kill "$pid" 2>/dev/null || true; rm -rf "$dir"; exit 1; }
echo "export PULSE_SERVER=unix:$dir/native TAMBORO_PULSE_DIR=$dir TAMBORO_TEST_SINK=tamboro_null"
