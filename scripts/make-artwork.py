#!/usr/bin/env python3
"""Draws the program's icons, row images and alert sound.

Run from anywhere: scripts/make-artwork.py [output-dir]  (default: the repository's artwork/).
Only the standard library is used, and the output is byte-for-byte reproducible, so the
committed files can be regenerated and compared at any time.

The desktop's icon is written twice from one geometry: as the scalable SVG, and as PNGs drawn
here at each size from the very same shapes, so neither the build nor the tests need an SVG
renderer and the two never drift apart.
"""

import math
import os
import struct
import sys
import wave
import zlib

# The classic 16-colour palette; every picture uses only these, plus transparency.
BLACK, MAROON, GREEN, OLIVE = 0x000000, 0x800000, 0x008000, 0x808000
NAVY, PURPLE, TEAL, SILVER = 0x000080, 0x800080, 0x008080, 0xC0C0C0
GREY, RED, LIME, YELLOW = 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00
BLUE, FUCHSIA, AQUA, WHITE = 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF
PALETTE = [BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER,
           GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE]
CLEAR = None

# Each pixel takes the colour most of its SUB x SUB sample points fall on, so curves stay
# smooth without bringing in mixed colours.
SUB = 4


# --- shapes: functions of a point (x, y) in 32-unit design space ---------------------------

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


class RoundRect:
    """A rectangle with corners rounded to radius r (0: square corners); also written as SVG."""

    def __init__(self, x0, y0, x1, y1, r=0.0):
        self.x0, self.y0, self.x1, self.y1, self.r = x0, y0, x1, y1, r

    def __call__(self, x, y):
        x0, y0, x1, y1, r = self.x0, self.y0, self.x1, self.y1, self.r
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        if r == 0:
            return True
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r

    def grown(self, w):
        """Every point within w of the shape: the same rectangle w larger, its corners w rounder."""
        return RoundRect(self.x0 - w, self.y0 - w, self.x1 + w, self.y1 + w, self.r + w)

    def svg(self):
        corners = ' rx="%s"' % num(self.r) if self.r else ""
        return '<rect x="%s" y="%s" width="%s" height="%s"%s/>' % (
            num(self.x0), num(self.y0), num(self.x1 - self.x0), num(self.y1 - self.y0), corners)


class Disc:
    """A filled circle; also written as SVG."""

    def __init__(self, cx, cy, r):
        self.cx, self.cy, self.r = cx, cy, r

    def __call__(self, x, y):
        return (x - self.cx) ** 2 + (y - self.cy) ** 2 <= self.r * self.r

    def grown(self, w):
        return Disc(self.cx, self.cy, self.r + w)

    def svg(self):
        return '<circle cx="%s" cy="%s" r="%s"/>' % (num(self.cx), num(self.cy), num(self.r))


class Union:
    def __init__(self, *parts):
        self.parts = parts

    def __call__(self, x, y):
        return any(p(x, y) for p in self.parts)

    def grown(self, w):
        return Union(*(p.grown(w) for p in self.parts))

    def svg(self):
        return "".join(p.svg() for p in self.parts)


def num(v):
    return ("%.3f" % v).rstrip("0").rstrip(".")


def rect(x0, y0, x1, y1):
    return RoundRect(x0, y0, x1, y1)


def round_rect(x0, y0, x1, y1, r):
    return RoundRect(x0, y0, x1, y1, r)


def segment(ax, ay, bx, by, width):
    """A straight stroke from a to b with the given width and flat ends."""
    length = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / length, (by - ay) / length

    def inside(x, y):
        along = (x - ax) * ux + (y - ay) * uy
        across = -(x - ax) * uy + (y - ay) * ux
        return 0 <= along <= length and abs(across) <= width / 2
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def rays(cx, cy, r0, r1, angles, width):
    return union(*(segment(cx + r0 * math.cos(math.radians(a)), cy + r0 * math.sin(math.radians(a)),
                           cx + r1 * math.cos(math.radians(a)), cy + r1 * math.sin(math.radians(a)),
                           width) for a in angles))


def render(layers, size):
    """Paints (colour, shape) layers, later ones on top, into size x size pixels."""
    scale = 32.0 / size
    height = {CLEAR: -1}
    for i, (c, _) in enumerate(layers):
        height[c] = i
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            votes = {}
            for sy in range(SUB):
                for sx in range(SUB):
                    x = (px + (sx + 0.5) / SUB) * scale
                    y = (py + (sy + 0.5) / SUB) * scale
                    colour = CLEAR
                    for c, shape in layers:
                        if shape(x, y):
                            colour = c
                    votes[colour] = votes.get(colour, 0) + 1
            # A tie goes to the colour painted last, so thin strokes on top survive.
            row.append(max(votes, key=lambda c: (votes[c], height[c])))
        pixels.append(row)
    return pixels


def render_smooth(layers, size, sub=4):
    """Paints the layers into size x size RGBA pixels, each pixel's colour and opacity the mean of
    its sub x sub sample points: the large icons keep the design's curves without stair steps."""
    scale = 32.0 / size
    top_first = list(reversed(layers))
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(sub):
                for sx in range(sub):
                    x = (px + (sx + 0.5) / sub) * scale
                    y = (py + (sy + 0.5) / sub) * scale
                    for c, shape in top_first:
                        if shape(x, y):
                            r += c >> 16
                            g += (c >> 8) & 0xFF
                            b += c & 0xFF
                            covered += 1
                            break
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / covered), round(g / covered), round(b / covered),
                            round(255 * covered / (sub * sub))))
        pixels.append(row)
    return pixels


# --- the pictures -----------------------------------------------------------------------------

# The list shows the row pictures at half size, so their straight edges, outlines and rays lie
# on the even grid, two pixels wide, and they centre on x = 15: each stroke then becomes one
# crisp pixel when halved instead of two blurred ones.
CX = 15


def bulb(glass_colour, cy):
    glass = union(circle(CX, cy, 6.6), polygon([(10, cy + 3), (20, cy + 3), (18, cy + 8), (12, cy + 8)]))
    base_top = cy + 8
    outline = union(circle(CX, cy, 9), polygon([(8, cy + 3), (22, cy + 3), (20, base_top), (10, base_top)]),
                    rect(10, base_top, 20, base_top + 6), rect(12, base_top + 6, 18, base_top + 8))
    filament = union(segment(13, base_top, 13, cy + 1, 1.4), segment(17, base_top, 17, cy + 1, 1.4),
                     segment(13, cy + 1, 14, cy - 2, 1.4), segment(14, cy - 2, 15, cy + 0.5, 1.4),
                     segment(15, cy + 0.5, 16, cy - 2, 1.4), segment(16, cy - 2, 17, cy + 1, 1.4))
    return [
        (BLACK, outline),
        (glass_colour, glass),
        (WHITE if glass_colour != WHITE else SILVER, ellipse(CX - 3, cy - 3, 1.6, 2.0)),
        (GREY, filament),
        (GREY, rect(12, base_top, 18, base_top + 2)),
        (GREY, rect(12, base_top + 4, 18, base_top + 6)),
    ]


# The lit bulb's rays: straight up, to the sides and on the diagonals above.
BULB_CY = 15


def plain():
    return bulb(WHITE, BULB_CY)


def matches():
    spokes = union(rect(CX - 1, 0, CX + 1, 4), rect(0, BULB_CY - 1, 4, BULB_CY + 1),
                   rect(26, BULB_CY - 1, 30, BULB_CY + 1),
                   rays(CX, BULB_CY, 11.3, 15.0, [-45, -135], 2.0))
    return [(BLACK, spokes)] + bulb(YELLOW, BULB_CY)


def alert():
    cy = 15
    straight = union(rect(CX - 1, 0, CX + 1, 4), rect(CX - 1, 26, CX + 1, 30),
                     rect(0, cy - 1, 4, cy + 1), rect(26, cy - 1, 30, cy + 1))
    return [
        (RED, union(straight, rays(CX, cy, 11.3, 15.0, [45, 135, 225, 315], 2.2))),
        (BLACK, circle(CX, cy, 9)),
        (WHITE, circle(CX, cy, 7)),
        (RED, circle(CX, cy, 5)),
        (MAROON, lambda x, y: circle(CX, cy, 5)(x, y) and not circle(CX - 1, cy - 1, 4.2)(x, y)),
        (WHITE, ellipse(CX - 2, cy - 2, 1.4, 1.4)),
    ]


def binoculars():
    # Drawn in 32-unit space on the even grid, so the 16-pixel copy keeps every part.
    layers = []
    for x0 in (2, 18):
        x1 = x0 + 12
        layers += [
            (BLACK, Union(round_rect(x0, 12, x1, 30, 2.5), round_rect(x0 + 2, 4, x1 - 2, 13, 1.5))),
            (GREY, rect(x0 + 2, 14, x0 + 4, 24)),        # sheen down the barrel
            (SILVER, rect(x0 + 2, 16, x0 + 4, 20)),
            (GREY, rect(x0 + 4, 6, x0 + 6, 10)),         # sheen on the eyepiece
            (GREY, rect(x0 + 2, 26, x1 - 2, 28)),        # objective rim
        ]
    layers += [
        (BLACK, rect(12, 14, 20, 20)),                   # the bridge between the barrels
        (BLACK, round_rect(14, 6, 18, 14, 1)),           # focus wheel
        (GREY, rect(14, 8, 18, 9)),
        (GREY, rect(14, 11, 18, 12)),
    ]
    return layers


# The desktop's icon: the window icon's binoculars inside a light outline, so that they read on a
# dark panel as well as on a light one. The outline is every point within OUTLINE of the black.
OUTLINE = 1.5
OUTLINE_COLOUR = 0xF4F4F4


def desktop_binoculars():
    black = Union(*(shape for colour, shape in binoculars() if colour == BLACK))
    return [(OUTLINE_COLOUR, black.grown(OUTLINE))] + binoculars()


# The tray's icon: the desktop's binoculars, and while any search has items new since the user
# looked, a dot at the top right corner, parted from the binoculars by the same light outline.
NEW_DOT = Disc(25.5, 6.5, 5.5)
NEW_DOT_COLOUR = 0xE8401C


def tray_binoculars(fresh):
    layers = desktop_binoculars()
    if fresh:
        layers += [(OUTLINE_COLOUR, NEW_DOT.grown(OUTLINE)), (NEW_DOT_COLOUR, NEW_DOT)]
    return layers


def svg(layers):
    """The layers as an SVG picture of 32 x 32 units, later layers on top."""
    body = "".join('  <g fill="#%06X">%s</g>\n' % (c, shape.svg()) for c, shape in layers)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            + body + '</svg>\n')


def halved(pixels):
    """The picture at half its size, each pixel the mean of four, weighted by their opacity: what
    the list shows of a row picture at its own size."""
    out = []
    for py in range(0, len(pixels), 2):
        row = []
        for px in range(0, len(pixels[0]), 2):
            quad = [pixels[py + dy][px + dx] for dy in (0, 1) for dx in (0, 1)]
            alpha = sum(255 if c is not CLEAR else 0 for c in quad)
            if alpha == 0:
                row.append((0, 0, 0, 0))
                continue
            channels = [sum((c >> shift) & 0xFF for c in quad if c is not CLEAR) for shift in (16, 8, 0)]
            opaque = alpha // 255
            row.append(tuple(round(v / opaque) for v in channels) + (round(alpha / 4),))
        out.append(row)
    return out


# --- PNG ---------------------------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(pixels):
    """An 8-bit indexed PNG: index 0 is transparent, the rest are the colours used."""
    colours = sorted({c for row in pixels for c in row if c is not CLEAR})
    assert len(colours) <= 16 and all(c in PALETTE for c in colours)
    index = {c: i + 1 for i, c in enumerate(colours)}
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(0 if c is CLEAR else index[c] for c in row) for row in pixels)
    plte = b"\0\0\0" + b"".join(struct.pack(">I", c)[1:] for c in colours)

    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
            + png_chunk(b"PLTE", plte)
            + png_chunk(b"tRNS", b"\0")
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def png_rgba(pixels):
    """An 8-bit RGBA PNG."""
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


# --- the alert sound ---------------------------------------------------------------------------

RATE = 22050


def chime():
    """Two bell strikes a major third apart, falling, each with a soft octave partial."""
    length = 0.6
    strikes = [(0.0, 1318.51), (0.16, 1046.50)]   # E6 then C6
    samples = []
    for n in range(int(RATE * length)):
        t = n / RATE
        v = 0.0
        for start, freq in strikes:
            if t < start:
                continue
            u = t - start
            attack = min(u / 0.004, 1.0)
            v += attack * math.exp(-u * 6.5) * (math.sin(2 * math.pi * freq * u)
                                                 + 0.3 * math.sin(2 * math.pi * 2 * freq * u)
                                                 + 0.1 * math.sin(2 * math.pi * 3 * freq * u))
        # Fade out over the last 60 ms so the end does not click.
        fade = min((length - t) / 0.06, 1.0)
        samples.append(int(round(v * fade * 0.36 * 32767)))
    return struct.pack("<%dh" % len(samples), *samples)


def write_wav(path, frames):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


# The window icon at 16 and 32 pixels and, for a screen at twice the scale, at 32 and 64.
PICTURES = {"window/binoculars-%d.png" % size: (binoculars, size) for size in (16, 32, 64)}

# The row pictures: drawn at 32 pixels, the list's 16 pixels at a scale of 2, and halved for a
# scale of 1.
ROWS = {"rows/plain": plain, "rows/matches": matches, "rows/alert": alert}

# The desktop's application icon, at every size of its icon theme and as the scalable picture.
DESKTOP_SIZES = (16, 32, 48, 64, 128, 256)

# The tray's icon at the sizes that trays ask for, and as the scalable picture.
TRAY_SIZES = (16, 22, 24, 32, 48)
TRAY_NAMES = {False: "tray/tray", True: "tray/tray-new"}


def write(out, name, data):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, os.pardir, "artwork")
    for name, (draw, size) in PICTURES.items():
        write(out, name, png(render(draw(), size)))
    for name, draw in ROWS.items():
        pixels = render(draw(), 32)
        write(out, name + "-32.png", png(pixels))
        write(out, name + "-16.png", png_rgba(halved(pixels)))
    write(out, "icons/binoculars.svg", svg(desktop_binoculars()).encode())
    for size in DESKTOP_SIZES:
        # Small sizes take more samples a pixel, so that the outline's fraction of a pixel shows.
        sub = max(4, 128 // size)
        write(out, "icons/binoculars-%d.png" % size,
              png_rgba(render_smooth(desktop_binoculars(), size, sub)))
    for fresh, name in TRAY_NAMES.items():
        write(out, name + ".svg", svg(tray_binoculars(fresh)).encode())
        for size in TRAY_SIZES:
            # Sizes off the design's grid (22, 24) need finer samples to keep its edges.
            write(out, "%s-%d.png" % (name, size),
                  png_rgba(render_smooth(tray_binoculars(fresh), size, max(8, 128 // size))))
    write_wav(os.path.join(out, "SOUND.WAV"), chime())


if __name__ == "__main__":
    main()
