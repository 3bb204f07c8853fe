"""The README's set-up: `make run` installs only the [game] group of
tools/debian-packages.txt and builds the game alone (the `game` preset), so the
game must build without what only the other groups bring: googletest, PLplot,
Python, Google Benchmark, the X11 headers of the tests. `make sim` installs the
[game] and [sim] groups and builds the simulator alone (the `sim` preset):
PLplot, but nothing of the tests.

CTest sets (tests/CMakeLists.txt):
    MARSBASE_CMAKE, MARSBASE_SOURCE   cmake and the source tree
"""

import os
import shutil
import tempfile
import unittest

import pytest

from harness.process import run

pytestmark = pytest.mark.ctest("setup", label="e2e", timeout=900, processors=2,
                               lock="marsbase_build_from_scratch", needs="build")

BUILD_TIMEOUT = 600  # seconds, for configuring and building one program on two processors
# What the tests and the benchmarks find with find_package.
HIDDEN_PACKAGES = ["GTest", "Python3", "X11", "benchmark"]
# Each player's build: its preset, its target, the pkg-config modules it may
# see, the files it leaves in its tree, and a command run there that must succeed.
BUILDS = [
    ("game", "marsbase", ["allegro"],
     ["game/marsbase", "game/mars.bmp", "game/lbox1.bmp", "game/lbox2.bmp"], None),
    ("sim", "marsbase-sim", ["allegro", "plplot"], ["marsbase_sim/marsbase-sim"],
     ["marsbase_sim/marsbase-sim", "--hours", "48", "--seed", "1", "--quiet", "--every", "48",
      "--plot", "chart.png"]),
]
GROUPS = ["game", "sim", "test"]


class Setup(unittest.TestCase):
    def install_deps_list(self, *groups):
        listed = run([os.path.join(os.environ["MARSBASE_SOURCE"], "tools", "install-deps.sh"),
                      "--list", *groups])
        self.assertEqual(listed.returncode, 0, listed.stderr)
        return listed.stdout.split()

    def test_the_groups_part_the_list_between_them(self):
        groups = {group: self.install_deps_list(group) for group in GROUPS}
        self.assertIn("liballegro4-dev", groups["game"])
        self.assertIn("libplplot-dev", groups["sim"])
        self.assertEqual(sorted(sum(groups.values(), [])), sorted(self.install_deps_list()))
        for group in GROUPS:
            others = {p for g in GROUPS if g != group for p in groups[g]}
            self.assertEqual(set(groups[group]) & others, set(), group)

    def build_alone(self, preset):
        """Configures and builds BUILDS' `preset` where pkg-config sees only the
        modules of its groups, and find_package none of the test group's."""
        _, target, modules, outputs, command = next(b for b in BUILDS if b[0] == preset)
        cmake = os.environ["MARSBASE_CMAKE"]
        with tempfile.TemporaryDirectory(prefix=f"marsbase-{preset}-build-") as work:
            pkgconfig = os.path.join(work, "pkgconfig")
            os.mkdir(pkgconfig)
            for module in modules:
                folder = run(["pkg-config", "--variable=pcfiledir", module]).stdout.strip()
                shutil.copy(os.path.join(folder, f"{module}.pc"), pkgconfig)
            tree = os.path.join(work, "build")
            env = dict(os.environ, PKG_CONFIG_LIBDIR=pkgconfig)
            configured = run([cmake, "--preset", preset, "-B", tree,
                              *(f"-DCMAKE_DISABLE_FIND_PACKAGE_{p}=ON" for p in HIDDEN_PACKAGES)],
                             timeout=BUILD_TIMEOUT, cwd=os.environ["MARSBASE_SOURCE"], env=env)
            self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
            built = run([cmake, "--build", tree, "--target", target, "-j", "2"],
                        timeout=BUILD_TIMEOUT, env=env)
            self.assertEqual(built.returncode, 0, built.stdout[-3000:] + built.stderr)
            for output in outputs:
                self.assertTrue(os.path.isfile(os.path.join(tree, output)), output)
            if command:
                ran = run([os.path.join(tree, command[0]), *command[1:]], cwd=work)
                self.assertEqual(ran.returncode, 0, ran.stderr)

    def test_the_game_preset_builds_the_game_without_the_test_groups_packages(self):
        # pkg-config sees Allegro alone: PLplot (the simulator's) is not there.
        self.build_alone("game")

    def test_the_sim_preset_builds_the_simulator_and_its_charts_without_the_test_group(self):
        self.build_alone("sim")
