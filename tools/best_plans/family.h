#ifndef MARSBASE_TOOLS_BEST_PLANS_FAMILY_H
#define MARSBASE_TOOLS_BEST_PLANS_FAMILY_H

#include <optional>
#include <string>
#include <vector>

#include "marsbase_sim/run/action_file.h"
#include "modules/module_catalogue.h"
#include "modules/reactions.h"

// The family of plans that best_plans searches: what a player would try on the
// base the game starts with, at hour 0 and on the day the store fills
// (best_plans.cpp says what, and why its search is exhaustive over it).
//
// The base's working modules, in the order of the hourly walk (pre-order):
// the hydroponic farm (row 3), the waste recycler (row 4), the air processor
// (row 5) and the two chemical plants (rows 6 and 7, idle). Everything else
// (ops center, landing pad, habitat, storage) does no hourly work. A new module
// can go into five places of that walk, each one module's slot 0, a chain of
// new modules each in the slot 0 of the one before:
enum Gap {
    BEFORE_FARM,     // on the landing pad (row 1): walked before the farm
    AFTER_FARM,      // on the farm: between the farm and the recycler
    AFTER_RECYCLER,  // on the recycler (the habitat's slot 2 when it is dismantled)
    BETWEEN_PLANTS,  // on the plant in row 6: between the two plants
    AFTER_PLANTS,    // on the plant in row 7: after every working module
};
constexpr int GAP_COUNT = 5;
// (No new module can go between the air processor and its first plant: its
// slot 0 holds that plant.)

// A working module a plan may add: a chemical plant on a reaction (built, then
// set: two actions; an idle one does nothing), or a module of a plain kind
// (one action).
struct Unit {
    ModuleType type;
    Reaction reaction;  // CHEMICAL_PLANT only
    const char* name;   // in the plan's key
};

inline constexpr Unit UNITS[] = {
    {CHEMICAL_PLANT, SABATIER, "sab"},
    {CHEMICAL_PLANT, H2O_ELECTROLYSIS, "h2o"},
    {CHEMICAL_PLANT, DIRECT_CO2_REDUCTION, "dco2"},
    {CHEMICAL_PLANT, REVERSE_WATER_GAS_SHIFT, "rwgs"},
    {CHEMICAL_PLANT, CH4_PYROLYSIS, "ch4"},
    {CHEMICAL_PLANT, CO2_C_REDUCTION, "co2c"},
    {AIR_PROCESSOR, IDLE, "air"},
    {WASTE_RECYCLER, IDLE, "rec"},
    {HYDROPONIC_FARM, IDLE, "farm"},
};
constexpr int UNIT_COUNT = static_cast<int>(sizeof UNITS / sizeof UNITS[0]);

struct Placed {
    Gap gap;
    int unit;  // row of UNITS
};

// What a plan does later, at one hour: more storage, and new reactions for
// the two plants of the layout.
struct Later {
    int hour = 0;  // 0: nothing later
    int storages = 0;
    std::optional<Reaction> firstPlant;   // the plant in row 6's new reaction
    std::optional<Reaction> secondPlant;  // the plant in row 7's
};

// One plan of the family: what it does at hour 0, and what at the start of the
// day in which its store first turns production away.
struct FamilyPlan {
    int storages = 0;              // new storage modules (their place does nothing)
    Reaction firstPlant = IDLE;    // the plant in row 6
    Reaction secondPlant = IDLE;   // the plant in row 7
    bool withoutFarm = false;      // the farm dismantled
    bool withoutRecycler = false;  // the recycler dismantled
    std::vector<Placed> added;     // new working modules, by gap, in walk order
    Later later;

    // Whether it has the layout's working modules alone, at most its plants' reactions changed.
    bool plain() const { return added.empty() && !withoutFarm && !withoutRecycler; }

    int actions() const;
    int modules() const;
    // The working modules in walk order, idle plants left out, and the storage
    // count, at hour 0 and after the later hour: two plans with the same key
    // do the same on every seed.
    std::string key() const;
    std::string walk() const;       // at hour 0
    std::string walkAfter() const;  // after the later hour
    // The plan as action-file actions, checked on a base of its own; false
    // with the reason when the game would refuse one (a fault here).
    bool toActions(std::vector<Action>& actions, std::string& reason) const;

  private:
    std::string walkOf(Reaction first, Reaction second, int storageCount) const;
};

struct FamilyLimits {
    int maxActions = 10;
    int maxAdded = 1;  // new working modules besides storage
    bool dismantling = true;
    bool later = true;  // the plain plans' storage and reactions at the day the store fills
};

// Every plan of the family within the limits that does all at hour 0.
std::vector<FamilyPlan> enumerateFamily(const FamilyLimits& limits);

// The plans that do what `plan` (plain, nothing later) does at hour 0 and at
// `hour` add storage or set a plant to another reaction, within the limits.
std::vector<FamilyPlan> laterPlans(const FamilyPlan& plan, int hour, const FamilyLimits& limits);

// Keeps of the plans that share a key the cheapest (fewest actions, then
// modules; the first of those), then orders them by actions, then modules,
// then as they came.
void keepCheapest(std::vector<FamilyPlan>& plans);

#endif
