/*
 * Reads the text form of a run's actions into a list ordered by hour, and writes an action back as
 * such a line. readActionFile loads the whole file, parseActions cuts it into lines, and
 * parseActionLine checks one line word by word. The first fault ends the reading; its reason, line
 * and column travel back up to be joined into one message with the path.
 */
#include "marsbase_sim/run/action_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "marsbase_sim/run/csv_names.h"
#include "marsbase_sim/text/numbers.h"
#include "marsbase_sim/text/quote.h"
#include "modules/reactions.h"

namespace {

// The carriage return counts as a blank, so lines ending in CR LF read like those ending in LF.
constexpr std::string_view BLANKS = " \t\r\f\v";
constexpr int MAX_WORDS = 6;  // one more than the longest action, to catch trailing words

// Splits at blanks into at most MAX_WORDS words; returns how many there are.
int splitWords(std::string_view line, std::string_view (&words)[MAX_WORDS]) {
    // The words are views into the caller's text, not copies: parseActionLine works out columns
    // from their addresses.
    int count = 0;
    while (count < MAX_WORDS) {
        std::size_t start = line.find_first_not_of(BLANKS);
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        // The last word may have no blank after it; the search then gives npos, which the minimum
        // turns into the rest of the line.
        std::size_t end = std::min(line.find_first_of(BLANKS), line.size());
        words[count++] = line.substr(0, end);
        line.remove_prefix(end);
    }
    return count;
}

bool parseNumber(std::string_view word, const char* what, int& value, std::string& reason) {
    long long number = 0;
    // The bounds passed here are what makes the cast to int below lossless.
    if (!parseInteger(word, INT_MIN, INT_MAX, number)) {
        reason = std::string("bad ") + what + " " + quote(word);
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

// "build, dismantle or react".
std::string verbList() {
    std::string list;
    for (int i = 0; i < VERB_COUNT; ++i) {
        // With three names the second gets a comma before it and the last gets " or ".
        list += i == 0 ? "" : i + 1 < VERB_COUNT ? ", " : " or ";
        list += VERBS[i].name;
    }
    return list;
}

}  // namespace

// A blank or comment-only line succeeds with `isAction` false. `action` is written only once the
// whole line has passed, so a failure leaves the caller's value untouched.
bool parseActionLine(std::string_view line, Action& action, bool& isAction, std::string& reason,
                     int* column) {
    isAction = false;
    const std::string_view whole = line;
    line = line.substr(0, line.find('#'));
    std::string_view words[MAX_WORDS];
    const int count = splitWords(line, words);
    if (count == 0) {
        return true;
    }
    // Where a word starts, or where the line's words end, counting bytes from 1.
    auto fault = [&](std::string_view word) {
        if (column != nullptr) *column = static_cast<int>(word.data() - whole.data()) + 1;
        return false;
    };
    // An empty view just past the last word, where missing words are reported: for "12 build 3",
    // ten bytes long, that is column 11.
    const std::string_view end = words[count - 1].substr(words[count - 1].size());
    Action parsed;
    if (!parseNumber(words[0], "hour", parsed.hour, reason)) {
        return fault(words[0]);
    }
    if (parsed.hour < 0) {
        reason = "hour must not be negative: " + quote(words[0]);
        return fault(words[0]);
    }
    if (count < 2) {
        reason = "missing verb after the hour";
        return fault(end);
    }
    const std::string_view verb = words[1];
    int verbIndex = 0;
    while (verbIndex < VERB_COUNT && verb != VERBS[verbIndex].name) {
        ++verbIndex;
    }
    if (verbIndex == VERB_COUNT) {
        reason = "unknown verb " + quote(verb) + " (" + verbList() + ")";
        return fault(verb);
    }
    // The index becomes the verb directly, so VERBS must keep the order of the enumerators.
    parsed.verb = static_cast<Verb>(verbIndex);
    const VerbInfo& form = VERBS[verbIndex];
    if (count < form.words) {
        reason = std::string("too few words, expected '") + form.form + "'";
        return fault(end);
    }
    // `form.words` counts the hour and the verb too, so it is also the index of the first surplus
    // word. MAX_WORDS leaves space for that one.
    if (count > form.words) {
        reason = "unexpected " + quote(words[form.words]) + " at the end of the line";
        return fault(words[form.words]);
    }
    if (!parseNumber(words[2], "row", parsed.row, reason)) {
        return fault(words[2]);
    }
    if (parsed.verb == Verb::BUILD) {
        // Only the number's form is checked: slot 9 parses, and is refused when the action is
        // applied.
        if (!parseNumber(words[3], "slot", parsed.slot, reason)) {
            return fault(words[3]);
        }
        const int type = findCsvKey(MODULE_TYPES, words[4]);
        if (type < 0) {
            reason = "unknown module type " + quote(words[4]);
            return fault(words[4]);
        }
        // As with the verbs, the position in MODULE_TYPES is taken as the enumerator's value.
        parsed.moduleType = static_cast<ModuleType>(type);
    } else if (parsed.verb == Verb::REACT) {
        const std::optional<Reaction> reaction = reactionNumbered(findCsvKey(REACTIONS, words[3]));
        if (!reaction) {
            reason = "unknown reaction " + quote(words[3]);
            return fault(words[3]);
        }
        parsed.reaction = *reaction;
    }
    action = parsed;
    isAction = true;
    return true;
}

// On failure `actions` still holds the lines read before the bad one, in file order and not
// sorted.
bool parseActions(std::string_view text, std::vector<Action>& actions, int& badLine,
                  std::string& reason, int* badColumn) {
    actions.clear();
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes all that is left. Adding 1 to npos would wrap to 0,
        // remove nothing and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Looked for in the whole line before the comment is cut off, so a NUL after '#' is
        // refused too.
        if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
            badLine = lineNumber;
            if (badColumn != nullptr) *badColumn = static_cast<int>(nul) + 1;
            reason = "not a text line (holds a NUL byte)";
            return false;
        }
        Action action;
        bool isAction = false;
        if (!parseActionLine(line, action, isAction, reason, badColumn)) {
            badLine = lineNumber;
            return false;
        }
        if (isAction) {
            // Kept because sorting loses the action's place in the file.
            action.line = lineNumber;
            actions.push_back(action);
        }
    }
    // The sort must be stable: actions of one hour run in file order, and an earlier one may build
    // the module a later one names. Hours 8, 5, 5 become 5, 5, 8 with the two fives as written.
    // ActionApplier::applyDue relies on this order.
    std::stable_sort(actions.begin(), actions.end(),
                     [](const Action& a, const Action& b) { return a.hour < b.hour; });
    return true;
}

bool readActionFile(const std::string& path, std::vector<Action>& actions, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "--actions " + quote(path) + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    // A read of 0 bytes means either the end or an error, and only ferror tells them apart. errno
    // is saved before fclose, which may change it.
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = "--actions " + quote(path) + ": cannot read: " + std::strerror(readErrno);
        return false;
    }
    int badLine = 0;
    int badColumn = 0;
    std::string reason;
    if (!parseActions(text, actions, badLine, reason, &badColumn)) {
        // Gives path:line:column: reason, both numbers counted from 1.
        error = quote(path, QuoteMarks::NONE) + ":" + std::to_string(badLine) + ":" +
                std::to_string(badColumn) + ": " + reason;
        return false;
    }
    return true;
}

// Uses the word order and keys that parseActionLine reads; a dismantling ends after its row. The
// action's `line` is not written.
std::string actionLine(const Action& action) {
    std::string line = std::to_string(action.hour) + " " + verbInfo(action.verb).name + " " +
                       std::to_string(action.row);
    if (action.verb == Verb::BUILD) {
        line += " " + std::to_string(action.slot) + " " + MODULE_TYPES[action.moduleType].csvKey;
    } else if (action.verb == Verb::REACT) {
        line += std::string(" ") + REACTIONS[action.reaction].csvKey;
    }
    return line;
}
