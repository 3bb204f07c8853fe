"""The programs in tools/assets/ still make the committed images, byte for byte."""

import os
import subprocess
import tempfile
import unittest

import pytest

pytestmark = pytest.mark.ctest("e2e.assets_test", label="e2e", timeout=120, processors=2,
                               needs="display")


class Assets(unittest.TestCase):
    def test_the_image_programs_reproduce_the_committed_images(self):
        assets = os.environ["MARSBASE_ASSETS"]
        with tempfile.TemporaryDirectory() as out:
            made = {name: os.path.join(out, name) for name in ("mars.bmp", "lbox1.bmp", "lbox2.bmp")}
            subprocess.run([os.environ["MARSBASE_MAKE_MARS_MAP"],
                            os.path.join(assets, "mars-equirectangular-512x256.png"),
                            made["mars.bmp"]], check=True, timeout=60)
            subprocess.run([os.environ["MARSBASE_MAKE_PANEL_IMAGES"], made["lbox1.bmp"],
                            made["lbox2.bmp"]], check=True, timeout=60)
            for name, path in made.items():
                with self.subTest(name):
                    with open(path, "rb") as new, open(os.path.join(assets, name), "rb") as old:
                        self.assertEqual(new.read(), old.read(), f"{name} differs")
