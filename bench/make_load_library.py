#!/usr/bin/python3
"""Writes COUNT tiny tagged .mp3 files (an ID3v2.3 tag and no audio) into FOLDER, enough for the
catalogue service to index and serve them; used by bench/service_load."""
import os
import struct
import sys

GENRES = ["Rock", "Folk", "Dance", "Soundtrack", "Classical", "Pop", "Jazz", "Oldies"]
WORDS = ["River", "Lantern", "Morning", "Copper", "Velvet", "Harbour", "Echo", "Meadow",
         "Signal", "Winter", "Orchard", "Paper", "Silver", "Thunder", "Garden", "Compass"]


def frame(name, text):
    data = b"\x03" + text.encode("utf-8")  # encoding 3: UTF-8
    return name.encode() + struct.pack(">I", len(data)) + b"\x00\x00" + data


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_load_library.py FOLDER COUNT")
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        title = f"{WORDS[i % 16]} {WORDS[(i // 16) % 16]} {i}"
        singer = f"{WORDS[(i // 7) % 16]} Band {i % 500}"
        body = (frame("TIT2", title) + frame("TPE1", singer) +
                frame("TCON", GENRES[i % len(GENRES)]) + frame("TYER", str(1960 + i % 65)))
        tag = b"ID3\x03\x00\x00" + syncsafe(len(body)) + body
        sub = os.path.join(folder, f"{i // 1000:02d}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"song{i:05d}.mp3"), "wb") as f:
            f.write(tag + b"\x00" * 256)


if __name__ == "__main__":
    main()
