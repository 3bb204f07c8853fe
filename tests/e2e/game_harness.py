"""Drives the real game under a private X server, as a player would.

Python 3 standard library only. The programs come from environment variables
that CTest sets (tests/app_tests.cmake):

    MARSBASE_GAME         the marsbase executable
    MARSBASE_ASSETS       folder holding mars.bmp, lbox1.bmp and lbox2.bmp
    MARSBASE_RENDER_TEXT  tool printing how Allegro's font draws a text
    MARSBASE_SEND_CLOSE   tool sending WM_DELETE_WINDOW to the top-level windows

API
---
XServer()                      Xvfb on a free display (``-displayfd``), screen
                               1024x768x24; a context manager. ``.display`` is ":N",
                               ``.env()`` the environment for programs on it.
Game(xserver, images=None, limit=30)
                               a run in a fresh temporary folder; ``images`` maps a
                               file name to bytes (written), a path (copied),
                               DIRECTORY (a folder of that name) or None (left out); unnamed images are copied from
                               MARSBASE_ASSETS. ``limit`` is the hard limit of the
                               whole run in seconds: every wait is cut to it and
                               the game is killed when the Game is closed.
                               A context manager; ``.folder`` is the run folder.
  .start()                     starts the game in the run folder.
  .screenshot()                a Screenshot of the whole X screen.
  .shows_text(x, y, text, shot=None)
                               whether the screen shows ``text`` in Allegro's font,
                               in white, with its top-left corner at (x, y).
  .wait_for_text(x, y, text, timeout)   polls; returns the time it was seen.
  .wait_for_hour(n, timeout=5) polls for the main screen's clock at hour n; returns
                               time.monotonic() of the first screenshot showing it.
  .hour_shown(candidates)      the first hour of ``candidates`` the clock shows, or None.
  .move(x, y), .click(button=1) (held CLICK_HOLD s, so that the game's polling
                               sees it), .button_down(button=1), .button_up(button=1),
  .wheel(notches)              (positive: up, away from the player), .key(*names)
                               real input through XTEST (xdotool without --window).
  .send_close()                the window manager's close request.
  .running()                   whether the game has not ended.
  .wait_exit(timeout)          the exit code; fails the test if the game lives on.
  .stdout(), .stderr()         what the game wrote so far.
  .wait_for_stdout(text, timeout=3)
                               standard output once it holds ``text`` (or at the timeout).
clock_text(hour)               the clock line the main screen draws for ``hour``.
text_mask(text)                (width, height, rows) of Allegro's font for ``text``.
Screenshot                     ``.width``, ``.height``, ``.pixel(x, y)`` -> (r, g, b).

The main screen's clock is at (350, 550); WHITE is (255, 255, 255).
"""

import functools
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

CLOCK_X, CLOCK_Y = 350, 550
WHITE = (255, 255, 255)
SCREEN = "1024x768x24"
IMAGES = ("mars.bmp", "lbox1.bmp", "lbox2.bmp")
POLL_INTERVAL = 0.05  # seconds between two screenshots while polling
CLICK_HOLD = 0.2      # seconds a button is held down in a click (a slow but ordinary click)
XVFB_START_LIMIT = 10  # seconds for Xvfb to name its display
DIRECTORY = "<a directory>"  # in Game(images=...): make a folder of that name


class HarnessError(AssertionError):
    """A run did not reach the expected state in time (fails the test)."""


def _tool(variable):
    path = os.environ.get(variable)
    if not path:
        raise HarnessError(f"{variable} is not set; run the test through CTest")
    return path


def clock_text(hour):
    return f"Day {hour // 24 + 1}, {hour % 24:02d}:00"


@functools.lru_cache(maxsize=None)
def text_mask(text):
    out = subprocess.run([_tool("MARSBASE_RENDER_TEXT"), text], check=True,
                         capture_output=True, text=True, timeout=10).stdout.split("\n")
    width, height = (int(v) for v in out[0].split())
    return width, height, out[1:1 + height]


class Screenshot:
    def __init__(self, ppm):
        # Binary PPM (P6): magic, width, height, maximum, then RGB triples.
        fields = []
        at = 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            if ppm[at:at + 1] == b"#":
                at = ppm.index(b"\n", at)
                continue
            end = at
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[at:end])
            at = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise HarnessError("the screenshot is not an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self._data = ppm[at + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self._data[i:i + 3])


class XServer:
    def __init__(self):
        read_end, write_end = os.pipe()
        self._process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + XVFB_START_LIMIT
        while not number.endswith(b"\n"):
            # A hung Xvfb writes nothing: wait for the pipe, never past the deadline.
            remaining = deadline - time.monotonic()
            ready = select.select([read_end], [], [], max(0.0, remaining))[0]
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                self.stop()
                raise HarnessError(f"Xvfb did not start within {XVFB_START_LIMIT} s")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display)
        env.update(extra)
        return env

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(5)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class Game:
    def __init__(self, xserver, images=None, limit=30, env=None):
        self.xserver = xserver
        self.deadline = time.monotonic() + limit
        self.folder = tempfile.mkdtemp(prefix="marsbase-run-")
        self._env = env if env is not None else xserver.env()
        self._process = None
        images = dict(images or {})
        for name in IMAGES:
            images.setdefault(name, os.path.join(_tool("MARSBASE_ASSETS"), name))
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
        self._process = subprocess.Popen(
            [os.path.abspath(_tool("MARSBASE_GAME"))], cwd=self.folder, env=self._env,
            stdin=subprocess.DEVNULL, stdout=self._out, stderr=self._err,
            start_new_session=True)
        return self

    def running(self):
        return self._process is not None and self._process.poll() is None

    def _remaining(self, timeout):
        return max(0.0, min(timeout, self.deadline - time.monotonic()))

    def wait_exit(self, timeout=5):
        try:
            return self._process.wait(self._remaining(timeout))
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the game still runs after {timeout} s") from None

    def stdout(self):
        with open(self._out.name, "rb") as f:
            return f.read().decode(errors="replace")

    def stderr(self):
        with open(self._err.name, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_for_stdout(self, text, timeout=3):
        """Polls standard output until it holds `text`, at most `timeout` s; returns it."""
        end = time.monotonic() + self._remaining(timeout)
        while True:
            out = self.stdout()
            if text in out or time.monotonic() > end:
                return out
            time.sleep(POLL_INTERVAL)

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
        ppm = subprocess.run(["import", "-display", self.xserver.display, "-window", "root",
                              "-depth", "8", "ppm:-"],
                             check=True, capture_output=True, timeout=10).stdout
        return Screenshot(ppm)

    def shows_text(self, x, y, text, shot=None):
        shot = shot or self.screenshot()
        width, height, rows = text_mask(text)
        for dy in range(height):
            for dx in range(width):
                is_text = shot.pixel(x + dx, y + dy) == WHITE
                if is_text != (rows[dy][dx] == "#"):
                    return False
        return True

    def _poll(self, seen, timeout, what):
        end = time.monotonic() + self._remaining(timeout)
        while True:
            now = time.monotonic()
            if seen(self.screenshot()):
                return now
            if not self.running():
                raise HarnessError(f"the game ended before {what} (stderr: {self.stderr()!r})")
            if now > end:
                raise HarnessError(f"{what} not seen within {timeout} s")
            time.sleep(POLL_INTERVAL)

    def wait_for_text(self, x, y, text, timeout=5):
        return self._poll(lambda shot: self.shows_text(x, y, text, shot), timeout,
                          f"{text!r} at ({x}, {y})")

    def wait_for_hour(self, hour, timeout=5):
        return self.wait_for_text(CLOCK_X, CLOCK_Y, clock_text(hour), timeout)

    def hour_shown(self, candidates, shot=None):
        shot = shot or self.screenshot()
        for hour in candidates:
            if self.shows_text(CLOCK_X, CLOCK_Y, clock_text(hour), shot):
                return hour
        return None

    # --- input through XTEST -------------------------------------------
    def _xdotool(self, *args):
        # getmouselocation makes a round trip: xdotool returns only once the X
        # server has taken the input, so a pause after it is a pause the game sees.
        subprocess.run(["xdotool", *map(str, args), "getmouselocation"], check=True,
                       env=self.xserver.env(), stdout=subprocess.DEVNULL, timeout=10)

    def move(self, x, y):
        self._xdotool("mousemove", x, y)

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
        subprocess.run([_tool("MARSBASE_SEND_CLOSE")], check=True, env=self.xserver.env(),
                       capture_output=True, timeout=10)
