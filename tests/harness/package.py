"""The Debian packages as a player gets them: built by CPack from the build
tree, each unpacked into a root of its own, and the same project installed by
`cmake --install` below another prefix. CTest sets MARSBASE_CPACK,
MARSBASE_CPACK_CONFIG (the build's CPackConfig.cmake), MARSBASE_CMAKE,
MARSBASE_BUILD_DIR and MARSBASE_VERSION.

PackageCase             a unittest.TestCase whose class builds them (see the class)
  .path(package, relative), .read(package, relative)
                        a file below the prefix of an unpacked package
INSTALLED               every file each package installs, below the prefix, and
                        whether it is executable; the layout's paths beside it
"""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness.game import IMAGES
from harness.process import run

CPACK_TIMEOUT = 240  # seconds
TOOL_TIMEOUT = 120   # seconds, for cmake --install
PACKAGE_PREFIX = "usr"
OTHER_PREFIX = "opt/marsbase"  # where PackageCase installs with `cmake --install`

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


class PackageCase(unittest.TestCase):
    """Both packages built with CPack once for the class, each unpacked into a
    root of its own, and the project installed by `cmake --install` below
    OTHER_PREFIX in a DESTDIR (`cls.destdir`); removed when the class ends."""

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
                        timeout=TOOL_TIMEOUT, env=dict(os.environ, DESTDIR=cls.destdir))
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
