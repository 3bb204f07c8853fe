#ifndef MARSBASE_UI_MODULE_PANEL_H
#define MARSBASE_UI_MODULE_PANEL_H

#include <memory>
#include <string>

#include "sim/console.h"

struct BITMAP;
class Module;

namespace panel_layout {

// Where start-up puts the panel on the game's 1024 x 768 screen, in pixels:
// its top left corner and its size. tests/harness/panel.py reads these
// four lines.
constexpr int PANEL_X = 700;
constexpr int PANEL_Y = 590;
constexpr int PANEL_WIDTH = 314;
constexpr int PANEL_HEIGHT = 158;

// Where the panel's parts lie, in pixels relative to its top left corner.

constexpr int ROW_HEIGHT = 10;         // one text row; the font is 8 high
constexpr int INDENT_PER_DEPTH = 16;   // a child's row starts this far right of its parent's
constexpr int HIGHLIGHT_ABOVE = 1;     // the highlight bar starts a line above the text...
constexpr int HIGHLIGHT_BELOW = 7;     // ...and ends 7 lines below the text's top
constexpr int STRIP_SIZE = 25;         // width of the scroll strip, height of the button strip
constexpr int BUTTON_WIDTH = 25;       // buttons side by side from the left edge
constexpr int SCROLL_UP_LAST_DY = 78;  // fixed, whatever the panel's height: at or above scrolls up

// The buttons of the button strip, by index dx / BUTTON_WIDTH.
enum Button { DIALOG_BUTTON, BUILD_BUTTON, DISMANTLE_BUTTON };

}  // namespace panel_layout

// The list of the base's modules at the lower right of the screen, with its
// scroll strip and its three buttons: open dialog, build, dismantle.
class ModulePanel {
  public:
    // Creates the canvas and loads "lbox1.bmp" and "lbox2.bmp" from the
    // working directory. Does not touch the station.
    ModulePanel(int x, int y, int width, int height);
    ~ModulePanel();

    ModulePanel(const ModulePanel&) = delete;
    ModulePanel& operator=(const ModulePanel&) = delete;

    // Null when the panel is ready to be drawn; otherwise a one-line reason
    // (which bitmap could not be created or loaded).
    const char* failure() const;

    // Composes the panel and copies it to `destination` at (x, y). Also settles
    // selectedModule: the module whose row number is selectedRow, if any.
    void draw(BITMAP* destination);
    // A wheel movement of any size scrolls one row; ignored outside the panel.
    void onWheel(int delta);
    // A mouse button released at (mouse_x, mouse_y); ignored outside the panel.
    void onClick();

    int width() const;
    int height() const;

    struct BitmapDeleter {
        void operator()(BITMAP* bitmap) const;
    };
    using BitmapPtr = std::unique_ptr<BITMAP, BitmapDeleter>;

    Module* selectedModule;  // not owned: the module of row selectedRow at the latest draw
    BitmapPtr canvas;        // the panel is composed here, then copied out
    BitmapPtr lbox1Bitmap;   // drawn at the top right corner
    BitmapPtr lbox2Bitmap;   // drawn at the bottom left corner
    int scrollRow;           // row shown at the top; never negative, no upper limit
    int rowCounter;          // running row number while drawing
    int selectedRow;         // -1 for none; may lie past the last row
    int x, y;                // screen position of the top left corner
    Console console;         // where clicks are logged, at once: standard output

  private:
    // Draws the rows of `module` and of its subtree, counting them in rowCounter.
    void drawSubtree(Module& module, int depth);
    void drawRow(Module& module, int depth);
    // True when (dx, dy) lies in the panel, its left column and top line excepted.
    bool inActiveArea(int dx, int dy) const;
    void scrollBy(int rows);
    void dismantleSelected();

    std::string failureReason;
};

#endif
