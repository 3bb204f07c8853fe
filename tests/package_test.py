"""The Debian package as a player gets it: built with CPack, unpacked into a
temporary root with dpkg-deb, and run from there.

CTest sets (tests/package_tests.cmake):
    MARSBASE_CPACK, MARSBASE_CPACK_CONFIG   cpack and the build's CPackConfig.cmake
    MARSBASE_VERSION                        the project's version
    MARSBASE_ASSETS, MARSBASE_RENDER_TEXT   for the game harness (tests/e2e)
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from game_harness import IMAGES, Game, XServer  # noqa: E402

CPACK_TIMEOUT = 240  # seconds
LAUNCHER = "usr/bin/marsbase"
DESKTOP_ENTRY = "usr/share/applications/marsbase.desktop"
COPYRIGHT = "usr/share/doc/marsbase/copyright"
MAP_CREDIT = "Courtesy NASA/JPL-Caltech."  # asked for by the map's use policy
ICON_SIZES = (48, 64, 128)
MAP_MIDDLE_X, MAP_MIDDLE_Y = 512, 256  # the 1024x512 map's centre, on the screen

# What the package installs, relative to its root, and whether it must be executable.
INSTALLED = [
    (LAUNCHER, True),
    ("usr/lib/marsbase/marsbase", True),
    ("usr/bin/marsbase-sim", True),
    (DESKTOP_ENTRY, False),
    (COPYRIGHT, False),
] + [(f"usr/share/marsbase/{image}", False) for image in IMAGES] + [
    (f"usr/share/icons/hicolor/{n}x{n}/apps/marsbase.png", False) for n in ICON_SIZES
]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key] = value
    return entry


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="marsbase-package-")
        out = os.path.join(cls.work, "out")
        built = subprocess.run(
            [os.environ["MARSBASE_CPACK"], "--config", os.environ["MARSBASE_CPACK_CONFIG"],
             "-B", out], capture_output=True, text=True, timeout=CPACK_TIMEOUT)
        if built.returncode != 0:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise AssertionError(f"cpack failed:\n{built.stdout}\n{built.stderr}")
        cls.packages = sorted(f for f in os.listdir(out) if f.endswith(".deb"))
        cls.deb = os.path.join(out, cls.packages[0]) if cls.packages else None
        cls.root = os.path.join(cls.work, "root")
        if cls.deb:
            subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_there_is_one_package_named_for_the_version_and_amd64(self):
        self.assertEqual(self.packages, [f"marsbase_{os.environ['MARSBASE_VERSION']}_amd64.deb"])

    def test_the_package_depends_on_the_allegro_4_runtime(self):
        depends = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], check=True,
                                 capture_output=True, text=True).stdout
        names = [d.strip().split()[0] for d in depends.split(",") if d.strip()]
        self.assertIn("liballegro4.4", names)

    def test_every_file_is_installed_where_the_launcher_and_the_desktop_look(self):
        for relative, executable in INSTALLED:
            with self.subTest(relative):
                self.assertTrue(os.path.isfile(self.path(relative)), "not installed")
                self.assertEqual(os.access(self.path(relative), os.X_OK), executable)
        for image in IMAGES:
            with self.subTest(image):
                with open(self.path(f"usr/share/marsbase/{image}"), "rb") as f:
                    installed = f.read()
                with open(os.path.join(os.environ["MARSBASE_ASSETS"], image), "rb") as f:
                    self.assertEqual(installed, f.read(), "not the game's image")

    def test_the_map_credit_ships_with_the_images_made_from_the_map(self):
        with open(self.path(COPYRIGHT)) as f:
            self.assertIn(MAP_CREDIT, f.read())

    def test_the_desktop_entry_is_valid_and_its_command_and_icon_are_installed(self):
        checked = subprocess.run(["desktop-file-validate", self.path(DESKTOP_ENTRY)],
                                 capture_output=True, text=True, timeout=30)
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        entry = desktop_entry(self.path(DESKTOP_ENTRY))
        self.assertEqual(entry.get("Exec"), os.path.basename(LAUNCHER))
        for n in ICON_SIZES:
            with self.subTest(size=n):
                icon = self.path(f"usr/share/icons/hicolor/{n}x{n}/apps/{entry.get('Icon')}.png")
                self.assertEqual(png_size(icon), (n, n))

    def test_the_launcher_starts_the_game_from_any_folder_and_escape_ends_it(self):
        # The run folder holds no images: only the launcher's move to the
        # installed ones lets the game start.
        os.environ["MARSBASE_GAME"] = self.path(LAUNCHER)
        with XServer() as x:
            game = Game(x, images={image: None for image in IMAGES}, limit=30)
            try:
                game.start()
                game.wait_for_text(10, 550, "Station 1: Dunra Station", timeout=10)
                # The map's middle is the planet, not the black of a missing map.
                self.assertNotEqual(game.screenshot().pixel(MAP_MIDDLE_X, MAP_MIDDLE_Y),
                                    (0, 0, 0))
                game.key("Escape")
                self.assertEqual(game.wait_exit(5), 0, game.stderr())
            finally:
                game.close()

    def test_the_installed_simulator_runs_the_base(self):
        run = subprocess.run([self.path("usr/bin/marsbase-sim"), "--hours", "24", "--seed", "1"],
                             capture_output=True, text=True, timeout=30, cwd=self.work)
        self.assertEqual(run.returncode, 0, run.stderr)
        rows = run.stdout.splitlines()
        self.assertEqual(len(rows), 1 + 25)  # the header, then hours 0 to 24
        self.assertTrue(rows[-1].startswith("24,10,"), rows[-1])


if __name__ == "__main__":
    unittest.main()
