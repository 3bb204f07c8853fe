"""The Debian package as a player gets it: built with CPack, checked with
lintian, unpacked into a temporary root with dpkg-deb, and run from there; and
the same files installed by `cmake --install` below another prefix.

CTest sets (tests/package_tests.cmake):
    MARSBASE_CPACK, MARSBASE_CPACK_CONFIG   cpack and the build's CPackConfig.cmake
    MARSBASE_CMAKE, MARSBASE_BUILD_DIR      cmake and the build tree, for `cmake --install`
    MARSBASE_VERSION                        the project's version
    MARSBASE_SOURCE                         the source tree (docs/screenshot.png)
    MARSBASE_ASSETS, MARSBASE_RENDER_TEXT   for the game harness (tests/e2e)
"""

import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from game_harness import IMAGES, Game, Screenshot, XServer  # noqa: E402

CPACK_TIMEOUT = 240  # seconds
TOOL_TIMEOUT = 120   # seconds, for lintian, cmake --install and the like
PACKAGE_PREFIX = "usr"
OTHER_PREFIX = "opt/marsbase"  # where the test installs with `cmake --install`

# Below the prefix: Debian's games layout.
LAUNCHER = "games/marsbase"
SIMULATOR = "games/marsbase-sim"
GAME = "lib/games/marsbase/marsbase"
IMAGE_DIR = "share/games/marsbase"
DESKTOP_ENTRY = "share/applications/marsbase.desktop"
METAINFO = "share/metainfo/org.example.marsbase.metainfo.xml"
DOC_DIR = "share/doc/marsbase"
COPYRIGHT = f"{DOC_DIR}/copyright"
CHANGELOG = f"{DOC_DIR}/changelog.gz"
MAN_PAGES = {"marsbase": "share/man/man6/marsbase.6.gz",
             "marsbase-sim": "share/man/man6/marsbase-sim.6.gz"}
ICON_SIZES = (48, 64, 128)

MAP_CREDIT = "Courtesy NASA/JPL-Caltech."  # asked for by the map's use policy
MAP_MIDDLE_X, MAP_MIDDLE_Y = 512, 256  # the 1024x512 map's centre, on the screen
MAP_HEIGHT = 512                       # screen rows the map takes
SCREENSHOT_GRID = 32                   # pixels between the points compared
SCREENSHOT_MATCH = 0.95                # share of them that must agree (the pointer may differ)

# Every file the package installs, below the prefix, and whether it is executable.
INSTALLED = {
    LAUNCHER: True,
    SIMULATOR: True,
    GAME: True,
    DESKTOP_ENTRY: False,
    METAINFO: False,
    COPYRIGHT: False,
    CHANGELOG: False,
    "share/lintian/overrides/marsbase": False,
    **{page: False for page in MAN_PAGES.values()},
    **{f"{IMAGE_DIR}/{image}": False for image in IMAGES},
    **{f"share/icons/hicolor/{n}x{n}/apps/marsbase.png": False for n in ICON_SIZES},
}

# What each manual page must cover: its sections and the words they must hold.
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                "FILES", "EXAMPLES"]
MAN_WORDS = ["DISPLAY", "/usr/share/games/marsbase", *IMAGES]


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


def deb822(text):
    """The paragraphs of a Debian control-style file, as {field: value} dicts."""
    paragraphs, fields, field = [], {}, None
    for line in text.splitlines() + [""]:
        if not line.strip():
            if fields:
                paragraphs.append(fields)
            fields, field = {}, None
        elif line[0] in " \t":
            fields[field] += "\n" + line.strip()
        else:
            field, value = line.split(":", 1)
            fields[field] = value.strip()
    return paragraphs


def files_below(root):
    found = set()
    for folder, _, files in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, f), root) for f in files)
    return found


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=TOOL_TIMEOUT,
                          **kwargs)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="marsbase-package-")
        try:
            cls.build(cls.work)
        except BaseException:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise

    @classmethod
    def build(cls, work):
        out = os.path.join(work, "out")
        built = subprocess.run(
            [os.environ["MARSBASE_CPACK"], "--config", os.environ["MARSBASE_CPACK_CONFIG"],
             "-B", out], capture_output=True, text=True, timeout=CPACK_TIMEOUT)
        if built.returncode != 0:
            raise AssertionError(f"cpack failed:\n{built.stdout}\n{built.stderr}")
        cls.packages = sorted(f for f in os.listdir(out) if f.endswith(".deb"))
        cls.deb = os.path.join(out, cls.packages[0]) if cls.packages else None
        cls.root = os.path.join(work, "root")
        if cls.deb:
            subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=60)
        # The same project installed as a user installs it, below another prefix.
        cls.destdir = os.path.join(work, "destdir")
        installed = run([os.environ["MARSBASE_CMAKE"], "--install",
                         os.environ["MARSBASE_BUILD_DIR"], "--prefix", "/" + OTHER_PREFIX],
                        env=dict(os.environ, DESTDIR=cls.destdir))
        if installed.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{installed.stdout}\n{installed.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, PACKAGE_PREFIX, relative)

    def read(self, relative):
        with open(self.path(relative)) as f:
            return f.read()

    def test_there_is_one_package_named_for_the_version_and_amd64(self):
        self.assertEqual(self.packages, [f"marsbase_{os.environ['MARSBASE_VERSION']}_amd64.deb"])

    def test_the_package_depends_on_the_allegro_4_runtime(self):
        depends = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], check=True,
                                 capture_output=True, text=True).stdout
        names = [d.strip().split()[0] for d in depends.split(",") if d.strip()]
        self.assertIn("liballegro4.4", names)

    def test_the_package_holds_the_games_layout_and_nothing_else(self):
        self.assertEqual(files_below(self.root),
                         {f"{PACKAGE_PREFIX}/{relative}" for relative in INSTALLED})
        for relative, executable in INSTALLED.items():
            with self.subTest(relative):
                self.assertEqual(os.access(self.path(relative), os.X_OK), executable)
        for image in IMAGES:
            with self.subTest(image):
                with open(self.path(f"{IMAGE_DIR}/{image}"), "rb") as f:
                    installed = f.read()
                with open(os.path.join(os.environ["MARSBASE_ASSETS"], image), "rb") as f:
                    self.assertEqual(installed, f.read(), "not the game's image")

    def test_cmake_install_puts_the_same_files_below_its_prefix(self):
        self.assertEqual(files_below(self.destdir),
                         {f"{OTHER_PREFIX}/{relative}" for relative in INSTALLED})

    def test_lintian_finds_no_error_and_no_warning(self):
        # Informational tags are printed (and allowed); errors and warnings fail.
        checked = run(["lintian", "--display-info", "--fail-on", "error,warning", self.deb])
        tags = [line for line in checked.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(tags, [], checked.stdout)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_the_metainfo_validates_and_names_what_the_package_ships(self):
        checked = run(["appstreamcli", "validate", "--no-net", "--pedantic",
                       self.path(METAINFO)])
        issues = [line for line in checked.stdout.splitlines() if re.match(r"[EWIP]: ", line)]
        self.assertEqual((checked.returncode, issues), (0, []), checked.stdout)
        component = ET.parse(self.path(METAINFO)).getroot()
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"),
                         os.path.basename(DESKTOP_ENTRY))
        for binary in component.iterfind("provides/binary"):
            with self.subTest(binary=binary.text):
                self.assertIn(f"games/{binary.text}", INSTALLED)
        self.assertEqual(component.find("releases/release").get("version"),
                         os.environ["MARSBASE_VERSION"], "the newest release")
        # The screenshot is the source tree's, named by the URL it is published at.
        image = component.find("screenshots/screenshot[@type='default']/image")
        screenshot = os.path.join(os.environ["MARSBASE_SOURCE"], "docs",
                                  os.path.basename(image.text))
        self.assertEqual(png_size(screenshot), (int(image.get("width")), int(image.get("height"))))

    def test_the_manual_pages_render_without_warnings_and_cover_their_program(self):
        for program, page in MAN_PAGES.items():
            with self.subTest(program):
                shown = run(["man", "--warnings", "-l", self.path(page)],
                            env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
                self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                headings = [line for line in shown.stdout.splitlines()
                            if re.fullmatch(r"[A-Z][A-Z ]*", line)]
                for section in MAN_SECTIONS:
                    self.assertIn(section, headings)
                for word in MAN_WORDS:
                    self.assertIn(word, shown.stdout)
                self.assertIn(f"{program} - ", shown.stdout)  # the whatis line
                self.assertIn(f"Mars Base {os.environ['MARSBASE_VERSION']}", shown.stdout)
        # Every option of the simulator's --help is described in the page's OPTIONS.
        options = run([self.path(SIMULATOR), "--help"]).stdout
        shown = run(["man", "-l", self.path(MAN_PAGES["marsbase-sim"])],
                    env=dict(os.environ, MANWIDTH="200", MANPAGER="cat", PAGER="cat")).stdout
        described = shown.split("\nOPTIONS\n", 1)[-1].split("\nACTIONS\n", 1)[0]
        for option in sorted(set(re.findall(r"--[a-z-]+", options))):
            with self.subTest(option=option):
                self.assertTrue(re.search(rf"^ +(-\w, )?{option}(?![\w-])", described, re.M),
                                "not in OPTIONS")

    def test_the_changelog_is_a_native_packages_with_the_version_first(self):
        with gzip.open(self.path(CHANGELOG), "rt") as f:
            text = f.read()
        self.assertRegex(text.splitlines()[0],
                         rf"^marsbase \({re.escape(os.environ['MARSBASE_VERSION'])}\) \S+; "
                         r"urgency=\w+$")
        self.assertRegex(text, r"\n -- .+ <.+@.+>  \w{3}, \d{1,2} \w{3} \d{4} [\d:]{8} [+-]\d{4}\n")

    def test_the_copyright_is_machine_readable_with_a_notice_and_licence_for_every_part(self):
        header, *paragraphs = deb822(self.read(COPYRIGHT))
        self.assertEqual(header.get("Format"),
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = [p for p in paragraphs if "Files" in p]
        texts = {p["License"].split("\n")[0]: p["License"] for p in paragraphs
                 if "Files" not in p}
        self.assertEqual(files[0]["Files"], "*", "the project's own files first")
        for paragraph in files:
            with self.subTest(files=paragraph["Files"]):
                self.assertTrue(paragraph.get("Copyright"), "no copyright notice")
                licence = paragraph.get("License", "")
                self.assertIn(licence, texts, "the licence has no text")
                self.assertGreater(len(texts[licence].splitlines()), 1, "the licence has no text")
        the_map = [p for p in files if "assets/mars.bmp" in p["Files"].split()]
        self.assertEqual(len(the_map), 1, "the map has no paragraph of its own")
        self.assertIn(MAP_CREDIT, the_map[0].get("Comment", ""))

    def test_the_desktop_entry_is_valid_and_its_command_and_icon_are_installed(self):
        checked = run(["desktop-file-validate", self.path(DESKTOP_ENTRY)])
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        entry = desktop_entry(self.path(DESKTOP_ENTRY))
        self.assertEqual(entry.get("Exec"), os.path.basename(LAUNCHER))
        for n in ICON_SIZES:
            with self.subTest(size=n):
                icon = self.path(f"share/icons/hicolor/{n}x{n}/apps/{entry.get('Icon')}.png")
                self.assertEqual(png_size(icon), (n, n))

    def test_the_launcher_starts_the_game_from_any_folder_and_escape_ends_it(self):
        # The run folder holds no images: only the launcher's move to the
        # installed ones lets the game start.
        for name, launcher in [("package", self.path(LAUNCHER)),
                               ("cmake --install", os.path.join(self.destdir, OTHER_PREFIX,
                                                                LAUNCHER))]:
            with self.subTest(name):
                os.environ["MARSBASE_GAME"] = launcher
                with XServer() as x:
                    game = Game(x, images={image: None for image in IMAGES}, limit=30)
                    try:
                        game.start()
                        game.wait_for_text(10, 550, "Station 1: Dunra Station", timeout=10)
                        shot = game.screenshot()
                        # The map's middle is the planet, not the black of a missing map.
                        self.assertNotEqual(shot.pixel(MAP_MIDDLE_X, MAP_MIDDLE_Y), (0, 0, 0))
                        self.assert_map_as_on_the_published_screenshot(shot)
                        game.key("Escape")
                        self.assertEqual(game.wait_exit(5), 0, game.stderr())
                    finally:
                        game.close()

    def assert_map_as_on_the_published_screenshot(self, shot):
        ppm = subprocess.run(
            ["convert", os.path.join(os.environ["MARSBASE_SOURCE"], "docs", "screenshot.png"),
             "-depth", "8", "ppm:-"], check=True, capture_output=True, timeout=30).stdout
        published = Screenshot(ppm)
        points = [(x, y) for y in range(0, MAP_HEIGHT, SCREENSHOT_GRID)
                  for x in range(0, shot.width, SCREENSHOT_GRID)]
        same = sum(shot.pixel(x, y) == published.pixel(x, y) for x, y in points)
        self.assertGreaterEqual(same / len(points), SCREENSHOT_MATCH,
                                "docs/screenshot.png does not show this game's map")

    def test_the_installed_simulator_runs_the_base_and_tells_its_version(self):
        ran = run([self.path(SIMULATOR), "--hours", "24", "--seed", "1"], cwd=self.work)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        rows = ran.stdout.splitlines()
        self.assertEqual(len(rows), 1 + 25)  # the header, then hours 0 to 24
        self.assertTrue(rows[-1].startswith("24,10,"), rows[-1])
        version = run([self.path(SIMULATOR), "--version"])
        self.assertEqual((version.returncode, version.stdout),
                         (0, f"marsbase-sim (Mars Base) {os.environ['MARSBASE_VERSION']}\n"))


if __name__ == "__main__":
    unittest.main()
