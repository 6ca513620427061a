"""Waiting in the scripts that talk over D-Bus with GLib: the default main context keeps turning,
so that the signals and calls that arrive meanwhile reach their handlers."""

import sys
import time

from gi.repository import GLib


def wait_for(find, what, timeout_s=30, step_s=0.05):
    """What find() returns once it is something, polled every step_s seconds; the script ends
    naming what was not found when timeout_s have passed."""
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        while GLib.MainContext.default().iteration(False):
            pass
        found = find()
        if found:
            return found
        time.sleep(step_s)
    sys.exit(f"not found within {timeout_s} s: {what}")
