#!/usr/bin/env python3
"""Lists the Python tests for CTest: run by CMake when it configures
(tests/CMakeLists.txt), which registers one CTest test per line.

    ctest_cases.py

Every *_test.py below tests/ is collected by pytest, and each says in itself
how CTest runs it, with the marker ctest, on the module (pytestmark), a class
or a test:

    pytestmark = pytest.mark.ctest("e2e.game_test", label="e2e", timeout=120,
                                   processors=2, needs="display")

    name        the CTest test's name, or the first part of it (below)
    each        "case" (the default): one CTest test per test, named
                NAME.Class.test (NAME.test when the marker is on a class);
                "class": one per class, NAME.Class (NAME on a class);
                "file": the whole file, or the whole class, as one, NAME
    label       a label or a tuple of them
    timeout, processors, lock, run_serial   CTest's TIMEOUT, PROCESSORS,
                RESOURCE_LOCK and RUN_SERIAL
    needs       what the tree must have, else the tests are not registered:
                "display" (an X server, the game and the X tools), "package"
                (the Debian packages), "sanitizers" (the sanitized game),
                "build" (cmake to build the project from scratch); one or a tuple

A marker nearer the test wins, key by key. A file without one (written for
the CMake lists of old) is registered as a game end-to-end file was:
DEFAULT, e2e.MODULE.Class.test, with a note that it should say so itself.
Prints, for each CTest test,
"test NAME|NODE ID|LABELS|TIMEOUT|PROCESSORS|LOCK|RUN_SERIAL|NEEDS" (lists
with commas, an empty field for what is not set), "note TEXT" for what CMake
should say, then "file PATH" for each Python file below tests/, which CMake
watches. Fails, naming the file, when a file does not import, a *_test.py
holds no test, a test class or test method is defined twice (the first would
never run), a class has tests that nothing runs, two tests get one name, or a
.py file is neither a test file nor imported by one."""

import ast
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
KEYS = {"name", "each", "label", "timeout", "processors", "lock", "run_serial", "needs"}
EACH = ("case", "class", "file")
NEEDS = {"display", "package", "sanitizers", "build"}
DEFAULT = dict(label="e2e", timeout=120, processors=2, needs="display")


def redefinitions(path):
    """Test classes and test methods defined twice in the file, as messages."""
    with open(path) as f:
        tree = ast.parse(f.read(), path)
    found = []

    def check(body, label, keep):
        seen = {}
        for node in body:
            if isinstance(node, (ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)) and \
                    keep(node.name):
                if node.name in seen:
                    found.append(f"{path}:{node.lineno}: {label(node.name)} is defined again "
                                 f"(first on line {seen[node.name]}): the first never runs")
                seen.setdefault(node.name, node.lineno)

    check(tree.body, lambda name: f"{name} (a class or function)", lambda name: True)
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            check(node.body, lambda name, cls=node.name: f"{cls}.{name}",
                  lambda name: name.startswith("test"))
    return found


def as_tuple(value):
    if value is None:
        return ()
    return (value,) if isinstance(value, (str, int)) else tuple(value)


class Collector:
    def __init__(self):
        self.lines, self.problems, self.files, self.notes = [], [], set(), set()

    def pytest_collectreport(self, report):
        if report.failed:
            self.problems.append(str(report.longrepr))

    def unrun(self, items):
        """A class of a test file with test methods that no collected test runs:
        not a unittest.TestCase, nor a base of one that runs."""
        running = {base for item in items if item.cls for base in item.cls.__mro__}
        for module in {item.module for item in items}:
            for name, value in vars(module).items():
                if isinstance(value, type) and value.__module__ == module.__name__ and \
                        value not in running and \
                        any(attr.startswith("test") and callable(getattr(value, attr))
                            for attr in vars(value)):
                    self.problems.append(f"{module.__file__}: class {name} has tests that "
                                         "nothing runs (not a unittest.TestCase)")

    def entry(self, item):
        """The item's CTest test: (name, node id, settings), or None after a problem."""
        settings, named = {}, None
        # Nearest first: the test's own markers, its class's, its module's.
        for node in item.listchain()[::-1]:
            for mark in node.own_markers:
                if mark.name != "ctest":
                    continue
                given = dict(mark.kwargs)
                if mark.args:
                    given.setdefault("name", mark.args[0])
                unknown = set(given) - KEYS
                if unknown or len(mark.args) > 1:
                    self.problems.append(f"{item.nodeid}: ctest marker with "
                                         f"{sorted(unknown) or mark.args}")
                for key, value in given.items():
                    settings.setdefault(key, value)
                if named is None and "name" in given:
                    named = node
        if named is None:
            named = item.getparent(pytest.Module)
            settings.update(DEFAULT, name=f"e2e.{named.path.stem}", **settings)
            self.notes.add(f"{item.fspath}: no ctest marker, so registered as "
                           f"{settings['name']}.Class.test with {DEFAULT}: say it in the file")
        each = settings.get("each", "case")
        needs = as_tuple(settings.get("needs"))
        if each not in EACH or not set(needs) <= NEEDS or "label" not in settings:
            self.problems.append(f"{item.nodeid}: each={each!r}, needs={needs!r}, "
                                 f"label={settings.get('label')!r}")
            return None
        # The parts below the marked node that the name and the node id go down to.
        chain = item.listchain()
        below = chain[chain.index(named) + 1:]
        parts = below[:{"case": len(below), "class": len(below) - 1, "file": 0}[each]]
        name = ".".join([settings["name"]] + [part.name for part in parts])
        node = (parts[-1] if parts else named).nodeid
        return name, node, settings, needs

    def pytest_collection_finish(self, session):
        self.files = {item.nodeid.split("::")[0] for item in session.items}
        self.unrun(session.items)
        seen = {}
        for item in session.items:
            found = self.entry(item)
            if found is None:
                continue
            name, node, settings, needs = found
            if name in seen:
                if seen[name] != node:
                    self.problems.append(f"{node} and {seen[name]} are both named {name}")
                continue
            seen[name] = node
            fields = [name, node, ",".join(as_tuple(settings["label"])),
                      str(settings.get("timeout", "")), str(settings.get("processors", "")),
                      ",".join(as_tuple(settings.get("lock"))),
                      "TRUE" if settings.get("run_serial") else "", ",".join(needs)]
            self.lines.append("test " + "|".join(fields))


def main():
    os.chdir(HERE)
    test_files = []
    for folder, _, names in os.walk(HERE):
        test_files += [os.path.join(folder, n) for n in sorted(names) if n.endswith("_test.py")]
    problems = [p for path in test_files for p in redefinitions(path)]
    collector = Collector()
    code = pytest.main(["--collect-only", "-o", "addopts=", "-p", "no:cacheprovider", "-p",
                        "no:terminal", "--strict-markers", HERE], plugins=[collector])
    problems += collector.problems
    for path in test_files:
        if os.path.relpath(path, HERE) not in collector.files:
            problems.append(f"{path}: holds no test")
    imported = {os.path.abspath(m.__file__) for m in list(sys.modules.values())
                if getattr(m, "__file__", None)}
    python_files = []
    for folder, subfolders, names in os.walk(HERE):
        subfolders[:] = [s for s in subfolders if s != "__pycache__"]
        python_files += [os.path.join(folder, n) for n in sorted(names) if n.endswith(".py")]
    for path in python_files:
        if path not in imported and path != os.path.abspath(__file__):
            problems.append(f"{path}: neither a test file (*_test.py) nor imported by one")
    if problems or code not in (0, pytest.ExitCode.OK):
        sys.exit("\n".join(problems) or f"pytest could not collect the tests (exit {code})")
    for note in sorted(collector.notes):
        print("note", note)
    print("\n".join(collector.lines))
    for path in python_files:
        print("file", path)


if __name__ == "__main__":
    main()
