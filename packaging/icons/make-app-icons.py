#!/usr/bin/env python3
"""Writes the program icon for desktops' icon themes: quillon-<size>.png at 16, 32, 48 and
128 pixels and the scalable quillon.svg, with the shapes of the program's own icon
(app/window/images/make-icons.py). Run once; the files are committed next to this script.

    python3 make-app-icons.py <folder>
"""
import os
import runpy
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
# The drawing functions of the program's own icon script.
icons = types.SimpleNamespace(**runpy.run_path(
    os.path.join(HERE, "..", "..", "app", "window", "images", "make-icons.py")))

BLUE = (0x1F, 0x5F, 0xA8)
WHITE = (0xFF, 0xFF, 0xFF)


def layers():
    return [
        (icons.rounded(0.02, 0.02, 0.98, 0.98, 0.18), BLUE),
        (icons.ring(0.46, 0.46, 0.34, 0.25), WHITE),
        (icons.tail(0.62, 0.62, 0.86, 0.86, 0.12), WHITE),
        (icons.box(0.30, 0.37, 0.62, 0.42), WHITE),
        (icons.box(0.30, 0.50, 0.54, 0.55), WHITE),
    ]


SVG = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 1 1">
  <rect x="0.02" y="0.02" width="0.96" height="0.96" rx="0.18" fill="#1f5fa8"/>
  <circle cx="0.46" cy="0.46" r="0.295" fill="none" stroke="#ffffff" stroke-width="0.09"/>
  <line x1="0.62" y1="0.62" x2="0.86" y2="0.86" stroke="#ffffff" stroke-width="0.12"/>
  <rect x="0.30" y="0.37" width="0.32" height="0.05" fill="#ffffff"/>
  <rect x="0.30" y="0.50" width="0.24" height="0.05" fill="#ffffff"/>
</svg>
"""


def main(folder):
    for size in (16, 32, 48, 128):
        icons.png(os.path.join(folder, f"quillon-{size}.png"), size, icons.render(size, layers()))
    with open(os.path.join(folder, "quillon.svg"), "w") as out:
        out.write(SVG)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
