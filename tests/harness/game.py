"""The real game run under a private X server (harness.display), as a player
runs it. The programs come from environment variables that CTest sets:

    MARSBASE_GAME         the marsbase executable
    MARSBASE_ASSETS       folder holding mars.bmp, lbox1.bmp and lbox2.bmp
    MARSBASE_RENDER_TEXT  tool printing how Allegro's font draws a text
    MARSBASE_SEND_CLOSE   tool sending WM_DELETE_WINDOW to the top-level windows

API
---
Game(xserver, images=None, limit=30)
                               a run in a fresh temporary folder; ``images`` maps a
                               file name to bytes (written), a path (copied),
                               DIRECTORY (a folder of that name) or None (left
                               out); unnamed images are copied from
                               MARSBASE_ASSETS. ``limit`` is the hard limit of
                               the whole run in seconds: every wait is cut to it
                               and the game is killed when the Game is closed.
                               A context manager; ``.folder`` is the run folder.
  .start()                     starts the game in the run folder.
  .screenshot()                a harness.screen.Screenshot of the whole X screen.
  .shows_text(x, y, text, shot=None)
                               whether the screen shows ``text`` in Allegro's font,
                               in white, with its top-left corner at (x, y).
  .wait_for_text(x, y, text, timeout)   polls; returns the time it was seen.
  .wait_for_screen(seen, timeout, what) polls until ``seen(shot)``; returns the shot.
  .wait_for_gone(x, y, text, timeout)   polls until ``text`` is no longer shown.
  .wait_for_hour(n, timeout=10) polls for the main screen's clock at hour n or
                               later; returns time.monotonic() of the first
                               screenshot showing it.
  .wait_for_next_hour(timeout=10)
                               waits for the clock to move on from the hour it
                               shows now: a beat of the game's own, after which
                               input sent before the call has been seen.
  .hour_shown(candidates)      the first hour of ``candidates`` the clock shows, or None.
  .watch_clock()               a ClockWatch from the hour shown now.
  .shows_pointer(x, y, shot=None)  whether the game's cursor has its tip at (x, y).
  .move(x, y)                  moves the pointer and waits for the game's cursor
                               there (sending the move again if the game lost it).
  .click(button=1)             (held CLICK_HOLD s, so that the game's polling
                               sees it), .button_down(button=1), .button_up(button=1),
  .wheel(notches)              (positive: up, away from the player), .key(*names)
                               real input through XTEST (xdotool without --window).
  .send_close()                the window manager's close request.
  .running()                   whether the game has not ended.
  .wait_exit(timeout)          the exit code; fails the test if the game lives on.
  .wait_exit_seen(timeout)     (code, last time seen running, first time seen ended).
  .stdout(), .stderr()         what the game wrote so far; .stdout_size() in bytes.
  .wait_for_stdout(text, timeout=10)
                               standard output once it holds ``text`` (or at the timeout).
  .stdout_time(text, start, timeout=1, what=None)
                               time.monotonic() at which standard output first held
                               ``text`` at or after byte ``start`` (polled finely, for
                               latencies); fails the test at the timeout, naming ``what``.
  .cpu_seconds()               user and system time of the game, all its threads.
  .context_switches()          {thread id: (voluntary, involuntary)} of the game's
                               threads so far: how often each went to sleep, and
                               how often it was put off the processor while running.
  .pid                         the game's process id (also its main thread's id).
GameCase                       a unittest.TestCase with an X server of its own
                               (``self.x``), stopped when the test ends.
  .game(**kwargs)              a Game on it (Game's arguments), closed when the
                               test ends; not started.
  .game_at_hour_zero(limit=60) a Game started and showing hour 0.
ClockWatch                     follows the clock screenshot by screenshot: when each
                               hour began, as an interval that holds whatever the
                               screenshots' latency (see the class).
first_beat_after(grid, moment) the interval holding the timer's first beat after
                               ``moment``, for a grid from ClockWatch.grid.

Time is judged by the game's own beats: the hours its clock shows and the lines
it prints. A wait's timeout is only a limit for a game that stopped answering,
many times what the wait takes; an interval between two moments of the game is
bracketed by the screenshots before and after it, so that a slow screenshot on a
loaded machine only widens it.
"""

import math
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness.display import POLL_INTERVAL, WAIT_LIMIT, XServer
from harness.process import HarnessError, tool
from harness.screen import BLACK, CLOCK_X, CLOCK_Y, WHITE, clock_text, shows_text, take

IMAGES = ("mars.bmp", "lbox1.bmp", "lbox2.bmp")
FINE_POLL_INTERVAL = 0.0005  # seconds between two reads of standard output when timing it
CLICK_HOLD = 0.2      # seconds a button is held down in a click (a slow but ordinary click)
DIRECTORY = "<a directory>"  # in Game(images=...): make a folder of that name
LATENESS = 0.3       # seconds the game may take from a timer beat to the hour drawn
KEY_LATENESS = 0.3   # seconds the game may take to read a key that the X server has
POINTER_HEIGHT = 8    # rows of the arrow head at the tip of the game's cursor
POINTER_WAIT = 1      # seconds for the cursor to follow before the move is sent again


def first_beat_after(grid, moment):
    """The interval holding the first beat after `moment`, for a grid of beats
    known to within `grid` (ClockWatch.grid)."""
    earliest, latest = grid
    if latest - earliest >= 1 or math.floor(moment - earliest) != math.floor(moment - latest):
        return moment, moment + 1  # a beat of the grid may fall anywhere after it
    return (earliest + math.floor(moment - earliest) + 1,
            latest + math.floor(moment - latest) + 1)


class ClockWatch:
    """Follows the main screen's clock screenshot by screenshot. The hour that a
    screenshot shows was on the screen at some moment between the times taken
    before and after it, so hour n began in the interval ``began[n]``: from the
    start of the last screenshot showing an earlier hour to the end of the first
    showing n or later. Latency widens the interval but cannot put it wrong."""

    def __init__(self, game):
        self.game = game
        self.began = {}
        self.hour, self._last_start = None, None
        game.wait_for_hour(0)
        self.read()

    def read(self):
        """One screenshot; returns the hour it shows."""
        start = time.monotonic()
        shot = self.game.screenshot()
        end = time.monotonic()
        first = self.hour if self.hour is not None else 0
        hour = self.game.hour_shown(self.game.hours_possible(first), shot)
        if hour is None:
            if not self.game.running():
                raise HarnessError(f"the game ended (stderr: {self.game.stderr()!r})")
            raise HarnessError(f"the clock shows no hour from {clock_text(first)!r} on")
        if self.hour is not None:
            for later in range(self.hour + 1, hour + 1):
                self.began[later] = (self._last_start, end)
        self.hour, self._last_start = hour, start
        return hour

    def wait_for(self, hour, timeout=WAIT_LIMIT):
        """Reads the clock until it shows `hour` or later; returns the hour shown."""
        end = time.monotonic() + self.game._remaining(timeout)
        while self.read() < hour:
            if time.monotonic() > end:
                raise HarnessError(f"{clock_text(hour)!r} not seen within {timeout} s")
            time.sleep(POLL_INTERVAL)
        return self.hour

    def grid(self, hours):
        """The timer beats on a grid: hour n of `hours` began at G + n plus the
        game's lateness in drawing it. Returns (earliest, latest) G, the
        earliest allowing LATENESS for each hour."""
        earliest = max(self.began[n][0] - n for n in hours) - LATENESS
        latest = min(self.began[n][1] - n for n in hours)
        return earliest, latest


class Game:
    def __init__(self, xserver, images=None, limit=30, env=None):
        self.xserver = xserver
        self.deadline = time.monotonic() + limit
        self.folder = tempfile.mkdtemp(prefix="marsbase-run-")
        self._env = env if env is not None else xserver.env()
        self._process = None
        images = dict(images or {})
        for name in IMAGES:
            images.setdefault(name, os.path.join(tool("MARSBASE_ASSETS"), name))
        for name, content in images.items():
            target = os.path.join(self.folder, name)
            if content is None:
                continue
            if content is DIRECTORY:
                os.mkdir(target)
            elif isinstance(content, bytes):
                with open(target, "wb") as f:
                    f.write(content)
            else:
                shutil.copyfile(content, target)
        self._out = open(os.path.join(self.folder, "stdout.txt"), "w+b")
        self._err = open(os.path.join(self.folder, "stderr.txt"), "w+b")

    # --- the run -------------------------------------------------------
    def start(self):
        self.started = time.monotonic()
        self._process = subprocess.Popen(
            [os.path.abspath(tool("MARSBASE_GAME"))], cwd=self.folder, env=self._env,
            stdin=subprocess.DEVNULL, stdout=self._out, stderr=self._err,
            start_new_session=True)
        return self

    def hours_possible(self, first=0):
        """The hours the clock may show: from `first` to the seconds run, plus
        one, since the timer beats once a second."""
        return range(first, int(time.monotonic() - self.started) + 2)

    def running(self):
        return self._process is not None and self._process.poll() is None

    def _remaining(self, timeout):
        return max(0.0, min(timeout, self.deadline - time.monotonic()))

    def wait_exit(self, timeout=WAIT_LIMIT):
        try:
            return self._process.wait(self._remaining(timeout))
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the game still runs after {timeout} s") from None

    def wait_exit_seen(self, timeout=WAIT_LIMIT):
        """Waits for the end; returns the exit code, the last time.monotonic() at
        which the game was seen running and the first at which it was seen ended."""
        end = time.monotonic() + self._remaining(timeout)
        alive = None  # ended before the first look
        while True:
            now = time.monotonic()
            code = self._process.poll()
            if code is not None:
                return code, alive, now
            alive = now
            if now > end:
                raise HarnessError(f"the game still runs after {timeout} s")
            time.sleep(POLL_INTERVAL / 5)

    def stdout(self):
        with open(self._out.name, "rb") as f:
            return f.read().decode(errors="replace")

    def stderr(self):
        with open(self._err.name, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_for_stdout(self, text, timeout=WAIT_LIMIT):
        """Polls standard output until it holds `text`, at most `timeout` s; returns it."""
        end = time.monotonic() + self._remaining(timeout)
        while True:
            out = self.stdout()
            if text in out or time.monotonic() > end:
                return out
            time.sleep(POLL_INTERVAL)

    def stdout_time(self, text, start, timeout=1, what=None):
        end = time.monotonic() + self._remaining(timeout)
        encoded = text.encode()
        with open(self._out.name, "rb") as f:
            while True:
                now = time.monotonic()
                f.seek(start)
                if encoded in f.read():
                    return now
                if now > end:
                    raise HarnessError(f"{what or 'the game'}: {text!r} not on standard output "
                                       f"within {timeout} s (it holds {self.stdout()!r})")
                time.sleep(FINE_POLL_INTERVAL)

    def stdout_size(self):
        return os.path.getsize(self._out.name)

    def cpu_seconds(self):
        with open(f"/proc/{self._process.pid}/stat") as f:
            # The command name may hold spaces: the fields start after its ")".
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime, stime

    @property
    def pid(self):
        return self._process.pid

    def context_switches(self):
        switches = {}
        task = f"/proc/{self._process.pid}/task"
        for tid in os.listdir(task):
            counts = {}
            try:
                with open(f"{task}/{tid}/status") as f:
                    for line in f:
                        key, _, value = line.partition(":")
                        if key.endswith("_ctxt_switches"):
                            counts[key] = int(value)
            except FileNotFoundError:
                continue  # the thread ended meanwhile
            switches[int(tid)] = (counts["voluntary_ctxt_switches"],
                                  counts["nonvoluntary_ctxt_switches"])
        return switches

    def close(self):
        if self.running():
            os.killpg(self._process.pid, signal.SIGKILL)
            self._process.wait()
        self._out.close()
        self._err.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    # --- looking at the screen -----------------------------------------
    def screenshot(self):
        return take(self.xserver)

    def shows_text(self, x, y, text, shot=None):
        return shows_text(shot or self.screenshot(), x, y, text)

    def _poll(self, seen, timeout, what):
        """Screenshots until `seen(shot)`; returns (time.monotonic() before that
        screenshot, the shot)."""
        end = time.monotonic() + self._remaining(timeout)
        while True:
            now = time.monotonic()
            shot = self.screenshot()
            if seen(shot):
                return now, shot
            if not self.running():
                raise HarnessError(f"the game ended before {what} (stderr: {self.stderr()!r})")
            if now > end:
                raise HarnessError(f"{what} not seen within {timeout} s")
            time.sleep(POLL_INTERVAL)

    def wait_for_screen(self, seen, timeout=WAIT_LIMIT, what="the awaited screen"):
        return self._poll(seen, timeout, what)[1]

    def wait_for_text(self, x, y, text, timeout=WAIT_LIMIT):
        return self._poll(lambda shot: self.shows_text(x, y, text, shot), timeout,
                          f"{text!r} at ({x}, {y})")[0]

    def wait_for_gone(self, x, y, text, timeout=WAIT_LIMIT):
        return self._poll(lambda shot: not self.shows_text(x, y, text, shot), timeout,
                          f"{text!r} at ({x}, {y}) gone")[1]

    def wait_for_hour(self, hour, timeout=WAIT_LIMIT):
        # Hour `hour` or a later one: a slow screenshot may miss an hour.
        return self._poll(lambda shot: self.hour_shown(self.hours_possible(hour), shot) is not None,
                          timeout, f"the clock at {clock_text(hour)!r} or later")[0]

    def wait_for_next_hour(self, timeout=WAIT_LIMIT):
        hour = self.hour_shown(self.hours_possible())
        if hour is None:
            raise HarnessError("the clock is not on the screen")
        return self.wait_for_hour(hour + 1, timeout)

    def hour_shown(self, candidates, shot=None):
        shot = shot or self.screenshot()
        for hour in candidates:
            if self.shows_text(CLOCK_X, CLOCK_Y, clock_text(hour), shot):
                return hour
        return None

    def watch_clock(self):
        return ClockWatch(self)

    def shows_pointer(self, x, y, shot=None):
        """Whether the game's cursor has its tip at (x, y): a white arrow head
        with a black outline, on any background."""
        shot = shot or self.screenshot()
        for dy in range(POINTER_HEIGHT):
            if shot.pixel(x - 1, y + dy) != BLACK or shot.pixel(x + dy + 1, y + dy) != BLACK:
                return False
            if any(shot.pixel(x + dx, y + dy) != WHITE for dx in range(dy + 1)):
                return False
        return True

    # --- input through XTEST -------------------------------------------
    def _xdotool(self, *args):
        # getmouselocation makes a round trip: xdotool returns only once the X
        # server has taken the input, so a pause after it is a pause the game sees.
        subprocess.run(["xdotool", *map(str, args), "getmouselocation"], check=True,
                       env=self.xserver.env(), stdout=subprocess.DEVNULL, timeout=10)

    def move(self, x, y, timeout=WAIT_LIMIT):
        """Moves the pointer to (x, y) and waits for the game's cursor to be
        drawn there. Now and then a move passes the game by, more often on a
        busy machine, and its clicks land elsewhere; sent again, it is followed."""
        end = time.monotonic() + self._remaining(timeout)
        while True:
            self._xdotool("mousemove", x, y)
            seen_by = time.monotonic() + POINTER_WAIT
            while True:
                if self.shows_pointer(x, y):
                    return
                if time.monotonic() > end:
                    raise HarnessError(f"the game's cursor did not follow the pointer to "
                                       f"({x}, {y}) within {timeout} s")
                if time.monotonic() > seen_by:
                    break
                time.sleep(POLL_INTERVAL)
            self._xdotool("mousemove", x + POINTER_HEIGHT, y + POINTER_HEIGHT)

    def click(self, button=1):
        # The game polls mouse_b between ticks: a press and release sent at once
        # can both pass between two polls and never be seen. Hold it briefly.
        self.button_down(button)
        time.sleep(CLICK_HOLD)
        self.button_up(button)

    def button_down(self, button=1):
        self._xdotool("mousedown", button)

    def button_up(self, button=1):
        self._xdotool("mouseup", button)

    def wheel(self, notches):
        button = 4 if notches > 0 else 5
        for _ in range(abs(notches)):
            self._xdotool("click", button)

    def key(self, *names):
        self._xdotool("key", *names)

    def send_close(self):
        subprocess.run([tool("MARSBASE_SEND_CLOSE")], check=True, env=self.xserver.env(),
                       capture_output=True, timeout=10)


class GameCase(unittest.TestCase):
    """A test with an X server of its own; the games it makes are closed and
    the server stopped when it ends, however it ends."""

    def setUp(self):
        self.x = XServer()
        self.addCleanup(self.x.stop)

    def game(self, **kwargs):
        game = Game(self.x, **kwargs)
        self.addCleanup(game.close)
        return game

    def game_at_hour_zero(self, limit=60):
        game = self.game(limit=limit).start()
        game.wait_for_hour(0)
        return game
