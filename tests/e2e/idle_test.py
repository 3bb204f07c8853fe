"""The real game under Xvfb while it waits: what it costs, how soon it answers
a click, and that its hours keep their pace meanwhile.

The cost is the game's own CPU time (all its threads, from /proc) over hours
that it drew, so neither a loaded machine nor a slow screenshot moves the
figure: only the game's work counts, over the game's own beats."""

import statistics
import sys
import time
import unittest

from game_harness import CLICK_HOLD, HarnessError, Pointer
from game_test import ONE_HOUR, SLACK, GameCase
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
        first = 1  # hour 0 comes with start-up's own work
        seen = [game.wait_for_hour(first)]
        cpu_at_first = game.cpu_seconds()
        for hour in range(first + 1, first + IDLE_HOURS + 1):
            # Look only around the hour's due time: fewer screenshots, a quieter machine.
            time.sleep(max(0.0, seen[-1] + ONE_HOUR - SLACK - time.monotonic()))
            seen.append(game.wait_for_hour(hour, timeout=ONE_HOUR + 1))
        share = (game.cpu_seconds() - cpu_at_first) / (IDLE_HOURS * ONE_HOUR)
        print(f"\nwaiting: {share:.1%} of a core over {IDLE_HOURS} hours", file=sys.stderr)
        self.assertLessEqual(share, CPU_BUDGET,
                             f"{share:.1%} of a core over {IDLE_HOURS} hours of waiting")
        # Every hour was drawn in turn (none skipped); none came late on the
        # pace set by the first.
        lateness = [t - seen[0] - n * ONE_HOUR for n, t in enumerate(seen)]
        self.assertLess(max(lateness), SLACK, f"hours late by {lateness} s")
        game.key("Escape")
        self.assertEqual(game.wait_exit(ONE_HOUR + 1), 0)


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
