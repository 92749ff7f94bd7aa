#!/usr/bin/env python3
"""Writes the repository's own "default" skin into skins/default/: its
images (PNG, drawn here pixel by pixel), their description files and the
font categories of global.txt. The text files use Windows line ends, as
skin files do. Run it from anywhere; it needs only the standard library."""

import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "skins", "default")


def write_png(path, width, height, rgba):
    """rgba: rows from the top, each a list of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in rgba:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_text(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def background():
    # A 64 x 64 tile: a warm grey with faint diagonal brushing.
    size = 64
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            v = 196 + ((x + 2 * y) % 16 < 2) * 6 - ((3 * x + y) % 23 == 0) * 5
            row.append((v, v - 4, v - 12, 255))
        rows.append(row)
    write_png(os.path.join(OUT, "background.png"), size, size, rows)
    write_text(os.path.join(OUT, "background.txt"), ["; the panel background, repeated", "tiled true"])


def lines():
    # The panel-group frame: a W x H block of four rounded corners, the
    # horizontal strip below it and the vertical piece right of it, all
    # with a line T pixels thick and line ends of o pixels.
    W = H = 21
    T, o, R = 2, 4, 8
    hw, hh = W // 2, H // 2
    ink = (64, 64, 72, 255)
    clear = (0, 0, 0, 0)
    width, height = W + T, H + T
    img = [[clear] * width for _ in range(height)]

    def corner_ink(cx, cy):
        # (cx, cy): position in a top-left corner of hw x hh.
        if cx >= R and cy < T:
            return True
        if cy >= R and cx < T:
            return True
        if cx < R and cy < R:
            d = ((cx + 0.5 - R) ** 2 + (cy + 0.5 - R) ** 2) ** 0.5
            return R - T <= d <= R
        return False

    for cy in range(hh):
        for cx in range(hw):
            if not corner_ink(cx, cy):
                continue
            img[cy][cx] = ink                                  # top-left
            img[cy][hw + 1 + (hw - 1 - cx)] = ink              # top-right
            img[hh + 1 + (hh - 1 - cy)][cx] = ink              # bottom-left
            img[hh + 1 + (hh - 1 - cy)][hw + 1 + (hw - 1 - cx)] = ink  # bottom-right
    for y in range(H, H + T):
        for x in range(W):
            img[y][x] = ink
    for x in range(W, W + T):
        for y in range(o, H - o):
            img[y][x] = ink
    write_png(os.path.join(OUT, "lines.png"), width, height, img)
    write_text(os.path.join(OUT, "lines.txt"),
               ["; panel group frame", "frame_size %d %d" % (W, H), "line_end_length %d" % o])


# ---------------------------------------------------------------------------
# Control images: frames stacked from the top, each pixel sampled 4 x 4 so
# that edges are smooth; what no sample covers stays transparent.

SAMPLES = [(i + 0.5) / 4 for i in range(4)]


def render(width, height, shade):
    """shade(x, y) -> (r, g, b) or None at a sub-pixel position; one frame."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            acc = [0.0, 0.0, 0.0]
            n = 0
            for sy in SAMPLES:
                for sx in SAMPLES:
                    c = shade(x + sx, y + sy)
                    if c is None:
                        continue
                    n += 1
                    for k in range(3):
                        acc[k] += c[k]
            if n == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(v / n)) for v in acc) + (int(round(255 * n / 16.0)),))
        rows.append(row)
    return rows


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(3))


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = ((px - ax) * vx + (py - ay) * vy) / float(vx * vx + vy * vy)
    t = max(0.0, min(1.0, t))
    dx, dy = px - (ax + t * vx), py - (ay + t * vy)
    return (dx * dx + dy * dy) ** 0.5


def knob_frame(size, angle, body_light, body_dark, pointer, ring=None):
    """A round knob seen from above, lit from the top left, with a pointer
    line at `angle` (radians, 0 = up, clockwise)."""
    import math
    c = size / 2.0
    radius = c - 1.0
    sa, ca = math.sin(angle), math.cos(angle)
    inner, outer = radius * 0.3, radius * 0.85
    width = max(1.0, size / 16.0)

    def shade(x, y):
        dx, dy = x - c, y - c
        d = (dx * dx + dy * dy) ** 0.5
        if d > radius:
            return None
        if ring is not None and d > radius - max(1.5, size / 14.0):
            return ring
        if segment_distance(x, y, c + sa * inner, c - ca * inner, c + sa * outer, c - ca * outer) <= width:
            return pointer
        return mix(body_light, body_dark, 0.5 + (dx + dy) / (4.0 * radius))

    return render(size, size, shade)


def write_strip(name, frames, description):
    height = sum(len(f) for f in frames)
    width = len(frames[0][0])
    rows = [row for frame in frames for row in frame]
    assert len(rows) == height
    write_png(os.path.join(OUT, name + ".png"), width, height, rows)
    write_text(os.path.join(OUT, name + ".txt"), description)


def knobs():
    import math
    sweep = math.radians(135)
    for name, size, count in (("knob_med", 32, 32), ("knob_sm", 20, 32)):
        frames = [knob_frame(size, -sweep + 2 * sweep * i / (count - 1), (150, 150, 158), (44, 44, 52),
                             (240, 240, 240), ring=(20, 20, 24)) for i in range(count)]
        write_strip(name, frames, ["; a knob turned by a vertical drag, %d frames" % count, "type knob",
                                   "frame_size %d %d" % (size, size), "mouse_response vertical"])
    # The rotary switch's frames go once round the circle, clockwise from
    # the first, which points right (where a list entry's angles start).
    count = 32
    frames = [knob_frame(32, math.pi / 2 + 2 * math.pi * i / count, (196, 180, 150), (96, 80, 60), (40, 24, 16),
                         ring=(60, 44, 30)) for i in range(count)]
    write_strip("switch_rotary", frames, ["; a rotary switch, one full turn over its frames", "type knob",
                                          "frame_size 32 32", "mouse_response vertical"])


def sliders():
    # The track is the frame; the handle lies in the image beside it (to the
    # right of a horizontal track, below a vertical one).
    groove, edge = (40, 40, 46), (120, 120, 128)
    cap_light, cap_dark, cap_line = (236, 236, 240), (150, 150, 160), (30, 30, 36)

    def track(w, h, vertical):
        def shade(x, y):
            along, across, span = (y, x, w) if vertical else (x, y, h)
            mid = span / 2.0
            if abs(across - mid) <= 2.0 and 3 <= along <= (h if vertical else w) - 3:
                return groove if abs(across - mid) <= 1.0 else edge
            return None
        return render(w, h, shade)

    def cap(w, h, vertical):
        def shade(x, y):
            if x < 0.5 or y < 0.5 or x > w - 0.5 or y > h - 0.5:
                return None
            along = y / h if vertical else x / w
            if abs(along - 0.5) * (h if vertical else w) <= 0.75:
                return cap_line
            return mix(cap_light, cap_dark, (x / w + y / h) / 2.0)
        return render(w, h, shade)

    # Vertical: a 20 x 80 track with a 20 x 10 handle below it.
    t, k = track(20, 80, True), cap(20, 10, True)
    write_strip("vslider_med", [t, k], ["; a vertical slider: track 20 x 80, handle below it",
                                        "type slider", "frame_size 20 80", "orientation vertical",
                                        "handle_rect 0 80 20 90", "handle_range 0 70"])
    # Horizontal: an 80 x 20 track with a 10 x 20 handle right of it.
    t, k = track(80, 20, False), cap(10, 20, False)
    rows = [t[y] + k[y] for y in range(20)]
    write_png(os.path.join(OUT, "hslider_med.png"), 90, 20, rows)
    write_text(os.path.join(OUT, "hslider_med.txt"),
               ["; a horizontal slider: track 80 x 20, handle right of it", "type slider",
                "frame_size 80 20", "orientation horizontal", "handle_rect 80 0 90 20", "handle_range 0 70"])


def round_lamp(size, light, dark, rim):
    c = size / 2.0
    r = c - 0.5

    def shade(x, y):
        dx, dy = x - c, y - c
        d = (dx * dx + dy * dy) ** 0.5
        if d > r:
            return None
        if d > r - 1.2:
            return rim
        # A highlight towards the top left.
        hx, hy = dx + r * 0.3, dy + r * 0.3
        return mix(light, dark, ((hx * hx + hy * hy) ** 0.5) / (1.4 * r))

    return render(size, size, shade)


def square_button(size, pressed):
    face_up, face_down = (210, 210, 216), (150, 150, 158)
    hi, lo = (250, 250, 252), (70, 70, 78)

    def shade(x, y):
        if x < 0.5 or y < 0.5 or x > size - 0.5 or y > size - 0.5:
            return None
        top_left = x < 2 or y < 2
        bottom_right = x > size - 2 or y > size - 2
        if top_left and not bottom_right:
            return lo if pressed else hi
        if bottom_right:
            return hi if pressed else lo
        face = face_down if pressed else face_up
        # A lamp in the middle that lights while pressed.
        c = size / 2.0
        if ((x - c) ** 2 + (y - c) ** 2) ** 0.5 < size * 0.18:
            return (255, 190, 40) if pressed else (110, 90, 60)
        return face

    return render(size, size, shade)


def buttons():
    for name, size in (("button", 24), ("button_sm", 14)):
        write_strip(name, [square_button(size, False), square_button(size, True)],
                    ["; a push button: released, pressed", "type animated", "frame_size %d %d" % (size, size),
                     "mouse_response click"])
    write_strip("led", [round_lamp(12, (90, 30, 26), (40, 10, 8), (30, 30, 30)),
                        round_lamp(12, (255, 170, 150), (230, 30, 20), (30, 30, 30))],
                ["; an indicator lamp: off, on", "type animated", "frame_size 12 12"])

    def arrow(pointing_left, pressed):
        size = 12
        fill = (60, 60, 70) if not pressed else (200, 120, 20)

        def shade(x, y):
            u = (size - x) if pointing_left else x
            # A triangle from the flat side (u = 2) to the tip (u = 10).
            if u < 2 or u > 10:
                return None
            half = (10 - u) * 0.5
            return fill if abs(y - size / 2.0) <= half else None

        return render(size, size, shade)

    for name, left in (("arrow_left", True), ("arrow_right", False)):
        write_strip(name, [arrow(left, False), arrow(left, True)],
                    ["; a step arrow: released, pressed", "type animated", "frame_size 12 12",
                     "mouse_response click"])


def bar_graph():
    # Lit frame above the unlit one; ten segments of six rows (five lit and a
    # gap), from green at the bottom to red at the top.
    w, h, segments = 10, 60, 10

    def frame(lit):
        def shade(x, y):
            if x < 1 or x > w - 1:
                return None
            row = int(y)
            if row % 6 == 0:
                return None
            level = (h - row) / float(h)
            c = mix((40, 220, 40), (240, 220, 30), level * 1.6) if level < 0.7 else mix((240, 220, 30), (240, 40, 30), (level - 0.7) / 0.3)
            return c if lit else tuple(int(v * 0.25) for v in c)
        return render(w, h, shade)

    write_strip("bar_graph1", [frame(True), frame(False)],
                ["; a level meter: the lit frame above the unlit one", "type bargraph",
                 "frame_size %d %d" % (w, h), "segment_count %d" % (segments - 1), "segment 1 6"])


def global_txt():
    def cat(name, *settings):
        return ["FONT_CATEGORY %s" % name] + ["  " + s for s in settings] + [""]

    lines = ["; Font categories of the default skin. Colours are COLORREF values:",
             "; #BBGGRR, blue in the high byte.", ""]
    lines += cat("control_label", "font-family Arial", "font-size 12", "font-color #000000")
    lines += cat("module_title", "font-family Arial", "font-size 12", "font-color #000000",
                 "font-weight bold")
    lines += cat("plug", "font-family Arial", "font-size 11", "font-color #000000")
    lines += cat("control_edit", "font-family Arial", "font-size 12", "font-color #000000")
    lines += cat("switch_label", "font-family Arial", "font-size 11", "font-color #000000")
    lines += cat("selector_text", "font-family Arial", "font-size 11", "font-color #000000")
    lines += cat("panel_group", "font-family Arial", "font-size 12", "font-color #483828",
                 "font-weight bold")
    lines += cat("tty", "font-family 'Courier New' monospace", "font-size 12", "font-color #00FF00",
                 "background-color #000000")
    lines += cat("sdk", "font-family Arial", "font-size 12", "font-color #000000")
    lines += cat("normal", "font-family Arial", "font-size 12", "font-color #000000")
    lines += cat('"heading 1"', "font-family Arial", "font-size 20", "font-color #000000",
                 "font-weight bold")
    lines += cat('"heading 2"', "font-family Arial", "font-size 16", "font-color #000000",
                 "font-weight bold")
    lines += cat('"heading 3"', "font-family Arial", "font-size 14", "font-color #000000",
                 "font-weight bold")
    lines += cat('"user 1"', "font-family Arial", "font-size 12", "font-color #800000",
                 "text-align center")
    lines += cat('"user 2"', "font-family 'Times New Roman' serif", "font-size 14",
                 "font-color #000080", "font-style italic")
    lines += cat('"user 3"', "font-family Arial", "font-size 12", "font-color #FFFFFF",
                 "background-color #604020")
    write_text(os.path.join(OUT, "global.txt"), lines)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    background()
    lines()
    knobs()
    sliders()
    buttons()
    bar_graph()
    global_txt()
