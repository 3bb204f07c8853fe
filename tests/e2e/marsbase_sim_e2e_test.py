"""marsbase-sim run as a user runs it: action files and their effect on the
table, every bad input with its message and exit code, refused actions and the
table's form. The ledger and the charts are marsbase_sim_ledger_e2e_test.py's.
The program is named by the MARSBASE_SIM environment variable."""

import os
import re

import pytest

from harness.sim import RESOURCES, SimCase, run, shortest, table

pytestmark = pytest.mark.ctest("marsbase_sim_e2e", each="class", label=("e2e", "simulator"),
                               timeout=300)

HEADER = ["hour", "crew", "total", "capacity"] + RESOURCES
FLOW_HEADER = HEADER + ["flow_" + name for name in RESOURCES]

class ActionFileEffects(SimCase):
    """Each plan changes the table exactly from the row of its hour on."""

    # plan, hours, column, {hour: expected text in that column}
    CASES = [
        ("storage built after hour 5 raises capacity in the row of hour 5",
         "5 build 2 2 storage\n", 8, "capacity",
         {0: "10000", 4: "10000", 5: "20000", 8: "20000"}),
        ("storage built and dismantled later",
         "5 build 2 2 storage\n9 dismantle 5\n", 12, "capacity",
         {4: "10000", 5: "20000", 8: "20000", 9: "10000", 12: "10000"}),
        ("the initial storage dismantled leaves no capacity",
         "# gone before the first tick\n0 dismantle 8\n", 3, "capacity", {0: "0", 3: "0"}),
        ("rows are resolved when the action happens: the new storage is row 5",
         "4 build 2 2 storage\n4 dismantle 5\n", 6, "capacity",
         {3: "10000", 4: "10000", 6: "10000"}),
        ("rows are resolved when the action happens: storage moved to row 9",
         "3 build 2 2 x_node\n3 dismantle 9\n", 5, "capacity", {2: "10000", 3: "0", 5: "0"}),
        ("hours out of file order apply in hour order",
         "7 build 2 3 storage\n3 build 2 2 storage\n", 8, "capacity",
         {2: "10000", 3: "20000", 6: "20000", 7: "30000"}),
        ("an action after the last hour never happens",
         "50 build 2 2 storage\n", 10, "capacity", {10: "10000"}),
        # Sabatier makes methane, the only methane flow in the initial base.
        ("sabatier on row 6 from hour 0",
         "0 react 6 sabatier\n", 2, "methane",
         {0: "100", 1: shortest(100 + 21.42 / 24), 2: shortest(100 + 21.42 / 24 + 21.42 / 24)}),
        ("sabatier on row 7 (the second plant) after hour 1",
         "1 react 7 SABATIER\n", 2, "methane", {1: "100", 2: shortest(100 + 21.42 / 24)}),
        ("a plant set back to idle stops",
         "0 react 6 sabatier\n1 react 6 idle\n", 3, "methane",
         {1: shortest(100 + 21.42 / 24), 3: shortest(100 + 21.42 / 24)}),
    ]

    def test_each_plan_changes_the_table_from_the_row_of_its_hour(self):
        for name, plan, hours, column, expected in self.CASES:
            with self.subTest(name):
                result = run("--hours", hours, "--seed", 1, "--actions", self.actions(plan))
                self.assertEqual(result.returncode, 0, result.stderr[-500:])
                header, rows = table(result.stdout)
                self.assertEqual(len(rows), hours + 1)
                index = header.index(column)
                for hour, text in expected.items():
                    self.assertEqual(rows[hour][0], str(hour))
                    self.assertEqual(rows[hour][index], text, f"hour {hour}")


    def test_actions_after_the_last_hour_are_named_as_not_applied(self):
        plan = self.actions("2 build 2 2 storage\n# later\n11 dismantle 5\n12 dismantle 5\n")
        result = run("--hours", 10, "--seed", 1, "--actions", plan)
        self.assertEqual(result.returncode, 0)
        self.assertIn("marsbase-sim: 2 actions after hour 10 not applied (the first on line 3)\n",
                      result.stderr)
        self.assertEqual(table(result.stdout)[1][10][3], "20000")


class BadInput(SimCase):
    """Bad input: one line on standard error, exit code 2, no table at all."""

    OPTION_CASES = [
        ([], "marsbase-sim: --hours N is required"),
        (["--hours"], "--hours needs a value"),
        (["--hours", "-3"], "--hours must not be negative: '-3'"),
        (["--hours", "ten"], "--hours: not a whole number"),
        (["--hours", "10", "--seed", "x1"], "--seed: not a whole number"),
        (["--hours", "10", "--every", "0"], "--every: not a whole number of hours of at least 1"),
        (["--hours", "10", "--verbose"], "unknown option '--verbose'"),
        (["--hours", "10", "plan.txt"], "unexpected argument 'plan.txt'"),
        (["--hours", "10", "--plot", "c.png", "--plot-resources", "oxygen,unobtainium"],
         "--plot-resources: unknown resource 'unobtainium'"),
        (["--hours", "10", "--plot-resources", "oxygen"], "--plot-resources needs --plot"),
        (["--hours", "10", "--actions", "missing.txt"], "--actions 'missing.txt': cannot read: "),
        (["--hours", "10", "--ledger"], "--ledger needs a value"),
        (["--hours", "10", "--ledger", ""], "--ledger needs a file name"),
        (["--hours", "10", "--plot-ledger", "unobtainium", "c.png"],
         "--plot-ledger: unknown resource 'unobtainium'"),
        (["--hours", "10", "--plot-ledger", "oxygen"],
         "--plot-ledger needs a resource and a file name"),
        # Paths that cannot be written stop the run before its first hour.
        (["--hours", "10", "--seed", "1", "--ledger", "no/dir/l.csv"],
         "marsbase-sim: --ledger 'no/dir/l.csv': cannot write: No such file or directory"),
        (["--hours", "10", "--seed", "1", "--ledger", "."],
         "marsbase-sim: --ledger '.': cannot write: "),
        (["--hours", "10", "--seed", "1", "--plot-ledger", "water", "no/dir/c.png"],
         "marsbase-sim: --plot-ledger 'no/dir/c.png': cannot write: No such file or directory"),
        (["--hours", "10", "--seed", "1", "--plot", "no/dir/c.png"],
         "marsbase-sim: --plot 'no/dir/c.png': cannot write: No such file or directory"),
        (["--hours", "10", "--seed", "1", "--csv", "no/dir/t.csv"],
         "marsbase-sim: --csv 'no/dir/t.csv': cannot write: No such file or directory"),
    ]

    def test_each_bad_command_line_is_named_and_exits_2(self):
        for args, message in self.OPTION_CASES:
            with self.subTest(args=args):
                result = run(*args, cwd=self.dir)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertFalse(os.path.exists(self.path("c.png")))

    # the line, its column at fault, the reason
    LINE_CASES = [
        ("3 bild 2 2 storage", 3, "unknown verb 'bild'"),
        ("x build 2 2 storage", 1, "bad hour 'x'"),
        ("-1 dismantle 5", 1, "hour must not be negative"),
        ("3 build two 2 storage", 9, "bad row 'two'"),
        ("3 build 2 1.5 storage", 11, "bad slot '1.5'"),
        ("3 build 2 2 warp_gate", 13, "unknown module type 'warp_gate'"),
        ("3 react 6 cold_fusion", 11, "unknown reaction 'cold_fusion'"),
        ("3 build 2 2", 12, "too few words"),
        ("3 dismantle 5 now", 15, "unexpected 'now'"),
    ]

    def test_each_bad_action_line_is_named_by_file_line_and_column_before_any_hour_runs(self):
        for line, column, reason in self.LINE_CASES:
            with self.subTest(line):
                plan = self.actions("# plan\n\n" + line + "\n9 build 2 2 storage\n")
                out = self.path("out.csv")
                result = run("--hours", 10, "--seed", 1, "--actions", plan, "--csv", out)
                self.assertEqual(result.returncode, 2)
                self.assertTrue(
                    result.stderr.startswith(f"marsbase-sim: {plan}:3:{column}: {reason}"),
                    result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1)
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(out), "no table is begun")


class RefusedActions(SimCase):
    """What the game's UI refuses stops the run at that hour, after the rows
    already written."""

    CASES = [
        ("3 build 20 0 miner", "cannot build: no module at row 20"),
        ("3 build 0 0 miner", "cannot build: slot 0 of row 0 (ops center) is occupied"),
        ("3 build 2 4 miner", "cannot build: slot 4 is outside 0..3"),
        ("3 build 2 -1 miner", "cannot build: slot -1 is outside 0..3"),
        ("3 dismantle 0", "cannot dismantle: row 0 is the root module"),
        ("3 dismantle 8", "cannot dismantle: row 8 (storage) has modules in its slots"),
        ("3 dismantle 10", "cannot dismantle: no module at row 10"),
        ("3 react 8 sabatier", "cannot react: row 8 (storage) is not a chemical plant"),
        ("3 react 3 sabatier", "cannot react: row 3 (hydroponic farm (1% grown))"),
    ]

    def test_a_refused_action_exits_2_after_the_rows_before_its_hour(self):
        for line, reason in self.CASES:
            with self.subTest(line):
                # Built under the last row, so that rows 0 to 8 stay where they were.
                plan = self.actions("1 build 8 0 storage\n" + line + "\n")
                result = run("--hours", 10, "--seed", 1, "--actions", plan)
                self.assertEqual(result.returncode, 2)
                self.assertIn(f"marsbase-sim: {plan}:2: hour 3: {reason}", result.stderr)
                header, rows = table(result.stdout)
                self.assertEqual([row[0] for row in rows], ["0", "1", "2"])
                self.assertEqual(rows[2][3], "20000")  # the earlier action took effect
                self.assertIn("marsbase-sim: 3 hours run, seed 1", result.stderr)


class Output(SimCase):
    def test_two_thousand_hours_with_flows_give_2001_rows_of_52_columns(self):
        result = run("--hours", 2000, "--seed", 1, "--flows")
        self.assertEqual(result.returncode, 0)
        header, rows = table(result.stdout)
        self.assertEqual(header, FLOW_HEADER)
        self.assertEqual(len(rows), 2001)
        self.assertEqual([row[0] for row in rows], [str(h) for h in range(2001)])
        self.assertTrue(all(len(row) == 52 for row in rows))
        # The last-day flows are all 0 until the first roll-over at hour 24.
        food_flow = FLOW_HEADER.index("flow_food")
        self.assertEqual(rows[23][food_flow], "0")
        self.assertNotEqual(rows[24][food_flow], "0")
        self.assertEqual(rows[24][food_flow], rows[47][food_flow])

    def test_help_prints_the_usage_then_a_line_for_every_option(self):
        result = run("--help")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(result.stdout.startswith("usage: marsbase-sim --hours N"), result.stdout)
        usage, _, rest = result.stdout.partition("\n\n")
        listed = re.findall(r"^ +(?:-\w, )?(--[a-z-]+)", rest, re.M)
        self.assertEqual(sorted(listed),
                         sorted(set(re.findall(r"--[a-z-]+", usage)) | {"--help", "--version"}))

    def test_hour_zero_is_the_new_station(self):
        header, rows = table(run("--hours", 0, "--seed", 1).stdout)
        self.assertEqual(header, HEADER)
        self.assertEqual(rows, [["0", "10", "2400", "10000"] + ["100"] * 24])

    def test_numbers_carry_the_exact_doubles_of_the_simulation(self):
        # Hour 1 of the initial base, computed step by step in the game's order:
        # ten colonists, then farm, waste recycler and air processor.
        s = {name: 100.0 for name in RESOURCES}
        total = 2400.0
        def move(name, kg):
            nonlocal total
            s[name] += kg
            total += kg
        for _ in range(10):
            move("food", -0.6 / 24); move("water", -4 / 24); move("organic_waste", 4 / 24)
            move("oxygen", -0.84 / 24); move("carbon_dioxide", 0.84 / 24)
        move("hydroponic_nutrients", -8 / 24); move("carbon_dioxide", -2 / 24)
        move("oxygen", 1 / 24)
        move("organic_waste", -41 / 24); move("water", 25 / 24)
        move("hydroponic_nutrients", 10 / 24)
        move("water", 10 / 24); move("oxygen", 50 / 24)
        header, rows = table(run("--hours", 1, "--seed", 1).stdout)
        self.assertEqual(rows[1][2], shortest(total))
        for name in RESOURCES:
            self.assertEqual(rows[1][header.index(name)], shortest(s[name]), name)

    def test_the_same_seed_gives_the_same_output_and_another_seed_another(self):
        first = run("--hours", 600, "--seed", 42, "--flows")
        second = run("--hours", 600, "--seed", 42, "--flows")
        other = run("--hours", 600, "--seed", 43, "--flows")
        self.assertEqual(first.stdout, second.stdout)
        self.assertEqual(first.stderr, second.stderr)
        self.assertNotEqual(first.stdout, other.stdout)  # the harvests differ

    def test_without_a_seed_the_seed_used_is_printed_and_repeats_the_run(self):
        result = run("--hours", 400)
        self.assertEqual(result.returncode, 0)
        first_line = result.stderr.splitlines()[0]
        self.assertRegex(first_line, r"^marsbase-sim: seed \d+ \(from the clock; --seed \d+ "
                                     r"repeats this run\)$")
        seed = first_line.split()[2]
        again = run("--hours", 400, "--seed", seed)
        self.assertEqual(result.stdout, again.stdout)
        self.assertIn(f"seed {seed},", result.stderr.splitlines()[-1])

    def test_every_k_prints_hour_zero_each_kth_and_the_last_hour_as_the_full_table_does(self):
        full = table(run("--hours", 2001, "--seed", 5).stdout)[1]
        header, rows = table(run("--hours", 2001, "--seed", 5, "--every", 500).stdout)
        self.assertEqual([row[0] for row in rows], ["0", "500", "1000", "1500", "2000", "2001"])
        for row in rows:
            self.assertEqual(row, full[int(row[0])])

    def test_console_messages_go_to_stderr_when_the_table_takes_stdout(self):
        result = run("--hours", 2000, "--seed", 1)
        self.assertTrue(all(line.count(",") == 27 for line in result.stdout.splitlines()))
        self.assertIn("Out of food/water!\n", result.stderr)
        # The summary starts its own line even after a message without a line break.
        self.assertTrue(result.stderr.splitlines()[-1].startswith("marsbase-sim: "))

    def test_with_a_csv_file_console_messages_stay_on_stdout(self):
        out = self.path("table.csv")
        result = run("--hours", 2000, "--seed", 1, "--csv", out)
        self.assertEqual(result.returncode, 0)
        self.assertIn("Out of food/water!\n", result.stdout)
        self.assertNotIn("Out of food/water!", result.stderr)
        with open(out) as f:
            self.assertEqual(f.read(), run("--hours", 2000, "--seed", 1).stdout)

    def test_the_summary_names_each_death_at_the_hour_the_crew_shrank(self):
        result = run("--hours", 30000, "--seed", 1)
        header, rows = table(result.stdout)
        expected = []
        for before, after in zip(rows, rows[1:]):
            expected += [after[0]] * (int(before[1]) - int(after[1]))
        self.assertEqual(len(expected), 10, "the initial base loses its crew in this run")
        self.assertEqual(result.stderr.splitlines()[-1],
                         f"marsbase-sim: 30000 hours run, seed 1, crew 0 of 10 alive, "
                         f"deaths at hours {', '.join(expected)}")
        self.assertEqual(run("--hours", 100, "--seed", 1).stderr.splitlines()[-1],
                         "marsbase-sim: 100 hours run, seed 1, crew 10 of 10 alive, no deaths")

    def test_a_table_that_cannot_be_written_as_the_run_goes_is_an_error(self):
        full = run("--hours", 5000, "--seed", 1, "--csv", "/dev/full")
        self.assertEqual(full.returncode, 1)
        self.assertIn("marsbase-sim: --csv '/dev/full': cannot write: No space left on device",
                      full.stderr)
