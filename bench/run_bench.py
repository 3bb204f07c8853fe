#!/usr/bin/env python3
"""Runs the benchmarks of a build and shows one table: each figure against its
floor or its budget. What the runs printed goes to BUILD_DIR/bench/raw.txt,
the benchmarks' own reports beside it (bench/*.json).

    bench/run_bench.py BUILD_DIR [--quick] [--cpu N] [--no-idle]

Absolute times swing on a shared machine, so the figures that have a floor are
measured beside it, in turns or at the same time, and judged as a ratio to it:
each size's modules' part of the hour against the same store operations in one
flat loop (block by block in turns, the median of the blocks' ratios), the
ledger's run against the same run without it (in turns, the median of the
pairs' ratios), a build among many against one among fewer (in rounds, the
median of the rounds' ratios), the waiting game against bench/idle_floor (side
by side, the median of the rounds' ratios), the planner on all cores against
one. The C++ benchmarks run pinned to one CPU, in repetitions in random order;
the medians are taken. The figures without a floor have budgets well above
their spread from run to run (bench/README.md), so that a miss means a
regression, not a busy machine. A missed goal is the table's news; the run
exits 1 only when a figure could not be taken.

The table is FIGURES, a row per figure: its name, how it is measured (from the
runs of Runs, each made once, when a figure first needs it), its floor or
budget, and its goal.
"""

import argparse
import contextlib
import functools
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
sys.path.insert(0, str(HERE))
import idle_usage  # noqa: E402

# Goals against a floor measured in the same run.
# A base's modules' part of the hour over its store operations in a flat loop:
# the tree, its walk and the kinds cost little beside the store's own work.
# The smallest base comes nearest to the goal: six of the ten modules of the
# initial layout are walked but do no hourly work, and its walk suffers most
# from what shares the processor. Runs here gave 1.01 to 1.97 for 10 to 10 000
# modules (bench/README.md).
TICK_OVER_FLAT = 2.5
# 100 000 modules outgrow the caches, and the walk's memory traffic then moves
# with what the rest of the machine does to them: 1.5 to 3.6 here, for the same
# build on a quiet machine from one hour to the next.
TICK_OVER_FLAT_OUT_OF_CACHE = 4.0
OUT_OF_CACHE = 100_000  # modules
# Largest over smallest of those ratios across the sizes that fit in the caches:
# the cost per module, net of the crew and of what the modules' kinds do, stays
# flat as the base grows.
FLATNESS = 2.5
# marsbase-sim --ledger against the same run without it, CPU time: the ledger's
# own work (every store call put down to its source, the table's text) with the
# table sent to /dev/null; and the whole of it, the table written into a file
# beside the destination and synced to disk before it takes its place. Seven
# pairs' medians gave 1.35 .. 1.37 and 1.49 .. 1.61 here.
LEDGER_RATIO = 1.5
LEDGER_FILE_RATIO = 2.0
IDLE_RATIO = 1.1    # the waiting game's CPU share and wake-ups over its floor's
# Budgets on this machine class (2 cores), for the figures without a floor.
INITIAL_TICK_NS = 1000.0          # one hour of the initial base
FRAME_MS = 3.0                    # drawMainScreen: drawn once an hour and after each click
PANEL_MS = 10.0                   # the panel's draw with 10 000 modules
SIM_HOURS_PER_S = 1_000_000.0     # marsbase-sim on the initial base, printing only the last row
# Many actions: the cost of one build among 500 000 over its cost among 50 000,
# net of a run without actions. Linear is 1; a row lookup that walks the tree
# (N x rows) gave 10. Counts large enough that the runs' CPU times are tens of
# the kernel's accounting ticks: 10 000 builds took some 6 ms, and the ratio
# moved from 0.8 to 3.4 on that grain alone.
ACTIONS = (50_000, 500_000)
ACTIONS_GROWTH = 2.0
ACTION_ROUNDS = 5
SIZES = (10, 100, 1000, 10000, 100000)

REPETITIONS = 7
SIM_RUNS = 3
SIM_HOURS = 5_000_000
LEDGER_PAIRS = 7
LEDGER_HOURS = 2_000_000
IDLE_SECONDS = 8.0
IDLE_ROUNDS = 5
# The planner (marsbase-sim --plan): plans evaluated per second on all cores (up
# to 8) over one core, at least this share of the cores (its rounds of runs
# wait for their last run); and the ten-year plan on seeds 1-8 within this
# budget on them.
PLANNER_SPEEDUP_PER_CORE = 0.5
PLANNER_SECONDS = 60.0
# The planner's goals, each against 2b7bf9c's planner (the floor) run in the
# same bench, in turns on the same cores: the 30-year search on seeds 1-8 at
# least this many times faster, and within this budget, on 2 cores; the
# ten-year search within this budget on 15 cores.
PLANNER_FLOOR_COMMIT = "2b7bf9c"
PLANNER_SPEEDUP = 8.0
PLANNER_THIRTY_YEARS = 262800  # hours
PLANNER_THIRTY_SECONDS = 30.0
PLANNER_THIRTY_CORES = 2
PLANNER_TEN_YEARS = 87600  # hours
PLANNER_TEN_SECONDS = 1.0
PLANNER_TEN_CORES = 15
PLANNER_TEN_RUNS = 3  # the best of them counts
PLANNER_LAST_LINE = (r"(\d+) plans? tried, (\d+) seed runs? of (\d+), (\d+) station-hours?, "
                     r"in [\d.]+ s on \d+ threads?")
# What Debian's libbenchmark prints, built without NDEBUG.
DEBUG_LIBRARY_WARNING = "Library was built as DEBUG"


class Raw:
    """BUILD_DIR/bench/raw.txt: what the runs print, and the lines that say what
    ran. On a terminal, one status line names the run under way."""

    def __init__(self, path):
        self.path = path
        self.file = open(path, "w")
        self.status = sys.stdout.isatty()

    def say(self, text):
        print(text, file=self.file, flush=True)
        if self.status and text.startswith("== "):
            print(f"\r\033[Kmeasuring: {text[3:][:70]}", end="", flush=True)

    def run(self, args, **kwargs):
        """subprocess.run with both streams into the file (unless given)."""
        kwargs.setdefault("stdout", self.file)
        kwargs.setdefault("stderr", subprocess.STDOUT)
        self.file.flush()
        return subprocess.run(args, **kwargs)

    def close(self):
        if self.status:
            print("\r\033[K", end="", flush=True)
        self.file.close()


def cpu_seconds_of(command, cpu):
    """Runs `command` pinned to `cpu`; returns its user and system time in
    seconds, or None when it failed."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    _, status, resources = os.wait4(process.pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        return None
    return resources.ru_utime + resources.ru_stime


def find_program(build, name):
    for path in sorted(Path(build).rglob(name)):
        if path.is_file() and os.access(path, os.X_OK):
            return path
    return None


def build_actions(pattern, count):
    """`count` builds at hour 0 under the initial base's last row (the storage,
    row 8): a chain, each X-node under the one before, as deep as it gets; or a
    tree of four X-nodes under each, built depth first, so that each new row is
    the last and its parent's row any earlier one."""
    lines = []
    if pattern == "chain":
        lines = [f"0 build {8 + i} 0 x_node\n" for i in range(count)]
    else:
        depth_limit = 1
        while 4 ** depth_limit < count:
            depth_limit += 1
        stack = [(8, 0, 0)]  # (row, depth, next slot)
        rows = 9
        while stack and len(lines) < count:
            row, depth, slot = stack.pop()
            if slot == 4 or depth == depth_limit:
                continue
            stack.append((row, depth, slot + 1))
            lines.append(f"0 build {row} {slot} x_node\n")
            stack.append((rows, depth + 1, 0))
            rows += 1
    return "".join(lines)


class Runs:
    """The measuring runs, each made once, when a figure first needs it; a run
    that failed gives None (or leaves its figures out), and its figures are
    MISSING in the table."""

    def __init__(self, build, options, raw):
        self.build, self.bench, self.options, self.raw = build, build / "bench", options, raw
        self.quick, self.cpu = options.quick, options.cpu
        self.sim = find_program(build, "marsbase-sim")

    def benchmark(self, name, env=None):
        """One Google Benchmark binary pinned to the CPU: {name: (median,
        fastest)} of the CPU time per iteration in ns, and {name: {counter:
        median}} (a short run gives its one figure twice)."""
        binary, out_json = self.bench / name, self.bench / f"{name}.json"
        args = [str(binary), f"--benchmark_out={out_json}", "--benchmark_out_format=json"]
        if self.quick:
            args.append("--benchmark_min_time=0.05")
        else:
            args += [f"--benchmark_repetitions={REPETITIONS}",
                     "--benchmark_enable_random_interleaving=true",
                     "--benchmark_report_aggregates_only=true"]
        self.raw.say(f"\n== {binary.name}, on CPU {self.cpu}")
        result = self.raw.run(args, env=env, preexec_fn=lambda: os.sched_setaffinity(0, {self.cpu}))
        if result.returncode != 0:
            self.raw.say(f"{binary.name} failed with exit code {result.returncode}")
            return {}, {}
        with open(out_json) as f:
            report = json.load(f)
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
        medians, fastest, counters = {}, {}, {}
        skip = {"name", "run_name", "run_type", "aggregate_name", "aggregate_unit",
                "family_index", "per_family_instance_index", "repetitions", "repetition_index",
                "threads", "iterations", "real_time", "cpu_time", "time_unit", "error_occurred",
                "error_message"}
        for entry in report["benchmarks"]:
            if entry.get("error_occurred"):
                self.raw.say(f"{entry['name']}: {entry.get('error_message')}")
                continue
            if "cpu_time" not in entry or entry.get("time_unit") not in scale:
                continue
            ns = entry["cpu_time"] * scale[entry["time_unit"]]
            extra = {k: v for k, v in entry.items()
                     if k not in skip and isinstance(v, (int, float))}
            if self.quick and entry.get("run_type") == "iteration":
                medians[entry["name"]] = fastest[entry["name"]] = ns
                counters[entry["name"]] = extra
            elif entry.get("aggregate_name") == "median":
                medians[entry["run_name"]] = ns
                counters[entry["run_name"]] = extra
            elif entry.get("aggregate_name") == "min":
                fastest[entry["run_name"]] = ns
        return {name: (ns, fastest.get(name, ns)) for name, ns in medians.items()}, counters

    @functools.cached_property
    def ticks(self):
        return self.benchmark("station_tick_bench")

    @functools.cached_property
    def screens(self):
        return self.benchmark("screen_bench", dict(os.environ,
                                                   MARSBASE_IMAGES=str(SOURCE / "assets")))

    def tick_ns(self, name):
        pair = self.ticks[0].get(name)
        return pair[0] if pair else None

    def tick_counter(self, name, counter):
        return self.ticks[1].get(name, {}).get(counter)

    def screen_ms(self, name):
        pair = self.screens[0].get(name)
        return pair[0] / 1e6 if pair else None

    def crew_ns(self):
        """The crew's fixed hourly cost: the smallest base's tick less its modules' part."""
        small = self.tick_ns(f"BM_GrownBaseTick/{SIZES[0]}")
        net = self.tick_counter(f"BM_ModuleTreeOverFlat/{SIZES[0]}", "tree_ns")
        return small - net * SIZES[0] if small and net else None

    def over_flat(self, size):
        return self.tick_counter(f"BM_ModuleTreeOverFlat/{size}", "over_flat")

    def flatness(self):
        """Largest and smallest ratio over the flat loop of the sizes in the caches."""
        ratios = [self.over_flat(size) for size in SIZES if size < OUT_OF_CACHE]
        return (max(ratios), min(ratios)) if None not in ratios else (None, None)

    def net_costs(self):
        costs = [self.tick_counter(f"BM_ModuleTreeOverFlat/{size}", "tree_ns") for size in SIZES]
        return None if None in costs else (min(costs), max(costs))

    @functools.cached_property
    def sim_hours_per_s(self):
        """Best wall time of marsbase-sim over SIM_RUNS runs, in hours per second."""
        if self.sim is None:
            self.raw.say("marsbase-sim is not built")
            return None
        hours = self.options.sim_hours
        # Hour 0, then hour `hours`, which is both the K-th and the last.
        args = [str(self.sim), "--hours", str(hours), "--seed", "1", "--every", str(hours)]
        self.raw.say(f"\n== {' '.join(args)}  (best of {SIM_RUNS})")
        best = None
        for _ in range(SIM_RUNS):
            start = time.perf_counter()
            result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            elapsed = time.perf_counter() - start
            if result.returncode != 0:
                self.raw.say(f"marsbase-sim failed with exit code {result.returncode}")
                return None
            rows = result.stdout.decode().splitlines()
            self.raw.say(f"   {elapsed:.3f} s, {len(rows)} lines: "
                         f"{rows[-1][:60] if rows else ''}...")
            best = elapsed if best is None else min(best, elapsed)
        return hours / best

    def ledger(self, to_file):
        """marsbase-sim with --ledger over the same run without it: the CPU time
        of the two run in turns, in pairs, on the benchmarks' CPU; the median of
        the pairs' ratios. The ledger goes to a file written afresh each time
        (`to_file`), or to /dev/null."""
        if self.sim is None:
            return None
        pairs = 1 if self.quick else LEDGER_PAIRS
        args = [str(self.sim), "--hours", str(LEDGER_HOURS), "--seed", "1", "--every",
                str(LEDGER_HOURS)]
        ledger = self.bench / "ledger.csv" if to_file else Path(os.devnull)
        self.raw.say(f"\n== {' '.join(args)}  [--ledger {ledger}]  (CPU time, in turns, "
                     f"{pairs} pairs, on CPU {self.cpu})")
        ratios = []
        for _ in range(pairs):
            without = cpu_seconds_of(args, self.cpu)
            if to_file and ledger.exists():
                ledger.unlink()
            with_ledger = cpu_seconds_of(args + ["--ledger", str(ledger)], self.cpu)
            if without is None or with_ledger is None:
                self.raw.say("marsbase-sim failed")
                return None
            ratios.append(with_ledger / without)
            self.raw.say(f"   without: {without:.3f} s, with --ledger: {with_ledger:.3f} s: "
                         f"{ratios[-1]:.2f} x")
        if to_file:
            self.raw.say(f"   ledger: {ledger.stat().st_size / 1e6:.1f} MB")
            ledger.unlink()
        return statistics.median(ratios)

    @functools.cached_property
    def ledger_ratio(self):
        return self.ledger(to_file=False)

    @functools.cached_property
    def ledger_file_ratio(self):
        return self.ledger(to_file=True)

    @functools.cached_property
    def actions(self):
        """marsbase-sim applying each pattern's ACTIONS builds, and the same run
        without actions, in rounds (ACTION_ROUNDS), each round's three runs one
        after the other so that a spell of slower processors weighs on all three
        alike. {pattern: [{count: CPU seconds} per round]}."""
        if self.sim is None:
            return None
        times = {}
        self.raw.say(f"\n== marsbase-sim --hours 1 --actions FILE, "
                     f"{' and '.join(map(str, ACTIONS))} builds (CPU time, {ACTION_ROUNDS} "
                     f"rounds, on CPU {self.cpu})")
        for pattern in ("chain", "tree"):
            plans = {}
            for count in (0,) + ACTIONS:
                plans[count] = self.bench / f"actions-{pattern}-{count}.txt"
                plans[count].write_text(build_actions(pattern, count))
            times[pattern] = []
            for _ in range(ACTION_ROUNDS):
                round_times = {}
                for count, plan in plans.items():
                    seconds = cpu_seconds_of([str(self.sim), "--hours", "1", "--seed", "1",
                                              "--actions", str(plan)], self.cpu)
                    if seconds is None:
                        self.raw.say("marsbase-sim failed")
                        return None
                    round_times[count] = seconds
                times[pattern].append(round_times)
                self.raw.say(f"   {pattern}: " + ", ".join(
                    f"{count} builds {seconds:.3f} s" for count, seconds in round_times.items()))
            for plan in plans.values():
                plan.unlink()
        return times

    def build_growth(self, pattern):
        """(µs per build among the larger number, among the smaller, the median of
        the rounds' ratios), or Nones."""
        if self.actions is None:
            return None, None, None
        small, large = ACTIONS
        per_build = [{count: (t[count] - t[0]) / count * 1e6 for count in ACTIONS}
                     for t in self.actions[pattern]]
        per = {count: statistics.median(p[count] for p in per_build) for count in ACTIONS}
        ratio = statistics.median(p[large] / p[small] for p in per_build if p[small] > 0)
        return per[large], per[small], ratio

    def whole_build_run(self, pattern):
        if self.actions is None:
            return None
        return statistics.median(t[ACTIONS[1]] for t in self.actions[pattern])

    @functools.cached_property
    def idle(self):
        """The waiting game beside bench/idle_floor (bench/idle_usage.py)."""
        if self.options.no_idle:
            return None
        game = find_program(self.build / "game", "marsbase")
        floor = find_program(self.bench, "idle_floor")
        if game is None or floor is None:
            self.raw.say("\nthe game or bench/idle_floor is not built: no reading of the "
                         "waiting game")
            return None
        rounds = 1 if self.quick else IDLE_ROUNDS
        self.raw.say(f"\n== {game} beside {floor}, each under Xvfb, {rounds} rounds of "
                     f"{IDLE_SECONDS:g} s while they wait")
        with contextlib.redirect_stdout(self.raw.file):
            return idle_usage.measure(game, floor, IDLE_SECONDS, rounds)

    def idle_figure(self, who, key, factor=1.0):
        return self.idle[who][key] * factor if self.idle else None

    @functools.cached_property
    def planner(self):
        """bench/planner_bench's "name value" lines, as numbers; "exit" its exit code."""
        binary = self.bench / "planner_bench"
        self.raw.say(f"\n== {binary.name}: the ten-year plan on seeds 1-8, on all cores and "
                     "on one")
        result = self.raw.run([str(binary)] + (["--quick"] if self.quick else []),
                              stdout=subprocess.PIPE, stderr=self.raw.file, text=True)
        self.raw.say(result.stdout.rstrip())
        got = {"exit": result.returncode}
        for line in result.stdout.splitlines():
            name, _, value = line.partition(" ")
            with contextlib.suppress(ValueError):
                got[name] = float(value)
        return got

    def plan(self, key):
        return self.planner.get(key) if self.planner["exit"] == 0 else None

    def planner_speedup(self):
        one, many = self.plan("plans_per_s_one"), self.plan("plans_per_s_all")
        return many / one if one and many else None

    def cores(self):
        return int(self.planner.get("cores", 1))

    @functools.cached_property
    def planner_floor(self):
        """2b7bf9c's marsbase-sim, built once from the git history into
        BUILD/planner-floor (kept for the next bench) in Release; None when it
        cannot be."""
        folder = self.build / "planner-floor"
        sim = folder / "build" / "marsbase_sim" / "marsbase-sim"
        stamp = folder / "built-from"
        if sim.is_file() and stamp.is_file() and stamp.read_text().strip() == PLANNER_FLOOR_COMMIT:
            return sim
        self.raw.say(f"\n== building {PLANNER_FLOOR_COMMIT}'s marsbase-sim into {folder} (once)")
        subprocess.run(["rm", "-rf", str(folder)], check=True)
        (folder / "source").mkdir(parents=True)
        archive = subprocess.run(["git", "-C", str(SOURCE), "archive", PLANNER_FLOOR_COMMIT],
                                 stdout=subprocess.PIPE)
        if archive.returncode != 0:
            return None
        steps = [["tar", "-x", "-C", str(folder / "source")],
                 ["cmake", "-S", str(folder / "source"), "-B", str(folder / "build"),
                  "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                  "-DMARSBASE_BUILD_BENCHMARKS=OFF", "-DMARSBASE_BUILD_PACKAGE=OFF"],
                 ["cmake", "--build", str(folder / "build"), "--target", "marsbase-sim",
                  "-j", str(len(os.sched_getaffinity(0)))]]
        for step in steps:
            done = self.raw.run(step, input=archive.stdout if step[0] == "tar" else None)
            if done.returncode != 0:
                return None
        stamp.write_text(PLANNER_FLOOR_COMMIT + "\n")
        return sim

    def search(self, sim, hours, cores):
        """Wall seconds of `sim --plan` on seeds 1-8, as many threads as
        `cores` and pinned to them (None when it fails), and its report."""
        with tempfile.TemporaryDirectory() as folder:
            args = [str(sim), "--hours", str(hours), "--seeds", "1-8", "--jobs", str(len(cores)),
                    "--plan", str(Path(folder) / "plan.txt")]
            start = time.monotonic()
            result = self.raw.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True, preexec_fn=lambda: os.sched_setaffinity(0, cores))
            seconds = time.monotonic() - start
        self.raw.say(f"{sim}: --hours {hours} on CPUs {sorted(cores)}: {seconds:.1f} s, exit "
                     f"{result.returncode}\n{result.stderr.rstrip()}")
        return (seconds if result.returncode == 0 else None), result.stderr

    @functools.cached_property
    def thirty_years(self):
        """The 30-year search on 2 cores, new, old, new in turns: the new's
        times, the old's (None with --quick: some minutes), the new's report."""
        two = set(sorted(os.sched_getaffinity(0))[:PLANNER_THIRTY_CORES])
        new = self.sim
        self.raw.say(f"\n== the planner's 30-year search, new and {PLANNER_FLOOR_COMMIT}'s in "
                     "turns")
        first, report = self.search(new, PLANNER_THIRTY_YEARS, two)
        old = None if self.quick else self.planner_floor
        floor = self.search(old, PLANNER_THIRTY_YEARS, two)[0] if old else None
        second = None if self.quick else self.search(new, PLANNER_THIRTY_YEARS, two)[0]
        news = [t for t in (first, second) if t is not None]
        return dict(cores=sorted(two), news=news, floor=floor,
                    line=re.search(PLANNER_LAST_LINE, report))

    def thirty_mean(self):
        news = self.thirty_years["news"]
        return statistics.mean(news) if news else None

    @functools.cached_property
    def ten_years(self):
        """The ten-year search on up to 15 cores: the best of three new
        searches, and the old one's time on the same cores."""
        fifteen = set(sorted(os.sched_getaffinity(0))[:PLANNER_TEN_CORES])
        self.raw.say(f"\n== the planner's ten-year search on {len(fifteen)} CPUs")
        tens = [self.search(self.sim, PLANNER_TEN_YEARS, fifteen)[0]
                for _ in range(1 if self.quick else PLANNER_TEN_RUNS)]
        old = self.planner_floor
        return dict(cores=len(fifteen), best=min((t for t in tens if t is not None), default=None),
                    floor=self.search(old, PLANNER_TEN_YEARS, fifteen)[0] if old else None)


def figure(name, measured, against, goal, unit, digits=1, higher_is_better=False, ratio=None,
           skip=None):
    """A row with a goal: `measured` and `against` (its floor, measured in the
    same run, or its budget) are functions of the runs; `ratio`, when given, is
    the figure's own (a median of paired ratios), in place of measured /
    against. A throughput's ratio is against / measured, so that within the goal
    is always at most the goal. `skip`, a function of the runs, tells why the
    figure is not taken in this run (None: it is)."""
    return dict(name=name, measured=measured, against=against, goal=goal, unit=unit,
                digits=digits, higher_is_better=higher_is_better, ratio=ratio, skip=skip)


def info(name, text):
    """A row without a goal: `text` is a function of the runs."""
    return dict(name=name, text=text)


def number(value, form, missing="not measured"):
    return form.format(value) if value is not None else missing


def budget(value):
    return lambda runs: value


def not_quick(runs):
    return "not run with --quick" if runs.quick else None


def not_idle(runs):
    return "not run with --no-idle" if runs.options.no_idle else None


# The table, row by row. A name may be a function of the runs.
FIGURES = [
    figure("Station::tick, initial base", lambda r: r.tick_ns("BM_InitialBaseTick"),
           budget(INITIAL_TICK_NS), 1.0, "ns"),
    *[figure(f"tick of {size:,} modules, net of the crew, per module, over a flat loop",
             lambda r, s=size: r.tick_counter(f"BM_ModuleTreeOverFlat/{s}", "tree_ns"),
             lambda r, s=size: r.tick_counter(f"BM_ModuleTreeOverFlat/{s}", "flat_ns"),
             TICK_OVER_FLAT_OUT_OF_CACHE if size >= OUT_OF_CACHE else TICK_OVER_FLAT, "ns",
             ratio=lambda r, s=size: r.over_flat(s))
      for size in SIZES],
    info("  the crew's fixed hourly cost (the tick less the modules' part)",
         lambda r: number(r.crew_ns(), "{:,.0f} ns")),
    figure(f"  flatness: largest / smallest of these ratios, {SIZES[0]:,} to "
           f"{max(s for s in SIZES if s < OUT_OF_CACHE):,} modules",
           lambda r: r.flatness()[0], lambda r: r.flatness()[1], FLATNESS, "x", digits=2),
    info("  net cost per module itself, smallest .. largest",
         lambda r: "{:.1f} .. {:.1f} ns".format(*r.net_costs()) if r.net_costs() else "-"),
    figure("drawMainScreen, one frame", lambda r: r.screen_ms("BM_DrawMainScreen"),
           budget(FRAME_MS), 1.0, "ms", digits=2),
    figure("panel draw, 10,000 modules", lambda r: r.screen_ms("BM_DrawPanelOfLargeBase"),
           budget(PANEL_MS), 1.0, "ms", digits=2),
    figure(lambda r: f"marsbase-sim --every, {r.options.sim_hours:,} hours",
           lambda r: r.sim_hours_per_s, budget(SIM_HOURS_PER_S), 1.0, "h/s", digits=0,
           higher_is_better=True),
    figure(f"marsbase-sim --ledger /dev/null over the same run without it, {LEDGER_HOURS:,} hours",
           lambda r: r.ledger_ratio, budget(1.0), LEDGER_RATIO, "x", digits=2),
    figure("  and --ledger FILE, the file written whole and synced",
           lambda r: r.ledger_file_ratio, budget(1.0), LEDGER_FILE_RATIO, "x", digits=2),
    *[row for pattern in ("chain", "tree") for row in (
        figure(f"marsbase-sim, {pattern} of X-nodes: a build among {ACTIONS[1]:,} over one "
               f"among {ACTIONS[0]:,}", lambda r, p=pattern: r.build_growth(p)[0],
               lambda r, p=pattern: r.build_growth(p)[1], ACTIONS_GROWTH, "us", digits=2,
               ratio=lambda r, p=pattern: r.build_growth(p)[2]),
        info(f"  {ACTIONS[1]:,} builds, the whole run",
             lambda r, p=pattern: number(r.whole_build_run(p), "{:.2f} s of CPU", "-")))],
    figure(lambda r: f"game waiting: CPU over its floor's ({r.idle['threads']} threads each)"
           if r.idle else "game waiting: CPU over its floor's",
           lambda r: r.idle_figure("game", "cpu", 100), lambda r: r.idle_figure("floor", "cpu", 100),
           IDLE_RATIO, "% of a core", digits=2, ratio=lambda r: r.idle and r.idle["cpu_ratio"],
           skip=not_idle),
    figure("game waiting: wake-ups over its floor's", lambda r: r.idle_figure("game", "wake_ups"),
           lambda r: r.idle_figure("floor", "wake_ups"), IDLE_RATIO, "/s", digits=0,
           ratio=lambda r: r.idle and r.idle["wake_ratio"], skip=not_idle),
    info("  their X servers meanwhile, serving the polling",
         lambda r: "{:.2f} and {:.2f} % of a core".format(
             r.idle_figure("game", "server_cpu", 100), r.idle_figure("floor", "server_cpu", 100))
         if r.idle else "-"),
    info("game: peak resident memory under Xvfb",
         lambda r: number(r.idle and r.idle["peak_mib"], "{:.1f} MiB", "-")),
    info("  exit codes of the game and its floor after Escape",
         lambda r: "-" if not r.idle else "all 0" if not any(r.idle["codes"])
         else " ".join(map(str, r.idle["codes"]))),
    info("planner: plans evaluated per second, 1 core .. all",
         lambda r: (f"{r.plan('plans_per_s_one'):.1f} .. " if r.plan("plans_per_s_one") else "")
         + f"{r.plan('plans_per_s_all') or 0:.1f} on {r.cores()}"),
    figure(lambda r: f"planner: speed-up on {r.cores()} cores over 1, as a share of them",
           lambda r: r.planner_speedup(), lambda r: PLANNER_SPEEDUP_PER_CORE * r.cores(), 1.0,
           "x", digits=2, higher_is_better=True, skip=not_quick),
    figure(lambda r: f"planner: ten-year plan on seeds 1-8, {r.cores()} cores "
           + (f"({int(r.plan('actions') or 0)} actions, {int(r.plan('modules') or 0)} modules, "
              f"{int(r.plan('plans') or 0)} plans)" if r.planner["exit"] == 0
              else f"(no ten-year plan: exit {r.planner['exit']})"),
           lambda r: r.plan("seconds_all"), budget(PLANNER_SECONDS), 1.0, "s"),
    info("  one plan's runs: 2x and 4x the hours, 8x the seeds",
         lambda r: "{:.2f}x, {:.2f}x, {:.2f}x".format(
             r.plan("plan_seconds_half_1") / r.plan("plan_seconds_quarter_1"),
             r.plan("plan_seconds_whole_1") / r.plan("plan_seconds_quarter_1"),
             r.plan("plan_seconds_whole_8") / r.plan("plan_seconds_whole_1"))
         if all(r.plan(k) for k in ("plan_seconds_quarter_1", "plan_seconds_half_1",
                                    "plan_seconds_whole_1", "plan_seconds_whole_8")) else "-"),
    figure(lambda r: f"planner: 30-year search, seeds 1-8, CPUs {r.thirty_years['cores']}, "
           f"over {PLANNER_FLOOR_COMMIT}'s", lambda r: r.thirty_mean(),
           lambda r: r.thirty_years["floor"], 1.0 / PLANNER_SPEEDUP, "s", skip=not_quick),
    figure("  the slower of the two new searches",
           lambda r: max(r.thirty_years["news"], default=None),
           budget(PLANNER_THIRTY_SECONDS), 1.0, "s"),
    info("  station-hours of the new search",
         lambda r: f"{int(r.thirty_years['line'].group(4)):,}" if r.thirty_years["line"]
         else "not in its report"),
    info("  its report's last line, the runs it made",
         lambda r: "{} plans tried, {} seed runs of {}".format(*r.thirty_years["line"].groups()[:3])
         if r.thirty_years["line"] else "missing"),
    figure(lambda r: f"planner: ten-year search, seeds 1-8, {r.ten_years['cores']} CPUs",
           lambda r: r.ten_years["best"], budget(PLANNER_TEN_SECONDS), 1.0, "s", digits=2,
           skip=lambda r: None if r.ten_years["cores"] >= PLANNER_TEN_CORES else
           f"{number(r.ten_years['best'], '{:.2f} s', 'failed')}; the goal is for "
           f"{PLANNER_TEN_CORES} CPUs"),
    info(f"  {PLANNER_FLOOR_COMMIT}'s on the same CPUs",
         lambda r: number(r.ten_years["floor"], "{:.2f} s", "not built or failed")),
]


def table_row(entry, runs):
    """The six cells of one row: figure, measured, floor or budget, ratio, goal, result."""
    name = entry["name"](runs) if callable(entry["name"]) else entry["name"]
    if "text" in entry:
        return [name, entry["text"](runs), "-", "-", "-", "-"]
    goal = entry["goal"]
    skipped = entry["skip"] and entry["skip"](runs)
    if skipped:
        return [name, skipped, "-", "-", f"<= {goal:.2f}", "-"]
    measured, against = entry["measured"](runs), entry["against"](runs)
    if measured is None or against is None:
        return [name, "not measured", "-", "-", f"<= {goal:.2f}", "MISSING"]
    ratio = entry["ratio"](runs) if entry["ratio"] else None
    if ratio is None:
        ratio = against / measured if entry["higher_is_better"] else measured / against
    digits, unit = entry["digits"], entry["unit"]
    return [name, f"{measured:,.{digits}f} {unit}", f"{against:,.{digits}f} {unit}",
            f"{ratio:.2f}", f"<= {goal:.2f}", "ok" if ratio <= goal else "MISSED"]


def print_table(rows, runs, raw):
    head = ["figure", "measured", "floor or budget", "ratio", "goal", "result"]
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join("-" * w for w in widths)
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)))
    print(line)
    for r in rows:
        print("  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                        for i, (c, w) in enumerate(zip(r, widths))))
    print(line)
    measured_as = ("one short run" if runs.quick else
                   f"median CPU time of {REPETITIONS} repetitions in random order, on CPU "
                   f"{runs.cpu}")
    pairs, rounds = (1, 1) if runs.quick else (LEDGER_PAIRS, IDLE_ROUNDS)
    load = ", ".join(f"{v:.1f}" for v in os.getloadavg())
    print("ratio: measured / floor or budget (budget / measured for a throughput), or the\n"
          "median of the ratios of paired measurements; within the goal meets it. A floor\n"
          "is measured in the same run, beside its figure.\n"
          f"C++ figures: {measured_as}; marsbase-sim: best wall time of {SIM_RUNS} runs,\n"
          f"its ledger's cost CPU time in {pairs} pairs; the waiting game: medians of\n"
          f"{rounds} rounds of {IDLE_SECONDS:g} s beside its floor.\n"
          f"Load average now: {load} on {os.cpu_count()} CPUs.")
    if DEBUG_LIBRARY_WARNING in raw.path.read_text(errors="replace"):
        print(f'"{DEBUG_LIBRARY_WARNING}" (raw.txt) is Debian\'s libbenchmark itself; the loops '
              "it times are built here, in Release.")
    print(f"What the runs printed: {raw.path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build folder (configured in Release)")
    parser.add_argument("--quick", action="store_true",
                        help="one short run of each, for trying the script out")
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)),
                        help="the CPU the C++ benchmarks run on (default: the last one allowed)")
    parser.add_argument("--sim-hours", type=int, default=SIM_HOURS)
    parser.add_argument("--no-idle", action="store_true",
                        help="skip the waiting game's reading under Xvfb")
    options = parser.parse_args()
    build = Path(options.build).resolve()
    raw = Raw(build / "bench" / "raw.txt")
    try:
        runs = Runs(build, options, raw)
        rows = [table_row(entry, runs) for entry in FIGURES]
    finally:
        raw.close()
    print_table(rows, runs, raw)
    # A missed goal is the table's news; only a figure that could not be taken,
    # or a waiting game that did not end on Escape, fails the run.
    unmeasured = [r for r in rows if r[-1] == "MISSING"]
    ended = runs.idle is None or all(code == 0 for code in runs.idle["codes"])
    return 1 if unmeasured or not ended else 0


if __name__ == "__main__":
    sys.exit(main())
