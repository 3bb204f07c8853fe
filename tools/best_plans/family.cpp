/*
 * Generates candidate base plans as plain values, drops equivalent ones and turns a plan into
 * actions checked against a simulated station. enumerateFamily builds the plans for hour 0,
 * laterPlans extends one with changes at a later hour, and keepCheapest merges plans whose walk
 * text is equal. toActions replays a plan on a fresh station, so rows are looked up as the tree
 * changes. The action count sets how far storage grows in both generators and ranks plans, so it
 * has to match what toActions emits.
 */
#include "tools/best_plans/family.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "marsbase_sim/run/action_applier.h"
#include "marsbase_sim/run/run_station.h"
#include "modules/module_tree.h"

namespace {

// The initial layout's modules, by their rows at hour 0 (sim/station.cpp).
constexpr int LANDING_PAD_ROW = 1;
constexpr int HABITAT_ROW = 2;
constexpr int FARM_ROW = 3;
constexpr int RECYCLER_ROW = 4;
constexpr int FIRST_PLANT_ROW = 6;
constexpr int SECOND_PLANT_ROW = 7;
constexpr int STORAGE_ROW = 8;
constexpr int HABITAT_FREE_SLOT = 2;  // its slots 0 and 1 hold the farm and the recycler

// Takes an index into UNITS, not a module type.
bool isPlant(int unit) { return UNITS[unit].type == CHEMICAL_PLANT; }

// Applies one action to `station` and keeps it; false with the reason when refused.
bool act(Station& station, std::vector<Action>& actions, Action action, std::string& reason) {
    // A refused action is not appended, so the list holds just what the station has accepted so
    // far.
    if (!applyAction(station, action, reason)) return false;
    actions.push_back(action);
    return true;
}

Action build(int row, int slot, ModuleType type) {
    Action action;
    action.verb = Verb::BUILD;
    action.row = row;
    action.slot = slot;
    action.moduleType = type;
    return action;
}

Action react(int row, Reaction reaction) {
    Action action;
    action.verb = Verb::REACT;
    action.row = row;
    action.reaction = reaction;
    return action;
}

Action dismantle(int row) {
    Action action;
    action.verb = Verb::DISMANTLE;
    action.row = row;
    return action;
}

}  // namespace

// Mirrors toActions: an added plant costs two, its build and its react, and anything else costs
// one. Two storages, a first plant set to a reaction and one added plant give 2 + 1 + 2 = 5.
int FamilyPlan::actions() const {
    int count = storages + (firstPlant != IDLE) + (secondPlant != IDLE) + withoutFarm +
                withoutRecycler + later.storages + later.firstPlant.has_value() +
                later.secondPlant.has_value();
    for (const Placed& placed : added) count += isPlant(placed.unit) ? 2 : 1;
    return count;
}

// Counts modules built; dismantled ones are not subtracted. keepCheapest uses it to break ties
// between equal action counts.
int FamilyPlan::modules() const {
    return storages + static_cast<int>(added.size()) + later.storages;
}

// Added and original modules write the same tokens, so only the order of work shows. The untouched
// base gives "farm rec air +0". Setting the first plant to SABATIER and adding a "sab" unit in
// BETWEEN_PLANTS with both plants idle both give "farm rec air sab +0".
std::string FamilyPlan::walkOf(Reaction first, Reaction second, int storageCount) const {
    std::string key;
    const auto put = [&key](const char* token) {
        key += token;
        key += ' ';
    };
    const auto putGap = [&](Gap gap) {
        for (const Placed& placed : added) {
            if (placed.gap == gap) put(UNITS[placed.unit].name);
        }
    };
    // The token comes from the plant row of UNITS with this reaction. A reaction without such a
    // row would vanish from the key and make different plans look equal.
    const auto putPlant = [&](Reaction reaction) {
        for (const Unit& unit : UNITS) {
            if (unit.type == CHEMICAL_PLANT && unit.reaction == reaction) put(unit.name);
        }
    };
    putGap(BEFORE_FARM);
    if (!withoutFarm) put("farm");
    putGap(AFTER_FARM);
    if (!withoutRecycler) put("rec");
    putGap(AFTER_RECYCLER);
    put("air");
    putPlant(first);  // nothing for an idle plant
    putGap(BETWEEN_PLANTS);
    putPlant(second);
    putGap(AFTER_PLANTS);
    return key + "+" + std::to_string(storageCount);
}

std::string FamilyPlan::walk() const { return walkOf(firstPlant, secondPlant, storages); }

std::string FamilyPlan::walkAfter() const {
    return walkOf(later.firstPlant.value_or(firstPlant), later.secondPlant.value_or(secondPlant),
                  storages + later.storages);
}

std::string FamilyPlan::key() const {
    if (later.hour == 0) return walk();
    return walk() + " @" + std::to_string(later.hour) + " " + walkAfter();
}

bool FamilyPlan::toActions(std::vector<Action>& actions, std::string& reason) const {
    actions.clear();
    const std::unique_ptr<Station> station = newRunStation(1, nullptr);
    Module& root = *station->rootModule;
    // Later rows first, so that the rows of the layout stay as the panel shows them
    // at hour 0 for as long as can be: storage after every row, then the plants.
    Module* parent = moduleAtRow(root, STORAGE_ROW);
    // Each storage goes into slot 0 of the one before. After the loop, parent is the end of the
    // chain, where the later storages continue.
    for (int i = 0; i < storages; ++i) {
        if (!act(*station, actions, build(rowOf(root, *parent), 0, STORAGE), reason)) return false;
        parent = parent->child(0);
    }
    if (firstPlant != IDLE && !act(*station, actions, react(FIRST_PLANT_ROW, firstPlant), reason))
        return false;
    if (secondPlant != IDLE &&
        !act(*station, actions, react(SECOND_PLANT_ROW, secondPlant), reason))
        return false;
    // The anchors, found before any is built on.
    Module* anchors[GAP_COUNT] = {moduleAtRow(root, LANDING_PAD_ROW), moduleAtRow(root, FARM_ROW),
                                  moduleAtRow(root, withoutRecycler ? HABITAT_ROW : RECYCLER_ROW),
                                  moduleAtRow(root, FIRST_PLANT_ROW),
                                  moduleAtRow(root, SECOND_PLANT_ROW)};
    // Kept as pointers because the builds below shift row numbers. The recycler needs its own,
    // since its anchor is the habitat when it is to be dismantled.
    Module* const farm = anchors[AFTER_FARM];
    Module* const recycler = moduleAtRow(root, RECYCLER_ROW);
    // Gaps are filled from last to first, while rowOf finds each current row. Within a gap the
    // modules keep their order in added, each one becoming the parent of the next.
    for (int gap = GAP_COUNT - 1; gap >= 0; --gap) {
        Module* at = anchors[gap];
        // Slot 2 comes after the recycler's slot 1 in pre-order, so the chain keeps its place in
        // the walk. Only its first module uses that slot; the rest use slot 0.
        int slot = gap == AFTER_RECYCLER && withoutRecycler ? HABITAT_FREE_SLOT : 0;
        for (const Placed& placed : added) {
            if (placed.gap != gap) continue;
            const Unit& unit = UNITS[placed.unit];
            if (!act(*station, actions, build(rowOf(root, *at), slot, unit.type), reason))
                return false;
            at = at->child(slot);
            slot = 0;
            if (unit.type == CHEMICAL_PLANT &&
                !act(*station, actions, react(rowOf(root, *at), unit.reaction), reason))
                return false;
        }
    }
    // Dismantling waits until the builds are done. The recycler carries nothing by then, because
    // its gap's modules went onto the habitat.
    if (withoutRecycler && !act(*station, actions, dismantle(rowOf(root, *recycler)), reason))
        return false;
    if (withoutFarm && !act(*station, actions, dismantle(rowOf(root, *farm)), reason)) return false;
    if (later.hour == 0) return true;
    // Marks where the later actions start, so that the last loop stamps the later hour on those
    // alone. They are tried on the same station with no hours run in between.
    const std::size_t first = actions.size();
    Module* const plants[] = {anchors[BETWEEN_PLANTS], anchors[AFTER_PLANTS]};
    for (int i = 0; i < later.storages; ++i) {
        if (!act(*station, actions, build(rowOf(root, *parent), 0, STORAGE), reason)) return false;
        parent = parent->child(0);
    }
    int plant = 0;
    for (const std::optional<Reaction>& reaction : {later.firstPlant, later.secondPlant}) {
        if (reaction &&
            !act(*station, actions, react(rowOf(root, *plants[plant]), *reaction), reason))
            return false;
        // Advances even when a plant has no new reaction, keeping the index in step with plants.
        ++plant;
    }
    for (std::size_t i = first; i < actions.size(); ++i) actions[i].hour = later.hour;
    return true;
}

std::vector<FamilyPlan> enumerateFamily(const FamilyLimits& limits) {
    // The new working modules: every sequence of at most maxAdded (gap, unit)
    // pairs with the gaps in walk order, the order within a gap included.
    std::vector<std::vector<Placed>> additions = {{}};
    // The list grows while it is read, so it is indexed, and each entry is copied before the push
    // that may reallocate it. With maxAdded 1 it ends with 1 + 5 * 9 = 46 sequences, the empty one
    // included.
    for (std::size_t from = 0; from < additions.size(); ++from) {
        if (static_cast<int>(additions[from].size()) == limits.maxAdded) continue;
        const int firstGap = additions[from].empty() ? 0 : additions[from].back().gap;
        for (int gap = firstGap; gap < GAP_COUNT; ++gap) {
            for (int unit = 0; unit < UNIT_COUNT; ++unit) {
                std::vector<Placed> longer = additions[from];
                longer.push_back({Gap(gap), unit});
                additions.push_back(std::move(longer));
            }
        }
    }
    std::vector<FamilyPlan> plans;
    const int dismantles = limits.dismantling ? 2 : 0;
    for (const std::vector<Placed>& added : additions) {
        for (int first = 0; first < REACTION_COUNT; ++first) {
            for (int second = 0; second < REACTION_COUNT; ++second) {
                // Bit 0 drops the farm and bit 1 the recycler: four combinations, or just 0 when
                // dismantling is off.
                for (int without = 0; without < (1 << dismantles); ++without) {
                    FamilyPlan plan;
                    plan.firstPlant = Reaction(first);
                    plan.secondPlant = Reaction(second);
                    plan.withoutFarm = (without & 1) != 0;
                    plan.withoutRecycler = (without & 2) != 0;
                    plan.added = added;
                    // A dismantled farm holds nothing: it must be a leaf.
                    if (plan.withoutFarm &&
                        std::any_of(added.begin(), added.end(),
                                    [](const Placed& p) { return p.gap == AFTER_FARM; }))
                        continue;
                    // Storage fills what is left of the action limit. With 3 other actions and a
                    // limit of 10, storages runs from 0 to 7; a plan already over the limit adds
                    // nothing.
                    for (; plan.actions() <= limits.maxActions; ++plan.storages) {
                        plans.push_back(plan);
                    }
                }
            }
        }
    }
    return plans;
}

// The hour must not be 0, which key and toActions read as nothing later.
std::vector<FamilyPlan> laterPlans(const FamilyPlan& plan, int hour, const FamilyLimits& limits) {
    std::vector<FamilyPlan> plans;
    // Each plant: as it is (none), or any reaction but the one it has.
    std::vector<std::optional<Reaction>> firsts = {std::nullopt};
    std::vector<std::optional<Reaction>> seconds = {std::nullopt};
    for (int reaction = 0; reaction < REACTION_COUNT; ++reaction) {
        if (reaction != plan.firstPlant) firsts.push_back(Reaction(reaction));
        if (reaction != plan.secondPlant) seconds.push_back(Reaction(reaction));
    }
    for (const std::optional<Reaction>& first : firsts) {
        for (const std::optional<Reaction>& second : seconds) {
            FamilyPlan later = plan;
            later.later.hour = hour;
            later.later.firstPlant = first;
            later.later.secondPlant = second;
            // Reactions that leave the walk as it was, and no storage, do nothing.
            const bool same = later.walkAfter() == later.walk();
            // The limit covers the actions of hour 0 and the later ones together. Moving SABATIER
            // from the first plant to an idle second one leaves a plain plan's walk unchanged, so
            // that pair counts only once storage is added.
            for (; later.actions() <= limits.maxActions; ++later.later.storages) {
                if (later.later.storages > 0 || !same) plans.push_back(later);
            }
        }
    }
    return plans;
}

void keepCheapest(std::vector<FamilyPlan>& plans) {
    std::vector<FamilyPlan> kept;
    std::unordered_map<std::string, std::size_t> byKey;
    for (FamilyPlan& plan : plans) {
        // The map stores positions, which stay valid when kept reallocates. For a known key
        // emplace changes nothing and returns the earlier position; a full tie then leaves the
        // earlier plan in place.
        const auto [it, fresh] = byKey.emplace(plan.key(), kept.size());
        if (fresh) {
            kept.push_back(std::move(plan));
            continue;
        }
        FamilyPlan& first = kept[it->second];
        if (plan.actions() < first.actions() ||
            (plan.actions() == first.actions() && plan.modules() < first.modules()))
            first = std::move(plan);
    }
    plans = std::move(kept);
    std::stable_sort(plans.begin(), plans.end(), [](const FamilyPlan& a, const FamilyPlan& b) {
        if (a.actions() != b.actions()) return a.actions() < b.actions();
        return a.modules() < b.modules();
    });
}
