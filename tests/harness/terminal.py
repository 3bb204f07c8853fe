"""A program in a terminal, as a terminal or tmux starts it, and a display
that never answers.

Terminal(command, env, controlling=True, stdin=None, folder=None)
                        the program on a fresh pty (see the class); a context
                        manager. `.read_until(text)`, `.text()`, `.type(keys)`,
                        `.alive()`, `.hang_up()`, `.wait()`
on_terminal(command, stdout=True, stderr=True, cwd=None, env=None, timeout=RUN_LIMIT)
                        runs `command` to its end with its standard input,
                        output and error on one pty of TERMINAL_SIZE (a terminal
                        emulator's), output or error each on a pipe of its own
                        when False: (status, what the terminal showed with its
                        line ends as "\n", standard output's pipe or None,
                        standard error's or None)
Tmux(command, env)      the program in a tmux session on a server of its own;
                        the same reading and typing, and `.status()`
shell_env(env)          `env` for a shell that reads no start-up file of the user's
DeadDisplay()           a DISPLAY naming a server that does not answer
"""

import fcntl
import os
import select
import shlex
import shutil
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time

from harness.process import RUN_LIMIT

TERMINAL_LIMIT = 30  # seconds: a program in a terminal, from its start to its end
TERMINAL_SIZE = (24, 80)  # rows and columns of on_terminal's terminal
TOOL_TIMEOUT = 120   # seconds, for one tmux command
X_TCP_PORT = 6000    # display N of a host listens on port 6000 + N


class Terminal:
    """A terminal's program on a fresh pty, started as a terminal starts it: the
    leader of a new session whose controlling terminal the pty is (unless
    `controlling` is false). `stdin` replaces the pty on standard input (None
    for the pty, -1 to close it); `folder` is the path of the working folder,
    entered one component at a time, as a path may be longer than chdir takes."""

    def __init__(self, command, env, controlling=True, stdin=None, folder=None):
        self.master, slave = os.openpty()
        self.shown = b""

        def start():
            if controlling:
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            if stdin == -1:
                os.close(0)
            if folder:
                os.chdir("/")
                for part in folder.strip("/").split("/"):
                    os.chdir(part)
        try:
            self.process = subprocess.Popen(
                command, stdin=slave if stdin is None else (subprocess.DEVNULL if stdin == -1
                                                            else stdin),
                stdout=slave, stderr=slave, env=env, start_new_session=True, preexec_fn=start)
        except BaseException:
            os.close(self.master)
            raise
        finally:
            os.close(slave)

    def read_until(self, text, timeout=None):
        """What the terminal showed until `text` (or the timeout, or the pty's
        last writer gone)."""
        end = time.monotonic() + (timeout or TERMINAL_LIMIT)
        while text.encode() not in self.shown and time.monotonic() < end:
            if not select.select([self.master], [], [], max(0.0, end - time.monotonic()))[0]:
                break
            try:
                chunk = os.read(self.master, 4096)
            except OSError:  # EIO: nothing holds the pty any more
                break
            if not chunk:
                break
            self.shown += chunk
        return self.text()

    def text(self):
        return self.shown.decode(errors="replace")

    def type(self, keys):
        os.write(self.master, keys)

    def alive(self):
        return self.process.poll() is None

    def hang_up(self):
        """Closes the terminal: its program gets SIGHUP."""
        os.close(self.master)
        self.master = None

    def wait(self, timeout=None):
        return self.process.wait(timeout or TERMINAL_LIMIT)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.master is not None:
            os.close(self.master)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def on_terminal(command, stdout=True, stderr=True, cwd=None, env=None, timeout=RUN_LIMIT):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", *TERMINAL_SIZE, 0, 0))
    try:
        process = subprocess.Popen(
            [str(word) for word in command], stdin=slave,
            stdout=slave if stdout else subprocess.PIPE,
            stderr=slave if stderr else subprocess.PIPE, cwd=cwd, env=env,
            start_new_session=True)
    finally:
        os.close(slave)
    piped = {}

    def drain(name, stream):
        with stream:
            piped[name] = stream.read().decode()
    readers = [threading.Thread(target=drain, args=(name, stream))
               for name, stream in (("stdout", process.stdout), ("stderr", process.stderr))
               if stream is not None]
    for reader in readers:
        reader.start()
    shown = b""
    end = time.monotonic() + timeout
    try:
        while time.monotonic() < end:
            if not select.select([master], [], [], max(0.0, end - time.monotonic()))[0]:
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the program and its children have closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        status = process.wait(timeout=timeout)
    finally:
        os.close(master)
        if process.poll() is None:
            process.kill()
            process.wait()
    for reader in readers:
        reader.join(timeout)
    return (status, shown.decode().replace("\r\n", "\n"), piped.get("stdout"),
            piped.get("stderr"))


class Tmux:
    """`command` run by tmux's `new-session`, on a server of its own: tmux runs
    it through its shell's `-c`, here sh's, by way of a script that notes the
    exit status (tmux's own pane_dead_status is not always there)."""

    def __init__(self, command, env):
        self.folder = tempfile.mkdtemp(prefix="marsbase-tmux-")
        self.socket = os.path.join(self.folder, "socket")
        self.status_file = os.path.join(self.folder, "status")
        shell = os.path.join(self.folder, "sh")
        with open(shell, "w") as f:
            f.write(f'#!/bin/sh\n/bin/sh "$@"\necho $? >{shlex.quote(self.status_file)}\n')
        os.chmod(shell, 0o755)
        config = os.path.join(self.folder, "tmux.conf")
        with open(config, "w") as f:
            f.write(f"set -g default-shell {shell}\n")
        # A server of its own even when the tests run inside tmux.
        self.env = {name: value for name, value in env.items() if name != "TMUX"}
        self.tmux("-f", config, "new-session", "-d", "-x", "100", "-y", "40",
                  " ".join(shlex.quote(word) for word in command))

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=check,
                              capture_output=True, text=True, env=self.env,
                              timeout=TOOL_TIMEOUT).stdout

    def text(self):
        return self.tmux("capture-pane", "-p", "-J", check=False)

    def read_until(self, text, timeout=None):
        end = time.monotonic() + (timeout or TERMINAL_LIMIT)
        while text not in self.text() and time.monotonic() < end and self.alive():
            time.sleep(0.1)
        return self.text()

    def type(self, keys):
        for key in keys.decode().split("\n")[:-1]:
            if key:
                self.tmux("send-keys", "-l", key)
            self.tmux("send-keys", "Enter")

    def status(self):
        """The exit status of tmux's command, None while it runs."""
        try:
            with open(self.status_file) as f:
                status = f.read()
        except FileNotFoundError:
            return None
        return int(status) if status.endswith("\n") else None

    def alive(self):
        return self.status() is None

    def wait(self, timeout=None):
        end = time.monotonic() + (timeout or TERMINAL_LIMIT)
        while (status := self.status()) is None:
            if time.monotonic() > end:
                raise subprocess.TimeoutExpired("tmux", timeout or TERMINAL_LIMIT)
            time.sleep(0.1)
        return status

    def close(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def shell_env(env):
    """`env` for a shell that reads no start-up file of the user's."""
    env = dict(env)
    env.pop("ENV", None)
    return env


class DeadDisplay:
    """A DISPLAY that names a server that does not answer: a TCP port held
    (bound, not listening) so that no other test's server can take it."""

    def __enter__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.display = f"127.0.0.1:{self.socket.getsockname()[1] - X_TCP_PORT}"
        return self

    def __exit__(self, *_):
        self.socket.close()
