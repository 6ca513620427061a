#!/bin/bash
# Saves a screenshot of the client's main window, run on a private virtual X server.
#
#   scripts/screenshot.sh OUT.png [TAMBORO [ARGUMENT...]]
#
# TAMBORO is the client executable; without it, $TAMBORO_BUILD_DIR/src/tamboro (default build dir:
# build). The arguments go to it (for example a file to play). With QT_SCALE_FACTOR set to a whole
# number the screen and the window are that many times larger. Needs Xvfb and ImageMagick's import; xwininfo (x11-utils) is used when present to see
# the window appear. Without PULSE_SERVER a throwaway sound server is started, so that start-up
# finds a mixer instead of showing its failure message. Whatever answers on the catalogue address
# at the time fills the list; with nothing there the list stays empty.
set -euo pipefail

out=${1:?usage: screenshot.sh OUT.png [path/to/tamboro]}
bin=${2:-${TAMBORO_BUILD_DIR:-build}/src/tamboro}
shift $(($# < 2 ? $# : 2))
scale=${QT_SCALE_FACTOR:-1}
[[ $scale =~ ^[1-9]$ ]] || { echo "screenshot.sh: QT_SCALE_FACTOR must be a whole number" >&2; exit 1; }
size=$((580 * scale))x$((352 * scale))
[[ -x $bin ]] || { echo "screenshot.sh: no executable at $bin" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "screenshot.sh: Xvfb is not installed" >&2; exit 1; }
command -v import >/dev/null || { echo "screenshot.sh: ImageMagick is not installed" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb_pid=
app_pid=
pulse_dir=
# Ends one process started here, by its id: politely, then for good if it does not go in 5 s.
end() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
stop() {
    if [[ -n $app_pid ]]; then end "$app_pid"; fi
    if [[ -n $xvfb_pid ]]; then end "$xvfb_pid"; fi
    if [[ -n $pulse_dir ]]; then "$here/pulse-for-tests.sh" stop "$pulse_dir"; fi
    rm -rf "$work"
}
trap stop EXIT

if [[ -z ${PULSE_SERVER:-} ]]; then
    eval "$("$here/pulse-for-tests.sh")"
    pulse_dir=$TAMBORO_PULSE_DIR
fi

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 $((700 * scale))x$((460 * scale))x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
[[ -s $work/display ]] || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

# Settings and runtime files stay in the scratch folder, away from the user's own.
XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb \
    "$bin" "$@" >"$work/tamboro.log" 2>&1 &
app_pid=$!

# The window is up once a 580x352 window (times the scale) is viewable; without xwininfo, once the screen is no
# longer one flat colour.
shown() {
    if command -v xwininfo >/dev/null; then
        local id
        for id in $(xwininfo -root -tree 2>/dev/null | awk -v size=" $size+" 'index($0, size) {print $1}'); do
            xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' && return 0
        done
        return 1
    else
        import -window root "$work/probe.png" 2>/dev/null &&
            [[ $(identify -format '%k' "$work/probe.png") -gt 1 ]]
    fi
}
for _ in $(seq 200); do
    shown && break
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/tamboro.log" >&2; exit 1; }
    sleep 0.1
done
shown || { echo "screenshot.sh: the window did not appear" >&2; cat "$work/tamboro.log" >&2; exit 1; }
# Mapping comes before the first paint; give the paint a moment.
sleep 1

import -window root "$out"
echo "screenshot.sh: saved $out (display $DISPLAY)"
