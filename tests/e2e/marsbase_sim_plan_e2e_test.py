"""marsbase-sim --plan run as a user runs it: the plan file replays with
--actions to the outcome the report gave, bad input is refused before the
search, and --seeds with --actions replays a plan on many seeds (a long
search and its stop: marsbase_sim_long_search_e2e_test.py). The program is
named by the MARSBASE_SIM environment variable."""

import functools
import os
import re
import resource
import subprocess

import pytest

from harness import sim
from harness.sim import SIM, SimCase, first_deaths

pytestmark = pytest.mark.ctest("marsbase_sim_plan_e2e", each="file", label=("e2e", "simulator"),
                               timeout=300)

SEARCH_LIMIT = 300  # seconds: a search for a plan runs many whole games
MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "man",
                      "marsbase-sim.6.in")
TRIED = (r"(\d+) plans? tried, (\d+) seed runs? of (\d+), (\d+) station-hours?, in [\d.]+ s on "
         r"(\d+) threads?\n")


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
        self.assertRegex(result.stderr, TRIED)
        self.assertRegex(result.stderr, r"  hour \d+: (build|set|dismantle) ")
        with open(plan) as f:
            self.assertTrue(f.readline().startswith("# A plan of marsbase-sim --plan: it keeps"))
            self.assertEqual(f.readline(), "# Replay it with: marsbase-sim --hours 30000 --seeds "
                                           "1,2 --actions FILE\n")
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

    def test_the_report_claims_the_fewest_actions_only_where_it_ran_every_plan_of_fewer(self):
        # hours, seeds, what it says of plans of fewer actions
        for hours, seeds, says in (
                # One action is enough, and the only plan of none was run.
                (30000, "1-2", r"the fewest actions: without any, the first colonist dies at "
                               r"hour \d+, and no plan has fewer than one\n"),
                # Three are found; of the plans of one or two only some were run.
                (87600, "1-8", r"the fewest actions found, not proved: of the plans of fewer, "
                               r"only the one of none is ruled out \(its first colonist dies at "
                               r"hour \d+\)\n")):
            with self.subTest(hours=hours):
                result = run("--hours", hours, "--seeds", seeds, "--plan", self.path("plan.txt"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stderr, "marsbase-sim: " + says)
                found = re.search(r"\((\d+) actions?, the fewest( found)?; \d+ modules? built\)\n",
                                  result.stderr)
                self.assertIsNotNone(found, result.stderr)
                self.assertEqual(found.group(2) is None, found.group(1) == "1")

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
        tried = re.search(TRIED, result.stderr)
        self.assertIsNotNone(tried, result.stderr)
        self.assertLess(int(tried.group(5)), 1000)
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

    def test_a_plan_to_standard_output_leaves_the_report_on_standard_error(self):
        result = run("--hours", 30000, "--seeds", "1-2", "--plan", "-", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("# A plan of marsbase-sim --plan: it keeps"),
                        result.stdout)
        self.assertNotIn("marsbase-sim: ", result.stdout)
        self.assertIn("marsbase-sim: plan written to standard output: it keeps", result.stderr)
        self.assertNotIn("# A plan", result.stderr)
        self.assertEqual(os.listdir(self.dir), [], "no file named '-'")
        replay = run("--hours", 30000, "--seeds", "1-2", "--actions", self.write("p", result.stdout))
        self.assertEqual(first_deaths(replay.stderr), {1: None, 2: None}, replay.stderr)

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

    def test_the_last_line_counts_the_plans_tried_and_the_runs_made_of_them(self):
        # hours, seeds, how many, threads
        for hours, seeds, count, jobs in ((0, "1", 1, 1), (30000, "1-2", 2, 2),
                                          (52000, "1-4", 4, 2)):
            with self.subTest(hours=hours):
                result = run("--hours", hours, "--seeds", seeds, "--jobs", jobs,
                             "--plan", self.path("plan.txt"))
                self.assertEqual(result.returncode, 0, result.stderr)
                last = result.stderr.splitlines()[-1] + "\n"
                tried = re.fullmatch("marsbase-sim: " + TRIED, last)
                self.assertIsNotNone(tried, last)
                plans, runs, of, hours_run, threads = map(int, tried.groups())
                self.assertEqual(of, plans * count)  # what running each on every seed takes
                self.assertLessEqual(runs, of)
                self.assertGreaterEqual(runs, plans)  # each at least on one seed
                # Each run simulates some of the hours, none past the horizon; the
                # runs that find when a store fills end there, one per plan and seed.
                self.assertGreaterEqual(hours_run, runs if hours > 0 else 0)
                self.assertLessEqual(hours_run, (runs + of) * hours)
                self.assertEqual(threads, jobs)
                self.assertTrue(last.startswith("marsbase-sim: 1 plan tried, 1 seed run of 1,")
                                if plans == 1 else f"{plans} plans tried, {runs} seed runs" in last)


class Replay(SimCase):
    """--seeds LIST --actions FILE: the actions on every seed, one line each."""

    def test_each_seeds_line_is_what_a_run_of_that_seed_alone_shows(self):
        actions = self.write("plan.txt", "0 build 8 0 storage\n0 react 6 direct_co2_reduction\n")
        # hours, seeds: some seeds lose a colonist; everyone lives
        for hours, seeds in ((64300, "1-3,9"), (40000, "2,5")):
            with self.subTest(hours=hours):
                result = run("--hours", hours, "--seeds", seeds, "--actions", actions)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, "")
                deaths = first_deaths(result.stderr)
                self.assertEqual(sorted(deaths), sorted(
                    int(s) for part in seeds.split(",")
                    for s in range(int(part.split("-")[0]), int(part.split("-")[-1]) + 1)))
                for seed, death in deaths.items():
                    alone = run("--hours", hours, "--seed", seed, "--quiet", "--every", hours,
                                "--actions", actions, "--ledger", "/dev/null")
                    first = re.search(r"deaths? at hours? (\d+)", alone.stderr)
                    self.assertEqual(int(first.group(1)) if first else None, death, alone.stderr)
                    if death is None:
                        full = re.search(r"store: full since hour (\d+)", alone.stderr).group(1)
                        self.assertIn(f"seed {seed}: no death through hour {hours}; store full "
                                      f"since hour {full}\n", result.stderr)
                verdict = result.stderr.splitlines()[-1]
                if any(deaths.values()):
                    worst = min((d, s) for s, d in deaths.items() if d)
                    self.assertEqual(verdict, f"marsbase-sim: the actions do not keep all 10 "
                                     f"colonists alive through hour {hours} on seeds "
                                     f"{seeds.replace(',', ', ')}: the first death comes at hour "
                                     f"{worst[0]} on seed {worst[1]}, and "
                                     f"{sum(1 for d in deaths.values() if d)} of {len(deaths)} "
                                     f"seeds lose a colonist")
                else:
                    self.assertEqual(verdict, "marsbase-sim: the actions keep all 10 colonists "
                                     f"alive through hour {hours} on seeds "
                                     f"{seeds.replace(',', ', ')}")

    def test_what_one_run_writes_and_an_action_the_game_refuses_are_refused(self):
        actions = self.write("plan.txt", "0 build 8 0 storage\n5 react 8 sabatier\n")
        for args, code, why in (
                (["--csv", "t.csv"], 2, "--csv cannot go with --seeds: replay one seed with --seed"),
                (["--ledger", "l.csv"], 2, "--ledger cannot go with --seeds"),
                (["--max-actions", 3], 2, "--max-actions needs --plan FILE"),
                ([], 2, "plan.txt:2: hour 5: cannot react: row 8 (storage) is not a chemical "
                        "plant")):
            with self.subTest(args=args):
                result = run("--hours", 100, "--seeds", "1-3", "--actions", actions, *args,
                             cwd=self.dir)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(why, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertEqual(os.listdir(self.dir), ["plan.txt"])
