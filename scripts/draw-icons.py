#!/usr/bin/env python3
"""Draws the interface's icons into the web root (web/html/images and the two
drive-cage icons beside the pages). Plain Python: PNG through zlib, GIF through
a small LZW coder. The images are committed; run this only to redraw them.

    scripts/draw-icons.py [WEB_ROOT]
"""
import math
import os
import struct
import sys
import zlib

# Interface words of the drive and array icons, with their body colours.
INTERFACES = {
    "sas": (58, 110, 180),
    "sasssd": (58, 110, 180),
    "sata": (60, 140, 90),
    "satassd": (60, 140, 90),
    "scsi": (110, 110, 120),
}


class Canvas:
    def __init__(self, size):
        self.w = self.h = size
        self.px = [[None] * size for _ in range(size)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    # Shapes take coordinates in a 0..1 box, scaled to the icon.
    def rect(self, x0, y0, x1, y1, c):
        s = self.w
        for y in range(int(round(y0 * s)), max(int(round(y1 * s)), int(round(y0 * s)) + 1)):
            for x in range(int(round(x0 * s)), max(int(round(x1 * s)), int(round(x0 * s)) + 1)):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        s = self.w
        t = max(1, s // 30) / s
        self.rect(x0, y0, x1, y0 + t, c)
        self.rect(x0, y1 - t, x1, y1, c)
        self.rect(x0, y0, x0 + t, y1, c)
        self.rect(x1 - t, y0, x1, y1, c)

    def disc(self, cx, cy, r, c):
        s = self.w
        for y in range(self.h):
            for x in range(self.w):
                if math.hypot((x + 0.5) / s - cx, (y + 0.5) / s - cy) <= r:
                    self.set(x, y, c)

    def ellipse(self, cx, cy, rx, ry, c):
        s = self.w
        for y in range(self.h):
            for x in range(self.w):
                dx = ((x + 0.5) / s - cx) / rx
                dy = ((y + 0.5) / s - cy) / ry
                if dx * dx + dy * dy <= 1:
                    self.set(x, y, c)

    def line(self, x0, y0, x1, y1, c, width=0.08):
        s = self.w
        for y in range(self.h):
            for x in range(self.w):
                px, py = (x + 0.5) / s, (y + 0.5) / s
                dx, dy = x1 - x0, y1 - y0
                t = max(0, min(1, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy or 1)))
                if math.hypot(px - (x0 + t * dx), py - (y0 + t * dy)) <= width / 2:
                    self.set(x, y, c)


def shade(c, f):
    return tuple(max(0, min(255, int(v * f))) for v in c)


WHITE = (255, 255, 255)
DARK = (40, 44, 52)
AMBER = (230, 160, 20)
RED = (200, 40, 40)
BLUE = (40, 100, 200)
GREEN = (40, 150, 70)
GREY = (150, 150, 158)


# ---- devices -----------------------------------------------------------------

def drive(cv, colour, role, ssd, rebuild, erase, frame):
    body = colour if role != "udrive" else GREY
    cv.rect(0.12, 0.25, 0.88, 0.75, shade(body, 0.6))
    cv.rect(0.15, 0.28, 0.85, 0.72, body)
    cv.rect(0.2, 0.58, 0.8, 0.64, shade(body, 0.7))
    led = GREEN
    if rebuild or erase:
        led = AMBER if frame == 0 else shade(AMBER, 0.5)
    cv.rect(0.72, 0.36, 0.8, 0.44, led)
    if ssd:  # a flash mark
        cv.line(0.42, 0.32, 0.34, 0.46, WHITE, 0.06)
        cv.line(0.34, 0.46, 0.46, 0.46, WHITE, 0.06)
        cv.line(0.46, 0.46, 0.38, 0.56, WHITE, 0.06)
    if role in ("spare", "aspare"):  # a plus for spares
        c = AMBER if role == "aspare" and frame == 0 else WHITE
        cv.rect(0.5, 0.36, 0.62, 0.42, c)
        cv.rect(0.53, 0.32, 0.59, 0.46, c)
    if rebuild:
        cv.rect(0.15, 0.78, 0.15 + 0.7 * (0.4 if frame == 0 else 0.7), 0.84, AMBER)
    if erase:
        cv.line(0.2, 0.8, 0.8, 0.8, RED if frame == 0 else shade(RED, 0.6), 0.08)


def array_icon(cv, colour, ssd):
    for i, off in enumerate((0.0, 0.12, 0.24)):
        c = shade(colour, 0.75 + 0.12 * i)
        cv.rect(0.1 + off * 0.5, 0.18 + off, 0.78 + off * 0.5, 0.42 + off, shade(c, 0.6))
        cv.rect(0.12 + off * 0.5, 0.2 + off, 0.76 + off * 0.5, 0.4 + off, c)
    if ssd:
        cv.line(0.6, 0.5, 0.52, 0.64, WHITE, 0.06)
        cv.line(0.52, 0.64, 0.64, 0.64, WHITE, 0.06)
        cv.line(0.64, 0.64, 0.56, 0.74, WHITE, 0.06)


def controller(cv, variant):
    board = (50, 120, 70)
    if "other" in variant:
        board = (120, 124, 132)
    if "fibre" in variant:
        board = (60, 90, 150)
    if "initiator" in variant:
        board = (110, 80, 150)
    if "embed" in variant:
        board = (70, 110, 110)
    cv.rect(0.08, 0.22, 0.92, 0.7, shade(board, 0.6))
    cv.rect(0.1, 0.24, 0.9, 0.68, board)
    cv.rect(0.2, 0.34, 0.42, 0.56, DARK)
    cv.rect(0.5, 0.34, 0.62, 0.46, DARK)
    cv.rect(0.68, 0.34, 0.8, 0.46, DARK)
    for i in range(6):  # edge connector
        cv.rect(0.16 + i * 0.12, 0.7, 0.22 + i * 0.12, 0.8, AMBER)
    if "stndby" in variant:
        cv.rect(0.1, 0.24, 0.9, 0.68, shade(board, 0.8))
        cv.rect(0.3, 0.4, 0.7, 0.5, WHITE)
    if "lockup" in variant:
        cv.line(0.15, 0.2, 0.85, 0.8, RED, 0.1)
        cv.line(0.85, 0.2, 0.15, 0.8, RED, 0.1)


def logical_drive(cv, state, frame):
    body = (90, 100, 170)
    cv.rect(0.22, 0.26, 0.78, 0.74, body)
    cv.ellipse(0.5, 0.74, 0.28, 0.1, shade(body, 0.8))
    cv.ellipse(0.5, 0.26, 0.28, 0.1, shade(body, 1.3))
    if state:
        c = {"rbld": AMBER, "expand": BLUE, "erase": RED}[state]
        filled = 0.35 if frame == 0 else 0.65
        cv.rect(0.22, 0.86, 0.22 + 0.56 * filled, 0.92, c)


def root(cv):
    cv.rect(0.18, 0.1, 0.82, 0.9, shade(GREY, 0.7))
    cv.rect(0.2, 0.12, 0.8, 0.88, (200, 204, 210))
    for i in range(4):
        cv.rect(0.26, 0.2 + i * 0.16, 0.74, 0.3 + i * 0.16, shade(GREY, 0.9))
        cv.rect(0.64, 0.23 + i * 0.16, 0.7, 0.27 + i * 0.16, GREEN)


def host(cv):
    """The server the tree starts from: a monitor on its stand."""
    cv.rect(0.1, 0.14, 0.9, 0.7, shade(GREY, 0.5))
    cv.rect(0.14, 0.18, 0.86, 0.66, (70, 120, 190))
    cv.rect(0.18, 0.22, 0.6, 0.3, (150, 190, 235))
    cv.rect(0.44, 0.7, 0.56, 0.8, shade(GREY, 0.6))
    cv.rect(0.28, 0.8, 0.72, 0.86, shade(GREY, 0.6))


def disk_extent(cv):
    """A partition of a logical drive: a slice of a disc."""
    cv.disc(0.5, 0.5, 0.4, (200, 204, 214))
    s = cv.w
    for y in range(cv.h):
        for x in range(cv.w):
            px, py = (x + 0.5) / s - 0.5, (y + 0.5) / s - 0.5
            if math.hypot(px, py) <= 0.4 and px >= 0 and py <= 0:
                cv.set(x, y, (90, 100, 170))
    cv.disc(0.5, 0.5, 0.06, DARK)


def sep(cv):
    """An enclosure's processor: a chip with its pins."""
    cv.rect(0.26, 0.26, 0.74, 0.74, DARK)
    cv.rect(0.34, 0.34, 0.66, 0.66, (70, 76, 88))
    for i in range(4):
        p = 0.3 + i * 0.12
        cv.rect(p, 0.14, p + 0.06, 0.26, GREY)
        cv.rect(p, 0.74, p + 0.06, 0.86, GREY)
        cv.rect(0.14, p, 0.26, p + 0.06, GREY)
        cv.rect(0.74, p, 0.86, p + 0.06, GREY)


def enclosure(cv, bays):
    cv.rect(0.06, 0.25, 0.94, 0.75, shade(GREY, 0.6))
    cv.rect(0.08, 0.27, 0.92, 0.73, (190, 194, 200))
    n = bays
    for i in range(n):
        x0 = 0.11 + i * (0.78 / n)
        cv.rect(x0, 0.32, x0 + 0.78 / n - 0.02, 0.68, shade(GREY, 0.85))


def tape(cv):
    cv.rect(0.1, 0.28, 0.9, 0.72, shade(GREY, 0.5))
    cv.rect(0.12, 0.3, 0.88, 0.7, (170, 150, 120))
    cv.disc(0.34, 0.5, 0.12, DARK)
    cv.disc(0.66, 0.5, 0.12, DARK)
    cv.rect(0.34, 0.6, 0.66, 0.62, DARK)


def remote_volume(cv):
    logical_drive(cv, None, 0)
    cv.line(0.6, 0.6, 0.9, 0.9, BLUE, 0.1)


# ---- status and overlays -------------------------------------------------------

def status(cv, kind):
    if kind == "critical":
        cv.disc(0.5, 0.5, 0.48, RED)
        cv.line(0.3, 0.3, 0.7, 0.7, WHITE, 0.14)
        cv.line(0.7, 0.3, 0.3, 0.7, WHITE, 0.14)
    elif kind == "degraded":
        for y in range(cv.h):  # a triangle
            fy = (y + 0.5) / cv.h
            half = 0.5 * (fy - 0.04) / 0.92
            if 0.04 <= fy <= 0.96:
                cv.rect(0.5 - half, fy, 0.5 + half, fy + 1 / cv.h, AMBER)
        cv.rect(0.45, 0.35, 0.55, 0.7, DARK)
        cv.rect(0.45, 0.78, 0.55, 0.88, DARK)
    elif kind == "infostat":
        cv.disc(0.5, 0.5, 0.48, BLUE)
        cv.rect(0.44, 0.42, 0.56, 0.8, WHITE)
        cv.rect(0.44, 0.2, 0.56, 0.32, WHITE)


def overlay(cv, kind, frame=0):
    if kind == "boot":
        cv.disc(0.5, 0.5, 0.48, GREEN)
        cv.line(0.5, 0.78, 0.5, 0.26, WHITE, 0.16)
        cv.line(0.5, 0.22, 0.28, 0.46, WHITE, 0.14)
        cv.line(0.5, 0.22, 0.72, 0.46, WHITE, 0.14)
    elif kind == "lock":
        cv.rect(0.2, 0.45, 0.8, 0.92, AMBER)
        cv.frame(0.3, 0.12, 0.7, 0.5, DARK)
        cv.rect(0.46, 0.58, 0.54, 0.78, DARK)
    elif kind == "queued":
        cv.disc(0.5, 0.5, 0.48, DARK)
        cv.disc(0.5, 0.5, 0.4, WHITE)
        cv.line(0.5, 0.5, 0.5, 0.22, DARK, 0.1)
        cv.line(0.5, 0.5, 0.72, 0.5, DARK, 0.1)
    elif kind == "pause":
        cv.disc(0.5, 0.5, 0.48, GREY)
        cv.rect(0.32, 0.28, 0.44, 0.72, WHITE)
        cv.rect(0.56, 0.28, 0.68, 0.72, WHITE)
    elif kind == "transient":
        cv.disc(0.5, 0.5, 0.48, BLUE)
        cv.line(0.25, 0.5, 0.75, 0.5, WHITE, 0.14)
        cv.line(0.55, 0.3, 0.75, 0.5, WHITE, 0.14)
        cv.line(0.55, 0.7, 0.75, 0.5, WHITE, 0.14)
    elif kind == "interim":
        cv.disc(0.5, 0.5, 0.48, AMBER if frame == 0 else shade(AMBER, 0.6))
        cv.rect(0.44, 0.2, 0.56, 0.6, DARK)
        cv.rect(0.44, 0.7, 0.56, 0.82, DARK)


# ---- encoders ------------------------------------------------------------------

def png_bytes(cv):
    raw = bytearray()
    for row in cv.px:
        raw.append(0)
        for c in row:
            raw.extend((0, 0, 0, 0) if c is None else (c[0], c[1], c[2], 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", cv.w, cv.h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {(i,): i for i in range(clear)}
    size, next_code = min_size + 1, end + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    run = ()
    for i in indices:
        candidate = run + (i,)
        if candidate in table:
            run = candidate
            continue
        emit(table[run])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {(k,): k for k in range(clear)}
            size, next_code = min_size + 1, end + 1
        run = (i,)
    if run:
        emit(table[run])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif_bytes(frames, delay=50):
    colours = []
    for cv in frames:
        for row in cv.px:
            for c in row:
                if c is not None and c not in colours:
                    colours.append(c)
    colours = colours[:255]
    palette = [(0, 0, 0)] + colours  # index 0 is transparent
    bits = max(1, (len(palette) - 1).bit_length())
    palette += [(0, 0, 0)] * ((1 << bits) - len(palette))

    def index(c):
        if c is None:
            return 0
        if c in colours:
            return colours.index(c) + 1
        return min(range(1, len(colours) + 1), key=lambda k: sum((a - b) ** 2 for a, b in zip(colours[k - 1], c)))

    w = frames[0].w
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", w, w, 0x80 | (bits - 1), 0, 0))
    for c in palette:
        out.extend(c)
    if len(frames) > 1:
        out.extend(b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00")
    for cv in frames:
        out.extend(b"\x21\xf9\x04\x09" + struct.pack("<H", delay) + b"\x00\x00")
        out.extend(b"\x2c" + struct.pack("<HHHHB", 0, 0, w, w, 0))
        min_size = max(2, bits)
        data = lzw([index(c) for row in cv.px for c in row], min_size)
        out.append(min_size)
        for i in range(0, len(data), 255):
            block = data[i:i + 255]
            out.append(len(block))
            out.extend(block)
        out.append(0)
    out.append(0x3B)
    return bytes(out)


# ---- the icon set --------------------------------------------------------------

def icons():
    """(relative path, draw(canvas, frame)) for every icon the presenters name."""
    items = []

    def add(path, draw, frames=1):
        items.append((path, draw, frames))

    for word, colour in INTERFACES.items():
        ssd = word.endswith("ssd")
        for size in (20, 60):
            add(f"images/array{word}{size}.png", lambda cv, f, c=colour, s=ssd: array_icon(cv, c, s))
        for role in ("drive", "udrive", "spare", "aspare"):
            for rebuild in (False, True):
                for erase in (False, True):
                    animated = role == "aspare" or rebuild or erase
                    stem = word + role + ("rbld" if rebuild else "") + ("erase" if erase else "")
                    for size in (20, 60):
                        add(f"images/{stem}{size}.{'gif' if animated else 'png'}",
                            lambda cv, f, c=colour, r=role, s=ssd, rb=rebuild, er=erase: drive(cv, c, r, s, rb, er, f),
                            2 if animated else 1)
    for variant in ("ctrl", "ctrlfibre", "ctrlfibrestndby", "ctrlinitiator", "ctrllockup", "ctrlother", "ctrlstndby",
                    "embed", "embedlockup"):
        for size in (20, 60):
            add(f"images/{variant}{size}.png", lambda cv, f, v=variant: controller(cv, v))
    add("images/ctrllargelockup300.png", lambda cv, f: controller(cv, "ctrllockup"))
    add("images/embedlargelockup300.png", lambda cv, f: controller(cv, "embedlockup"))
    for size in (20, 60):
        add(f"images/logdrive{size}.png", lambda cv, f: logical_drive(cv, None, f))
        for state in ("rbld", "expand", "erase"):
            add(f"images/logdrive{state}{size}.gif", lambda cv, f, s=state: logical_drive(cv, s, f), 2)
        add(f"images/kelpiedevice{size}.png", lambda cv, f: root(cv))
        add(f"images/storenclosure{size}.png", lambda cv, f: enclosure(cv, 6))
        add(f"images/drivecage{size}.png", lambda cv, f: enclosure(cv, 4))
        add(f"images/tapedrive{size}.png", lambda cv, f: tape(cv))
        add(f"images/host{size}.png", lambda cv, f: host(cv))
        add(f"images/diskextent{size}.png", lambda cv, f: disk_extent(cv))
        add(f"images/sep{size}.png", lambda cv, f: sep(cv))
    add("images/remvol20.png", lambda cv, f: remote_volume(cv))
    add("drvcagegSm.png", lambda cv, f: enclosure(cv, 4))
    add("drvcagegLg.png", lambda cv, f: enclosure(cv, 4))
    for size in (12, 36):
        for kind in ("critical", "degraded", "infostat"):
            add(f"images/{kind}{size}.png", lambda cv, f, k=kind: status(cv, k))
        for kind in ("boot", "lock", "queued", "pause", "transient"):
            add(f"images/{kind}{size}.png", lambda cv, f, k=kind: overlay(cv, k))
        add(f"images/interim{size}.gif", lambda cv, f: overlay(cv, "interim", f), 2)
    add("images/spacer12.gif", lambda cv, f: None)
    return items


SIZES = {"Sm": 20, "Lg": 60}


def size_of(path):
    name = os.path.splitext(os.path.basename(path))[0]
    for suffix, size in SIZES.items():
        if name.endswith(suffix):
            return size
    digits = ""
    for ch in reversed(name):
        if not ch.isdigit():
            break
        digits = ch + digits
    return int(digits)


def main():
    root_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "web", "html")
    for path, draw, frames in icons():
        size = size_of(path)
        canvases = []
        for f in range(frames):
            cv = Canvas(size)
            draw(cv, f)
            canvases.append(cv)
        target = os.path.join(root_dir, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(png_bytes(canvases[0]) if path.endswith(".png") else gif_bytes(canvases))


if __name__ == "__main__":
    main()
