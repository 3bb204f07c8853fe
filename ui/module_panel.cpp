#include "ui/module_panel.h"

#include <allegro.h>

#include <cstdio>

#include "app/globals.h"
#include "modules/module.h"
#include "modules/module_tree.h"
#include "sim/station.h"
#include "standard_streams/standard_streams.h"
#include "ui/bitmap_file.h"
#include "ui/build_dialog.h"
#include "ui/colours.h"

using namespace panel_layout;

namespace {
constexpr int CLICK_MESSAGE_SIZE = 32;  // characters of "Mclick hit! <row>\n"
}

void ModulePanel::BitmapDeleter::operator()(BITMAP* bitmap) const { destroy_bitmap(bitmap); }

ModulePanel::ModulePanel(int x, int y, int width, int height)
    : selectedModule(nullptr),
      canvas(create_bitmap(width, height)),
      scrollRow(0),
      rowCounter(0),
      selectedRow(-1),
      x(x),
      y(y) {
    if (!canvas) {
        failureReason = "cannot create the module panel's " + std::to_string(width) + "x" +
                        std::to_string(height) + " canvas";
        return;
    }
    std::string error;
    lbox1Bitmap.reset(loadBitmapFile("lbox1.bmp", error));
    if (!lbox1Bitmap) {
        failureReason = error;
        return;
    }
    lbox2Bitmap.reset(loadBitmapFile("lbox2.bmp", error));
    if (!lbox2Bitmap) {
        failureReason = error;
    }
}

ModulePanel::~ModulePanel() = default;

const char* ModulePanel::failure() const {
    return failureReason.empty() ? nullptr : failureReason.c_str();
}

int ModulePanel::width() const { return canvas ? canvas->w : 0; }
int ModulePanel::height() const { return canvas ? canvas->h : 0; }

void ModulePanel::draw(BITMAP* destination) {
    rowCounter = 0;
    selectedModule = nullptr;
    if (!canvas || !lbox1Bitmap || !lbox2Bitmap) {
        return;  // the panel failed at start-up, which ends the game before any draw
    }
    BITMAP* panel = canvas.get();
    clear_to_color(panel, colours::BLACK);
    if (theStation && theStation->rootModule) {
        drawSubtree(*theStation->rootModule, 0);
    }
    const bool onScreen = destination == screen;
    if (onScreen) {
        scare_mouse();
    }
    BITMAP* lbox2 = lbox2Bitmap.get();
    BITMAP* lbox1 = lbox1Bitmap.get();
    blit(lbox2, panel, 0, 0, 0, panel->h - lbox2->h, lbox2->w, lbox2->h);
    blit(lbox1, panel, 0, 0, panel->w - lbox1->w, 0, lbox1->w, lbox1->h);
    blit(panel, destination, 0, 0, x, y, panel->w, panel->h);
    if (onScreen) {
        unscare_mouse();
    }
}

void ModulePanel::drawSubtree(Module& module, int depth) {
    forEachInRowOrder(module, depth, [this](Module& row, int rowDepth) { drawRow(row, rowDepth); });
}

void ModulePanel::drawRow(Module& module, int depth) {
    BITMAP* panel = canvas.get();
    const int row = rowCounter;
    const int top = (row - scrollRow) * ROW_HEIGHT;
    if (row == selectedRow) {
        selectedModule = &module;
        rectfill(panel, 0, top - HIGHLIGHT_ABOVE, panel->w, top + HIGHLIGHT_BELOW,
                 colours::make(colours::DARK_BLUE));
    }
    // Every row is walked, but a text wholly above or below the canvas would be
    // clipped away: only the visible rows are printed, which keeps a large base's
    // draw fast. The name is drawn as it is: a farm's "50% grown" is no format.
    if (top + text_height(font) > 0 && top < panel->h) {
        textout_ex(panel, font, module.displayName(), depth * INDENT_PER_DEPTH, top,
                   colours::make(colours::WHITE), colours::TRANSPARENT);
    }
    ++rowCounter;
}

bool ModulePanel::inActiveArea(int dx, int dy) const {
    return dx > 0 && dx < width() && dy > 0 && dy < height();
}

void ModulePanel::scrollBy(int rows) {
    scrollRow += rows;
    if (scrollRow < 0) {
        scrollRow = 0;
    }
}

void ModulePanel::onWheel(int delta) {
    if (!inActiveArea(mouse_x - x, mouse_y - y)) {
        return;
    }
    if (delta > 0) {
        scrollBy(-1);
    } else if (delta < 0) {
        scrollBy(1);
    }
    draw(screen);
}

void ModulePanel::onClick() {
    const int dx = mouse_x - x;
    const int dy = mouse_y - y;
    if (!inActiveArea(dx, dy)) {
        return;
    }
    if (dx >= width() - STRIP_SIZE) {
        scrollBy(dy > SCROLL_UP_LAST_DY ? 1 : -1);
        console.write("Mclick scroll!");
    } else if (dy >= height() - STRIP_SIZE) {
        switch (dx / BUTTON_WIDTH) {
            case DIALOG_BUTTON:
                if (selectedModule) {
                    selectedModule->openDialog();
                }
                break;
            case BUILD_BUTTON:
                if (selectedModule) {
                    openBuildDialog(*selectedModule);
                }
                break;
            case DISMANTLE_BUTTON:
                dismantleSelected();
                break;
            default:
                break;  // the rest of the strip has no button
        }
    } else {
        selectedRow = scrollRow + dy / ROW_HEIGHT;
        char message[CLICK_MESSAGE_SIZE];
        std::snprintf(message, sizeof message, "Mclick hit! %i\n", selectedRow);
        console.write(message);
    }
    // Messages go out at once: the console beside the window is the player's
    // log. A flush that fails keeps why, for the line at the game's end.
    flushStream(console.stream());
    draw(screen);
}

void ModulePanel::dismantleSelected() {
    if (selectedModule && dismantleLeaf(*selectedModule) == DismantleResult::DISMANTLED) {
        selectedModule = nullptr;  // destroyed; the next draw settles the selection anew
    }
}
