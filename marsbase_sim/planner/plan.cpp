/*
 * Puts a plan's steps in order, reduces them to a comparable key and replays them on a station's
 * tree. A step finds its module by the slots leading to it from the root, looked up in the tree as
 * the earlier steps left it, so order decides whether a step works. Every replay goes through
 * applyPlanStep: applyPlanSteps does one hour's steps on the caller's station, while planToActions
 * and describePlan run a whole plan on a fresh station to learn the row numbers.
 */
#include "marsbase_sim/planner/plan.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "marsbase_sim/run/action_applier.h"
#include "marsbase_sim/run/run_station.h"
#include "modules/chemical_plant.h"
#include "modules/module_tree.h"

namespace {

// Within an hour: builds, nearest the root first; reactions; dismantling,
// farthest from the root first.
auto stepOrder(const PlanStep& step) {
    const int depth = static_cast<int>(step.path.size());
    const int verbRank = static_cast<int>(step.verb == Verb::BUILD   ? 0
                                          : step.verb == Verb::REACT ? 1
                                                                     : 2);
    // A plant built and set in one hour needs its build first, and a parent must exist before its
    // child. Negating the depth turns that round for dismantling: path 3/0 gives -2 and goes
    // before its parent 3 with -1.
    return std::make_tuple(step.hour, verbRank, step.verb == Verb::DISMANTLE ? -depth : depth);
}

// "a storage module", "an air processor": a kind of module as a sentence names it.
std::string aModule(ModuleType type) {
    const std::string name = MODULE_TYPES[type].name;
    const bool vowel = std::string("aeiouX").find(name[0]) != std::string::npos;
    return std::string(vowel ? "an " : "a ") + name + (type == STORAGE ? " module" : "");
}

// "the habitat (row 2)", "the chemical plant (sabatier) in row 7".
std::string theModule(Module& root, Module& module) {
    std::string name = std::string("the ") + MODULE_TYPES[module.type].name;
    if (module.type == CHEMICAL_PLANT) {
        name +=
            std::string(" (") + REACTIONS[static_cast<ChemicalPlant&>(module).reaction].name + ")";
    }
    return name + " in row " + std::to_string(rowOf(root, module));
}

}  // namespace

void sortPlan(Plan& plan) {
    // Stable, so steps equal in hour, verb and depth keep the order they came in.
    std::stable_sort(plan.begin(), plan.end(), [](const PlanStep& a, const PlanStep& b) {
        return stepOrder(a) < stepOrder(b);
    });
}

std::string planKey(const Plan& plan) {
    std::vector<std::string> steps;
    for (const PlanStep& step : plan) {
        std::string text = std::to_string(step.hour) + ' ' + verbInfo(step.verb).name;
        for (int slot : step.path) text += '/' + std::to_string(slot);
        if (step.verb == Verb::BUILD) {
            text += ' ' + std::to_string(step.slot) + ' ' + MODULE_TYPES[step.moduleType].csvKey;
        } else if (step.verb == Verb::REACT) {
            // Slot and module type stay out: a reaction step copied from a build step still
            // carries them, and must give the same key as one made on its own.
            text += std::string(" ") + REACTIONS[step.reaction].csvKey;
        }
        steps.push_back(text);
    }
    // Steps of one hour commute when they are valid in the order of sortPlan.
    std::sort(steps.begin(), steps.end());
    std::string key;
    for (const std::string& text : steps) key += text + ';';
    return key;
}

// A module built and later dismantled still counts.
int modulesBuilt(const Plan& plan) {
    return static_cast<int>(std::count_if(
        plan.begin(), plan.end(), [](const PlanStep& step) { return step.verb == Verb::BUILD; }));
}

bool applyPlanStep(Station& station, const PlanStep& step, bool withRow, Action& action,
                   std::string& reason) {
    Module* module = moduleAtPath(*station.rootModule, step.path);
    if (module == nullptr) {
        reason = "its module is gone";
        return false;
    }
    action = Action{};
    action.hour = step.hour;
    action.verb = step.verb;
    // The row is read before the action changes the tree; -1 spares the lookup when nobody needs
    // it.
    action.row = withRow ? rowOf(*station.rootModule, *module) : -1;
    action.slot = step.slot;
    action.moduleType = step.moduleType;
    action.reaction = step.reaction;
    return applyActionTo(module, action, reason);
}

// `next` is the caller's place in the plan, kept between calls. With steps at hours 5, 5 and 9,
// the call for 5 moves it from 0 to 2, and 6 to 8 do nothing. Skipping hour 5 would block all
// later steps. On failure it stays at the refused step.
bool applyPlanSteps(Station& station, const Plan& plan, int hour, std::size_t& next,
                    std::string& reason) {
    Action action;
    for (; next < plan.size() && plan[next].hour == hour; ++next) {
        if (!applyPlanStep(station, plan[next], false, action, reason)) {
            return false;
        }
    }
    return true;
}

bool planToActions(const Plan& plan, std::vector<Action>& actions, std::string& reason) {
    // Rows depend on the tree alone, which only the steps change: no hour need
    // run, so the seed is never drawn on.
    const auto station = newRunStation(1, nullptr);
    actions.clear();
    for (const PlanStep& step : plan) {
        Action action;
        // On failure `actions` keeps the steps before this one.
        if (!applyPlanStep(*station, step, true, action, reason)) {
            return false;
        }
        actions.push_back(action);
    }
    return true;
}

namespace {

std::string describeStep(Station& station, const PlanStep& step) {
    Module& root = *station.rootModule;
    Module* module = moduleAtPath(root, step.path);
    std::string text = "hour " + std::to_string(step.hour) + ": ";
    if (module == nullptr) {
        return text + "(a module that is gone)";
    }
    switch (step.verb) {
        case Verb::BUILD:
            return text + "build " + aModule(step.moduleType) + " onto " +
                   theModule(root, *module) + ", in its slot " + std::to_string(step.slot);
        case Verb::REACT:
            return text + "set " + theModule(root, *module) + " to " +
                   REACTIONS[step.reaction].name;
        case Verb::DISMANTLE:
            return text + "dismantle " + theModule(root, *module);
    }
    return text;
}

}  // namespace

std::vector<std::string> describePlan(const Plan& plan) {
    const auto station = newRunStation(1, nullptr);  // no hour runs
    std::vector<std::string> lines;
    for (const PlanStep& step : plan) {
        // Described before it is applied, since a dismantled module could no longer be found. A
        // refused step is thus the last line.
        lines.push_back(describeStep(*station, step));
        Action action;
        std::string reason;
        if (!applyPlanStep(*station, step, false, action, reason)) {
            break;
        }
    }
    return lines;
}
