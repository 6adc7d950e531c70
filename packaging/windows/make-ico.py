#!/usr/bin/env python3
"""Writes the Windows icon (timerconfig.ico) from the program's PNG icons.

An .ico file may hold PNG images as they are (Windows Vista and later), so the
48, 128 and 256 pixel icons of packaging/icons are stored unchanged.
Usage: make-ico.py OUT.ico
"""
import struct
import sys
from pathlib import Path

icons = Path(__file__).resolve().parent.parent / "icons"
images = []
for size in (48, 128, 256):
    data = (icons / f"{size}x{size}" / "timerconfig.png").read_bytes()
    images.append((size, data))

offset = 6 + 16 * len(images)
header = struct.pack("<HHH", 0, 1, len(images))
entries = b""
for size, data in images:
    dim = 0 if size >= 256 else size  # 0 means 256 in an icon directory
    entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
Path(sys.argv[1]).write_bytes(header + entries + b"".join(d for _, d in images))
