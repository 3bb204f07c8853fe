"""Running a program and capturing it, and the programs that CTest names.

HarnessError        a run did not reach the expected state in time (fails the test)
tool(variable)      the program or file the environment variable names; fails
                    when it is not set (the test was not started by CTest)
program(variable, default)
                    the same, or `default` looked up on the PATH; a path made
                    absolute, so that a run may have another working folder
run(command, timeout=RUN_LIMIT, check=False, **kwargs)
                    runs `command` (its words made text) to its end, its output
                    as text; both streams captured unless `stdout` or `stderr`
                    is given; with `check`, fails the test on a non-zero exit,
                    with what the program wrote on its standard error.
                    `kwargs` go to subprocess.run (cwd, env, input...).
"""

import os
import subprocess

RUN_LIMIT = 120  # seconds: the hard limit of one run, far above what any case takes


class HarnessError(AssertionError):
    """A run did not reach the expected state in time (fails the test)."""


def tool(variable):
    path = os.environ.get(variable)
    if not path:
        raise HarnessError(f"{variable} is not set; run the test through CTest")
    return path


def program(variable, default):
    path = os.environ.get(variable, default)
    return os.path.abspath(path) if os.sep in path else path


def run(command, timeout=RUN_LIMIT, check=False, **kwargs):
    if not {"stdout", "stderr", "capture_output"} & kwargs.keys():
        kwargs["capture_output"] = True
    kwargs.setdefault("text", True)
    done = subprocess.run([str(word) for word in command], timeout=timeout, **kwargs)
    if check and done.returncode != 0:
        raise HarnessError(f"{command} failed with {done.returncode}: {done.stderr}")
    return done
