#!/usr/bin/env python3
"""marsbase-sim run as a user runs it against what a user may hand it, one
class per kind of fault: closed and full standard streams, two roles on one
file, the files a failed or interrupted run must leave as it found them, a base
as deep as an action file makes it, and many actions. The program is named by
the MARSBASE_SIM environment variable; a test class may be named on the
command line."""

import glob
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from sim_harness import SIM, SimCase, run

LONG_RUN = 2_000_000_000  # hours: runs until it is stopped
WAIT_SECONDS = 60  # for a run to reach a point that it reaches at once on a quiet machine


def default_signals():
    """The signals as a user's shell leaves them for its commands."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        signal.signal(number, signal.SIG_DFL)


class Folder(SimCase):
    """A folder of the user's (the case's own), with files in it that must survive."""

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def snapshot(self):
        """Every name in the folder with what it is: bytes, a link's target or a folder."""
        seen = {}
        for root, dirs, files in os.walk(self.dir):
            for name in dirs + files:
                full = os.path.join(root, name)
                key = os.path.relpath(full, self.dir)
                if os.path.islink(full):
                    seen[key] = ("link", os.readlink(full))
                elif os.path.isdir(full):
                    seen[key] = ("folder",)
                else:
                    with open(full, "rb") as f:
                        seen[key] = ("file", f.read(), os.stat(full).st_mode & 0o777)
        return seen

    def run_sim(self, *args, **kwargs):
        kwargs.setdefault("preexec_fn", default_signals)
        return run(*args, cwd=self.dir, **kwargs)

    def user_files(self):
        """A table, a ledger, two charts and a plan the user keeps."""
        for name in ("out.csv", "ledger.csv", "ledger.png", "chart.png"):
            self.write(name, f"the user's {name}\n")
        os.chmod(self.path("ledger.csv"), 0o640)
        self.write("plan.txt", "0 react 6 sabatier\n")

    def assert_one_line(self, result):
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)


ALL_OUTPUTS = ["--csv", "out.csv", "--ledger", "ledger.csv", "--plot-ledger", "food",
               "ledger.png", "--plot", "chart.png"]


def closing(*fds):
    """A child set-up that starts the program with descriptors `fds` closed."""
    def set_up():
        default_signals()
        for fd in fds:
            os.close(fd)
    return set_up


class ClosedStreams(Folder):
    """Kind 1: a closed standard descriptor is taken by no file the run opens."""

    # name, descriptors closed, hours, exit code, the last line of standard
    # error (or None: it is closed too)
    CASES = [
        ("standard input", (0,), 10, 0, "marsbase-sim: 10 hours run, seed 1, crew 10 of 10 "
                                        "alive, no deaths"),
        ("standard output, no message", (1,), 10, 0, "marsbase-sim: 10 hours run, seed 1, crew "
                                                     "10 of 10 alive, no deaths"),
        ("standard output, with messages", (1,), 3000, 1,
         "marsbase-sim: standard output: cannot write: Bad file descriptor"),
        ("standard error", (2,), 10, 1, None),
        ("all three", (0, 1, 2), 10, 1, None),
    ]

    def test_the_table_file_holds_the_table_alone_whichever_stream_is_closed(self):
        expected = self.run_sim("--hours", 10, "--seed", 1).stdout
        for name, fds, hours, code, last_line in self.CASES:
            with self.subTest(name):
                err = None if 2 in fds else subprocess.PIPE
                result = self.run_sim("--hours", hours, "--seed", 1, "--csv", "t.csv",
                                      capture_output=False, stdout=subprocess.DEVNULL,
                                      stderr=err, preexec_fn=closing(*fds))
                self.assertEqual(result.returncode, code, result.stderr)
                if last_line is not None:
                    self.assertEqual(result.stderr.splitlines()[-1], last_line)
                if code == 0:
                    self.assertEqual(self.read("t.csv").decode(), expected)
                    os.remove(self.path("t.csv"))
                else:
                    self.assertFalse(os.path.exists(self.path("t.csv")),
                                     "a run that could not write all it had to keeps no file")


class FailedWrites(Folder):
    """Kind 6: a write to a full standard stream fails the run, with one line."""

    # name, arguments
    CASES = [
        ("--help", ["--help"]),
        ("--version", ["--version"]),
        ("the table", ["--hours", 100, "--seed", 1]),
        ("the messages beside a table file", ["--hours", 3000, "--seed", 1, "--csv", "t.csv"]),
    ]

    def test_each_output_to_a_full_disk_exits_1_and_says_so(self):
        for name, args in self.CASES:
            with self.subTest(name):
                with open("/dev/full", "w") as full:
                    result = self.run_sim(*args, capture_output=False, stdout=full,
                                          stderr=subprocess.PIPE)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.splitlines()[-1], "marsbase-sim: standard output: "
                                 "cannot write: No space left on device")
                self.assertFalse(os.path.exists(self.path("t.csv")))

    def test_a_full_standard_error_exits_1_and_keeps_no_file(self):
        with open("/dev/full", "w") as full:
            result = self.run_sim("--hours", 10, "--seed", 1, "--csv", "t.csv",
                                  capture_output=False, stdout=subprocess.DEVNULL, stderr=full)
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(self.path("t.csv")))

    # name, arguments: the final lines on standard error are checked before
    # any file is put in place
    FULL_ERROR_CASES = [
        ("a plan", ["--plan", "plan.txt", "--hours", 3000]),
        ("a run", ["--hours", 50, "--seed", 1, *ALL_OUTPUTS, "--messages", "messages.txt"]),
    ]

    def test_a_full_standard_error_replaces_none_of_the_users_files(self):
        for name, args in self.FULL_ERROR_CASES:
            with self.subTest(name):
                self.user_files()
                self.write("messages.txt", "the user's messages\n")
                before = self.snapshot()
                with open("/dev/full", "w") as full:
                    result = self.run_sim(*args, capture_output=False, stdout=subprocess.DEVNULL,
                                          stderr=full)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(self.snapshot(), before)

    def test_a_search_whose_report_cannot_get_through_is_not_made(self):
        # Hours of search on any machine, were it made; a minute is room to spare.
        self.user_files()
        before = self.snapshot()
        with open("/dev/full", "w") as full:
            result = self.run_sim("--plan", "plan.txt", "--hours", 1000000, "--seeds", "1-1000",
                                  "--max-actions", 100, capture_output=False,
                                  stdout=subprocess.DEVNULL, stderr=full, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.snapshot(), before)

    def small_tmpfs(self):
        """A folder on a tmpfs of 64 KiB of its own, or the test is skipped."""
        if os.geteuid() != 0:
            self.skipTest("only root mounts a tmpfs")
        folder = tempfile.mkdtemp(prefix="marsbase-sim-small-")
        self.addCleanup(os.rmdir, folder)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"no tmpfs can be mounted here: {mounted.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", folder], check=True)
        return folder

    def test_a_later_file_without_room_leaves_the_earlier_ones_as_they_were(self):
        # The ledger has a second name, so it is filled in place at the end;
        # its small disk has no room for it, once the table and the chart
        # before it in the run's order are done.
        small = self.small_tmpfs()
        ledger = os.path.join(small, "ledger.csv")
        with open(ledger, "w") as f:
            f.write("the user's ledger\n")
        os.link(ledger, os.path.join(small, "second-name.csv"))
        self.user_files()
        before = self.snapshot()
        result = self.run_sim("--hours", 2400, "--seed", 1, "--csv", "out.csv", "--plot",
                              "chart.png", "--ledger", ledger)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f"--ledger '{ledger}': cannot write: No space left on device",
                      result.stderr)
        self.assertEqual(self.snapshot(), before)
        self.assertEqual(sorted(os.listdir(small)), ["ledger.csv", "second-name.csv"])
        with open(ledger) as f:
            self.assertEqual(f.read(), "the user's ledger\n")

    # name, the file's option and its name, more arguments: each fills the small
    # disk during the run (the messages of 24 000 hours, a year's table)
    DISK_FILLERS = [
        ("the table", "--csv", "table.csv", []),
        ("the ledger", "--ledger", "ledger.csv", []),
        ("the messages", "--messages", "messages.txt", []),
        ("the messages beside a table", "--messages", "messages.txt", ["--csv", "/dev/null"]),
    ]

    def test_each_file_that_fills_its_disk_says_the_disk_is_full_and_is_kept(self):
        small = self.small_tmpfs()
        for name, option, file_name, more in self.DISK_FILLERS:
            with self.subTest(name):
                path = os.path.join(small, file_name)
                with open(path, "w") as f:
                    f.write("the user's file\n")
                result = self.run_sim("--hours", 24000, "--seed", 1, option, path, *more,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      capture_output=False)
                self.assertEqual(result.returncode, 1, result.stderr[-500:])
                self.assertIn(f"marsbase-sim: {option} '{path}': cannot write: "
                              "No space left on device\n", result.stderr)
                self.assertEqual(os.listdir(small), [file_name])
                with open(path) as f:
                    self.assertEqual(f.read(), "the user's file\n")
                os.remove(path)


class SharedFiles(Folder):
    """Kind 2: two roles that name one file are refused before the first hour."""

    # name, set-up (on the folder), arguments, what the message ends with
    CASES = [
        ("the table and the ledger", None, ["--csv", "out.csv", "--ledger", "out.csv"],
         "--ledger 'out.csv' names the same file as --csv 'out.csv'"),
        ("the table over the action file", None,
         ["--actions", "plan.txt", "--csv", "plan.txt"],
         "--csv 'plan.txt' names the same file as --actions 'plan.txt'"),
        ("a second path to the file", None, ["--csv", "out.csv", "--ledger", "./sub/../out.csv"],
         "names the same file as --csv 'out.csv'"),
        ("a link to the file", lambda f: os.symlink("out.csv", f.path("link")),
         ["--csv", "out.csv", "--plot", "link"], "--plot 'link' names the same file as --csv"),
        ("a second name of the file", lambda f: os.link(f.path("out.csv"), f.path("hard")),
         ["--csv", "out.csv", "--plot-ledger", "food", "hard"], "names the same file as --csv"),
        ("both charts on a new file", None,
         ["--plot", "new.png", "--plot-ledger", "food", "new.png"],
         "--plot 'new.png' names the same file as --plot-ledger 'new.png'"),
    ]

    def test_each_pair_of_roles_on_one_file_exits_2_and_leaves_the_file(self):
        for name, set_up, args, message in self.CASES:
            with self.subTest(name):
                self.user_files()
                os.makedirs(self.path("sub"), exist_ok=True)
                if set_up:
                    set_up(self)
                before = self.snapshot()
                result = self.run_sim("--hours", 10, "--seed", 1, *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertTrue(result.stderr.startswith("marsbase-sim: "), result.stderr)
                self.assert_one_line(result)
                self.assertEqual(result.stdout, "")
                self.assertEqual(self.snapshot(), before)
                for extra in ("link", "hard"):
                    if os.path.lexists(self.path(extra)):
                        os.remove(self.path(extra))

    # the stream sent to the user's file, the role that names it too
    STANDARD_CASES = [
        ("standard output", ["--csv", "out.csv"]),
        ("standard output", ["--messages", "out.csv"]),  # a chart's name ends in .png
        ("standard error", ["--ledger", "out.csv"]),
    ]

    def test_a_file_that_standard_output_or_error_goes_to_is_taken_by_no_role(self):
        for stream, args in self.STANDARD_CASES:
            with self.subTest(stream=stream, args=args):
                self.user_files()
                kept = self.read("out.csv")
                with open(self.path("out.csv"), "a") as log:
                    streams = {"stdout": log, "stderr": subprocess.PIPE}
                    if stream == "standard error":
                        streams = {"stdout": subprocess.PIPE, "stderr": log}
                    result = self.run_sim("--hours", 10, "--seed", 1, *args,
                                          capture_output=False, **streams)
                self.assertEqual(result.returncode, 2)
                written = self.read("out.csv")
                self.assertTrue(written.startswith(kept))
                message = written[len(kept):].decode() if stream == "standard error" \
                    else result.stderr
                self.assertIn(f"names the same file as {stream}\n", message)

    def test_devices_and_one_log_for_both_standard_streams_are_shared_freely(self):
        result = self.run_sim("--hours", 30, "--seed", 1, "--csv", "/dev/null", "--ledger",
                              "/dev/null", "--plot", "/dev/null", "--plot-ledger", "food",
                              "/dev/null")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("log"), "w") as log:
            result = self.run_sim("--hours", 30, "--seed", 1, "--csv", "t.csv",
                                  capture_output=False, stdout=log, stderr=subprocess.STDOUT)
        self.assertEqual(result.returncode, 0)
        self.assertIn("30 hours run, seed 1", self.read("log").decode())
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null is still a device")


class KeptFiles(Folder):
    """Kind 3: a run that fails leaves every file and link as it found them."""

    # name, arguments after the user's files exist, exit code
    CASES = [
        ("a later path refused before the first hour",
         ALL_OUTPUTS[:-2] + ["--plot", "no/dir/c.png"], 2),
        ("a bad line in the action file", ["--actions", "bad.txt"] + ALL_OUTPUTS, 2),
        ("an action the game refuses", ["--actions", "refused.txt"] + ALL_OUTPUTS, 2),
        ("a refused action with a dangling link for a chart",
         ["--actions", "refused.txt", "--plot-ledger", "food", "link.png"], 2),
        ("a chart that cannot be written at the end", ALL_OUTPUTS[:-2] + ["--plot", "/dev/full"],
         1),
    ]

    def test_each_failed_run_leaves_the_users_files_and_links_as_they_were(self):
        self.user_files()
        self.write("bad.txt", "0 react 6 sabatier\n5 bild 2 2 storage\n")
        self.write("refused.txt", "0 build 2 2 storage\n5 dismantle 0\n")
        os.symlink("gone.png", self.path("link.png"))
        before = self.snapshot()
        for name, args, code in self.CASES:
            with self.subTest(name):
                result = self.run_sim("--hours", 50, "--seed", 1, *args)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertEqual(self.snapshot(), before)

    def test_a_successful_run_fills_every_file_through_its_links_and_keeps_the_links(self):
        self.user_files()
        os.symlink("gone.png", self.path("link.png"))
        os.symlink("ledger.csv", self.path("ledger-link.csv"))
        result = self.run_sim("--hours", 50, "--seed", 1, "--csv", "out.csv", "--ledger",
                              "ledger-link.csv", "--plot-ledger", "food", "link.png", "--plot",
                              "chart.png")
        self.assertEqual(result.returncode, 0, result.stderr)
        after = self.snapshot()
        self.assertEqual(after["link.png"], ("link", "gone.png"))
        self.assertEqual(after["ledger-link.csv"], ("link", "ledger.csv"))
        self.assertTrue(after["gone.png"][1].startswith(b"\x89PNG"))
        self.assertTrue(after["chart.png"][1].startswith(b"\x89PNG"))
        self.assertTrue(after["ledger.csv"][1].startswith(b"day,resource,source,"))
        self.assertEqual(after["ledger.csv"][2], 0o640, "the file keeps its permissions")
        self.assertEqual(after["out.csv"][1].count(b"\n"), 52)
        self.assertEqual(sorted(after), ["chart.png", "gone.png", "ledger-link.csv", "ledger.csv",
                                         "ledger.png", "link.png", "out.csv", "plan.txt"])


    def test_a_replaced_file_keeps_its_extended_attributes(self):
        self.user_files()
        try:
            os.setxattr(self.path("out.csv"), "user.origin", b"the user's")
        except OSError as e:
            self.skipTest(f"the folder's filesystem takes no user attributes: {e}")
        result = self.run_sim("--hours", 50, "--seed", 1, "--csv", "out.csv")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(self.read("out.csv").startswith(b"hour,"))
        self.assertEqual(os.listxattr(self.path("out.csv")), ["user.origin"])
        self.assertEqual(os.getxattr(self.path("out.csv"), "user.origin"), b"the user's")

    # each output option, given a folder's path
    FOLDER_OPTIONS = [["--csv"], ["--ledger"], ["--plot-ledger", "food"], ["--plot"],
                      ["--messages"], ["--plan"]]

    def test_a_folder_for_an_output_is_refused_as_a_folder_not_a_file(self):
        os.mkdir(self.path("x"))
        before = self.snapshot()
        for option in self.FOLDER_OPTIONS:
            for folder in ("x/", "x", "new/"):
                with self.subTest(option=option[0], folder=folder):
                    result = self.run_sim("--hours", 10, "--seed", 1, *option, folder)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(result.stderr, f"marsbase-sim: {option[0]} '{folder}': "
                                     "cannot write: a folder, not a file\n")
                    self.assertEqual(self.snapshot(), before)

    def test_relative_outputs_in_a_folder_deeper_than_path_max_are_written(self):
        step = "d" * 200
        depth = (4096 - len(self.dir)) // (len(step) + 1) + 2  # past PATH_MAX
        folder = os.open(self.dir, os.O_RDONLY)
        for _ in range(depth):
            os.mkdir(step, dir_fd=folder)
            deeper = os.open(step, os.O_RDONLY, dir_fd=folder)
            os.close(folder)
            folder = deeper
        self.addCleanup(os.close, folder)
        kept = os.open("ledger.csv", os.O_WRONLY | os.O_CREAT, 0o640, dir_fd=folder)
        os.write(kept, b"the user's ledger\n")
        os.close(kept)

        def into_the_deep_folder():
            default_signals()
            os.chdir(self.dir)
            for _ in range(depth):
                os.chdir(step)

        # PLplot asks getcwd for the working folder's path, which fails here.
        result = self.run_sim("--hours", 600, "--seed", 1, "--csv", "out.csv", "--ledger",
                              "ledger.csv", "--messages", "messages.txt", "--plot", "chart.png",
                              "--plot-ledger", "oxygen", "ledger.png",
                              preexec_fn=into_the_deep_folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(folder)), ["chart.png", "ledger.csv", "ledger.png",
                                                      "messages.txt", "out.csv"])
        for name, start in (("out.csv", b"hour,"), ("ledger.csv", b"day,resource,source,"),
                            ("messages.txt", b"Out of food/water!"), ("chart.png", b"\x89PNG"),
                            ("ledger.png", b"\x89PNG")):
            fd = os.open(name, os.O_RDONLY, dir_fd=folder)
            self.assertTrue(os.read(fd, 100).startswith(start), name)
            os.close(fd)
        self.assertEqual(os.stat("ledger.csv", dir_fd=folder).st_mode & 0o777, 0o640)
        shallow = self.run_sim("--hours", 600, "--seed", 1, "--plot", "chart.png",
                               "--plot-ledger", "oxygen", "ledger.png")
        self.assertEqual(shallow.returncode, 0, shallow.stderr)
        for name in ("chart.png", "ledger.png"):
            fd = os.open(name, os.O_RDONLY, dir_fd=folder)
            self.assertEqual(os.read(fd, 1 << 24), self.read(name), name)
            os.close(fd)
        result = self.run_sim("--hours", 50, "--seed", 1, "--csv", "a.csv", "--ledger",
                              "./a.csv", preexec_fn=into_the_deep_folder)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("--ledger './a.csv' names the same file as --csv 'a.csv'", result.stderr)

    # name, the drivers PLplot finds (from its own folder; None: the folder is
    # not there), PLplot's reason
    PLPLOT_FAILURES = [
        ("a driver folder that is not there", None, "PLplot failed: plInitDispatchTable: Could "
                                                    "not open drivers directory, aborting "
                                                    "operation"),
        ("no driver at all", [], "PLplot failed: No device drivers found - please check the "
                                 "environment variable PLPLOT_DRV_DIR"),
        ("no PNG device", ["mem.driver_info", "mem.so"],
         "PLplot has no pngcairo device (Debian package plplot-driver-cairo)"),
        ("a PNG device whose driver will not load", ["cairo.driver_info"],
         "PLplot failed: Unable to load driver"),
    ]
    CHARTS = [["--plot", "chart.png"], ["--plot-ledger", "food", "ledger.png"]]

    def test_each_chart_plplot_cannot_draw_fails_the_run_in_one_line_and_keeps_the_files(self):
        found = sorted(glob.glob("/usr/lib/*/plplot*/drivers/cairo.driver_info"))
        if not found:
            self.skipTest("PLplot's drivers are not where Debian puts them")
        drivers = os.path.dirname(found[-1])
        self.user_files()
        for name, files, reason in self.PLPLOT_FAILURES:
            folder = os.path.join(self.dir, "drivers", name.replace(" ", "-"))
            if files is not None:
                os.makedirs(folder)
                for file in files:
                    shutil.copy(os.path.join(drivers, file), folder)
            for chart in self.CHARTS:
                with self.subTest(name, chart=chart[0]):
                    args = ["--hours", 50, "--seed", 1, "--csv", "out.csv", *chart]
                    drawn = self.run_sim(*args[:-1], "new.png")
                    self.assertEqual(drawn.returncode, 0, drawn.stderr)
                    before = self.snapshot()
                    result = self.run_sim(*args, env=dict(os.environ, PLPLOT_DRV_DIR=folder))
                    self.assertEqual(result.returncode, 1, result.stderr)
                    # The run's own lines, then the one that names the chart.
                    self.assertEqual(result.stderr, drawn.stderr +
                                     f"marsbase-sim: {chart[0]} '{chart[-1]}': {reason}\n")
                    self.assertEqual(self.snapshot(), before)


class Interrupted(Folder):
    """Kind 3: a run ended by any signal, SIGKILL included, leaves its folder as it was."""

    def start(self, *args, **kwargs):
        return subprocess.Popen([SIM, *map(str, ["--hours", LONG_RUN, "--seed", 1, *args])],
                                cwd=self.dir, preexec_fn=default_signals, **kwargs)

    def wait_for_bytes(self, process):
        """Until the run has written some of its hours into the files it has
        open in the folder, seen through its descriptors: it is then in the
        middle of its run."""
        deadline = time.monotonic() + WAIT_SECONDS
        fds = f"/proc/{process.pid}/fd"
        while time.monotonic() < deadline and process.poll() is None:
            written = 0
            try:
                for fd in os.listdir(fds):
                    if os.readlink(os.path.join(fds, fd)).startswith(self.dir + os.sep):
                        written += os.stat(os.path.join(fds, fd)).st_size
            except OSError:
                pass  # a descriptor closed meanwhile
            if written > 0:
                return
            time.sleep(0.01)
        self.fail(f"the run wrote nothing into its files: {os.listdir(self.dir)}")

    def test_each_ending_signal_leaves_the_folder_as_it_was(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                self.user_files()
                before = self.snapshot()
                process = self.start("--every", 1000000, *ALL_OUTPUTS, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
                self.wait_for_bytes(process)
                process.send_signal(number)
                self.assertEqual(process.wait(timeout=WAIT_SECONDS), -number)
                self.assertEqual(self.snapshot(), before)

    def test_a_kill_in_the_middle_of_the_run_leaves_the_folder_as_it_was(self):
        self.user_files()
        self.write("messages.txt", "the user's messages\n")
        os.chmod(self.path("chart.png"), 0o600)
        before = self.snapshot()
        process = self.start("--every", 1, "--csv", "out.csv", "--ledger", "ledger.csv", "--plot",
                             "chart.png", "--messages", "messages.txt",
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for_bytes(process)
        process.kill()
        self.assertEqual(process.wait(timeout=WAIT_SECONDS), -signal.SIGKILL)
        self.assertEqual(self.snapshot(), before)

    def test_a_kill_in_the_middle_of_a_search_leaves_the_plan_as_it_was(self):
        self.user_files()
        before = self.snapshot()
        process = subprocess.Popen([SIM, "--hours", "300000", "--jobs", "1", "--plan", "plan.txt"],
                                   cwd=self.dir, preexec_fn=default_signals,
                                   stderr=subprocess.PIPE, text=True)
        self.assertIn("searching", process.stderr.readline())
        process.kill()
        process.communicate(timeout=WAIT_SECONDS)
        self.assertEqual(process.returncode, -signal.SIGKILL)
        self.assertEqual(self.snapshot(), before)

    def test_a_reader_that_goes_away_ends_the_run_and_leaves_the_folder_as_it_was(self):
        self.user_files()
        before = self.snapshot()
        process = self.start("--ledger", "ledger.csv", "--plot", "chart.png",
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        process.stdout.readline()  # the table's header, once the run is in its hours
        process.stdout.close()  # like `| head -1`
        self.assertEqual(process.wait(timeout=WAIT_SECONDS), -signal.SIGPIPE)
        self.assertEqual(self.snapshot(), before)


class UnsafeInput(Folder):
    """Kind 7: bad input is shown escaped and cut, in one line that still names
    the option, or the file, line and column."""

    WORD = 1_000_000  # bytes of a word in an action file
    ARGUMENT = 100_000  # bytes of an argument (the system takes at most 128 KiB)
    LONGEST_LINE = 300  # bytes: what a message may take with a cut word in it

    # name, arguments (bytes where they are not UTF-8), what the line says
    CASES = [
        ("a line break in a number", ["--hours", "1\n0"],
         b"marsbase-sim: --hours: not a whole number of hours from 0 to 2147483647: '1\\n0' "),
        ("a terminal's title escape", ["--hours", 1, "--seed", "\x1b]0;owned\x07"],
         b"--seed: not a whole number from 0 to 4294967295: '\\x1b]0;owned\\x07' "),
        ("bytes that are not UTF-8", ["--hours", 1, "--every", b"\xff\xfe"],
         b"--every: not a whole number of hours of at least 1: '\\xff\\xfe' "),
        ("a direction override", ["--hours", 1, "--plot", "c.png", "--plot-resources",
                                  "oxygen,\u202eneg"],
         b"--plot-resources: unknown resource '\\u{202e}neg' "),
        ("an option of 100 000 bytes", ["--hours", 1, "--" + "x" * ARGUMENT],
         b"unknown option '--" + b"x" * 30 + b"..." + b"x" * 29 + b"' (100002 bytes) "),
        ("a word of a megabyte", ["--hours", 1, "--actions", "long.txt"],
         b"marsbase-sim: long.txt:2:3: unknown verb '" + b"b" * 32 + b"..." + b"b" * 29 +
         b"' (1000000 bytes) (build, dismantle or react)\n"),
        ("an escape in a verb", ["--hours", 1, "--actions", "escape.txt"],
         b"marsbase-sim: escape.txt:1:3: unknown verb '\\x1b[2Jbuild'"),
        ("a line break in a table's path", ["--hours", 1, "--csv", "no\ndir/t.csv"],
         b"marsbase-sim: --csv 'no\\ndir/t.csv': cannot write: No such file or directory\n"),
        ("an escape in the action file's path", ["--hours", 1, "--actions", "\x1b[2Jplan.txt"],
         b"marsbase-sim: --actions '\\x1b[2Jplan.txt': cannot read: No such file or directory\n"),
    ]

    def test_each_bad_input_is_named_in_one_line_of_plain_text(self):
        self.write("long.txt", "0 react 6 idle\n0 " + "b" * self.WORD + " 2 2 storage\n")
        self.write("escape.txt", "0 \x1b[2Jbuild 2 2 storage\n")
        for name, args, says in self.CASES:
            with self.subTest(name):
                words = [a if isinstance(a, bytes) else str(a).encode() for a in args]
                result = subprocess.run([SIM.encode(), *words], cwd=self.dir, capture_output=True,
                                        timeout=120, preexec_fn=default_signals)
                self.assertEqual(result.returncode, 2, result.stderr[:300])
                self.assertEqual(result.stdout, b"")
                line = result.stderr
                self.assertEqual(line.count(b"\n"), 1, line[:300])
                self.assertTrue(line.endswith(b"\n"))
                self.assertLess(len(line), self.LONGEST_LINE)
                self.assertFalse([c for c in line[:-1] if c < 0x20 or c == 0x7F], line)
                self.assertIn(says, line)

    def test_a_refused_action_names_a_file_whose_name_holds_a_line_break(self):
        plan = self.write("pl\nan.txt", "3 dismantle 0\n")
        result = self.run_sim("--hours", 10, "--seed", 1, "--actions", plan)
        self.assertEqual(result.returncode, 2)
        self.assertIn(f"marsbase-sim: {self.dir}/pl\\nan.txt:1: hour 3: cannot dismantle: row 0 "
                      "is the root module", result.stderr.splitlines()[0])


def chain_of_builds(count):
    """`count` X-nodes, each built into slot 0 of the one before, under the
    initial base's last row (the storage, row 8)."""
    return "".join(f"0 build {8 + i} 0 x_node\n" for i in range(count))


def memory_limit(mib):
    def set_up():
        default_signals()
        resource.setrlimit(resource.RLIMIT_AS, (mib << 20, mib << 20))
    return set_up


class OutOfMemory(Folder):
    """Kind 4: memory running out ends the run with one line, never an abort."""

    LIMIT_MIB = 64  # of address space; the simulator itself takes some 10

    OUT_OF_MEMORY = "marsbase-sim: out of memory\n"
    # name, the plan, whether a refused build may say it instead
    CASES = [
        ("two million actions to read", "0 react 6 idle\n" * 2_000_000, False),
        # A module that finds no room is a build the game refuses (its slot
        # stays empty); which runs out first, the modules or the row index,
        # is the allocator's business.
        ("300 000 modules to build", chain_of_builds(300_000), True),
    ]

    def test_each_run_out_of_memory_says_so_and_keeps_the_users_files(self):
        self.user_files()
        for name, plan, refused_build in self.CASES:
            with self.subTest(name):
                self.write("big.txt", plan)
                before = self.snapshot()
                result = self.run_sim("--hours", 10, "--seed", 1, "--actions", "big.txt",
                                      *ALL_OUTPUTS, preexec_fn=memory_limit(self.LIMIT_MIB))
                if refused_build and result.returncode == 2:
                    self.assertIn("cannot build: no memory for a new x_node", result.stderr)
                else:
                    self.assertEqual((result.returncode, result.stderr), (1, self.OUT_OF_MEMORY))
                self.assertEqual(self.snapshot(), before)


def small_stack(kib):
    def set_up():
        default_signals()
        resource.setrlimit(resource.RLIMIT_STACK, (kib * 1024, kib * 1024))
    return set_up


class DeepTrees(Folder):
    """Kind 5: a base as deep as an action file makes it, on a small stack."""

    CHAIN = 200_000
    STACK_KIB = 128  # a walk that recursed per module would need megabytes

    # name, the outputs that walk the tree hour by hour or at the end
    CASES = [
        ("the table", []),
        ("the ledger, which walks the tree every hour", ["--ledger", "l.csv"]),
        ("a chart", ["--plot", "c.png"]),
    ]

    def test_a_chain_of_200_000_modules_runs_and_ends_on_a_small_stack(self):
        self.write("chain.txt", chain_of_builds(self.CHAIN))
        for name, outputs in self.CASES:
            with self.subTest(name):
                result = self.run_sim("--hours", 30, "--seed", 1, "--every", 30, "--actions",
                                      "chain.txt", *outputs, preexec_fn=small_stack(self.STACK_KIB))
                self.assertEqual(result.returncode, 0, result.stderr[-300:])
                self.assertIn("marsbase-sim: 30 hours run, seed 1, crew 10 of 10 alive",
                              result.stderr)
                self.assertEqual(result.stdout.splitlines()[-1].split(",")[0], "30")


class ManyActions(Folder):
    """Kind 9: applying actions costs about as much per action whatever their number."""

    SMALL, LARGE = 20_000, 200_000
    # CPU seconds per build among LARGE over per build among SMALL: linear is 1;
    # a row lookup that walks the tree (N x rows) gives 10. CPU time, not wall
    # time: a loaded machine slows both runs alike.
    GROWTH_LIMIT = 4

    def cpu_seconds(self, plan):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        result = self.run_sim("--hours", 1, "--seed", 1, "--actions", plan,
                              capture_output=False, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        self.assertEqual(result.returncode, 0, result.stderr[-300:])
        return (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)

    def test_ten_times_the_builds_cost_about_ten_times_as_much(self):
        self.write("none.txt", "")
        self.write("small.txt", chain_of_builds(self.SMALL))
        self.write("large.txt", chain_of_builds(self.LARGE))
        floor = min(self.cpu_seconds("none.txt") for _ in range(3))
        small = min(self.cpu_seconds("small.txt") for _ in range(3)) - floor
        large = self.cpu_seconds("large.txt") - floor
        per_small, per_large = small / self.SMALL, large / self.LARGE
        # A run too short for the clock's grain is no failure: its builds are cheap.
        self.assertLess(per_large, max(per_small, 1e-6) * self.GROWTH_LIMIT,
                        f"{self.SMALL} builds: {small:.3f} s, {self.LARGE}: {large:.3f} s of CPU")


if __name__ == "__main__":
    unittest.main(verbosity=2)
