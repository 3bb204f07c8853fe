"""The real game against what a user's system may hand it, one class per kind
of fault. A standard stream closed: the display connection must not take its
descriptor, so a click on a panel row still selects the row and the clock goes
on, and console messages that could not be written are reported at the end,
with exit status 1. Too little memory for an image: one line that says so."""

import os
import stat
import struct
import tempfile
import unittest

import panel_player as p
from game_harness import Game, XServer

GAME = os.environ.get("MARSBASE_GAME", "marsbase")
NO_WRITE = "marsbase: standard output: cannot write: Bad file descriptor\n"


def launcher(folder, before="", after=""):
    """A launcher that starts the game from a shell, with `before` run first and
    `after` (redirections) on the game's command line."""
    path = os.path.join(folder, "marsbase-launcher")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\n{before}\nexec "{os.path.abspath(GAME)}" {after}\n')
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def start_through(game, path):
    """Starts `game` through the launcher at `path`: the harness starts what
    MARSBASE_GAME names."""
    previous = os.environ["MARSBASE_GAME"]
    os.environ["MARSBASE_GAME"] = path
    try:
        game.start()
    finally:
        os.environ["MARSBASE_GAME"] = previous


def row_selected(game, row):
    """Whether the panel's dark blue bar marks `row`."""
    shot = game.screenshot()
    top = p.PANEL_Y + row * p.ROW_HEIGHT
    return all(shot.pixel(x, top - 1) == p.DARK_BLUE for x in (p.PANEL_X + 150, p.PANEL_X + 250))


class ClosedStreams(unittest.TestCase):
    # descriptor closed, what the game prints on standard output and error, exit code
    CASES = [
        (0, "Mclick hit! 2\n", "", 0),
        (1, "", NO_WRITE, 1),
        (2, "Mclick hit! 2\n", "", 0),
    ]

    def test_a_click_selects_its_row_and_the_clock_goes_on_whichever_stream_is_closed(self):
        for fd, out, err, code in self.CASES:
            with self.subTest(closed=fd):
                launchers = tempfile.TemporaryDirectory()
                self.addCleanup(launchers.cleanup)
                with XServer() as x:
                    game = Game(x, limit=60)
                    self.addCleanup(game.close)
                    start_through(game, launcher(launchers.name, after=f"{fd}>&-"))
                    game.wait_for_hour(0)
                    p.click_until(game, p.PANEL_X + 100, p.PANEL_Y + p.HABITAT_ROW * p.ROW_HEIGHT
                                  + 5, lambda: row_selected(game, p.HABITAT_ROW),
                                  "the habitat's row selected")
                    watch = game.watch_clock()
                    clicked_at = watch.hour
                    watch.wait_for(clicked_at + 2)  # the loop is not stuck in a write
                    game.key("Escape")
                    self.assertEqual(game.wait_exit(), code, game.stderr())
                    self.assertEqual(game.stdout(), out)
                    self.assertEqual(game.stderr(), err)


def one_colour_rle8(width, height):
    """A valid BMP of `width` x `height` pixels of one colour, 8 bits a pixel
    run-length encoded: a file of some kilobytes per thousand lines for an
    image of a gigabyte once the game has converted it to 32 bits."""
    line = bytearray()
    left = width
    while left > 0:
        run = min(255, left)
        line += bytes([run, 1])
        left -= run
    stream = (bytes(line) + b"\0\0") * (height - 1) + bytes(line) + b"\0\1"
    palette = struct.pack("<II", 0x00000000, 0x00C08040)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(stream), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(stream), 0, 0, 2, 0)
    return header + info + palette + stream


class OutOfMemory(unittest.TestCase):
    SIDE = 16000        # pixels: 256 MB as read, 1 GB converted
    LIMIT_KIB = 400000  # of address space: more than twice what the game takes with its images

    def test_an_image_too_large_for_the_memory_available_is_named_in_one_line(self):
        big = one_colour_rle8(self.SIDE, self.SIDE)
        for name in ("mars.bmp", "lbox1.bmp"):
            with self.subTest(name):
                launchers = tempfile.TemporaryDirectory()
                self.addCleanup(launchers.cleanup)
                with XServer() as x:
                    game = Game(x, images={name: big}, limit=60)
                    self.addCleanup(game.close)
                    start_through(game, launcher(launchers.name,
                                                 before=f"ulimit -v {self.LIMIT_KIB}"))
                    self.assertEqual(game.wait_exit(), 1)
                    self.assertEqual(
                        game.stderr(),
                        f"marsbase: cannot load {name} from {game.folder}: the image, of "
                        f"{self.SIDE}x{self.SIDE} pixels, is too large for the memory available\n")


if __name__ == "__main__":
    unittest.main()
