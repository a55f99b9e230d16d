#!/usr/bin/python3
"""Draws the eleven instrument backdrops that the placement panes show behind their labels.

    /usr/bin/python3 scripts/generate_backdrops.py [--out-dir DIR] [--contact-sheet PATH]

Writes assets/backdrops/*.png and a contact sheet of all of them (docs/backdrops.png by default).
Every picture is drawn here from lines, shapes and text: nothing is loaded but a font. Each one is
drawn at four times its size and scaled down, which gives smooth edges. The output is the same
bytes on every run (for a given Pillow, zlib and font files): nothing random, no time stamps.

Text uses DejaVu from Debian's fonts-dejavu-core when it is installed; without it the script still
runs, with Pillow's built-in font (scaled, so coarser).
"""

import argparse
import math
import os
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFont

SS = 4  # supersampling factor: draw at 4x, scale down with a Lanczos filter

RESAMPLE = getattr(Image, "Resampling", Image)
BASIC_LAYOUT = ImageFont.Layout.BASIC if hasattr(ImageFont, "Layout") else ImageFont.LAYOUT_BASIC

# Glass-cockpit palette.
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREEN = (40, 230, 70, 255)
CYAN = (40, 210, 255, 255)
AMBER = (255, 165, 0, 255)
MAGENTA = (255, 70, 255, 255)
YELLOW = (255, 235, 0, 255)
RED = (255, 48, 48, 255)
GREY = (150, 156, 164, 255)
DIM = (96, 102, 110, 255)
TAPE = (62, 66, 74, 255)
SKY = (30, 112, 214, 255)
GROUND = (128, 80, 38, 255)

# Hardware (bezels, cases, keys).
CASE = (52, 56, 62, 255)
CASE_EDGE = (96, 101, 108, 255)
KEY = (28, 30, 34, 255)
KEY_EDGE = (84, 88, 96, 255)
SCREEN = (4, 6, 8, 255)

FONT_DIRS = ("/usr/share/fonts/truetype/dejavu",)
FONT_FILES = {
    ("sans", False): "DejaVuSans.ttf",
    ("sans", True): "DejaVuSans-Bold.ttf",
    ("mono", False): "DejaVuSansMono.ttf",
    ("mono", True): "DejaVuSansMono-Bold.ttf",
}


class Fonts:
    """TrueType fonts by family, weight and pixel size; None where only the bitmap font exists."""

    def __init__(self, dirs=FONT_DIRS):
        self.dirs = dirs
        self.cache = {}
        self.warned = False

    def path(self, family, bold):
        name = FONT_FILES[(family, bold)]
        for d in self.dirs:
            p = os.path.join(d, name)
            if os.path.isfile(p):
                return p
        return None

    def get(self, family, bold, px):
        key = (family, bold, px)
        if key not in self.cache:
            p = self.path(family, bold)
            font = None
            if p is not None:
                font = ImageFont.truetype(p, px, layout_engine=BASIC_LAYOUT)
            else:
                if not self.warned:
                    print("generate_backdrops: DejaVu fonts not found (Debian package fonts-dejavu-core); "
                          "using Pillow's built-in font", file=sys.stderr)
                    self.warned = True
                try:
                    font = ImageFont.load_default(size=px)  # Pillow 10.1 and later
                except TypeError:
                    font = None
                if not isinstance(font, ImageFont.FreeTypeFont):
                    font = None
            self.cache[key] = font
        return self.cache[key]


FONTS = Fonts()


def pol(cx, cy, r, deg):
    """Point at radius r and angle deg, counted clockwise from 12 o'clock."""
    a = math.radians(deg)
    return (cx + r * math.sin(a), cy - r * math.cos(a))


def rot(x, y, cx, cy, deg):
    """Point (x, y) turned clockwise by deg around (cx, cy)."""
    a = math.radians(deg)
    dx, dy = x - cx, y - cy
    return (cx + dx * math.cos(a) - dy * math.sin(a), cy + dx * math.sin(a) + dy * math.cos(a))


def compass_of(dx, dy):
    """Direction of a screen vector as degrees clockwise from up."""
    return math.degrees(math.atan2(dx, -dy))


BITMAP_SUBSTITUTES = {"\u2190": "<", "\u2192": ">", "\u2191": "^", "\u2193": "v", "\u25b6": ">", "\u2212": "-"}


def text_mask(s, font, px, anchor):
    """Coverage mask of a text and the position of its anchor point inside the mask."""
    if font is not None:
        l, t, r, b = font.getbbox(s, anchor=anchor)
        m = Image.new("L", (r - l + 4, b - t + 4), 0)
        ImageDraw.Draw(m).text((2 - l, 2 - t), s, font=font, fill=255, anchor=anchor)
        return m, 2 - l, 2 - t
    # Pillow's bitmap font (about 11 pixels high, Latin-1 only), scaled to the wanted size.
    s = "".join(ch if ord(ch) < 256 else BITMAP_SUBSTITUTES.get(ch, "?") for ch in s)
    base = ImageFont.load_default()
    l, t, r, b = base.getbbox(s)
    small = Image.new("L", (max(1, r + 1), max(1, b + 1)), 0)
    ImageDraw.Draw(small).text((0, 0), s, font=base, fill=255)
    k = px / 11.0
    m = small.resize((max(1, round(small.width * k)), max(1, round(small.height * k))), RESAMPLE.BICUBIC)
    ax = {"l": 0, "m": m.width / 2, "r": m.width}[anchor[0]]
    ay = {"a": 0, "t": 0, "m": m.height / 2, "s": m.height, "b": m.height, "d": m.height}[anchor[1]]
    return m, ax, ay


class Canvas:
    """A picture drawn at SS times its size; coordinates are given in final pixels."""

    def __init__(self, w, h, bg=(0, 0, 0, 0), mode="RGBA", ss=SS):
        self.w, self.h, self.ss, self.mode = w, h, ss, mode
        self.img = Image.new(mode, (w * ss, h * ss), bg)
        self.draw = ImageDraw.Draw(self.img)

    def _p(self, pts):
        s = self.ss
        return [(x * s, y * s) for x, y in pts]

    def _b(self, box):
        s = self.ss
        x0, y0, x1, y1 = box
        return [round(x0 * s), round(y0 * s), round(x1 * s) - 1, round(y1 * s) - 1]

    def _w(self, width):
        return max(1, round(width * self.ss))

    def rect(self, box, fill=None, outline=None, width=1, radius=0):
        if radius > 0:
            self.draw.rounded_rectangle(self._b(box), radius=radius * self.ss, fill=fill, outline=outline,
                                        width=self._w(width))
        else:
            self.draw.rectangle(self._b(box), fill=fill, outline=outline, width=self._w(width))

    def line(self, pts, fill, width=1, caps=False):
        self.draw.line(self._p(pts), fill=fill, width=self._w(width), joint="curve")
        if caps:
            for x, y in (pts[0], pts[-1]):
                self.circle(x, y, width / 2, fill=fill)

    def poly(self, pts, fill=None, outline=None, width=1):
        pts = list(pts)
        if fill is not None:
            self.draw.polygon(self._p(pts), fill=fill)
        if outline is not None:
            self.line(pts + [pts[0], pts[1]], outline, width)

    def circle(self, cx, cy, r, fill=None, outline=None, width=1):
        """Disc of radius r; an outline is centred on the radius."""
        if outline is not None:
            r += width / 2
        self.draw.ellipse(self._b((cx - r, cy - r, cx + r, cy + r)), fill=fill, outline=outline,
                          width=self._w(width))

    def arc(self, cx, cy, r, a0, a1, fill, width=1):
        """Arc centred on radius r from compass angle a0 clockwise to a1."""
        R = r + width / 2
        self.draw.arc(self._b((cx - R, cy - R, cx + R, cy + R)), a0 - 90, a1 - 90, fill=fill,
                      width=self._w(width))

    def dashed_circle(self, cx, cy, r, fill, width=1, dash=5, gap=5):
        a = 0.0
        while a < 360:
            self.arc(cx, cy, r, a, a + dash, fill, width)
            a += dash + gap

    def text(self, xy, s, size, fill, anchor="mm", family="sans", bold=False, angle=0.0):
        px = max(1, round(size * self.ss))
        font = FONTS.get(family, bold, px)
        x, y = xy[0] * self.ss, xy[1] * self.ss
        if font is not None and angle == 0:
            self.draw.text((x, y), s, font=font, fill=fill, anchor=anchor)
            return
        m, ax, ay = text_mask(s, font, px, anchor)
        if angle:
            half = math.ceil(max(math.hypot(cx_, cy_) for cx_ in (ax, m.width - ax)
                                 for cy_ in (ay, m.height - ay))) + 2
            sq = Image.new("L", (2 * half, 2 * half), 0)
            sq.paste(m, (round(half - ax), round(half - ay)))
            m = sq.rotate(-angle, resample=RESAMPLE.BICUBIC)
            ax = ay = half
        colour = Image.new(self.mode, m.size, fill)
        self.img.paste(colour, (round(x - ax), round(y - ay)), m)

    def layer(self):
        return Canvas(self.w, self.h, ss=self.ss)

    def mask(self):
        return Canvas(self.w, self.h, bg=0, mode="L", ss=self.ss)

    def paste_layer(self, layer, mask=None):
        src = layer.img
        if mask is not None:
            src = src.copy()
            src.putalpha(ImageChops.multiply(src.getchannel("A"), mask.img))
        self.img.alpha_composite(src)

    def translucent_rect(self, box, fill, radius=0):
        x0, y0, x1, y1 = box
        s = self.ss
        tile = Image.new("RGBA", (round((x1 - x0) * s), round((y1 - y0) * s)), (0, 0, 0, 0))
        d = ImageDraw.Draw(tile)
        if radius:
            d.rounded_rectangle([0, 0, tile.width - 1, tile.height - 1], radius=radius * s, fill=fill)
        else:
            d.rectangle([0, 0, tile.width - 1, tile.height - 1], fill=fill)
        self.img.alpha_composite(tile, (round(x0 * s), round(y0 * s)))

    def result(self):
        return self.img.resize((self.w, self.h), RESAMPLE.LANCZOS)


# ---------------------------------------------------------------------------------------------
# Shared parts


def key(c, box, label="", size=9.0, fill=WHITE, radius=3.0, face=KEY, family="sans"):
    """A hardware push button with a one- or two-line legend."""
    x0, y0, x1, y1 = box
    c.rect(box, fill=face, outline=KEY_EDGE, width=1, radius=radius)
    if label:
        lines = label.split("\n")
        step = size * 1.15
        y = (y0 + y1) / 2 - step * (len(lines) - 1) / 2
        for ln in lines:
            c.text(((x0 + x1) / 2, y), ln, size, fill, bold=True, family=family)
            y += step


def screw(c, x, y, r=6.0, slot=30):
    c.circle(x, y, r, fill=(70, 74, 80, 255), outline=(30, 32, 36, 255), width=1)
    c.line([pol(x, y, r * 0.75, slot), pol(x, y, r * 0.75, slot + 180)], (28, 30, 34, 255), 1.5)


def knob(c, x, y, r, mark_deg=-40, face=(30, 32, 36, 255), notches=24):
    c.circle(x, y, r, fill=face, outline=(110, 115, 122, 255), width=1.5)
    for i in range(notches):
        a = i * 360 / notches
        c.line([pol(x, y, r - 1, a), pol(x, y, r - 4, a)], (70, 74, 80, 255), 1)
    c.circle(x, y, r * 0.62, fill=(44, 47, 52, 255))
    c.line([pol(x, y, r * 0.15, mark_deg), pol(x, y, r * 0.58, mark_deg)], WHITE, 2, caps=True)


def aircraft_symbol(c, cx, cy, span=98, inner=44, drop=14, bar=4.5):
    """The fixed yellow aircraft reference of an attitude display, black rimmed."""
    for sx in (-1, 1):
        pts = [(cx + sx * span, cy - bar), (cx + sx * inner, cy - bar), (cx + sx * inner, cy + drop),
               (cx + sx * (inner + 2 * bar), cy + drop), (cx + sx * (inner + 2 * bar), cy + bar),
               (cx + sx * span, cy + bar)]
        c.poly(pts, fill=YELLOW, outline=BLACK, width=1.5)
    c.rect((cx - 5, cy - 5, cx + 5, cy + 5), fill=BLACK, outline=YELLOW, width=2.5)


def attitude_layer(c, cx, cy, pitch, bank, ppd, halves, steps, label_size, label_gap):
    """Sky and ground turned by the bank angle, with horizon and pitch ladder.

    halves maps ladder steps (multiples of 2.5 degrees) to half widths; labelled every 10 degrees.
    """
    world = -bank
    lay = c.layer()
    lay.rect((0, 0, c.w, c.h), fill=SKY)
    hy = cy + pitch * ppd
    far = 3 * max(c.w, c.h)
    lay.poly([rot(x, y, cx, cy, world) for x, y in
              ((cx - far, hy), (cx + far, hy), (cx + far, hy + far), (cx - far, hy + far))], fill=GROUND)
    lay.line([rot(cx - far, hy, cx, cy, world), rot(cx + far, hy, cx, cy, world)], WHITE, 2)
    for k in range(-steps, steps + 1):
        if k == 0:
            continue
        deg = k * 2.5
        y = hy - deg * ppd
        half = halves[0] if k % 4 == 0 else halves[1] if k % 2 == 0 else halves[2]
        lay.line([rot(cx - half, y, cx, cy, world), rot(cx + half, y, cx, cy, world)], WHITE, 2)
        if k % 4 == 0:
            for sx in (-1, 1):
                tx, ty = rot(cx + sx * (half + label_gap), y, cx, cy, world)
                lay.text((tx, ty), str(abs(int(deg))), label_size, WHITE, bold=True, angle=world)
    return lay


def bank_scale(c, cx, cy, r, bank, colour=WHITE):
    for a, ln in ((-45, 7), (-30, 14), (-20, 8), (-10, 8), (10, 8), (20, 8), (30, 14), (45, 7)):
        c.line([pol(cx, cy, r, a), pol(cx, cy, r + ln, a)], colour, 2)
    c.arc(cx, cy, r, -30, 30, colour, 2)
    # fixed zero index
    c.poly([pol(cx, cy, r + 1, 0), pol(cx, cy, r + 13, -4), pol(cx, cy, r + 13, 4)], fill=YELLOW)
    # roll pointer and sideslip index, turning with the sky
    w = -bank
    c.poly([pol(cx, cy, r - 2, w), pol(cx, cy, r - 14, w - 4.5), pol(cx, cy, r - 14, w + 4.5)], fill=YELLOW)
    c.poly([pol(cx, cy, r - 16, w - 4.5), pol(cx, cy, r - 16, w + 4.5),
            pol(cx, cy, r - 21, w + 5.2), pol(cx, cy, r - 21, w - 5.2)], fill=YELLOW)


def star(c, x, y, r, fill):
    pts = []
    for i in range(8):
        pts.append(pol(x, y, r if i % 2 == 0 else r * 0.3, i * 45))
    c.poly(pts, fill=fill)


def arrow_head(c, tip, deg, size, fill):
    c.poly([tip, pol(tip[0], tip[1], size, deg + 180 - 25), pol(tip[0], tip[1], size, deg + 180 + 25)], fill=fill)


# ---------------------------------------------------------------------------------------------
# PFD


def draw_pfd():
    c = Canvas(512, 512, bg=BLACK)
    cx, cy = 256, 236
    pitch, bank = 3.0, 8.0

    # flight mode annunciator
    for x in (130, 226, 322, 410):
        c.line([(x, 6), (x, 62)], DIM, 2)
    c.text((82, 17), "MACH", 15, GREEN, bold=True)
    c.text((178, 17), "ALT CRZ", 15, GREEN, bold=True)
    c.rect((139, 6, 217, 28), outline=WHITE, width=1.5)
    c.text((274, 17), "NAV", 15, GREEN, bold=True)
    c.text((274, 36), "APP NAV", 13, CYAN, bold=True)
    c.text((366, 17), "CAT 3", 14, WHITE, bold=True)
    c.text((366, 36), "DUAL", 14, WHITE, bold=True)
    c.text((457, 17), "AP1", 14, WHITE, bold=True)
    c.text((457, 35), "1 FD 2", 14, WHITE, bold=True)
    c.text((457, 53), "A/THR", 14, WHITE, bold=True)

    # attitude sphere, cut to a window with straight sides and round top and bottom
    sphere = attitude_layer(c, cx, cy, pitch, bank, ppd=5.2, halves=(34, 18, 9), steps=8,
                            label_size=13, label_gap=15)
    m = c.mask()
    m.circle(cx, cy, 148, fill=255)
    m.rect((0, 0, cx - 112, 512), fill=0)
    m.rect((cx + 112, 0, 512, 512), fill=0)
    c.paste_layer(sphere, m)
    bank_scale(c, cx, cy, 152, bank)
    aircraft_symbol(c, cx, cy)

    top, bot = 84, 388
    # speed tape
    spd, kpp = 250, 2.6
    c.rect((34, top, 104, bot), fill=TAPE)
    for v in range(spd - 60, spd + 61, 10):
        y = cy - (v - spd) * kpp
        if top + 2 < y < bot - 2:
            c.line([(95, y), (104, y)], WHITE, 2)
            if v % 20 == 0 and top + 10 < y < bot - 10:
                c.text((89, y), str(v), 16, WHITE, anchor="rm", family="mono", bold=True)
    y300 = cy - 50 * kpp
    y = top
    toggle = True
    while y < y300:  # maximum speed: red and black barber pole
        c.rect((104, y, 111, min(y + 6, y300)), fill=RED if toggle else BLACK)
        toggle = not toggle
        y += 6
    c.rect((104, cy + 36 * kpp, 108, bot), fill=AMBER)
    ytgt = cy - 12 * kpp
    c.poly([(104, ytgt), (115, ytgt - 7), (115, ytgt + 7)], fill=MAGENTA)
    c.line([(112, cy), (112, cy - 34)], YELLOW, 2)
    arrow_head(c, (112, cy - 38), 0, 9, YELLOW)
    c.line([(84, cy), (124, cy)], YELLOW, 3.5)
    c.poly([(102, cy), (114, cy - 7), (114, cy + 7)], fill=YELLOW)
    c.text((69, 408), ".78", 18, GREEN, family="mono", bold=True)

    # altitude tape
    alt, fpp = 35000, 0.1
    c.rect((400, top, 454, bot), fill=TAPE)
    for a in range(alt - 1500, alt + 1501, 100):
        y = cy - (a - alt) * fpp
        if top + 2 < y < bot - 2:
            c.line([(400, y), (400 + (9 if a % 500 == 0 else 5), y)], WHITE, 2)
            if a % 500 == 0 and abs(y - cy) > 24 and top + 10 < y < bot - 10:
                c.text((413, y), "%03d" % (a // 100), 16, WHITE, anchor="lm", family="mono", bold=True)
    c.rect((402, cy - 17, 468, cy + 17), fill=BLACK, outline=YELLOW, width=2)
    c.text((407, cy + 1), "350", 20, GREEN, anchor="lm", family="mono", bold=True)
    c.text((445, cy + 1), "00", 13, GREEN, anchor="lm", family="mono", bold=True)
    c.text((427, 73), "36000", 15, CYAN, family="mono", bold=True)
    c.rect((406, 396, 448, 420), outline=YELLOW, width=1.5)
    c.text((427, 408), "STD", 15, CYAN, bold=True)

    # vertical speed
    c.poly([(472, 118), (490, 118), (506, 150), (506, 322), (490, 354), (472, 354)], fill=TAPE)
    for dy, lab in ((0, None), (24, None), (48, "1"), (68, None), (88, "2"), (110, "6")):
        for sgn in ((1,) if dy == 0 else (1, -1)):
            y = cy - sgn * dy
            c.line([(472, y), (481 if lab or dy == 0 else 477, y)], YELLOW if dy == 0 else WHITE, 2)
            if lab:
                c.text((489, y), lab, 13, WHITE, bold=True)
    c.line([(512, cy), (476, cy - 33)], GREEN, 3)

    # heading scale
    hdg, hpp = 352, 5.0
    c.rect((148, 404, 364, 442), fill=TAPE)
    for d in range(hdg - 25, hdg + 26):
        x = cx + (d - hdg) * hpp
        if d % 5 or not 150 < x < 362:
            continue
        c.line([(x, 404), (x, 404 + (10 if d % 10 == 0 else 6))], WHITE, 2)
        if d % 10 == 0 and 158 < x < 354:
            c.text((x, 428), str((d % 360) // 10), 15, WHITE, family="mono", bold=True)
    sel = 5
    xs = cx + (((sel - hdg + 540) % 360) - 180) * hpp
    c.poly([(xs, 404), (xs - 6, 395), (xs + 6, 395)], fill=CYAN)
    c.line([(cx, 394), (cx, 416)], YELLOW, 3.5)
    c.text((cx, 466), "ILS 109.50", 14, MAGENTA, bold=True)
    c.text((cx, 488), "CRS 348\u00b0", 14, MAGENTA, bold=True)
    return c.result()


# ---------------------------------------------------------------------------------------------
# ND


def clip_to_circle(p_in, p_out, cx, cy, r):
    """Point where the segment from p_in (inside) toward p_out meets the circle."""
    dx, dy = p_out[0] - p_in[0], p_out[1] - p_in[1]
    fx, fy = p_in[0] - cx, p_in[1] - cy
    a = dx * dx + dy * dy
    b = 2 * (fx * dx + fy * dy)
    cc = fx * fx + fy * fy - r * r
    t = (-b + math.sqrt(b * b - 4 * a * cc)) / (2 * a)
    return (p_in[0] + t * dx, p_in[1] + t * dy)


def draw_nd():
    c = Canvas(512, 512, bg=BLACK)
    cx, cy, R = 256, 272, 186
    hdg, trk = 40, 44

    c.dashed_circle(cx, cy, R / 2, GREY, 1.5, dash=4, gap=4)
    c.text(pol(cx, cy, R / 2 + 14, -128), "20", 13, CYAN, bold=True)

    # flight plan
    wp1 = pol(cx, cy, 84, trk - hdg)
    wp2 = (wp1[0] + 50 * math.sin(math.radians(55)), wp1[1] - 50 * math.cos(math.radians(55)))
    behind = clip_to_circle((cx, cy), pol(cx, cy, 400, trk - hdg + 180), cx, cy, R - 4)
    ahead = clip_to_circle(wp2, (wp2[0] + 300 * math.sin(math.radians(78)),
                                 wp2[1] - 300 * math.cos(math.radians(78))), cx, cy, R - 4)
    c.line([behind, (cx, cy), wp1, wp2, ahead], MAGENTA, 3)
    star(c, wp1[0], wp1[1], 9, WHITE)
    c.text((wp1[0] + 12, wp1[1] + 2), "KOSMA", 15, WHITE, anchor="lm", bold=True)
    star(c, wp2[0], wp2[1], 9, MAGENTA)
    c.text((wp2[0] - 12, wp2[1] - 4), "ELNAV", 15, MAGENTA, anchor="rm", bold=True)
    # a VOR beside the route
    vx, vy = 170, 196
    c.circle(vx, vy, 7, outline=CYAN, width=2)
    c.circle(vx, vy, 1.8, fill=CYAN)
    c.text((vx - 10, vy - 14), "VRM", 13, CYAN, anchor="rm", bold=True)

    # compass rose
    c.circle(cx, cy, R, outline=WHITE, width=2)
    for b in range(0, 360, 5):
        a = b - hdg
        c.line([pol(cx, cy, R, a), pol(cx, cy, R - (12 if b % 10 == 0 else 6), a)], WHITE, 2)
    names = {0: "N", 90: "E", 180: "S", 270: "W"}
    for b in range(0, 360, 30):
        a = b - hdg
        label = names.get(b, str(b // 10))
        c.text(pol(cx, cy, R - 28, a), label, 20 if b in names else 17, WHITE, bold=True, angle=a)
    # selected heading, track, lubber line
    hsel = 60
    a = hsel - hdg
    c.poly([pol(cx, cy, R + 2, a), pol(cx, cy, R + 14, a - 3.5), pol(cx, cy, R + 14, a + 3.5)], fill=CYAN)
    t = trk - hdg
    tx, ty = pol(cx, cy, R - 8, t)
    c.poly([pol(tx, ty, 7, t), pol(tx, ty, 4, t + 90), pol(tx, ty, 7, t + 180), pol(tx, ty, 4, t - 90)],
           outline=GREEN, width=2)
    c.line([(cx, cy - R - 16), (cx, cy - R + 14)], YELLOW, 4)

    # own aircraft
    c.line([(cx, cy - 16), (cx, cy + 26)], YELLOW, 4)
    c.line([(cx - 24, cy), (cx + 24, cy)], YELLOW, 4)
    c.line([(cx - 9, cy + 23), (cx + 9, cy + 23)], YELLOW, 4)

    # data fields
    c.text((10, 21), "GS", 14, WHITE, anchor="lm", bold=True)
    c.text((36, 21), "452", 17, GREEN, anchor="lm", family="mono", bold=True)
    c.text((82, 21), "TAS", 14, WHITE, anchor="lm", bold=True)
    c.text((116, 21), "458", 17, GREEN, anchor="lm", family="mono", bold=True)
    c.text((10, 44), "265\u00b0/32", 15, GREEN, anchor="lm", family="mono", bold=True)
    wx, wy = 24, 72
    c.line([pol(wx, wy, 13, 265 - hdg), pol(wx, wy, -13, 265 - hdg)], GREEN, 2.5)
    arrow_head(c, pol(wx, wy, -14, 265 - hdg), 265 - hdg + 180, 8, GREEN)
    c.text((cx, 21), "TRK 044\u00b0", 15, GREEN, bold=True)
    c.text((390, 21), "KOSMA", 16, WHITE, anchor="lm", bold=True)
    c.text((502, 21), "046\u00b0", 16, GREEN, anchor="rm", family="mono", bold=True)
    c.text((470, 44), "38", 16, GREEN, anchor="rm", family="mono", bold=True)
    c.text((502, 44), "NM", 14, CYAN, anchor="rm", bold=True)
    c.text((502, 67), "10:42", 16, WHITE, anchor="rm", family="mono", bold=True)
    c.text((10, 476), "VOR1", 15, WHITE, anchor="lm", bold=True)
    c.text((10, 497), "VRM", 15, WHITE, anchor="lm", bold=True)
    c.text((502, 476), "ADF2", 15, WHITE, anchor="rm", bold=True)
    c.text((502, 497), "375", 15, WHITE, anchor="rm", family="mono", bold=True)
    return c.result()


# ---------------------------------------------------------------------------------------------
# EWD


def n1_dial(c, cx, cy, r, n1, readout, target):
    a0, a1, vmax = -140.0, 70.0, 110.0

    def ang(v):
        return a0 + (a1 - a0) * v / vmax

    c.arc(cx, cy, r, a0, ang(100), WHITE, 2.5)
    c.arc(cx, cy, r, ang(100), a1, RED, 4)
    for v in (0, 50, 60, 70, 80, 90, 100):
        c.line([pol(cx, cy, r, ang(v)), pol(cx, cy, r - 8, ang(v))], WHITE, 2)
    c.text(pol(cx, cy, r - 18, ang(50)), "5", 13, WHITE, bold=True)
    c.text(pol(cx, cy, r - 19, ang(100)), "10", 13, WHITE, bold=True)
    c.line([pol(cx, cy, r + 1, ang(96)), pol(cx, cy, r + 9, ang(96))], AMBER, 3)
    c.circle(*pol(cx, cy, r + 6, ang(target)), 3.5, outline=CYAN, width=2)
    c.line([pol(cx, cy, r * 0.18, ang(n1)), pol(cx, cy, r + 5, ang(n1))], GREEN, 4, caps=True)
    c.rect((cx + 4, cy + 8, cx + r + 6, cy + 36), outline=DIM, width=1.5)
    c.text((cx + r + 1, cy + 22), readout, 20, GREEN, anchor="rm", family="mono", bold=True)


def egt_dial(c, cx, cy, r, egt):
    a0, a1, vmax = -110.0, 70.0, 1000.0

    def ang(v):
        return a0 + (a1 - a0) * v / vmax

    c.arc(cx, cy, r, a0, ang(950), WHITE, 2.5)
    c.arc(cx, cy, r, ang(950), a1, RED, 4)
    c.line([pol(cx, cy, r + 1, ang(850)), pol(cx, cy, r + 9, ang(850))], AMBER, 3)
    for v in (0, 500, 1000):
        c.line([pol(cx, cy, r, ang(v)), pol(cx, cy, r - 6, ang(v))], WHITE, 2)
    c.line([(cx, cy), pol(cx, cy, r + 4, ang(egt))], GREEN, 4, caps=True)
    c.rect((cx - 24, cy + 6, cx + 24, cy + 30), fill=BLACK, outline=DIM, width=1.5)
    c.text((cx, cy + 18), str(egt), 18, GREEN, family="mono", bold=True)


def draw_ewd():
    c = Canvas(512, 512, bg=BLACK)
    left, right, mid = 108, 282, 195
    n1_dial(c, left, 100, 64, 84.2, "84.2", 89.4)
    n1_dial(c, right, 100, 64, 84.6, "84.6", 89.4)
    c.text((mid, 92), "N1", 16, WHITE, bold=True)
    c.text((mid, 112), "%", 14, CYAN, bold=True)
    egt_dial(c, left, 220, 42, 612)
    egt_dial(c, right, 220, 42, 618)
    c.text((mid, 212), "EGT", 16, WHITE, bold=True)
    c.text((mid, 232), "\u00b0C", 14, CYAN, bold=True)
    for y, name, unit, lv, rv in ((288, "N2", "%", "92.1", "92.4"), (324, "FF", "KG/H", "2420", "2460")):
        c.text((left, y + 2), lv, 19, GREEN, family="mono", bold=True)
        c.text((right, y + 2), rv, 19, GREEN, family="mono", bold=True)
        c.text((mid, y - 6), name, 15, WHITE, bold=True)
        c.text((mid, y + 11), unit, 12, CYAN, bold=True)
        c.line([(left + 36, y), (mid - 22, y)], DIM, 1.5)
        c.line([(mid + 22, y), (right - 36, y)], DIM, 1.5)

    # thrust limit, fuel on board, slats and flaps
    c.text((392, 24), "CLB", 16, CYAN, anchor="lm", bold=True)
    c.text((480, 24), "89.4", 18, GREEN, anchor="rm", family="mono", bold=True)
    c.text((484, 25), "%", 14, CYAN, anchor="lm", bold=True)
    c.text((382, 176), "FOB :", 15, WHITE, anchor="lm", bold=True)
    c.text((474, 176), "8640", 18, GREEN, anchor="rm", family="mono", bold=True)
    c.text((478, 177), "KG", 13, CYAN, anchor="lm", bold=True)
    fx, fy = 440, 238
    c.poly([(fx - 16, fy - 4), (fx + 18, fy - 4), (fx + 16, fy + 4), (fx - 14, fy + 4)], fill=GREY)
    c.text((fx - 40, fy - 10), "S", 14, WHITE, bold=True)
    c.text((fx + 42, fy - 10), "F", 14, WHITE, bold=True)
    for i in range(1, 4):
        c.circle(fx - 16 - 11 * i, fy + 4 + 7 * i, 1.8, fill=WHITE)
        c.circle(fx + 18 + 11 * i, fy + 4 + 7 * i, 1.8, fill=WHITE)
    c.poly([(fx - 22, fy + 4), (fx - 36, fy + 13), (fx - 30, fy + 17)], fill=GREEN)
    c.poly([(fx + 22, fy + 4), (fx + 36, fy + 13), (fx + 30, fy + 17)], fill=GREEN)
    c.text((fx, fy + 32), "1+F", 15, GREEN, bold=True)

    # memo and warning area
    c.line([(6, 352), (506, 352)], WHITE, 2)
    c.line([(318, 360), (318, 504)], DIM, 2)
    lines = (("SEAT BELTS", GREEN), ("NO SMOKING", GREEN), ("IGNITION", GREEN),
             ("ENG 2 BLEED FAULT", AMBER), ("  -PACK 2....OFF", CYAN))
    for i, (s, col) in enumerate(lines):
        c.text((14, 378 + i * 26), s, 16, col, anchor="lm", bold=True)
    for i, (s, col) in enumerate((("LDG INHIBIT", GREEN), ("APU AVAIL", GREEN), ("STS", WHITE))):
        c.text((330, 378 + i * 26), s, 16, col, anchor="lm", bold=True)
    return c.result()


# ---------------------------------------------------------------------------------------------
# SD (hydraulic page)


def pump(c, x, y, on=True, colour=GREEN):
    c.rect((x - 17, y - 17, x + 17, y + 17), fill=BLACK, outline=colour, width=2.5)
    if on:
        c.line([(x, y - 15), (x, y + 15)], colour, 3)
    else:
        c.line([(x - 11, y), (x + 11, y)], AMBER, 3)


def valve(c, x, y, colour=GREEN):
    c.circle(x, y, 13, fill=BLACK, outline=colour, width=2.5)
    c.line([(x, y - 13), (x, y + 13)], colour, 3)


def draw_sd():
    c = Canvas(512, 512, bg=BLACK)
    c.text((22, 26), "HYD", 22, WHITE, anchor="lm", bold=True)
    c.line([(22, 40), (76, 40)], WHITE, 2)
    cols = ((106, "GREEN"), (256, "BLUE"), (406, "YELLOW"))
    for x, name in cols:
        c.text((x, 72), name, 17, WHITE, bold=True)
        c.text((x, 98), "3000", 20, GREEN, family="mono", bold=True)
        c.poly([(x, 114), (x - 9, 130), (x + 9, 130)], outline=GREEN, width=2)
        c.line([(x, 130), (x, 380)], GREEN, 3)

    # power transfer unit, hopping over the blue line
    y = 170
    c.line([(106, y), (246, y)], GREEN, 3)
    c.arc(256, y, 10, -90, 90, GREEN, 3)
    c.line([(266, y), (406, y)], GREEN, 3)
    c.poly([(172, y - 9), (172, y + 9), (188, y)], fill=GREEN)
    c.poly([(204, y - 9), (204, y + 9), (188, y)], fill=GREEN)
    c.text((188, y - 22), "PTU", 15, WHITE, bold=True)

    # engine and electric pumps
    pump(c, 106, 236)
    c.text((62, 236), "1", 20, WHITE, bold=True)
    c.rect((50, 222, 74, 250), outline=DIM, width=1.5)
    pump(c, 406, 236)
    c.text((450, 236), "2", 20, WHITE, bold=True)
    c.rect((438, 222, 462, 250), outline=DIM, width=1.5)
    pump(c, 256, 236)
    c.text((282, 236), "ELEC", 14, WHITE, anchor="lm", bold=True)
    # yellow electric pump (off) and the blue ram air turbine
    c.line([(406, 290), (452, 290)], GREEN, 3)
    pump(c, 470, 290, on=False, colour=WHITE)
    c.text((470, 318), "ELEC", 13, WHITE, bold=True)
    c.line([(214, 300), (256, 300)], GREEN, 3)
    c.poly([(214, 290), (214, 310), (196, 300)], outline=WHITE, width=2)
    c.text((188, 300), "RAT", 14, WHITE, anchor="rm", bold=True)

    # fire valves, reservoirs
    for x in (106, 406):
        valve(c, x, 336)
    for x, level in ((106, 0.62), (256, 0.58), (406, 0.66)):
        c.rect((x - 11, 376, x + 11, 436), fill=BLACK, outline=WHITE, width=2)
        top = 436 - 60 * level
        c.rect((x - 8, top, x + 8, 433), fill=GREEN)
        c.line([(x + 11, 424), (x + 19, 424)], AMBER, 3)

    # status strip
    c.line([(0, 452), (512, 452)], WHITE, 2)
    c.line([(170, 452), (170, 512)], WHITE, 2)
    c.line([(342, 452), (342, 512)], WHITE, 2)
    for y, name, val in ((472, "TAT", "+15"), (496, "SAT", "+13")):
        c.text((12, y), name, 15, WHITE, anchor="lm", bold=True)
        c.text((108, y), val, 16, GREEN, anchor="rm", family="mono", bold=True)
        c.text((112, y), "\u00b0C", 14, CYAN, anchor="lm", bold=True)
    c.text((244, 482), "14", 21, GREEN, anchor="rm", family="mono", bold=True)
    c.text((256, 483), "H", 16, CYAN, bold=True)
    c.text((268, 482), "32", 21, GREEN, anchor="lm", family="mono", bold=True)
    c.text((354, 482), "GW", 15, WHITE, anchor="lm", bold=True)
    c.text((466, 482), "62400", 18, GREEN, anchor="rm", family="mono", bold=True)
    c.text((470, 483), "KG", 14, CYAN, anchor="lm", bold=True)
    return c.result()


# ---------------------------------------------------------------------------------------------
# MCDU (whole device)


def amber_boxes(c, x, y, n, cw=8.4):
    for i in range(n):
        c.rect((x + i * cw + 1, y - 6, x + i * cw + cw - 1, y + 7), outline=AMBER, width=1.3)


def draw_mcdu():
    c = Canvas(512, 384)
    c.rect((0, 0, 512, 384), fill=CASE, outline=CASE_EDGE, width=2, radius=18)
    sx0, sy0, sx1, sy1 = 58, 16, 304, 236
    c.rect((sx0 - 6, sy0 - 6, sx1 + 6, sy1 + 6), fill=(22, 24, 27, 255), radius=6)
    c.rect((sx0, sy0, sx1, sy1), fill=SCREEN)

    def row(i):
        return sy0 + 11 + i * 15.6

    L, Rx = sx0 + 7, sx1 - 7
    mono = dict(family="mono", bold=True)
    c.text(((sx0 + sx1) / 2, row(0)), "INIT", 15, WHITE, **mono)
    c.text((Rx, row(0)), "\u2190\u2192", 14, WHITE, anchor="rm", **mono)
    labels = (("CO RTE", "FROM/TO"), ("ALTN/CO RTE", ""), ("FLT NBR", ""), ("LAT", "LONG"),
              ("COST INDEX", ""), ("CRZ FL/TEMP", "TROPO"))
    for i, (lt, rt) in enumerate(labels):
        y = row(1 + 2 * i)
        c.text((L, y), lt, 11, WHITE, anchor="lm", family="mono")
        if rt:
            c.text((Rx, y), rt, 11, WHITE, anchor="rm", family="mono")
    amber_boxes(c, L, row(2), 10)
    c.text((Rx, row(2)), "EGXA/LFXB", 14, CYAN, anchor="rm", **mono)
    c.text((L, row(4)), "----/----------", 14, WHITE, anchor="lm", **mono)
    c.text((Rx, row(4)), "REQUEST*", 14, AMBER, anchor="rm", **mono)
    amber_boxes(c, L, row(6), 8)
    c.text((Rx, row(6)), "IRS INIT>", 14, WHITE, anchor="rm", **mono)
    c.text((L, row(8)), "5007.2N", 14, GREEN, anchor="lm", **mono)
    c.text((Rx, row(8)), "00834.5E", 14, GREEN, anchor="rm", **mono)
    c.text((L, row(10)), "30", 14, CYAN, anchor="lm", **mono)
    c.text((Rx, row(10)), "WIND/TEMP>", 14, WHITE, anchor="rm", **mono)
    c.text((L, row(12)), "FL350/-54\u00b0", 14, CYAN, anchor="lm", **mono)
    c.text((Rx, row(12)), "36090", 14, CYAN, anchor="rm", **mono)
    c.text((L, row(13) + 2), "<RETURN", 12, WHITE, anchor="lm", family="mono")

    # line select keys beside the data lines
    for i in range(6):
        y = row(2 + 2 * i)
        for x0 in (16, sx1 + 12):
            key(c, (x0, y - 8, x0 + 28, y + 8), radius=2)
            c.line([(x0 + 8, y), (x0 + 20, y)], WHITE, 1.5)

    # function keys
    fkeys = (("DIR", "PROG", "PERF", "INIT", "DATA", ""),
             ("F-PLN", "RAD\nNAV", "FUEL\nPRED", "SEC\nF-PLN", "ATC\nCOMM", "MCDU\nMENU"),
             ("AIR\nPORT", "", "\u2190", "\u2191", "\u2192", "\u2193"))
    kx0, kx1, ky = 14, 348, 252
    kw = (kx1 - kx0 - 5 * 5) / 6
    for r_, names in enumerate(fkeys):
        for i, name in enumerate(names):
            x = kx0 + i * (kw + 5)
            key(c, (x, ky + r_ * 31, x + kw, ky + r_ * 31 + 26), name, size=9 if len(name) > 1 else 13)
    for i, (s, col) in enumerate((("FAIL", AMBER), ("FM1", WHITE), ("IND", WHITE), ("RDY", GREEN), ("FM2", WHITE))):
        x = 36 + i * 58
        c.rect((x - 18, 350, x + 18, 368), fill=(24, 26, 30, 255), radius=2)
        c.text((x, 359), s, 9, col, bold=True)

    # letter keys
    letters = [chr(ord("A") + i) for i in range(26)] + ["/", "SP", "OVFY", "CLR"]
    lx0, ly0, lw, gap = 360, 16, 24.8, 5
    for i, s in enumerate(letters):
        x = lx0 + (i % 5) * (lw + gap)
        y = ly0 + (i // 5) * (lw + gap)
        key(c, (x, y, x + lw, y + lw), s, size=12 if len(s) == 1 else 7, radius=3)
    # number keys
    nums = ("1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "0", "+/-")
    for i, s in enumerate(nums):
        x = 380 + (i % 3) * 40
        y = 212 + (i // 3) * 40
        c.circle(x, y, 15, fill=KEY, outline=KEY_EDGE, width=1)
        c.text((x, y), s, 14 if len(s) == 1 else 9, WHITE, bold=True)
    c.text((320, 359), "BRT", 8, WHITE, anchor="rm", bold=True)
    knob(c, 334, 359, 11, mark_deg=30, notches=16)
    return c.result()


# ---------------------------------------------------------------------------------------------
# ISI


def draw_isi():
    c = Canvas(512, 512)
    c.rect((6, 6, 506, 506), fill=CASE, outline=CASE_EDGE, width=3, radius=46)
    x0, y0, x1, y1 = 50, 62, 462, 436
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    c.rect((x0 - 6, y0 - 6, x1 + 6, y1 + 6), fill=(22, 24, 27, 255), radius=10)
    pitch, bank = 2.5, -5.0
    sphere = attitude_layer(c, cx, cy, pitch, bank, ppd=6.0, halves=(40, 22, 10), steps=6,
                            label_size=14, label_gap=17)
    m = c.mask()
    m.rect((x0, y0, x1, y1), fill=255, radius=6)
    c.paste_layer(sphere, m)

    # speed and altitude tapes, dark and see-through over the sphere
    c.translucent_rect((x0, y0, x0 + 78, y1), (0, 0, 0, 150))
    c.translucent_rect((x1 - 92, y0, x1, y1), (0, 0, 0, 150))
    for v in range(200, 301, 10):
        y = cy - (v - 250) * 3.2
        if y0 + 4 < y < y1 - 4:
            c.line([(x0 + 68, y), (x0 + 78, y)], WHITE, 2)
            if v % 20 == 0 and abs(y - cy) > 20 and y0 + 12 < y < y1 - 12:
                c.text((x0 + 62, y), str(v), 16, WHITE, anchor="rm", family="mono", bold=True)
    c.rect((x0 + 4, cy - 15, x0 + 78, cy + 15), fill=BLACK, outline=YELLOW, width=2)
    c.text((x0 + 40, cy + 1), "250", 19, WHITE, family="mono", bold=True)
    for a in range(33000, 37001, 100):
        y = cy - (a - 35000) * 0.12
        if y0 + 4 < y < y1 - 4:
            c.line([(x1 - 92, y), (x1 - 92 + (9 if a % 500 == 0 else 5), y)], WHITE, 2)
            if a % 500 == 0 and abs(y - cy) > 20 and y0 + 12 < y < y1 - 12:
                c.text((x1 - 78, y), "%d" % (a // 100), 16, WHITE, anchor="lm", family="mono", bold=True)
    c.rect((x1 - 92, cy - 15, x1 - 4, cy + 15), fill=BLACK, outline=YELLOW, width=2)
    c.text((x1 - 48, cy + 1), "35000", 17, WHITE, family="mono", bold=True)

    bank_scale(c, cx, cy, 118, bank)
    aircraft_symbol(c, cx, cy, span=86, inner=36, drop=12, bar=4)
    c.translucent_rect((cx - 48, y1 - 34, cx + 48, y1 - 6), (0, 0, 0, 170), radius=4)
    c.text((cx, y1 - 20), "1013", 18, CYAN, family="mono", bold=True)
    c.text((cx - 76, y1 - 20), "M.78", 15, GREEN, family="mono", bold=True)

    # bezel buttons and the baro knob
    for x, s in ((96, "BUGS"), (182, "LS"), (330, "RST"), (416, "+")):
        key(c, (x - 30, 16, x + 30, 44), s, size=12, radius=5)
    for x, s in ((96, "-"),):
        key(c, (x - 30, 462, x + 30, 490), s, size=14, radius=5)
    knob(c, 428, 470, 28, mark_deg=-30)
    return c.result()


# ---------------------------------------------------------------------------------------------
# DCDU (no alpha)


def draw_dcdu():
    c = Canvas(512, 380, bg=CASE)
    c.rect((0, 0, 512, 380), outline=CASE_EDGE, width=3)
    sx0, sy0, sx1, sy1 = 44, 18, 468, 304
    c.rect((sx0 - 6, sy0 - 6, sx1 + 6, sy1 + 6), fill=(22, 24, 27, 255), radius=6)
    c.rect((sx0, sy0, sx1, sy1), fill=SCREEN)
    mono = dict(family="mono", bold=True)
    c.text((sx0 + 10, 36), "1437Z FROM EGXA CTL", 15, WHITE, anchor="lm", **mono)
    c.text((sx1 - 10, 36), "OPEN", 15, GREEN, anchor="rm", **mono)
    c.line([(sx0 + 6, 50), (sx1 - 6, 50)], WHITE, 1.5)
    msg = ((80, (("CLIMB TO ", WHITE), ("FL370", CYAN))),
           (108, (("REPORT LEVEL ", WHITE), ("FL370", CYAN))),
           (136, (("WHEN READY", WHITE),)),
           (164, (("CONTACT ", WHITE), ("EGXA CTL 121.800", CYAN))))
    cw = 0.602 * 17  # advance of one DejaVu Sans Mono character
    for y, parts in msg:
        x = sx0 + 14
        for s, col in parts:
            c.text((x, y), s, 17, col, anchor="lm", **mono)
            x += len(s) * cw
    c.text((sx1 - 10, 196), "MSG 1/2", 14, WHITE, anchor="rm", **mono)
    c.line([(sx0 + 6, 214), (sx1 - 6, 214)], WHITE, 1.5)
    soft = ((240, "*UNABLE", "WILCO*"), (276, "*STBY", "SEND*"))
    for y, lt, rt in soft:
        c.text((sx0 + 10, y), lt, 16, CYAN, anchor="lm", **mono)
        c.text((sx1 - 10, y), rt, 16, CYAN, anchor="rm", **mono)
        key(c, (8, y - 12, 34, y + 12), radius=3)
        key(c, (478, y - 12, 504, y + 12), radius=3)
    c.text(((sx0 + sx1) / 2, 276), "OTHER", 14, WHITE, **mono)
    for i, s in enumerate(("MSG-", "MSG+", "PGE-", "PGE+", "PRINT")):
        x = 64 + i * 96
        key(c, (x - 38, 326, x + 38, 360), s, size=12, radius=4)
    return c.result().convert("RGB")


# ---------------------------------------------------------------------------------------------
# DRAIMS


def swap_arrows(c, x, y):
    c.line([(x - 12, y - 5), (x + 10, y - 5)], WHITE, 2)
    arrow_head(c, (x + 13, y - 5), 90, 7, WHITE)
    c.line([(x + 12, y + 5), (x - 10, y + 5)], WHITE, 2)
    arrow_head(c, (x - 13, y + 5), -90, 7, WHITE)


def draw_draims():
    c = Canvas(512, 326)
    c.rect((0, 0, 512, 326), fill=CASE, outline=CASE_EDGE, width=2, radius=16)
    for x, y in ((14, 14), (498, 14), (14, 312), (498, 312)):
        screw(c, x, y, 5)
    sx0, sy0, sx1, sy1 = 30, 14, 482, 176
    c.rect((sx0 - 6, sy0 - 4, sx1 + 6, sy1 + 6), fill=(22, 24, 27, 255), radius=6)
    c.rect((sx0, sy0, sx1, sy1), fill=SCREEN)
    rows = (("VHF1", "118.705", "121.800", GREEN), ("VHF2", "132.455", "124.350", GREEN),
            ("HF1", "8.9060", "5.6490", GREEN))
    for i, (name, act, stby, col) in enumerate(rows):
        y = sy0 + 28 + i * 52
        c.rect((sx0 + 10, y - 14, sx0 + 72, y + 14), outline=GREY, width=1.5, radius=3)
        c.text((sx0 + 41, y), name, 15, WHITE, bold=True)
        c.text((sx0 + 92, y), act, 26, col, anchor="lm", family="mono", bold=True)
        swap_arrows(c, 276, y)
        c.text((sx0 + 280, y), stby, 22, CYAN, anchor="lm", family="mono", bold=True)
        if i < 2:
            c.line([(sx0 + 8, y + 26), (sx1 - 8, y + 26)], (50, 54, 60, 255), 1.5)
    c.text((sx1 - 10, sy0 + 28), "TX", 13, GREEN, anchor="rm", bold=True)

    # transmit keys over a row of volume knobs
    names = ("VHF1", "VHF2", "VHF3", "HF1", "HF2", "INT", "CAB")
    kw = (sx1 - sx0 - 6 * 6) / 7
    for i, name in enumerate(names):
        x = sx0 + i * (kw + 6)
        key(c, (x, 192, x + kw, 226), name, size=11, radius=3)
        lamp = GREEN if i == 0 else (44, 48, 52, 255)
        c.rect((x + 12, 195, x + kw - 12, 199), fill=lamp, radius=1.5)
        kx = x + kw / 2
        if i in (0, 1, 5):
            c.arc(kx, 268, 27, -135, 135, GREEN, 2.5)
        knob(c, kx, 268, 21, mark_deg=-120 + 35 * i, notches=20)
        c.text((kx, 302), "VOL", 8, (180, 184, 190, 255), bold=True)
    return c.result()


# ---------------------------------------------------------------------------------------------
# ISCS


def draw_iscs():
    c = Canvas(1024, 768, bg=(14, 18, 26, 255))
    c.rect((0, 0, 1024, 60), fill=(28, 36, 50, 255))
    c.text((24, 30), "ISCS", 30, CYAN, anchor="lm", bold=True)
    c.text((512, 30), "SYSTEM STATUS", 26, WHITE, bold=True)
    c.text((1000, 30), "14:32 UTC", 24, GREEN, anchor="rm", family="mono", bold=True)
    c.line([(0, 60), (1024, 60)], (70, 84, 104, 255), 2)

    c.rect((0, 60, 222, 768), fill=(20, 26, 36, 255))
    c.line([(222, 60), (222, 768)], (70, 84, 104, 255), 2)
    for i, s in enumerate(("STATUS", "SYSTEMS", "DOORS", "CABIN", "MAINT", "SETTINGS")):
        y = 88 + i * 84
        sel = i == 0
        c.rect((16, y, 206, y + 64), fill=(36, 78, 130, 255) if sel else (30, 38, 52, 255),
               outline=CYAN if sel else (74, 86, 104, 255), width=2, radius=8)
        if sel:
            c.rect((16, y + 10, 24, y + 54), fill=CYAN, radius=3)
        c.text((111, y + 32), s, 22, WHITE, bold=True)
    c.circle(34, 730, 7, fill=GREEN)
    c.text((50, 730), "UNIT 1  AUTO", 16, (140, 154, 172, 255), anchor="lm", bold=True)

    tiles = (("DISPLAYS", "ONLINE", GREEN), ("FMS", "ONLINE", GREEN), ("RADIOS", "ONLINE", GREEN),
             ("DATALINK", "STBY", AMBER), ("WEATHER", "ONLINE", GREEN), ("TCAS", "ONLINE", GREEN),
             ("TERRAIN", "ONLINE", GREEN), ("CABIN", "ONLINE", GREEN), ("ELEC", "ONLINE", GREEN),
             ("FUEL", "ONLINE", GREEN), ("PRINTER", "FAULT", RED), ("NETWORK", "ONLINE", GREEN))
    gx0, gy0, gx1, gy1, g = 244, 80, 1004, 628, 16
    tw = (gx1 - gx0 - 3 * g) / 4
    th = (gy1 - gy0 - 2 * g) / 3
    for i, (name, state, col) in enumerate(tiles):
        x = gx0 + (i % 4) * (tw + g)
        y = gy0 + (i // 4) * (th + g)
        c.rect((x, y, x + tw, y + th), fill=(26, 34, 48, 255), outline=(62, 76, 96, 255), width=2, radius=10)
        c.text((x + 18, y + 32), name, 21, WHITE, anchor="lm", bold=True)
        c.circle(x + tw - 28, y + 78, 11, fill=col)
        c.text((x + 18, y + 78), state, 24, col, anchor="lm", family="mono", bold=True)
        load = (37 * (i + 3)) % 70 + 20 if state != "FAULT" else 0
        c.text((x + 18, y + th - 56), "LOAD %d%%" % load if load else "LOAD --", 14, (140, 154, 172, 255),
               anchor="lm", bold=True)
        c.rect((x + 18, y + th - 40, x + tw - 18, y + th - 26), fill=(40, 50, 66, 255), radius=4)
        if load:
            c.rect((x + 18, y + th - 40, x + 18 + (tw - 36) * load / 100, y + th - 26), fill=(60, 130, 200, 255),
                   radius=4)
    for i, (s, primary) in enumerate((("ACK", True), ("RESET", False), ("TEST", False), ("PAGE \u25b6", False))):
        bw = (gx1 - gx0 - 3 * 20) / 4
        x = gx0 + i * (bw + 20)
        c.rect((x, 652, x + bw, 736), fill=(40, 96, 150, 255) if primary else (34, 44, 60, 255),
               outline=CYAN if primary else (80, 94, 114, 255), width=2, radius=10)
        c.text((x + bw / 2, 694), s, 26, WHITE, bold=True)
    return c.result()


# ---------------------------------------------------------------------------------------------
# EFB


def runway(c, p0, p1, width, n0, n1):
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    ln = math.hypot(dx, dy)
    ux, uy = dx / ln, dy / ln
    nx, ny = -uy, ux
    hw = width / 2

    def at(s, o):
        return (p0[0] + ux * s + nx * o, p0[1] + uy * s + ny * o)

    c.poly([at(0, -hw), at(ln, -hw), at(ln, hw), at(0, hw)], fill=(150, 156, 166, 255))
    s = 44.0
    while s + 16 < ln - 44:
        c.line([at(s, 0), at(s + 16, 0)], WHITE, 2)
        s += 28
    for end in (0, 1):
        base = 6 if end == 0 else ln - 6
        sgn = 1 if end == 0 else -1
        for k in (-3, -2, -1, 1, 2, 3):
            o = k * hw / 4
            c.line([at(base, o), at(base + sgn * 14, o)], WHITE, 2)
    heading = compass_of(ux, uy)
    c.text(at(-20, 0), n0, 18, WHITE, bold=True, angle=heading)
    c.text(at(ln + 20, 0), n1, 18, WHITE, bold=True, angle=heading + 180)
    return at


def taxi_label(c, x, y, s):
    c.rect((x - 13, y - 12, x + 13, y + 12), fill=BLACK, outline=YELLOW, width=1.5, radius=2)
    c.text((x, y), s, 16, YELLOW, bold=True)


def draw_efb():
    c = Canvas(1024, 768)
    c.rect((0, 0, 1024, 768), fill=(20, 21, 23, 255), outline=(84, 86, 92, 255), width=4, radius=56)
    c.rect((8, 8, 1016, 760), outline=(40, 42, 46, 255), width=2, radius=50)
    c.circle(512, 21, 5, fill=(40, 44, 52, 255), outline=(70, 74, 80, 255), width=1)
    x0, y0, x1, y1 = 44, 40, 980, 728
    c.rect((x0, y0, x1, y1), fill=(12, 17, 24, 255))

    # app bar with tabs
    c.rect((x0, y0, x1, y0 + 56), fill=(30, 40, 54, 255))
    tabs = ("CHARTS", "PERF", "W&B", "DOCS", "NOTAM")
    for i, s in enumerate(tabs):
        x = x0 + 30 + i * 132
        sel = i == 0
        c.text((x + 56, y0 + 28), s, 21, WHITE if sel else (150, 164, 182, 255), bold=True)
        if sel:
            c.rect((x + 6, y0 + 50, x + 106, y0 + 56), fill=CYAN)
    c.text((x1 - 90, y0 + 28), "14:32Z", 20, WHITE, family="mono", bold=True)
    c.rect((x1 - 44, y0 + 19, x1 - 14, y0 + 37), outline=WHITE, width=2, radius=3)
    c.rect((x1 - 41, y0 + 22, x1 - 22, y0 + 34), fill=GREEN)
    c.rect((x1 - 14, y0 + 24, x1 - 11, y0 + 32), fill=WHITE)

    # chart list
    lx1 = 300
    c.rect((x0, y0 + 56, lx1, y1), fill=(22, 30, 40, 255))
    c.text((x0 + 20, y0 + 92), "EGXA", 26, WHITE, anchor="lm", bold=True)
    c.text((x0 + 20, y0 + 122), "EXAMPLE INTL", 16, (150, 164, 182, 255), anchor="lm", bold=True)
    items = ("10-9  AIRPORT", "10-9A PARKING", "11-1  ILS 25L", "11-2  ILS 07R", "20-3  SID", "30-2  STAR")
    for i, s in enumerate(items):
        y = y0 + 160 + i * 58
        sel = i == 0
        c.rect((x0 + 12, y, lx1 - 12, y + 48), fill=(36, 78, 130, 255) if sel else (30, 40, 54, 255),
               radius=8)
        c.text((x0 + 26, y + 24), s, 18, WHITE, anchor="lm", family="mono", bold=True)

    # airport diagram
    m = c.mask()
    m.rect((lx1, y0 + 56, x1, y1), fill=255)
    chart = c.layer()
    chart.rect((lx1, y0 + 56, x1, y1), fill=(14, 20, 28, 255))
    for gx in range(lx1 + 40, x1, 80):
        chart.line([(gx, y0 + 56), (gx, y1)], (22, 30, 40, 255), 1)
    for gy in range(y0 + 96, y1, 80):
        chart.line([(lx1, gy), (x1, gy)], (22, 30, 40, 255), 1)
    d = (math.sin(math.radians(69)), -math.cos(math.radians(69)))
    n = (-d[1], d[0])

    def pt(base, s, o):
        return (base[0] + d[0] * s + n[0] * o, base[1] + d[1] * s + n[1] * o)

    r1 = (372, 522)
    r2 = pt(r1, 40, 118)
    # apron, terminal with its gates, and a tower north of the north runway
    chart.poly([pt(r1, 110, -70), pt(r1, 400, -70), pt(r1, 400, -170), pt(r1, 110, -170)], fill=(40, 48, 60, 255))
    chart.poly([pt(r1, 150, -130), pt(r1, 360, -130), pt(r1, 360, -190), pt(r1, 150, -190)], fill=(78, 88, 104, 255))
    for s in range(170, 360, 30):
        chart.line([pt(r1, s, -130), pt(r1, s, -104)], (110, 120, 136, 255), 3)
    tx, ty = pt(r1, 440, -120)
    chart.circle(tx, ty, 9, fill=(78, 88, 104, 255), outline=(150, 164, 182, 255), width=2)
    chart.text((tx + 16, ty), "TWR", 14, (150, 164, 182, 255), anchor="lm", bold=True)
    # hangars south of the south runway
    for s0 in (70, 150):
        chart.poly([pt(r2, s0, 50), pt(r2, s0 + 60, 50), pt(r2, s0 + 60, 100), pt(r2, s0, 100)], fill=(62, 70, 84, 255))
    # taxiways
    tw = (76, 84, 98, 255)
    chart.line([pt(r1, 20, 59), pt(r1, 520, 59)], tw, 11)
    chart.line([pt(r1, 40, -52), pt(r1, 460, -52)], tw, 11)
    for s in (50, 190, 320, 450):
        chart.line([pt(r1, s, -70), pt(r1, s, 118)], tw, 11)
    chart.line([pt(r2, 100, 0), pt(r2, 100, 50)], tw, 11)
    # runways
    runway(chart, r1, pt(r1, 480, 0), 26, "07L", "25R")
    runway(chart, r2, pt(r2, 480, 0), 26, "07R", "25L")
    for (s, o), lab in (((130, 59), "A"), ((250, -52), "B"), ((50, 30), "C"), ((320, 88), "D")):
        x, y = pt(r1, s, o)
        taxi_label(chart, x + 16, y + 14, lab)
    # own ship on taxiway A
    ox, oy = pt(r1, 230, 59)
    h = 69
    chart.poly([pol(ox, oy, 16, h), pol(ox, oy, 14, h + 140), pol(ox, oy, 6, h + 180), pol(ox, oy, 14, h - 140)],
               fill=MAGENTA, outline=WHITE, width=1.5)
    c.paste_layer(chart, m)

    c.rect((lx1 + 16, y0 + 72, lx1 + 300, y0 + 140), fill=(22, 30, 40, 230), radius=8)
    c.text((lx1 + 30, y0 + 94), "AIRPORT DIAGRAM", 21, WHITE, anchor="lm", bold=True)
    c.text((lx1 + 30, y0 + 122), "ELEV 420 FT", 16, (150, 164, 182, 255), anchor="lm", bold=True)
    nx_, ny_ = x1 - 50, y0 + 110
    c.circle(nx_, ny_, 26, outline=WHITE, width=2)
    c.poly([(nx_, ny_ - 22), (nx_ - 9, ny_ + 10), (nx_, ny_ + 4), (nx_ + 9, ny_ + 10)], fill=WHITE)
    c.text((nx_, ny_ - 40), "N", 16, WHITE, bold=True)
    for i, s in enumerate(("+", "\u2212")):
        y = y1 - 120 + i * 56
        c.rect((x1 - 70, y, x1 - 20, y + 48), fill=(30, 40, 54, 255), outline=(80, 94, 114, 255), width=2, radius=8)
        c.text((x1 - 45, y + 24), s, 28, WHITE, bold=True)
    c.line([(lx1 + 30, y1 - 30), (lx1 + 190, y1 - 30)], WHITE, 2)
    for x in (lx1 + 30, lx1 + 110, lx1 + 190):
        c.line([(x, y1 - 36), (x, y1 - 24)], WHITE, 2)
    c.text((lx1 + 110, y1 - 48), "1000 M", 14, WHITE, bold=True)
    return c.result()


# ---------------------------------------------------------------------------------------------
# DDRMI


def bearing_needle(c, cx, cy, r, deg, colour, double):
    tip = pol(cx, cy, r, deg)
    tail = pol(cx, cy, r, deg + 180)
    if double:
        for off in (-5, 5):
            a = pol(cx, cy, r - 26, deg)
            ox, oy = pol(0, 0, off, deg + 90)
            c.line([(a[0] + ox, a[1] + oy), (tail[0] + ox, tail[1] + oy)], colour, 2.5)
        c.poly([tip, pol(tip[0], tip[1], 28, deg + 180 - 16), pol(tip[0], tip[1], 28, deg + 180 + 16)],
               outline=colour, width=2.5)
        c.line([pol(tail[0], tail[1], 0, deg), pol(tail[0], tail[1], 12, deg + 180)], colour, 2.5)
    else:
        c.line([pol(cx, cy, r - 24, deg), tail], colour, 4)
        c.poly([tip, pol(tip[0], tip[1], 26, deg + 180 - 14), pol(tip[0], tip[1], 26, deg + 180 + 14)],
               fill=colour)
        c.line([tail, pol(tail[0], tail[1], 12, deg + 180)], colour, 4)


def draw_ddrmi():
    c = Canvas(379, 480)
    c.rect((0, 0, 379, 480), fill=CASE, outline=CASE_EDGE, width=3, radius=22)
    for x, y in ((18, 18), (361, 18), (18, 462), (361, 462)):
        screw(c, x, y, 7)

    # distance windows
    for i, (x, lab, dist) in enumerate(((110, "DME 1", "012.4"), (269, "DME 2", "087.0"))):
        c.text((x, 18), lab, 12, WHITE, bold=True)
        c.rect((x - 70, 30, x + 70, 84), fill=(22, 24, 27, 255), radius=5)
        c.rect((x - 64, 36, x + 64, 78), fill=SCREEN)
        c.text((x - 4, 58), dist, 28, (255, 190, 60, 255), family="mono", bold=True)
        c.text((x + 58, 70), "NM", 9, WHITE, anchor="rm", bold=True)

    cx, cy = 189.5, 290
    c.circle(cx, cy, 164, fill=(26, 28, 31, 255), outline=(110, 116, 124, 255), width=3)
    c.circle(cx, cy, 140, fill=SCREEN)
    # fixed marks on the bezel every 45 degrees and the lubber line at the top
    for a in range(45, 360, 45):
        c.line([pol(cx, cy, 146, a), pol(cx, cy, 158, a)], WHITE, 3)
    c.poly([pol(cx, cy, 141, 0), pol(cx, cy, 158, -5), pol(cx, cy, 158, 5)], fill=WHITE)

    hdg = 40
    names = {0: "N", 90: "E", 180: "S", 270: "W"}
    for b in range(0, 360, 5):
        a = b - hdg
        c.line([pol(cx, cy, 139, a), pol(cx, cy, 139 - (13 if b % 10 == 0 else 7), a)], WHITE, 2)
    for b in range(0, 360, 30):
        a = b - hdg
        c.text(pol(cx, cy, 108, a), names.get(b, str(b // 10)), 20 if b in names else 17, WHITE,
               bold=True, angle=a)
    c.text((cx - 46, cy + 52), "VOR", 11, GREEN, bold=True)
    c.text((cx + 46, cy + 52), "ADF", 11, CYAN, bold=True)
    bearing_needle(c, cx, cy, 126, 78 - hdg, GREEN, double=False)
    bearing_needle(c, cx, cy, 126, 147 - hdg, CYAN, double=True)
    c.circle(cx, cy, 11, fill=(70, 74, 80, 255), outline=(150, 156, 164, 255), width=1.5)
    for x, s in ((42, "1"), (337, "2")):
        knob(c, x, 424, 13, mark_deg=-30 if s == "1" else 30, notches=16)
        c.text((x, 446), s, 11, WHITE, bold=True)
    return c.result()


# ---------------------------------------------------------------------------------------------

BACKDROPS = (
    ("pfd.png", draw_pfd, (512, 512), "RGBA"),
    ("nd.png", draw_nd, (512, 512), "RGBA"),
    ("ewd.png", draw_ewd, (512, 512), "RGBA"),
    ("sd.png", draw_sd, (512, 512), "RGBA"),
    ("mcdu.png", draw_mcdu, (512, 384), "RGBA"),
    ("isi.png", draw_isi, (512, 512), "RGBA"),
    ("dcdu.png", draw_dcdu, (512, 380), "RGB"),
    ("draims.png", draw_draims, (512, 326), "RGBA"),
    ("iscs.png", draw_iscs, (1024, 768), "RGBA"),
    ("efb.png", draw_efb, (1024, 768), "RGBA"),
    ("ddrmi.png", draw_ddrmi, (379, 480), "RGBA"),
)

PNG_COLOUR_TYPES = {"RGB": 2, "RGBA": 6}


def png_header(path):
    """Width, height, bit depth and colour type from a PNG file's IHDR chunk."""
    with open(path, "rb") as f:
        head = f.read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError("%s: not a PNG file" % path)
    w, h, depth, colour = struct.unpack(">IIBB", head[16:26])
    return w, h, depth, colour


def save_png(img, path):
    # No metadata chunks: the bytes depend only on the pixels.
    img.save(path, format="PNG", optimize=True)


def contact_sheet(entries, path):
    cols, cell_w, cell_h, pic_w, pic_h, top = 4, 300, 276, 276, 222, 52
    rows = (len(entries) + cols - 1) // cols
    sheet = Canvas(cols * cell_w, top + rows * cell_h, bg=(92, 95, 100, 255), ss=1)
    sheet.text((16, 26), "orvconfig instrument backdrops", 22, (240, 240, 240, 255), anchor="lm", bold=True)
    for i, (name, img) in enumerate(entries):
        x = (i % cols) * cell_w
        y = top + (i // cols) * cell_h
        sheet.rect((x + 8, y + 4, x + cell_w - 8, y + cell_h - 8), fill=(80, 83, 88, 255), radius=6)
        k = min(pic_w / img.width, pic_h / img.height)
        thumb = img.convert("RGBA").resize((round(img.width * k), round(img.height * k)), RESAMPLE.LANCZOS)
        sheet.img.alpha_composite(thumb, (x + (cell_w - thumb.width) // 2, y + 12 + (pic_h - thumb.height) // 2))
        caption = "%s  %dx%d %s" % (name, img.width, img.height, img.mode)
        sheet.text((x + cell_w / 2, y + cell_h - 26), caption, 14, (240, 240, 240, 255), bold=True)
    # A 256-colour palette keeps the overview small; octree quantising keeps the signal colours true.
    octree = Image.Quantize.FASTOCTREE if hasattr(Image, "Quantize") else Image.FASTOCTREE
    save_png(sheet.img.convert("RGB").quantize(colors=256, method=octree), path)


def main(argv=None):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description="Draw the instrument backdrop pictures.")
    ap.add_argument("--out-dir", default=os.path.join(root, "assets", "backdrops"),
                    help="folder for the eleven PNG files (default: assets/backdrops)")
    ap.add_argument("--contact-sheet", default=os.path.join(root, "docs", "backdrops.png"),
                    help="path of the overview picture (default: docs/backdrops.png)")
    args = ap.parse_args(argv)

    os.makedirs(args.out_dir, exist_ok=True)
    drawn = []
    for name, fn, size, mode in BACKDROPS:
        img = fn()
        if img.size != size or img.mode != mode:
            raise SystemExit("%s: drew %s %s, want %s %s" % (name, img.size, img.mode, size, mode))
        path = os.path.join(args.out_dir, name)
        save_png(img, path)
        got = png_header(path)
        if got != (size[0], size[1], 8, PNG_COLOUR_TYPES[mode]):
            raise SystemExit("%s: file header says %s" % (path, got))
        print("%-11s %4dx%-4d %-4s %7d bytes" % (name, size[0], size[1], mode, os.path.getsize(path)))
        drawn.append((name, img))

    if args.contact_sheet:
        os.makedirs(os.path.dirname(os.path.abspath(args.contact_sheet)), exist_ok=True)
        contact_sheet(drawn, args.contact_sheet)
        print("contact sheet: %s" % args.contact_sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main())
