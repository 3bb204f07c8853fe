"""The real game under Xvfb in a locale with a decimal comma (de_DE.UTF-8,
compiled for the test by localedef): the game shows the C locale's texts."""

import os
import shutil
import subprocess
import tempfile

import pytest

from harness.game import GameCase

pytestmark = pytest.mark.ctest("e2e.game_locale_test", label="e2e", timeout=120, processors=2,
                               needs="display")

STATUS = (10, 560)  # where the base's position is drawn


class Locale(GameCase):
    def german_locale(self):
        """LOCPATH and LC_ALL for de_DE.UTF-8, made in a folder of the test's own."""
        if shutil.which("localedef") is None:
            self.skipTest("no localedef (Debian package libc-bin)")
        folder = tempfile.mkdtemp(prefix="marsbase-locale-")
        self.addCleanup(shutil.rmtree, folder)
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                               os.path.join(folder, "de_DE.UTF-8")],
                              capture_output=True, text=True, timeout=120)
        if not os.path.isdir(os.path.join(folder, "de_DE.UTF-8")):
            self.skipTest(f"localedef cannot make de_DE.UTF-8 here (Debian package locales): "
                          f"{made.stderr.strip()}")
        env = {"LOCPATH": folder, "LC_ALL": "de_DE.UTF-8"}
        point = subprocess.run(["locale", "-k", "decimal_point"], capture_output=True, text=True,
                               env=dict(os.environ, **env))
        self.assertEqual(point.stdout.strip(), 'decimal_point=","', point.stderr)
        return env

    def test_under_a_decimal_comma_the_screen_shows_a_decimal_point(self):
        game = self.game(env=dict(self.x.env(), **self.german_locale())).start()
        game.wait_for_text(*STATUS, "Lat: 19.33; Lon: -33.25")
        self.assertFalse(game.shows_text(*STATUS, "Lat: 19,33; Lon: -33,25"))
