#ifndef MARSBASE_APP_GAME_WINDOW_H
#define MARSBASE_APP_GAME_WINDOW_H

// The game's window on the desktop: a window of its own beside the console,
// never the whole screen, known to the desktop by its class, title and icon.

// Gives the window its class (WM_CLASS, which the desktop entry's
// StartupWMClass names) and the game's icon. Called before allegro_init: the X11
// driver creates the window inside it and reads both there; a class set later
// reaches only the drawing window inside, which no window manager reads.
void nameGameWindow();

// A connection to the X server of DISPLAY, which tells whether it takes one.
// Opened before the end signals are held for allegro_init, so that a server
// that never answers (frozen, or a port that says nothing) holds the game with
// those signals at their usual actions: Ctrl+C still ends it. Kept until
// Allegro has a connection of its own: a server whose last client leaves
// resets, and refuses new ones meanwhile (Xvfb, or an X server started for
// the game alone). Answers true where the game is built without X.
class DisplayConnection {
  public:
    DisplayConnection();
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    bool answers() const { return opened; }

  private:
    void* display = nullptr;  // Xlib's Display, when built with X
    bool opened = true;
};

// Titles the window "Mars Base". Called after allegro_init, which titles it
// with the program's file name.
void titleGameWindow();

// Sets the screen mode of width x height pixels, no virtual screen, in the
// colour depth set before: in a window, and only where none can be had (a
// console without X) in whatever mode Allegro finds. Returns set_gfx_mode's result.
int setGameScreenMode(int width, int height);

// Has the game end when its X server goes away (killed, or its connection
// broken) with one line of its own on standard error, "marsbase: lost the X
// server of display NAME", and exit status 1, in place of Xlib's line and an
// exit through Allegro's shut-down, which would talk to the server that is
// gone. The console messages written so far are flushed first.
void endGameWithXServer();

#endif
