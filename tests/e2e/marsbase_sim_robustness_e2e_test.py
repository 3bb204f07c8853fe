"""marsbase-sim run as a user runs it against what a user's streams and files
may do, one class per kind of fault: closed and full standard streams, two
roles on one file, the files a failed run must leave as it found them.
Interrupted runs, unsafe input, too little memory, deep bases and many
actions are marsbase_sim_limits_e2e_test.py's. The program is named by the
MARSBASE_SIM environment variable."""

import glob
import os
import shutil
import stat
import subprocess
import tempfile

import pytest

from harness.sim import ALL_OUTPUTS, Folder, default_signals

pytestmark = pytest.mark.ctest("marsbase_sim_robustness_e2e", each="class",
                               label=("e2e", "simulator"), timeout=300)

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
