#ifndef MARSBASE_MODULES_REACTIONS_H
#define MARSBASE_MODULES_REACTIONS_H

#include <cstdint>
#include <iterator>
#include <optional>

#include "modules/production_rule.h"

// The reactions a chemical plant can run; the numbering is fixed.
enum Reaction : std::int32_t {
    IDLE,
    SABATIER,
    H2O_ELECTROLYSIS,
    DIRECT_CO2_REDUCTION,
    REVERSE_WATER_GAS_SHIFT,
    CH4_PYROLYSIS,
    CO2_C_REDUCTION,
};

constexpr int REACTION_COUNT = 7;

// The reaction numbered `number`, or none when no reaction has that number.
// Every integer that becomes a Reaction (a dialog's selection, a file's
// reaction) goes through here, so a plant's reaction is always one of them.
constexpr std::optional<Reaction> reactionNumbered(int number) {
    if (number < 0 || number >= REACTION_COUNT) {
        return std::nullopt;
    }
    return static_cast<Reaction>(number);
}

// A reaction: its names and its hourly rule (modules/production_rule.h). With
// one input the plant takes it and stops when that fails; with two it first
// tests both (the second only when the first passes), then takes both
// unchecked. Masses in kg per hour, the daily amount / 24.
struct ReactionInfo {
    const char* name;     // as the plant's dialog lists it and the panel shows it
    const char* csvKey;   // the simulator's name: action files and ledger sources
    ProductionRule rule;  // empty for IDLE
};

// One row per reaction, in Reaction order.
// clang-format off
inline constexpr ReactionInfo REACTIONS[] = {
    // name                       csvKey                       tested (at least)                                       consumed                                                 produced, in order
    {"idle",                      "idle",                    {{},                                                      {},                                                      {}}},
    // methane only, no water
    {"sabatier",                  "sabatier",                {{{CARBON_DIOXIDE, 20.0 / 24}, {HYDROGEN, 1.428 / 24}},   {{CARBON_DIOXIDE, 20.0 / 24}, {HYDROGEN, 1.428 / 24}},   {{METHANE, 21.42 / 24}}}},
    {"H2O electrolysis",          "h2o_electrolysis",        {{},                                                      {{WATER, 20.0 / 24}},                                    {{OXYGEN, 17.7 / 24}, {HYDROGEN, 2.2 / 24}}}},
    {"direct CO2 reduction",      "direct_co2_reduction",    {{},                                                      {{CARBON_DIOXIDE, 6.0 / 24}},                            {{CARBON_MONOXIDE, 3.9 / 24}, {OXYGEN, 2.1 / 24}}}},
    // tests for twice the hydrogen it takes
    {"reverse water-gas shift",   "reverse_water_gas_shift", {{{CARBON_DIOXIDE, 20.0 / 24}, {HYDROGEN, 1.428 / 24}},   {{CARBON_DIOXIDE, 20.0 / 24}, {HYDROGEN, 0.714 / 24}},   {{CARBON_MONOXIDE, 13.0 / 24}, {WATER, 6.66 / 24}}}},
    {"CH4 pyrolysis",             "ch4_pyrolysis",           {{},                                                      {{METHANE, 20.0 / 24}},                                  {{CARBON, 17.8 / 24}, {HYDROGEN, 2.2 / 24}}}},
    {"CO2+C reduction",           "co2_c_reduction",         {{{CARBON_DIOXIDE, 30.0 / 24}, {CARBON, 10.0 / 24}},      {{CARBON_DIOXIDE, 30.0 / 24}, {CARBON, 10.0 / 24}},      {{CARBON_MONOXIDE, 40.0 / 24}}}},
};
// clang-format on
static_assert(std::size(REACTIONS) == REACTION_COUNT, "one row per reaction");

// Every reaction that tests takes what it tested, so it need not look at its takings.
constexpr bool everyReactionTakesWhatItTested() {
    for (const ReactionInfo& reaction : REACTIONS) {
        if (!takesWhatItTested(reaction.rule)) {
            return false;
        }
    }
    return true;
}
static_assert(everyReactionTakesWhatItTested(), "a reaction takes what it tested");

#endif
