"""Screenshots of an X screen, and the game's font and clock on them.

Screenshot(ppm)      a binary PPM: `.width`, `.height`, `.pixel(x, y)` -> (r, g, b)
take(xserver)        a Screenshot of the whole screen (ImageMagick's import)
text_mask(text)      (width, height, rows) of Allegro's font for `text`, drawn by
                     MARSBASE_RENDER_TEXT; "#" marks a pixel of the text
shows_text(shot, x, y, text)
                     whether `shot` shows `text` in Allegro's font, in white,
                     with its top-left corner at (x, y)
clock_text(hour)     the clock line the main screen draws for `hour`, at
                     (CLOCK_X, CLOCK_Y)
"""

import functools
import subprocess

from harness.process import HarnessError, tool

CLOCK_X, CLOCK_Y = 350, 550
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def clock_text(hour):
    return f"Day {hour // 24 + 1}, {hour % 24:02d}:00"


@functools.lru_cache(maxsize=None)
def text_mask(text):
    out = subprocess.run([tool("MARSBASE_RENDER_TEXT"), text], check=True,
                         capture_output=True, text=True, timeout=10).stdout.split("\n")
    width, height = (int(v) for v in out[0].split())
    return width, height, out[1:1 + height]


class Screenshot:
    def __init__(self, ppm):
        # Binary PPM (P6): magic, width, height, maximum, then RGB triples.
        fields = []
        at = 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            if ppm[at:at + 1] == b"#":
                at = ppm.index(b"\n", at)
                continue
            end = at
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[at:end])
            at = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise HarnessError("the screenshot is not an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self._data = ppm[at + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self._data[i:i + 3])


def take(xserver):
    ppm = subprocess.run(["import", "-display", xserver.display, "-window", "root",
                          "-depth", "8", "ppm:-"],
                         check=True, capture_output=True, timeout=10).stdout
    return Screenshot(ppm)


def shows_text(shot, x, y, text):
    width, height, rows = text_mask(text)
    for dy in range(height):
        for dx in range(width):
            is_text = shot.pixel(x + dx, y + dy) == WHITE
            if is_text != (rows[dy][dx] == "#"):
                return False
    return True
