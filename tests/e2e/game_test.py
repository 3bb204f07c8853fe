"""The real game under Xvfb: start-up, the clock, the ways a run ends, and the
start-up failures a player can meet."""

import os
import re
import struct
import time
import unittest

from game_harness import DIRECTORY, IMAGES, Game, XServer, clock_text

ONE_HOUR = 1.0  # real seconds per simulated hour
SLACK = 0.35    # timer, polling and screenshot latency allowed around it


def asset(name):
    with open(os.path.join(os.environ["MARSBASE_ASSETS"], name), "rb") as f:
        return f.read()


def bad_variants(bmp):
    """The broken files a player may put in an image's place, by fault."""
    huge = bytearray(bmp)
    huge[18:26] = struct.pack("<ii", 100_000, 100_000)
    return {
        "an empty file": b"",
        "a truncated header": bmp[:30],
        "truncated pixel data": bmp[:len(bmp) // 2],
        "absurd dimensions": bytes(huge),
        "a PNG renamed": asset("mars-equirectangular-512x256.png"),
        "a directory": DIRECTORY,
    }


class GameCase(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.addCleanup(self.x.stop)

    def game(self, **kwargs):
        game = Game(self.x, **kwargs)
        self.addCleanup(game.close)
        return game


class StartUp(GameCase):
    def test_hour_zero_is_drawn_before_the_first_tick(self):
        game = self.game().start()
        started = time.monotonic()
        seen = game.wait_for_hour(0, timeout=5)
        shot = game.screenshot()
        self.assertIsNone(game.hour_shown([1, 2], shot),
                          "a tick ran before hour 0 was on the screen")
        self.assertTrue(game.shows_text(10, 550, "Station 1: Dunra Station", shot))
        self.assertTrue(game.shows_text(10, 560, "Lat: 19.33; Lon: -33.25", shot))
        self.assertTrue(game.shows_text(10, 580, "Crew: 10", shot))
        self.assertTrue(game.shows_text(350, 730, "Total: 2400.00 kg", shot))
        self.assertTrue(game.shows_text(350, 740, "Space: 10000.00 kg", shot))
        # The base's dot: 19.33 N, 33.25 W on the 1024x512 map is (422, 201).
        self.assertEqual(shot.pixel(422, 201), (255, 255, 255))
        self.assertLess(seen - started, ONE_HOUR + SLACK)


class Clock(GameCase):
    def test_the_clock_advances_one_hour_a_second(self):
        game = self.game().start()
        game.wait_for_hour(0)
        seen = [game.wait_for_hour(hour, timeout=ONE_HOUR + 1) for hour in range(1, 6)]
        # Each hour is seen up to a screenshot late: single steps vary, their mean not.
        for earlier, later in zip(seen, seen[1:]):
            self.assertAlmostEqual(later - earlier, ONE_HOUR, delta=2 * SLACK)
        self.assertAlmostEqual((seen[-1] - seen[0]) / (len(seen) - 1), ONE_HOUR, delta=SLACK / 2)
        game.key("Escape")
        self.assertEqual(game.wait_exit(3), 0)


class Ending(GameCase):
    def test_escape_ends_the_run_after_the_next_tick(self):
        game = self.game().start()
        game.wait_for_hour(1)
        pressed = time.monotonic()
        game.key("Escape")
        time.sleep(0.1)
        self.assertTrue(game.running(), "Escape ended the run before the next tick")
        self.assertEqual(game.wait_exit(ONE_HOUR + 1), 0)
        self.assertLess(time.monotonic() - pressed, ONE_HOUR + SLACK)
        self.assertEqual(game.stderr(), "")

    def test_escape_followed_by_another_key_does_not_end_the_run(self):
        game = self.game().start()
        game.wait_for_hour(1)
        game.key("Escape", "a")  # both before the next tick: only the last key counts
        game.wait_for_hour(3, timeout=2 * ONE_HOUR + 1)
        self.assertTrue(game.running())
        game.key("Escape")
        self.assertEqual(game.wait_exit(ONE_HOUR + 1), 0)

    def test_the_close_request_ends_the_run_after_one_more_hour(self):
        game = self.game().start()
        game.wait_for_hour(1)
        asked = time.monotonic()
        game.send_close()
        # The request ends the wait at once; one more hour runs, then the end.
        self.assertEqual(game.wait_exit(ONE_HOUR + 1), 0)
        self.assertLess(time.monotonic() - asked, ONE_HOUR / 2,
                        "the run waited for the timer instead of ending the wait")
        self.assertEqual(game.stderr(), "")


ROW_1 = (720, 605)  # inside the panel's row area: a release there prints "Mclick hit! 1"


class MouseButtons(GameCase):
    def started(self):
        game = self.game().start()
        game.wait_for_hour(0)
        game.move(*ROW_1)
        return game

    def test_two_buttons_released_one_after_the_other_make_one_click(self):
        game = self.started()
        game.button_down(1)
        game.button_down(3)
        game.button_up(1)
        time.sleep(0.2)
        self.assertEqual(game.stdout(), "", "a click before the last button was released")
        game.button_up(3)
        self.assertEqual(game.wait_for_stdout("Mclick hit! 1\n", timeout=2), "Mclick hit! 1\n")
        time.sleep(0.2)
        self.assertEqual(game.stdout(), "Mclick hit! 1\n")

    def test_a_button_held_across_ticks_clicks_only_when_released(self):
        game = self.started()
        game.button_down(1)
        game.wait_for_hour(2, timeout=2 * ONE_HOUR + 1)
        self.assertEqual(game.stdout(), "", "pressing a button made a click")
        game.button_up(1)
        self.assertEqual(game.wait_for_stdout("Mclick hit! 1\n", timeout=2), "Mclick hit! 1\n")


class StartUpFailures(GameCase):
    LINE = re.compile(r"^marsbase: [^\n]+\n$")

    def assertStartUpFailure(self, game, *fragments):
        self.assertEqual(game.wait_exit(10), 1)
        err = game.stderr()
        self.assertRegex(err, self.LINE, "not exactly one line on standard error")
        for fragment in fragments:
            self.assertIn(fragment, err)

    def test_without_a_display_the_game_says_so(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        game = self.game(env=env).start()
        self.assertStartUpFailure(game, "no display")

    def test_each_missing_image_is_named_with_its_folder(self):
        for name in IMAGES:
            with self.subTest(name):
                game = self.game(images={name: None}).start()
                self.assertStartUpFailure(game, f"cannot load {name} from {game.folder}",
                                          "no such file")

    def test_each_bad_image_is_refused_with_one_line(self):
        for name in IMAGES:
            for fault, content in bad_variants(asset(name)).items():
                with self.subTest(image=name, fault=fault):
                    game = self.game(images={name: content}).start()
                    self.assertStartUpFailure(game, f"cannot load {name} from {game.folder}")


if __name__ == "__main__":
    unittest.main()
