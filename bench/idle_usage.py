#!/usr/bin/env python3
"""Measures the real game while it waits for the next hour: its peak resident
memory and its CPU use over 10 s, under Xvfb.

    bench/idle_usage.py PATH/TO/marsbase [--seconds 10]

The game is started from the folder that holds it (its images lie beside it),
left alone for the measured time, then ended with Escape as a player would.
"""

import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

SETTLE_S = 1.0        # start-up, before the measured window opens
QUIT_TIMEOUT_S = 5.0  # Escape takes effect after the next hour, at most a second later


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        sys.exit("idle_usage: Xvfb did not start")
    return xvfb, ":" + number


def cpu_seconds(pid):
    """User and system time of the whole process (all its threads)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return None


def measure(game, seconds):
    """Runs `game` under Xvfb for `seconds` after start-up; returns its peak
    resident memory in MiB, its CPU use as a share of one core, its thread
    count, its exit code after Escape (None when it did not end) and the X
    server's CPU use over the same time (the game's polling keeps it busy too)."""
    game = Path(game).resolve()
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    try:
        player = subprocess.Popen([str(game)], cwd=game.parent, env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        time.sleep(SETTLE_S)
        if player.poll() is not None:
            sys.exit(f"idle_usage: the game ended at start-up with code {player.returncode}: "
                     f"{player.stderr.read().decode().strip()}")
        cpu_before, wall_before = cpu_seconds(player.pid), time.monotonic()
        server_before = cpu_seconds(xvfb.pid)
        time.sleep(seconds)
        cpu_after, wall_after = cpu_seconds(player.pid), time.monotonic()
        server_after = cpu_seconds(xvfb.pid)
        peak_kb = status_kb(player.pid, "VmHWM")
        threads = status_kb(player.pid, "Threads")  # a count, not kB

        subprocess.run(["xdotool", "mousemove", "512", "384", "key", "Escape"], env=env,
                       check=False)
        try:
            code = player.wait(QUIT_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            player.kill()
            player.wait()
            code = None
    finally:
        xvfb.terminate()
        xvfb.wait()
    wall = wall_after - wall_before
    cpu = (cpu_after - cpu_before) / wall
    server_cpu = (server_after - server_before) / wall
    return peak_kb / 1024, cpu, threads, code, server_cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("game")
    parser.add_argument("--seconds", type=float, default=10.0)
    options = parser.parse_args()
    peak_mib, cpu, threads, code, server_cpu = measure(options.game, options.seconds)
    print(f"peak resident memory (VmHWM): {peak_mib:.1f} MiB")
    print(f"CPU while waiting, over {options.seconds:g} s: {cpu * 100:.0f} % of one core "
          f"({threads} threads); the X server meanwhile: {server_cpu * 100:.0f} %")
    print("ended with Escape: " + (f"exit code {code}" if code is not None else "did not end, killed"))
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
