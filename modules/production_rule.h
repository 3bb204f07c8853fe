#ifndef MARSBASE_MODULES_PRODUCTION_RULE_H
#define MARSBASE_MODULES_PRODUCTION_RULE_H

#include <initializer_list>

#include "sim/resources.h"

class ResourceStore;

// An hourly amount of one resource: kg per hour, the daily amount / 24.
struct Flow {
    ResourceId resource;
    double kgPerHour;
};

// Up to N flows, in the order given.
template <int N>
struct FlowList {
    int count = 0;
    Flow flows[N] = {};

    constexpr FlowList() = default;
    // More than N flows do not compile in a constant row.
    constexpr FlowList(std::initializer_list<Flow> list) {
        for (const Flow& flow : list) {
            flows[count++] = flow;
        }
    }

    const Flow* begin() const { return flows; }
    const Flow* end() const { return flows + count; }
};

// What a module does to the store in an hour, as a row: the amounts that must
// be in stock, the amounts taken and the products, each list in call order.
// - A rule without tests takes its inputs in order and stops at the first that
//   is short (the one-input pattern); with no input it always produces.
// - A rule with tests checks them in order with hasAtLeast, stopping at the
//   first that fails, then takes its inputs without looking at the results
//   (the two-input pattern): every input is tested for at least what is taken.
// Then the products are offered in order; what finds no room is lost.
struct ProductionRule {
    static constexpr int MAX_INPUTS = 2;
    static constexpr int MAX_PRODUCTS = 8;  // the miner's minerals

    FlowList<MAX_INPUTS> tested;
    FlowList<MAX_INPUTS> consumed;
    FlowList<MAX_PRODUCTS> products;
};

// Whether a rule that tests takes only what it tested: the same resources in
// the same order, none for more than its test. Then its takings cannot fail.
constexpr bool takesWhatItTested(const ProductionRule& rule) {
    if (rule.tested.count == 0) {
        return true;
    }
    if (rule.consumed.count != rule.tested.count) {
        return false;
    }
    for (int i = 0; i < rule.tested.count; ++i) {
        const Flow& test = rule.tested.flows[i];
        const Flow& taken = rule.consumed.flows[i];
        if (taken.resource != test.resource || taken.kgPerHour > test.kgPerHour) {
            return false;
        }
    }
    return true;
}

// Runs `rule` once on `store`. Returns false when an input was short, and then
// produces nothing.
bool runRule(ResourceStore& store, const ProductionRule& rule);

#endif
