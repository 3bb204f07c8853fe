#include "app/game_window.h"

#include <allegro.h>

#ifdef ALLEGRO_WITH_XWINDOWS
#include <xalleg.h>

// The icon drawn at build time by tools/assets/make_icon from the same map as
// the desktop's icons.
#include "marsbase_icon.xpm"

// Allegro's X11 icon: XPM data, read when the window is created. No header
// declares it.
extern "C" void* allegro_icon;
#endif

namespace {
constexpr const char* WINDOW_TITLE = "Mars Base";
#ifdef ALLEGRO_WITH_XWINDOWS
constexpr const char* WINDOW_NAME = "marsbase";   // WM_CLASS: instance
constexpr const char* WINDOW_CLASS = "MarsBase";  // and class
#endif
}  // namespace

void nameGameWindow() {
#ifdef ALLEGRO_WITH_XWINDOWS
    // XPM readers take the data as char**, and only read it.
    allegro_icon = const_cast<char**>(marsbase_icon_xpm);
    xwin_set_window_name(WINDOW_NAME, WINDOW_CLASS);
#endif
}

void titleGameWindow() { set_window_title(WINDOW_TITLE); }

int setGameScreenMode(int width, int height) {
    // GFX_AUTODETECT alone would take X11's full-screen driver, the first in its
    // list: a window over the whole screen that grabs keyboard and pointer.
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0) == 0) {
        return 0;
    }
    return set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0);
}
