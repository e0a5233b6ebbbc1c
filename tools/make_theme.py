#!/usr/bin/env python3
"""Make the launcher's default theme: every skin image and sound under res/.

Run from anywhere:  python3 tools/make_theme.py  [--out DIR]   (DIR defaults to res/)

Needs Python 3 with Pillow (Debian: python3-pil) and, for the background music,
the `lame` encoder (Debian: lame).  Fonts are only read while drawing the few
words baked into images (Debian: fonts-dejavu-core); they are not part of the theme.

The output is deterministic: the same tools give the same bytes.
Every input is named in the tables below; the painters at the bottom only read them.
"""

import argparse
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

# ---------------------------------------------------------------------------
# Inputs
# ---------------------------------------------------------------------------

# The palette. The program draws its own texts in: title gold, list white,
# highlight coral, subtext grey, notify black (on the light dialog body).
PALETTE = {
    "gold": (210, 180, 95),        # title text, accents, frames
    "gold_light": (242, 218, 146),
    "gold_dark": (140, 112, 44),
    "text": (240, 240, 240),       # list text
    "coral": (220, 104, 103),      # highlight, marks
    "grey": (128, 128, 128),       # subtext
    "ink": (0, 0, 0),              # notify text
    "fill": (0, 16, 157),          # the program's fill when no background image
    "navy_top": (12, 30, 128),     # background gradient, top
    "navy_bottom": (2, 8, 54),     # background gradient, bottom
    "bar_top": (6, 14, 58),        # status and hint bars
    "bar_bottom": (14, 30, 96),
    "panel": (14, 26, 84),         # popup menus, plates, key caps
    "panel_edge": (74, 102, 180),
    "sel_top": (50, 94, 210),      # selection bars and focused controls
    "sel_bottom": (22, 50, 150),
    "paper_top": (248, 245, 236),  # dialog and notice body (black text on it)
    "paper_bottom": (222, 218, 204),
    "button": (204, 210, 226),     # dialog buttons, not focused
    "button_ink": (36, 46, 84),
    "lime": (208, 228, 88),        # row numbers (the program's row-number colour)
    "green": (116, 206, 110),      # battery levels
    "screen": (150, 196, 120),     # handheld screens on the system icons
}

# Pictogram colour sets: focused icons are bright, the others muted.
ICON_COLOURS = {
    "focused": {"body": (244, 244, 240), "detail": (22, 36, 96), "accent": PALETTE["gold"],
                "mark": PALETTE["coral"], "screen": PALETTE["screen"],
                "buttons": [(226, 74, 70), (240, 196, 60), (90, 186, 96), (70, 130, 226)]},
    "normal": {"body": (132, 148, 192), "detail": (26, 40, 98), "accent": (148, 138, 104),
               "mark": (150, 108, 120), "screen": (104, 124, 118),
               "buttons": [(150, 96, 104), (156, 142, 96), (96, 136, 108), (92, 112, 160)]},
}

# Main pages of the first carousel: file-name key -> pictogram.
MAIN_PAGES = {
    "playlist": "playlist",
    "favorite": "star",
    "search": "magnifier",
    "simulator": "gamepad",
    "game": "tiles",
    "file": "folder",
    "setting": "gear",
}

# The ten built-in systems (folder name) -> file-name key and pictogram.
SYSTEMS = [
    ("ARCADE", "arcade", "joystick"),
    ("NEOGEO", "neo", "stick_panel"),
    ("FC", "nes", "flat_pad"),
    ("SFC", "sfc", "round_pad"),
    ("GB", "gbc", "portrait_handheld"),
    ("GBA", "gba", "wide_handheld"),
    ("MD", "md", "three_button_pad"),
    ("MS", "gg", "console_box"),
    ("PCE", "pce", "card_console"),
    ("PS", "ps", "disc"),
]

# Carousel sizes: plates fill a 100-wide cell; the label goes 5 px under the plate.
CAROUSEL = {"plate": (100, 100), "focused_icon": 64, "normal_icon": 52, "normal_inset": 10}

# Settings rows: file-name key -> pictogram.
SETTING_ICONS = {
    "key": "gamepad_small",
    "about": "info",
    "theme": "palette",
    "sound": "speaker",
    "music": "note",
    "bright": "sun",
    "refresh": "refresh",
    "reset": "reset",
}

# Battery icons: file-name level -> filled fraction and colour.
BATTERY_LEVELS = [
    ("0%", 0.0, "coral"),
    ("20%", 0.25, "coral"),
    ("50%", 0.5, "gold"),
    ("80%", 0.8, "green"),
    ("full", 1.0, "green"),
]

# Pad picture of the key test: file-name key -> (width, height).
PAD_KEYS = {"up": (24, 24), "down": (24, 24), "left": (24, 24), "right": (24, 24),
            "circle": (24, 24), "rect": (36, 16)}

# Sizes of every fixed image, by file name (pixels).
SIZES = {
    "background.png": (320, 240),
    "title-bg.png": (320, 38),
    "tips-bar-bg.png": (320, 38),
    "QUORIN-mini-logo.png": (104, 24),
    "nav-bar-item-bg.png": (22, 22),
    "stat-nav-icon.png": (16, 16),
    "stat-menu-icon.png": (22, 22),
    "sound-icon.png": (20, 18),
    "sound-mute-icon.png": (20, 18),
    "headphone-icon.png": (20, 18),
    "battery": (22, 12),
    "tips-empty.png": (150, 104),
    "list-num.png": (90, 14),
    "num-bg.png": (46, 20),
    "file-folder-icon.png": (22, 22),
    "file-default-icon.png": (22, 22),
    "start-icon.png": (16, 16),
    "dot-select.png": (10, 10),
    "dot-unselect.png": (8, 8),
    "list-selected-bg.png": (320, 32),
    "list-selected-bg2.png": (320, 32),
    "bg-list-2line-f.png": (320, 41),
    "menu-1line-bg.png": (150, 40),
    "menu-2line-bg.png": (150, 72),
    "menu-3line-bg.png": (150, 104),
    "pop-bg.png": (240, 150),
    "pop_title_band": (0, 28),
    "ok-btn": (96, 28),
    "cancel-btn": (96, 28),
    "progress-dot.png": (12, 12),
    "setting-icon": (22, 22),
    "arrow-icon": (8, 12),
    "bg-btn": (26, 26),
    "bg-search-btn": (86, 26),
    "bg-input.png": (206, 26),
    "ime-icon": (16, 16),
    "thumb-default.png": (160, 150),
}

# Sounds: sample rate and the pieces of the background music.
AUDIO_RATE = 44100
BGM = {
    "file": "Sonvara-BGM-091.mp3",
    "tempo": 120,                 # beats a minute; 8 bars of 4 beats = 16 s
    "bars": ["C", "G", "Am", "F", "C", "G", "F", "G"],
    "lame": ["--quiet", "--cbr", "-b", "96", "--resample", "44.1", "-m", "j", "-q", "2",
             "--noreplaygain"],
}
CHORDS = {  # MIDI notes: bass root, then the arpeggio tones
    "C": (36, [60, 64, 67, 72]),
    "G": (43, [59, 62, 67, 71]),
    "Am": (45, [57, 60, 64, 69]),
    "F": (41, [57, 60, 65, 69]),
}
MELODY = [  # (beats long, MIDI note or None for a rest), played in order from beat 0
    (1, 76), (0.5, 79), (0.5, 76), (1, 72), (1, 74),
    (1.5, 74), (0.5, 71), (1, 67), (1, 71),
    (1, 72), (1, 76), (1.5, 81), (0.5, 79),
    (1, 77), (0.5, 76), (0.5, 74), (2, 72),
    (1, 76), (0.5, 79), (0.5, 81), (1, 79), (1, 76),
    (1, 74), (1, 79), (1, 83), (0.5, 81), (0.5, 79),
    (1.5, 81), (0.5, 77), (1, 76), (1, 74),
    (2, 74), (1, 71), (1, 67),
]

FONT_BOLD = ["/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"]
FONT_MONO_BOLD = ["/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"]

SUPERSAMPLE = 4  # pictograms are drawn this much larger, then scaled down smoothly

# ---------------------------------------------------------------------------
# Drawing helpers
# ---------------------------------------------------------------------------


def rgba(colour, alpha=255):
    return tuple(colour[:3]) + (alpha,)


def font(paths, size):
    for path in paths:
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    sys.exit("make_theme: no font found among %s (install fonts-dejavu-core)" % paths)


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def vgradient(size, top, bottom, alpha=255):
    w, h = size
    img = Image.new("RGBA", size)
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        d.line([(0, y), (w - 1, y)], fill=rgba(lerp(top, bottom, t), alpha))
    return img


def rounded_mask(size, radius, inset=0, ss=SUPERSAMPLE):
    w, h = size
    big = Image.new("L", (w * ss, h * ss), 0)
    ImageDraw.Draw(big).rounded_rectangle(
        [inset * ss, inset * ss, (w - inset) * ss - 1, (h - inset) * ss - 1], radius * ss, fill=255)
    return big.resize(size, Image.LANCZOS)


def apply_mask(img, mask):
    out = img.copy()
    alpha = ImageChops.multiply(out.getchannel("A"), mask)
    out.putalpha(alpha)
    return out


def rounded_frame(size, radius, colour, width=1, inset=0, ss=SUPERSAMPLE):
    """A smooth rounded outline as an RGBA image."""
    w, h = size
    big = Image.new("RGBA", (w * ss, h * ss), (0, 0, 0, 0))
    ImageDraw.Draw(big).rounded_rectangle(
        [inset * ss, inset * ss, (w - inset) * ss - 1, (h - inset) * ss - 1], radius * ss,
        outline=rgba(colour[:3], colour[3] if len(colour) > 3 else 255), width=width * ss)
    return big.resize(size, Image.LANCZOS)


def clean(img):
    """Zero the colour of fully transparent pixels, so files compress well and stay stable."""
    img = img.convert("RGBA")
    px = img.load()
    w, h = img.size
    for y in range(h):
        for x in range(w):
            if px[x, y][3] == 0:
                px[x, y] = (0, 0, 0, 0)
    return img


def shadowed(img, offset=(1, 1), alpha=150, blur=0):
    """Put a dark copy of the glyph under it, for legibility on any bar."""
    w, h = img.size
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    sh = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    a = img.getchannel("A").point(lambda v: v * alpha // 255)
    sh.paste((0, 0, 0, 255), (0, 0), a)
    if blur:
        sh = sh.filter(ImageFilter.GaussianBlur(blur))
    out.alpha_composite(sh, offset)
    out.alpha_composite(img)
    return out


class Pen:
    """Draws in a square unit space (default 64 units) on a supersampled canvas."""

    def __init__(self, size, units=64):
        self.size = size if isinstance(size, tuple) else (size, size)
        self.k = self.size[0] * SUPERSAMPLE / units
        self.img = Image.new("RGBA", (self.size[0] * SUPERSAMPLE, self.size[1] * SUPERSAMPLE),
                             (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def p(self, *xy):
        return [v * self.k for v in xy]

    def w(self, width):
        return max(1, int(round(width * self.k)))

    def rrect(self, x0, y0, x1, y1, r, fill=None, outline=None, width=0):
        self.d.rounded_rectangle(self.p(x0, y0, x1, y1), r * self.k, fill=fill, outline=outline,
                                 width=self.w(width) if outline else 0)

    def rect(self, x0, y0, x1, y1, fill):
        self.d.rectangle(self.p(x0, y0, x1, y1), fill=fill)

    def circle(self, cx, cy, r, fill=None, outline=None, width=0):
        self.d.ellipse(self.p(cx - r, cy - r, cx + r, cy + r), fill=fill, outline=outline,
                       width=self.w(width) if outline else 0)

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=0):
        self.d.ellipse(self.p(x0, y0, x1, y1), fill=fill, outline=outline,
                       width=self.w(width) if outline else 0)

    def poly(self, pts, fill=None, outline=None, width=0):
        flat = [(x * self.k, y * self.k) for x, y in pts]
        self.d.polygon(flat, fill=fill, outline=outline, width=self.w(width) if outline else 0)

    def line(self, pts, fill, width, round_caps=True):
        flat = [(x * self.k, y * self.k) for x, y in pts]
        self.d.line(flat, fill=fill, width=self.w(width), joint="curve")
        if round_caps:
            r = width / 2
            for x, y in (pts[0], pts[-1]):
                self.circle(x, y, r, fill=fill)

    def arc(self, cx, cy, r, start, end, fill, width):
        self.d.arc(self.p(cx - r, cy - r, cx + r, cy + r), start, end, fill=fill,
                   width=self.w(width))

    def pie(self, cx, cy, r, start, end, fill):
        self.d.pieslice(self.p(cx - r, cy - r, cx + r, cy + r), start, end, fill=fill)

    def text(self, x, y, s, size, fill, fonts=FONT_BOLD, anchor="mm"):
        f = font(fonts, max(1, int(round(size * self.k))))
        self.d.text((x * self.k, y * self.k), s, font=f, fill=fill, anchor=anchor)

    def done(self):
        return self.img.resize(self.size, Image.LANCZOS)


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(n * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def dpad(pen, cx, cy, arm, thick, fill):
    pen.rrect(cx - thick / 2, cy - arm, cx + thick / 2, cy + arm, thick * 0.2, fill=fill)
    pen.rrect(cx - arm, cy - thick / 2, cx + arm, cy + thick / 2, thick * 0.2, fill=fill)


# ---------------------------------------------------------------------------
# Pictograms (64-unit space; C is a colour set of ICON_COLOURS)
# ---------------------------------------------------------------------------


def pict_playlist(pen, C):
    for i, y in enumerate((14, 26, 38)):
        pen.line([(8, y), (36 if i < 2 else 26, y)], C["body"], 6)
    pen.poly([(34, 30), (58, 43), (34, 56)], fill=C["accent"])
    pen.poly([(34, 30), (58, 43), (34, 56)], outline=C["detail"], width=1.5)


def pict_star(pen, C):
    pen.poly(star_points(32, 34, 28, 12), fill=C["accent"])
    pen.poly(star_points(32, 34, 28, 12), outline=C["body"], width=2)
    pen.poly(star_points(32, 34, 13, 5.5), fill=C["body"])


def pict_magnifier(pen, C):
    pen.line([(40, 40), (56, 56)], C["accent"], 9)
    pen.circle(26, 26, 19, fill=C["detail"])
    pen.circle(26, 26, 19, outline=C["body"], width=6)
    pen.arc(26, 26, 11, 200, 260, C["body"], 3)


def pict_gamepad(pen, C):
    pen.ellipse(4, 24, 28, 58, fill=C["body"])
    pen.ellipse(36, 24, 60, 58, fill=C["body"])
    pen.rrect(8, 16, 56, 44, 13, fill=C["body"])
    dpad(pen, 18, 31, 7.5, 5, C["detail"])
    pen.circle(42, 34, 4.2, fill=C["buttons"][0])
    pen.circle(50, 27, 4.2, fill=C["buttons"][1])
    pen.rrect(27, 22, 37, 25, 1.5, fill=C["detail"])


def pict_tiles(pen, C):
    for i, (x, y) in enumerate(((6, 6), (34, 6), (6, 34), (34, 34))):
        pen.rrect(x, y, x + 24, y + 24, 6, fill=C["accent"] if i == 1 else C["body"])
    pen.poly([(14, 42), (24, 48), (14, 54)], fill=C["detail"])
    pen.circle(18, 18, 5, outline=C["detail"], width=2.5)
    pen.rrect(40, 40, 52, 52, 2, outline=C["detail"], width=2.5)


def pict_folder(pen, C):
    pen.rrect(4, 10, 30, 24, 4, fill=C["accent"])
    pen.rrect(4, 16, 60, 54, 5, fill=C["accent"])
    pen.poly([(4, 54), (10, 24), (60, 24), (60, 54)], fill=C["body"])
    pen.rrect(4, 24, 60, 54, 5, fill=C["body"])
    pen.line([(12, 44), (52, 44)], C["accent"], 3)


def pict_gear(pen, C):
    for i in range(8):  # teeth: short bars standing out of the wheel
        a = math.radians(i * 45 + 22.5)
        ca, sa = math.cos(a), math.sin(a)
        half = 4.6
        r0, r1 = 16, 28
        pen.poly([(32 + r0 * ca - half * sa, 32 + r0 * sa + half * ca),
                  (32 + r1 * ca - half * 0.8 * sa, 32 + r1 * sa + half * 0.8 * ca),
                  (32 + r1 * ca + half * 0.8 * sa, 32 + r1 * sa - half * 0.8 * ca),
                  (32 + r0 * ca + half * sa, 32 + r0 * sa - half * ca)], fill=C["body"])
    pen.circle(32, 32, 21, fill=C["body"])
    pen.circle(32, 32, 10, fill=C["detail"])
    pen.circle(32, 32, 10, outline=C["accent"], width=3)


def pict_joystick(pen, C):
    pen.poly([(10, 46), (54, 46), (60, 58), (4, 58)], fill=C["body"])
    pen.rrect(4, 54, 60, 60, 2, fill=C["body"])
    pen.rrect(29, 18, 35, 50, 2, fill=C["detail"])
    pen.ellipse(22, 44, 42, 50, fill=C["detail"])
    pen.circle(32, 16, 11, fill=C["buttons"][0])
    pen.arc(32, 16, 7, 200, 260, C["body"], 2.5)
    pen.circle(47, 51, 3, fill=C["buttons"][1])
    pen.circle(17, 51, 3, fill=C["buttons"][3])


def pict_stick_panel(pen, C):
    pen.rrect(2, 26, 62, 52, 6, fill=C["body"])
    pen.rrect(13, 14, 17, 36, 1.5, fill=C["detail"])
    pen.circle(15, 13, 7, fill=C["buttons"][0])
    for i, col in enumerate(C["buttons"]):
        pen.circle(30 + i * 9, 39 + (0 if i else 3) - i * 1, 4, fill=col)
        pen.circle(30 + i * 9, 39 + (0 if i else 3) - i * 1, 4, outline=C["detail"], width=1)
    pen.text(44, 48.5, "NEO", 6, C["detail"])


def pict_flat_pad(pen, C):
    pen.rrect(2, 18, 62, 46, 3, fill=C["body"])
    pen.rrect(22, 22, 59, 42, 2, fill=C["detail"])
    dpad(pen, 12, 32, 7, 4.5, C["detail"])
    pen.rrect(24, 33, 30, 36, 1.5, fill=C["body"])
    pen.rrect(32, 33, 38, 36, 1.5, fill=C["body"])
    pen.circle(43, 34, 3.6, fill=C["buttons"][0])
    pen.circle(53, 34, 3.6, fill=C["buttons"][0])


def pict_round_pad(pen, C):
    pen.circle(17, 32, 15, fill=C["body"])
    pen.circle(47, 32, 15, fill=C["body"])
    pen.rect(17, 19, 47, 45, fill=C["body"])
    dpad(pen, 17, 32, 7.5, 5, C["detail"])
    for (dx, dy), col in zip(((0, -6.5), (6.5, 0), (0, 6.5), (-6.5, 0)), C["buttons"]):
        pen.circle(47 + dx, 32 + dy, 3.6, fill=col)
    pen.rrect(27, 35, 31, 38, 1, fill=C["detail"])
    pen.rrect(33, 35, 37, 38, 1, fill=C["detail"])


def pict_portrait_handheld(pen, C):
    pen.rrect(14, 2, 50, 62, 4, fill=C["body"])
    pen.rect(38, 50, 51, 63, fill=(0, 0, 0, 0))  # the rounder lower right corner
    pen.pie(38, 50, 12, 0, 90, C["body"])
    pen.rrect(18, 6, 46, 32, 2, fill=C["detail"])
    pen.rect(23, 10, 41, 28, fill=C["screen"])
    dpad(pen, 24, 44, 5.5, 3.6, C["detail"])
    pen.circle(36, 46, 3, fill=C["mark"])
    pen.circle(43, 42, 3, fill=C["mark"])
    pen.line([(28, 55), (31, 54)], C["detail"], 1.6)
    pen.line([(34, 55), (37, 54)], C["detail"], 1.6)


def pict_wide_handheld(pen, C):
    pen.rrect(2, 16, 62, 50, 14, fill=C["body"])
    pen.rrect(18, 19, 46, 45, 3, fill=C["detail"])
    pen.rect(21, 22, 43, 42, fill=C["screen"])
    dpad(pen, 10.5, 31, 5, 3.4, C["detail"])
    pen.circle(52, 33, 2.8, fill=C["mark"])
    pen.circle(57, 29, 2.8, fill=C["mark"])
    pen.line([(8, 15), (16, 13)], C["accent"], 2.2)
    pen.line([(48, 13), (56, 15)], C["accent"], 2.2)


def pict_three_button_pad(pen, C):
    pen.ellipse(2, 16, 36, 52, fill=C["body"])
    pen.ellipse(28, 16, 62, 52, fill=C["body"])
    pen.rect(18, 20, 46, 44, fill=C["body"])
    pen.circle(18, 34, 10, fill=C["detail"])
    dpad(pen, 18, 34, 7, 4.4, C["body"])
    for i in range(3):
        pen.circle(36 + i * 8, 40 - i * 5, 3.8, fill=C["detail"])
    pen.rrect(28, 22, 36, 25, 1.4, fill=C["mark"])


def pict_console_box(pen, C):
    pen.poly([(4, 30), (14, 22), (60, 22), (60, 50), (4, 50)], fill=C["body"])
    pen.rect(4, 34, 60, 37, fill=C["mark"])
    pen.rrect(22, 16, 46, 26, 2, fill=C["detail"])
    pen.rect(25, 12, 43, 20, fill=C["accent"])
    for i in range(5):
        pen.line([(40 + i * 4, 42), (40 + i * 4, 47)], C["detail"], 1.6)
    pen.circle(12, 44, 3, fill=C["detail"])


def pict_card_console(pen, C):
    pen.rrect(8, 20, 56, 58, 4, fill=C["body"])
    pen.rect(16, 24, 48, 28, fill=C["detail"])
    pen.rrect(19, 6, 45, 27, 2, fill=C["accent"])
    pen.rect(22, 9, 42, 17, fill=C["body"])
    for i in range(6):
        pen.line([(14 + i * 5, 40), (14 + i * 5, 52)], C["detail"], 1.8)
    pen.circle(49, 46, 3.2, fill=C["mark"])


def pict_disc(pen, C):
    pen.circle(32, 32, 28, fill=C["body"])
    pen.pie(32, 32, 27, 200, 250, C["accent"])
    pen.pie(32, 32, 27, 20, 70, C["buttons"][3])
    pen.circle(32, 32, 12, fill=C["body"])
    pen.circle(32, 32, 11, outline=C["detail"], width=1.5)
    pen.circle(32, 32, 4.5, fill=(0, 0, 0, 0))
    pen.circle(32, 32, 28, outline=C["detail"], width=1.5)


PICTOGRAMS = {
    "playlist": pict_playlist, "star": pict_star, "magnifier": pict_magnifier,
    "gamepad": pict_gamepad, "tiles": pict_tiles, "folder": pict_folder, "gear": pict_gear,
    "joystick": pict_joystick, "stick_panel": pict_stick_panel, "flat_pad": pict_flat_pad,
    "round_pad": pict_round_pad, "portrait_handheld": pict_portrait_handheld,
    "wide_handheld": pict_wide_handheld, "three_button_pad": pict_three_button_pad,
    "console_box": pict_console_box, "card_console": pict_card_console, "disc": pict_disc,
}


def pictogram(name, size, form):
    pen = Pen(size)
    PICTOGRAMS[name](pen, ICON_COLOURS[form])
    return pen.done()


# ---------------------------------------------------------------------------
# Painters of the skin images
# ---------------------------------------------------------------------------


def paint_background(size):
    w, h = size
    img = vgradient(size, PALETTE["navy_top"], PALETTE["navy_bottom"]).convert("RGB")
    # a soft glow behind the carousel and list area
    glow = Image.new("L", size, 0)
    ImageDraw.Draw(glow).ellipse([-40, 30, w + 40, 230], fill=52)
    glow = glow.filter(ImageFilter.GaussianBlur(38))
    img = Image.composite(Image.new("RGB", size, (46, 86, 200)), img, glow)
    # faint diagonal pinstripes
    stripes = Image.new("L", size, 0)
    ds = ImageDraw.Draw(stripes)
    for x in range(-h, w, 12):
        ds.line([(x, h), (x + h, 0)], fill=10, width=1)
    img = Image.composite(Image.new("RGB", size, (120, 150, 230)), img, stripes)
    return img


def paint_bar(size, top_edge):
    w, h = size
    if top_edge:  # hint bar: dark at the bottom, gold line on top
        img = vgradient(size, PALETTE["bar_bottom"], PALETTE["bar_top"], 236)
    else:         # status bar: dark at the top, gold line at the bottom
        img = vgradient(size, PALETTE["bar_top"], PALETTE["bar_bottom"], 236)
    d = ImageDraw.Draw(img)
    gold_y, dark_y, lite_y = (0, 1, 2) if top_edge else (h - 1, h - 2, h - 3)
    for x in range(w):
        # the gold rule fades out towards both ends
        t = 1.0 - abs(x - w / 2) / (w / 2)
        a = int(90 + 165 * min(1.0, t * 1.6))
        d.point((x, gold_y), fill=rgba(PALETTE["gold"], a))
    d.line([(0, dark_y), (w - 1, dark_y)], fill=(0, 0, 0, 150))
    d.line([(0, lite_y), (w - 1, lite_y)], fill=rgba((60, 90, 170), 120))
    return img


def paint_logo(size):
    w, h = size
    pen = Pen(size, units=w)
    g, gl = PALETTE["gold"], PALETTE["gold_light"]
    # emblem: a ring with a tail, like a stylised Q
    pen.circle(11, 12, 9, fill=rgba(PALETTE["sel_bottom"]))
    pen.circle(11, 12, 9, outline=g, width=2.2)
    pen.line([(14.5, 15.5), (20, 21)], g, 2.6)
    pen.circle(11, 12, 3, fill=gl)
    pen.text(23, 12.5, "QUORIN", 15.5, gl, anchor="lm")
    return shadowed(pen.done(), (1, 1), 170)


def plate(size, radius, top, bottom, edge, edge_alpha=255, alpha=240, inset=0):
    img = vgradient(size, top, bottom, alpha)
    img = apply_mask(img, rounded_mask(size, radius, inset))
    img.alpha_composite(rounded_frame(size, radius, rgba(edge, edge_alpha), 1, inset))
    return img


def paint_hint_plate(size):
    img = plate(size, 5, (30, 48, 120), (12, 22, 70), PALETTE["gold"], 230)
    hi = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(hi).line([(5, 2), (size[0] - 6, 2)], fill=(255, 255, 255, 40))
    img.alpha_composite(hi)
    return img


def paint_nav_icon(size):
    pen = Pen(size, units=16)
    c = rgba(PALETTE["text"])
    pen.rrect(6, 1.5, 10, 14.5, 1, fill=c)
    pen.rrect(1.5, 6, 14.5, 10, 1, fill=c)
    pen.circle(8, 8, 1.3, fill=rgba(PALETTE["panel"]))
    return pen.done()


def paint_menu_icon(size):
    img = paint_hint_plate(size)
    pen = Pen(size, units=22)
    for y in (7, 11, 15):
        pen.line([(6, y), (16, y)], rgba(PALETTE["text"]), 2)
    img.alpha_composite(pen.done())
    return img


def paint_speaker(size, mode):
    w, h = size
    pen = Pen(size, units=w)
    c = rgba(PALETTE["text"])
    pen.rect(2, 6.5, 6, 11.5, fill=c)
    pen.poly([(5, 6.5), (10, 2.5), (10, 15.5), (5, 11.5)], fill=c)
    if mode == "sound":
        pen.arc(10, 9, 4, -50, 50, c, 1.6)
        pen.arc(10, 9, 7.5, -50, 50, c, 1.6)
    else:
        m = rgba(PALETTE["coral"])
        pen.line([(12.5, 5.5), (18.5, 12.5)], m, 2)
        pen.line([(18.5, 5.5), (12.5, 12.5)], m, 2)
    return shadowed(pen.done())


def paint_headphone(size):
    w, h = size
    pen = Pen(size, units=w)
    c = rgba(PALETTE["text"])
    pen.arc(10, 10, 7.5, 180, 360, c, 2)
    pen.rrect(2, 9, 6, 16.5, 1.5, fill=c)
    pen.rrect(14, 9, 18, 16.5, 1.5, fill=c)
    return shadowed(pen.done())


def paint_battery(size, fraction, colour):
    w, h = size
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    body = [0, 0, w - 4, h - 1]
    d.rounded_rectangle(body, 2, fill=(0, 0, 0, 110), outline=rgba(PALETTE["text"]))
    d.rectangle([w - 3, h // 2 - 2, w - 2, h // 2 + 1], fill=rgba(PALETTE["text"]))
    inner_w = (w - 4) - 3
    fill_w = int(round(inner_w * fraction))
    if fill_w > 0:
        d.rectangle([2, 2, 2 + fill_w - 1, h - 3], fill=rgba(PALETTE[colour]))
    elif colour == "coral":  # empty: a red warning stroke
        d.line([(3, h - 3), (w - 7, 2)], fill=rgba(PALETTE["coral"]), width=2)
    return shadowed(img)


def paint_tips_empty(size):
    w, h = size
    img = plate(size, 12, (20, 36, 104), (8, 16, 62), PALETTE["panel_edge"], 200, 210)
    pen = Pen(size, units=w)
    c = rgba((150, 170, 220))
    # an open, empty tray
    pen.poly([(48, 30), (102, 30), (112, 50), (38, 50)], outline=c, width=2.5)
    pen.rrect(38, 50, 112, 70, 3, outline=c, width=2.5)
    pen.poly([(62, 50), (68, 58), (82, 58), (88, 50)], outline=c, width=2.5)
    pen.line([(75, 12), (75, 24)], rgba(PALETTE["gold"]), 2.5)
    pen.line([(60, 16), (64, 24)], rgba(PALETTE["gold"]), 2.5)
    pen.line([(90, 16), (86, 24)], rgba(PALETTE["gold"]), 2.5)
    img.alpha_composite(pen.done())
    d = ImageDraw.Draw(img)
    d.text((w // 2, 87), "EMPTY", font=font(FONT_BOLD, 13), fill=rgba(PALETTE["gold"]), anchor="mm")
    return img


def paint_list_num(size):
    w, h = size
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    cell = w // 10
    for v in range(10):
        tile = Image.new("RGBA", (cell * SUPERSAMPLE, h * SUPERSAMPLE), (0, 0, 0, 0))
        td = ImageDraw.Draw(tile)
        big = font(FONT_MONO_BOLD, 13 * SUPERSAMPLE)
        td.text((tile.width / 2, tile.height / 2), str(v), font=big, fill=rgba(PALETTE["lime"]),
                anchor="mm")
        tile = tile.resize((cell, h), Image.LANCZOS)
        img.alpha_composite(shadowed(tile, (1, 1), 140), (v * cell, 0))
    return img


def paint_num_plate(size):
    return plate(size, 6, (26, 40, 104), (10, 18, 60), PALETTE["panel_edge"], 210, 235)


def paint_folder_icon(size):
    pen = Pen(size, units=22)
    g, gd = rgba(PALETTE["gold"]), rgba(PALETTE["gold_light"])
    pen.rrect(1.5, 3.5, 9.5, 8, 1.5, fill=g)
    pen.rrect(1.5, 5.5, 20.5, 18.5, 2, fill=g)
    pen.rrect(1.5, 8, 20.5, 18.5, 2, fill=gd)
    return shadowed(pen.done())


def paint_file_icon(size):
    pen = Pen(size, units=22)
    body, edge = rgba((226, 232, 246)), rgba((120, 140, 190))
    pen.poly([(4, 1.5), (13.5, 1.5), (18.5, 6.5), (18.5, 20.5), (4, 20.5)], fill=body)
    pen.poly([(13.5, 1.5), (13.5, 6.5), (18.5, 6.5)], fill=edge)
    pen.poly([(8.5, 9), (15, 13.5), (8.5, 18)], fill=rgba(PALETTE["coral"]))
    return shadowed(pen.done())


def paint_star(size):
    pen = Pen(size, units=16)
    pen.poly(star_points(8, 8.6, 7.5, 3.2), fill=rgba(PALETTE["gold_light"]))
    pen.poly(star_points(8, 8.6, 7.5, 3.2), outline=rgba(PALETTE["gold_dark"]), width=0.8)
    return shadowed(pen.done())


def paint_dot(size, selected):
    w, h = size
    pen = Pen(size, units=w)
    if selected:
        pen.circle(w / 2, h / 2, w / 2 - 0.2, fill=rgba(PALETTE["gold_light"]))
        pen.circle(w / 2, h / 2, w / 2 - 0.6, outline=rgba(PALETTE["gold_dark"]), width=0.9)
    else:
        pen.circle(w / 2, h / 2, w / 2 - 0.2, fill=rgba((70, 96, 170), 220))
        pen.circle(w / 2, h / 2, w / 2 - 0.6, outline=rgba((120, 146, 210), 230), width=0.9)
    return pen.done()


def selection_bar(size, style):
    w, h = size
    img = vgradient(size, PALETTE["sel_top"], PALETTE["sel_bottom"], 235)
    d = ImageDraw.Draw(img)
    if style == "rounded":
        img = apply_mask(img, rounded_mask(size, 7, 2))
        img.alpha_composite(rounded_frame(size, 7, rgba(PALETTE["gold"], 220), 1, 2))
        return img
    d.line([(0, 0), (w - 1, 0)], fill=rgba((150, 186, 255), 200))
    d.line([(0, h - 1), (w - 1, h - 1)], fill=rgba((8, 20, 80), 220))
    d.rectangle([0, 0, 2, h - 1], fill=rgba(PALETTE["gold"]))
    return img


def paint_popup_menu(size):
    return plate(size, 6, (20, 34, 100), (8, 16, 58), PALETTE["gold"], 220, 255)


def paint_pop_bg(size):
    w, h = size
    band = SIZES["pop_title_band"][1]
    img = vgradient(size, PALETTE["paper_top"], PALETTE["paper_bottom"], 255)
    head = vgradient((w, band), (22, 40, 116), (10, 20, 70), 255)
    img.paste(head, (0, 0))
    d = ImageDraw.Draw(img)
    d.line([(0, band), (w - 1, band)], fill=rgba(PALETTE["gold"]))
    d.line([(0, band + 1), (w - 1, band + 1)], fill=rgba(PALETTE["gold_dark"], 160))
    img = apply_mask(img, rounded_mask(size, 8))
    img.alpha_composite(rounded_frame(size, 8, rgba(PALETTE["gold"]), 1))
    return img


def paint_dialog_button(size, label, mark, focused):
    w, h = size
    if focused:
        img = plate(size, 7, PALETTE["sel_top"], PALETTE["sel_bottom"], PALETTE["gold"], 255, 255)
        ink = rgba(PALETTE["text"])
    else:
        img = plate(size, 7, (222, 226, 238), PALETTE["button"], (150, 158, 184), 255, 255)
        ink = rgba(PALETTE["button_ink"])
    pen = Pen(size, units=w)
    mk = rgba(PALETTE["gold_light"] if focused else (PALETTE["coral"] if mark == "cross" else (60, 130, 70)))
    if mark == "check":
        pen.line([(14, 14.5), (18, 18.5), (25, 9.5)], mk, 2.8)
    else:
        pen.line([(14, 9.5), (23, 18.5)], mk, 2.6)
        pen.line([(23, 9.5), (14, 18.5)], mk, 2.6)
    pen.text(58, 14.3, label, 14, ink)
    img.alpha_composite(pen.done())
    return img


def paint_progress_dot(size):
    w, h = size
    pen = Pen(size, units=w)
    pen.circle(w / 2, h / 2, w / 2 - 0.3, fill=rgba(PALETTE["coral"]))
    pen.circle(w / 2, h / 2, w / 2 - 0.8, outline=rgba((140, 50, 52)), width=1)
    pen.circle(w / 2 - 1.6, h / 2 - 1.6, 1.6, fill=rgba((255, 210, 205), 200))
    return pen.done()


def paint_setting_icon(size, name):
    pen = Pen(size, units=22)
    c, a, dk = rgba(PALETTE["text"]), rgba(PALETTE["gold"]), rgba(PALETTE["panel"])
    if name == "gamepad_small":
        pen.rrect(1.5, 6, 20.5, 16, 5, fill=c)
        dpad(pen, 6.5, 11, 3, 1.8, dk)
        pen.circle(14.5, 12, 1.6, fill=rgba(PALETTE["coral"]))
        pen.circle(17.5, 9.5, 1.6, fill=a)
    elif name == "info":
        pen.circle(11, 11, 9.5, fill=c)
        pen.circle(11, 6.2, 1.6, fill=dk)
        pen.rrect(9.6, 9, 12.4, 16.5, 0.8, fill=dk)
    elif name == "palette":
        pen.ellipse(1.5, 2.5, 20.5, 19.5, fill=c)
        pen.circle(15, 15, 2.6, fill=(0, 0, 0, 0))
        pen.circle(6.5, 8, 1.9, fill=rgba(PALETTE["coral"]))
        pen.circle(11, 5.8, 1.9, fill=a)
        pen.circle(15.6, 8.2, 1.9, fill=rgba((90, 186, 96)))
        pen.circle(6.5, 13.4, 1.9, fill=rgba((70, 130, 226)))
    elif name == "speaker":
        pen.rect(2, 8, 6, 14, fill=c)
        pen.poly([(5, 8), (11, 3), (11, 19), (5, 14)], fill=c)
        pen.arc(11, 11, 4.5, -55, 55, a, 1.8)
        pen.arc(11, 11, 8.5, -55, 55, a, 1.8)
    elif name == "note":
        pen.ellipse(3, 14, 9.5, 19, fill=c)
        pen.ellipse(12.5, 12, 19, 17, fill=c)
        pen.line([(8.6, 16.5), (8.6, 4.5)], c, 1.8, round_caps=False)
        pen.line([(18.1, 14.5), (18.1, 2.5)], c, 1.8, round_caps=False)
        pen.poly([(7.7, 4.5), (19, 2.5), (19, 6), (7.7, 8)], fill=a)
    elif name == "sun":
        for i in range(8):
            ang = math.radians(i * 45)
            pen.line([(11 + 7 * math.cos(ang), 11 + 7 * math.sin(ang)),
                      (11 + 9.5 * math.cos(ang), 11 + 9.5 * math.sin(ang))], a, 1.8)
        pen.circle(11, 11, 5, fill=c)
    elif name == "refresh":
        pen.arc(11, 11, 7.5, 20, 290, c, 2.4)
        end = math.radians(290)  # an arrow head at the end, pointing on round the circle
        ex, ey = 11 + 7.5 * math.cos(end), 11 + 7.5 * math.sin(end)
        tx, ty = -math.sin(end), math.cos(end)
        nx, ny = math.cos(end), math.sin(end)
        pen.poly([(ex + 4.5 * tx, ey + 4.5 * ty), (ex + 3.6 * nx, ey + 3.6 * ny),
                  (ex - 3.6 * nx, ey - 3.6 * ny)], fill=a)
    elif name == "reset":
        pen.arc(11, 12, 7.5, 300, 600, c, 2.4)
        pen.line([(11, 2), (11, 10)], a, 2.4)
    return shadowed(pen.done())


def paint_arrow(size, direction):
    w, h = size
    pen = Pen(size, units=w)
    g = rgba(PALETTE["gold_light"])
    if direction == "left":
        pen.poly([(7, 1), (1, 6), (7, 11)], fill=g)
    else:
        pen.poly([(1, 1), (7, 6), (1, 11)], fill=g)
    return shadowed(pen.done())


def paint_key(size, focused):
    if focused:
        img = plate(size, 5, (70, 124, 238), PALETTE["sel_bottom"], PALETTE["gold"], 255, 255)
        img.alpha_composite(rounded_frame(size, 4, rgba(PALETTE["gold_light"]), 1, 1))
    else:
        img = plate(size, 5, (30, 48, 118), (14, 24, 74), PALETTE["panel_edge"], 200, 235)
    hi = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(hi).line([(5, 1), (size[0] - 6, 1)], fill=(255, 255, 255, 50 if focused else 30))
    img.alpha_composite(hi)
    return img


def paint_input(size):
    img = plate(size, 5, PALETTE["paper_top"], PALETTE["paper_bottom"], PALETTE["gold"], 255, 255)
    inner = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(inner).line([(5, 2), (size[0] - 6, 2)], fill=(0, 0, 0, 40))
    img.alpha_composite(inner)
    return img


def paint_ime_icon(size, name):
    pen = Pen(size, units=16)
    c = rgba(PALETTE["text"])
    if name == "shift":
        pen.poly([(8, 1.5), (14.5, 8.5), (10.5, 8.5), (10.5, 14), (5.5, 14), (5.5, 8.5), (1.5, 8.5)],
                 outline=c, width=1.5)
        pen.rect(5.5, 12.5, 10.5, 14, fill=rgba(PALETTE["gold"]))
    elif name == "space":
        pen.line([(2, 8), (2, 12), (14, 12), (14, 8)], c, 1.8)
    elif name == "delete":
        pen.poly([(1, 8), (5.5, 3), (15, 3), (15, 13), (5.5, 13)], outline=c, width=1.5)
        pen.line([(8, 5.8), (12.5, 10.2)], rgba(PALETTE["coral"]), 1.6)
        pen.line([(12.5, 5.8), (8, 10.2)], rgba(PALETTE["coral"]), 1.6)
    elif name == "clean":
        pen.circle(8, 8, 6.5, outline=c, width=1.5)
        pen.line([(5.2, 5.2), (10.8, 10.8)], rgba(PALETTE["coral"]), 1.6)
        pen.line([(10.8, 5.2), (5.2, 10.8)], rgba(PALETTE["coral"]), 1.6)
    return pen.done()


def paint_pad_key(name, size, focused):
    w, h = size
    pen = Pen(size, units=w)
    if focused:
        fill, edge, mark = rgba(PALETTE["coral"]), rgba(PALETTE["gold_light"]), rgba((255, 255, 255))
    else:
        fill, edge, mark = rgba((40, 62, 140)), rgba(PALETTE["panel_edge"]), rgba((170, 186, 226))
    if name == "circle":
        pen.circle(w / 2, h / 2, w / 2 - 1, fill=fill, outline=edge, width=1.5)
    elif name == "rect":
        pen.rrect(0.8, 0.8, w - 0.8, h - 0.8, h / 2 - 1, fill=fill, outline=edge, width=1.2)
    else:
        pen.rrect(1, 1, w - 1, h - 1, 4, fill=fill, outline=edge, width=1.5)
        tri = {"up": [(12, 6), (18, 15), (6, 15)], "down": [(12, 18), (18, 9), (6, 9)],
               "left": [(6, 12), (15, 6), (15, 18)], "right": [(18, 12), (9, 6), (9, 18)]}[name]
        pen.poly(tri, fill=mark)
    return pen.done()


def paint_carousel_plate(size, focused):
    w, h = size
    if focused:
        inner = plate(size, 18, (74, 128, 240), (22, 52, 172), PALETTE["gold"], 255, 250, inset=3)
        glow = Image.new("RGBA", size, (0, 0, 0, 0))
        gm = rounded_mask(size, 18, 2)
        glow.paste(rgba(PALETTE["gold"], 140), (0, 0), gm)
        glow = glow.filter(ImageFilter.GaussianBlur(2.2))
        img = Image.new("RGBA", size, (0, 0, 0, 0))
        img.alpha_composite(glow)
        img.alpha_composite(inner)
        # a soft sheen on the upper half
        sheen = Image.new("RGBA", size, (0, 0, 0, 0))
        sm = Image.new("L", size, 0)
        ImageDraw.Draw(sm).ellipse([-20, -60, w + 20, h * 0.42], fill=34)
        sheen.paste((255, 255, 255, 255), (0, 0), ImageChops.multiply(sm, rounded_mask(size, 18, 4)))
        img.alpha_composite(sheen)
        return img
    inset = CAROUSEL["normal_inset"]
    return plate(size, 14, (28, 46, 120), (12, 22, 74), PALETTE["panel_edge"], 200, 215, inset=inset)


def paint_nav_icon_image(pict, size, form):
    img = pictogram(pict, size, form)
    return shadowed(img, (1, 2), 120 if form == "focused" else 90)


def paint_thumb_default(size):
    w, h = size
    img = vgradient(size, (22, 38, 108), (8, 14, 58), 255)
    d = ImageDraw.Draw(img)
    for y in range(0, h, 10):  # a faint grid, like an empty screen
        d.line([(0, y), (w - 1, y)], fill=rgba((40, 62, 140), 110))
    for x in range(0, w, 10):
        d.line([(x, 0), (x, h - 1)], fill=rgba((40, 62, 140), 110))
    img.alpha_composite(rounded_frame(size, 4, rgba(PALETTE["gold"], 200), 1))
    pad = shadowed(pictogram("gamepad", 76, "normal"), (1, 2), 120)
    img.alpha_composite(pad, ((w - 76) // 2, (h - 76) // 2 - 6))
    d.text((w // 2, h - 26), "NO PREVIEW", font=font(FONT_BOLD, 12),
           fill=rgba((150, 170, 220)), anchor="mm")
    return img


# ---------------------------------------------------------------------------
# The image list: file name -> painter. Names that the program builds from a
# pattern (per system, per page, per battery level, per pad key) come from the tables.
# ---------------------------------------------------------------------------


def image_jobs():
    S = SIZES
    jobs = [
        ("background.png", lambda: paint_background(S["background.png"])),
        ("title-bg.png", lambda: paint_bar(S["title-bg.png"], top_edge=False)),
        ("tips-bar-bg.png", lambda: paint_bar(S["tips-bar-bg.png"], top_edge=True)),
        ("QUORIN-mini-logo.png", lambda: paint_logo(S["QUORIN-mini-logo.png"])),
        ("nav-bar-item-bg.png", lambda: paint_hint_plate(S["nav-bar-item-bg.png"])),
        ("stat-nav-icon.png", lambda: paint_nav_icon(S["stat-nav-icon.png"])),
        ("stat-menu-icon.png", lambda: paint_menu_icon(S["stat-menu-icon.png"])),
        ("sound-icon.png", lambda: paint_speaker(S["sound-icon.png"], "sound")),
        ("sound-mute-icon.png", lambda: paint_speaker(S["sound-mute-icon.png"], "mute")),
        ("headphone-icon.png", lambda: paint_headphone(S["headphone-icon.png"])),
        ("tips-empty.png", lambda: paint_tips_empty(S["tips-empty.png"])),
        ("list-num.png", lambda: paint_list_num(S["list-num.png"])),
        ("num-bg.png", lambda: paint_num_plate(S["num-bg.png"])),
        ("file-folder-icon.png", lambda: paint_folder_icon(S["file-folder-icon.png"])),
        ("file-default-icon.png", lambda: paint_file_icon(S["file-default-icon.png"])),
        ("start-icon.png", lambda: paint_star(S["start-icon.png"])),
        ("dot-select.png", lambda: paint_dot(S["dot-select.png"], True)),
        ("dot-unselect.png", lambda: paint_dot(S["dot-unselect.png"], False)),
        ("list-selected-bg.png", lambda: selection_bar(S["list-selected-bg.png"], "plain")),
        ("list-selected-bg2.png", lambda: selection_bar(S["list-selected-bg2.png"], "rounded")),
        ("bg-list-2line-f.png", lambda: selection_bar(S["bg-list-2line-f.png"], "plain")),
        ("menu-1line-bg.png", lambda: paint_popup_menu(S["menu-1line-bg.png"])),
        ("menu-2line-bg.png", lambda: paint_popup_menu(S["menu-2line-bg.png"])),
        ("menu-3line-bg.png", lambda: paint_popup_menu(S["menu-3line-bg.png"])),
        ("pop-bg.png", lambda: paint_pop_bg(S["pop-bg.png"])),
        ("ok-btn-f.png", lambda: paint_dialog_button(S["ok-btn"], "OK", "check", True)),
        ("ok-btn-n.png", lambda: paint_dialog_button(S["ok-btn"], "OK", "check", False)),
        ("cancel-btn-f.png", lambda: paint_dialog_button(S["cancel-btn"], "Cancel", "cross", True)),
        ("cancel-btn-n.png", lambda: paint_dialog_button(S["cancel-btn"], "Cancel", "cross", False)),
        ("progress-dot.png", lambda: paint_progress_dot(S["progress-dot.png"])),
        ("left-arrow-icon.png", lambda: paint_arrow(S["arrow-icon"], "left")),
        ("right-arrow-icon.png", lambda: paint_arrow(S["arrow-icon"], "right")),
        ("bg-btn-f.png", lambda: paint_key(S["bg-btn"], True)),
        ("bg-btn-n.png", lambda: paint_key(S["bg-btn"], False)),
        ("bg-search-btn-f.png", lambda: paint_key(S["bg-search-btn"], True)),
        ("bg-search-btn-n.png", lambda: paint_key(S["bg-search-btn"], False)),
        ("bg-input.png", lambda: paint_input(S["bg-input.png"])),
        ("icon-shift-active-n.png", lambda: paint_ime_icon(S["ime-icon"], "shift")),
        ("icon-space-n.png", lambda: paint_ime_icon(S["ime-icon"], "space")),
        ("icon-delete-n.png", lambda: paint_ime_icon(S["ime-icon"], "delete")),
        ("icon-clean-n.png", lambda: paint_ime_icon(S["ime-icon"], "clean")),
        ("thumb-default.png", lambda: paint_thumb_default(S["thumb-default.png"])),
        ("mian-nav-bg-f.png", lambda: paint_carousel_plate(CAROUSEL["plate"], True)),
        ("mian-nav-bg-n.png", lambda: paint_carousel_plate(CAROUSEL["plate"], False)),
    ]
    for level, fraction, colour in BATTERY_LEVELS:
        jobs.append(("power-%s-icon.png" % level,
                     lambda f=fraction, c=colour: paint_battery(S["battery"], f, c)))
    for key, pict in SETTING_ICONS.items():
        jobs.append(("setting-%s.png" % key,
                     lambda p=pict: paint_setting_icon(S["setting-icon"], p)))
    for key, size in PAD_KEYS.items():
        jobs.append(("%s.png" % key, lambda k=key, s=size: paint_pad_key(k, s, False)))
        jobs.append(("%s_focus.png" % key, lambda k=key, s=size: paint_pad_key(k, s, True)))
    icons = list(MAIN_PAGES.items()) + [(key, pict) for _folder, key, pict in SYSTEMS]
    for key, pict in icons:
        jobs.append(("nav-%s-f.png" % key,
                     lambda p=pict: paint_nav_icon_image(p, CAROUSEL["focused_icon"], "focused")))
        jobs.append(("nav-%s-n.png" % key,
                     lambda p=pict: paint_nav_icon_image(p, CAROUSEL["normal_icon"], "normal")))
    return jobs


# ---------------------------------------------------------------------------
# Sounds
# ---------------------------------------------------------------------------


def midi_hz(n):
    return 440.0 * 2 ** ((n - 69) / 12.0)


def write_wav(path, samples, channels=1):
    """samples: floats in -1..1, interleaved when stereo."""
    frames = bytearray()
    for v in samples:
        v = max(-1.0, min(1.0, v))
        frames += struct.pack("<h", int(round(v * 32767)))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(AUDIO_RATE)
        w.writeframes(bytes(frames))


def make_click():
    """A short, soft key tick: 30 ms."""
    rng = random.Random(7)
    n = int(AUDIO_RATE * 0.030)
    out = []
    for i in range(n):
        t = i / AUDIO_RATE
        env = math.exp(-t * 260)
        tone = math.sin(2 * math.pi * 1900 * t) * 0.55 + math.sin(2 * math.pi * 3100 * t) * 0.2
        noise = (rng.random() * 2 - 1) * 0.25 * math.exp(-t * 900)
        out.append((tone + noise) * env * 0.5)
    return out


def make_enter():
    """Confirmation chime: two rising notes, 260 ms."""
    n = int(AUDIO_RATE * 0.26)
    out = [0.0] * n
    for start, note, length in ((0.0, 81, 0.12), (0.07, 88, 0.19)):
        f = midi_hz(note)
        s0 = int(start * AUDIO_RATE)
        for i in range(int(length * AUDIO_RATE)):
            if s0 + i >= n:
                break
            t = i / AUDIO_RATE
            env = min(1.0, t / 0.004) * math.exp(-t * 22)
            v = math.sin(2 * math.pi * f * t) + 0.3 * math.sin(2 * math.pi * 2 * f * t)
            out[s0 + i] += v * env * 0.32
    return out


def wavetable(kind, size=2048):
    tab = []
    for i in range(size):
        x = 2 * math.pi * i / size
        if kind == "triangle":  # band-limited: five odd harmonics
            v = sum(((-1) ** k) * math.sin((2 * k + 1) * x) / (2 * k + 1) ** 2 for k in range(5))
            v *= 8 / math.pi ** 2
        elif kind == "pulse":   # soft pulse: a few harmonics of a 25% duty wave
            v = sum(math.sin(math.pi * h * 0.25) / h * math.cos(h * x) for h in range(1, 9)) * 0.9
        else:
            v = math.sin(x)
        tab.append(v)
    return tab


def make_bgm():
    """A 16 s loop: bass, arpeggio, lead and light drums, stereo floats (left, right)."""
    beat = 60.0 / BGM["tempo"]
    total_beats = 4 * len(BGM["bars"])
    n = int(round(total_beats * beat * AUDIO_RATE))
    left = [0.0] * n
    right = [0.0] * n
    tabs = {k: wavetable(k) for k in ("triangle", "pulse", "sine")}

    def note(start_beat, beats, freq, table, amp, pan, attack=0.005, decay=3.0, release=0.04,
             vibrato=0.0):
        tab = tabs[table]
        size = len(tab)
        s0 = int(round(start_beat * beat * AUDIO_RATE))
        length = int(beats * beat * AUDIO_RATE)
        tail = int(release * AUDIO_RATE)
        gl, gr = amp * math.cos(pan * math.pi / 2), amp * math.sin(pan * math.pi / 2)
        phase = 0.0
        for i in range(length + tail):
            t = i / AUDIO_RATE
            env = min(1.0, t / attack) * math.exp(-t * decay)
            if i >= length:
                env *= 1.0 - (i - length) / tail
            f = freq * (1.0 + vibrato * math.sin(2 * math.pi * 5.5 * t) * min(1.0, t * 3))
            phase += f * size / AUDIO_RATE
            v = tab[int(phase) % size] * env
            j = (s0 + i) % n  # tails wrap round, so the loop is seamless
            left[j] += v * gl
            right[j] += v * gr

    rng = random.Random(91)

    def drum(start_beat, kind, amp, pan):
        s0 = int(round(start_beat * beat * AUDIO_RATE))
        gl, gr = amp * math.cos(pan * math.pi / 2), amp * math.sin(pan * math.pi / 2)
        dur = {"kick": 0.16, "snare": 0.14, "hat": 0.04}[kind]
        phase = 0.0
        prev = 0.0
        for i in range(int(dur * AUDIO_RATE)):
            t = i / AUDIO_RATE
            if kind == "kick":
                f = 50 + 90 * math.exp(-t * 40)
                phase += 2 * math.pi * f / AUDIO_RATE
                v = math.sin(phase) * math.exp(-t * 22)
            elif kind == "snare":
                noise = rng.random() * 2 - 1
                v = (noise * 0.7 + math.sin(2 * math.pi * 190 * t) * 0.4) * math.exp(-t * 30)
            else:
                noise = rng.random() * 2 - 1
                hp = noise - prev  # crude high-pass for a thin hat
                prev = noise
                v = hp * 0.5 * math.exp(-t * 110)
            j = (s0 + i) % n
            left[j] += v * gl
            right[j] += v * gr

    for bar, name in enumerate(BGM["bars"]):
        root, tones = CHORDS[name]
        b0 = bar * 4
        for k in range(8):  # bass: root and octave in eighths
            f = midi_hz(root + (12 if k % 2 else 0))
            note(b0 + k * 0.5, 0.45, f, "triangle", 0.30, 0.5, decay=2.5)
        for k in range(16):  # arpeggio in sixteenths, up and back
            order = [0, 1, 2, 3, 2, 1, 2, 3]
            f = midi_hz(tones[order[k % 8]])
            note(b0 + k * 0.25, 0.22, f, "pulse", 0.065, 0.3, decay=9.0, release=0.02)
        for t in tones[:3]:  # pad: the chord's lower tones, held softly
            note(b0, 3.9, midi_hz(t - 12), "sine", 0.045, 0.65, attack=0.25, decay=0.3,
                 release=0.25)
        drum(b0 + 0, "kick", 0.45, 0.5)
        drum(b0 + 2, "kick", 0.40, 0.5)
        drum(b0 + 1, "snare", 0.16, 0.55)
        drum(b0 + 3, "snare", 0.16, 0.55)
        for k in range(8):
            drum(b0 + k * 0.5, "hat", 0.12 if k % 2 else 0.07, 0.72)
    pos = 0.0
    for beats, midi in MELODY:
        if midi is not None:
            note(pos, beats * 0.92, midi_hz(midi), "triangle", 0.20, 0.45, attack=0.01,
                 decay=1.2, release=0.06, vibrato=0.004)
        pos += beats
    assert abs(pos - total_beats) < 1e-9, "the melody must fill the loop exactly"

    peak = max(max(abs(v) for v in left), max(abs(v) for v in right))
    gain = 0.7 / peak
    out = []
    for a, b in zip(left, right):
        out.append(math.tanh(a * gain * 1.1) / math.tanh(1.1) * 0.85)
        out.append(math.tanh(b * gain * 1.1) / math.tanh(1.1) * 0.85)
    return out


def make_sounds(out_dir):
    sound = os.path.join(out_dir, "sound")
    os.makedirs(sound, exist_ok=True)
    write_wav(os.path.join(sound, "click.wav"), make_click())
    write_wav(os.path.join(sound, "enter.wav"), make_enter())
    mp3 = os.path.join(sound, BGM["file"])
    lame = shutil.which("lame")
    if not lame:
        print("make_theme: lame not found (apt-get install lame); %s left as it is" % mp3,
              file=sys.stderr)
        return
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "bgm.wav")
        write_wav(wav, make_bgm(), channels=2)
        subprocess.run([lame] + BGM["lame"] + [wav, mp3], check=True)


# ---------------------------------------------------------------------------


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "res"))
    ap.add_argument("--no-sound", action="store_true", help="images only")
    args = ap.parse_args()
    skin = os.path.join(args.out, "skin")
    os.makedirs(skin, exist_ok=True)
    names = set()
    for name, paint in image_jobs():
        assert name not in names, name
        names.add(name)
        img = paint()
        img = img.convert("RGB") if img.mode == "RGB" else clean(img)
        img.save(os.path.join(skin, name), optimize=True)
    print("make_theme: %d images in %s" % (len(names), skin))
    if not args.no_sound:
        make_sounds(args.out)
        print("make_theme: sounds in %s" % os.path.join(args.out, "sound"))


if __name__ == "__main__":
    main()
