"""Runs the headless simulator as a user runs it, for its end-to-end tests.

Python 3 standard library only. The programs come from environment variables
that CTest sets (tests/CMakeLists.txt):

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
SimCase                        a unittest.TestCase with a fresh temporary folder
                               (``self.dir``), removed with what it holds when
                               the test ends.
  .path(name)                  the path of ``name`` in the folder.
  .write(name, text)           writes ``text`` to ``name``; returns its path.
"""

import os
import subprocess
import tempfile
import unittest

RUN_LIMIT = 120  # seconds: the hard limit of one run, far above what any case takes


def _program(variable, default):
    path = os.environ.get(variable, default)
    return os.path.abspath(path) if os.sep in path else path


SIM = _program("MARSBASE_SIM", "marsbase-sim")
SIM_CHECKED = _program("MARSBASE_SIM_CHECKED", "marsbase-sim-checked")


def run(*args, program=SIM, timeout=RUN_LIMIT, **kwargs):
    if not {"stdout", "stderr", "capture_output"} & kwargs.keys():
        kwargs["capture_output"] = True
    return subprocess.run([program, *map(str, args)], text=True, timeout=timeout, **kwargs)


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
