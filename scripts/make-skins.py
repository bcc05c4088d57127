#!/usr/bin/env python3
"""Draws the button skins into artwork/skins/ as 24-bit BMP files.

Two sets, 55 x 31 and 110 x 31, each with an up, an over and a down look: a pill-shaped face
in light blue-grey on the windows' background #AAAACC with a soft shadow at the bottom right;
the over face lighter; the down face darker, moved right and down, shadowed inside its top and
left edges. A third set, skin110-light-*, is the wide one drawn on the pale #EEEEFF of the
History window, whose button would otherwise sit in a box of the other windows' colour.
Standard library only; run it again after changing a colour.
"""

import math
import os
import struct
import sys

BACKGROUND = (0xAA, 0xAA, 0xCC)
LIGHT_BACKGROUND = (0xEE, 0xEE, 0xFF)
SHADOW = (0x70, 0x70, 0x94)
# The buttons cut this colour out of their window; a skin pixel of it would punch a hole.
KEY = (0xC0, 0xC0, 0xFF)
SAMPLES = 4  # per axis, for smooth edges

LOOKS = {
    # face rim, face centre, shift of the face, shadow outside, shadow inside
    "up": ((0xCA, 0xCA, 0xDB), (0xC0, 0xC0, 0xD6), 0, True, False),
    "over": ((0xDE, 0xDE, 0xE7), (0xD2, 0xD2, 0xE0), 0, True, False),
    "down": ((0xBD, 0xBD, 0xD2), (0xA9, 0xA9, 0xCA), 2, False, True),
}


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def pill_distance(x, y, left, top, width, height):
    """Signed distance from (x, y) to the pill's outline, negative inside."""
    r = height / 2.0
    cy = top + r
    cx = min(max(x, left + r), left + width - r)
    return math.hypot(x - cx, y - cy) - r


def coverage(px, py, left, top, width, height, grow=0.0):
    inside = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if pill_distance(x, y, left, top, width, height) <= grow:
                inside += 1
    return inside / (SAMPLES * SAMPLES)


def draw(width, height, look, background=BACKGROUND):
    rim, centre, shift, outer_shadow, inner_shadow = LOOKS[look]
    face_w, face_h = width - 5, height - 6
    left, top = 1 + shift, 1 + shift
    pixels = []
    for py in range(height):
        row = []
        for px in range(width):
            colour = background
            if outer_shadow:
                # A soft shadow of the face, 3 pixels down and right, fading over 2 pixels.
                d = pill_distance(px + 0.5, py + 0.5, left + 3, top + 3, face_w, face_h)
                strength = max(0.0, min(1.0, (1.5 - d) / 2.5)) * 0.55
                colour = mix(colour, SHADOW, strength)
            cover = coverage(px, py, left, top, face_w, face_h)
            if cover > 0:
                d = -pill_distance(px + 0.5, py + 0.5, left, top, face_w, face_h)
                depth = max(0.0, min(1.0, d / (face_h / 2.0)))
                face = mix(rim, centre, depth)
                if inner_shadow:
                    # Pressed in: the face minus itself moved down and right leaves a crescent
                    # along the inside of the top and left edges, which takes the shadow.
                    s = pill_distance(px + 0.5, py + 0.5, left + 3, top + 3, face_w, face_h)
                    fade = max(0.0, min(1.0, (s + 1.0) / 2.5))
                    face = mix(face, SHADOW, fade * 0.6)
                colour = mix(colour, face, cover)
            row.append(tuple(int(round(c)) for c in colour))
        pixels.append(row)
    for row in pixels:
        for i, c in enumerate(row):
            if c == KEY:
                row[i] = (c[0], c[1], c[2] - 1)
    return pixels


def write_bmp(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):  # bottom-up rows
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        body += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "artwork", "skins")
    os.makedirs(out, exist_ok=True)
    for width in (55, 110):
        for look in LOOKS:
            write_bmp(os.path.join(out, "skin%d-%s.bmp" % (width, look)), draw(width, 31, look))
    for look in LOOKS:
        write_bmp(os.path.join(out, "skin110-light-%s.bmp" % look),
                  draw(110, 31, look, LIGHT_BACKGROUND))


if __name__ == "__main__":
    main()
