"""An X server (Xvfb), a window manager (openbox), and a desktop of both; input
sent straight through XTEST.

XServer(screen=SCREEN, reset=False)
                        Xvfb on a free display (-displayfd), screen SCREEN
                        (1024x768x24, the game's) or another WIDTHxHEIGHTxDEPTH,
                        reset when its last client leaves if `reset`; a context
                        manager. `.display` is ":N", `.env()` the environment for
                        programs on it, `.pid` the server's process id.
WindowManager(xserver)  openbox managing `xserver`, with configuration, cache and
                        data folders of its own; returns once it answers a
                        request (needs MARSBASE_DESKTOP_PROBE). `.kill()` kills
                        it, `.stop()` ends it and removes its folders.
probe(xserver, *args)   tests/e2e/desktop_probe run on `xserver`: what the
                        desktop's clients see (managed windows, icons, grabs).
Desktop()               Xvfb at 1920x1080 with openbox managing it, as players
                        have one; `.x` its XServer, `.clients()` the managed
                        windows, `.wait_for_client(game)` the game's; `.close()`
desktop_entry(path)     a desktop entry's keys and values
Pointer(xserver)        a direct XTEST connection (libXtst through ctypes) for
                        input whose moment matters; a context manager.
  .button(button, down) sends the press or release and waits for the X server
                        to take it; returns time.monotonic() of the sending.
"""

import collections
import ctypes
import os
import select
import shutil
import subprocess
import tempfile
import time

from harness.process import HarnessError, tool

SCREEN = "1024x768x24"   # the game's screen
DESKTOP = "1920x1080x24"  # a player's desktop
XVFB_START_LIMIT = 10    # seconds for Xvfb to name its display
POLL_INTERVAL = 0.05     # seconds between two looks while waiting
WAIT_LIMIT = 10          # seconds: the default limit of a wait for an answer

Client = collections.namedtuple(
    "Client", "id x y width height frame_left frame_right frame_top frame_bottom "
              "instance wm_class title")



def desktop_entry(path):
    entry = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key] = value
    return entry


class XServer:
    def __init__(self, screen=SCREEN, reset=False):
        # reset: the server resets whenever its last client leaves, as an X
        # server started for one program alone does.
        read_end, write_end = os.pipe()
        self._process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
             "-nolisten", "tcp", *([] if reset else ["-noreset"])],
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
        self.pid = self._process.pid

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


def probe(xserver, *args, check=True, timeout=10):
    """tests/e2e/desktop_probe run on `xserver`: what the desktop's clients see."""
    return subprocess.run([tool("MARSBASE_DESKTOP_PROBE"), *args], check=check,
                          capture_output=True, text=True, env=xserver.env(), timeout=timeout)


class WindowManager:
    """openbox managing `xserver`, ready once it answers a request: openbox names
    itself early in its start-up, and a window mapped before its main loop runs
    may never be managed. It reads and writes folders of its own, never the
    user's, so that desktops side by side share nothing."""

    NAME = "Openbox"  # as it names itself (_NET_WM_NAME)
    FOLDERS = ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME")

    def __init__(self, xserver):
        self._home = tempfile.mkdtemp(prefix="marsbase-wm-")
        folders = {name: os.path.join(self._home, name) for name in self.FOLDERS}
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=xserver.env(**folders),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self._wait_until_it_answers(xserver)
        except BaseException:
            self.stop()
            raise

    def _wait_until_it_answers(self, xserver):
        try:
            name = probe(xserver, "wm", check=False, timeout=WAIT_LIMIT).stdout.strip()
        except subprocess.TimeoutExpired:
            state = "runs" if self.process.poll() is None else f"ended with {self.process.returncode}"
            raise HarnessError(f"the window manager did not answer within {WAIT_LIMIT} s "
                               f"(openbox {state})") from None
        if name != self.NAME:
            raise HarnessError(f"the window manager is {name!r}, not {self.NAME!r}")

    def kill(self):
        self.process.kill()
        self.process.wait()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.kill()
        shutil.rmtree(self._home, ignore_errors=True)


class Desktop:
    """Xvfb at 1920x1080 with openbox managing it; close() ends both."""

    def __init__(self):
        self.x = XServer(screen=DESKTOP)
        try:
            self._wm = WindowManager(self.x)
        except BaseException:
            self.x.stop()
            raise

    def _wait(self, seen, what, timeout=WAIT_LIMIT):
        end = time.monotonic() + timeout
        while not seen():
            if time.monotonic() > end:
                raise HarnessError(f"{what} not seen within {timeout} s")
            time.sleep(POLL_INTERVAL)

    def clients(self):
        return [Client(line.split("\t")[0], *map(int, line.split("\t")[1:9]),
                       *line.split("\t")[9:])
                for line in probe(self.x, "clients").stdout.splitlines()]

    def wait_for_client(self, game):
        """The first window the window manager manages: the game's, on this desktop."""
        found = []

        def seen():
            if not game.running():
                raise HarnessError(f"the game ended (stderr: {game.stderr()!r})")
            found[:] = self.clients()
            return found
        self._wait(seen, "a managed window")
        return found[0]

    def close(self):
        self._wm.stop()
        self.x.stop()



class Pointer:
    """XTEST straight from this process: xdotool's start-up would blur the
    moment at which an input is sent."""

    def __init__(self, xserver):
        self._x11 = ctypes.CDLL("libX11.so.6")
        self._xtst = ctypes.CDLL("libXtst.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                    ctypes.c_ulong]
        self._display = self._x11.XOpenDisplay(xserver.display.encode())
        if not self._display:
            raise HarnessError(f"cannot open display {xserver.display}")

    def button(self, button, down):
        sent = time.monotonic()
        self._xtst.XTestFakeButtonEvent(self._display, button, 1 if down else 0, 0)
        self._x11.XSync(self._display, 0)  # a round trip: the server has taken it
        return sent

    def close(self):
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
