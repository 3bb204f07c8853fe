"""The real game against what a user's system may hand it, one class per kind
of fault. A standard stream closed: the display connection must not take its
descriptor, so a click on a panel row still selects the row and the clock goes
on, and console messages that could not be written are reported at the end,
with exit status 1. Too little memory for an image, or none at all while it
starts: one line that says so. Signals: one the game was started with ignored
stays ignored; SIGTERM, SIGINT and SIGHUP end it at once, and it dies of the
signal. The display: empty or missing, named so; the X server killed, one line
of the game's own and exit status 1; the window manager killed, the game goes
on. Close requests: many at once end it once; one under a dialog, once the
dialog is closed."""

import math
import os
import signal
import socket
import stat
import struct
import subprocess
import tempfile
import time
import unittest

import pytest

from harness import panel as p
from harness.display import POLL_INTERVAL, WAIT_LIMIT, WindowManager, XServer
from harness.game import Game, GameCase, first_beat_after
from harness.process import HarnessError

pytestmark = pytest.mark.ctest("e2e.robustness_e2e_test", label="e2e", timeout=120, processors=2,
                               needs="display")

GAME = os.environ.get("MARSBASE_GAME", "marsbase")
NO_WRITE = "marsbase: standard output: cannot write: Bad file descriptor\n"
RESET_STARTS = 20  # starts on a server that resets; one in five failed when the game let it
RESET_SETTLE_S = 0.5  # the server idle before the game starts
X_TCP_PORT = 6000  # display N of a host listens on port 6000 + N


def launcher(folder, before="", after=""):
    """A launcher that starts the game from a shell, with `before` run first and
    `after` (redirections) on the game's command line."""
    path = os.path.join(folder, "marsbase-launcher")
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\n{before}\nexec "{os.path.abspath(GAME)}" {after}\n')
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def start_through(game, path):
    """Starts `game` through the launcher at `path`: the harness starts what
    MARSBASE_GAME names."""
    previous = os.environ["MARSBASE_GAME"]
    os.environ["MARSBASE_GAME"] = path
    try:
        game.start()
    finally:
        os.environ["MARSBASE_GAME"] = previous


def row_selected(game, row):
    """Whether the panel's dark blue bar marks `row`."""
    shot = game.screenshot()
    top = p.PANEL_Y + row * p.ROW_HEIGHT
    return all(shot.pixel(x, top - 1) == p.DARK_BLUE for x in (p.PANEL_X + 150, p.PANEL_X + 250))


class ClosedStreams(unittest.TestCase):
    # the redirection, what the game prints on standard output and error, exit code
    CASES = [
        ("0>&-", "Mclick hit! 2\n", "", 0),
        ("1>&-", "", NO_WRITE, 1),
        ("2>&-", "Mclick hit! 2\n", "", 0),
        ("1>/dev/full", "", "marsbase: standard output: cannot write: No space left on device\n",
         1),
        # A pipe whose reader has ended (`marsbase | head -1` after its line).
        ("3<>{fifo} 1>{fifo} 3<&-", "", "marsbase: standard output: cannot write: Broken pipe\n",
         1),
    ]

    def test_a_click_selects_its_row_and_the_clock_goes_on_whichever_stream_is_closed(self):
        for redirection, out, err, code in self.CASES:
            with self.subTest(redirection):
                launchers = tempfile.TemporaryDirectory()
                self.addCleanup(launchers.cleanup)
                with XServer() as x:
                    game = Game(x, limit=60)
                    self.addCleanup(game.close)
                    fifo = os.path.join(launchers.name, "console")
                    os.mkfifo(fifo)
                    start_through(game, launcher(launchers.name,
                                                 after=redirection.format(fifo=fifo)))
                    game.wait_for_hour(0)
                    p.click_until(game, p.PANEL_X + 100, p.PANEL_Y + p.HABITAT_ROW * p.ROW_HEIGHT
                                  + 5, lambda: row_selected(game, p.HABITAT_ROW),
                                  "the habitat's row selected")
                    watch = game.watch_clock()
                    clicked_at = watch.hour
                    watch.wait_for(clicked_at + 2)  # the loop is not stuck in a write
                    game.key("Escape")
                    self.assertEqual(game.wait_exit(), code, game.stderr())
                    self.assertEqual(game.stdout(), out)
                    self.assertEqual(game.stderr(), err)


def one_colour_rle8(width, height):
    """A valid BMP of `width` x `height` pixels of one colour, 8 bits a pixel
    run-length encoded: a file of some kilobytes per thousand lines for an
    image of a gigabyte once the game has converted it to 32 bits."""
    line = bytearray()
    left = width
    while left > 0:
        run = min(255, left)
        line += bytes([run, 1])
        left -= run
    stream = (bytes(line) + b"\0\0") * (height - 1) + bytes(line) + b"\0\1"
    palette = struct.pack("<II", 0x00000000, 0x00C08040)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(stream), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(stream), 0, 0, 2, 0)
    return header + info + palette + stream


class OutOfMemory(unittest.TestCase):
    SIDE = 16000        # pixels: 256 MB as read, 1 GB converted
    LIMIT_KIB = 400000  # of address space: more than twice what the game takes with its images

    def test_an_image_too_large_for_the_memory_available_is_named_in_one_line(self):
        big = one_colour_rle8(self.SIDE, self.SIDE)
        for name in ("mars.bmp", "lbox1.bmp"):
            with self.subTest(name):
                launchers = tempfile.TemporaryDirectory()
                self.addCleanup(launchers.cleanup)
                with XServer() as x:
                    game = Game(x, images={name: big}, limit=60)
                    self.addCleanup(game.close)
                    start_through(game, launcher(launchers.name,
                                                 before=f"ulimit -v {self.LIMIT_KIB}"))
                    self.assertEqual(game.wait_exit(), 1)
                    self.assertEqual(
                        game.stderr(),
                        f"marsbase: cannot load {name} from {game.folder}: the image, of "
                        f"{self.SIDE}x{self.SIDE} pixels, is too large for the memory available\n")

    def test_memory_exhausted_at_start_up_ends_the_game_with_one_line(self):
        # Every allocation fails while the start-up's new-handler is installed:
        # the handler's own line must need none.
        launchers = tempfile.TemporaryDirectory()
        self.addCleanup(launchers.cleanup)
        with XServer() as x:
            game = Game(x, limit=60)
            self.addCleanup(game.close)
            start_through(game, launcher(
                launchers.name, before=f"export LD_PRELOAD={os.environ['MARSBASE_FAIL_NEW']}"))
            self.assertEqual(game.wait_exit(), 1, game.stderr())
            self.assertEqual(game.stderr(), "marsbase: out of memory while starting\n")


class Signals(GameCase):
    SIGNAL_PHASE = 0.05  # seconds after a beat of the timer at which a signal is sent

    # signal, whether a module's dialog is open when it comes
    END_CASES = [
        (signal.SIGTERM, False),
        (signal.SIGINT, False),
        (signal.SIGHUP, False),
        (signal.SIGTERM, True),
    ]

    # Standard output failed before the signal came, as it does once the
    # terminal that sends SIGHUP is gone: what the redirection does, the
    # signal, the reason the game gives for the lost message.
    FAILED_OUTPUT_CASES = [
        ("1>&-", signal.SIGHUP, "Bad file descriptor"),
        ("1>/dev/full", signal.SIGHUP, "No space left on device"),
        ("1>/dev/full", signal.SIGTERM, "No space left on device"),
    ]

    def test_an_end_signal_after_a_lost_console_message_still_kills_the_game(self):
        # The line for the lost message, and then death by the signal: the
        # shell sees why the game ended, not a status 1 of the stream check.
        for redirection, number, reason in self.FAILED_OUTPUT_CASES:
            with self.subTest(redirection, signal=number.name):
                launchers = tempfile.TemporaryDirectory()
                self.addCleanup(launchers.cleanup)
                game = self.game(limit=60)
                start_through(game, launcher(launchers.name, after=redirection))
                game.wait_for_hour(0)
                # Its "Mclick hit! 2" is written, and fails.
                p.click_until(game, p.PANEL_X + 100, p.PANEL_Y + p.HABITAT_ROW * p.ROW_HEIGHT
                              + 5, lambda: row_selected(game, p.HABITAT_ROW),
                              "the habitat's row selected")
                os.kill(game.pid, number)
                self.assertEqual(game.wait_exit(), -number, game.stderr())
                self.assertEqual(game.stderr(),
                                 f"marsbase: standard output: cannot write: {reason}\n")

    def test_an_end_signal_ends_the_game_blocked_in_a_console_write(self):
        # Standard output a pipe that is full and nobody reads (a pager left
        # waiting, a terminal stopped with Ctrl-S): the click's message blocks
        # the game in its write, and the signal must still end it.
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=number.name):
                launchers = tempfile.TemporaryDirectory()
                self.addCleanup(launchers.cleanup)
                fifo = os.path.join(launchers.name, "console")
                os.mkfifo(fifo)
                reader = os.open(fifo, os.O_RDWR)  # held open, never read
                self.addCleanup(os.close, reader)
                fill_pipe(fifo)
                x = XServer()  # a server each: a game that hangs keeps its window
                self.addCleanup(x.stop)
                game = Game(x, limit=60)
                self.addCleanup(game.close)
                start_through(game, launcher(launchers.name, after=f"1>{fifo}"))
                game.wait_for_hour(0)
                p.click_panel(game, 100, p.HABITAT_ROW * p.ROW_HEIGHT + 5)
                wait_until(lambda: game_running(game) and writing_to(game.pid, 1),
                           "the game blocked in its write of the click's message")
                os.kill(game.pid, number)
                self.assertEqual(game.wait_exit(), -number, game.stderr())
                self.assertEqual(game.stderr(), "marsbase: standard output: cannot write: "
                                 "Interrupted system call\n")

    def test_a_signal_ignored_when_the_game_started_stays_ignored(self):
        # As a script's background job (SIGINT, SIGQUIT) or under a trap.
        for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                launchers = tempfile.TemporaryDirectory()
                self.addCleanup(launchers.cleanup)
                game = self.game(limit=60)
                start_through(game, launcher(launchers.name, before=f"trap '' {number.name[3:]}"))
                game.wait_for_hour(0)  # the launcher has become the game
                os.kill(game.pid, number)
                game.wait_for_next_hour()
                game.wait_for_next_hour()  # the game goes on, the clock with it
                game.key("Escape")
                self.assertEqual(game.wait_exit(), 0, game.stderr())
                self.assertEqual(game.stderr(), "")

    def test_an_end_signal_ends_the_game_at_once_and_it_dies_of_that_signal(self):
        for number, under_dialog in self.END_CASES:
            with self.subTest(signal=number.name, under_dialog=under_dialog):
                game = self.game(limit=60).start()
                game.wait_for_hour(0)
                if under_dialog:
                    p.open_dialog_of_row(game, p.FIRST_PLANT_ROW, "chemical plant")
                    os.kill(game.pid, number)
                    # No hour passes under a dialog: its end is the signal's.
                    self.assertEqual(game.wait_exit(), -number, game.stderr())
                else:
                    watch = game.watch_clock()
                    first = watch.hour + 1
                    watch.wait_for(first + 1)  # two hours seen beginning place the beats
                    grid = watch.grid(range(first, first + 2))
                    # Sent just after a beat of the timer: the game is to end
                    # before the next, as one that waits for an hour's end would not.
                    latest = grid[1]
                    send_at = latest + math.ceil(time.monotonic() - latest) + self.SIGNAL_PHASE
                    time.sleep(max(0.0, send_at - time.monotonic()))
                    sent = time.monotonic()
                    os.kill(game.pid, number)
                    code, alive, _ = game.wait_exit_seen()
                    self.assertEqual(code, -number, game.stderr())
                    next_beat = first_beat_after(grid, sent)[1]
                    self.assertTrue(alive is None or alive < next_beat,
                                    f"the game ran on {(alive or sent) - sent:.2f} s after "
                                    "the signal")
                self.assertEqual(game.stderr(), "")


class Display(GameCase):
    def test_an_empty_or_missing_display_is_named_as_it_is(self):
        for display, said in ((None, "DISPLAY is not set"), ("", "DISPLAY is empty")):
            with self.subTest(display=display):
                env = dict(os.environ)
                env.pop("DISPLAY", None)
                if display is not None:
                    env["DISPLAY"] = display
                game = self.game(env=env).start()
                self.assertEqual(game.wait_exit(), 1)
                self.assertEqual(game.stderr(),
                                 f"marsbase: cannot start Allegro: no display ({said})\n")

    def test_the_game_starts_on_a_server_that_resets_when_its_last_client_leaves(self):
        # The game asks the server whether it answers before Allegro connects:
        # a server with no other client must not reset between the two. The
        # game and its server share one processor, where the gap shows.
        cpus = os.sched_getaffinity(0)
        self.addCleanup(os.sched_setaffinity, 0, cpus)
        os.sched_setaffinity(0, {min(cpus)})
        for attempt in range(RESET_STARTS):
            with self.subTest(attempt=attempt):
                x = XServer(reset=True)
                self.addCleanup(x.stop)
                # Settled, the server meets the first client's leaving at
                # once: the gap shows more often.
                time.sleep(RESET_SETTLE_S)
                game = Game(x, limit=60)
                self.addCleanup(game.close)
                game.start()
                game.wait_for_hour(0)
                game.close()
                x.stop()

    def test_an_end_signal_ends_the_game_while_its_display_never_answers(self):
        # A frozen X server, or a port that takes the connection and says
        # nothing: the game waits for the server's greeting, and Ctrl+C or
        # SIGTERM must still end it, of that signal.
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name), socket.socket() as mute:
                mute.bind(("127.0.0.1", 0))
                mute.listen(1)
                mute.settimeout(WAIT_LIMIT)
                env = dict(os.environ, DISPLAY=f"127.0.0.1:{mute.getsockname()[1] - X_TCP_PORT}")
                game = self.game(env=env, limit=60).start()
                connection, _ = mute.accept()  # the game now waits for its answer
                with connection:
                    os.kill(game.pid, number)
                    self.assertEqual(game.wait_exit(), -number, game.stderr())
                self.assertEqual(game.stderr(), "")

    def test_an_end_signal_ends_the_game_under_a_frozen_x_server(self):
        # The X server stopped (SIGSTOP) under the game holds its window thread
        # and with it the main loop; the signal must still end it.
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name):
                x = XServer()
                self.addCleanup(x.stop)
                game = Game(x, limit=60)
                self.addCleanup(game.close)
                game.start()
                game.wait_for_hour(0)
                x._process.send_signal(signal.SIGSTOP)
                self.addCleanup(x._process.send_signal, signal.SIGCONT)
                os.kill(game.pid, number)
                self.assertEqual(game.wait_exit(), -number, game.stderr())
                x._process.send_signal(signal.SIGCONT)

    def test_the_x_server_killed_under_the_game_ends_it_with_one_line_of_its_own(self):
        for stop in ("terminate", "kill"):
            with self.subTest(stop):
                x = XServer()
                self.addCleanup(x.stop)
                game = Game(x, limit=60)
                self.addCleanup(game.close)
                game.start()
                game.wait_for_hour(0)
                getattr(x._process, stop)()
                self.assertNotEqual(game.wait_exit(), 0)
                self.assertEqual(game.stderr(),
                                 f"marsbase: lost the X server of display {x.display}\n")

    def test_the_window_manager_killed_under_the_game_leaves_it_running(self):
        wm = WindowManager(self.x)
        self.addCleanup(wm.stop)
        game = self.game(limit=60).start()
        managed = wait_until(lambda: game_running(game) and root_windows(self.x, "_NET_CLIENT_LIST"),
                             "the game's window managed")
        wm.kill()
        # Back on the root window where its frame was: put it where the
        # screenshots look for its clock.
        subprocess.run(["xdotool", "windowmove", managed[0], "0", "0"], check=True,
                       env=self.x.env(), timeout=10)
        # The move, and the window's contents there, come when the server and
        # the game get to them.
        game.wait_for_screen(lambda shot: game.hour_shown(game.hours_possible(), shot) is not None,
                             what="the clock at the screen's corner")
        game.wait_for_next_hour()
        game.wait_for_next_hour()  # the clock goes on without the window manager
        game.send_close()
        self.assertEqual(game.wait_exit(), 0, game.stderr())
        self.assertEqual(game.stderr(), "")


class CloseRequests(GameCase):
    TOGETHER = 20  # close requests sent at the same moment

    def test_many_close_requests_at_once_end_the_game_once_with_exit_0(self):
        game = self.game_at_hour_zero()
        senders = [subprocess.Popen([os.environ["MARSBASE_SEND_CLOSE"]], env=self.x.env(),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                   for _ in range(self.TOGETHER)]
        for sender in senders:
            sender.wait(WAIT_LIMIT)
        self.assertEqual(game.wait_exit(), 0, game.stderr())
        self.assertEqual((game.stdout(), game.stderr()), ("", ""))

    def test_a_close_request_under_a_dialog_ends_the_game_once_the_dialog_is_closed(self):
        game = self.game_at_hour_zero()
        p.open_dialog_of_row(game, p.FIRST_PLANT_ROW, "chemical plant")
        game.send_close()
        # The dialog still answers after the request, which the game's window
        # thread saw before this input: the dialog stays until it is closed.
        p.choose_list_item(game, p.REACTION_LIST_ITEM_X, p.REACTION_LIST_TOP, 1, "sabatier",
                           0, "idle")
        self.assertTrue(game.running())
        game.key("Escape")  # closes the dialog; the run then ends after its pending hour
        self.assertEqual(game.wait_exit(), 0, game.stderr())
        self.assertEqual(game.stderr(), "")


def wait_until(seen, what, timeout=WAIT_LIMIT):
    """Polls `seen` until it returns something true; returns that."""
    end = time.monotonic() + timeout
    while True:
        found = seen()
        if found:
            return found
        if time.monotonic() > end:
            raise HarnessError(f"{what} not seen within {timeout} s")
        time.sleep(POLL_INTERVAL)


def game_running(game):
    if not game.running():
        raise HarnessError(f"the game ended (stderr: {game.stderr()!r})")
    return True


def fill_pipe(path):
    """Writes to the FIFO at `path` until it holds all it can."""
    end = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    try:
        for size in (65536, 1):
            try:
                while True:
                    os.write(end, b"x" * size)
            except BlockingIOError:
                pass
    finally:
        os.close(end)


WRITE_SYSCALL = 1  # x86-64's number of write(2)


def writing_to(pid, fd):
    """Whether the main thread of `pid` waits in a write to descriptor `fd`."""
    with open(f"/proc/{pid}/syscall") as f:
        fields = f.read().split()
    return fields[0] == str(WRITE_SYSCALL) and int(fields[1], 16) == fd


def root_windows(xserver, name):
    """The window ids in the root window's property `name`, as xprop prints them."""
    out = subprocess.run(["xprop", "-root", name], capture_output=True, text=True,
                         env=xserver.env(), timeout=10).stdout
    return [word.strip(",") for word in out.split() if word.startswith("0x")]
