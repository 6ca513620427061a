#!/usr/bin/python3
"""How long the hidden window takes to come back: from a click on the tray icon, and from a second
start of the program, to the window mapped again on the X server. The real program runs on a
private X server with openbox (tests/support/x_desktop.sh), a private session bus and sound
server; the tray is a StatusNotifier host played by this script on that bus, which clicks the
icon as a desktop's panel does (the item's Activate call). Each round hides the window with a
click on the icon, then brings it back one way; min, median and max are printed per way, and
the second program's own CPU time.

    bench/window_comes_back.py [--rounds N] [--smoke] [BUILD_DIR]

BUILD_DIR (default: build-release) holds src/tamboro; take the figures from a Release build.
--smoke: two rounds with any build, so that the test command sees the bench still working; its
figures mean nothing there. Needs Xvfb, openbox, xev, xdotool and Debian's python3-gi."""

import argparse
import os
import queue
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from gi.repository import Gio, GLib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from glib_wait import wait_for  # noqa: E402

TIMEOUT_S = 30
WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>"""


class Tray:
    """The desktop's StatusNotifier host: it takes the program's icon and clicks it."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.items = []
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", info, self._call, self._property)
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "RequestName",
                           GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)),
                           None, Gio.DBusCallFlags.NONE, -1, None)

    def _call(self, bus, sender, path, interface, method, args, invocation):
        if method == "RegisterStatusNotifierItem":
            name = args.unpack()[0]
            # An item names its object path, or only its service (the path is then the usual one).
            self.items.append((sender, name) if name.startswith("/") else
                              (name, "/StatusNotifierItem"))
        invocation.return_value(None)

    def _property(self, bus, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [service + path for service, path in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def click(self):
        """Sent as a panel sends it, without waiting for an answer."""
        service, path = self.items[-1]
        click = Gio.DBusMessage.new_method_call(service, path, "org.kde.StatusNotifierItem",
                                                "Activate")
        click.set_body(GLib.Variant("(ii)", (0, 0)))
        click.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        self.bus.send_message(click, Gio.DBusSendMessageFlags.NONE)
        self.bus.flush_sync(None)


class MapWatch:
    """Top-level windows mapped (override-redirect ones left out) and unmapped on the X server,
    each with the time xev told it. The program may make its window anew, so no id is followed."""

    def __init__(self):
        self.events = queue.Queue()
        self.xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                    stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        lines = iter(self.xev.stdout)
        for line in lines:
            at = time.monotonic()
            if line.startswith("UnmapNotify"):
                self.events.put(("UnmapNotify", at))
            elif line.startswith("MapNotify") and next(lines, "").rstrip().endswith("override NO"):
                self.events.put(("MapNotify", at))

    def clear(self):
        while not self.events.empty():
            self.events.get_nowait()

    def next(self, kind, what):
        def seen():
            try:
                while True:
                    got, at = self.events.get_nowait()
                    if got == kind:
                        return at
            except queue.Empty:
                return None
        return wait_for(seen, what, TIMEOUT_S, 0.002)


def window_shown():
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^音乐播放器$"],
                          capture_output=True, text=True).stdout.strip()


def desktop_environment(work):
    """Sound server and a runtime folder of the bench's own."""
    line = subprocess.run([os.path.join(ROOT, "scripts/pulse-for-tests.sh")], check=True,
                          capture_output=True, text=True).stdout.strip()
    env = dict(os.environ)
    for pair in line.removeprefix("export ").split():
        key, value = pair.split("=", 1)
        env[key] = value
    for folder in ("config", "runtime", "cache", "state"):
        os.makedirs(os.path.join(work, folder), mode=0o700)
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        closed_port = s.getsockname()[1]
    env.update(XDG_CONFIG_HOME=f"{work}/config", XDG_RUNTIME_DIR=f"{work}/runtime",
               XDG_CACHE_HOME=f"{work}/cache", XDG_STATE_HOME=f"{work}/state",
               ASAN_OPTIONS="detect_leaks=0", QT_QPA_PLATFORM="xcb")
    return env, f"127.0.0.1:{closed_port}"


def report(way, times_ms):
    print(f"{way:14} min {min(times_ms):6.1f} ms  median {statistics.median(times_ms):6.1f} ms"
          f"  max {max(times_ms):6.1f} ms  ({len(times_ms)} rounds)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build-release"))
    args = parser.parse_args()
    if args.smoke:
        args.rounds = 2
    if not os.environ.get("TAMBORO_BENCH_DESKTOP"):
        os.environ["TAMBORO_BENCH_DESKTOP"] = "1"
        desktop = os.path.join(ROOT, "tests/support/x_desktop.sh")
        os.execv(desktop, [desktop, "dbus-run-session", "--", sys.executable, *sys.argv])
    binary = os.path.join(args.build, "src/tamboro")

    tray = Tray()
    with tempfile.TemporaryDirectory(prefix="tamboro-comes-back.") as work:
        env, catalogue = desktop_environment(work)
        # Watching from before the program starts: xev takes a while to begin.
        watch = MapWatch()
        program = subprocess.Popen([binary, "--catalogue", catalogue], env=env)
        try:
            wait_for(window_shown, "the main window")
            wait_for(lambda: tray.items, "the tray icon")
            times = {"tray click": [], "second start": []}
            # The second program's own CPU time: on a busy machine the wall time is mostly waiting.
            second_cpu = []
            for _ in range(args.rounds):
                for way in times:
                    watch.clear()
                    tray.click()
                    watch.next("UnmapNotify", "the window hidden by a click on the icon")
                    # Let the hiding settle, as a user's next action would.
                    time.sleep(0.3)
                    start = time.monotonic()
                    if way == "tray click":
                        tray.click()
                    else:
                        second = subprocess.Popen([binary], env=env)
                    shown = watch.next("MapNotify", f"the window back after a {way}")
                    times[way].append((shown - start) * 1000)
                    if not window_shown():
                        sys.exit("window_comes_back: a window other than the main one was mapped")
                    if way == "second start":
                        usage = os.wait4(second.pid, 0)[2]
                        second.returncode = 0
                        second_cpu.append((usage.ru_utime + usage.ru_stime) * 1000)
        finally:
            for process in (program, watch.xev):
                process.terminate()
                process.wait(TIMEOUT_S)
            subprocess.run([os.path.join(ROOT, "scripts/pulse-for-tests.sh"), "stop",
                            env["TAMBORO_PULSE_DIR"]], check=False)
    with open("/proc/loadavg") as load:
        print(f"load average {' '.join(load.read().split()[:3])}")
    for way, figures in times.items():
        report(way, figures)
    report("  its CPU time", second_cpu)


main()
