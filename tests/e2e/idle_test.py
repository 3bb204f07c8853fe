"""The real game under Xvfb while it waits: what it costs, how soon it answers
a click, and that its hours keep their pace meanwhile.

The cost is the game's own CPU time (all its threads, from /proc) over hours
that it drew, so neither a loaded machine nor a slow screenshot moves the
figure: only the game's work counts, over the game's own beats."""

import statistics
import sys
import time
import unittest

from game_harness import CLICK_HOLD, GameCase, HarnessError, Pointer
from game_test import ONE_HOUR
from panel_player import CLICK_TRIES

IDLE_HOURS = 10
CPU_BUDGET = 0.03  # share of one core while the game waits
CLICKS = 10
CLICK_BUDGET = 0.020  # s from the release to its line, median of the clicks
CLICK_GAP = 0.1       # s between a click's release and the next press
LOST_CLICK_WAIT = 1.0  # s without an answer after which a click counts as lost and is sent again

ROW_1 = (720, 605)  # inside the panel's row area: a release there prints "Mclick hit! 1"


class Waiting(GameCase):
    def test_the_waiting_game_takes_little_cpu_and_keeps_its_hours(self):
        game = self.game(limit=IDLE_HOURS + 20).start()
        watch = game.watch_clock()
        first = watch.wait_for(watch.hour + 1)  # hour 0 comes with start-up's own work
        cpu_at_first = game.cpu_seconds()
        last = watch.wait_for(first + IDLE_HOURS, timeout=IDLE_HOURS + 5)
        # Both readings follow a change of the clock by one screenshot: the
        # window holds the game's hours from the first to the last.
        share = (game.cpu_seconds() - cpu_at_first) / ((last - first) * ONE_HOUR)
        print(f"\nwaiting: {share:.1%} of a core over {last - first} hours", file=sys.stderr)
        self.assertLessEqual(share, CPU_BUDGET,
                             f"{share:.1%} of a core over {last - first} hours of waiting")
        # No hour late: every hour that began meanwhile sits on one grid of
        # timer beats, each drawn within the lateness allowed.
        earliest, latest = watch.grid(range(first, last + 1))
        self.assertLessEqual(earliest, latest, f"an hour came late: {watch.began}")
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)


class Clicks(GameCase):
    def test_a_click_is_answered_within_20_ms(self):
        game = self.game().start()
        game.wait_for_hour(0)
        game.move(*ROW_1)
        latencies = []
        lost = 0
        with Pointer(self.x) as pointer:
            for click in range(CLICKS):
                for attempt in range(CLICK_TRIES):
                    pointer.button(1, down=True)
                    time.sleep(CLICK_HOLD)  # long enough for the game's polling to see it
                    before = game.stdout_size()
                    released = pointer.button(1, down=False)
                    try:
                        answered = game.stdout_time("Mclick hit! 1\n", before, LOST_CLICK_WAIT,
                                                    what=f"click {click + 1}, try {attempt + 1}")
                        break
                    except HarnessError:
                        # Starved, Allegro can take a press and its release in one go:
                        # the click leaves no trace. It is sent again; no latency to take.
                        lost += 1
                        if attempt == CLICK_TRIES - 1:
                            raise
                latencies.append(answered - released)
                time.sleep(CLICK_GAP)
        median = statistics.median(latencies)
        print(f"\nclicks: median {median * 1e3:.1f} ms, slowest {max(latencies) * 1e3:.1f} ms, "
              f"{lost} lost and sent again", file=sys.stderr)
        self.assertLessEqual(median, CLICK_BUDGET,
                             "median %.1f ms; each: %s ms" %
                             (median * 1e3, ", ".join(f"{t * 1e3:.1f}" for t in latencies)))
        self.assertEqual(game.stdout(), "Mclick hit! 1\n" * CLICKS, "not one line per click taken")


if __name__ == "__main__":
    unittest.main()
