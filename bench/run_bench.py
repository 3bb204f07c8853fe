#!/usr/bin/env python3
"""Runs the benchmarks of a build and ends with a table of each figure against
its budget.

    bench/run_bench.py BUILD_DIR [--quick]

The C++ benchmarks are run five times and their median taken; marsbase-sim is
timed as a whole program, best of three runs. Every ratio is "how much of the
budget is used": at most 1.00 means the budget is met, whichever way the budget
points. The game's memory and CPU use while it waits are measured last, without
a budget (bench/idle_usage.py). Exits 1 only when a figure could not be taken.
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

# Budgets on this machine class (2 cores).
INITIAL_TICK_NS = 1000.0          # one hour of the initial base
TICK_PER_MODULE_NS = 100.0        # one hour of a grown base, per module
FLATNESS = 2.0                    # largest over smallest cost per module, across the sizes
MAIN_SCREEN_MS = 2.0              # drawMainScreen into memory bitmaps
PANEL_MS = 10.0                   # the panel's draw with 10 000 modules
SIM_HOURS_PER_S = 1_000_000.0     # marsbase-sim on the initial base, printing only the last row
LEDGER_RATIO = 1.5                # marsbase-sim --ledger against the same run without it
LEDGER_HOURS = 2_000_000

REPETITIONS = 5
SIM_RUNS = 3
IDLE_SECONDS = 10.0


def run_benchmark(binary, out_json, quick, env=None):
    """Runs one Google Benchmark binary; returns {name: (median, fastest)} of the
    CPU time per iteration in ns (a short run gives its one figure twice)."""
    args = [str(binary), f"--benchmark_out={out_json}", "--benchmark_out_format=json"]
    if quick:
        args.append("--benchmark_min_time=0.05")
    else:
        args += [f"--benchmark_repetitions={REPETITIONS}",
                 "--benchmark_report_aggregates_only=true"]
    print(f"\n== {binary.name}", flush=True)
    result = subprocess.run(args, env=env)
    if result.returncode != 0:
        print(f"{binary.name} failed with exit code {result.returncode}", file=sys.stderr)
        return {}
    with open(out_json) as f:
        report = json.load(f)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    medians, fastest = {}, {}
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            print(f"{entry['name']}: {entry.get('error_message')}", file=sys.stderr)
            continue
        if "cpu_time" not in entry or entry.get("time_unit") not in scale:
            continue
        ns = entry["cpu_time"] * scale[entry["time_unit"]]
        if quick and entry.get("run_type") == "iteration":
            medians[entry["name"]] = fastest[entry["name"]] = ns
        elif entry.get("aggregate_name") == "median":
            medians[entry["run_name"]] = ns
        elif entry.get("aggregate_name") == "min":
            fastest[entry["run_name"]] = ns
    return {name: (ns, fastest.get(name, ns)) for name, ns in medians.items()}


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


def time_ledger(build, hours):
    """Best wall time of marsbase-sim with --ledger over the best without it, the
    two run in turns SIM_RUNS times each."""
    sim = find_program(build, "marsbase-sim")
    if sim is None:
        return None
    args = [str(sim), "--hours", str(hours), "--seed", "1", "--every", str(hours)]
    ledger = Path(build) / "bench" / "ledger.csv"
    runs = {"without": args, "with --ledger": args + ["--ledger", str(ledger)]}
    print(f"\n== {' '.join(args)}  [--ledger FILE]  (in turns, best of {SIM_RUNS} each)",
          flush=True)
    best = {}
    for _ in range(SIM_RUNS):
        for name, command in runs.items():
            start = time.perf_counter()
            result = subprocess.run(command, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            elapsed = time.perf_counter() - start
            if result.returncode != 0:
                print(f"marsbase-sim {name} failed with exit code {result.returncode}",
                      file=sys.stderr)
                return None
            print(f"   {name}: {elapsed:.3f} s")
            best[name] = min(best.get(name, elapsed), elapsed)
    print(f"   ledger: {ledger.stat().st_size / 1e6:.1f} MB")
    ledger.unlink()
    return best["with --ledger"] / best["without"]


def ratio_row(label, measured, budget, unit, at_most=True, digits=1, best=None):
    sign = "<=" if at_most else ">="
    if measured is None:
        return [label, "not measured", "-", f"{sign} {budget:,g} {unit}", "-", "MISSING"]
    ratio = measured / budget if at_most else budget / measured
    return [label, f"{measured:,.{digits}f} {unit}",
            f"{best:,.{digits}f}" if best is not None else "-", f"{sign} {budget:,g} {unit}",
            f"{ratio:.2f}", "ok" if ratio <= 1.0 else "MISSED"]


def scaled(pair, factor):
    """(median, fastest) divided by factor, or (None, None)."""
    return (pair[0] / factor, pair[1] / factor) if pair else (None, None)


def print_table(rows, quick):
    head = ["figure", "measured", "fastest", "budget", "ratio", "result"]
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join("-" * w for w in widths)
    print("\n" + "  ".join(h.ljust(w) for h, w in zip(head, widths)))
    print(line)
    for r in rows:
        print("  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                        for i, (c, w) in enumerate(zip(r, widths))))
    print(line)
    runs = ("one short run" if quick else
            f"median CPU time of {REPETITIONS} runs (\"fastest\": the least disturbed one)")
    load = ", ".join(f"{v:.1f}" for v in os.getloadavg())
    print("ratio: share of the budget used (measured / budget, or budget / measured for\n"
          f"a throughput); at most 1.00 meets it. C++ figures: {runs}; marsbase-sim: best\n"
          f"wall time of {SIM_RUNS} runs. Load average now: {load} on {os.cpu_count()} CPUs.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build folder (configured in Release)")
    parser.add_argument("--quick", action="store_true",
                        help="one short run of each, for trying the script out")
    parser.add_argument("--sim-hours", type=int, default=5_000_000)
    parser.add_argument("--no-idle", action="store_true",
                        help="skip the game's memory and CPU reading under Xvfb")
    options = parser.parse_args()
    build = Path(options.build).resolve()
    bench = build / "bench"

    ticks = run_benchmark(bench / "station_tick_bench", bench / "station_tick_bench.json",
                          options.quick)
    env = dict(os.environ, MARSBASE_IMAGES=str(SOURCE / "assets"))
    screens = run_benchmark(bench / "screen_bench", bench / "screen_bench.json",
                            options.quick, env)
    hours_per_s = time_simulator(build, options.sim_hours)
    ledger_ratio = time_ledger(build, LEDGER_HOURS)

    initial, initial_best = scaled(ticks.get("BM_InitialBaseTick"), 1)
    rows = [ratio_row("Station::tick, initial base", initial, INITIAL_TICK_NS, "ns",
                      best=initial_best)]
    per_module = {}
    for size in (10, 100, 1000, 10000, 100000):
        per_module[size], best = scaled(ticks.get(f"BM_GrownBaseTick/{size}"), size)
        rows.append(ratio_row(f"tick of {size:,} modules, per module", per_module[size],
                              TICK_PER_MODULE_NS, "ns", best=best))
    costs = [c for c in per_module.values() if c is not None]
    spread = max(costs) / min(costs) if len(costs) == len(per_module) else None
    rows.append(ratio_row("  flatness: largest / smallest per module", spread, FLATNESS, "x",
                          digits=2))
    main_screen, best = scaled(screens.get("BM_DrawMainScreen"), 1e6)
    rows.append(ratio_row("drawMainScreen, 1024x768x32 memory bitmaps", main_screen,
                          MAIN_SCREEN_MS, "ms", digits=3, best=best))
    panel, best = scaled(screens.get("BM_DrawPanelOfLargeBase"), 1e6)
    rows.append(ratio_row("panel draw, 10,000 modules", panel, PANEL_MS, "ms", digits=2,
                          best=best))
    rows.append(ratio_row(f"marsbase-sim --every, {options.sim_hours:,} hours", hours_per_s,
                          SIM_HOURS_PER_S, "h/s", at_most=False, digits=0))
    rows.append(ratio_row(f"marsbase-sim --ledger / without, {LEDGER_HOURS:,} hours",
                          ledger_ratio, LEDGER_RATIO, "x", digits=2))
    idle = measure_idle(build) if not options.no_idle else None
    if idle is not None:
        peak_mib, cpu, threads, code, server_cpu = idle
        rows.append(["game: peak resident memory, 10 s under Xvfb", f"{peak_mib:.1f} MiB", "-",
                     "none", "-", "-"])
        rows.append([f"game: CPU while waiting ({threads} threads)",
                     f"{cpu * 100:.0f} % of a core", "-", "none", "-",
                     "-" if code == 0 else f"exit {code}"])
        rows.append(["  Xvfb meanwhile, serving the game's polling",
                     f"{server_cpu * 100:.0f} % of a core", "-", "none", "-", "-"])
    print_table(rows, options.quick)
    # A missed budget is the table's news; only a figure that could not be
    # taken fails the run.
    unmeasured = [r for r in rows if r[-1] == "MISSING"]
    return 1 if unmeasured or (idle is not None and idle[3] != 0) else 0


def measure_idle(build):
    game = find_program(build / "game", "marsbase")
    if game is None:
        print("\nthe game is not built: no memory and CPU reading", file=sys.stderr)
        return None
    print(f"\n== {game} under Xvfb, {IDLE_SECONDS:g} s while it waits", flush=True)
    return idle_usage.measure(game, IDLE_SECONDS)


if __name__ == "__main__":
    sys.exit(main())
