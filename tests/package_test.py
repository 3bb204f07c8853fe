"""The Debian packages as a player gets them, the game's (marsbase) and the
simulator's (marsbase-sim): built with CPack, checked with lintian, unpacked
into temporary roots with dpkg-deb (harness.package): what they hold and depend
on, their metainfo, manual pages, changelog, copyright and desktop entry, the
simulator run from there; and the same files installed by `cmake --install`
below another prefix. The game's launcher is package_launcher_test.py's.

CTest sets, besides harness.package's (tests/CMakeLists.txt):
    MARSBASE_SOURCE                         the source tree
    MARSBASE_ASSETS                         the game's images
"""

import gzip
import os
import re
import shlex
import subprocess
import xml.etree.ElementTree as ET

import pytest

from harness import png
from harness.display import desktop_entry
from harness.game import IMAGES
from harness.package import (DESKTOP_ENTRY, GAME_PACKAGE, ICON_SIZES, IMAGE_DIR, INSTALLED,
                             LAUNCHER, MAN_PAGES, METAINFO, OTHER_PREFIX, PACKAGE_PREFIX,
                             PROGRAMS, SIM_PACKAGE, SIMULATOR, PackageCase)
from harness.process import run

pytestmark = pytest.mark.ctest("e2e.package", each="file", label="e2e", timeout=300,
                               processors=2, needs="package")

WINDOW_CLASS = "MarsBase"  # the game's WM_CLASS (tests/e2e/desktop_test.py checks the window)
# What each package must depend on (a dependency is a list of alternatives) and
# the packages it must not pull in.
DEPENDS = {GAME_PACKAGE: ([["liballegro4.4"], ["xterm", "x-terminal-emulator"]],
                          r"(lib)?plplot"),
           SIM_PACKAGE: ([["plplot-driver-cairo"]], r"liballegro")}
PLPLOT_LIBRARY = r"libplplot\d+"  # the simulator's, found by dpkg-shlibdeps

MAP_CREDIT = "Courtesy NASA/JPL-Caltech."  # asked for by the map's use policy

# What each manual page must cover: its sections and the words they must hold.
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                "FILES", "EXAMPLES"]
MAN_WORDS = ["DISPLAY", "/usr/share/games/marsbase", *IMAGES]
# The game's page covers the keys and the mouse, each message and the end of a game.
GAME_MAN_SECTIONS = ["KEYS AND MOUSE", "MESSAGES", "THE END OF A GAME"]
GAME_MESSAGES = ["Out of food/water!", "DEAD!", "Not enough nutrients to sustain crop growth!",
                 "Hydroponic crops died from lack of nutrients!", "Mclick scroll!", "Mclick hit!"]
MENU_MARKER = "MARSBASE_HOLD_TERMINAL=1"  # what the desktop entry tells the launcher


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


class Package(PackageCase):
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
        self.assertEqual(png.size(screenshot), (int(image.get("width")), int(image.get("height"))))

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
                self.assertEqual(png.size(icon), (n, n))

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
