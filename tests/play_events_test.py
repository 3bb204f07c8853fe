"""play_events (tools/manual/), which times the events the manual's figures
are made of, against marsbase-sim run as a user runs it on the same seeds:
the hours of the farm's first messages (a run one hour shorter has not
written them yet), the days the ledger first records a colonist short of water
or food, the deaths of the summary and its forecast's "full since hour", and
with the ten-year plan the same hour and the oxygen of the table's last row.

CTest sets (tests/CMakeLists.txt):
    MARSBASE_PLAY_EVENTS, MARSBASE_SIM   the two programs
    MARSBASE_SOURCE                      the source tree (tools/manual/ten-years.txt)
"""

import csv
import io
import os
import re
import subprocess
import tempfile
import unittest

import pytest

from harness.process import run

pytestmark = pytest.mark.ctest("docs.play_events", each="file", label="docs", timeout=300)

SEEDS = (1, 3)  # seed 3's nutrients run short before its food, seed 1's after
HOURS = 25000
PLAN_SEED, PLAN_HOURS = 6, 87600
TIMEOUT = 120  # seconds
MESSAGES = {"nutrients": "Not enough nutrients to sustain crop growth!",
            "crop_death": "Hydroponic crops died from lack of nutrients!"}
SHORT = {"water": "water", "food": "food"}  # the event: the resource colonists were short of


def play_events(first, last, hours, *actions):
    shown = run([os.environ["MARSBASE_PLAY_EVENTS"], str(first), str(last), str(hours), *actions],
                check=True)
    return list(csv.DictReader(io.StringIO(shown.stdout)))


class PlayEvents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rows = play_events(*SEEDS, HOURS)

    def simulate(self, seed, hours, *options):
        """marsbase-sim's run: (its table's last row, its messages, its standard error)."""
        with tempfile.TemporaryDirectory(prefix="marsbase-play-events-") as work:
            messages = os.path.join(work, "messages.txt")
            shown = run([os.environ["MARSBASE_SIM"], "--hours", str(hours), "--seed", str(seed),
                         "--every", str(max(hours, 1)), "--messages", messages, *options],
                        check=True)
            with open(messages) as f:
                said = f.read()
        return list(csv.DictReader(io.StringIO(shown.stdout)))[-1], said, shown.stderr

    def test_a_row_for_each_seed_in_order(self):
        self.assertEqual([int(r["seed"]) for r in self.rows],
                         list(range(SEEDS[0], SEEDS[1] + 1)))

    def test_the_farms_messages_come_first_in_the_hour_given(self):
        for row in self.rows:
            for event, message in MESSAGES.items():
                with self.subTest(seed=row["seed"], event=event):
                    hour = int(row[event])
                    self.assertGreater(hour, 0)
                    before = self.simulate(row["seed"], hour - 1)[1]
                    by = self.simulate(row["seed"], hour)[1]
                    self.assertNotIn(message, before)
                    self.assertIn(message, by)

    def test_the_colonists_first_shortage_is_on_the_ledgers_first_day_of_it(self):
        for row in self.rows:
            with tempfile.TemporaryDirectory(prefix="marsbase-play-events-") as work:
                ledger = os.path.join(work, "ledger.csv")
                self.simulate(row["seed"], HOURS, "--ledger", ledger)
                with open(ledger) as f:
                    days = list(csv.DictReader(f))
            for event, resource in SHORT.items():
                with self.subTest(seed=row["seed"], event=event):
                    short = [int(d["day"]) for d in days if d["resource"] == resource
                             and d["source"] == "colonists" and float(d["short"]) > 0]
                    # Ledger day d is hours 24d+1 to 24d+24.
                    self.assertEqual((int(row[event]) - 1) // 24, short[0])

    def test_the_deaths_and_the_full_store_are_the_summarys(self):
        for row in self.rows:
            with self.subTest(seed=row["seed"]):
                summary = self.simulate(row["seed"], HOURS, "--ledger", os.devnull)[2]
                deaths = [int(h) for h in re.search(r"deaths at hours ([\d, ]+)",
                                                    summary).group(1).split(", ")]
                self.assertEqual((int(row["first_death"]), int(row["last_death"])),
                                 (min(deaths), max(deaths)))
                self.assertEqual(int(row["store_full"]),
                                 int(re.search(r"full since hour (\d+)", summary).group(1)))

    def test_with_the_plan_the_store_full_and_the_oxygen_left_are_the_simulators(self):
        plan = os.path.join(os.environ["MARSBASE_SOURCE"], "tools", "manual", "ten-years.txt")
        (row,) = play_events(PLAN_SEED, PLAN_SEED, PLAN_HOURS, plan)
        last, _, notes = self.simulate(PLAN_SEED, PLAN_HOURS, "--actions", plan, "--ledger",
                                       os.devnull)
        self.assertEqual(int(row["first_death"]), -1, "the plan keeps the crew alive")
        self.assertEqual(int(row["store_full"]),
                         int(re.search(r"full since hour (\d+)", notes).group(1)))
        self.assertAlmostEqual(float(row["oxygen_left"]), float(last["oxygen"]), places=5)
        # What the forecast's rate is made of: the last day's fall of the stock.
        self.assertAlmostEqual(float(row["oxygen_last_day"]),
                               -float(re.search(r"oxygen: (-[\d.]+) kg a day", notes).group(1)),
                               places=5)

    def test_an_event_that_does_not_come_within_the_hours_is_minus_one(self):
        (row,) = play_events(1, 1, 400)  # before the water runs out
        self.assertEqual({k: v for k, v in row.items() if k not in ("seed", "oxygen_left",
                                                                    "oxygen_last_day")},
                         {k: "-1" for k in ("water", "food", "nutrients", "crop_death",
                                            "first_death", "last_death", "store_full")})

    def test_a_refused_action_stops_with_its_line(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as plan:
            plan.write("0 dismantle 0\n")
            plan.flush()
            refused = subprocess.run([os.environ["MARSBASE_PLAY_EVENTS"], "1", "1", "10",
                                      plan.name], capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(refused.returncode, 1)
        self.assertRegex(refused.stderr, r"^play_events: seed 1: line 1: .+\n$")
