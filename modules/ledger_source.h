#ifndef MARSBASE_MODULES_LEDGER_SOURCE_H
#define MARSBASE_MODULES_LEDGER_SOURCE_H

#include "modules/module_catalogue.h"
#include "modules/reactions.h"
#include "sim/ledger.h"

class Module;

// The ledger's sources (sim/ledger.h) beside the crew: a module by its type,
// or a chemical plant by the reaction it runs. One number per source,
// 0 .. LEDGER_SOURCE_COUNT - 1.
constexpr int LEDGER_FIRST_MODULE = LEDGER_COLONISTS + 1;                       // + ModuleType
constexpr int LEDGER_FIRST_REACTION = LEDGER_FIRST_MODULE + MODULE_TYPE_COUNT;  // + Reaction
constexpr int LEDGER_SOURCE_COUNT = LEDGER_FIRST_REACTION + REACTION_COUNT;
static_assert(LEDGER_SOURCE_COUNT <= LEDGER_MAX_SOURCES, "every source fits the ledger");

// `module`'s source: its type, or for a chemical plant its reaction.
int ledgerSource(const Module& module);

#endif
