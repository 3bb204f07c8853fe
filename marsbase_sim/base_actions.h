#ifndef MARSBASE_MARSBASE_SIM_BASE_ACTIONS_H
#define MARSBASE_MARSBASE_SIM_BASE_ACTIONS_H

#include <string>

#include "marsbase_sim/action_file.h"
#include "modules/module.h"
#include "sim/station.h"

// Does what the player's action would do through the panel and its dialogs,
// under the same rules: building only into an empty slot 0..3 of an existing
// row, dismantling only a leaf other than the root, reactions only for a
// chemical plant. Returns false with the reason when the game would refuse.
bool applyAction(Station& station, const Action& action, std::string& reason);

#endif
