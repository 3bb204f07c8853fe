#ifndef MARSBASE_TESTS_SUPPORT_DIALOG_RECORDER_H
#define MARSBASE_TESTS_SUPPORT_DIALOG_RECORDER_H

#include <allegro.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialog_runner.h"

namespace test_support {

// Plays the player's part in every dialog of the game while it lives, in the
// place of popup_dialog (runDialog): records what each dialog held as it was
// shown, then lets the player leave a selection in the dialog's list and close
// it. When it goes, the runner before it comes back, and so does every dialog
// it saw, as it was when first shown: no test leaves a list's selection or
// anything else in the game's dialog arrays to the next one.
class DialogRecorder {
  public:
    // What a dialog held while it was shown.
    struct Shown {
        DIALOG* dialog = nullptr;
        int focus = 0;
        std::vector<DIALOG> entries;     // up to and including the terminator
        std::vector<std::string> texts;  // each entry's text while shown ("" for none)
    };
    // The player's part: takes the dialog as shown, returns the entry that
    // closes it (-1 for Escape).
    using Player = std::function<int(DIALOG* dialog, int focus)>;

    // The player closes every dialog with `closeWith` (-1 for Escape), after
    // leaving `listItem` selected in the dialog's list, if it has one and
    // listItem holds a value (any int: a list's d1 is one).
    DialogRecorder();
    // A player of the test's own.
    explicit DialogRecorder(Player player);
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    int closeWith = -1;
    std::optional<int> listItem;

    // The dialogs shown so far, the first one first.
    const std::vector<Shown>& shown() const { return shown_; }
    std::vector<DIALOG*> dialogsShown() const;
    // The latest dialog shown; a test failure, and an empty Shown, when none was.
    const Shown& last() const;
    // The only dialog shown; a test failure when there were none or several.
    const Shown& only() const;
    // Forgets what was shown; the dialogs still come back as first seen.
    void forget() { shown_.clear(); }

  private:
    static int run(DIALOG* dialog, int focus);
    int closeAsTold(DIALOG* dialog);

    Player player_;
    std::vector<Shown> shown_;
    std::vector<std::pair<DIALOG*, std::vector<DIALOG>>> firstSeen_;
    DialogRunner savedRunner_;
    DialogRecorder* savedRecorder_;
};

}  // namespace test_support

#endif
