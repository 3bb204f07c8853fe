"""The real game started with a standard stream closed: its display connection
must not take the closed descriptor, so a click on a panel row still selects
the row and the clock goes on; at the end, console messages that could not be
written are reported, with exit status 1."""

import os
import stat
import tempfile
import unittest

import panel_player as p
from game_harness import Game, XServer

GAME = os.environ.get("MARSBASE_GAME", "marsbase")
NO_WRITE = "marsbase: standard output: cannot write: Bad file descriptor\n"


def closing_launcher(folder, fd):
    """A launcher that starts the game with descriptor `fd` closed, as a shell's
    `N>&-` does."""
    path = os.path.join(folder, "marsbase-closed")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\nexec "{os.path.abspath(GAME)}" {fd}>&-\n')
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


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
                    # The harness starts what MARSBASE_GAME names.
                    previous = os.environ["MARSBASE_GAME"]
                    os.environ["MARSBASE_GAME"] = closing_launcher(launchers.name, fd)
                    try:
                        game.start()
                    finally:
                        os.environ["MARSBASE_GAME"] = previous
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


if __name__ == "__main__":
    unittest.main()
