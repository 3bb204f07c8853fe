#!/usr/bin/env python3
"""Writes tests/data/best_known_plans.txt, the table of best-known plans.

  python3 tools/best_plans/make_table.py BUILD [--old-sim BIN] [--cache DIR] [--jobs N]

For each seed set and horizon below it takes the best plan of best_plans (an
exhaustive search of a family of plans, BUILD/tools/best_plans/best_plans), the
plans that issue 28 gives, and, with --old-sim, what the planner of commit
2b7bf9c printed for the same horizon and seeds (its runs kept in --cache, as
they take minutes). Every plan is replayed with BUILD's marsbase-sim on every
seed; a plan that does not keep all 10 colonists alive through the horizon on
each is left out, and said so in a comment line.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

FULL = [50000, 60000, 74000, 75000, 76000, 87600, 100000, 120000, 140000, 160000, 180000,
        200000, 230000, 262800]
SOME = [50000, 75000, 100000, 140000, 180000, 230000, 262800]
# Seed set: its horizons, and which boundaries (the horizons on each side of
# the first death of a best plan) become rows too: "all", "actions" (where the
# number of actions changes) or none.
SEED_SETS = [
    ("1-8", FULL, "actions"),
    ("9-16", SOME, "actions"),
    ("17-24", SOME, None),
    ("1-3", SOME, None),
    ("1", SOME, "actions"),
]
# What best_plans searches: every plan of the family with at most this many
# actions and added working modules (best_plans.cpp describes the family).
MAX_ACTIONS = 10
MAX_ADDED = 1

STORAGES = ["0 build %d 0 storage" % row for row in range(8, 14)]
# The plans that issue 28 gives for seeds 1-8: three storage modules chained
# from the storage in row 8, then row 6 on H2O electrolysis and row 7 on reverse
# water-gas shift; for 200 000 hours a fourth storage. For 74 000-76 000 hours,
# the plan that the planner of 2b7bf9c finds with --max-actions 3 (run here).
ISSUE_PLANS = [
    (160000, "1-8", STORAGES[:3] + ["0 react 6 h2o_electrolysis",
                                    "0 react 7 reverse_water_gas_shift"]),
    (200000, "1-8", STORAGES[:4] + ["0 react 6 h2o_electrolysis",
                                    "0 react 7 reverse_water_gas_shift"]),
]
ISSUE_OLD_MAX3 = [(74000, "1-8"), (75000, "1-8"), (76000, "1-8")]

SOURCES = ["exhaustive", "issue", "2b7bf9c"]

HEADER = """\
# Best-known plans: for each horizon and set of seeds, plans that keep all 10
# colonists alive through --hours on every seed. The planner must match or
# beat the best row of each horizon and seed set: fewest actions, then fewest
# modules built (tests/planner_best_known_test.cpp).
#
# One row a line, its columns separated by spaces, the plan taking the rest:
#   hours    the horizon (--hours)
#   seeds    the seeds (--seeds)
#   actions  the plan's actions
#   modules  the modules it builds
#   source   exhaustive: the best of a family of plans, every one of which
#                        best_plans tried ({family});
#                        the later actions come at the start of the day in
#                        which the store first refuses production on any seed
#                        (tools/best_plans/best_plans.cpp says more);
#            issue:      a plan that issue 28 gives (for 74 000-76 000 hours, the
#                        one marsbase-sim --plan --max-actions 3 printed at 2b7bf9c);
#            2b7bf9c:    the plan that marsbase-sim --plan printed at commit 2b7bf9c
#   plan     its action-file lines joined with "; " ("-" for none)
# Besides the horizons asked for, the rows hold those on each side of a best
# plan's first death where the best number of actions changes. Every plan
# was replayed with marsbase-sim --actions on every seed: all 10 alive at the
# horizon. A comment line names a plan that was left out, and why.
#
# Regenerate (best_plans: some 3 minutes a seed set on 8 threads; the old
# planner: about an hour in all):
#   make build
#   python3 tools/best_plans/make_table.py build \\
#       --old-sim /path/to/marsbase-sim-2b7bf9c --cache /tmp/best_plans_cache
# One seed set's search alone, e.g.:
#   build/tools/best_plans/best_plans --seeds 1-8 --max-actions {max_actions} \\
#       --max-added {max_added} \\
#       --horizons {horizons}
"""


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def exhaustive_rows(build, seeds, horizons, boundaries, jobs, cache, reuse):
    """The rows of best_plans for one seed set: (hours, seeds, plan lines). Its
    output is kept in `cache`, and with `reuse` taken from there."""
    args = [os.path.join(build, "tools/best_plans/best_plans"), "--seeds", seeds,
            "--max-actions", str(MAX_ACTIONS), "--max-added", str(MAX_ADDED),
            "--jobs", str(jobs), "--horizons", ",".join(map(str, horizons))]
    kept = os.path.join(cache, "best_plans_%s.txt" % seeds)
    if reuse and os.path.exists(kept):
        with open(kept) as log:
            output = log.read()
    else:
        done = run(args)
        if done.returncode != 0:
            sys.exit("best_plans failed: %s\n%s" % (" ".join(args), done.stderr))
        output = done.stdout
        with open(kept, "w") as log:
            log.write(output)
    found = {}
    for line in output.splitlines():
        if line.startswith("#"):
            continue
        hours, seed_text, actions, modules, source, plan = line.split(" ", 5)
        found[int(hours)] = (int(actions), int(modules), plan)
    keep = set(horizons)
    # The tool's rows on each side of a first death are the only ones an hour apart.
    for hour in sorted(h for h in found if h + 1 in found):
        before, after = found[hour], found[hour + 1]
        if boundaries == "all" or (boundaries == "actions" and before[0] != after[0]):
            keep.update([hour, hour + 1])
    return [(h, seeds, found[h][2].split("; ") if found[h][2] != "-" else [])
            for h in sorted(keep) if h in found]


def old_plan(old_sim, cache, hours, seeds, jobs, max_actions=None, cached_only=False):
    """The plan that the old planner writes, and whether it says it keeps all alive;
    None when it is not in the cache and `cached_only`."""
    name = "p%d_%s%s" % (hours, seeds, "" if max_actions is None else "_max%d" % max_actions)
    plan_file = os.path.join(cache, name + ".txt")
    err_file = os.path.join(cache, name + ".err")
    if not os.path.exists(plan_file):
        if cached_only:
            return None
        args = [old_sim, "--hours", str(hours), "--seeds", seeds, "--plan", plan_file,
                "--jobs", str(jobs)]
        if max_actions is not None:
            args += ["--max-actions", str(max_actions)]
        done = run(args)
        if done.returncode != 0:
            sys.exit("the old planner failed: %s\n%s" % (" ".join(args), done.stderr))
        with open(err_file, "w") as out:
            out.write(done.stderr)
    with open(plan_file) as plan:
        text = plan.read()
    keeps = re.search(r"it keeps all 10 colonists alive", text.splitlines()[0]) is not None
    lines = [line.split("#")[0].strip() for line in text.splitlines()]
    return [line for line in lines if line], keeps


def seed_list(seeds):
    found = []
    for item in seeds.split(","):
        first, _, last = item.partition("-")
        found.extend(range(int(first), int(last or first) + 1))
    return found


def keeps_all_alive(sim, hours, seeds, plan):
    """Replays `plan` with marsbase-sim on every seed: all 10 alive at the horizon."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as actions:
        actions.write("".join(line + "\n" for line in plan))
    try:
        for seed in seed_list(seeds):
            done = run([sim, "--hours", str(hours), "--seed", str(seed), "--quiet", "--csv",
                        os.devnull, "--actions", actions.name])
            if done.returncode != 0 or "crew 10 of 10 alive" not in done.stderr:
                return False
        return True
    finally:
        os.unlink(actions.name)


def counts(plan):
    return len(plan), sum(1 for line in plan if line.split()[1] == "build")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--old-sim")
    parser.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "best_plans_cache"))
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--cached-only", action="store_true",
                        help="take only the old planner's runs already in the cache")
    parser.add_argument("--reuse-search", action="store_true",
                        help="take best_plans' output from the cache where it is there")
    parser.add_argument("--out", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "../../tests/data/best_known_plans.txt"))
    options = parser.parse_args()
    os.makedirs(options.cache, exist_ok=True)
    sim = os.path.join(options.build, "marsbase_sim/marsbase-sim")

    rows = []  # (hours, seeds, source, plan lines)
    for seeds, horizons, boundaries in SEED_SETS:
        for hours, seed_text, plan in exhaustive_rows(options.build, seeds, horizons, boundaries,
                                                      options.jobs, options.cache,
                                                      options.reuse_search):
            rows.append((hours, seed_text, "exhaustive", plan))
    for hours, seeds, plan in ISSUE_PLANS:
        rows.append((hours, seeds, "issue", plan))
    notes = []
    if options.old_sim:
        for hours, seeds in ISSUE_OLD_MAX3:
            found = old_plan(options.old_sim, options.cache, hours, seeds, options.jobs, 3,
                             options.cached_only)
            if found and found[1]:
                plan, keeps = found
                rows.append((hours, seeds, "issue", plan))
        for hours, seeds in sorted({(r[0], r[1]) for r in rows}):
            found = old_plan(options.old_sim, options.cache, hours, seeds, options.jobs,
                             cached_only=options.cached_only)
            if found is None:
                continue
            plan, keeps = found
            if keeps:
                rows.append((hours, seeds, "2b7bf9c", plan))
            else:
                notes.append("# %d %s: 2b7bf9c printed no plan that keeps all alive "
                             "(%d actions, %d modules)" % ((hours, seeds) + counts(plan)))

    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        verdicts = list(pool.map(lambda r: keeps_all_alive(sim, r[0], r[1], r[3]), rows))
    kept = []
    for row, alive in zip(rows, verdicts):
        if alive:
            kept.append(row)
        else:
            notes.append("# %d %s %s: the plan does not keep all alive when replayed, left out"
                         % (row[0], row[1], row[2]))
            print("not alive when replayed: %r" % (row,), file=sys.stderr)

    order = {seeds: i for i, (seeds, _, _) in enumerate(SEED_SETS)}
    kept.sort(key=lambda r: (order[r[1]], r[0], SOURCES.index(r[2])))
    family = "at most %d actions, %d added working module%s" % (
        MAX_ACTIONS, MAX_ADDED, "" if MAX_ADDED == 1 else "s")
    with open(options.out, "w") as out:
        out.write(HEADER.format(family=family, max_actions=MAX_ACTIONS, max_added=MAX_ADDED,
                                horizons=",".join(map(str, FULL))))
        for note in notes:
            out.write(note + "\n")
        for hours, seeds, source, plan in kept:
            actions, modules = counts(plan)
            out.write("%d %s %d %d %s %s\n" % (hours, seeds, actions, modules, source,
                                               "; ".join(plan) if plan else "-"))
    print("%d rows written to %s, %d notes" % (len(kept), options.out, len(notes)))


if __name__ == "__main__":
    main()
