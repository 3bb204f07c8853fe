#include "marsbase_sim/planner/moves.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "marsbase_sim/run/run_hours.h"
#include "marsbase_sim/run/run_station.h"
#include "modules/chemical_plant.h"
#include "modules/ledger_source.h"
#include "modules/module_tree.h"
#include "sim/ledger.h"

namespace {

constexpr int PROBE_HOURS = 168;     // a farm's whole crop cycle
constexpr double PROBE_STOCK = 800;  // kg of each resource in the probe's store

Reaction reactionOf(const Module& module) {
    return module.type == CHEMICAL_PLANT ? static_cast<const ChemicalPlant&>(module).reaction
                                         : IDLE;
}

// "waste_recycler", "chemical_plant/sabatier": a unit as the effects name it.
std::string unitName(ModuleType type, Reaction reaction) {
    std::string name = MODULE_TYPES[type].csvKey;
    if (type == CHEMICAL_PLANT) name += std::string("/") + REACTIONS[reaction].csvKey;
    return name;
}

PlanStep stepOn(Module& module, int hour, Verb verb) {
    PlanStep step;
    step.hour = hour;
    step.verb = verb;
    step.path = pathOf(module);
    return step;
}

}  // namespace

int MoveMaker::unitOf(ModuleType type, Reaction reaction) {
    return type == CHEMICAL_PLANT ? MODULE_TYPE_COUNT + reaction : type;
}

MoveMaker::MoveMaker() {
    // Each unit built into a well-stocked store, run for a crop's cycle with
    // the ledger attached: whatever it takes or gives shows there.
    for (int unit = 0; unit < UNIT_COUNT; ++unit) {
        const ModuleType type = unit < MODULE_TYPE_COUNT ? ModuleType(unit) : CHEMICAL_PLANT;
        if (type == CHEMICAL_PLANT && unit < MODULE_TYPE_COUNT) continue;  // per reaction
        auto station = newRunStation(1, nullptr);
        Module& storage = *station->rootModule->child(3);
        for (int slot = 1; slot < Module::SLOT_COUNT; ++slot) storage.buildInSlot(slot, STORAGE);
        for (int id = 0; id < RESOURCE_COUNT; ++id)
            station->store.produce(ResourceId(id), PROBE_STOCK);
        storage.buildInSlot(0, type);
        Module* probe = storage.child(0);
        if (probe == nullptr) continue;
        if (type == CHEMICAL_PLANT)
            static_cast<ChemicalPlant*>(probe)->reaction = Reaction(unit - MODULE_TYPE_COUNT);
        const auto kept = std::make_unique<Ledger>();
        station->store.attachLedger(kept.get());
        kept->setSource(ledgerSource(*probe));
        // The probe's own hours alone; the ledger adds them up, never closed.
        runHours(*station, PROBE_HOURS, nullptr, nullptr, {}, [probe](int) { probe->tick(); });
        station->store.attachLedger(nullptr);
        const int source = ledgerSource(*probe);
        for (int id = 0; id < RESOURCE_COUNT; ++id) {
            const LedgerFigures& f = kept->at(ResourceId(id), source);
            if (f.consumed > 0 || f.produced > 0 || f.refused > 0) works[unit] = true;
        }
    }
}

bool MoveMaker::isActive(const Module& module) const {
    // A chemical plant may be set to work at any hour: its place counts.
    return module.type == CHEMICAL_PLANT || works[unitOf(module.type, reactionOf(module))];
}

std::vector<Move> MoveMaker::movesAt(Station& station, int hour, bool pairs) const {
    std::vector<Move> moves;
    Module& root = *station.rootModule;
    std::vector<Module*> rows;
    forEachInRowOrder(root, 0, [&](Module& each, int) { rows.push_back(&each); });

    // Builds: a new module's place among the working modules decides what it
    // does. Of the places that are the same to the walk, the last row's: a new
    // module there moves no row that the player already knows.
    std::set<std::pair<int, int>> seen;  // (unit, place)
    bool roomMade = false;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        Module* parent = *it;
        int slot = 0;
        while (slot < Module::SLOT_COUNT && parent->child(slot) != nullptr) ++slot;
        if (slot == Module::SLOT_COUNT) continue;
        // The working modules walked before the new one: the parent and all
        // before it, and the subtrees of its slots below `slot`.
        int place = 0;
        bool passed = false;
        forEachInRowOrder(root, 0, [&](Module& each, int) {
            if (passed) return;
            if (isActive(each)) ++place;
            if (&each != parent) return;
            for (int s = 0; s < slot; ++s) {
                if (Module* child = parent->child(s)) {
                    forEachInRowOrder(*child, 0, [&](Module& below, int) {
                        if (isActive(below)) ++place;
                    });
                }
            }
            passed = true;
        });
        for (int type = 0; type < MODULE_TYPE_COUNT; ++type) {
            const bool room = type == STORAGE;
            for (int reaction = 0; reaction < REACTION_COUNT; ++reaction) {
                if (type != CHEMICAL_PLANT && reaction > 0) break;
                if (type == CHEMICAL_PLANT && reaction == IDLE) continue;
                const int unit = unitOf(ModuleType(type), Reaction(reaction));
                if (room ? roomMade : !works[unit] || !seen.insert({unit, place}).second) continue;
                Move move;
                PlanStep build = stepOn(*parent, hour, Verb::BUILD);
                build.slot = slot;
                build.moduleType = ModuleType(type);
                move.steps.push_back(build);
                if (type == CHEMICAL_PLANT) {
                    PlanStep react = build;
                    react.verb = Verb::REACT;
                    react.path.push_back(slot);
                    react.reaction = Reaction(reaction);
                    move.steps.push_back(react);
                }
                move.room = room;
                roomMade = roomMade || room;
                move.kind =
                    room ? "room" : "build " + unitName(ModuleType(type), Reaction(reaction));
                move.effect = room ? move.kind : move.kind + " at " + std::to_string(place);
                moves.push_back(std::move(move));
            }
        }
    }

    // Reactions, plant by plant in row order; the plant's number among the
    // plants names it.
    std::vector<Move> reactions;
    std::vector<std::size_t> firstOfPlant;  // index into `reactions` of each plant's first
    int plant = 0;
    int working = 0;
    for (Module* module : rows) {
        const Reaction current = reactionOf(*module);
        if (module->type == CHEMICAL_PLANT) {
            firstOfPlant.push_back(reactions.size());
            for (int reaction = 0; reaction < REACTION_COUNT; ++reaction) {
                if (reaction == current) continue;
                Move move;
                PlanStep react = stepOn(*module, hour, Verb::REACT);
                react.reaction = Reaction(reaction);
                move.steps.push_back(react);
                move.kind = std::string("set ") + REACTIONS[current].csvKey + "->" +
                            REACTIONS[reaction].csvKey;
                move.effect = move.kind + " on plant " + std::to_string(plant);
                reactions.push_back(std::move(move));
            }
            ++plant;
        }
        const bool doesWork = works[unitOf(module->type, current)];
        if (module != &root && isLeaf(*module) && (doesWork || module->type == STORAGE)) {
            Move move;
            move.steps.push_back(stepOn(*module, hour, Verb::DISMANTLE));
            move.kind = "dismantle " + unitName(module->type, current);
            move.effect = move.kind + " " + std::to_string(working);
            moves.push_back(std::move(move));
        }
        if (isActive(*module)) ++working;
    }
    moves.insert(moves.end(), reactions.begin(), reactions.end());
    if (!pairs) return moves;
    // Two plants set at once: reactions that work only together (one makes
    // what the other needs) are each worth little alone.
    firstOfPlant.push_back(reactions.size());
    for (std::size_t a = 0; a + 1 < firstOfPlant.size(); ++a) {
        for (std::size_t b = a + 1; b + 1 < firstOfPlant.size(); ++b) {
            for (std::size_t i = firstOfPlant[a]; i < firstOfPlant[a + 1]; ++i) {
                for (std::size_t j = firstOfPlant[b]; j < firstOfPlant[b + 1]; ++j) {
                    Move move;
                    move.steps = reactions[i].steps;
                    move.steps.push_back(reactions[j].steps.front());
                    move.effect = reactions[i].effect + std::string(PAIR) + reactions[j].effect;
                    // The same two reactions on either plant are one kind.
                    move.kind = std::min(reactions[i].kind, reactions[j].kind) + std::string(PAIR) +
                                std::max(reactions[i].kind, reactions[j].kind);
                    moves.push_back(std::move(move));
                }
            }
        }
    }
    return moves;
}
