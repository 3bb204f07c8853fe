#!/usr/bin/env python3
"""Measures the real game while it waits for the next hour, beside its floor:
bench/idle_floor, the game's drivers and its own waiting loop with nothing to
do at a tick. Both run at the same time, each under an Xvfb of its own, so that
the machine's load weighs on both alike.

    bench/idle_usage.py PATH/TO/marsbase PATH/TO/idle_floor [--seconds 8] [--rounds 5]

Each round starts both, leaves them alone for the measured time after their
start-up, and ends them with Escape as a player would. Per round: the CPU time
of all their threads (the kernel's nanoseconds, /proc/PID/task/*/schedstat), the
wake-ups of all their threads (voluntary and involuntary context switches), the
X servers' CPU time; the figures are the medians over the rounds, the ratios
the medians of each round's ratio. The game is started from the folder that
holds it (its images lie beside it).
"""

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))
from harness.display import XServer  # noqa: E402 (the tests' harness, found above)

SETTLE_S = 1.0        # start-up, before the measured window opens
QUIT_TIMEOUT_S = 5.0  # Escape takes effect after the next hour, at most a second later
SECONDS = 8.0
ROUNDS = 5


def usage(pid):
    """(CPU seconds, wake-ups) of all the threads of process `pid` so far."""
    cpu_ns = wake_ups = 0
    task = f"/proc/{pid}/task"
    for tid in os.listdir(task):
        try:
            with open(f"{task}/{tid}/schedstat") as f:
                cpu_ns += int(f.read().split()[0])
            with open(f"{task}/{tid}/status") as f:
                for line in f:
                    key, _, value = line.partition(":")
                    if key.endswith("_ctxt_switches"):
                        wake_ups += int(value)
        except FileNotFoundError:
            pass  # the thread ended meanwhile
    return cpu_ns * 1e-9, wake_ups


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return None


class Run:
    """One program under an Xvfb of its own, started from its own folder."""

    def __init__(self, program):
        program = Path(program).resolve()
        self.name = program.name
        # The server resets when its last client leaves, as one started for a
        # single program does.
        self.x = XServer(reset=True)
        self.env = self.x.env()
        self.process = subprocess.Popen([str(program)], cwd=program.parent, env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def check_started(self):
        if self.process.poll() is not None:
            sys.exit(f"idle_usage: {self.name} ended at start-up with code "
                     f"{self.process.returncode}: {self.process.stderr.read().decode().strip()}")

    def reading(self):
        return usage(self.process.pid), usage(self.x.pid)[0]

    def end(self):
        """Escape, as a player ends the game; returns the exit code (None when it
        did not end and was killed)."""
        subprocess.run(["xdotool", "key", "Escape"], env=self.env, check=False)
        try:
            code = self.process.wait(QUIT_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            code = None
        self.x.stop()
        return code


def measure_round(game, floor, seconds):
    runs = [Run(game), Run(floor)]
    try:
        time.sleep(SETTLE_S)
        for run in runs:
            run.check_started()
        before, start = [run.reading() for run in runs], time.monotonic()
        time.sleep(seconds)
        after, end = [run.reading() for run in runs], time.monotonic()
        peak_kb = status_kb(runs[0].process.pid, "VmHWM")
        threads = status_kb(runs[0].process.pid, "Threads")  # a count, not kB
    finally:
        codes = [run.end() for run in runs]
    wall = end - start
    figures = []
    for (usage_before, server_before), (usage_after, server_after) in zip(before, after):
        figures.append({"cpu": (usage_after[0] - usage_before[0]) / wall,
                        "wake_ups": (usage_after[1] - usage_before[1]) / wall,
                        "server_cpu": (server_after - server_before) / wall})
    return figures, peak_kb, threads, codes


def measure(game, floor, seconds=SECONDS, rounds=ROUNDS):
    """Runs the game and its floor side by side `rounds` times for `seconds`
    each; returns a dict of medians: the game's and the floor's CPU share
    ("cpu"), wake-ups a second ("wake_ups") and their X server's CPU share
    ("server_cpu"), each round's game over floor ("cpu_ratio", "wake_ratio"),
    the game's peak resident memory in MiB and its thread count, and the exit
    codes of every run, game and floor (None for one that did not end after
    Escape)."""
    game_rounds, floor_rounds, peaks, codes = [], [], [], []
    threads = None
    for number in range(rounds):
        (game_figures, floor_figures), peak_kb, threads, round_codes = measure_round(
            game, floor, seconds)
        print(f"   round {number + 1}: game {game_figures['cpu'] * 100:.2f} % of a core, "
              f"{game_figures['wake_ups']:.0f} wake-ups/s; "
              f"floor {floor_figures['cpu'] * 100:.2f} %, "
              f"{floor_figures['wake_ups']:.0f}/s; exit codes {round_codes}", flush=True)
        game_rounds.append(game_figures)
        floor_rounds.append(floor_figures)
        peaks.append(peak_kb / 1024)
        codes.extend(round_codes)

    def median(runs, key):
        return statistics.median(r[key] for r in runs)

    return {
        "game": {key: median(game_rounds, key) for key in game_rounds[0]},
        "floor": {key: median(floor_rounds, key) for key in floor_rounds[0]},
        "cpu_ratio": statistics.median(g["cpu"] / f["cpu"]
                                       for g, f in zip(game_rounds, floor_rounds)),
        "wake_ratio": statistics.median(g["wake_ups"] / f["wake_ups"]
                                        for g, f in zip(game_rounds, floor_rounds)),
        "peak_mib": max(peaks),
        "threads": threads,
        "codes": codes,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("game")
    parser.add_argument("floor")
    parser.add_argument("--seconds", type=float, default=SECONDS)
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    options = parser.parse_args()
    idle = measure(options.game, options.floor, options.seconds, options.rounds)
    game, floor = idle["game"], idle["floor"]
    print(f"CPU while waiting: game {game['cpu'] * 100:.2f} % of a core, floor "
          f"{floor['cpu'] * 100:.2f} %: {idle['cpu_ratio']:.2f} x")
    print(f"wake-ups a second: game {game['wake_ups']:.0f}, floor {floor['wake_ups']:.0f}: "
          f"{idle['wake_ratio']:.2f} x")
    print(f"their X servers: {game['server_cpu'] * 100:.2f} % and "
          f"{floor['server_cpu'] * 100:.2f} %")
    print(f"game: {idle['threads']} threads, peak resident memory (VmHWM) "
          f"{idle['peak_mib']:.1f} MiB; exit codes after Escape: {idle['codes']}")
    return 0 if all(code == 0 for code in idle["codes"]) else 1


if __name__ == "__main__":
    sys.exit(main())
