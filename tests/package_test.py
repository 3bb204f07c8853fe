"""The Debian packages as a player gets them, the game's (marsbase) and the
simulator's (marsbase-sim): built with CPack, checked with lintian, unpacked
into temporary roots with dpkg-deb, and run from there, the game's launcher in
a terminal too; and the same files installed by `cmake --install` below
another prefix.

CTest sets (tests/package_tests.cmake):
    MARSBASE_CPACK, MARSBASE_CPACK_CONFIG   cpack and the build's CPackConfig.cmake
    MARSBASE_CMAKE, MARSBASE_BUILD_DIR      cmake and the build tree, for `cmake --install`
    MARSBASE_VERSION                        the project's version
    MARSBASE_SOURCE                         the source tree (docs/screenshot.png)
    MARSBASE_ASSETS, MARSBASE_RENDER_TEXT   for the game harness (tests/e2e)
    MARSBASE_DESKTOP_PROBE                  for the desktop (tests/e2e/desktop_test.py)
"""

import fcntl
import gzip
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from desktop_test import Desktop  # noqa: E402
from game_harness import IMAGES, Game, HarnessError, Screenshot, XServer  # noqa: E402

CPACK_TIMEOUT = 240  # seconds
TOOL_TIMEOUT = 120   # seconds, for lintian, cmake --install and the like
PACKAGE_PREFIX = "usr"
OTHER_PREFIX = "opt/marsbase"  # where the test installs with `cmake --install`

GAME_PACKAGE, SIM_PACKAGE = "marsbase", "marsbase-sim"
# Below the prefix: Debian's games layout.
LAUNCHER = "games/marsbase"
SIMULATOR = "games/marsbase-sim"
GAME = "lib/games/marsbase/marsbase"
IMAGE_DIR = "share/games/marsbase"
DESKTOP_ENTRY = "share/applications/marsbase.desktop"
METAINFO = "share/metainfo/org.example.marsbase.metainfo.xml"
# Each package's manual page, of the program named like the package.
MAN_PAGES = {GAME_PACKAGE: "share/man/man6/marsbase.6.gz",
             SIM_PACKAGE: "share/man/man6/marsbase-sim.6.gz"}
PROGRAMS = {GAME_PACKAGE: LAUNCHER, SIM_PACKAGE: SIMULATOR}
ICON_SIZES = (48, 64, 128)
WINDOW_CLASS = "MarsBase"  # the game's WM_CLASS (tests/e2e/desktop_test.py checks the window)
# What each package must depend on (a dependency is a list of alternatives) and
# the packages it must not pull in.
DEPENDS = {GAME_PACKAGE: ([["liballegro4.4"], ["xterm", "x-terminal-emulator"]],
                          r"(lib)?plplot"),
           SIM_PACKAGE: ([["plplot-driver-cairo"]], r"liballegro")}
PLPLOT_LIBRARY = r"libplplot\d+"  # the simulator's, found by dpkg-shlibdeps

MAP_CREDIT = "Courtesy NASA/JPL-Caltech."  # asked for by the map's use policy
MAP_MIDDLE_X, MAP_MIDDLE_Y = 512, 256  # the 1024x512 map's centre, on the screen
MAP_HEIGHT = 512                       # screen rows the map takes
SCREENSHOT_GRID = 32                   # pixels between the points compared
SCREENSHOT_MATCH = 0.95                # share of them that must agree (the pointer may differ)
# Where the game's screen, its window's client area, lies on docs/screenshot.png.
PUBLISHED_GAME_ORIGIN = (41, 60)


def doc_files(package):
    return {f"share/doc/{package}/copyright": False, f"share/doc/{package}/changelog.gz": False}


# Every file each package installs, below the prefix, and whether it is executable.
INSTALLED = {
    GAME_PACKAGE: {
        LAUNCHER: True,
        GAME: True,
        DESKTOP_ENTRY: False,
        METAINFO: False,
        "share/lintian/overrides/marsbase": False,
        MAN_PAGES[GAME_PACKAGE]: False,
        **doc_files(GAME_PACKAGE),
        **{f"{IMAGE_DIR}/{image}": False for image in IMAGES},
        **{f"share/icons/hicolor/{n}x{n}/apps/marsbase.png": False for n in ICON_SIZES},
    },
    SIM_PACKAGE: {
        SIMULATOR: True,
        MAN_PAGES[SIM_PACKAGE]: False,
        **doc_files(SIM_PACKAGE),
    },
}

# What each manual page must cover: its sections and the words they must hold.
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                "FILES", "EXAMPLES"]
MAN_WORDS = ["DISPLAY", "/usr/share/games/marsbase", *IMAGES]
# The game's page covers the keys and the mouse, each message and the end of a game.
GAME_MAN_SECTIONS = ["KEYS AND MOUSE", "MESSAGES", "THE END OF A GAME"]
GAME_MESSAGES = ["Out of food/water!", "DEAD!", "Not enough nutrients to sustain crop growth!",
                 "Hydroponic crops died from lack of nutrients!", "Mclick scroll!", "Mclick hit!"]
BAD_ARGUMENTS = [["--fullscreen"], ["-v"], ["save.dat"], [""], ["--help", "--version"],
                 ["--version", "extra"], ["two\nlines"], ["\x1b[31mred"], ["x" * 5000]]
HELD_PROMPT = "Mars Base has ended. Press Enter to close this window."
TERMINAL_LIMIT = 30  # seconds: a launcher in a terminal, from its start to its end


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


def run_in_terminal(command, env):
    """Starts `command` as a terminal starts its program: the leader of a new
    session whose controlling terminal is a fresh pty. Returns the process and
    the pty's master end, on which the terminal's screen can be read."""
    master, slave = os.openpty()

    def take_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    try:
        process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=env,
                                   start_new_session=True, preexec_fn=take_terminal)
    finally:
        os.close(slave)
    return process, master


def read_terminal_until(master, text, timeout):
    """What the terminal showed until `text` (or the timeout, or the pty's
    last writer gone)."""
    shown = b""
    end = time.monotonic() + timeout
    while text.encode() not in shown and time.monotonic() < end:
        if not select.select([master], [], [], max(0.0, end - time.monotonic()))[0]:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: nothing holds the pty any more
            break
        if not chunk:
            break
        shown += chunk
    return shown.decode(errors="replace")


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
        # Each package unpacked into a root of its own.
        cls.debs, cls.roots = {}, {}
        for package in INSTALLED:
            deb = os.path.join(out, f"{package}_{os.environ['MARSBASE_VERSION']}_amd64.deb")
            if os.path.exists(deb):
                cls.debs[package] = deb
                cls.roots[package] = os.path.join(work, "root", package)
                os.makedirs(cls.roots[package])
                subprocess.run(["dpkg-deb", "-x", deb, cls.roots[package]], check=True,
                               timeout=60)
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

    def path(self, package, relative):
        return os.path.join(self.roots[package], PACKAGE_PREFIX, relative)

    def read(self, package, relative):
        with open(self.path(package, relative)) as f:
            return f.read()

    def depends(self, package):
        """The package's Depends: a list of dependencies, each a list of alternatives."""
        field = subprocess.run(["dpkg-deb", "-f", self.debs[package], "Depends"], check=True,
                               capture_output=True, text=True).stdout
        return [[alternative.strip().split()[0] for alternative in dependency.split("|")]
                for dependency in field.split(",") if dependency.strip()]

    def test_there_is_a_package_for_the_game_and_one_for_the_simulator_named_for_the_version(self):
        version = os.environ["MARSBASE_VERSION"]
        self.assertEqual(self.packages,
                         sorted(f"{package}_{version}_amd64.deb" for package in INSTALLED))

    def test_each_package_depends_on_what_it_needs_and_not_on_what_the_other_needs(self):
        for package, (needed, foreign) in DEPENDS.items():
            with self.subTest(package):
                depends = self.depends(package)
                for dependency in needed:
                    self.assertIn(dependency, depends)
                names = [name for dependency in depends for name in dependency]
                self.assertEqual([n for n in names if re.match(foreign, n)], [])
        self.assertTrue(any(re.fullmatch(PLPLOT_LIBRARY, name)
                            for dependency in self.depends(SIM_PACKAGE) for name in dependency))

    def test_each_package_holds_its_part_of_the_games_layout_and_nothing_else(self):
        for package, files in INSTALLED.items():
            with self.subTest(package):
                self.assertEqual(files_below(self.roots[package]),
                                 {f"{PACKAGE_PREFIX}/{relative}" for relative in files})
                for relative, executable in files.items():
                    self.assertEqual(os.access(self.path(package, relative), os.X_OK), executable,
                                     relative)
        for image in IMAGES:
            with self.subTest(image):
                with open(self.path(GAME_PACKAGE, f"{IMAGE_DIR}/{image}"), "rb") as f:
                    installed = f.read()
                with open(os.path.join(os.environ["MARSBASE_ASSETS"], image), "rb") as f:
                    self.assertEqual(installed, f.read(), "not the game's image")

    def test_cmake_install_puts_both_packages_files_below_its_prefix(self):
        self.assertEqual(files_below(self.destdir),
                         {f"{OTHER_PREFIX}/{relative}" for files in INSTALLED.values()
                          for relative in files})

    def test_lintian_finds_no_error_and_no_warning(self):
        # Informational tags are printed (and allowed); errors and warnings fail.
        for package, deb in self.debs.items():
            with self.subTest(package):
                checked = run(["lintian", "--display-info", "--fail-on", "error,warning", deb])
                tags = [line for line in checked.stdout.splitlines() if re.match(r"[EW]: ", line)]
                self.assertEqual(tags, [], checked.stdout)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_the_metainfo_validates_and_names_what_the_games_package_ships(self):
        metainfo = self.path(GAME_PACKAGE, METAINFO)
        checked = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
        issues = [line for line in checked.stdout.splitlines() if re.match(r"[EWIP]: ", line)]
        self.assertEqual((checked.returncode, issues), (0, []), checked.stdout)
        component = ET.parse(metainfo).getroot()
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"),
                         os.path.basename(DESKTOP_ENTRY))
        for binary in component.iterfind("provides/binary"):
            with self.subTest(binary=binary.text):
                self.assertIn(f"games/{binary.text}", INSTALLED[GAME_PACKAGE])
        self.assertEqual(component.find("releases/release").get("version"),
                         os.environ["MARSBASE_VERSION"], "the newest release")
        # The screenshot is the source tree's, named by the URL it is published at.
        image = component.find("screenshots/screenshot[@type='default']/image")
        screenshot = os.path.join(os.environ["MARSBASE_SOURCE"], "docs",
                                  os.path.basename(image.text))
        self.assertEqual(png_size(screenshot), (int(image.get("width")), int(image.get("height"))))

    def show_man(self, package, width):
        return run(["man", "--warnings", "-l", self.path(package, MAN_PAGES[package])],
                   env=dict(os.environ, MANWIDTH=str(width), MANPAGER="cat", PAGER="cat"))

    def test_the_manual_pages_render_without_warnings_and_cover_their_program(self):
        for package in MAN_PAGES:
            with self.subTest(package):
                shown = self.show_man(package, 80)
                self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                headings = [line for line in shown.stdout.splitlines()
                            if re.fullmatch(r"[A-Z][A-Z ]*", line)]
                for section in MAN_SECTIONS:
                    self.assertIn(section, headings)
                for word in MAN_WORDS:
                    self.assertIn(word, shown.stdout)
                self.assertIn(f"{package} - ", shown.stdout)  # the whatis line
                self.assertIn(f"Mars Base {os.environ['MARSBASE_VERSION']}", shown.stdout)
                # Every option of the program's --help is described in the page's OPTIONS.
                options = run([self.path(package, PROGRAMS[package]), "--help"]).stdout
                wide = self.show_man(package, 200).stdout
                described = re.split(r"\n[A-Z][A-Z ]*\n", wide.split("\nOPTIONS\n", 1)[-1])[0]
                for option in sorted(set(re.findall(r"--[a-z-]+", options))):
                    with self.subTest(option=option):
                        self.assertTrue(
                            re.search(rf"^ +(-\w, )?{option}(?![\w-])", described, re.M),
                            "not in OPTIONS")

    def test_the_games_manual_page_covers_its_keys_its_messages_and_its_end(self):
        shown = self.show_man(GAME_PACKAGE, 200).stdout
        headings = [line for line in shown.splitlines() if re.fullmatch(r"[A-Z][A-Z ]*", line)]
        for section in GAME_MAN_SECTIONS:
            self.assertIn(section, headings)
        messages = shown.split("\nMESSAGES\n", 1)[-1]
        for message in GAME_MESSAGES:
            with self.subTest(message):
                self.assertRegex(messages, rf"(?m)^ +{re.escape(message)}", "not an entry")

    def test_the_changelog_is_a_native_packages_with_the_version_first(self):
        for package in INSTALLED:
            with self.subTest(package):
                with gzip.open(self.path(package, f"share/doc/{package}/changelog.gz"), "rt") as f:
                    text = f.read()
                self.assertRegex(text.splitlines()[0],
                                 rf"^marsbase \({re.escape(os.environ['MARSBASE_VERSION'])}\) \S+; "
                                 r"urgency=\w+$")
                self.assertRegex(
                    text, r"\n -- .+ <.+@.+>  \w{3}, \d{1,2} \w{3} \d{4} [\d:]{8} [+-]\d{4}\n")

    def test_the_copyright_is_machine_readable_with_a_notice_and_licence_for_every_part(self):
        for package in INSTALLED:
            with self.subTest(package):
                self.check_copyright(self.read(package, f"share/doc/{package}/copyright"))

    def check_copyright(self, text):
        header, *paragraphs = deb822(text)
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

    def test_the_desktop_entry_is_valid_and_its_command_icon_and_window_class_are_the_games(self):
        checked = run(["desktop-file-validate", self.path(GAME_PACKAGE, DESKTOP_ENTRY)])
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        entry = desktop_entry(self.path(GAME_PACKAGE, DESKTOP_ENTRY))
        self.assertEqual(entry.get("Exec"), os.path.basename(LAUNCHER))
        self.assertEqual(entry.get("StartupWMClass"), WINDOW_CLASS)
        # The messages' console: the launcher holds it open when the game ends.
        self.assertEqual(entry.get("Terminal"), "true")
        for n in ICON_SIZES:
            with self.subTest(size=n):
                icon = self.path(GAME_PACKAGE,
                                 f"share/icons/hicolor/{n}x{n}/apps/{entry.get('Icon')}.png")
                self.assertEqual(png_size(icon), (n, n))

    def test_the_launcher_starts_the_game_from_any_folder_and_escape_ends_it(self):
        # The run folder holds no images: only the launcher's move to the
        # installed ones lets the game start.
        for name, launcher in [("package", self.path(GAME_PACKAGE, LAUNCHER)),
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
        left, top = PUBLISHED_GAME_ORIGIN
        points = [(x, y) for y in range(0, MAP_HEIGHT, SCREENSHOT_GRID)
                  for x in range(0, shot.width, SCREENSHOT_GRID)]
        same = sum(shot.pixel(x, y) == published.pixel(left + x, top + y) for x, y in points)
        self.assertGreaterEqual(same / len(points), SCREENSHOT_MATCH,
                                "docs/screenshot.png does not show this game's map")

    def test_the_launcher_answers_help_and_version_without_starting_the_game(self):
        launcher = self.path(GAME_PACKAGE, LAUNCHER)
        with XServer() as x:
            # The game never ends by itself: an answer at all means it did not start.
            helped = run([launcher, "--help"], env=x.env(), stdin=subprocess.DEVNULL)
            version = run([launcher, "--version"], env=x.env(), stdin=subprocess.DEVNULL)
        self.assertEqual((helped.returncode, helped.stderr), (0, ""))
        self.assertTrue(helped.stdout.startswith("Usage: marsbase [--help | --version]\n"),
                        helped.stdout)
        self.assertEqual((version.returncode, version.stdout, version.stderr),
                         (0, f"marsbase (Mars Base) {os.environ['MARSBASE_VERSION']}\n", ""))

    def test_the_launcher_refuses_any_other_argument_with_one_line_and_exit_2(self):
        launcher = self.path(GAME_PACKAGE, LAUNCHER)
        with XServer() as x:
            for arguments in BAD_ARGUMENTS:
                with self.subTest(arguments=arguments):
                    refused = run([launcher, *arguments], env=x.env(), stdin=subprocess.DEVNULL)
                    self.assertEqual((refused.returncode, refused.stdout), (2, ""))
                    self.assertRegex(refused.stderr, r"^marsbase: [^\n]{1,200}\n$")
                    self.assertNotIn("\x1b", refused.stderr)

    def escape_once_the_window_is_up(self, x):
        """Escape to the game's window as soon as it is mapped (the keyboard is
        read from before that): the run then ends after its next hour."""
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Mars Base$"],
                       check=True, env=x.env(), stdout=subprocess.DEVNULL, timeout=20)
        subprocess.run(["xdotool", "key", "Escape"], check=True, env=x.env(), timeout=10)

    def test_a_terminal_started_for_the_game_stays_open_until_enter_when_it_ends(self):
        # As the desktop menu starts it (Terminal=true): the launcher is the
        # terminal's own program, and its end would close the terminal.
        with XServer() as x:
            terminal, master = run_in_terminal([self.path(GAME_PACKAGE, LAUNCHER)], x.env())
            try:
                self.escape_once_the_window_is_up(x)
                shown = read_terminal_until(master, HELD_PROMPT, TERMINAL_LIMIT)
                self.assertIn(HELD_PROMPT, shown)
                time.sleep(1)  # held: a second later it still waits
                self.assertIsNone(terminal.poll(), "the terminal was not held open")
                os.write(master, b"\n")
                self.assertEqual(terminal.wait(TERMINAL_LIMIT), 0, shown)
            finally:
                if terminal.poll() is None:
                    terminal.kill()
                    terminal.wait()
                os.close(master)

    def test_started_from_a_shell_the_game_returns_to_the_shell_at_once(self):
        back = "back in the shell:"
        with XServer() as x:
            shell, master = run_in_terminal(
                ["sh", "-c", f'"$0"; echo "{back} $?"', self.path(GAME_PACKAGE, LAUNCHER)],
                x.env())
            try:
                self.escape_once_the_window_is_up(x)
                shown = read_terminal_until(master, back, TERMINAL_LIMIT)
                self.assertIn(f"{back} 0", shown)
                self.assertNotIn(HELD_PROMPT, shown)
                self.assertEqual(shell.wait(TERMINAL_LIMIT), 0)
            finally:
                if shell.poll() is None:
                    shell.kill()
                    shell.wait()
                os.close(master)

    def test_from_the_menu_the_game_opens_beside_a_terminal_held_open_until_enter(self):
        # A desktop's menu starts the entry as GLib does: `gio launch`, which
        # runs a Terminal=true entry in a terminal emulator (xterm here).
        desktop = Desktop()
        try:
            env = desktop.x.env(PATH=os.pathsep.join([os.path.dirname(self.path(
                GAME_PACKAGE, LAUNCHER)), os.environ["PATH"]]))
            subprocess.run(["gio", "launch", self.path(GAME_PACKAGE, DESKTOP_ENTRY)], check=True,
                           env=env, timeout=TOOL_TIMEOUT)
            windows = self.wait_for_windows(desktop, {"XTerm", WINDOW_CLASS})
            self.xdotool(desktop, "windowactivate", "--sync", windows[WINDOW_CLASS].id)
            self.xdotool(desktop, "key", "Escape")
            self.wait_for_windows(desktop, {"XTerm"})
            time.sleep(1)  # held: a second later it is still there
            self.assertEqual({c.wm_class for c in desktop.clients()}, {"XTerm"})
            self.xdotool(desktop, "windowactivate", "--sync", windows["XTerm"].id)
            self.xdotool(desktop, "key", "Return")
            self.wait_for_windows(desktop, set())
        finally:
            desktop.close()

    @staticmethod
    def xdotool(desktop, *args):
        subprocess.run(["xdotool", *args], check=True, env=desktop.x.env(), timeout=TOOL_TIMEOUT)

    @staticmethod
    def wait_for_windows(desktop, classes, timeout=TERMINAL_LIMIT):
        """The managed windows once their classes are `classes`, by class."""
        end = time.monotonic() + timeout
        while True:
            clients = {c.wm_class: c for c in desktop.clients()}
            if set(clients) == classes:
                return clients
            if time.monotonic() > end:
                raise HarnessError(f"windows {sorted(clients)} instead of {sorted(classes)}")
            time.sleep(0.1)

    def test_the_installed_simulator_runs_the_base_and_tells_its_version(self):
        simulator = self.path(SIM_PACKAGE, SIMULATOR)
        ran = run([simulator, "--hours", "24", "--seed", "1"], cwd=self.work)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        rows = ran.stdout.splitlines()
        self.assertEqual(len(rows), 1 + 25)  # the header, then hours 0 to 24
        self.assertTrue(rows[-1].startswith("24,10,"), rows[-1])
        version = run([simulator, "--version"])
        self.assertEqual((version.returncode, version.stdout),
                         (0, f"marsbase-sim (Mars Base) {os.environ['MARSBASE_VERSION']}\n"))


if __name__ == "__main__":
    unittest.main()
