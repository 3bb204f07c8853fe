"""The README's commands run as shown, with the effect it shows.

- Each ```console block holds commands after "$ ", each followed by what a
  terminal shows when it runs; "..." stands for any text in a line, and a
  line of "..." alone for any lines. They run in that order, on a
  pseudo-terminal, in a folder of their own with a docs/ folder for the
  charts they draw, each of which must be the picture the README shows
  (the file of the same name in docs/), and every picture of the README
  but the game's screenshot is drawn so. The simulator's path is the one
  `make sim` builds (the sim preset's tree); the build's marsbase-sim runs
  in its place.
- Each ```sh block holds commands of the build: a `make` target must exist
  (`make -n` runs none of its recipe), a `ctest` command must select tests
  in the default tree.
- Each `man -l PAGE` the text names renders without a warning.

CTest sets (tests/CMakeLists.txt):
    MARSBASE_SIM        the build's marsbase-sim
    MARSBASE_SOURCE     the source tree, whose README.md is read
    MARSBASE_BUILD_DIR  the default tree, for ctest
"""

import json
import os
import re
import shlex
import subprocess
import tempfile
import unittest

import pytest

from harness.process import tool
from harness.terminal import on_terminal

# The planner's example takes every core it is given.
pytestmark = pytest.mark.ctest("docs.readme", each="file", label="docs", timeout=600, processors=2)

SIMULATOR = "marsbase_sim/marsbase-sim"  # in a build tree
SCREENSHOT = "screenshot.png"  # the one picture no command of the README draws
RUN_LIMIT = 240  # seconds for one command, far above what any takes on 2 cores
TOOL_LIMIT = 60  # seconds for make -n, ctest -N and man


def fenced_blocks(text):
    """The README's fenced code blocks: [(language, [line...])]."""
    return [(m.group(1), m.group(2).splitlines())
            for m in re.finditer(r"(?ms)^```(\w*)\n(.*?)^```$", text)]


def console_commands(lines):
    """A console block's commands and what each shows: [(command, [line...])]."""
    commands = []
    for line in lines:
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif commands:
            commands[-1][1].append(line)
        else:
            raise AssertionError(f"a console block starts with output: {line!r}")
    return commands


def shown_pattern(lines):
    """A regular expression for what `lines` show, "..." standing for any text."""
    parts = []
    for line in lines:
        if line == "...":
            parts.append(r"(?:.*\n)*?")
        else:
            parts.append(".*".join(map(re.escape, line.split("..."))) + r"\n")
    return "".join(parts)


class Readme(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.source = tool("MARSBASE_SOURCE")
        with open(os.path.join(cls.source, "README.md")) as f:
            cls.text = f.read()
        cls.blocks = fenced_blocks(cls.text)
        with open(os.path.join(cls.source, "CMakePresets.json")) as f:
            presets = {p["name"]: p for p in json.load(f)["configurePresets"]}
        tree = presets["sim"]["binaryDir"].replace("${sourceDir}/", "")
        cls.program = f"{tree}/{SIMULATOR}"

    def test_the_console_examples_show_what_the_readme_shows_and_draw_its_pictures(self):
        commands = [c for kind, lines in self.blocks if kind == "console"
                    for c in console_commands(lines)]
        self.assertGreater(len(commands), 0)
        simulator = os.path.abspath(os.environ["MARSBASE_SIM"])
        with tempfile.TemporaryDirectory(prefix="marsbase-readme-") as work:
            os.mkdir(os.path.join(work, "docs"))
            for command, shown in commands:
                with self.subTest(command):
                    self.assertTrue(command.startswith(self.program + " "),
                                    f"not the simulator that make sim builds, {self.program}")
                    words = shlex.split(command)
                    status, output, _, _ = on_terminal([simulator, *words[1:]], cwd=work,
                                                       timeout=RUN_LIMIT)
                    self.assertEqual(status, 0, output)
                    self.assertTrue(re.fullmatch(shown_pattern(shown), output),
                                    "the terminal shows:\n" + output + "\nthe README says:\n" +
                                    "\n".join(shown))
            pictures = os.listdir(os.path.join(work, "docs"))
            # Every picture but the game's screenshot is drawn by a command above.
            self.assertEqual(sorted(pictures + [SCREENSHOT]),
                             sorted(re.findall(r"\(docs/([^)]+\.png)\)", self.text)))
            for picture in pictures:
                with self.subTest(picture=picture):
                    with open(os.path.join(work, "docs", picture), "rb") as drawn, \
                            open(os.path.join(self.source, "docs", picture), "rb") as kept:
                        self.assertTrue(drawn.read() == kept.read(),
                                        f"docs/{picture} is not what its command draws: run it "
                                        "again in the source tree")

    def test_each_make_target_exists_and_each_ctest_command_selects_tests(self):
        lines = [line.split("#", 1)[0].strip() for kind, block in self.blocks if kind == "sh"
                 for line in block]
        commands = [part.strip() for line in lines if line for part in line.split("&&")]
        self.assertIn("make run", commands)
        self.assertIn("make test", commands)
        for command in commands:
            with self.subTest(command):
                words = shlex.split(command)
                if words[0] == "make":
                    dry = subprocess.run(["make", "-n", *words[1:]], cwd=self.source,
                                         capture_output=True, text=True, timeout=TOOL_LIMIT)
                    self.assertEqual(dry.returncode, 0, dry.stderr)
                elif words[0] == "ctest":
                    self.assertEqual(words[1:3], ["--test-dir", "build"])
                    listed = subprocess.run(
                        ["ctest", "--test-dir", os.environ["MARSBASE_BUILD_DIR"], *words[3:],
                         "-N"], capture_output=True, text=True, timeout=TOOL_LIMIT)
                    self.assertEqual(listed.returncode, 0, listed.stderr)
                    found = re.search(r"Total Tests: (\d+)", listed.stdout)
                    self.assertTrue(found and int(found.group(1)) > 0, listed.stdout)
                else:
                    self.fail("a command this test does not know how to check")

    def test_each_manual_page_it_names_renders_without_warnings(self):
        pages = re.findall(r"`man -l ([^`]+)`", self.text)
        self.assertGreater(len(pages), 0)
        for page in pages:
            with self.subTest(page):
                shown = subprocess.run(["man", "--warnings", "-l", page], cwd=self.source,
                                       capture_output=True, text=True, timeout=TOOL_LIMIT,
                                       env=dict(os.environ, MANWIDTH="80", MANPAGER="cat"))
                self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                self.assertIn("NAME", shown.stdout)
