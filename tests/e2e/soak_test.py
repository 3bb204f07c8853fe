"""Soak: the checked simulator (MARSBASE_SIM_CHECKED names it, harness.sim) runs a large,
busy base for 1 000 000 hours - every module kind, every reaction, storage and
farms built and dismantled, reactions changed - with the base's invariants
checked after every hour. MARSBASE_SOAK_HOURS asks for a longer (or shorter)
run:
    MARSBASE_SOAK_HOURS=50000000 ctest --test-dir build -R soak --timeout 3600"""

import csv
import io
import os
import subprocess
import time

import pytest

from harness.sim import SIM_CHECKED, SimCase, run

pytestmark = pytest.mark.ctest("soak.busy_base_invariants_every_hour", each="file",
                               label=("e2e", "simulator"))

HOURS = int(os.environ.get("MARSBASE_SOAK_HOURS", "1000000"))
CYCLE = 2000  # hours between rounds of building, dismantling and changing reactions
# Seconds the simulator may take: a few for the default run, in step with longer ones.
SIM_LIMIT = 120 + 60 * HOURS / 1_000_000

REACTIONS = ["idle", "sabatier", "h2o_electrolysis", "direct_co2_reduction",
             "reverse_water_gas_shift", "ch4_pyrolysis", "co2_c_reduction"]
MODULE_TYPES = ["ops_center", "solargen", "fission_reactor", "fusion_reactor", "habitat",
                "hydroponic_farm", "waste_recycler", "laboratory", "fabricator",
                "chemical_plant", "refinery", "miner", "air_processor", "storage",
                "landing_pad", "x_node"]


class Node:
    def __init__(self, kind, parent=None):
        self.kind, self.parent, self.slots = kind, parent, [None] * 4


class BasePlan:
    """A model of the module tree that numbers rows as the panel does, so
    that every action of the plan names the row its module has at that hour."""

    def __init__(self):
        self.root = Node("ops_center")
        self.lines = []
        self.reaction = {}
        self._place(self.root, 0, "landing_pad")
        habitat = self._place(self.root, 1, "habitat")
        self._place(habitat, 0, "hydroponic_farm")
        self._place(habitat, 1, "waste_recycler")
        air = self._place(self.root, 2, "air_processor")
        self.plants = [self._place(air, 0, "chemical_plant"), self._place(air, 1, "chemical_plant")]
        self.storage = self._place(self.root, 3, "storage")

    def _place(self, parent, slot, kind):
        assert parent.slots[slot] is None
        node = Node(kind, parent)
        parent.slots[slot] = node
        return node

    def rows(self):
        order, pending = [], [self.root]
        while pending:
            node = pending.pop()
            order.append(node)
            pending.extend(child for child in reversed(node.slots) if child)
        return order

    def row(self, node):
        return self.rows().index(node)

    def build(self, hour, parent, slot, kind):
        self.lines.append(f"{hour} build {self.row(parent)} {slot} {kind}")
        node = self._place(parent, slot, kind)
        if kind == "chemical_plant":
            self.plants.append(node)
        return node

    def dismantle(self, hour, node):
        assert not any(node.slots)
        self.lines.append(f"{hour} dismantle {self.row(node)}")
        parent = node.parent
        parent.slots[parent.slots.index(node)] = None
        if node in self.plants:
            self.plants.remove(node)

    def react(self, hour, plant, reaction):
        self.lines.append(f"{hour} react {self.row(plant)} {reaction}")
        self.reaction[plant] = reaction

    def storage_count(self):
        return sum(node.kind == "storage" for node in self.rows())


def busy_base(hours):
    plan = BasePlan()
    # Two districts, under the storage module and under the landing pad, each
    # of four nodes with four modules: every kind of module, plants on every
    # reaction, and spare slots for the modules that come and go.
    spares = []
    for anchor in (plan.storage, plan.root.slots[0]):
        nodes = [plan.build(0, anchor, slot, "x_node") for slot in range(4)]
        for kind in ("air_processor", "air_processor", "waste_recycler", "hydroponic_farm"):
            plan.build(0, nodes[0], nodes[0].slots.index(None), kind)
        for _ in range(4):
            plan.build(0, nodes[1], nodes[1].slots.index(None), "chemical_plant")
        for kind in ("chemical_plant", "chemical_plant", "miner", "miner"):
            plan.build(0, nodes[2], nodes[2].slots.index(None), kind)
        rest = plan.build(0, nodes[3], 0, "x_node")
        for slot, kind in enumerate(("ops_center", "solargen", "fission_reactor",
                                     "fusion_reactor")):
            plan.build(0, rest, slot, kind)
        lodge = plan.build(0, nodes[3], 1, "habitat")
        for slot, kind in enumerate(("laboratory", "fabricator", "refinery", "landing_pad")):
            plan.build(0, lodge, slot, kind)
        plan.build(0, nodes[3], 2, "storage")
        spares.append(plan.build(0, nodes[3], 3, "x_node"))
    for i, plant in enumerate(plan.plants):
        plan.react(0, plant, REACTIONS[1 + i % 6])

    # Rounds: storage and a farm built, half a round later dismantled; every
    # plant moves on to the next reaction, idle included.
    for round_number, start in enumerate(range(CYCLE, hours, CYCLE)):
        spare = spares[round_number % len(spares)]
        comers = [plan.build(start, spare, 0, "storage"),
                  plan.build(start, spare, 1, "hydroponic_farm"),
                  plan.build(start, spare, 2, "chemical_plant")]
        plan.react(start, comers[2], REACTIONS[1 + round_number % 6])
        for i, plant in enumerate(plan.plants):
            if plant is not comers[2]:
                plan.react(start, plant, REACTIONS[(round_number + i) % 7])
        for node in comers:
            plan.dismantle(start + CYCLE // 2, node)
    return plan


class Soak(SimCase):
    def test_a_busy_base_keeps_its_invariants_every_hour(self):
        plan = busy_base(HOURS)
        kinds = {node.kind for node in plan.rows()}
        self.assertEqual(kinds, set(MODULE_TYPES), "every kind of module is in the base")
        self.assertTrue(all(f" {r}" in "\n".join(plan.lines) for r in REACTIONS))
        every = max(1, HOURS // 1000)
        actions = self.write("busy-base.txt",
                             "# a large, busy base\n" + "\n".join(plan.lines) + "\n")
        table_path = self.path("soak.csv")
        started = time.monotonic()
        result = run("--hours", HOURS, "--seed", 1, "--actions", actions, "--flows",
                     "--every", every, "--csv", table_path, program=SIM_CHECKED,
                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=SIM_LIMIT)
        seconds = time.monotonic() - started
        with open(table_path) as f:
            rows = list(csv.DictReader(f))
        notes = result.stderr.splitlines()
        self.assertEqual(result.returncode, 0, "\n".join(notes[-3:]))
        self.assertIn(f"marsbase-sim: invariants held in all {HOURS + 1} hourly checks", notes)
        self.assertTrue(notes[-2].startswith(f"marsbase-sim: {HOURS} hours run, seed 1, "))
        print(f"soaked {HOURS} hours of a base of up to {len(plan.rows()) + 3} modules, "
              f"{len(plan.lines)} actions, in {seconds:.1f} s")

        self.assertEqual(rows[-1]["hour"], str(HOURS))
        stocks = [name for name in rows[0] if name not in ("hour", "crew")
                  and not name.startswith("flow_")]
        for row in rows:
            for name in stocks:
                self.assertGreaterEqual(float(row[name]), 0.0, f"{name} at hour {row['hour']}")
        self.assertEqual(float(rows[-1]["capacity"]), 10000.0 * plan.storage_count())
        # Busy: in the first days the plants and the miners run (these products
        # are only offered once a reaction's inputs were there); later carbon
        # dioxide is short and most plants wait for it.
        early_actions = self.write(
            "first-days.txt", "\n".join(line for line in plan.lines if int(line.split()[0]) <= 1000))
        start = run("--hours", 1000, "--seed", 1, "--flows", "--actions", early_actions,
                    program=SIM_CHECKED, timeout=SIM_LIMIT)
        self.assertEqual(start.returncode, 0, start.stderr[-300:])
        early = list(csv.DictReader(io.StringIO(start.stdout)))
        for product in ("hydrogen", "carbon", "carbon_monoxide", "iron"):
            self.assertTrue(any(float(row["flow_" + product]) > 0 for row in early), product)
