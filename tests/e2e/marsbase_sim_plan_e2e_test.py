"""marsbase-sim --plan run as a user runs it: the plan file replays with
--actions to the outcome the report gave, bad input is refused before the
search, and an interrupted search leaves the plan's path as it was. The program
is named by the MARSBASE_SIM environment variable."""

import functools
import os
import re
import resource
import signal
import subprocess
import threading
import time

import pytest

from harness import sim
from harness.sim import SIM, SimCase

pytestmark = pytest.mark.ctest("marsbase_sim_plan_e2e", each="file", label=("e2e", "simulator"),
                               timeout=300)

SEARCH_LIMIT = 300  # seconds: a search for a plan runs many whole games
MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "man",
                      "marsbase-sim.6.in")


def manual_entry(option):
    """The text of OPTION's entry in the manual page's source, its escapes read."""
    with open(MANUAL) as f:
        source = f.read().replace("\\-", "-").replace("\\~", " ").replace("\\ ", " ")
    entry = source.split(f'\n.BI {option} "', 1)[1].split("\n.TP\n", 1)[0]
    # A macro's words without the macro: ".BI" and its kind.
    return " ".join(line.partition(" ")[2] if line.startswith(".") else line
                    for line in entry.splitlines())


run = functools.partial(sim.run, timeout=SEARCH_LIMIT)


class Plan(SimCase):
    def test_the_plan_replays_on_each_seed_to_the_first_deaths_reported(self):
        plan = self.path("plan.txt")
        result = run("--hours", 30000, "--seeds", "1-2", "--jobs", 2, "--plan", plan)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("marsbase-sim: first death: none on any seed", result.stderr)
        self.assertRegex(result.stderr, r"\d+ plans tried, each on 2 seeds, in [\d.]+ s on 2 threads")
        self.assertRegex(result.stderr, r"  hour \d+: (build|set|dismantle) ")
        with open(plan) as f:
            self.assertTrue(f.readline().startswith("# A plan of marsbase-sim --plan: it keeps"))
        for seed in (1, 2):
            replay = run("--hours", 30000, "--seed", seed, "--every", 30000, "--quiet",
                         "--actions", plan)
            self.assertEqual(replay.returncode, 0, replay.stderr)
            self.assertIn("crew 10 of 10 alive, no deaths", replay.stderr)
            self.assertEqual(replay.stderr.count("\n"), 1, "--quiet: the summary alone")

    def test_each_seeds_replay_dies_and_runs_short_as_the_report_says(self):
        # hours, seeds, --max-actions: everyone lives; nobody may act; one action, not enough
        for hours, seeds, actions in ((30000, "6,7", 3), (26000, "1,3", 0), (100000, "2", 1)):
            with self.subTest(hours=hours, seeds=seeds, actions=actions):
                plan = self.path("plan.txt")
                result = run("--hours", hours, "--seeds", seeds, "--max-actions", actions,
                             "--jobs", 2, "--plan", plan)
                self.assertEqual(result.returncode, 0, result.stderr)
                report = result.stderr.splitlines()
                first = next(line for line in report
                             if line.startswith("marsbase-sim: first death: "))
                deaths = dict(re.findall(r"seed (\d+) at hour (\d+)", first))
                self.assertEqual(not deaths, first.endswith("none on any seed"), first)
                # The forecast after the horizon, for the survivor that runs short first.
                short = [i for i, line in enumerate(report) if ", the first to run short:" in line]
                forecast_seed = None
                if short:
                    forecast_seed = re.search(r"on seed (\d+),", report[short[0]]).group(1)
                    forecast = [line[len("marsbase-sim:   "):] for line in report[short[0] + 1:]
                                if line.startswith("marsbase-sim:   ")]
                for seed in seeds.split(","):
                    replay = run("--hours", hours, "--seed", seed, "--quiet", "--actions", plan,
                                 "--csv", self.path("table.csv"),
                                 "--ledger", self.path("ledger.csv"))
                    self.assertEqual(replay.returncode, 0, replay.stderr)
                    summary = re.search(r"(no deaths|deaths? at hours? (\d+))", replay.stderr)
                    self.assertEqual(summary.group(2), deaths.get(seed), replay.stderr)
                    if seed == forecast_seed:
                        replayed = [line[len("marsbase-sim: "):]
                                    for line in replay.stderr.splitlines()
                                    if re.match(r"marsbase-sim: (forecast|  )", line)]
                        self.assertEqual(replayed, forecast)
                # A forecast exactly when some seed lives to the horizon.
                self.assertEqual(forecast_seed is None, len(deaths) == len(seeds.split(",")))

    def test_bad_seeds_and_an_unwritable_plan_are_refused_before_the_search(self):
        for args, why in ((["--seeds", "3-1"], "--seeds: the range '3-1' runs backwards"),
                          (["--seeds", "one"], "--seeds: not a seed"),
                          (["--plan", self.path("no/such/dir/plan.txt")], "cannot write")):
            with self.subTest(args=args):
                plan = ["--plan", self.path("plan.txt")] if args[0] != "--plan" else []
                result = run("--hours", 87600, *plan, *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(why, result.stderr)
                self.assertNotIn("searching", result.stderr)
        self.assertEqual(os.listdir(self.dir), [])

    def test_a_horizon_beyond_the_planners_is_refused_at_once_in_one_line(self):
        plan = self.path("plan.txt")
        for hours in (1000001, 2147483647):
            with self.subTest(hours=hours):
                result = run("--hours", hours, "--seeds", "1-2", "--plan", plan)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, "marsbase-sim: --plan looks ahead at most "
                                 f"1000000 hours, not --hours {hours}\n")
        self.assertEqual(os.listdir(self.dir), [])

    def test_each_limit_the_planner_refuses_past_is_the_one_its_manual_entry_gives(self):
        plan = self.path("plan.txt")
        # the option, a value past its limit, the entry it is described in, the limit's words
        for option, value, entry, limit in (
                ("--jobs", 1025, "--jobs", r"from 1 to 1024"),
                ("--max-actions", 101, "--max-actions", r"from 0 to 100"),
                ("--hours", 1000001, "--plan", r"at most 1 ?000 ?000 hours")):
            with self.subTest(option=option):
                result = run("--hours", 3000, "--seeds", "1", "--plan", plan, option, value)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertRegex(result.stderr.replace(" ", ""), limit.replace(" ?", "")
                                 .replace(" ", ""))
                self.assertRegex(manual_entry(entry), limit)
        self.assertEqual(os.listdir(self.dir), [])

    def test_threads_the_system_will_not_make_leave_the_search_to_those_it_made(self):
        def limits():
            # Room for some twenty 8 MiB thread stacks, not a thousand.
            resource.setrlimit(resource.RLIMIT_STACK, (8 << 20, 8 << 20))
            resource.setrlimit(resource.RLIMIT_AS, (200 << 20, 200 << 20))
        plan = self.path("plan.txt")
        result = subprocess.run([SIM, "--hours", "30000", "--seeds", "1-2", "--jobs", "1000",
                                 "--plan", plan], capture_output=True, text=True, timeout=300,
                                preexec_fn=limits)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("marsbase-sim: first death: none on any seed", result.stderr)
        threads = re.search(r"plans tried, each on 2 seeds, in [\d.]+ s on (\d+) threads?\n",
                            result.stderr)
        self.assertIsNotNone(threads, result.stderr)
        self.assertLess(int(threads.group(1)), 1000)
        self.assertEqual(os.listdir(self.dir), ["plan.txt"])

    def test_the_plans_path_is_quoted_in_its_line(self):
        plan = self.path("plan\n\x1b[1m.txt")
        result = run("--hours", 0, "--seeds", 1, "--plan", plan)
        self.assertEqual(result.returncode, 0, result.stderr)
        quoted = "'" + self.dir + "/plan\\n\\x1b[1m.txt'"
        self.assertIn(f"marsbase-sim: plan written to {quoted}: it keeps", result.stderr)
        self.assertTrue(all(line.startswith("marsbase-sim: ")
                            for line in result.stderr.splitlines()), result.stderr)
        self.assertTrue(os.path.exists(plan))

    def test_an_empty_plan_that_does_not_last_is_not_said_to_last(self):
        # The base as it starts loses its first colonist near hour 24 200.
        for hours, actions, says in (
                (30000, 0, "  nothing done: --max-actions 0 allows no action"),
                (3000, 0, "  nothing to do: the base as it starts lasts"),
                (0, 2, "  nothing to do: the base as it starts lasts")):
            with self.subTest(hours=hours, actions=actions):
                result = run("--hours", hours, "--seeds", 1, "--max-actions", actions,
                             "--plan", self.path("plan.txt"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"marsbase-sim: {says}\n", result.stderr)
                self.assertEqual(result.stderr.count("nothing"), 1, result.stderr)

    def test_the_plans_tried_are_counted_in_words_for_one_and_for_many(self):
        for hours, seeds, jobs, tried in (
                (0, "1", 1, r"1 plan tried, each on 1 seed, in [\d.]+ s on 1 thread\n"),
                (30000, "1-2", 2,
                 r"([2-9]|\d\d+) plans tried, each on 2 seeds, in [\d.]+ s on 2 threads\n")):
            with self.subTest(hours=hours):
                result = run("--hours", hours, "--seeds", seeds, "--jobs", jobs,
                             "--plan", self.path("plan.txt"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stderr, "marsbase-sim: " + tried)

    def test_a_long_search_tells_its_best_plan_so_far_before_it_is_stopped(self):
        plan = self.path("plan.txt")
        search = subprocess.Popen([SIM, "--hours", "300000", "--seeds", "1-2", "--jobs", "2",
                                   "--plan", plan], stderr=subprocess.PIPE, text=True)
        # A search that tells nothing is ended, failing the test rather than hanging it.
        watchdog = threading.Timer(240, search.kill)
        watchdog.start()
        self.addCleanup(watchdog.cancel)
        self.addCleanup(search.kill)
        self.assertIn("searching", search.stderr.readline())
        # Some ten seconds in, at the end of a level: the best plan as a plan file.
        told = search.stderr.readline()
        self.assertRegex(told, r"^marsbase-sim: plan: still searching after \d+ s, \d+ plans "
                               r"tried; the best so far, as a plan file:\n$")
        self.assertTrue(search.stderr.readline().startswith("marsbase-sim:   # A plan of"))
        self.assertTrue(search.stderr.readline().startswith("marsbase-sim:   # Replay it with"))
        self.assertRegex(search.stderr.readline(), r"^marsbase-sim:   \d+ (build|react|dismantle) ")
        search.send_signal(signal.SIGINT)
        search.communicate(timeout=60)
        self.assertEqual(search.returncode, -signal.SIGINT)
        self.assertEqual(os.listdir(self.dir), [])

    def test_an_interrupted_search_leaves_the_plan_file_as_it_was(self):
        plan = self.path("plan.txt")
        with open(plan, "w") as f:
            f.write("0 react 6 sabatier\n")
        search = subprocess.Popen([SIM, "--hours", "300000", "--jobs", "1", "--plan", plan],
                                  stderr=subprocess.PIPE, text=True)
        # Once the search has begun (its first line), end it.
        self.assertIn("searching", search.stderr.readline())
        time.sleep(0.2)
        search.send_signal(signal.SIGTERM)
        search.communicate(timeout=60)
        self.assertEqual(search.returncode, -signal.SIGTERM)
        self.assertEqual(os.listdir(self.dir), ["plan.txt"])
        with open(plan) as f:
            self.assertEqual(f.read(), "0 react 6 sabatier\n")
