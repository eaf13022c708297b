#!/usr/bin/python3
"""Draws the updater's icon: a palm island on the sea with an update arrow.

Writes PlovikUpdate.ico (one 32x32 image, 24 bits per pixel, every pixel
opaque) and icon.png (the same picture scaled up eight times for review)
next to this script. The drawing is plain geometry evaluated on a 4x4 grid
of samples per pixel, with no library beyond Python's own, so running the
script again gives the same bytes.

    /usr/bin/python3 updater/package/make_icon.py
"""

import os
import struct
import zlib

SIZE = 32
SAMPLES = 4  # per pixel and axis
PNG_SCALE = 8

SKY = (150, 214, 247)
SEA = (24, 96, 196)
WAVE = (110, 170, 235)
SAND = (240, 214, 140)
GRASS = (56, 168, 62)
GRASS_DARK = (30, 120, 44)
TRUNK = (128, 82, 38)
TRUNK_DARK = (92, 56, 24)
FROND = (24, 140, 48)
FROND_LIGHT = (88, 196, 80)
COCONUT = (96, 58, 26)
ARROW = (255, 222, 40)
BADGE = (20, 50, 120)
BADGE_RIM = (255, 255, 255)


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def below(level):
    return lambda x, y: y >= level


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def bezier(p0, p1, p2, steps=24):
    """Points along a quadratic curve."""
    points = []
    for i in range(steps + 1):
        t = i / steps
        u = 1.0 - t
        points.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                       u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return points


def stroke(points, width_from, width_to):
    """A thick polyline whose half-width narrows linearly along its length."""
    segments = list(zip(points, points[1:]))
    count = len(segments)

    def inside(x, y):
        for i, ((ax, ay), (bx, by)) in enumerate(segments):
            dx, dy = bx - ax, by - ay
            length2 = dx * dx + dy * dy
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
            px, py = ax + t * dx - x, ay + t * dy - y
            along = (i + t) / count
            half = (width_from + (width_to - width_from) * along) / 2
            if px * px + py * py <= half * half:
                return True
        return False

    return inside


def triangle(a, b, c):
    def edge(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        e1, e2, e3 = edge(a, b, x, y), edge(b, c, x, y), edge(c, a, x, y)
        return (e1 >= 0 and e2 >= 0 and e3 >= 0) or (e1 <= 0 and e2 <= 0 and e3 <= 0)

    return inside


def ring_arc(cx, cy, r_in, r_out, gap_from, gap_to):
    """A ring, less the wedge swept clockwise on screen from the direction
    gap_from to the direction gap_to (vectors from the centre, y pointing
    down, less than half a turn apart)."""

    def cross(u, v):
        return u[0] * v[1] - u[1] * v[0]

    def inside(x, y):
        dx, dy = x - cx, y - cy
        d2 = dx * dx + dy * dy
        if not r_in * r_in <= d2 <= r_out * r_out:
            return False
        # On screen (y down) a positive cross product turns clockwise.
        in_gap = cross(gap_from, (dx, dy)) >= 0 and cross((dx, dy), gap_to) >= 0
        return not in_gap

    return inside


def scene():
    """Layers from back to front: (shape, colour)."""
    layers = [
        (rect(0, 0, SIZE, SIZE), SKY),
        (below(19.5), SEA),
        (stroke([(2, 27), (5, 26), (8, 27)], 1.2, 1.2), WAVE),
        (stroke([(19, 29), (22, 28), (25, 29)], 1.2, 1.2), WAVE),
        (stroke([(24, 24), (27, 23), (30, 24)], 1.2, 1.2), WAVE),
        (both(ellipse(12.5, 22.5, 11.5, 4.8), lambda x, y: y <= 23.2), SAND),
        (ellipse(12.0, 21.6, 9.0, 3.4), GRASS),
        (both(ellipse(12.0, 21.6, 9.0, 3.4), lambda x, y: x >= 15 and y >= 21.5), GRASS_DARK),
    ]
    trunk = bezier((10.0, 21.5), (9.0, 14.0), (13.0, 8.5))
    layers.append((stroke(trunk, 3.0, 2.0), TRUNK_DARK))
    layers.append((stroke([(px - 0.5, py) for px, py in trunk], 1.6, 1.0), TRUNK))
    crown = (13.0, 8.0)
    fronds = [
        ((13.0, 8.0), (7.0, 3.5), (2.5, 9.5)),
        ((13.0, 8.0), (8.0, 7.0), (5.5, 14.0)),
        ((13.0, 8.0), (18.0, 3.0), (22.0, 8.5)),
        ((13.0, 8.0), (17.5, 6.5), (19.0, 13.5)),
        ((13.0, 8.0), (11.0, 2.0), (7.5, 2.5)),
    ]
    for p0, p1, p2 in fronds:
        layers.append((stroke(bezier(p0, p1, p2), 3.4, 0.8), FROND))
    for p0, p1, p2 in fronds:
        layers.append((stroke(bezier(p0, p1, p2)[2:-4], 0.9, 0.5), FROND_LIGHT))
    layers.append((ellipse(crown[0] - 1.2, crown[1] + 1.4, 1.3, 1.3), COCONUT))
    layers.append((ellipse(crown[0] + 1.2, crown[1] + 1.6, 1.3, 1.3), COCONUT))

    # The update badge: a navy disc in a white rim carrying a yellow
    # circular arrow.
    bx, by, br = 24.5, 24.5, 7.3
    layers.append((ellipse(bx, by, br, br), BADGE_RIM))
    layers.append((ellipse(bx, by, br - 1.2, br - 1.2), BADGE))
    # The arc leaves a gap at the top right and runs clockwise round to the
    # top, where its head points on into the gap.
    layers.append((ring_arc(bx, by, 2.0, 4.0, (0.0, -1.0), (1.0, 0.1)), ARROW))
    layers.append((triangle((bx - 0.3, by - 6.0), (bx + 3.0, by - 3.0), (bx - 0.3, by)), ARROW))
    return layers


def render():
    layers = scene()
    pixels = []
    n = SAMPLES * SAMPLES
    for row in range(SIZE):
        line = []
        for col in range(SIZE):
            total = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = col + (sx + 0.5) / SAMPLES
                    y = row + (sy + 0.5) / SAMPLES
                    colour = (0, 0, 0)
                    for shape, c in layers:
                        if shape(x, y):
                            colour = c
                    for k in range(3):
                        total[k] += colour[k]
            line.append(tuple((t + n // 2) // n for t in total))
        pixels.append(line)
    return pixels


def ico_bytes(pixels):
    """An .ico file holding one 32x32 24-bit image with an all-zero mask."""
    colour = bytearray()
    for line in reversed(pixels):  # bottom row first
        for r, g, b in line:
            colour += bytes((b, g, r))
    mask = bytes(SIZE * SIZE // 8)  # 4-byte rows of 32 bits
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 24, 0, len(colour), 0, 0, 0, 0)
    image = header + bytes(colour) + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(image), 6 + 16)
    return directory + entry + image


def png_bytes(pixels, scale):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = bytearray()
    for line in pixels:
        wide = bytearray()
        for r, g, b in line:
            wide += bytes((r, g, b)) * scale
        for _ in range(scale):
            raw += b"\x00" + wide
    width = SIZE * scale
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, width, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pixels = render()
    with open(os.path.join(here, "PlovikUpdate.ico"), "wb") as f:
        f.write(ico_bytes(pixels))
    with open(os.path.join(here, "icon.png"), "wb") as f:
        f.write(png_bytes(pixels, PNG_SCALE))


if __name__ == "__main__":
    main()
