#!/usr/bin/env python3
"""Writes the program's own pictures as PNG files: the two 16 x 16 tray images (idle,
scanning) and the 48 x 48 program icon. A ring with a tail (a "Q") over three text lines:
grey when idle, green while scanning, on blue for the program icon. Run once; the pictures
are committed next to this script.

    python3 make-icons.py <folder>
"""
import math
import struct
import sys
import zlib

SUPER = 4  # samples per pixel along each axis


def png(path, size, pixels):
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def render(size, layers):
    """layers: list of (inside(x, y) in 0..1 coordinates, rgb); later layers paint over."""
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    x = (px + (sx + 0.5) / SUPER) / size
                    y = (py + (sy + 0.5) / SUPER) / size
                    colour = None
                    for inside, rgb in layers:
                        if inside(x, y):
                            colour = rgb
                    if colour is not None:
                        for i in range(3):
                            acc[i] += colour[i]
                        acc[3] += 1
            n = SUPER * SUPER
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(acc[i] / acc[3]) for i in range(3)) + (int(255 * acc[3] / n),))
        pixels.append(row)
    return pixels


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def tail(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)

    def inside(x, y):
        t = ((x - x0) * dx + (y - y0) * dy) / (length * length)
        if t < 0 or t > 1:
            return False
        return abs((x - x0) * dy - (y - y0) * dx) / length <= width / 2
    return inside


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def tray(fill, ring_rgb, tail_rgb):
    return [
        (disc(0.45, 0.45, 0.42), fill),
        (ring(0.45, 0.45, 0.42, 0.30), ring_rgb),
        (tail(0.62, 0.62, 0.95, 0.95, 0.16), tail_rgb),
        (box(0.28, 0.36, 0.62, 0.42), ring_rgb),
        (box(0.28, 0.50, 0.55, 0.56), ring_rgb),
    ]


def main(folder):
    png(f"{folder}/idle.png", 16, render(16, tray((0xE8, 0xE8, 0xE8), (0x70, 0x70, 0x70), (0x50, 0x50, 0x50))))
    png(f"{folder}/scanning.png", 16, render(16, tray((0xC8, 0xF5, 0xC8), (0x10, 0x90, 0x30), (0x0A, 0x60, 0x20))))
    white = (0xFF, 0xFF, 0xFF)
    png(f"{folder}/quillon.png", 48, render(48, [
        (rounded(0.02, 0.02, 0.98, 0.98, 0.18), (0x1F, 0x5F, 0xA8)),
        (ring(0.46, 0.46, 0.34, 0.25), white),
        (tail(0.62, 0.62, 0.86, 0.86, 0.12), white),
        (box(0.30, 0.37, 0.62, 0.42), white),
        (box(0.30, 0.50, 0.54, 0.55), white),
    ]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
