#ifndef MARSBASE_UI_MODULE_PANEL_H
#define MARSBASE_UI_MODULE_PANEL_H

#include <memory>

struct BITMAP;
class Module;

// The list of the base's modules at the lower right of the screen, with its
// scroll strip and its three buttons: open dialog, build, dismantle.
class ModulePanel {
public:
    // Loads "lbox1.bmp" and "lbox2.bmp" from the working directory.
    ModulePanel(int x, int y, int width, int height);
    ~ModulePanel();

    // Null when the panel is ready to be drawn; otherwise a one-line reason
    // (which bitmap could not be created or loaded).
    const char* failure() const;

    // Composes the panel and copies it to `destination` at (x, y).
    void draw(BITMAP* destination);
    void onWheel(int delta);
    void onClick();
};

// The one panel of the game, created at start-up and kept until the process ends.
extern std::unique_ptr<ModulePanel> thePanel;

#endif
