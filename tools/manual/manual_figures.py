#!/usr/bin/env python3
"""The figures the README and the manual pages give about when things happen
in play, over many games: the base the game starts with run on seeds 1 to 200
(SEEDS) for 25 000 hours each (HOURS) by play_events, and again with the
ten-year plan of ten-years.txt for its ten years (PLAN_HOURS), the hours
turned into a typical value and a range.

    manual_figures.py PLAY_EVENTS                  prints the figures
    manual_figures.py PLAY_EVENTS --check FILE...  checks that each of the
        README.md, marsbase.6.in and marsbase-sim.6.in given says what the
        figures are (exit 1 and what is missing otherwise)

PLAY_EVENTS is the build's tools/manual/play_events.
"""

import math
import os
import re
import subprocess
import sys

SEEDS = (1, 200)
HOURS = 25000  # past the crew's end on every seed
PLAN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ten-years.txt")
PLAN_HOURS = 87600  # ten years
JOBS = min(4, os.cpu_count() or 1)  # play_events processes, each on a share of the seeds
HOURS_PER_DAY = 24
SECONDS_PER_HOUR = 3600  # of play: one simulated hour a second
SHARE_FEW = 0.1  # "one game in ten"


def rank(values, share):
    """The value that `share` of the games reach or come before (nearest rank)."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def day(hour):
    """The game clock's day of an hour: hour 1 to 23 is day 1, as "Day 1, 00:00" starts."""
    return hour // HOURS_PER_DAY + 1


def events(play_events, hours, *actions):
    """play_events' rows for every seed, as {column: number} dicts."""
    seeds = list(range(SEEDS[0], SEEDS[1] + 1))
    share = math.ceil(len(seeds) / JOBS)
    parts = [seeds[k:k + share] for k in range(0, len(seeds), share)]
    runs = [subprocess.Popen([play_events, str(part[0]), str(part[-1]), str(hours), *actions],
                             stdout=subprocess.PIPE, text=True) for part in parts]
    rows = []
    for run in runs:
        out, _ = run.communicate(timeout=600)
        if run.returncode != 0:
            raise SystemExit(f"{play_events} failed ({run.returncode})")
        lines = out.splitlines()
        names = lines[0].split(",")
        rows += [dict(zip(names, map(float, line.split(",")))) for line in lines[1:]]
    return rows


def required(rows, names, hours):
    """Stops when one of the events `names` did not happen within `hours` on a seed."""
    for row in rows:
        missing = [name for name in names if row[name] < 0]
        if missing:
            raise SystemExit(f"seed {row['seed']:.0f}: no {', '.join(missing)} within {hours} "
                             "hours")


def figures(rows, plan_rows):
    """The figures, by name: hours and days of play."""
    required(rows, ["water", "food", "nutrients", "crop_death", "first_death", "last_death",
                    "store_full"], HOURS)
    required(plan_rows, ["store_full"], PLAN_HOURS)
    rows = [{k: int(v) for k, v in row.items()} for row in rows]
    plan_full = [day(int(r["store_full"])) for r in plan_rows]
    # At the last day's rate, as the simulator's forecast says it.
    plan_oxygen = [r["oxygen_left"] / r["oxygen_last_day"] * HOURS_PER_DAY for r in plan_rows]
    water = [r["water"] for r in rows]
    food = [day(r["food"]) for r in rows]
    nutrients = [day(r["nutrients"]) for r in rows]
    crop = [r["crop_death"] - r["nutrients"] for r in rows]
    first_death = [r["first_death"] for r in rows]
    last_death = [r["last_death"] for r in rows]
    crew_gone = [r["last_death"] - r["first_death"] for r in rows]
    store_full = [r["store_full"] for r in rows]
    return {
        "seeds": len(rows),
        "water_hour_first": min(water), "water_hour_last": max(water),
        "water_day_first": day(min(water)), "water_day_last": day(max(water)),
        "food_day": rank(food, 0.5), "food_day_few": rank(food, SHARE_FEW),
        "food_day_earliest": min(food),
        "nutrients_day": rank(nutrients, 0.5), "nutrients_day_few": rank(nutrients, SHARE_FEW),
        "nutrients_day_earliest": min(nutrients),
        "crop_hours": rank(crop, 0.5), "crop_hours_few": rank(crop, SHARE_FEW),
        "crop_hours_longest": max(crop),
        "death_hour_early": rank(first_death, SHARE_FEW),
        "death_hour_late": rank(last_death, 1 - SHARE_FEW),
        "death_hour_first": min(first_death), "death_hour_last": max(last_death),  # printed only
        "death_day_early": day(rank(first_death, SHARE_FEW)),
        "death_day_late": day(rank(last_death, 1 - SHARE_FEW)),
        "death_play_hours": round(rank(first_death, 0.5) / SECONDS_PER_HOUR),
        "crew_gone_hours": max(crew_gone),  # from the hour of the first death to the last's
        "store_full_hour_early": rank(store_full, SHARE_FEW),
        "store_full_hour_late": rank(store_full, 1 - SHARE_FEW),
        "plan_hours": PLAN_HOURS,
        "plan_deaths": sum(r["first_death"] >= 0 for r in plan_rows),
        "plan_full_day": rank(plan_full, 0.5), "plan_full_day_first": min(plan_full),
        "plan_full_day_last": max(plan_full),
        # Rounded down to hundreds: "at least".
        "plan_oxygen_hours_least": int(min(plan_oxygen)) // 100 * 100,
    }


def number(n):
    """An hour as the texts write it: its digits alone (24100), as the simulator
    writes it; "24 100" would read as two numbers."""
    return str(n)


def plain(text):
    """A README's or a manual page's text as words: roff's escapes and requests
    and Markdown's marks dropped, every run of white space one space."""
    text = re.sub(r"(?m)^\.\\\".*$", " ", text)                 # roff comments
    text = re.sub(r"(?m)^\.[A-Za-z]+ ?", " ", text)              # requests (.B, .PP...)
    text = text.replace("\\~", " ").replace("\\-", "-").replace("\\(mu", "x")
    text = text.replace("\\&", "").replace("\\%", "").replace("\\(lq", '"').replace("\\(rq", '"')
    text = re.sub(r"\\f[BIRP]", "", text)
    text = text.replace("`", "").replace("**", "")
    return re.sub(r"\s+", " ", text)


# What each text must say, its figures filled in from figures(): phrases of its
# plain() words. The README gives every figure, marsbase(6) those of the
# messages, marsbase-sim(6) the crew's end (in its example) and the plan's.
def phrases(f):
    n = {key: number(value) for key, value in f.items()}
    # The README names this script; the manual pages name only what is installed.
    source = f"over {n['seeds']} seeds; tools/manual/manual_figures.py computes them"
    seeds = f"over {n['seeds']} seeds"
    if f["water_hour_first"] == f["water_hour_last"]:
        water = (f"the water runs out in hour {n['water_hour_first']} in every game "
                 f"(day {f['water_day_first']})")
    else:
        water = (f"the water runs out in hour {n['water_hour_first']} to "
                 f"{n['water_hour_last']} (day {f['water_day_first']}")
    food = (f"the food runs short from about day {n['food_day']} (by day {n['food_day_few']} "
            f"in one game in ten, day {n['food_day_earliest']} at the earliest)")
    death = (f"about hour {n['death_hour_early']} to {n['death_hour_late']} in eight games "
             "in ten")
    death_days = f"day {f['death_day_early']} to {f['death_day_late']}"  # days: no spaces
    play = f"some {n['death_play_hours']} hours of play at an hour a second"
    nutrients = (f"from about day {n['nutrients_day']} (by day {n['nutrients_day_few']} in one "
                 f"game in ten, day {n['nutrients_day_earliest']} at the earliest)")
    crop = (f"about {n['crop_hours']} hours after the nutrients first ran short "
            f"({n['crop_hours_few']} hours or less in one game in ten, "
            f"{n['crop_hours_longest']} at the longest)")
    all_dead = f"all ten colonists die within {number(f['crew_gone_hours'] + 1)} hours"
    store_full = (f"full since about hour {n['store_full_hour_early']} to "
                  f"{n['store_full_hour_late']} in eight games in ten")
    plan_full = (f"by about day {f['plan_full_day']} (day {f['plan_full_day_first']} to "
                 f"{f['plan_full_day_last']} over {n['seeds']} seeds")
    plan_oxygen = (f"the oxygen left at hour {n['plan_hours']} lasts at least "
                   f"{n['plan_oxygen_hours_least']} hours more")
    if f["plan_deaths"] == 0:
        plan_alive = (f"keeps all ten alive through hour {n['plan_hours']} on each of "
                      f"{n['seeds']} seeds")
    else:  # no text says this: the check fails until the texts are mended
        plan_alive = f"loses colonists on {n['plan_deaths']} of {n['seeds']} seeds"
    return {
        "README.md": [source, water, food, death, death_days, play, nutrients, crop, store_full,
                      plan_full, plan_oxygen, plan_alive],
        "marsbase.6.in": [seeds, water, food, death, death_days, play, nutrients, crop,
                          all_dead],
        "marsbase-sim.6.in": [seeds, death, plan_full, plan_oxygen, plan_alive],
    }


def check(f, paths):
    wanted = phrases(f)
    missing = []
    for path in paths:
        name = path.rsplit("/", 1)[-1]
        if name not in wanted:
            raise SystemExit(f"{path}: not a text whose figures are known")
        with open(path) as text:
            words = plain(text.read()).casefold()
        missing += [f"{path}: does not say \"{p}\"" for p in wanted[name]
                    if p.casefold() not in words]
    return missing


def main(argv):
    if len(argv) < 2 or (len(argv) > 2 and argv[2] != "--check") or len(argv) == 3:
        print(__doc__, file=sys.stderr)
        return 2
    f = figures(events(argv[1], HOURS), events(argv[1], PLAN_HOURS, PLAN))
    if len(argv) == 2:
        for key, value in f.items():
            print(f"{key} {value}")
        return 0
    missing = check(f, argv[3:])
    for line in missing:
        print(line, file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
