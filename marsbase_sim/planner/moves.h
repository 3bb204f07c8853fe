#ifndef MARSBASE_MARSBASE_SIM_PLANNER_MOVES_H
#define MARSBASE_MARSBASE_SIM_PLANNER_MOVES_H

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "marsbase_sim/planner/plan.h"
#include "modules/reactions.h"
#include "sim/station.h"

// What joins the effects and the kinds of the two moves of a pair.
inline constexpr std::string_view PAIR = " & ";

// What the player may do to the base at an hour, as the planner tries it.
struct Move {
    Plan steps;         // one step; or two: a chemical plant built and set, or two plants set
    bool room = false;  // a storage module built: room, which is all it adds
    // What it does, the same text for the same effect on any tree: "set plant
    // 1 idle->sabatier", "build waste_recycler at 2" (the place among the
    // modules that work, which decides what a new one does).
    std::string effect;
    // The effect without its place: moves of one kind are near copies.
    std::string kind;
};

// The moves the game allows on a tree. It knows which kinds of module, and
// which reactions, do anything: it runs each once in a well-stocked base.
class MoveMaker {
  public:
    MoveMaker();

    // Every distinct move on `station`'s tree at `hour` (the tree as the plan
    // leaves it then): a storage module, builds of the kinds that work, one
    // for each place in the order of the hourly walk; each chemical plant set
    // to each other reaction, and (with `pairs`) two plants set together;
    // dismantling what works or adds room.
    std::vector<Move> movesAt(Station& station, int hour, bool pairs) const;

  private:
    // Units: the module kinds, then a chemical plant on each reaction.
    static constexpr int UNIT_COUNT = MODULE_TYPE_COUNT + REACTION_COUNT;
    static int unitOf(ModuleType type, Reaction reaction);
    bool isActive(const Module& module) const;

    std::array<bool, UNIT_COUNT> works{};  // the unit takes or gives something each hour
};

#endif
