#!/usr/bin/env python3
"""Runs the benchmarks of a build and ends with a table of each figure against
its floor or its budget.

    bench/run_bench.py BUILD_DIR [--quick] [--cpu N]

Absolute times swing on a shared machine, so the figures that have a floor are
measured beside it, in turns or at the same time, and judged as a ratio to it:
each size's modules' part of the hour against the same store operations in one
flat loop (block by block in turns, the median of the blocks' ratios), the
ledger's run against the same run without it (in turns, the median of the
pairs' ratios), a build among many against one among fewer (in rounds, the
median of the rounds' ratios), the waiting game against bench/idle_floor (side
by side, the median of the rounds' ratios), the planner on all cores against
one. The C++ benchmarks run pinned to one CPU, in
repetitions in random order; the medians are taken. The figures without a
floor have budgets well above their spread from run to run (bench/README.md),
so that a miss means a regression, not a busy machine. A missed
goal is the table's news; the run exits 1 only when a figure could not be
taken.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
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


def run_benchmark(binary, out_json, quick, cpu, env=None):
    """Runs one Google Benchmark binary pinned to `cpu`; returns {name: (median,
    fastest)} of the CPU time per iteration in ns, and {name: {counter: median}}
    (a short run gives its one figure twice)."""
    args = [str(binary), f"--benchmark_out={out_json}", "--benchmark_out_format=json"]
    if quick:
        args.append("--benchmark_min_time=0.05")
    else:
        args += [f"--benchmark_repetitions={REPETITIONS}",
                 "--benchmark_enable_random_interleaving=true",
                 "--benchmark_report_aggregates_only=true"]
    print(f"\n== {binary.name}, on CPU {cpu}", flush=True)
    result = subprocess.run(args, env=env, preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    if result.returncode != 0:
        print(f"{binary.name} failed with exit code {result.returncode}", file=sys.stderr)
        return {}, {}
    with open(out_json) as f:
        report = json.load(f)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    medians, fastest, counters = {}, {}, {}
    skip = {"name", "run_name", "run_type", "aggregate_name", "aggregate_unit", "family_index",
            "per_family_instance_index", "repetitions", "repetition_index", "threads",
            "iterations", "real_time", "cpu_time", "time_unit", "error_occurred",
            "error_message"}
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            print(f"{entry['name']}: {entry.get('error_message')}", file=sys.stderr)
            continue
        if "cpu_time" not in entry or entry.get("time_unit") not in scale:
            continue
        ns = entry["cpu_time"] * scale[entry["time_unit"]]
        extra = {k: v for k, v in entry.items() if k not in skip and isinstance(v, (int, float))}
        if quick and entry.get("run_type") == "iteration":
            medians[entry["name"]] = fastest[entry["name"]] = ns
            counters[entry["name"]] = extra
        elif entry.get("aggregate_name") == "median":
            medians[entry["run_name"]] = ns
            counters[entry["run_name"]] = extra
        elif entry.get("aggregate_name") == "min":
            fastest[entry["run_name"]] = ns
    return {name: (ns, fastest.get(name, ns)) for name, ns in medians.items()}, counters


def find_program(build, name):
    for path in sorted(Path(build).rglob(name)):
        if path.is_file() and os.access(path, os.X_OK):
            return path
    return None


def time_simulator(build, hours):
    """Best wall time of marsbase-sim over SIM_RUNS runs, in hours per second."""
    sim = find_program(build, "marsbase-sim")
    if sim is None:
        print("marsbase-sim is not built", file=sys.stderr)
        return None
    # Hour 0, then hour `hours`, which is both the K-th and the last.
    args = [str(sim), "--hours", str(hours), "--seed", "1", "--every", str(hours)]
    print(f"\n== {' '.join(args)}  (best of {SIM_RUNS})", flush=True)
    best = None
    for _ in range(SIM_RUNS):
        start = time.perf_counter()
        result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if result.returncode != 0:
            print(f"marsbase-sim failed with exit code {result.returncode}", file=sys.stderr)
            return None
        rows = result.stdout.decode().splitlines()
        print(f"   {elapsed:.3f} s, {len(rows)} lines: {rows[-1][:60] if rows else ''}...")
        best = elapsed if best is None else min(best, elapsed)
    return hours / best


def cpu_seconds_of(command, cpu):
    """Runs `command` pinned to `cpu`; returns its user and system time in
    seconds, or None when it failed."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    _, status, resources = os.wait4(process.pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        return None
    return resources.ru_utime + resources.ru_stime


def time_ledger(build, hours, pairs, cpu, to_file):
    """marsbase-sim with --ledger over the same run without it: the CPU time of
    the two run in turns, `pairs` times, on the benchmarks' CPU; returns the
    median of the pairs' ratios. The ledger goes to a file written afresh each
    time (`to_file`), or to /dev/null."""
    sim = find_program(build, "marsbase-sim")
    if sim is None:
        return None
    args = [str(sim), "--hours", str(hours), "--seed", "1", "--every", str(hours)]
    ledger = Path(build) / "bench" / "ledger.csv" if to_file else Path(os.devnull)
    print(f"\n== {' '.join(args)}  [--ledger {ledger}]  (CPU time, in turns, {pairs} pairs, "
          f"on CPU {cpu})", flush=True)
    ratios = []
    for _ in range(pairs):
        without = cpu_seconds_of(args, cpu)
        if to_file and ledger.exists():
            ledger.unlink()
        with_ledger = cpu_seconds_of(args + ["--ledger", str(ledger)], cpu)
        if without is None or with_ledger is None:
            print("marsbase-sim failed", file=sys.stderr)
            return None
        ratios.append(with_ledger / without)
        print(f"   without: {without:.3f} s, with --ledger: {with_ledger:.3f} s: "
              f"{ratios[-1]:.2f} x")
    if to_file:
        print(f"   ledger: {ledger.stat().st_size / 1e6:.1f} MB")
        ledger.unlink()
    return statistics.median(ratios)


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


def time_actions(build, cpu):
    """marsbase-sim applying each pattern's ACTIONS builds, and the same run
    without actions, in rounds (ACTION_ROUNDS), each round's three runs one after
    the other so that a spell of slower processors weighs on all three alike.
    Returns {pattern: [{count: CPU seconds} per round]}."""
    sim = find_program(build, "marsbase-sim")
    if sim is None:
        return None
    folder = Path(build) / "bench"
    times = {}
    print(f"\n== marsbase-sim --hours 1 --actions FILE, {' and '.join(map(str, ACTIONS))} builds "
          f"(CPU time, {ACTION_ROUNDS} rounds, on CPU {cpu})", flush=True)
    for pattern in ("chain", "tree"):
        plans = {}
        for count in (0,) + ACTIONS:
            plans[count] = folder / f"actions-{pattern}-{count}.txt"
            plans[count].write_text(build_actions(pattern, count))
        times[pattern] = []
        for _ in range(ACTION_ROUNDS):
            round_times = {}
            for count, plan in plans.items():
                seconds = cpu_seconds_of(
                    [str(sim), "--hours", "1", "--seed", "1", "--actions", str(plan)], cpu)
                if seconds is None:
                    print("marsbase-sim failed", file=sys.stderr)
                    return None
                round_times[count] = seconds
            times[pattern].append(round_times)
            print(f"   {pattern}: " + ", ".join(f"{count} builds {seconds:.3f} s"
                                               for count, seconds in round_times.items()))
        for plan in plans.values():
            plan.unlink()
    return times


def actions_rows(build, cpu):
    """A build among the larger number over one among the smaller, per pattern:
    the median of the rounds' ratios."""
    actions = time_actions(build, cpu)
    rows = []
    small, large = ACTIONS
    for pattern in ("chain", "tree"):
        per, ratio = {}, None
        if actions is not None:
            per_build = [{count: (t[count] - t[0]) / count * 1e6 for count in ACTIONS}
                         for t in actions[pattern]]
            per = {count: statistics.median(p[count] for p in per_build) for count in ACTIONS}
            ratio = statistics.median(p[large] / p[small] for p in per_build if p[small] > 0)
        rows.append(row(f"marsbase-sim, {pattern} of X-nodes: a build among {large:,} over one "
                        f"among {small:,}", per.get(large), per.get(small), ACTIONS_GROWTH, "us",
                        digits=2, ratio=ratio))
        if actions is not None:
            whole = statistics.median(t[large] for t in actions[pattern])
            rows.append(info_row(f"  {large:,} builds, the whole run", f"{whole:.2f} s of CPU"))
    return rows


def row(label, measured, against, goal, unit, digits=1, higher_is_better=False, ratio=None):
    """One line of the table: the figure, what it is held against (its floor,
    measured in the same run, or its budget), their ratio and the goal for it.
    A throughput's ratio is against / measured, so that within the goal is
    always at most the goal. `ratio`, when given, is the figure's own (a median
    of paired ratios), in place of measured / against."""
    if measured is None or against is None:
        return [label, "not measured", "-", "-", f"<= {goal:.2f}", "MISSING"]
    if ratio is None:
        ratio = against / measured if higher_is_better else measured / against
    return [label, f"{measured:,.{digits}f} {unit}", f"{against:,.{digits}f} {unit}",
            f"{ratio:.2f}", f"<= {goal:.2f}", "ok" if ratio <= goal else "MISSED"]


def info_row(label, text):
    return [label, text, "-", "-", "-", "-"]


def median_of(pairs, name, factor=1.0):
    pair = pairs.get(name)
    return pair[0] / factor if pair else None


def print_table(rows, quick, cpu):
    head = ["figure", "measured", "floor or budget", "ratio", "goal", "result"]
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join("-" * w for w in widths)
    print("\n" + "  ".join(h.ljust(w) for h, w in zip(head, widths)))
    print(line)
    for r in rows:
        print("  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                        for i, (c, w) in enumerate(zip(r, widths))))
    print(line)
    runs = ("one short run" if quick else
            f"median CPU time of {REPETITIONS} repetitions in random order, on CPU {cpu}")
    pairs, rounds = (1, 1) if quick else (LEDGER_PAIRS, IDLE_ROUNDS)
    load = ", ".join(f"{v:.1f}" for v in os.getloadavg())
    print("ratio: measured / floor or budget (budget / measured for a throughput), or the\n"
          "median of the ratios of paired measurements; within the goal meets it. A floor\n"
          "is measured in the same run, beside its figure.\n"
          f"C++ figures: {runs}; marsbase-sim: best wall time of {SIM_RUNS} runs,\n"
          f"its ledger's cost CPU time in {pairs} pairs; the waiting game: medians of\n"
          f"{rounds} rounds of {IDLE_SECONDS:g} s beside its floor.\n"
          f"Load average now: {load} on {os.cpu_count()} CPUs.")


# The planner (marsbase-sim --plan): plans evaluated per second on all cores (up
# to 8) over one core, at least this share of the cores; and the ten-year plan
# on seeds 1-8 within this budget on them.
PLANNER_SPEEDUP_PER_CORE = 0.7
PLANNER_SECONDS = 60.0


def planner_rows(build, quick):
    """The planner's rows, from bench/planner_bench: the ten-year search on one
    thread and on all cores (the best of two and of three searches), and how one
    plan's cost grows with hours and seeds."""
    binary = Path(build) / "bench" / "planner_bench"
    print(f"\n== {binary.name}: the ten-year plan on seeds 1-8, on all cores and on one",
          flush=True)
    result = subprocess.run([str(binary)] + (["--quick"] if quick else []),
                            stdout=subprocess.PIPE, text=True)
    print(result.stdout, end="")
    got = dict(line.split(" ", 1) for line in result.stdout.splitlines() if " " in line)
    number = lambda key: float(got[key]) if key in got else None  # noqa: E731
    cores = int(number("cores") or 1)
    one, many = number("plans_per_s_one"), number("plans_per_s_all")
    speedup = many / one if one and many else None
    found = (f"{int(number('actions') or 0)} actions, {int(number('modules') or 0)} modules, "
             f"{int(number('plans') or 0)} plans" if result.returncode == 0 else
             f"no ten-year plan (exit {result.returncode})")
    rows = [
        info_row("planner: plans evaluated per second, 1 core .. all",
                 f"{one or 0:.1f} .. {many or 0:.1f} on {cores}" if one else f"{many or 0:.1f} on {cores}"),
        row(f"planner: speed-up on {cores} cores over 1, as a share of them", speedup,
            PLANNER_SPEEDUP_PER_CORE * cores, 1.0, "x", digits=2, higher_is_better=True)
        if not quick else info_row("planner: speed-up over 1 core", "not run with --quick"),
        row(f"planner: ten-year plan on seeds 1-8, {cores} cores ({found})",
            number("seconds_all") if result.returncode == 0 else None, PLANNER_SECONDS, 1.0, "s"),
    ]
    quarter, half, whole, eight = (number(f"plan_seconds_{k}") for k in
                                   ("quarter_1", "half_1", "whole_1", "whole_8"))
    if quarter and half and whole and eight:
        rows.append(info_row("  one plan's runs: 2x and 4x the hours, 8x the seeds",
                             f"{half / quarter:.2f}x, {whole / quarter:.2f}x, {eight / whole:.2f}x"))
    return rows


def counter_of(counters, name, counter):
    return counters.get(name, {}).get(counter)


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
    bench = build / "bench"

    ticks, tick_counters = run_benchmark(bench / "station_tick_bench",
                                         bench / "station_tick_bench.json", options.quick,
                                         options.cpu)
    env = dict(os.environ, MARSBASE_IMAGES=str(SOURCE / "assets"))
    screens, _ = run_benchmark(bench / "screen_bench", bench / "screen_bench.json", options.quick,
                               options.cpu, env)
    hours_per_s = time_simulator(build, options.sim_hours)
    pairs = 1 if options.quick else LEDGER_PAIRS
    ledger_ratio = time_ledger(build, LEDGER_HOURS, pairs, options.cpu, to_file=False)
    ledger_file_ratio = time_ledger(build, LEDGER_HOURS, pairs, options.cpu, to_file=True)

    rows = [row("Station::tick, initial base", median_of(ticks, "BM_InitialBaseTick"),
                INITIAL_TICK_NS, 1.0, "ns")]
    over_flat = {}
    net = {}
    for size in SIZES:
        name = f"BM_ModuleTreeOverFlat/{size}"
        net[size] = counter_of(tick_counters, name, "tree_ns")
        over_flat[size] = counter_of(tick_counters, name, "over_flat")
        goal = TICK_OVER_FLAT_OUT_OF_CACHE if size >= OUT_OF_CACHE else TICK_OVER_FLAT
        rows.append(row(f"tick of {size:,} modules, net of the crew, per module, over a flat loop",
                        net[size], counter_of(tick_counters, name, "flat_ns"), goal, "ns",
                        ratio=over_flat[size]))
    small = median_of(ticks, f"BM_GrownBaseTick/{SIZES[0]}")
    crew = small - net[SIZES[0]] * SIZES[0] if small and net[SIZES[0]] else None
    rows.append(info_row("  the crew's fixed hourly cost (the tick less the modules' part)",
                         f"{crew:,.0f} ns" if crew is not None else "not measured"))
    in_cache = [size for size in SIZES if size < OUT_OF_CACHE]
    ratios = [over_flat[size] for size in in_cache if over_flat[size] is not None]
    complete = len(ratios) == len(in_cache)
    rows.append(row(f"  flatness: largest / smallest of these ratios, {in_cache[0]:,} to "
                    f"{in_cache[-1]:,} modules",
                    max(ratios) if complete else None, min(ratios) if complete else None,
                    FLATNESS, "x", digits=2))
    costs = [c for c in net.values() if c is not None]
    if len(costs) == len(SIZES):
        rows.append(info_row("  net cost per module itself, smallest .. largest",
                             f"{min(costs):.1f} .. {max(costs):.1f} ns"))
    rows.append(row("drawMainScreen, one frame", median_of(screens, "BM_DrawMainScreen", 1e6),
                    FRAME_MS, 1.0, "ms", digits=2))
    rows.append(row("panel draw, 10,000 modules",
                    median_of(screens, "BM_DrawPanelOfLargeBase", 1e6), PANEL_MS, 1.0, "ms",
                    digits=2))
    rows.append(row(f"marsbase-sim --every, {options.sim_hours:,} hours", hours_per_s,
                    SIM_HOURS_PER_S, 1.0, "h/s", digits=0, higher_is_better=True))
    rows.append(row(f"marsbase-sim --ledger /dev/null over the same run without it, "
                    f"{LEDGER_HOURS:,} hours", ledger_ratio, 1.0, LEDGER_RATIO, "x", digits=2))
    rows.append(row("  and --ledger FILE, the file written whole and synced", ledger_file_ratio,
                    1.0, LEDGER_FILE_RATIO, "x", digits=2))
    rows += actions_rows(build, options.cpu)
    idle = None if options.no_idle else measure_idle(build, options.quick)
    if idle is not None:
        game, floor = idle["game"], idle["floor"]
        rows.append(row(f"game waiting: CPU over its floor's ({idle['threads']} threads each)",
                        game["cpu"] * 100, floor["cpu"] * 100, IDLE_RATIO, "% of a core",
                        digits=2, ratio=idle["cpu_ratio"]))
        rows.append(row("game waiting: wake-ups over its floor's", game["wake_ups"],
                        floor["wake_ups"], IDLE_RATIO, "/s", digits=0, ratio=idle["wake_ratio"]))
        if any(code != 0 for code in idle["codes"]):
            rows[-1][-1] = f"exit {idle['codes']}"
        rows.append(info_row("  their X servers meanwhile, serving the polling",
                             f"{game['server_cpu'] * 100:.2f} and "
                             f"{floor['server_cpu'] * 100:.2f} % of a core"))
        rows.append(info_row("game: peak resident memory under Xvfb",
                             f"{idle['peak_mib']:.1f} MiB"))
    rows += planner_rows(build, options.quick)
    print_table(rows, options.quick, options.cpu)
    # A missed goal is the table's news; only a figure that could not be taken
    # fails the run.
    unmeasured = [r for r in rows if r[-1] == "MISSING"]
    ended = idle is None or all(code == 0 for code in idle["codes"])
    return 1 if unmeasured or not ended else 0


def measure_idle(build, quick):
    game = find_program(build / "game", "marsbase")
    floor = find_program(build / "bench", "idle_floor")
    if game is None or floor is None:
        print("\nthe game or bench/idle_floor is not built: no reading of the waiting game",
              file=sys.stderr)
        return None
    rounds = 1 if quick else IDLE_ROUNDS
    print(f"\n== {game} beside {floor}, each under Xvfb, {rounds} rounds of {IDLE_SECONDS:g} s "
          "while they wait", flush=True)
    return idle_usage.measure(game, floor, IDLE_SECONDS, rounds)


if __name__ == "__main__":
    sys.exit(main())
