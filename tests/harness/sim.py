"""The headless simulator run as a user runs it, for its end-to-end tests.

SIM, SIM_CHECKED     marsbase-sim and marsbase-sim-checked (MARSBASE_SIM and
                     MARSBASE_SIM_CHECKED; a bare name is looked up on the
                     PATH): the second checks the base's invariants after every
                     hour (the soak)
run(*args, program=SIM, timeout=RUN_LIMIT, **kwargs)
                     runs the program with `args`, as harness.process.run
SimCase              a unittest.TestCase with a fresh temporary folder
                     (`self.dir`), removed with what it holds when the test ends
  .path(name)        the path of `name` in the folder
  .write(name, text) writes `text` to `name`; returns its path
  .actions(text, name="plan.txt")
                     an action file of `text`; returns its path
table(text)          the CSV table's header and rows, as lists of texts
shortest(kg)         the shortest text that reads back as `kg`, as the table writes it
RESOURCES            the table's resources, in its order
Folder               a SimCase whose folder is a user's, with files in it that
                     must survive (see the class); ALL_OUTPUTS names them all
default_signals()    the signals as a user's shell leaves them for its commands
                     (a child set-up)
first_deaths(notes)  {seed: hour of its first death, or None} from the lines of
                     a replay on many seeds (--seeds LIST --actions FILE)
"""

import csv
import io
import os
import re
import signal
import tempfile
import unittest

from harness import process
from harness.process import RUN_LIMIT

SIM = process.program("MARSBASE_SIM", "marsbase-sim")
SIM_CHECKED = process.program("MARSBASE_SIM_CHECKED", "marsbase-sim-checked")

RESOURCES = [
    "aluminium", "argon", "carbon", "chlorine", "iron", "magnesium", "manganese",
    "nitrogen", "phosphorus", "potassium", "silicon", "sodium", "sulphur", "titanium",
    "uranium", "hydrogen", "oxygen", "methane", "water", "carbon_dioxide",
    "carbon_monoxide", "hydroponic_nutrients", "food", "organic_waste",
]


def shortest(kg):
    """The shortest text that reads back as `kg`, as the table writes it."""
    text = repr(kg)
    return text[:-2] if text.endswith(".0") else text


def table(text):
    rows = list(csv.reader(io.StringIO(text)))
    return rows[0], rows[1:]


def run(*args, program=SIM, timeout=RUN_LIMIT, **kwargs):
    return process.run([program, *args], timeout=timeout, **kwargs)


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

    def actions(self, text, name="plan.txt"):
        return self.write(name, text)


def default_signals():
    """The signals as a user's shell leaves them for its commands."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        signal.signal(number, signal.SIG_DFL)


def first_deaths(notes):
    """{seed: first death hour or None} from the lines of a --seeds replay."""
    return {int(seed): int(hour) if hour else None for seed, hour in
            re.findall(r"marsbase-sim: seed (\d+): (?:first death at hour (\d+)|no death)",
                       notes)}


class Folder(SimCase):
    """A folder of the user's (the case's own), with files in it that must survive."""

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def snapshot(self):
        """Every name in the folder with what it is: bytes, a link's target or a folder."""
        seen = {}
        for root, dirs, files in os.walk(self.dir):
            for name in dirs + files:
                full = os.path.join(root, name)
                key = os.path.relpath(full, self.dir)
                if os.path.islink(full):
                    seen[key] = ("link", os.readlink(full))
                elif os.path.isdir(full):
                    seen[key] = ("folder",)
                else:
                    with open(full, "rb") as f:
                        seen[key] = ("file", f.read(), os.stat(full).st_mode & 0o777)
        return seen

    def run_sim(self, *args, **kwargs):
        kwargs.setdefault("preexec_fn", default_signals)
        return run(*args, cwd=self.dir, **kwargs)

    def user_files(self):
        """A table, a ledger, two charts and a plan the user keeps."""
        for name in ("out.csv", "ledger.csv", "ledger.png", "chart.png"):
            self.write(name, f"the user's {name}\n")
        os.chmod(self.path("ledger.csv"), 0o640)
        self.write("plan.txt", "0 react 6 sabatier\n")

    def assert_one_line(self, result):
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)


ALL_OUTPUTS = ["--csv", "out.csv", "--ledger", "ledger.csv", "--plot-ledger", "food",
               "ledger.png", "--plot", "chart.png"]
