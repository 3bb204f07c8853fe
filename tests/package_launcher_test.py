"""The game's launcher from the Debian package (harness.package), as players
start it: from any folder, from a terminal, tmux, a shell or a desktop's menu
(under openbox), with bad arguments and closed streams; a terminal started for
the game is held open until Enter when it ends.

CTest sets, besides harness.package's (tests/CMakeLists.txt):
    MARSBASE_SOURCE                         the source tree (docs/screenshot.png)
    MARSBASE_ASSETS, MARSBASE_RENDER_TEXT   for the game harness
    MARSBASE_DESKTOP_PROBE                  for the desktop
"""

import os
import shlex
import shutil
import subprocess
import tempfile
import time

import pytest

from harness import png
from harness.display import Desktop, XServer, desktop_entry
from harness.game import IMAGES, Game
from harness.package import (DESKTOP_ENTRY, GAME, GAME_PACKAGE, LAUNCHER, OTHER_PREFIX,
                             PACKAGE_PREFIX, PackageCase)
from harness.process import HarnessError, run
from harness.terminal import TERMINAL_LIMIT, DeadDisplay, Terminal, Tmux, shell_env

pytestmark = pytest.mark.ctest("e2e.package_launcher", each="file", label="e2e", timeout=300,
                               processors=2, needs=("display", "package"))

TOOL_TIMEOUT = 120   # seconds, for xdotool, gio and the like
WINDOW_CLASS = "MarsBase"  # the game's WM_CLASS (tests/e2e/desktop_test.py checks the window)
TERMINAL_TITLE = "Mars Base"  # the title the launcher gives a terminal of its own
MAP_MIDDLE_X, MAP_MIDDLE_Y = 512, 256  # the 1024x512 map's centre, on the screen
MAP_HEIGHT = 512                       # screen rows the map takes
SCREENSHOT_GRID = 32                   # pixels between the points compared
SCREENSHOT_MATCH = 0.95                # share of them that must agree (the pointer may differ)
# Where the game's screen, its window's client area, lies on docs/screenshot.png.
PUBLISHED_GAME_ORIGIN = (41, 60)

BAD_ARGUMENTS = [["--fullscreen"], ["-v"], ["save.dat"], [""], ["--help", "--version"],
                 ["--version", "extra"], ["two\nlines"], ["\x1b[31mred"], ["x" * 5000]]
HELD_PROMPT = "Mars Base has ended. Press Enter to close this window."
PATH_LIMIT = 4096  # bytes: the longest path the system resolves (PATH_MAX)
HELD = 1  # seconds a held terminal must still be open after the prompt


class Launcher(PackageCase):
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
        _, _, published = png.read(os.path.join(os.environ["MARSBASE_SOURCE"], "docs",
                                                "screenshot.png"))
        left, top = PUBLISHED_GAME_ORIGIN
        points = [(x, y) for y in range(0, MAP_HEIGHT, SCREENSHOT_GRID)
                  for x in range(0, shot.width, SCREENSHOT_GRID)]
        same = sum(shot.pixel(x, y) == published[top + y][left + x][:3]
                   for x, y in points)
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
