"""The real game under Xvfb while it waits: how often its threads wake, how
soon it answers a click, and that its hours keep their pace meanwhile.

The wake-ups are the kernel's count of each thread's context switches (from
/proc) over hours that the game drew: what the game's wait does, whatever the
machine's load or the cost of a wake-up on it. Its CPU share is measured in
make bench (bench/idle_usage.py), beside a floor."""

import statistics
import sys
import time

import pytest

from harness.display import Pointer
from harness.game import CLICK_HOLD, GameCase
from harness.panel import CLICK_TRIES, ROW_1
from harness.process import HarnessError

pytestmark = pytest.mark.ctest("e2e.idle_test", label="e2e", timeout=120, processors=2,
                               needs="display")

IDLE_HOURS = 10
# Wake-ups of any one thread in an hour of waiting (a second): the loop's yield
# wakes about 250 times (the 4 ms timer slack), Allegro's input thread some 300
# times and its timer thread 100. Without the slack the loop wakes some 12 000
# times: a busy wait.
MOST_WAKE_UPS = 2000
# The waiting loop polls the input in a yield that sleeps: the main thread goes
# to sleep some 250 times an hour. A loop that spins without the yield never does.
FEWEST_MAIN_SLEEPS = 20
CLICKS = 10
CLICK_BUDGET = 0.020  # s from the release to its line, median of the clicks
CLICK_GAP = 0.1       # s between a click's release and the next press
LOST_CLICK_WAIT = 1.0  # s without an answer after which a click counts as lost and is sent again


class Waiting(GameCase):
    def test_the_waiting_game_sleeps_between_polls_wakes_seldom_and_keeps_its_hours(self):
        game = self.game(limit=IDLE_HOURS + 20).start()
        watch = game.watch_clock()
        first = watch.wait_for(watch.hour + 1)  # hour 0 comes with start-up's own work
        before = game.context_switches()
        last = watch.wait_for(first + IDLE_HOURS, timeout=IDLE_HOURS + 5)
        after = game.context_switches()
        # Both readings follow a change of the clock by one screenshot: the
        # window holds the game's hours from the first to the last.
        hours = last - first
        per_hour = {}
        for tid, (voluntary, involuntary) in after.items():
            was_voluntary, was_involuntary = before.get(tid, (0, 0))
            per_hour[tid] = ((voluntary - was_voluntary) / hours,
                             (involuntary - was_involuntary) / hours)
        report = "; ".join(f"thread {tid}{' (main)' if tid == game.pid else ''}: "
                           f"{sleeps:.0f} sleeps + {preempted:.0f} preemptions"
                           for tid, (sleeps, preempted) in sorted(per_hour.items()))
        print(f"\nwaiting, wake-ups an hour over {hours} hours: {report}", file=sys.stderr)
        for tid, (sleeps, preempted) in per_hour.items():
            self.assertLessEqual(sleeps + preempted, MOST_WAKE_UPS,
                                 f"thread {tid} wakes like a busy wait: {report}")
        self.assertIn(game.pid, per_hour)
        self.assertGreaterEqual(per_hour[game.pid][0], FEWEST_MAIN_SLEEPS,
                                f"the main thread spins instead of sleeping: {report}")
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
