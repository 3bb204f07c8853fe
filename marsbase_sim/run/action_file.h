#ifndef MARSBASE_MARSBASE_SIM_RUN_ACTION_FILE_H
#define MARSBASE_MARSBASE_SIM_RUN_ACTION_FILE_H

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "modules/module_catalogue.h"
#include "modules/reactions.h"

// What a player does to the base, one action a line of the action file (VERBS
// below gives each line's form). H is the hour after whose tick the action
// happens (0: before the first tick).
enum class Verb { BUILD, DISMANTLE, REACT };
constexpr int VERB_COUNT = 3;

struct VerbInfo {
    const char* name;  // as the action file spells it
    int words;         // on its line, the hour and the verb included
    const char* form;  // the line's form, for messages and the usage text
};

// One row per verb, in Verb order.
inline constexpr VerbInfo VERBS[] = {
    {"build", 5, "H build ROW SLOT TYPE"},
    {"dismantle", 3, "H dismantle ROW"},
    {"react", 4, "H react ROW REACTION"},
};
static_assert(std::size(VERBS) == VERB_COUNT, "one row per verb");

inline const VerbInfo& verbInfo(Verb verb) { return VERBS[static_cast<int>(verb)]; }

struct Action {
    int hour = 0;
    Verb verb = Verb::BUILD;
    int row = 0;                         // the module's row in the panel: pre-order from the root
    int slot = 0;                        // build only; checked against the tree when it happens
    ModuleType moduleType = OPS_CENTER;  // build only
    Reaction reaction = IDLE;            // react only
    int line = 0;                        // line number in the file, for messages
};

// Parses one line. Returns false with a reason on bad input, the words it
// quotes escaped and cut (text/quote.h), and in `column`, when given, where on the
// line the fault lies (in bytes from 1: the word, or the end of the words when
// one is missing); `isAction` tells whether the line held an action (blank
// lines and comments hold none).
bool parseActionLine(std::string_view line, Action& action, bool& isAction, std::string& reason,
                     int* column = nullptr);

// `action` as its line of an action file: "HOUR VERB ROW", then "SLOT TYPE"
// for a build or "REACTION" for a react; parseActionLine reads it back.
std::string actionLine(const Action& action);

// Parses the whole text, stopping at the first bad line (and its column, when
// `badColumn` is given). The actions come out ordered by hour; actions of the
// same hour keep their file order.
bool parseActions(std::string_view text, std::vector<Action>& actions, int& badLine,
                  std::string& reason, int* badColumn = nullptr);

// Reads and parses `path`. On failure `error` is one line: "FILE:LINE:COLUMN:
// reason", or "--actions 'FILE': cannot read: why".
bool readActionFile(const std::string& path, std::vector<Action>& actions, std::string& error);

#endif
