"""A long marsbase-sim --plan as a user meets it: it tells where it is (on a
terminal in one line drawn over itself, elsewhere a line every ten seconds),
its first SIGINT or SIGTERM writes the best plan so far, and a second ends
it at once. The search's ten seconds make it the planner's, beside its
table, rather than the quick loop's. The program is named by the
MARSBASE_SIM environment variable."""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import termios
import threading

import pytest

from harness import sim
from harness.sim import SIM, SimCase, default_signals, first_deaths

pytestmark = pytest.mark.ctest("marsbase_sim_long_search_e2e", each="file",
                               label=("e2e", "planner"), timeout=300)

SEARCH_LIMIT = 300  # seconds: a search for a plan runs many whole games
# A search far longer than any test waits for: thirty levels of a 114-year horizon.
ENDLESS = ["--hours", 1000000, "--max-actions", 30]


class LongSearch(SimCase):
    """A search the test stops, judged by the search's own progress, never by the clock."""

    def start(self, *args, **kwargs):
        process = subprocess.Popen([SIM, *map(str, args)], preexec_fn=default_signals, **kwargs)
        # A search that never gets where the test waits is ended, failing the test.
        watchdog = threading.Timer(240, process.kill)
        watchdog.start()
        self.addCleanup(watchdog.cancel)
        self.addCleanup(process.kill)
        return process

    def test_off_a_terminal_it_tells_where_it_is_and_the_plan_only_when_it_changed(self):
        # One thread: the line comes after ten seconds whatever the threads do.
        search = self.start(*ENDLESS, "--seeds", "1-2", "--jobs", 1, "--plan",
                            self.path("plan.txt"), stderr=subprocess.PIPE, text=True)
        self.assertIn("searching", search.stderr.readline())
        # Some ten seconds in: where it is, and the best plan as a plan file.
        told = search.stderr.readline()
        self.assertRegex(told, r"^marsbase-sim: plan: level \d+ of 30, \d+ plans tried, \d+ s; "
                               r"the best so far lives to hour \d+ \(\d+ actions?, \d+ modules?\), "
                               r"as a plan file:\n$")
        self.assertTrue(search.stderr.readline().startswith("marsbase-sim:   # A plan of"))
        search.send_signal(signal.SIGTERM)
        _, rest = search.communicate(timeout=60)
        self.assertEqual(search.returncode, 128 + signal.SIGTERM, rest)
        self.assertNotIn("\r", told + rest)

    def terminal(self, columns):
        """A pseudo-terminal `columns` wide: the search's side, and the test's."""
        ours, theirs = pty.openpty()
        fcntl.ioctl(theirs, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        self.addCleanup(os.close, ours)
        return ours, theirs

    def read_until(self, fd, pattern, seen):
        """Reads the terminal into `seen` (a list of str) until `pattern` matches
        its latest status line; returns the match."""
        while True:
            ready, _, _ = select.select([fd], [], [], 60)
            self.assertTrue(ready, "the search fell silent: " + "".join(seen)[-500:])
            try:
                seen.append(os.read(fd, 4096).decode())
            except OSError:  # the search has ended and closed the terminal
                self.fail("".join(seen)[-500:])
            latest = "".join(seen).rsplit("\r", 1)[-1]
            found = re.search(pattern, latest)
            if found:
                return found

    def test_on_a_terminal_one_status_line_is_redrawn_and_the_stop_writes_the_best_plan(self):
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal.Signals(number).name):
                plan = self.write("plan.txt", "0 react 6 sabatier\n")
                ours, theirs = self.terminal(100)
                search = self.start(*ENDLESS, "--seeds", "1-2", "--jobs", 2, "--plan", plan,
                                    stderr=theirs)
                os.close(theirs)
                seen = []
                at = self.read_until(ours, r"marsbase-sim: plan: level (\d+) of 30, \d+ plans "
                                           r"tried, \d+ s; best so far: lives to hour \d+ ", seen)
                level = int(at.group(1))
                search.send_signal(number)
                self.assertEqual(search.wait(timeout=60), 128 + number)
                while select.select([ours], [], [], 0)[0]:
                    try:
                        seen.append(os.read(ours, 4096).decode())
                    except OSError:
                        break
                text = "".join(seen)
                lines = text.replace("\r\n", "\n").split("\n")
                # The status line is drawn over itself: the search's first line, its
                # status line, then the line of the stop.
                self.assertEqual(len([line for line in lines if line]), 2, text)
                statuses = [status for status in lines[1].split("\r")
                            if status.startswith("marsbase-sim: plan: level")]
                self.assertTrue(statuses, text)
                for status in statuses:
                    self.assertLess(len(status.replace("\x1b[K", "")), 100, status)
                stop = re.search(r"\x1b\[Kmarsbase-sim: search stopped by "
                                 f"{signal.Signals(number).name} at level (\\d+) of 30, .*: the "
                                 r"best plan so far written to '.*plan.txt': no plan found keeps "
                                 r"all 10 colonists alive through hour 1000000 on seeds 1, 2; "
                                 r"this one lives longest, to the first death at hour (\d+) ",
                                 text)
                self.assertIsNotNone(stop, text)
                # Stopped within the level it was seen at, or the next at the latest.
                self.assertIn(int(stop.group(1)), (level, level + 1))
                replay = sim.run("--hours", 1000000, "--seeds", "1-2", "--actions", plan,
                                         timeout=SEARCH_LIMIT)
                deaths = first_deaths(replay.stderr)
                self.assertEqual(min(deaths.values()), int(stop.group(2)), replay.stderr)

    def test_a_second_signal_ends_the_search_at_once_with_no_plan_written(self):
        plan = self.write("plan.txt", "0 react 6 sabatier\n")
        search = self.start(*ENDLESS, "--seeds", "1-2", "--jobs", 2, "--plan", plan,
                            stderr=subprocess.PIPE, text=True)
        self.assertIn("searching", search.stderr.readline())
        # Both signals wait while the search is stopped, and come together.
        search.send_signal(signal.SIGSTOP)
        search.send_signal(signal.SIGINT)
        search.send_signal(signal.SIGTERM)
        search.send_signal(signal.SIGCONT)
        search.communicate(timeout=60)
        self.assertIn(search.returncode, (-signal.SIGINT, -signal.SIGTERM))
        with open(plan) as f:
            self.assertEqual(f.read(), "0 react 6 sabatier\n")
        self.assertEqual(os.listdir(self.dir), ["plan.txt"])
