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
import shlex
import shutil
import socket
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
TERMINAL_TITLE = "Mars Base"  # the title the launcher gives a terminal of its own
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
PATH_LIMIT = 4096  # bytes: the longest path the system resolves (PATH_MAX)
HELD = 1  # seconds a held terminal must still be open after the prompt
X_TCP_PORT = 6000  # display N of a host listens on port 6000 + N
MENU_MARKER = "MARSBASE_HOLD_TERMINAL=1"  # what the desktop entry tells the launcher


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


class Terminal:
    """A terminal's program on a fresh pty, started as a terminal starts it: the
    leader of a new session whose controlling terminal the pty is (unless
    `controlling` is false). `stdin` replaces the pty on standard input (None
    for the pty, -1 to close it); `folder` is the path of the working folder,
    entered one component at a time, as a path may be longer than chdir takes."""

    def __init__(self, command, env, controlling=True, stdin=None, folder=None):
        self.master, slave = os.openpty()
        self.shown = b""

        def start():
            if controlling:
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            if stdin == -1:
                os.close(0)
            if folder:
                os.chdir("/")
                for part in folder.strip("/").split("/"):
                    os.chdir(part)
        try:
            self.process = subprocess.Popen(
                command, stdin=slave if stdin is None else (subprocess.DEVNULL if stdin == -1
                                                            else stdin),
                stdout=slave, stderr=slave, env=env, start_new_session=True, preexec_fn=start)
        except BaseException:
            os.close(self.master)
            raise
        finally:
            os.close(slave)

    def read_until(self, text, timeout=None):
        """What the terminal showed until `text` (or the timeout, or the pty's
        last writer gone)."""
        end = time.monotonic() + (timeout or TERMINAL_LIMIT)
        while text.encode() not in self.shown and time.monotonic() < end:
            if not select.select([self.master], [], [], max(0.0, end - time.monotonic()))[0]:
                break
            try:
                chunk = os.read(self.master, 4096)
            except OSError:  # EIO: nothing holds the pty any more
                break
            if not chunk:
                break
            self.shown += chunk
        return self.text()

    def text(self):
        return self.shown.decode(errors="replace")

    def type(self, keys):
        os.write(self.master, keys)

    def alive(self):
        return self.process.poll() is None

    def hang_up(self):
        """Closes the terminal: its program gets SIGHUP."""
        os.close(self.master)
        self.master = None

    def wait(self, timeout=None):
        return self.process.wait(timeout or TERMINAL_LIMIT)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.master is not None:
            os.close(self.master)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class Tmux:
    """`command` run by tmux's `new-session`, on a server of its own: tmux runs
    it through its shell's `-c`, here sh's, by way of a script that notes the
    exit status (tmux's own pane_dead_status is not always there)."""

    def __init__(self, command, env):
        self.folder = tempfile.mkdtemp(prefix="marsbase-tmux-")
        self.socket = os.path.join(self.folder, "socket")
        self.status_file = os.path.join(self.folder, "status")
        shell = os.path.join(self.folder, "sh")
        with open(shell, "w") as f:
            f.write(f'#!/bin/sh\n/bin/sh "$@"\necho $? >{shlex.quote(self.status_file)}\n')
        os.chmod(shell, 0o755)
        config = os.path.join(self.folder, "tmux.conf")
        with open(config, "w") as f:
            f.write(f"set -g default-shell {shell}\n")
        # A server of its own even when the tests run inside tmux.
        self.env = {name: value for name, value in env.items() if name != "TMUX"}
        self.tmux("-f", config, "new-session", "-d", "-x", "100", "-y", "40",
                  " ".join(shlex.quote(word) for word in command))

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=check,
                              capture_output=True, text=True, env=self.env,
                              timeout=TOOL_TIMEOUT).stdout

    def text(self):
        return self.tmux("capture-pane", "-p", "-J", check=False)

    def read_until(self, text, timeout=None):
        end = time.monotonic() + (timeout or TERMINAL_LIMIT)
        while text not in self.text() and time.monotonic() < end and self.alive():
            time.sleep(0.1)
        return self.text()

    def type(self, keys):
        for key in keys.decode().split("\n")[:-1]:
            if key:
                self.tmux("send-keys", "-l", key)
            self.tmux("send-keys", "Enter")

    def status(self):
        """The exit status of tmux's command, None while it runs."""
        try:
            with open(self.status_file) as f:
                status = f.read()
        except FileNotFoundError:
            return None
        return int(status) if status.endswith("\n") else None

    def alive(self):
        return self.status() is None

    def wait(self, timeout=None):
        end = time.monotonic() + (timeout or TERMINAL_LIMIT)
        while (status := self.status()) is None:
            if time.monotonic() > end:
                raise subprocess.TimeoutExpired("tmux", timeout or TERMINAL_LIMIT)
            time.sleep(0.1)
        return status

    def close(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def shell_env(env):
    """`env` for a shell that reads no start-up file of the user's."""
    env = dict(env)
    env.pop("ENV", None)
    return env


class DeadDisplay:
    """A DISPLAY that names a server that does not answer: a TCP port held
    (bound, not listening) so that no other test's server can take it."""

    def __enter__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.display = f"127.0.0.1:{self.socket.getsockname()[1] - X_TCP_PORT}"
        return self

    def __exit__(self, *_):
        self.socket.close()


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
                # It points at what the packages install, not at the source tree.
                self.assertNotRegex(shown.stdout, r"\b(tools|tests|docs)/")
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
        # The command marks the launcher as the terminal's own program.
        self.assertEqual(shlex.split(entry.get("Exec")),
                         ["env", MENU_MARKER, os.path.basename(LAUNCHER)])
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

    def menu_command(self):
        """The desktop entry's command line, with the unpacked launcher's path."""
        words = shlex.split(desktop_entry(self.path(GAME_PACKAGE, DESKTOP_ENTRY))["Exec"])
        launcher = self.path(GAME_PACKAGE, LAUNCHER)
        return [launcher if word == os.path.basename(LAUNCHER) else word for word in words]

    def holding_starts(self, command, env):
        """Each way a terminal runs `command` as its own program, where the
        launcher holds the terminal: (name, the terminal, what is typed in it)."""
        quoted = " ".join(shlex.quote(word) for word in command)
        return [
            ("the terminal's own program", lambda: Terminal(command, env), b""),
            # As `xterm -e sh -c marsbase`: sh stays, the launcher its child.
            ("through the terminal's sh -c", lambda: Terminal(["sh", "-c", quoted], env), b""),
            ("tmux new-session", lambda: Tmux(command, env), b""),
            # The desktop entry says so itself, wherever it runs.
            ("the desktop entry's command, typed in an interactive shell",
             lambda: Terminal(["sh", "-i"], env),
             f"{' '.join(shlex.quote(w) for w in self.menu_command()[:-1])} {quoted}; "
             "exit $?\n".encode()),
        ]

    def assert_held_until_enter(self, terminal, status, shown_too=()):
        shown = terminal.read_until(HELD_PROMPT)
        self.assertIn(HELD_PROMPT, shown)
        for text in shown_too:
            self.assertIn(text, shown)
        time.sleep(HELD)  # held: a beat later it still waits
        self.assertTrue(terminal.alive(), "the terminal was not held open")
        terminal.type(b"\n")
        self.assertEqual(terminal.wait(), status, shown)

    def test_a_terminal_started_for_the_game_stays_open_until_enter_when_it_ends(self):
        # As the desktop menu starts it (Terminal=true), or a terminal or tmux
        # given the command: the launcher's end would close the terminal.
        with XServer() as x:
            for name, start, typed in self.holding_starts([self.path(GAME_PACKAGE, LAUNCHER)],
                                                          shell_env(x.env())):
                with self.subTest(name), start() as terminal:
                    terminal.type(typed)
                    self.escape_once_the_window_is_up(x)
                    self.assert_held_until_enter(terminal, 0)

    def test_ctrl_c_in_a_held_terminal_ends_the_game_and_the_terminal_stays_held(self):
        command = [self.path(GAME_PACKAGE, LAUNCHER)]
        with XServer() as x:
            for name, start in [("the terminal's own program",
                                 lambda: Terminal(command, x.env())),
                                ("through the terminal's sh -c",
                                 lambda: Terminal(["sh", "-c", shlex.quote(command[0])],
                                                  x.env()))]:
                with self.subTest(name), start() as terminal:
                    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                    "^Mars Base$"], check=True, env=x.env(),
                                   stdout=subprocess.DEVNULL, timeout=20)
                    terminal.type(b"\x03")  # the terminal's interrupt key
                    shown = terminal.read_until(HELD_PROMPT)
                    self.assertIn(HELD_PROMPT, shown)
                    time.sleep(HELD)
                    self.assertTrue(terminal.alive(), "the terminal was not held open")
                    terminal.type(b"\n")
                    terminal.wait()  # whatever the game's status after Ctrl-C

    def launcher_in(self, fixture, work):
        """The launcher's command and working folder for `fixture`: None for the
        unpacked package's; "alone", a copy with nothing beside it; "deep", a
        copy in a folder whose path is longer than the system takes (4096
        bytes), started from there; "no game" and "game not executable", a
        copy of the package with its game removed or made not executable."""
        launcher = self.path(GAME_PACKAGE, LAUNCHER)
        if fixture is None:
            return launcher, None
        if fixture in ("no game", "game not executable"):
            root = os.path.join(work, "root")
            shutil.copytree(self.roots[GAME_PACKAGE], root, symlinks=True)
            game = os.path.join(root, PACKAGE_PREFIX, GAME)
            if fixture == "no game":
                os.remove(game)
            else:
                os.chmod(game, 0o644)
            return os.path.join(root, PACKAGE_PREFIX, LAUNCHER), None
        if fixture == "alone":
            copy = os.path.join(work, LAUNCHER)
            os.makedirs(os.path.dirname(copy))
            shutil.copy(launcher, copy)
            return copy, None
        folder = os.open(work, os.O_RDONLY | os.O_DIRECTORY)
        path = work
        while len(path) <= PATH_LIMIT:
            name = "d" * 200
            os.mkdir(name, dir_fd=folder)
            inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
            os.close(folder)
            folder, path = inner, os.path.join(path, name)
        with open(launcher, "rb") as source:
            copy = os.open("marsbase", os.O_WRONLY | os.O_CREAT, 0o755, dir_fd=folder)
            os.write(copy, source.read())
            os.close(copy)
        os.close(folder)
        return "./marsbase", path

    def test_a_terminal_the_launcher_holds_stays_open_until_enter_however_it_ends(self):
        # argument, what DISPLAY names (None: unset; "dead": no server answers),
        # the launcher's fixture (launcher_in), what the terminal shows, status
        endings = [
            ([], None, None, "marsbase: cannot start Allegro: no display", 1),
            ([], "dead", None, "marsbase: cannot start Allegro: cannot open display", 1),
            ([], None, "alone", "marsbase: cannot enter the folder of the game's images", 1),
            ([], None, "deep", "marsbase: cannot resolve the launcher's path", 1),
            ([], None, "no game", "marsbase: cannot find the game, ", 1),
            ([], None, "game not executable",
             "marsbase: cannot run the game, ", 1),
            (["--help"], None, None, "Usage: marsbase [--help | --version]", 0),
            (["--version"], None, None, f"marsbase (Mars Base) {os.environ['MARSBASE_VERSION']}",
             0),
            (["--fullscreen"], None, None, "marsbase: unknown argument '--fullscreen'", 2),
        ]
        for arguments, display, fixture, shown, status in endings:
            with tempfile.TemporaryDirectory(prefix="marsbase-launcher-") as work, \
                    DeadDisplay() as dead:
                launcher, folder = self.launcher_in(fixture, work)
                env = shell_env(os.environ)
                env.pop("DISPLAY", None)
                if display == "dead":
                    env["DISPLAY"] = dead.display
                command = [launcher, *arguments]
                starts = [("the terminal's own program",
                           lambda: Terminal(command, env, folder=folder)),
                          ("through the terminal's sh -c",
                           lambda: Terminal(["sh", "-c", " ".join(map(shlex.quote, command))],
                                            env, folder=folder))]
                for name, start in starts:
                    with self.subTest(shown, start=name), start() as terminal:
                        self.assert_held_until_enter(terminal, status, [shown])

    def test_the_end_of_input_ends_a_held_terminal(self):
        # Ctrl-D at the prompt, or the terminal closed: no Enter will come.
        env = shell_env(os.environ)
        env.pop("DISPLAY", None)
        for name, keys in [("Ctrl-D", b"\x04"), ("the terminal closed", None)]:
            with self.subTest(name), Terminal([self.path(GAME_PACKAGE, LAUNCHER)],
                                              env) as terminal:
                self.assertIn(HELD_PROMPT, terminal.read_until(HELD_PROMPT))
                if keys:
                    terminal.type(keys)
                    self.assertEqual(terminal.wait(), 1, terminal.text())
                else:
                    terminal.hang_up()
                    terminal.wait()  # ended, by the hang-up's signal

    def test_started_from_a_shell_or_without_a_terminal_the_launcher_holds_nothing(self):
        # A user's interactive shell, whose prompt comes back; or a terminal
        # that is not the launcher's controlling one, or no terminal on its
        # standard input: nothing to hold, or no Enter to wait for. The game,
        # without DISPLAY, ends at once.
        launcher = self.path(GAME_PACKAGE, LAUNCHER)
        back = "back in the shell:"
        typed = f'{shlex.quote(launcher)}; echo "{back} $?"; exit\n'.encode()
        env = shell_env(os.environ)
        env.pop("DISPLAY", None)
        cases = [
            ("an interactive sh", lambda: Terminal(["sh", "-i"], env), typed),
            ("an interactive bash",
             lambda: Terminal(["bash", "--norc", "--noprofile", "-i"], env), typed),
            ("no controlling terminal", lambda: Terminal([launcher], env, controlling=False),
             b""),
            ("standard input closed", lambda: Terminal([launcher], env, stdin=-1), b""),
            ("standard input at its end",
             lambda: Terminal([launcher], env, stdin=subprocess.DEVNULL), b""),
        ]
        for name, start, keys in cases:
            with self.subTest(name), start() as terminal:
                terminal.type(keys)
                self.assertEqual(terminal.wait(), 0 if keys else 1, terminal.text())
                shown = terminal.read_until(HELD_PROMPT)
                self.assertIn("marsbase: cannot start Allegro: no display", shown)
                if keys:
                    self.assertIn(f"{back} 1", shown)
                self.assertNotIn(HELD_PROMPT, shown)

    def test_help_and_version_that_cannot_be_written_fail_with_one_line(self):
        launcher = self.path(GAME_PACKAGE, LAUNCHER)
        # standard output, and the reason given
        outputs = [("/dev/full", "No space left on device"),
                   ("closed", "Bad file descriptor"),
                   ("a pipe nobody reads", "Broken pipe")]
        for option in ("--help", "--version"):
            for output, reason in outputs:
                with self.subTest(option, stdout=output):
                    read_end, write_end = os.pipe()
                    os.close(read_end)
                    stdout = {"/dev/full": open("/dev/full", "w"), "closed": subprocess.DEVNULL,
                              "a pipe nobody reads": write_end}[output]
                    try:
                        done = subprocess.run(
                            [launcher, option], stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.PIPE, text=True, timeout=TOOL_TIMEOUT,
                            preexec_fn=(lambda: os.close(1)) if output == "closed" else None)
                    finally:
                        os.close(write_end)
                        if output == "/dev/full":
                            stdout.close()
                    self.assertEqual((done.returncode, done.stderr),
                                     (1, f"marsbase: standard output: cannot write: {reason}\n"))
            with self.subTest(option, stdout="closed", stderr="closed"):
                done = subprocess.run([launcher, option], stdin=subprocess.DEVNULL,
                                      timeout=TOOL_TIMEOUT,
                                      preexec_fn=lambda: (os.close(1), os.close(2)))
                self.assertEqual(done.returncode, 1)

    def test_the_launcher_starts_the_game_from_a_working_folder_it_cannot_read(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        for name in ("removed", "unreadable"):
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                folder = os.path.join(work, "here")
                os.mkdir(folder, 0o000)

                def enter():
                    os.chdir(folder)
                    if name == "removed":
                        os.rmdir(folder)
                # The game's own complaint: the launcher found it and its images.
                # (sh itself warns first that its working folder is gone.)
                done = run([self.path(GAME_PACKAGE, LAUNCHER)], env=env,
                           stdin=subprocess.DEVNULL, preexec_fn=enter)
                self.assertEqual((done.returncode, done.stdout), (1, ""))
                self.assertEqual(done.stderr.splitlines()[-1:],
                                 ["marsbase: cannot start Allegro: no display "
                                  "(DISPLAY is not set)"], done.stderr)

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
            # The terminal bears the game's name, not its command's first word ("env").
            self.wait_for_title(desktop, "XTerm", TERMINAL_TITLE)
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
    def wait_for_title(desktop, wm_class, title, timeout=TERMINAL_LIMIT):
        """Waits until the managed window of `wm_class` bears `title`."""
        end = time.monotonic() + timeout
        while True:
            titles = [c.title for c in desktop.clients() if c.wm_class == wm_class]
            if titles == [title]:
                return
            if time.monotonic() > end:
                raise HarnessError(f"{wm_class} windows titled {titles}, not {title!r}")
            time.sleep(0.1)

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
