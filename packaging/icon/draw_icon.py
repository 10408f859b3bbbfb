#!/usr/bin/env python3
"""Draws the game's icon from a few shapes: a vase with eyes (a hider) and a hunter's
crosshair. Writes prophunt.svg and prophunt.png (256 px, anti-aliased) beside this script;
both are kept in the repository, so the build needs no Python. Run it again after a change."""
import math
import os
import struct
import zlib

SIZE = 256
# (kind, parameters, colour): drawn in order, later over earlier.
SHAPES = [
    ("rect", (8, 8, 248, 248, 44), "#24395c"),        # tile
    ("ellipse", (128, 210, 66, 14), "#172640"),       # shadow
    ("circle", (128, 150, 60), "#e2863a"),            # vase body
    ("rect", (104, 66, 152, 112, 6), "#e2863a"),      # neck
    ("rect", (92, 54, 164, 74, 9), "#f2a65a"),        # lip
    ("ellipse", (98, 122, 13, 18), "#f4b980"),        # shine
    ("ellipse", (110, 156, 13, 16), "#ffffff"),       # eyes
    ("ellipse", (148, 156, 13, 16), "#ffffff"),
    ("circle", (115, 159, 6.5), "#1b1b24"),           # pupils, glancing aside
    ("circle", (153, 159, 6.5), "#1b1b24"),
    ("ring", (190, 74, 34, 7), "#e23b3b"),            # crosshair
    ("rect", (186.5, 28, 193.5, 50, 3), "#e23b3b"),
    ("rect", (186.5, 98, 193.5, 120, 3), "#e23b3b"),
    ("rect", (144, 70.5, 166, 77.5, 3), "#e23b3b"),
    ("rect", (214, 70.5, 236, 77.5, 3), "#e23b3b"),
    ("circle", (190, 74, 4.5), "#e23b3b"),
]


def inside(kind, p, x, y):
    if kind == "circle":
        cx, cy, r = p
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "ellipse":
        cx, cy, rx, ry = p
        return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1
    if kind == "ring":
        cx, cy, r, w = p
        d = math.hypot(x - cx, y - cy)
        return r - w / 2 <= d <= r + w / 2
    if kind == "rect":
        x0, y0, x1, y1, r = p
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        # Distance into the rounded corner, when in one.
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r
    raise ValueError(kind)


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def svg():
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
           f'viewBox="0 0 {SIZE} {SIZE}">']
    for kind, p, colour in SHAPES:
        if kind == "circle":
            out.append(f'  <circle cx="{p[0]}" cy="{p[1]}" r="{p[2]}" fill="{colour}"/>')
        elif kind == "ellipse":
            out.append(f'  <ellipse cx="{p[0]}" cy="{p[1]}" rx="{p[2]}" ry="{p[3]}" '
                       f'fill="{colour}"/>')
        elif kind == "ring":
            out.append(f'  <circle cx="{p[0]}" cy="{p[1]}" r="{p[2]}" fill="none" '
                       f'stroke="{colour}" stroke-width="{p[3]}"/>')
        else:
            x0, y0, x1, y1, r = p
            out.append(f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" '
                       f'rx="{r}" fill="{colour}"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def png(samples=4):
    rows = []
    offsets = [(i + 0.5) / samples for i in range(samples)]
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for oy in offsets:
                for ox in offsets:
                    x, y = px + ox, py + oy
                    colour = None
                    for kind, p, c in SHAPES:
                        if inside(kind, p, x, y):
                            colour = c
                    if colour:
                        r, g, b = rgb(colour)
                        acc[0] += r
                        acc[1] += g
                        acc[2] += b
                        acc[3] += 1
            n = samples * samples
            if acc[3] == 0:
                row += bytes(4)
            else:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                              round(acc[2] / acc[3]), round(255 * acc[3] / n)])
        rows.append(bytes(row))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "prophunt.svg"), "w") as f:
        f.write(svg())
    with open(os.path.join(here, "prophunt.png"), "wb") as f:
        f.write(png())
