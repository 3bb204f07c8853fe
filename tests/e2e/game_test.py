"""The real game under Xvfb: start-up, the clock, the ways a run ends, and the
start-up failures a player can meet."""

import os
import re
import struct
import time

import pytest

from harness.game import DIRECTORY, IMAGES, KEY_LATENESS, LATENESS, GameCase, first_beat_after
from harness.panel import ROW_1
from harness.screen import clock_text

pytestmark = pytest.mark.ctest("e2e.game_test", label="e2e", timeout=120, processors=2,
                               needs="display")

ONE_HOUR = 1.0     # real seconds per simulated hour
EXIT_LATENESS = 0.5  # seconds from the beat of the last hour to the end of the process
# A close request ends the wait at once: the run ends well within the hour.
CLOSE_LATENESS = ONE_HOUR / 2


def meets(interval, expected, slack):
    """Whether an interval that holds a measured time meets expected +- slack."""
    low, high = interval
    return low <= expected + slack and high >= expected - slack


def between(watch, earlier, later):
    """The interval holding the time from the beginning of hour `earlier` to
    that of hour `later`."""
    (early_low, early_high), (late_low, late_high) = watch.began[earlier], watch.began[later]
    return late_low - early_high, late_high - early_low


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


TWO_COLOURS = struct.pack("<II", 0x00FF0000, 0x0000FF00)


def rle8(stream, offset=62, palette=TWO_COLOURS):
    """A 4x2 BMP of 8 bits with a palette of two colours, run-length encoded as
    `stream`; `offset` is the header's pixel offset."""
    header = struct.pack("<2sIHHI", b"BM", 62 + len(stream), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, 4, 2, 1, 8, 1, len(stream), 0, 0, 2, 0)
    return header + info + palette + bytes(stream)


def harmful_variants():
    """Files that Allegro's own reader would follow out of the image."""
    sound = [4, 0, 0, 0, 4, 1, 0, 1]
    return {
        "a run past the end of a line": rle8([5, 0, 0, 0, 4, 1, 0, 1]),
        "a move above the top line, then pixels": rle8([0, 2, 0, 2, 4, 1, 0, 1]),
        # The reader takes the palette to end at the offset: here the pixels
        # start with the first colour, which reads as a run of 255 pixels.
        "pixels that start inside the palette":
            rle8(sound, offset=54, palette=struct.pack("<II", 0x000000FF, 0x0000FF00)),
    }


class StartUp(GameCase):
    # The game's one-second timer starts before the graphics mode and the
    # images: a start-up slower than an hour, on a machine crowded by the other
    # runs, would leave hour 0 on the screen too briefly to be seen. This case
    # runs alone.
    @pytest.mark.ctest(run_serial=True)
    def test_hour_zero_is_drawn_before_the_first_tick(self):
        game = self.game().start()
        # Hour 0 exists only before the first tick: seeing it is seeing the
        # screen drawn before it. The rest of that first screen comes with it.
        texts = [(350, 550, clock_text(0)),
                 (10, 550, "Station 1: Dunra Station"),
                 (10, 560, "Lat: 19.33; Lon: -33.25"),
                 (10, 580, "Crew: 10"),
                 (350, 730, "Total: 2400.00 kg"),
                 (350, 740, "Space: 10000.00 kg")]
        shot = game.wait_for_screen(
            lambda shot: game.hour_shown([1, 2], shot) is not None
            or all(game.shows_text(x, y, text, shot) for x, y, text in texts),
            what="the first screen")
        self.assertIsNone(game.hour_shown([1, 2], shot),
                          "a tick ran before hour 0 was on the screen")
        # The base's dot: 19.33 N, 33.25 W on the 1024x512 map is (422, 201).
        self.assertEqual(shot.pixel(422, 201), (255, 255, 255))


class Clock(GameCase):
    def test_the_clock_advances_one_hour_a_second(self):
        game = self.game().start()
        watch = game.watch_clock()
        first = watch.hour + 1  # the first hour seen beginning
        watch.wait_for(first + 5)
        # The timer beats on a grid: an hour is off it by the game's lateness in
        # drawing it only, and the five hours together no more than one.
        for hour in range(first + 1, first + 6):
            gap = between(watch, hour - 1, hour)
            self.assertTrue(meets(gap, ONE_HOUR, LATENESS),
                            f"hour {hour} began {gap[0]:.2f} to {gap[1]:.2f} s after the one before")
        total = between(watch, first, first + 5)
        self.assertTrue(meets(total, 5 * ONE_HOUR, LATENESS),
                        f"five hours took {total[0]:.2f} to {total[1]:.2f} s")
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)


class Ending(GameCase):
    def test_escape_ends_the_run_after_the_next_tick(self):
        game = self.game().start()
        watch = game.watch_clock()
        first = watch.hour + 1
        watch.wait_for(first + 2)  # three hours seen beginning place the timer's beats
        grid = watch.grid(range(first, first + 3))
        # Pressed right after a beat: well before the next one.
        pressed = time.monotonic()
        game.key("Escape")
        delivered = time.monotonic()
        code, alive, ended = game.wait_exit_seen()
        self.assertEqual(code, 0)
        self.assertEqual(game.stderr(), "")
        # The run ends at the first beat after the game read the key, not before...
        not_before = first_beat_after(grid, pressed)[0]
        self.assertGreater(ended, not_before, "Escape ended the run before the next tick")
        # ...and not a beat later.
        not_after = first_beat_after(grid, delivered + KEY_LATENESS)[1] + EXIT_LATENESS
        self.assertTrue(alive is None or alive < not_after,
                        f"the run went on {alive - delivered:.2f} s after Escape")

    def test_escape_followed_by_another_key_does_not_end_the_run(self):
        game = self.game().start()
        watch = game.watch_clock()
        watch.wait_for(watch.hour + 1)
        game.key("Escape", "a")  # both right after a beat: only the last key counts
        # Fails if the run ended at the next tick.
        watch.wait_for(watch.hour + 2)
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)

    def test_the_close_request_ends_the_run_after_one_more_hour(self):
        game = self.game().start()
        watch = game.watch_clock()
        watch.wait_for(watch.hour + 1)  # right after a beat
        game.send_close()
        asked = time.monotonic()
        # The request ends the wait at once; one more hour runs, then the end.
        code, alive, _ = game.wait_exit_seen()
        self.assertEqual(code, 0)
        self.assertTrue(alive is None or alive - asked < CLOSE_LATENESS,
                        "the run waited for the timer instead of ending the wait")
        self.assertEqual(game.stderr(), "")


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
        game.wait_for_next_hour()  # the game has polled the buttons since
        self.assertEqual(game.stdout(), "", "a click before the last button was released")
        game.button_up(3)
        self.assertEqual(game.wait_for_stdout("Mclick hit! 1\n"), "Mclick hit! 1\n")
        game.wait_for_next_hour()
        self.assertEqual(game.stdout(), "Mclick hit! 1\n")

    def test_a_button_held_across_ticks_clicks_only_when_released(self):
        game = self.started()
        game.button_down(1)
        game.wait_for_hour(2)
        self.assertEqual(game.stdout(), "", "pressing a button made a click")
        game.button_up(1)
        self.assertEqual(game.wait_for_stdout("Mclick hit! 1\n"), "Mclick hit! 1\n")


class StartUpFailures(GameCase):
    LINE = re.compile(r"^marsbase: [^\n]+\n$")

    def assertStartUpFailure(self, game, *fragments):
        self.assertEqual(game.wait_exit(), 1)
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

    def test_each_harmful_image_is_refused_with_one_line(self):
        for name in IMAGES:
            for fault, content in harmful_variants().items():
                with self.subTest(image=name, fault=fault):
                    game = self.game(images={name: content}).start()
                    self.assertStartUpFailure(game, f"cannot load {name} from {game.folder}",
                                              "save it uncompressed")
