"""Reads the running Tamboro over the AT-SPI bus, as a screen reader does, and checks what a
listener meets: the window, the names, roles and actions of its controls, the list's column
headers and the volume knob's value, which is also set; a status line's news told whatever has
the focus; the list moving on by itself without taking the reader's focus, and the focus in the
list landing on a song, also as the arrows move it; the equaliser window's band sliders; 曲库's
parts, their roles and the way Tab takes through them. Started by atspi_tree.sh with the program
and a scratch folder."""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from glib_wait import wait_for  # noqa: E402

TIMEOUT_S = 30


events = []


def heard(event):
    try:
        role, name = event.source.getRole(), event.source.name
    except Exception:  # the source may be gone already
        role, name = None, ""
    events.append((event.type, event.detail1, role, name, event.source))


for kind in ("object:state-changed:showing", "object:state-changed:focused", "focus:"):
    pyatspi.Registry.registerEventListener(heard, kind)


def main_frame():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != "tamboro":
            continue
        for window in app:
            if window is not None and window.name == "音乐播放器":
                return window
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i).lower() for i in range(action.nActions)]


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


frame = wait_for(main_frame, "the frame 音乐播放器 of the application tamboro")
check(frame.getRole() == pyatspi.ROLE_FRAME, f"the main window is a {frame.getRoleName()}")

# The tree fills in as the window is shown: wait for its last control.
wait_for(lambda: any(n.name == "歌曲列表" for n in descendants(frame)), "the list 歌曲列表")
controls = {}
for node in descendants(frame):
    if node.name:
        controls.setdefault(node.name, []).append(node)

expected = {
    "搜索内容": [pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT],
    "搜索": [pyatspi.ROLE_PUSH_BUTTON],
    "刷新": [pyatspi.ROLE_PUSH_BUTTON],
    "开始下载": [pyatspi.ROLE_PUSH_BUTTON],
    "歌曲列表": [pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TABLE],
    "播放/暂停": [pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON],
    "停止": [pyatspi.ROLE_PUSH_BUTTON],
    "打开": [pyatspi.ROLE_PUSH_BUTTON],
    "静音": [pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON],
    "音量": [pyatspi.ROLE_SLIDER],
    "热门关键字列表": [pyatspi.ROLE_COMBO_BOX],
}
for name, roles in expected.items():
    found = controls.get(name, [])
    check(len(found) == 1, f"{len(found)} controls named {name}, not 1")
    if found:
        role = found[0].getRole()
        check(role in roles, f"{name} is a {found[0].getRoleName()}")

for name in ("搜索", "刷新", "开始下载", "停止", "打开"):
    for node in controls.get(name, [])[:1]:
        check("press" in actions(node), f"{name} offers {actions(node)}, no press")

for node in controls.get("歌曲列表", [])[:1]:
    table = node.queryTable()
    headers = [table.getColumnDescription(c) for c in range(table.nColumns)]
    check(headers == ["序号", "歌手", "歌名"], f"the list's column headers are {headers}")

for node in controls.get("音量", [])[:1]:
    value = node.queryValue()
    check(
        (value.minimumValue, value.maximumValue) == (0, 100),
        f"the knob runs from {value.minimumValue} to {value.maximumValue}",
    )
    # The start-up volume, 33050 of 65535.
    check(abs(value.currentValue - 50.43) < 0.01, f"the knob reads {value.currentValue}")
    value.currentValue = 25
    # The knob's place nearest a quarter: 16053 of 65535.
    now = wait_for(lambda: value.currentValue if value.currentValue < 50 else None, "a new value")
    check(abs(now - 24.50) < 0.01, f"the knob set to 25 reads {now}")

# A status line's news is told as a notification, though the focus is in the search line.
for node in controls.get("开始下载", [])[:1]:
    node.queryAction().doAction(actions(node).index("press"))
    told = wait_for(
        lambda: [e for e in events if e[0].endswith("showing") and e[1] == 1
                 and e[2] == pyatspi.ROLE_NOTIFICATION],
        "a notification of the download status line",
    )
    check(told[-1][3] == "请选择一个歌曲下载", f"the status line was told as {told[-1][3]!r}")


def write_song(path, singer, title, seconds):
    """A tone with its singer and title in the file's tags."""
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "--comment", f"ARTIST={singer}",
                    "--add-comment", f"TITLE={title}", path, "synth", str(seconds), "sine",
                    "440"], check=True)


CELL_ROLES = (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM)


def focused(event):
    return event[0] != "object:state-changed:showing" and event[1] == 1


def on_list():
    """Focus events on the list or its cells."""
    return [e for e in events if focused(e) and (e[2] in CELL_ROLES or e[3] == "歌曲列表")]


def settle():
    """Events raised by now have arrived (the program answers each call in turn)."""
    frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for _ in range(10):
        while GLib.MainContext.default().iteration(False):
            pass
        time.sleep(0.05)


binary, work = sys.argv[1], sys.argv[2]
# The last song plays on while the list's focus is looked at.
songs = [(os.path.join(work, f"song{i}.flac"), "Anna", f"Song {i}", seconds)
         for i, seconds in ((1, 0.3), (2, 0.3), (3, 30))]
for song in songs:
    write_song(*song)
list_node = controls.get("歌曲列表", [None])[0]
table = list_node.queryTable()
del events[:]
subprocess.run([binary] + [song[0] for song in songs], check=True, timeout=TIMEOUT_S)
# Continuous play moves on through the songs while the search line keeps the focus.
wait_for(lambda: table.nRows == 3 and table.isRowSelected(2), "the list moving on to its last row")
settle()
check(not on_list(), f"the list moving on raised focus events: {[(e[0], e[3]) for e in on_list()]}")

# Tab into the list, as a keyboard user comes there: the reader's focus rests on the chosen row's
# song, singer and title, not on its number nor on the list itself; and so it does after each
# move of the arrows.
for _ in range(12):
    del events[:]
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    wait_for(lambda: [e for e in events if focused(e)], "the focus moving on Tab")
    settle()
    if on_list():
        break
last = [e for e in events if focused(e)][-1]
check(last[3] == "Anna - Song 3", f"the focus in the list rests on {last[3]!r}")
del events[:]
subprocess.run(["xdotool", "key", "Up"], check=True)
wait_for(on_list, "the focus in the list after Up")
settle()
last = [e for e in events if focused(e)][-1]
check(last[3] == "Anna - Song 2", f"Up in the list rests on {last[3]!r}")


# Ctrl+E opens the equaliser window; each band is a slider named with its frequency that tells its
# gain in dB, and a gain set through the slider's value is read back in its description.
def window_named(title):
    """Tamboro's window of that title; None while there is none."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "tamboro":
            for window in app:
                if window is not None and window.name == title:
                    return window
    return None


subprocess.run(["xdotool", "key", "ctrl+e"], check=True)
equaliser = wait_for(lambda: window_named("均衡器"), "the window 均衡器 after Ctrl+E")
bands = ["31 Hz", "62 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz",
         "16 kHz"]
wait_for(lambda: any(n.name == "16 kHz" for n in descendants(equaliser)), "the slider 16 kHz")
sliders = {n.name: n for n in descendants(equaliser) if n.getRole() == pyatspi.ROLE_SLIDER}
check(sorted(sliders) == sorted(bands + ["前置放大"]), f"the equaliser's sliders are {sorted(sliders)}")
for name in bands[:1]:
    for node in [sliders[name]] if name in sliders else []:
        value = node.queryValue()
        check((value.minimumValue, value.maximumValue) == (-12, 12),
              f"{name} runs from {value.minimumValue} to {value.maximumValue}")
        check(node.description == "0 dB", f"{name} is described as {node.description!r}")
        value.currentValue = 3
        told = wait_for(lambda: node.description if node.description != "0 dB" else None,
                        f"a new description of {name}")
        check(told == "+3 dB", f"{name} set to 3 is described as {told!r}")


# 曲库, opened by its key in the main window (given the X focus first: the equaliser has it now):
# its parts named, of their roles, the songs' column headers read, the text catalogue's "search
# only" told, and Tab going through the parts in order.
subprocess.run(["xdotool", "search", "--name", "^音乐播放器$", "windowfocus", "--sync", "%1",
                "key", "ctrl+b"], check=True)
library = wait_for(lambda: window_named("曲库"), "the window 曲库 after Ctrl+B")
check(library.getRole() == pyatspi.ROLE_FRAME, f"曲库 is a {library.getRoleName()}")
wait_for(lambda: any(n.name == "歌曲" for n in descendants(library)), "the table 歌曲")
parts = {}
for node in descendants(library):
    if node.name:
        parts.setdefault(node.name, []).append(node)
for name, roles in {
    "筛选": [pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT],
    "歌手": [pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE],
    "专辑": [pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE],
    "歌曲": [pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE],
}.items():
    found = [n for n in parts.get(name, []) if n.getRole() in roles]
    check(len(found) == 1, f"曲库 has {len(found)} {name} of the roles {roles}")
for node in [n for n in parts.get("歌曲", []) if n.getRole() == pyatspi.ROLE_TABLE][:1]:
    table = node.queryTable()
    headers = [table.getColumnDescription(c) for c in range(table.nColumns)]
    check(headers == ["音轨", "歌名", "歌手", "专辑", "时长", "年份", "流派", "类型"],
          f"the songs' column headers are {headers}")
check(any("只能搜索" in name and nodes[0].getRole() == pyatspi.ROLE_LABEL
          for name, nodes in parts.items()), "曲库 does not say the catalogue cannot be browsed")

# Tab from the filter visits the singers, the albums, the songs and the status line, in order.
wait_for(lambda: any(e[3] == "筛选" and e[1] == 1 for e in events), "the focus in 筛选")
tabbed = len(events)
subprocess.run(["xdotool", "key", "--delay", "100", "Tab", "Tab", "Tab", "Tab"], check=True)


def focused_after_tabs(items):
    """The names of the parts (or of the items in them) the focus went to, in order."""
    names = []
    for kind, detail, role, name, source in events[tabbed:]:
        is_item = role in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL)
        if kind.startswith("object:state-changed:focused") and detail == 1 and name \
                and is_item == items and (not names or names[-1] != name):
            names.append(name)
    return names


visited = wait_for(lambda: (lambda n: n if len(n) >= 4 else None)(focused_after_tabs(False)),
                   "four parts of 曲库 focused by Tab")
check(visited[:3] == ["歌手", "专辑", "歌曲"], f"Tab went through {visited}")
check("只能搜索" in visited[3], f"the fourth Tab reached {visited[3]!r}, not the status line")
# Each list tells the row it stands on as it takes the focus.
check(focused_after_tabs(True)[:2] == ["全部歌手", "全部专辑"],
      f"the lists' rows told were {focused_after_tabs(True)}")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
