#include "app/game_window.h"

#include <allegro.h>

#ifdef ALLEGRO_WITH_XWINDOWS
#include <unistd.h>
#include <xalleg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void writeToStandardError(const char* text) {
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nothing is left to tell it to.
    }
}

// Xlib's handler of a connection lost: it must not return (Xlib would exit).
// Runs on whichever thread met the loss; no Xlib call may follow.
int lostXServer(Display* display) {
    std::fflush(stdout);
    writeToStandardError("marsbase: lost the X server of display ");
    writeToStandardError(DisplayString(display));
    writeToStandardError("\n");
    _exit(EXIT_FAILURE);
}
#endif
}  // namespace

void nameGameWindow() {
#ifdef ALLEGRO_WITH_XWINDOWS
    // XPM readers take the data as char**, and only read it.
    allegro_icon = const_cast<char**>(marsbase_icon_xpm);
    xwin_set_window_name(WINDOW_NAME, WINDOW_CLASS);
#endif
}

DisplayConnection::DisplayConnection() {
#ifdef ALLEGRO_WITH_XWINDOWS
    display = XOpenDisplay(nullptr);
    opened = display != nullptr;
#endif
}

DisplayConnection::~DisplayConnection() {
#ifdef ALLEGRO_WITH_XWINDOWS
    if (display != nullptr) {
        XCloseDisplay(static_cast<Display*>(display));
    }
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

void endGameWithXServer() {
#ifdef ALLEGRO_WITH_XWINDOWS
    XSetIOErrorHandler(lostXServer);
#endif
}
