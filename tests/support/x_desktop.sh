#!/usr/bin/env bash
# Runs a command on a private X server with a real window manager (openbox), as a desktop user
# has them: window states then go through the manager's answers, not the toolkit's own idea.
# Exits 77 (skipped) only where Xvfb or openbox is not installed.
set -euo pipefail
command -v Xvfb >/dev/null && command -v openbox >/dev/null || {
    echo "SKIP: Xvfb and openbox are needed" >&2
    exit 77
}
work=$(mktemp -d /tmp/tamboro-desktop.XXXXXX)
xvfb_pid=
wm_pid=
finish() {
    for pid in $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    for pid in $wm_pid $xvfb_pid; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The manager has taken the screen once it names itself on the root window.
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
"$@"
