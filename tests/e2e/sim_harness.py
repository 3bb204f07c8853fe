"""Runs the headless simulator as a user runs it, for its end-to-end tests.

Python 3 standard library only. The programs come from environment variables
that CTest sets (tests/simulator_tests.cmake):

    MARSBASE_SIM          the marsbase-sim executable
    MARSBASE_SIM_CHECKED  marsbase-sim-checked, which checks the base's
                          invariants after every hour (the soak)

API
---
SIM, SIM_CHECKED               their absolute paths (a bare name is looked up
                               on PATH), so that a run may have another
                               working directory.
run(*args, program=SIM, timeout=RUN_LIMIT, **kwargs)
                               runs the program with ``args`` (made text) to its
                               end, its output as text; both streams captured
                               unless ``stdout`` or ``stderr`` is given.
                               ``kwargs`` go to subprocess.run (cwd, input...).
on_terminal(argv, stdout=True, stderr=True, cwd=None, env=None)
                               runs ``argv`` with its standard output and error on
                               one pseudo-terminal (a terminal emulator's), or each
                               on a pipe of its own when False: (status, what the
                               terminal showed with its line ends as "\n", standard
                               output's pipe or None, standard error's or None).
SimCase                        a unittest.TestCase with a fresh temporary folder
                               (``self.dir``), removed with what it holds when
                               the test ends.
  .path(name)                  the path of ``name`` in the folder.
  .write(name, text)           writes ``text`` to ``name``; returns its path.
"""

import fcntl
import os
import select
import struct
import subprocess
import tempfile
import termios
import threading
import time
import unittest

RUN_LIMIT = 120  # seconds: the hard limit of one run, far above what any case takes
TERMINAL_SIZE = (24, 80)  # rows and columns of on_terminal's terminal


def _program(variable, default):
    path = os.environ.get(variable, default)
    return os.path.abspath(path) if os.sep in path else path


SIM = _program("MARSBASE_SIM", "marsbase-sim")
SIM_CHECKED = _program("MARSBASE_SIM_CHECKED", "marsbase-sim-checked")


def run(*args, program=SIM, timeout=RUN_LIMIT, **kwargs):
    if not {"stdout", "stderr", "capture_output"} & kwargs.keys():
        kwargs["capture_output"] = True
    return subprocess.run([program, *map(str, args)], text=True, timeout=timeout, **kwargs)


def on_terminal(argv, stdout=True, stderr=True, cwd=None, env=None, timeout=RUN_LIMIT):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", *TERMINAL_SIZE, 0, 0))
    try:
        process = subprocess.Popen(
            [str(word) for word in argv], stdin=slave,
            stdout=slave if stdout else subprocess.PIPE,
            stderr=slave if stderr else subprocess.PIPE, cwd=cwd, env=env,
            start_new_session=True)
    finally:
        os.close(slave)
    piped = {}

    def drain(name, stream):
        with stream:
            piped[name] = stream.read().decode()
    readers = [threading.Thread(target=drain, args=(name, stream))
               for name, stream in (("stdout", process.stdout), ("stderr", process.stderr))
               if stream is not None]
    for reader in readers:
        reader.start()
    shown = b""
    end = time.monotonic() + timeout
    try:
        while time.monotonic() < end:
            if not select.select([master], [], [], max(0.0, end - time.monotonic()))[0]:
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the program and its children have closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        status = process.wait(timeout=timeout)
    finally:
        os.close(master)
        if process.poll() is None:
            process.kill()
            process.wait()
    for reader in readers:
        reader.join(timeout)
    return (status, shown.decode().replace("\r\n", "\n"), piped.get("stdout"),
            piped.get("stderr"))


class SimCase(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.dir = folder.name

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)
