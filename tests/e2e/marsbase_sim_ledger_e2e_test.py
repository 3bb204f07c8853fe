"""marsbase-sim's ledger and charts as a user gets them: the ledger's table and
forecast (--ledger), its chart (--plot-ledger) and the stock chart (--plot),
read back pixel by pixel. The program is named by the MARSBASE_SIM environment
variable."""

import csv
import os

import pytest

from harness import png
from harness.sim import RESOURCES, SimCase, run, shortest, table

# The classes are the simulator's end-to-end groups, as those of marsbase_sim_e2e_test.py.
pytestmark = pytest.mark.ctest("marsbase_sim_e2e", each="class", label=("e2e", "simulator"),
                               timeout=300)

# The chart's geometry and colours, as the simulator draws them.
CHART_SIZE = (1280, 800)
BOX = (0.07, 0.77, 0.09, 0.92)  # left, right, bottom, top as fractions of the page
LEDGER_BOX = (0.07, 0.66, 0.09, 0.92)  # the ledger chart's, with room for long source names
LINE_COLOURS = [(0, 114, 178), (0, 158, 115), (213, 94, 0), (204, 121, 167),
                (86, 180, 233), (230, 159, 0)]
TOTAL_COLOUR = (20, 20, 20)
CAPACITY_COLOUR = (140, 140, 140)
DEATH_COLOUR = (220, 0, 0)
LEDGER_REFUSED_COLOUR = (240, 128, 128)  # the ledger chart's refused kg; sources take LINE_COLOURS


def read_chart(path):
    """Width, height and rows of (r, g, b) of a chart."""
    width, height, rows = png.read(path)
    return width, height, [[pixel[:3] for pixel in row] for row in rows]


def ledger(path):
    """The ledger table's header and rows, each row's numbers as floats."""
    with open(path) as f:
        rows = list(csv.reader(f))
    return rows[0], [[int(r[0]), r[1], r[2]] + [float(x) for x in r[3:]] for r in rows[1:]]


class Ledger(SimCase):
    """--ledger and --plot-ledger: where every kilogram goes, and the forecast."""

    def test_the_table_has_a_row_per_day_resource_and_source_in_order(self):
        path = self.path("ledger.csv")
        result = run("--hours", 50, "--seed", 1, "--every", 50, "--ledger", path)
        self.assertEqual(result.returncode, 0, result.stderr[-500:])
        with open(path) as f:
            text = f.read()
        header, rows = ledger(path)
        self.assertEqual(header, ["day", "resource", "source", "produced", "consumed",
                                  "refused", "short"])
        self.assertEqual(sorted({r[0] for r in rows}), [0, 1, 2])  # day 2: hours 49 and 50
        keys = [(r[0], RESOURCES.index(r[1]), r[2]) for r in rows]
        self.assertEqual(keys, sorted(keys))
        self.assertEqual(len(keys), len(set(keys)))
        # Hour 1 has the crew breathe 0.84/24 kg each: the day's 240 breaths, summed in order.
        breathed = 0.0
        for _ in range(240):
            breathed += 0.84 / 24
        self.assertIn(f"\n0,oxygen,colonists,0,{shortest(breathed)},0,0\n", text)
        self.assertIn("\n0,water,air_processor,", text)

    def test_each_days_change_of_a_stock_is_its_produced_less_consumed(self):
        path = self.path("ledger.csv")
        plan = self.actions("0 react 7 h2o_electrolysis\n100 dismantle 8\n")
        result = run("--hours", 300, "--seed", 2, "--every", 24, "--actions", plan,
                     "--ledger", path)
        self.assertEqual(result.returncode, 0, result.stderr[-500:])
        header, stocks = table(result.stdout)
        at = {int(row[0]): row for row in stocks}
        net = {}
        for day, resource, _, produced, consumed, _, _ in ledger(path)[1]:
            net[(day, resource)] = net.get((day, resource), 0.0) + produced - consumed
        refused = sum(r[5] for r in ledger(path)[1])
        self.assertGreater(refused, 0, "no storage from hour 100: offers are refused")
        for day in range(300 // 24 + 1):
            start, end = 24 * day, min(24 * day + 24, 300)
            for name in RESOURCES:
                i = header.index(name)
                change = float(at[end][i]) - float(at[start][i])
                self.assertAlmostEqual(change, net.get((day, name), 0.0), delta=1e-8,
                                       msg=f"day {day}, {name}")

    def test_the_forecast_names_when_the_oxygen_runs_out_and_since_when_the_store_is_full(self):
        # The initial base's crew dies near hour 24 231 (seed 1).
        result = run("--hours", 24216, "--seed", 1, "--every", 24216,
                     "--ledger", self.path("l.csv"))
        self.assertEqual(result.returncode, 0)
        lines = result.stderr.splitlines()
        summary = lines.index("marsbase-sim: 24216 hours run, seed 1, crew 10 of 10 alive, "
                              "no deaths")
        self.assertEqual(lines[summary + 1], "marsbase-sim: forecast from the last full day, "
                                             "day 1008 (hours 24193-24216):")
        oxygen = [l for l in lines if l.startswith("marsbase-sim:   oxygen: ")]
        self.assertEqual(len(oxygen), 1, lines[summary:])
        self.assertRegex(oxygen[0], r"-8\.4 kg a day, .* runs out in about \d+ hours$")
        hours_left = int(oxygen[0].split()[-2])
        store = [l for l in lines if l.startswith("marsbase-sim:   store: full since hour ")]
        self.assertEqual(len(store), 1, lines[summary:])
        self.assertRegex(store[0], r"full since hour \d+, [0-9.e+]+ kg refused since then$")
        full_since = int(store[0].split()[5].rstrip(","))
        # The forecast holds: the first colonist dies within an hour of it.
        later = run("--hours", 24300, "--seed", 1, "--every", 24300)
        first_death = int(later.stderr.splitlines()[-1].split("deaths at hours ")[1].split(",")[0])
        self.assertLessEqual(abs(first_death - (24216 + hours_left)), 1)
        # And the store has refused production in every day since it filled.
        days = {r[0] for r in ledger(self.path("l.csv"))[1] if r[5] > 0}
        self.assertTrue(set(range(full_since // 24 + 1, 24216 // 24)) <= days)

    def test_a_ledger_that_cannot_be_written_at_the_end_is_an_error(self):
        result = run("--hours", 5000, "--seed", 1, "--every", 5000, "--ledger", "/dev/full")
        self.assertEqual(result.returncode, 1)
        self.assertIn("marsbase-sim: --ledger '/dev/full': cannot write: No space left on device",
                      result.stderr)

    def test_the_usage_names_the_ledger_options(self):
        usage = run("--help").stdout
        self.assertIn("--ledger FILE.csv", usage)
        self.assertIn("--plot-ledger RESOURCE FILE.png", usage)

    def chart(self, resource, hours=2160):
        path = self.path("ledger.png")
        result = run("--hours", hours, "--seed", 1, "--every", hours,
                     "--plot-ledger", resource, path)
        self.assertEqual(result.returncode, 0, result.stderr[-500:])
        width, height, rows = read_chart(path)
        self.assertEqual((width, height), CHART_SIZE)
        return colours_in_box(rows, width, height, LEDGER_BOX)

    def test_the_chart_stacks_each_source_and_marks_the_refused_kg(self):
        # Oxygen over 200 days: the air processor and the farm make it (the first
        # and third colour, sources by name), the crew breathes it (the second),
        # and the full store refuses the air processor's from about day 158.
        counts = self.chart("OXYGEN", 4800)
        for colour in LINE_COLOURS[:3] + [LEDGER_REFUSED_COLOUR]:
            self.assertGreaterEqual(counts.get(colour, 0), Chart.MIN_PIXELS, colour)
        for colour in LINE_COLOURS[3:]:
            self.assertEqual(counts.get(colour, 0), 0, colour)

    def test_a_resource_nobody_touches_gets_an_empty_chart(self):
        counts = self.chart("argon")
        for colour in LINE_COLOURS + [LEDGER_REFUSED_COLOUR]:
            self.assertEqual(counts.get(colour, 0), 0, colour)

    def test_a_chart_file_is_not_left_behind_when_the_run_stops_early(self):
        path = self.path("ledger.png")
        plan = self.actions("3 dismantle 0\n")
        result = run("--hours", 10, "--seed", 1, "--actions", plan, "--plot-ledger", "food", path)
        self.assertEqual(result.returncode, 2)
        self.assertFalse(os.path.exists(path))


def colours_in_box(rows, width, height, box=BOX):
    """How many pixels of each colour lie inside the plot box."""
    left, right = int(box[0] * width) + 2, int(box[1] * width) - 2
    top, bottom = int((1 - box[3]) * height) + 2, int((1 - box[2]) * height) - 2
    counts = {}
    for y in range(top, bottom):
        for pixel in rows[y][left:right]:
            counts[pixel] = counts.get(pixel, 0) + 1
    return counts


class Chart(SimCase):
    MIN_PIXELS = 30  # of a line's own colour, more than any anti-aliased edge gives by chance

    def chart(self, *args):
        path = self.path("chart.png")
        result = run("--hours", *args, "--plot", path)
        self.assertEqual(result.returncode, 0, result.stderr[-500:])
        width, height, rows = read_chart(path)
        self.assertEqual((width, height), CHART_SIZE)
        return colours_in_box(rows, width, height)

    def test_the_default_chart_has_six_resource_lines_total_and_capacity(self):
        counts = self.chart(2160, "--seed", 1, "--every", 2160)
        for colour in LINE_COLOURS + [TOTAL_COLOUR, CAPACITY_COLOUR]:
            self.assertGreaterEqual(counts.get(colour, 0), self.MIN_PIXELS, colour)
        self.assertEqual(counts.get(DEATH_COLOUR, 0), 0, "nobody dies in 90 days")

    def test_chosen_resources_get_the_lines_and_no_others(self):
        counts = self.chart(2160, "--seed", 1, "--plot-resources", "carbon_dioxide,OXYGEN")
        for colour in LINE_COLOURS[:2]:
            self.assertGreaterEqual(counts.get(colour, 0), self.MIN_PIXELS, colour)
        for colour in LINE_COLOURS[2:] + [TOTAL_COLOUR, CAPACITY_COLOUR]:
            self.assertEqual(counts.get(colour, 0), 0, colour)
        counts = self.chart(2160, "--seed", 1, "--plot-resources", "capacity,food")
        for colour in [CAPACITY_COLOUR, LINE_COLOURS[0]]:
            self.assertGreaterEqual(counts.get(colour, 0), self.MIN_PIXELS, colour)
        for colour in LINE_COLOURS[1:] + [TOTAL_COLOUR]:
            self.assertEqual(counts.get(colour, 0), 0, colour)

    def test_the_legend_names_a_death_only_when_someone_died(self):
        for hours, died in ((2160, False), (30000, True)):
            path = self.path("chart.png")
            run("--hours", hours, "--seed", 1, "--every", hours, "--quiet", "--plot", path)
            width, height, rows = read_chart(path)
            legend = sum(row[int(BOX[1] * width):].count(DEATH_COLOUR) for row in rows)
            self.assertEqual(legend > 0, died, hours)

    def test_a_run_of_no_hours_gets_empty_charts_without_a_word_from_plplot(self):
        for option in (["--plot"], ["--plot-ledger", "oxygen"]):
            path = self.path("empty.png")
            result = run("--hours", 0, "--seed", 1, *option, path)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertNotIn("PLPLOT", result.stderr)
            self.assertEqual(png.size(path), CHART_SIZE)

    def test_colonist_deaths_are_marked(self):
        counts = self.chart(30000, "--seed", 1, "--every", 30000)
        self.assertGreaterEqual(counts.get(DEATH_COLOUR, 0), self.MIN_PIXELS)

    def test_a_chart_that_cannot_be_written_at_the_end_is_an_error_after_the_table(self):
        result = run("--hours", 10, "--seed", 1, "--plot", "/dev/full")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(table(result.stdout)[1]), 11)
        self.assertIn("marsbase-sim: --plot '/dev/full': cannot write: No space left on device",
                      result.stderr)
