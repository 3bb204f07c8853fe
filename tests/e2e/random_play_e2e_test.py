"""Random play on the real game, built with AddressSanitizer, LeakSanitizer and
UndefinedBehaviorSanitizer, under Xvfb: a thousand random actions through XTEST
(clicks of any button and wheel turns anywhere on the screen, the panel and the
dialogs most of all, and keys other than Escape), then Escape. The game must
stay alive, keep answering (its clock runs and its panel reacts whenever the
play is stopped to look), and end with code 0 and no sanitizer report.

MARSBASE_RANDOM_PLAY_SEED picks another sequence of actions and
MARSBASE_RANDOM_PLAY_ACTIONS another number of them (longer runs: start this
module with python3 -m unittest in tests/e2e, with the environment that CTest
gives it); a failure names the seed and the number of actions sent.
"""

import os
import random
import subprocess
import sys
import tempfile
import time

import pytest

from harness import panel as p
from harness.game import GameCase
from harness.screen import WHITE

# Only on a sanitizer tree's game (make test-asan), whose label "asan" puts it
# with the unit tests that tree runs. Hard limit: about 50 s of actions on a
# quiet machine, a few looks at the game and its start and end, above the
# 260 s after which the harness kills the game itself.
pytestmark = pytest.mark.ctest("e2e.random_play_e2e_test", label=("e2e", "asan"), timeout=300,
                               processors=2, needs=("display", "sanitizers"))

ACTIONS = int(os.environ.get("MARSBASE_RANDOM_PLAY_ACTIONS", "1000"))
SEED = int(os.environ.get("MARSBASE_RANDOM_PLAY_SEED", "1"))
# Seconds after which the harness kills the game: sending takes about 0.05 s an
# action on a quiet machine, and a few times that on a loaded one.
RUN_LIMIT = 60 + 0.2 * ACTIONS
CHUNK = 50          # actions per xdotool run; the game is looked at between runs
CHECK_EVERY = 250   # actions between two looks at the clock and the panel
HOLD = 0.02         # seconds a button stays down: long enough for the game's polling
GAP = 0.02          # seconds after each action

SCREEN_W, SCREEN_H = 1024, 768
FRAME_X, FRAME_Y, FRAME_W, FRAME_H = 212, 200, 600, 300  # every dialog's frame
# Points inside the dialogs' buttons: "Close" and the small "X" of the module
# dialogs, "Cancel" and the four slots of the build dialog.
DIALOG_BUTTONS = [(730, 478), (798, 216), (730, 468)] + p.SLOT_BUTTONS
# A point on both "Close" (y 470..489) and "Cancel" (y 460..479), x 672..791:
# a click there closes whichever dialog is open, and outside the panel it does
# nothing when none is.
CLOSE_ANY_DIALOG = (730, 474)
CLOSE_TRIES = 3
# The two lists: the build dialog's types and the chemical plant's reactions.
LIST_AREA = (236, 254, 190, 150)
# Everything but Escape; no modifiers, so never Allegro's Ctrl+Alt+End.
KEYS = ["Return", "space", "Tab", "Up", "Down", "Left", "Right", "Home", "End",
        "Prior", "Next", "BackSpace", "Delete", "Insert", "a", "m", "x", "1", "F1", "KP_Enter"]
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                   "runtime error:")


class Player:
    """Random actions as xdotool script lines, and what they were, by kind."""

    def __init__(self, seed):
        self.random = random.Random(seed)
        self.kinds = {}

    def _count(self, kind):
        self.kinds[kind] = self.kinds.get(kind, 0) + 1

    def _in_panel(self):
        r = self.random
        area = r.randrange(100)
        if area < 45:    # the rows
            dx, dy = r.randrange(1, p.PANEL_W - 25), r.randrange(1, p.PANEL_H - 25)
        elif area < 80:  # the three buttons
            dx, dy = r.randrange(1, 75), r.randrange(p.PANEL_H - 25, p.PANEL_H)
        else:            # the scroll strip
            dx, dy = r.randrange(p.PANEL_W - 25, p.PANEL_W), r.randrange(1, p.PANEL_H)
        return p.PANEL_X + dx, p.PANEL_Y + dy

    def _in_dialog(self):
        r = self.random
        area = r.randrange(10)
        if area < 3:
            x, y = r.choice(DIALOG_BUTTONS)
            return x + r.randrange(-4, 5), y + r.randrange(-3, 4)
        if area < 7:
            x, y, w, h = LIST_AREA
            return x + r.randrange(w), y + r.randrange(h)
        return FRAME_X + r.randrange(FRAME_W), FRAME_Y + r.randrange(FRAME_H)

    def _anywhere(self):
        return self.random.randrange(SCREEN_W), self.random.randrange(SCREEN_H)

    def _click(self, point, button=1):
        x, y = point
        return [f"mousemove {x} {y}", f"mousedown {button}", f"sleep {HOLD}",
                f"mouseup {button}", f"sleep {GAP}"]

    def action(self):
        r = self.random
        kind = r.randrange(100)
        if kind < 30:
            self._count("panel clicks")
            return self._click(self._in_panel())
        if kind < 50:
            self._count("dialog clicks")
            return self._click(self._in_dialog())
        if kind < 62:
            self._count("clicks anywhere")
            return self._click(self._anywhere())
        if kind < 67:
            self._count("other buttons")
            where = self._in_panel() if r.randrange(2) else self._anywhere()
            return self._click(where, button=r.choice((2, 3)))
        if kind < 82:
            self._count("wheel turns")
            x, y = self._in_panel() if r.randrange(10) < 6 else self._anywhere()
            notches = r.randrange(1, 4)
            button = 4 if r.randrange(2) else 5
            return [f"mousemove {x} {y}", f"click --repeat {notches} --delay 5 {button}",
                    f"sleep {GAP}"]
        self._count("keys")
        return [f"key {r.choice(KEYS)}", f"sleep {GAP}"]


class RandomPlay(GameCase):
    def setUp(self):
        super().setUp()
        self.played = self.game(limit=RUN_LIMIT)
        self.script = tempfile.NamedTemporaryFile("w", suffix=".xdo", delete=False)
        self.script.close()
        self.addCleanup(os.remove, self.script.name)

    def where(self, sent):
        return f"seed {SEED}, after {sent} actions"

    def assert_alive(self, sent):
        if not self.played.running():
            self.fail(f"{self.where(sent)}: the game ended with code "
                      f"{self.played.wait_exit(1)}; stderr:\n{self.played.stderr()[-4000:]}")

    def dialog_up(self):
        """Whether a dialog's frame shows: white corners, black just inside."""
        shot = self.played.screenshot()
        right, bottom = FRAME_X + FRAME_W - 1, FRAME_Y + FRAME_H - 1
        return (shot.pixel(FRAME_X, FRAME_Y) == shot.pixel(right, bottom) == WHITE
                and shot.pixel(FRAME_X + 1, FRAME_Y + 1) == (0, 0, 0))

    def send(self, lines):
        with open(self.script.name, "w") as f:
            f.write("\n".join(lines) + "\n")
        subprocess.run(["xdotool", self.script.name], check=True, env=self.x.env(),
                       stdout=subprocess.DEVNULL, timeout=RUN_LIMIT)

    def assert_responsive(self, sent):
        """Closes whatever dialog is open, then the clock must run and the
        panel must answer a click on its first visible row."""
        game = self.played
        seen = []
        # A click can pass unseen on a loaded machine: a few tries to close the dialog.
        for _ in range(CLOSE_TRIES):
            p.click_at(game, *CLOSE_ANY_DIALOG)
            self.assert_alive(sent)
            latest = int(time.monotonic() - self.started) + 2  # an hour a second at most
            hour = game.hour_shown(range(latest, -1, -1))
            seen.append(hour)
            if hour is None:
                continue
            try:
                game.wait_for_hour(hour + 1)
                break
            except AssertionError:
                continue
        else:
            self.fail(f"{self.where(sent)}: the clock did not move on (hours seen: {seen})")
        try:
            p.click_panel_reported(game, 100, 5, "Mclick hit!")
        except AssertionError as error:
            self.fail(f"{self.where(sent)}: {error}")
        return hour

    def test_a_thousand_random_actions_leave_the_game_alive_and_it_ends_cleanly(self):
        game = self.played
        self.started = time.monotonic()
        game.start()
        game.wait_for_hour(0, timeout=15)  # the sanitizers slow the start

        player = Player(SEED)
        sent, sending, hour = 0, 0.0, 0
        looks, dialogs_seen = 0, 0  # a dialog was up at this many of the looks between runs
        while sent < ACTIONS:
            count = min(CHUNK, ACTIONS - sent)
            lines = [line for _ in range(count) for line in player.action()]
            began = time.monotonic()
            self.send(lines)
            sending += time.monotonic() - began
            sent += count
            self.assert_alive(sent)
            looks += 1
            dialogs_seen += self.dialog_up()
            if sent % CHECK_EVERY == 0 or sent == ACTIONS:
                hour = self.assert_responsive(sent)

        game.key("Escape")
        code = game.wait_exit(30)  # the leak check at the end takes its time
        err = game.stderr()
        self.assertEqual(code, 0, f"seed {SEED}: exit code {code}; stderr:\n{err[-4000:]}")
        for mark in SANITIZER_MARKS:
            self.assertNotIn(mark, err, f"seed {SEED}: sanitizer report:\n{err[-4000:]}")

        out = game.stdout()
        kinds = ", ".join(f"{n} {kind}" for kind, n in sorted(player.kinds.items()))
        print(f"\nseed {SEED}: {sent} actions sent in {sending:.1f} s ({kinds}); "
              f"the panel answered {out.count('Mclick hit!')} row and "
              f"{out.count('Mclick scroll!')} scroll clicks; a dialog was up at {dialogs_seen} of "
              f"{looks} looks; hour {hour} at the last look; "
              f"exit code {code}, {len(err)} bytes on stderr", file=sys.stderr)
