#ifndef MARSBASE_TOOLS_MARSBASE_SIM_ACTION_FILE_H
#define MARSBASE_TOOLS_MARSBASE_SIM_ACTION_FILE_H

#include <string>
#include <string_view>
#include <vector>

// What a player does to the base, one action a line of the action file:
//   H build ROW SLOT TYPE | H dismantle ROW | H react ROW REACTION
// H is the hour after whose tick the action happens (0: before the first tick).
enum class Verb { BUILD, DISMANTLE, REACT };

struct Action {
    int hour = 0;
    Verb verb = Verb::BUILD;
    int row = 0;    // the module's row in the panel: pre-order from the root, row 0
    int slot = 0;   // build only; checked against the tree when the action happens
    int value = 0;  // ModuleType for build, Reaction for react
    int line = 0;   // line number in the file, for messages
};

// Parses one line. Returns false with a reason on bad input; `isAction` tells
// whether the line held an action (blank lines and comments hold none).
bool parseActionLine(std::string_view line, Action& action, bool& isAction, std::string& reason);

// Parses the whole text, stopping at the first bad line. The actions come out
// ordered by hour; actions of the same hour keep their file order.
bool parseActions(std::string_view text, std::vector<Action>& actions, int& badLine,
                  std::string& reason);

// Reads and parses `path`. On failure `error` reads "FILE:LINE: reason" (or
// "FILE: reason" when the file cannot be read).
bool readActionFile(const std::string& path, std::vector<Action>& actions, std::string& error);

#endif
