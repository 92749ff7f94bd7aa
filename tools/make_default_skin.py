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
    global_txt()
