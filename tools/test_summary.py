#!/usr/bin/env python3
"""The one summary that ends `make test`: for each build tree, how many tests
passed, failed and were skipped, each failed or skipped test named, with the
reason a skipped one gave; then the time taken since STARTED.

    tools/test_summary.py STARTED TREE...

STARTED is a time in seconds since the epoch (date +%s); each TREE's results
are CTest's JUnit report, TREE/Testing/report.xml (ctest --output-junit). Exits
1 when a test failed or a tree has no report (its build or its run did not
finish), else 0."""

import os
import re
import sys
import time
import xml.etree.ElementTree as ET

REPORT = os.path.join("Testing", "report.xml")
# Where a skipped test says why: GoogleTest's "FILE:LINE: Skipped" and the line
# after it, pytest's short summary (-rs).
GTEST_SKIP = re.compile(r"^(\S+:\d+): Skipped\n(.*)$", re.M)
PYTEST_SKIP = re.compile(r"^SKIPPED \[\d+\] (\S+:\d+): (.*)$", re.M)


def reason(output):
    found = GTEST_SKIP.search(output) or PYTEST_SKIP.search(output)
    if found:
        return f"{found.group(2).strip()} ({found.group(1).lstrip('./')})"
    lines = [line for line in output.splitlines() if line.strip()]
    return lines[-1].strip() if lines else "no reason given"


def duration(seconds):
    minutes, seconds = divmod(round(seconds), 60)
    return f"{minutes} min {seconds} s" if minutes else f"{seconds} s"


def main():
    started, trees = float(sys.argv[1]), sys.argv[2:]
    ok = True
    lines, notes = [], []
    for tree in trees:
        path = os.path.join(tree, REPORT)
        if not os.path.exists(path):
            lines.append(f"  {tree + ':':<12} no results: its build or its run did not finish")
            ok = False
            continue
        passed, failed, skipped = [], [], []
        for case in ET.parse(path).getroot().iter("testcase"):
            name, status = case.get("name"), case.get("status")
            if case.find("failure") is not None or status == "fail":
                failed.append(name)
            elif case.find("skipped") is not None or status in ("notrun", "disabled"):
                skipped.append((name, reason(case.findtext("system-out") or "")))
            else:
                passed.append(name)
        ok = ok and not failed
        lines.append(f"  {tree + ':':<12} {len(passed)} passed, {len(failed)} failed, "
                     f"{len(skipped)} skipped")
        notes += [f"  failed in {tree}: {name}" for name in failed]
        notes += [f"  skipped in {tree}: {name}: {why}" for name, why in skipped]
    print(f"\nmake test: {'passed' if ok else 'FAILED'}, in {duration(time.time() - started)}")
    print("\n".join(lines + notes))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
