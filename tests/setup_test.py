"""The README's set-up: `make run` installs only the [game] group of
tools/debian-packages.txt and builds the game alone (the `game` preset), so the
game must build without what only the other group brings: googletest, PLplot,
Python, Google Benchmark, the X11 headers of the tests.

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

BUILD_TIMEOUT = 600  # seconds, for configuring and building the game on two processors
# What the tests, the benchmarks and the simulator find with find_package.
HIDDEN_PACKAGES = ["GTest", "Python3", "X11", "benchmark"]


class Setup(unittest.TestCase):
    def install_deps_list(self, *groups):
        listed = run([os.path.join(os.environ["MARSBASE_SOURCE"], "tools", "install-deps.sh"),
                      "--list", *groups])
        self.assertEqual(listed.returncode, 0, listed.stderr)
        return listed.stdout.split()

    def test_the_game_group_and_the_test_group_part_the_list_between_them(self):
        game, rest, everything = (self.install_deps_list("game"), self.install_deps_list("test"),
                                  self.install_deps_list())
        self.assertIn("liballegro4-dev", game)
        self.assertEqual(sorted(game + rest), sorted(everything))
        self.assertEqual(set(game) & set(rest), set())

    def test_the_game_preset_builds_the_game_without_the_test_groups_packages(self):
        # pkg-config sees Allegro alone: PLplot (the simulator's) is not there.
        allegro = run(["pkg-config", "--variable=pcfiledir", "allegro"]).stdout.strip()
        with tempfile.TemporaryDirectory(prefix="marsbase-game-build-") as work:
            pkgconfig = os.path.join(work, "pkgconfig")
            os.mkdir(pkgconfig)
            shutil.copy(os.path.join(allegro, "allegro.pc"), pkgconfig)
            tree = os.path.join(work, "build")
            cmake = os.environ["MARSBASE_CMAKE"]
            env = dict(os.environ, PKG_CONFIG_LIBDIR=pkgconfig)
            configured = run([cmake, "--preset", "game", "-B", tree,
                              *(f"-DCMAKE_DISABLE_FIND_PACKAGE_{p}=ON" for p in HIDDEN_PACKAGES)],
                             timeout=BUILD_TIMEOUT, cwd=os.environ["MARSBASE_SOURCE"], env=env)
            self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
            built = run([cmake, "--build", tree, "--target", "marsbase", "-j", "2"],
                        timeout=BUILD_TIMEOUT, env=env)
            self.assertEqual(built.returncode, 0, built.stdout[-3000:] + built.stderr)
            for image in ("marsbase", "mars.bmp", "lbox1.bmp", "lbox2.bmp"):
                self.assertTrue(os.path.isfile(os.path.join(tree, "game", image)), image)
