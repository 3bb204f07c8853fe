#!/usr/bin/env python3
"""Lists the unittest cases of a test module for CMake, which registers one
CTest test per case (or per class) when it configures (marsbase_unittest_cases
in tests/CMakeLists.txt).

    list_cases.py FOLDER MODULE cases|classes

prints "case CLASS.METHOD" (or "case CLASS") for each case unittest would run,
in order, then "file PATH" for each file of FOLDER that the module imported,
which CMake watches so that editing one configures again. Fails, naming the
file and line, when the module does not import, holds no case, or defines a
test class or a test method a second time: the second would hide the first,
which would never run."""

import ast
import importlib
import os
import sys
import unittest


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

    check(tree.body, lambda name: f"class {name}", lambda name: True)
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            check(node.body, lambda name, cls=node.name: f"{cls}.{name}",
                  lambda name: name.startswith("test"))
    return found


def cases(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from cases(test)
        else:
            yield test


def main():
    folder, name, level = sys.argv[1], sys.argv[2], sys.argv[3]
    folder = os.path.abspath(folder)
    path = os.path.join(folder, name + ".py")
    problems = redefinitions(path)
    if problems:
        sys.exit("\n".join(problems))
    sys.path.insert(0, folder)
    loader = unittest.TestLoader()
    suite = loader.loadTestsFromModule(importlib.import_module(name))
    if loader.errors:
        sys.exit(f"{path}: " + "\n".join(loader.errors))
    ids = []
    for test in cases(suite):
        # "module.Class.method": a case of a class imported from another module
        # is that module's, and runs there.
        module, cls, method = test.id().split(".", 2)
        if module != name:
            continue
        entry = cls if level == "classes" else f"{cls}.{method}"
        if entry not in ids:
            ids.append(entry)
    if not ids:
        sys.exit(f"{path}: no unittest case")
    for entry in ids:
        print("case", entry)
    for loaded, module in list(sys.modules.items()):
        source = getattr(module, "__file__", None)
        if loaded != "__main__" and source and os.path.dirname(os.path.abspath(source)) == folder:
            print("file", os.path.abspath(source))


if __name__ == "__main__":
    main()
