#ifndef MARSBASE_APP_GAME_WINDOW_H
#define MARSBASE_APP_GAME_WINDOW_H

// The game's window on the desktop: a window of its own beside the console,
// never the whole screen, known to the desktop by its class, title and icon.

// Gives the window its class (WM_CLASS, which the desktop entry's
// StartupWMClass names) and the game's icon. Called before allegro_init: the X11
// driver creates the window inside it and reads both there; a class set later
// reaches only the drawing window inside, which no window manager reads.
void nameGameWindow();

// Whether the X server of DISPLAY takes a connection: one opened and closed
// again. Called before the end signals are held for allegro_init, so that a
// server that never answers (frozen, or a port that says nothing) holds the
// game with those signals at their usual actions: Ctrl+C still ends it.
// True where the game is built without X.
bool displayAnswers();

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
