/*
 * Takes the place of runDialog while a recorder lives, so that dialogs are copied and answered by
 * a player function instead of being shown. run() is a plain function and finds its recorder
 * through `current`. Recorders nest: each keeps the runner and recorder it replaced and puts them
 * back, so they must go in reverse order of construction.
 */
#include "tests/support/dialog_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace test_support {

namespace {

// The recorder that plays the dialogs now; the one it replaced is kept by it.
DialogRecorder* current = nullptr;

// Allegro's procedures whose dp is the entry's text.
bool showsText(const DIALOG& entry) {
    // Other procedures may keep something else in dp, so only for these is it read as a string.
    return entry.dp != nullptr &&
           (entry.proc == d_text_proc || entry.proc == d_ctext_proc || entry.proc == d_rtext_proc ||
            entry.proc == d_textbox_proc || entry.proc == d_button_proc);
}

// last() returns a reference, so its answer for an empty record has to outlive the call.
const DialogRecorder::Shown NONE_SHOWN;

}  // namespace

DialogRecorder::DialogRecorder()
    : DialogRecorder([this](DIALOG* dialog, int) { return closeAsTold(dialog); }) {}

DialogRecorder::DialogRecorder(Player player)
    : player_(std::move(player)), savedRunner_(runDialog), savedRecorder_(current) {
    current = this;
    runDialog = run;
}

DialogRecorder::~DialogRecorder() {
    // Puts each dialog back as it was when first run, so changes by a player don't reach the next
    // test. The arrays must still exist at this point.
    for (const auto& [dialog, entries] : firstSeen_) {
        std::copy(entries.begin(), entries.end(), dialog);
    }
    runDialog = savedRunner_;
    current = savedRecorder_;
}

int DialogRecorder::run(DIALOG* dialog, int focus) {
    DialogRecorder& recorder = *current;
    Shown shown;
    shown.dialog = dialog;
    shown.focus = focus;
    // The closing entry with a null proc is copied too, and texts gets one element for each entry,
    // so the same index fits both.
    for (const DIALOG* entry = dialog;; ++entry) {
        shown.entries.push_back(*entry);
        shown.texts.emplace_back(showsText(*entry) ? static_cast<const char*>(entry->dp) : "");
        if (entry->proc == nullptr) break;
    }
    const bool seenBefore =
        std::any_of(recorder.firstSeen_.begin(), recorder.firstSeen_.end(),
                    [dialog](const auto& seen) { return seen.first == dialog; });
    if (!seenBefore) {
        recorder.firstSeen_.emplace_back(dialog, shown.entries);
    }
    // Recorded before the player runs, so the player already finds this dialog in last(), and a
    // dialog it opens in turn comes after it.
    recorder.shown_.push_back(std::move(shown));
    return recorder.player_(dialog, focus);
}

int DialogRecorder::closeAsTold(DIALOG* dialog) {
    if (listItem) {
        for (DIALOG* entry = dialog; entry->proc != nullptr; ++entry) {
            if (entry->proc == d_list_proc) {
                // In Allegro, d1 of a list is the selected item, so this stands for the user's
                // choice before closing.
                entry->d1 = *listItem;
            }
        }
    }
    return closeWith;
}

std::vector<DIALOG*> DialogRecorder::dialogsShown() const {
    std::vector<DIALOG*> dialogs;
    for (const Shown& shown : shown_) {
        dialogs.push_back(shown.dialog);
    }
    return dialogs;
}

const DialogRecorder::Shown& DialogRecorder::last() const {
    if (shown_.empty()) {
        ADD_FAILURE() << "no dialog was shown";
        return NONE_SHOWN;
    }
    return shown_.back();
}

const DialogRecorder::Shown& DialogRecorder::only() const {
    // A wrong count is reported without stopping the test, and last() still gives something to
    // compare.
    EXPECT_EQ(shown_.size(), 1u) << "dialogs shown";
    return last();
}

}  // namespace test_support
