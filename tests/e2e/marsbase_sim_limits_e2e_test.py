"""marsbase-sim run as a user runs it against what a user may hand it, one
class per kind of fault: a run interrupted, unsafe input, too little memory, a base as deep as an
action file makes it, and many actions. The program is named by the
MARSBASE_SIM environment variable."""

import os
import resource
import signal
import subprocess
import time

import pytest

from harness.sim import ALL_OUTPUTS, SIM, Folder, default_signals

# The classes are the simulator's robustness groups, as those of
# marsbase_sim_robustness_e2e_test.py.
pytestmark = pytest.mark.ctest("marsbase_sim_robustness_e2e", each="class",
                               label=("e2e", "simulator"), timeout=300)

LONG_RUN = 2_000_000_000  # hours: runs until it is stopped
WAIT_SECONDS = 60  # for a run to reach a point that it reaches at once on a quiet machine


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
