#ifndef MARSBASE_MARSBASE_SIM_RUN_ACTION_APPLIER_H
#define MARSBASE_MARSBASE_SIM_RUN_ACTION_APPLIER_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "marsbase_sim/run/action_file.h"
#include "marsbase_sim/run/row_index.h"
#include "modules/module.h"
#include "sim/station.h"

// Does what the player's action would do through the panel and its dialogs,
// under the same rules: building only into an empty slot 0..3 of an existing
// row, dismantling only a leaf other than the root, reactions only for a
// chemical plant. Returns false with the reason when the game would refuse.
// Finds the row by walking the tree: for one action now and then.
bool applyAction(Station& station, const Action& action, std::string& reason);
// The same on `module` (null: none), found by the caller; the reasons name it
// by the action's row, or as "its module" when the row is -1.
bool applyActionTo(Module* module, const Action& action, std::string& reason);

// Applies a run's actions to one station under the same rules, finding each
// row in a RowIndex kept beside the tree (made at the first action), so that
// N actions cost about N log N rather than N x rows. Every change of the tree
// while it lives must come through it.
class ActionApplier {
  public:
    explicit ActionApplier(Station& station) : station(station) {}

    bool apply(const Action& action, std::string& reason);
    // Applies those of `actions` (ordered by hour) due at `hour`, from `next`
    // on, moving `next` past each; false with the reason at the first one the
    // game refuses, which `next` then names. A run's ActionsDue.
    bool applyDue(const std::vector<Action>& actions, int hour, std::size_t& next,
                  std::string& reason);

  private:
    Station& station;
    std::optional<RowIndex> rows;
};

#endif
