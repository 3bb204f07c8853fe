"""The Debian packages are reproducible: the same source, configured and
packaged as a packager does it in two build folders of different path
lengths, some seconds apart, gives the same bytes; every file in them is dated
SOURCE_DATE_EPOCH when it is set, and the commit's date when it is not
(cmake/package_date.cmake, which also reads the changelog's date in a source
tree without git: the PackageDate cases); and packaged again under umask 077,
their folders are still rwxr-xr-x (cmake/package_folders.cmake), and under
any umask the packages are the same bytes, the modes of the .deb's own
members included (cmake/package_members.cmake).

CTest sets (tests/CMakeLists.txt):
    MARSBASE_CMAKE     cmake, and MARSBASE_CPACK cpack
    MARSBASE_SOURCE    the source tree
    MARSBASE_VERSION   the project's version
"""

import calendar
import io
import os
import shutil
import subprocess
import tarfile
import tempfile
import time
import unittest

import pytest

from harness.process import run

BUILD_TIMEOUT = 900  # seconds, for configuring and packaging one tree on a loaded machine
TOOL_TIMEOUT = 120   # seconds, for cpack alone, git and cmake -P
PACKAGES = ("marsbase", "marsbase-sim")
JOBS = 4  # parallel jobs of each build, the processors CTest gives the test
APART = 3  # seconds between the two builds: a date taken from the clock would differ
# The packager's configuration; the benchmarks are not packaged, and are left out
# only to save building them.
CONFIGURE = ["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DBUILD_TESTING=OFF",
             "-DMARSBASE_BUILD_BENCHMARKS=OFF"]
DATE_SCRIPT = os.path.join("cmake", "package_date.cmake")
# The first packages made again with SOURCE_DATE_EPOCH, before any commit of
# the project (a file dated by the clock or by a commit would be later), under
# a umask that lets nobody else read what it makes.
REPACKAGED_EPOCH = calendar.timegm((2020, 2, 29, 12, 0, 0))
REPACKAGED_UMASK = 0o077
# The packages made again with nothing else changed, under umasks that let
# nobody else read, and everybody write, what they make.
OTHER_UMASKS = (0o077, 0o000)


def without_date(env):
    return {k: v for k, v in env.items() if k != "SOURCE_DATE_EPOCH"}


def ar_members(path):
    """The members of the ar archive at `path`: [(name, mtime, uid, gid, mode, data)]."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:8] != b"!<arch>\n":
        raise AssertionError(f"{path}: not an ar archive")
    members, at = [], 8
    while at < len(blob):
        header = blob[at:at + 60]
        size = int(header[48:58])
        members.append((header[0:16].decode().strip().rstrip("/"), int(header[16:28]),
                        header[28:34].strip(), header[34:40].strip(), header[40:48].strip(),
                        blob[at + 60:at + 60 + size]))
        at += 60 + size + size % 2
    return members


def tar_entries(data):
    """Each entry of a compressed tar member: {name: (mtime, mode, owner, type, bytes)}."""
    entries = {}
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        for info in tar:
            content = tar.extractfile(info).read() if info.isfile() else b""
            entries[info.name] = (info.mtime, info.mode, (info.uname, info.uid, info.gname,
                                                          info.gid), info.type, content)
    return entries


def gzip_mtime(data):
    """The time stamp in a gzip stream's header (0: none)."""
    return int.from_bytes(data[4:8], "little")


def differences(deb_a, deb_b):
    """Where two packages differ, member by member and file by file, in words."""
    found = []
    members_a, members_b = ar_members(deb_a), ar_members(deb_b)
    names_a, names_b = [m[0] for m in members_a], [m[0] for m in members_b]
    if names_a != names_b:
        return [f"ar members {names_a} against {names_b}"]
    for a, b in zip(members_a, members_b):
        if a[1:5] != b[1:5]:
            found.append(f"{a[0]}: ar header (mtime, uid, gid, mode) {a[1:5]} against {b[1:5]}")
        if a[5] == b[5]:
            continue
        if ".tar" not in a[0]:
            found.append(f"{a[0]}: other bytes")
            continue
        entries_a, entries_b = tar_entries(a[5]), tar_entries(b[5])
        if list(entries_a) != list(entries_b):
            found.append(f"{a[0]}: files in another order or other files: "
                         f"{sorted(set(entries_a) ^ set(entries_b)) or 'order'}")
        for name in sorted(entries_a.keys() & entries_b.keys()):
            what = ["mtime", "mode", "owner", "type", "content"]
            for field, x, y in zip(what, entries_a[name], entries_b[name]):
                if x != y:
                    found.append(f"{a[0]}: {name}: {field} differs"
                                 + ("" if field == "content" else f" ({x!r} against {y!r})"))
        if not found:
            found.append(f"{a[0]}: the same files, but the archive's bytes differ "
                         "(its compression or its headers)")
    return found


def build_packages(source, tree, env):
    """Configures `tree` from `source` and builds its packages; returns {package: .deb}."""
    configured = run([os.environ["MARSBASE_CMAKE"], "-S", source, "-B", tree, *CONFIGURE],
                     timeout=BUILD_TIMEOUT, env=env)
    if configured.returncode != 0:
        raise AssertionError(
            f"configuring {tree} failed:\n{configured.stdout}\n{configured.stderr}")
    built = run([os.environ["MARSBASE_CMAKE"], "--build", tree, "--target", "package", "-j",
                 str(JOBS)], timeout=BUILD_TIMEOUT, env=env)
    if built.returncode != 0:
        raise AssertionError(f"packaging {tree} failed:\n{built.stdout[-3000:]}\n{built.stderr}")
    return {p: os.path.join(tree, f"{p}_{os.environ['MARSBASE_VERSION']}_amd64.deb")
            for p in PACKAGES}


def repackage(tree, out, umask=REPACKAGED_UMASK, epoch=REPACKAGED_EPOCH):
    """cpack run again on `tree` into `out` under `umask`, with SOURCE_DATE_EPOCH
    `epoch` (None: unset, as the first build); returns {package: .deb}."""
    env = without_date(os.environ)
    if epoch is not None:
        env["SOURCE_DATE_EPOCH"] = str(epoch)
    packed = subprocess.run(
        [os.environ["MARSBASE_CPACK"], "--config", os.path.join(tree, "CPackConfig.cmake"), "-B",
         out], capture_output=True, text=True, timeout=TOOL_TIMEOUT, env=env,
        preexec_fn=lambda: os.umask(umask))
    if packed.returncode != 0:
        raise AssertionError(f"cpack failed:\n{packed.stdout}\n{packed.stderr}")
    return {p: os.path.join(out, f"{p}_{os.environ['MARSBASE_VERSION']}_amd64.deb")
            for p in PACKAGES}


def commit_date(source):
    """The date the packages take without SOURCE_DATE_EPOCH: the last commit's
    in a git checkout, else None."""
    if not os.path.exists(os.path.join(source, ".git")):
        return None
    shown = run(["git", "-C", source, "log", "-1", "--format=%ct"])
    return int(shown.stdout) if shown.returncode == 0 else None


# Two whole builds: a label of their own, out of the quick loop, alone among
# the tests that build the project from scratch.
@pytest.mark.ctest("reproducible.package", each="file", label="reproducible", timeout=1800,
                   processors=JOBS, lock="marsbase_build_from_scratch", needs=("package", "build"))
class ReproduciblePackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="marsbase-repro-")
        try:
            env = without_date(os.environ)
            source = os.environ["MARSBASE_SOURCE"]
            cls.tree_a = os.path.join(cls.work, "a")
            # Another length, and deeper: the paths move every offset in the debug information.
            tree_b = os.path.join(cls.work, "a-build-folder-with-a-longer-name", "build")
            # The packages take the commit's date at packaging time.
            cls.commit = commit_date(source)
            cls.debs_a = build_packages(source, cls.tree_a, env)
            time.sleep(APART)
            cls.debs_b = build_packages(source, tree_b, env)
            cls.commit_moved = commit_date(source) != cls.commit
            cls.repackaged = repackage(cls.tree_a, os.path.join(cls.work, "again"))
            cls.umasked = {
                umask: repackage(cls.tree_a, os.path.join(cls.work, f"umask-{umask:03o}"), umask,
                                 epoch=None) for umask in OTHER_UMASKS}
            cls.commit_moved = commit_date(source) != cls.commit
        except BaseException:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def dates_in(self, deb):
        """Every date in the package: [(where, seconds since 1970)]: the ar
        members', the tar entries' and the gzip headers' of the files inside."""
        dates = []
        for name, mtime, _, _, _, data in ar_members(deb):
            dates.append((name, mtime))
            if ".tar" in name:
                for entry, (entry_mtime, _, _, kind, content) in tar_entries(data).items():
                    dates.append((f"{name}: {entry}", entry_mtime))
                    if kind == tarfile.REGTYPE and content[:2] == b"\x1f\x8b":
                        dates.append((f"{name}: {entry} (gzip header)", gzip_mtime(content)))
        return dates

    def skip_if_the_commit_moved(self):
        if self.commit_moved:
            self.skipTest("a commit came while the packages were built: their dates differ")

    def test_two_build_folders_some_seconds_apart_give_the_same_bytes(self):
        self.skip_if_the_commit_moved()
        for package in PACKAGES:
            with self.subTest(package):
                with open(self.debs_a[package], "rb") as a, open(self.debs_b[package], "rb") as b:
                    same = a.read() == b.read()
                self.assertTrue(same, "\n".join(differences(self.debs_a[package],
                                                            self.debs_b[package])))

    def test_under_any_umask_the_packages_are_the_same_bytes(self):
        self.skip_if_the_commit_moved()
        for umask, debs in self.umasked.items():
            for package in PACKAGES:
                with self.subTest(package, umask=f"{umask:03o}"):
                    with open(self.debs_a[package], "rb") as a, open(debs[package], "rb") as b:
                        same = a.read() == b.read()
                    self.assertTrue(same, "\n".join(differences(self.debs_a[package],
                                                                debs[package])))

    def test_without_source_date_epoch_every_file_is_dated_by_the_commit(self):
        expected = self.commit
        if expected is None:
            self.skipTest("not a git checkout: the PackageDate cases check the changelog's date")
        self.skip_if_the_commit_moved()
        for package in PACKAGES:
            with self.subTest(package):
                wrong = [(where, t) for where, t in self.dates_in(self.debs_a[package])
                         if t not in (expected, 0)]  # 0: a gzip header without a date
                self.assertEqual(wrong, [], f"not the commit's date {expected}")

    def test_with_source_date_epoch_no_file_is_dated_after_it(self):
        for package in PACKAGES:
            with self.subTest(package):
                dates = self.dates_in(self.repackaged[package])
                self.assertGreater(len(dates), len(PACKAGES) * 3)
                self.assertEqual([(where, t) for where, t in dates if t > REPACKAGED_EPOCH], [])
                self.assertIn(REPACKAGED_EPOCH, [t for _, t in dates],
                              "SOURCE_DATE_EPOCH was not used")

    def test_under_any_umask_the_folders_are_rwxr_xr_x_and_the_files_keep_their_modes(self):
        for package in PACKAGES:
            with self.subTest(package):
                first = self.modes_in(self.debs_a[package])
                again = self.modes_in(self.repackaged[package])
                self.assertEqual(again, first)
                self.assertEqual({name: oct(mode) for name, (kind, mode) in again.items()
                                  if kind == tarfile.DIRTYPE and mode != 0o755}, {})

    @staticmethod
    def modes_in(deb):
        """The type and mode of each file in the package's data: {name: (type, mode)}."""
        (data,) = [m[5] for m in ar_members(deb) if m[0].startswith("data.tar")]
        return {name: (kind, mode) for name, (_, mode, _, kind, _) in tar_entries(data).items()}


# A changelog entry, dated in its trailer line.
ENTRY = ("marsbase ({version}) unstable; urgency=medium\n\n  * A change.\n\n"
         " -- Mars Base developers <marsbase@example.org>  {date}\n")


# The dates' script alone is quick.
@pytest.mark.ctest("package.date", each="file", label="e2e", timeout=120, needs="package")
class PackageDate(unittest.TestCase):
    """cmake/package_date.cmake run as cpack runs it, on a source tree of its own."""

    def probe(self, source, git=True, env=None):
        """The SOURCE_DATE_EPOCH the script leaves for the tree `source`."""
        with tempfile.TemporaryDirectory(prefix="marsbase-package-date-") as work:
            probe = os.path.join(work, "probe.cmake")
            with open(probe, "w") as f:
                f.write(f'include("{os.path.join(os.environ["MARSBASE_SOURCE"], DATE_SCRIPT)}")\n'
                        'message(STATUS "date $ENV{SOURCE_DATE_EPOCH}")\n')
            shown = run([os.environ["MARSBASE_CMAKE"], f"-DCPACK_MARSBASE_SOURCE_DIR={source}",
                         f"-DCPACK_MARSBASE_GIT={shutil.which('git') if git else ''}", "-P",
                         probe], env=env if env is not None else without_date(os.environ))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        return int(shown.stdout.split("-- date ", 1)[1].split()[0])

    def date_of(self, changelog, **kwargs):
        """The date for a source tree without git whose changelog is `changelog`."""
        with tempfile.TemporaryDirectory(prefix="marsbase-package-source-") as source:
            os.mkdir(os.path.join(source, "packaging"))
            with open(os.path.join(source, "packaging", "changelog"), "w") as f:
                f.write(changelog)
            return self.probe(source, **kwargs)

    def test_a_tree_without_git_takes_the_newest_changelog_entrys_date(self):
        older = ENTRY.format(version="1.0.0", date="Sun, 1 Jan 2017 00:00:00 +0000")
        cases = [  # the newest entry's date, and the same moment in UTC
            ("Tue, 22 Dec 2026 15:00:00 +0000", (2026, 12, 22, 15, 0, 0)),
            ("Thu, 1 Jan 1970 00:00:00 +0000", (1970, 1, 1, 0, 0, 0)),
            ("Sat, 29 Feb 2020 23:59:59 +0000", (2020, 2, 29, 23, 59, 59)),
            ("Wed, 1 Mar 2000 00:00:01 +0000", (2000, 3, 1, 0, 0, 1)),
            ("Fri, 31 Jan 2025 08:30:00 +0230", (2025, 1, 31, 6, 0, 0)),
            ("Mon, 1 Jan 2024 20:00:00 -0500", (2024, 1, 2, 1, 0, 0)),
        ]
        for date, utc in cases:
            with self.subTest(date):
                newest = ENTRY.format(version="1.0.1", date=date)
                # Without git on the path, or with it: the tree is no checkout either way.
                for git in (False, True):
                    self.assertEqual(self.date_of(newest + "\n" + older, git=git),
                                     calendar.timegm(utc))

    def test_the_projects_own_changelog_has_a_date_it_reads(self):
        with open(os.path.join(os.environ["MARSBASE_SOURCE"], "packaging", "changelog")) as f:
            changelog = f.read()
        self.assertGreater(self.date_of(changelog), calendar.timegm((2026, 1, 1, 0, 0, 0)))

    def test_a_set_source_date_epoch_is_kept(self):
        changelog = ENTRY.format(version="1.0.0", date="Tue, 22 Dec 2026 15:00:00 +0000")
        self.assertEqual(self.date_of(changelog, env=dict(os.environ, SOURCE_DATE_EPOCH="12345")),
                         12345)

    def test_a_git_checkout_takes_its_last_commits_date(self):
        source = os.environ["MARSBASE_SOURCE"]
        expected = commit_date(source)
        if expected is None:
            self.skipTest("not a git checkout")
        self.assertEqual(self.probe(source), expected)
