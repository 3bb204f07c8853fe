#ifndef MARSBASE_TOOLS_MARSBASE_SIM_NAMES_H
#define MARSBASE_TOOLS_MARSBASE_SIM_NAMES_H

#include <string_view>

#include "modules/chemical_plant.h"
#include "modules/module_catalogue.h"
#include "sim/resource_store.h"

// The simulator's names for the game's enumerators: each enumerator in lower
// case, as the CSV header and the action file use them.
extern const char* const resourceColumnNames[RESOURCE_COUNT];
extern const char* const moduleTypeKeys[MODULE_TYPE_COUNT];
extern const char* const reactionKeys[REACTION_COUNT];

// Index of `name` in `table`, compared case-insensitively; -1 when absent.
int findName(const char* const* table, int count, std::string_view name);

#endif
