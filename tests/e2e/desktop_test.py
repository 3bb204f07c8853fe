"""The game on a desktop as players have one: a 1920x1080 screen under a real
window manager (openbox). Its window must be one of the desktop's windows,
known by the desktop entry's class, with the game's own icon, leaving keyboard
and pointer to the other programs, and closed by the window manager.

CTest sets, besides the harness's variables (tests/CMakeLists.txt):
    MARSBASE_DESKTOP_PROBE  tests/e2e/desktop_probe, which reads the desktop
    MARSBASE_DESKTOP_ENTRY  packaging/marsbase.desktop
    MARSBASE_MAKE_ICON      tools/assets/make_icon, and MARSBASE_ICON_SOURCE the
                            map it draws the game's icons from
"""

import os
import subprocess
import tempfile
import threading
import unittest

import pytest

from harness import png
from harness.display import Desktop, WindowManager, desktop_entry, probe
from harness.game import Game
from harness.panel import ROW_1
from harness.screen import CLOCK_X, CLOCK_Y, clock_text

pytestmark = pytest.mark.ctest("e2e.desktop_test", label="e2e", timeout=120, processors=2,
                               needs="display")

SCREEN_SIZE = (1024, 768)    # the game's screen: the window's client area
WINDOW_TITLE = "Mars Base"
WINDOW_INSTANCE = "marsbase"
XPM_OPAQUE_FROM = 128        # alpha from which make_icon's XPM icon draws a pixel
SIDE_BY_SIDE = 4             # desktops started at once, as ctest -j starts the tests
# Where openbox would read the user's configuration and write its log: each
# desktop's window manager has folders of its own instead.
USER_FOLDERS = WindowManager.FOLDERS

class GameWindow(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def started(self):
        """The game started on the desktop, its clock shown in its window; and the window."""
        game = Game(self.desktop.x, limit=60)
        self.addCleanup(game.close)
        game.start()
        window = self.desktop.wait_for_client(game)
        game.wait_for_screen(lambda shot: self.shows_clock(game, window, shot),
                             what="the clock in the window")
        return game, window

    @staticmethod
    def shows_clock(game, window, shot):
        return any(game.shows_text(window.x + CLOCK_X, window.y + CLOCK_Y, clock_text(hour), shot)
                   for hour in game.hours_possible())

    def test_the_game_is_a_managed_window_whose_client_area_is_its_screen(self):
        game, window = self.started()
        # Managed: listed by the window manager and framed by it, not over it.
        self.assertEqual((window.width, window.height), SCREEN_SIZE)
        self.assertGreater(window.frame_top, 0, "no title bar: the window is not framed")
        self.assertEqual(len(self.desktop.clients()), 1)
        # The screen beside the window is the desktop's, not a full-screen cover.
        self.assertGreaterEqual(window.x - window.frame_left, 0)
        self.assertGreaterEqual(window.y - window.frame_top, 0)
        self.assertLessEqual(window.x + window.width + window.frame_right, 1920)
        self.assertLessEqual(window.y + window.height + window.frame_bottom, 1080)

    def test_other_programs_can_grab_the_keyboard_and_the_pointer(self):
        game, _ = self.started()
        grabbed = probe(self.desktop.x, "grab", check=False)
        self.assertEqual((grabbed.returncode, grabbed.stdout), (0, "keyboard 0 pointer 0\n"),
                         "the game holds a grab")
        self.assertTrue(game.running())

    def test_the_window_has_the_title_the_desktop_entrys_class_and_the_games_icon(self):
        _, window = self.started()
        self.assertEqual(window.title, WINDOW_TITLE)
        self.assertEqual((window.instance, window.wm_class),
                         (WINDOW_INSTANCE, desktop_entry(os.environ["MARSBASE_DESKTOP_ENTRY"])["StartupWMClass"]))
        icon = probe(self.desktop.x, "icon", window.id).stdout.splitlines()
        width, height = map(int, icon[0].split())
        pixels = [tuple(map(int, line.split())) for line in icon[1:]]
        # The icon the desktop's menu shows, drawn at the window icon's size.
        with tempfile.TemporaryDirectory() as folder:
            icon_file = os.path.join(folder, "marsbase.png")
            subprocess.run([os.environ["MARSBASE_MAKE_ICON"], os.environ["MARSBASE_ICON_SOURCE"],
                            str(width), icon_file], check=True, timeout=60)
            png_width, png_height, rows = png.read(icon_file)
        self.assertEqual((width, height), (png_width, png_height))
        expected = [(r, g, b, 255) if a >= XPM_OPAQUE_FROM else None
                    for row in rows for r, g, b, a in row]
        # Where the icon is transparent its colour does not matter.
        shown = [p if p[3] else None for p in pixels]
        differing = sum(a != b for a, b in zip(shown, expected))
        self.assertEqual(differing, 0, f"not the game's icon: {differing} of {len(expected)} "
                                       "pixels differ")

    def test_the_window_managers_close_request_ends_the_run_with_exit_0(self):
        game, window = self.started()
        probe(self.desktop.x, "close", window.id)
        self.assertEqual(game.wait_exit(), 0)
        self.assertEqual(game.stderr(), "")

    def test_the_focused_window_takes_the_keys_and_the_clicks(self):
        game, window = self.started()
        # The pointer is on the desktop's own coordinates; the game's are its window's.
        game.move(window.x + ROW_1[0], window.y + ROW_1[1])
        game.click()
        self.assertIn("Mclick hit! 1", game.wait_for_stdout("Mclick hit! 1"))
        game.key("Escape")
        self.assertEqual(game.wait_exit(), 0)


class SideBySide(unittest.TestCase):
    """Desktops started at once, as the tests run under ctest -j: each has its
    own display and window manager, and each manages its own game's window."""

    def test_desktops_started_at_once_each_manage_their_own_games_window(self):
        start = threading.Barrier(SIDE_BY_SIDE)
        seen, failed = {}, {}

        def run(i):
            desktop = game = None
            try:
                start.wait()
                desktop = Desktop()
                game = Game(desktop.x, limit=60)
                game.start()  # at once, as GameWindow does
                window = desktop.wait_for_client(game)
                seen[i] = (desktop.x.display, window.wm_class, len(desktop.clients()))
            except Exception as error:  # reported below, by desktop
                failed[i] = repr(error)
            finally:
                if game:
                    game.close()
                if desktop:
                    desktop.close()
        threads = [threading.Thread(target=run, args=(i,)) for i in range(SIDE_BY_SIDE)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failed, {})
        self.assertEqual(len({display for display, _, _ in seen.values()}), SIDE_BY_SIDE,
                         f"desktops sharing a display: {seen}")
        class_ = desktop_entry(os.environ["MARSBASE_DESKTOP_ENTRY"])["StartupWMClass"]
        self.assertEqual([(wm_class, count) for _, wm_class, count in seen.values()],
                         [(class_, 1)] * SIDE_BY_SIDE)

    def test_the_window_manager_leaves_the_users_folders_alone(self):
        with tempfile.TemporaryDirectory() as home:
            user = {name: os.path.join(home, name) for name in USER_FOLDERS}
            # A configuration of the user's that would take the frames away.
            os.makedirs(os.path.join(user["XDG_CONFIG_HOME"], "openbox"))
            with open(os.path.join(user["XDG_CONFIG_HOME"], "openbox", "rc.xml"), "w") as f:
                f.write('<openbox_config xmlns="http://openbox.org/3.4/rc">'
                        '<applications><application class="*"><decor>no</decor>'
                        '</application></applications></openbox_config>')
            saved = {name: os.environ.get(name) for name in USER_FOLDERS}
            os.environ.update(user)
            try:
                desktop = Desktop()
            finally:
                for name, value in saved.items():
                    if value is None:
                        os.environ.pop(name)
                    else:
                        os.environ[name] = value
            try:
                game = Game(desktop.x, limit=60)
                self.addCleanup(game.close)
                game.start()
                window = desktop.wait_for_client(game)
                # A title bar above, not the border alone: the user's configuration was not read.
                self.assertGreater(window.frame_top, window.frame_bottom)
            finally:
                desktop.close()
            written = sorted(os.path.relpath(os.path.join(folder, name), home)
                             for folder, _, names in os.walk(home) for name in names)
            self.assertEqual(written, ["XDG_CONFIG_HOME/openbox/rc.xml"])
