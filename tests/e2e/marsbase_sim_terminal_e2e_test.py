"""marsbase-sim on a terminal (a pseudo-terminal, as a terminal emulator gives
its shell): a first run shows a screenful, a short table at round hours and
the messages counted, while whatever goes into a pipe or a file, the table,
the messages and --messages FILE, stays byte for byte what it is without a
terminal. The program is named by the MARSBASE_SIM environment variable."""

import os
import re

import pytest

import harness.terminal
from harness.sim import SIM, SimCase, run

pytestmark = pytest.mark.ctest("marsbase_sim_terminal_e2e", each="class",
                               label=("e2e", "simulator"), timeout=300)

YEARS = 26280  # three years: the water, the nutrients, the crop and the crew all run out
ROWS = harness.terminal.TERMINAL_SIZE[0]
TERMINAL_STEP = 5000  # the table's round step for YEARS hours on a terminal
NOTE = f"marsbase-sim: on a terminal, a row every {TERMINAL_STEP} hours (--every K)"
MESSAGES = ["Out of food/water!", "DEAD!", "Not enough nutrients to sustain crop growth!",
            "Hydroponic crops died from lack of nutrients!"]


def on_terminal(args, **kwargs):
    """marsbase-sim run with `args` by harness.terminal.on_terminal."""
    return harness.terminal.on_terminal([SIM, *args], **kwargs)


def hours_of(rows):
    return [int(row.split(",", 1)[0]) for row in rows]


class FirstRun(SimCase):
    """`marsbase-sim --hours N` typed at a terminal."""

    def test_a_first_run_shows_a_short_table_at_round_hours_the_messages_counted_and_the_summary(
            self):
        status, shown, _, _ = on_terminal(["--hours", YEARS, "--seed", 1])
        self.assertEqual(status, 0, shown)
        lines = shown.splitlines()
        self.assertLess(len(lines), ROWS, shown)
        full = run("--hours", YEARS, "--seed", 1)
        header, *rows = full.stdout.splitlines()
        self.assertIn(header, lines)
        shown_rows = [line for line in lines if re.match(r"\d+,", line)]
        expected = [0, *range(TERMINAL_STEP, YEARS, TERMINAL_STEP), YEARS]
        self.assertEqual(hours_of(shown_rows), expected)
        self.assertEqual(shown_rows, [rows[hour] for hour in expected])  # each row as in a pipe
        self.assertIn(NOTE, lines)
        # Each message stands on lines of its own, counted; the summary ends the screen.
        for message in MESSAGES:
            with self.subTest(message):
                counted = [line for line in lines if message in line]
                self.assertGreaterEqual(len(counted), 1, shown)
                for line in counted:
                    self.assertRegex(line, rf"^{re.escape(message)} \((\d+ times in )?hours? \d+")
        self.assertEqual(lines[-1], full.stderr.splitlines()[-1])
        self.assertTrue(lines[-1].startswith(f"marsbase-sim: {YEARS} hours run, seed 1, crew 0 "
                                             "of 10 alive"), lines[-1])

    def test_every_asks_for_the_rows_it_names_on_a_terminal_too(self):
        for every, hours in [(1, 30), (7, 30), (1000, YEARS)]:
            with self.subTest(every=every):
                status, shown, _, _ = on_terminal(["--hours", hours, "--seed", 1, "--every", every,
                                                   "--quiet"])
                self.assertEqual(status, 0, shown)
                rows = [line for line in shown.splitlines() if re.match(r"\d+,", line)]
                expected = [*range(0, hours, every), hours]
                self.assertEqual(hours_of(rows), expected)
                self.assertNotIn("on a terminal, a row every", shown)

    def test_a_run_of_few_hours_shows_every_hour_without_a_word_on_it(self):
        status, shown, _, _ = on_terminal(["--hours", 10, "--seed", 1])
        self.assertEqual(status, 0, shown)
        rows = [line for line in shown.splitlines() if re.match(r"\d+,", line)]
        self.assertEqual(hours_of(rows), list(range(11)))
        self.assertNotIn("on a terminal, a row every", shown)


class PipesAndFiles(SimCase):
    """What does not go to the terminal is what it is without one."""

    def test_the_table_into_a_pipe_is_whole_while_the_terminal_gets_the_messages_counted(self):
        status, shown, table, _ = on_terminal(["--hours", YEARS, "--seed", 1], stdout=False)
        self.assertEqual(status, 0, shown)
        full = run("--hours", YEARS, "--seed", 1)
        self.assertEqual(table, full.stdout)
        self.assertNotIn("on a terminal, a row every", shown)
        self.assertEqual(shown.count("Out of food/water!"), 1, shown)
        self.assertTrue(shown.endswith(full.stderr.splitlines()[-1] + "\n"), shown)

    def test_the_messages_into_a_pipe_are_the_games_own_while_the_terminal_gets_a_short_table(
            self):
        status, shown, _, messages = on_terminal(["--hours", YEARS, "--seed", 1], stderr=False)
        self.assertEqual(status, 0, shown)
        full = run("--hours", YEARS, "--seed", 1)
        # The note on the terminal's table goes where the notes go, in its place.
        self.assertEqual(messages, NOTE + "\n" + full.stderr)
        self.assertLess(len(shown.splitlines()), ROWS)

    def test_messages_file_keeps_every_message_and_csv_file_every_row(self):
        for k, args in enumerate([["--messages", "m.txt"], ["--csv", "t.csv"],
                                  ["--csv", "t.csv", "--flows"]]):
            with self.subTest(args=args):
                terminal, pipe = self.path(f"{k}-terminal"), self.path(f"{k}-pipe")
                os.mkdir(terminal)
                os.mkdir(pipe)
                status, shown, _, _ = on_terminal(["--hours", YEARS, "--seed", 1, *args],
                                                  cwd=terminal)
                self.assertEqual(status, 0, shown)
                full = run("--hours", YEARS, "--seed", 1, *args, cwd=pipe)
                self.assertEqual(full.returncode, 0, full.stderr)
                self.assertEqual(os.listdir(terminal), [args[1]])
                with open(os.path.join(terminal, args[1]), "rb") as a, \
                        open(os.path.join(pipe, args[1]), "rb") as b:
                    self.assertEqual(a.read(), b.read(), args[1])
                if "--csv" in args:  # the messages come to the terminal on standard output
                    self.assertEqual(shown.count("Out of food/water!"), 1, shown)
                    self.assertGreater(full.stdout.count("Out of food/water!\n"), YEARS)
                else:
                    self.assertNotIn("Out of food/water!", shown)
