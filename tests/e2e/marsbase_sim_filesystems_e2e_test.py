"""marsbase-sim's output files on the filesystems and files a user writes to,
one class per kind: files that cannot be renamed over (a bind mount, chattr +a
and +i), folders that keep every name, inode flags and attributes, files with
other names whatever TMPDIR is, a full device, and the FAT and exFAT of a USB
stick through FUSE. What needs root or a FUSE filesystem skips where it cannot
be had, and says why; the same branches run everywhere in the unit tests,
through their table of faulty system calls. The program is named by the
MARSBASE_SIM environment variable."""

import fcntl
import os
import shutil
import struct
import subprocess

import pytest

from harness.sim import SimCase, run

# Mounts, chattr and FUSE as root: out of make check's quick loop, whose
# simulator tests need no more than a user's rights (FullDevice alone).
pytestmark = pytest.mark.ctest("marsbase_sim_filesystems_e2e", each="class", label="e2e",
                               timeout=300)

FS_IOC_GETFLAGS = 0x80086601
FS_IOC_SETFLAGS = 0x40086602
CHATTR = {"a": 0x20, "i": 0x10, "d": 0x40, "A": 0x80, "S": 0x08}  # FS_*_FL
NOBODY = 65534


def inode_flags(path):
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, FS_IOC_GETFLAGS, b"\0" * 4))[0]
    finally:
        os.close(fd)


def set_inode_flags(path, flags):
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        fcntl.ioctl(fd, FS_IOC_SETFLAGS, struct.pack("i", flags))
    finally:
        os.close(fd)


class Outputs(SimCase):
    """A folder of the user's, and the simulator run in it."""

    def sim(self, *args, **kwargs):
        return run("--hours", 100, "--seed", 1, "--quiet", *args, cwd=self.dir, **kwargs)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def names(self, folder=""):
        return sorted(os.listdir(self.path(folder)))

    def need_root(self):
        if os.geteuid() != 0:
            self.skipTest("only root mounts and unmounts, sets chattr +a and +i, and sets "
                          "trusted attributes")

    def chattr(self, name, letters):
        """Sets inode flags (chattr +LETTERS), taken off again at the end; or skips."""
        self.need_root()
        path = self.path(name)
        try:
            before = inode_flags(path)
            set_inode_flags(path, before | sum(CHATTR[c] for c in letters))
        except OSError as e:
            self.skipTest(f"the filesystem of {self.dir} keeps no inode flags: {e}")
        self.addCleanup(lambda: set_inode_flags(path, inode_flags(path) & ~sum(
            CHATTR[c] for c in letters if c in "ai")))

    def mount(self, *command, target):
        mounted = subprocess.run(command, capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"{' '.join(command)} fails here: {mounted.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", target], check=True)


class UnrenamableFiles(Outputs):
    """A file that no rename may replace is filled in place, or refused before hour 1."""

    def test_a_bind_mounted_target_is_filled_in_place_with_the_others(self):
        self.need_root()
        self.write("led.csv", "the user's table\n")
        self.write("src.txt", "the user's ledger\n")
        self.write("target.csv", "")
        self.mount("mount", "--bind", self.path("src.txt"), self.path("target.csv"),
                   target=self.path("target.csv"))
        result = self.sim("--csv", "led.csv", "--ledger", "target.csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(self.read("led.csv").startswith(b"hour,"))
        self.assertTrue(self.read("target.csv").startswith(b"day,resource,source,"))
        self.assertEqual(self.names(), ["led.csv", "src.txt", "target.csv"])

    def test_a_plan_onto_a_bind_mount_is_written_before_it_is_said_to_be(self):
        self.need_root()
        self.write("src.txt", "the user's plan\n")
        self.write("bplan.txt", "")
        self.mount("mount", "--bind", self.path("src.txt"), self.path("bplan.txt"),
                   target=self.path("bplan.txt"))
        result = run("--plan", "bplan.txt", "--hours", 100, "--seeds", 1, "--max-actions", 0,
                     cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("plan written to 'bplan.txt'", result.stderr)
        self.assertTrue(self.read("src.txt").startswith(b"# A plan of marsbase-sim --plan"))

    # the flag, what the refusal says of the file
    FLAGS = [("a", "append-only (chattr +a)"), ("i", "immutable (chattr +i)")]

    def test_an_append_only_or_immutable_file_is_refused_before_the_first_hour(self):
        for flag, what in self.FLAGS:
            with self.subTest(flag=flag):
                self.write("led.csv", "the user's table\n")
                self.write("kept.csv", "the user's ledger\n")
                self.chattr("kept.csv", flag)
                result = self.sim("--csv", "led.csv", "--ledger", "kept.csv")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, f"marsbase-sim: --ledger 'kept.csv': cannot "
                                 f"write: the file is {what}: it can be neither replaced nor "
                                 "filled\n")
                self.assertEqual(self.read("led.csv"), b"the user's table\n")
                self.assertEqual(self.read("kept.csv"), b"the user's ledger\n")
                set_inode_flags(self.path("kept.csv"),
                                inode_flags(self.path("kept.csv")) & ~CHATTR[flag])


class AppendOnlyFolders(Outputs):
    """A folder that keeps every name made in it gets no hidden name."""

    def test_a_new_file_gets_its_own_name_alone_and_an_old_one_is_filled(self):
        os.mkdir(self.path("ad"))
        self.write("ad/old.csv", "the user's ledger\n")
        self.chattr("ad", "a")
        result = self.sim("--csv", "ad/new.csv", "--ledger", "ad/old.csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.names("ad"), ["new.csv", "old.csv"])
        self.assertTrue(self.read("ad/new.csv").startswith(b"hour,"))
        self.assertTrue(self.read("ad/old.csv").startswith(b"day,resource,source,"))

    def test_a_failed_run_leaves_no_name_behind(self):
        os.mkdir(self.path("ad"))
        self.write("refused.txt", "0 build 2 2 storage\n5 dismantle 0\n")
        self.chattr("ad", "a")
        result = self.sim("--actions", "refused.txt", "--csv", "ad/new.csv")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(self.names("ad"), [])


class Metadata(Outputs):
    """A replaced file keeps its flags and attributes, or is filled in place."""

    def test_a_replaced_file_keeps_its_inode_flags(self):
        self.write("fl.csv", "the user's table\n")
        self.chattr("fl.csv", "dAS")
        result = self.sim("--csv", "fl.csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        flags = inode_flags(self.path("fl.csv"))
        self.assertEqual(flags & 0xC8, 0xC8, f"chattr +d +A +S kept, not {flags:#x}")
        self.assertTrue(self.read("fl.csv").startswith(b"hour,"))

    def test_a_user_who_cannot_list_trusted_attributes_keeps_them(self):
        self.need_root()
        self.write("tr.csv", "the user's table\n")
        try:
            os.setxattr(self.path("tr.csv"), "trusted.origin", b"the admin's")
        except OSError as e:
            self.skipTest(f"the filesystem of {self.dir} keeps no trusted attributes: {e}")
        for name in (self.dir, self.path("tr.csv")):
            os.chown(name, NOBODY, NOBODY)

        def as_nobody():
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)

        result = self.sim("--csv", "tr.csv", preexec_fn=as_nobody)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(self.read("tr.csv").startswith(b"hour,"))
        self.assertEqual(os.getxattr(self.path("tr.csv"), "trusted.origin"), b"the admin's")


class OtherNames(Outputs):
    """A file with other names is spooled on its own disk, whatever TMPDIR is."""

    def small_tmpfs(self):
        self.need_root()
        folder = self.path("small")
        os.mkdir(folder)
        self.mount("mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", folder, target=folder)
        return folder

    def test_a_hard_linked_output_needs_nothing_of_tmpdir(self):
        tmpdirs = [("a folder that is not there", lambda: self.path("none"))]
        if os.geteuid() == 0:
            tmpdirs.append(("a small tmpfs", self.small_tmpfs))
        for name, tmpdir in tmpdirs:
            with self.subTest(name):
                self.write("h.csv", "the user's table\n")
                os.link(self.path("h.csv"), self.path("h2.csv"))
                result = self.sim("--hours", 2000, "--csv", "h.csv",
                                  env=dict(os.environ, TMPDIR=tmpdir()))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(self.read("h2.csv").startswith(b"hour,"))
                self.assertEqual(self.read("h.csv"), self.read("h2.csv"))
                os.remove(self.path("h2.csv"))


@pytest.mark.ctest(label=("e2e", "simulator"))
class FullDevice(Outputs):
    """A device that fills says so for each output, whenever its first write fails."""

    OPTIONS = [["--csv"], ["--ledger"], ["--plot-ledger", "food"], ["--messages"]]
    HOURS = [1000, 5000]  # the last write before the end fails, or an earlier one

    def test_each_output_to_dev_full_says_no_space_left(self):
        for option in self.OPTIONS:
            for hours in self.HOURS:
                with self.subTest(option=option[0], hours=hours):
                    table = [] if option[0] == "--csv" else ["--csv", "/dev/null"]
                    quiet = [] if option[0] == "--messages" else ["--quiet"]
                    result = run("--hours", hours, "--seed", 1, *quiet, *table, *option,
                                 "/dev/full", cwd=self.dir)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(f"marsbase-sim: {option[0]} '/dev/full': cannot write: No "
                                  "space left on device\n", result.stderr)


class UsbSticks(Outputs):
    """FAT and exFAT, as on a USB stick, mounted through FUSE on an image file."""

    def fat(self):
        self.need_root()  # and umount
        for tool in ("mkfs.vfat", "fusefat"):
            if shutil.which(tool) is None:
                self.skipTest(f"no {tool} (Debian packages dosfstools, fusefat)")
        image, folder = self.path("fat.img"), self.path("stick")
        subprocess.run(["truncate", "-s", "16M", image], check=True)
        subprocess.run(["mkfs.vfat", image], check=True, stdout=subprocess.DEVNULL)
        os.mkdir(folder)
        with open(self.path("fusefat.log"), "w") as log:  # it talks on its output
            mounted = subprocess.run(["fusefat", "-o", "rw+", image, folder], stdout=log,
                                     stderr=subprocess.STDOUT)
        if mounted.returncode != 0:
            self.skipTest(f"fusefat cannot mount here: {self.read('fusefat.log')!r}")
        self.addCleanup(subprocess.run, ["umount", folder], check=True)
        return "stick"

    def exfat(self):
        self.need_root()  # a loop device
        for tool in ("mkfs.exfat", "mount.exfat-fuse", "losetup"):
            if shutil.which(tool) is None:
                self.skipTest(f"no {tool} (Debian packages exfatprogs, exfat-fuse)")
        image, folder = self.path("exfat.img"), self.path("stick")
        subprocess.run(["truncate", "-s", "16M", image], check=True)
        subprocess.run(["mkfs.exfat", image], check=True, stdout=subprocess.DEVNULL)
        loop = subprocess.run(["losetup", "-f", "--show", image], capture_output=True, text=True)
        if loop.returncode != 0:
            self.skipTest(f"no loop device here: {loop.stderr.strip()}")
        self.addCleanup(subprocess.run, ["losetup", "-d", loop.stdout.strip()], check=True)
        os.mkdir(folder)
        self.mount("mount.exfat-fuse", loop.stdout.strip(), folder, target=folder)
        return "stick"

    def two_names_that_differ_in_case_are_one_file(self, stick):
        for existing in (False, True):
            with self.subTest(existing=existing):
                if existing:
                    self.write(f"{stick}/out.csv", "the user's\n")
                result = self.sim("--csv", f"{stick}/Out.csv", "--ledger", f"{stick}/out.csv")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, f"marsbase-sim: --ledger '{stick}/out.csv' "
                                 f"names the same file as --csv '{stick}/Out.csv'\n")
                self.assertEqual(self.names(stick), ["out.csv"] if existing else [])

    def what_a_redirection_writes_the_simulator_writes(self, stick):
        with open(self.path(f"{stick}/shell.csv"), "w") as shell:
            shell.write("a redirection\n")
        for name in ("new.csv", "shell.csv"):
            with self.subTest(name):
                result = self.sim("--csv", f"{stick}/{name}")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(self.read(f"{stick}/{name}").startswith(b"hour,"))
        self.assertEqual(self.names(stick), ["new.csv", "shell.csv"])

    def test_on_fat_two_names_that_differ_in_case_are_one_file_and_refused(self):
        self.two_names_that_differ_in_case_are_one_file(self.fat())

    def test_on_exfat_two_names_that_differ_in_case_are_one_file_and_refused(self):
        self.two_names_that_differ_in_case_are_one_file(self.exfat())

    def test_on_fat_without_chmod_what_a_redirection_writes_the_simulator_writes(self):
        self.what_a_redirection_writes_the_simulator_writes(self.fat())

    def test_on_exfat_what_a_redirection_writes_the_simulator_writes(self):
        self.what_a_redirection_writes_the_simulator_writes(self.exfat())
