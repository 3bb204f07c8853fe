/*
 * Applies one rule to the store, inputs before products, so the space the inputs free can hold
 * what is made.
 */
#include "modules/production_rule.h"

#include "sim/resource_store.h"

bool runRule(ResourceStore& store, const ProductionRule& rule) {
    if (rule.tested.count == 0) {
        for (int i = 0; i < rule.consumed.count; ++i) {
            const Flow& input = rule.consumed.flows[i];
            // An input taken before the short one is not given back.
            if (!store.consume(input.resource, input.kgPerHour)) {
                return false;
            }
        }
    } else {
        for (int i = 0; i < rule.tested.count; ++i) {
            const Flow& input = rule.tested.flows[i];
            // hasAtLeast changes neither stock nor flows, so a failed test leaves the store as it
            // was.
            if (!store.hasAtLeast(input.resource, input.kgPerHour)) {
                return false;
            }
        }
        for (int i = 0; i < rule.consumed.count; ++i) {
            const Flow& input = rule.consumed.flows[i];
            store.consume(input.resource, input.kgPerHour);  // in stock: tested above
        }
    }
    // A product that finds no room does not turn the result false.
    for (int i = 0; i < rule.products.count; ++i) {
        const Flow& product = rule.products.flows[i];
        store.produce(product.resource, product.kgPerHour);
    }
    return true;
}
