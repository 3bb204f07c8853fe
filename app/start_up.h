#ifndef MARSBASE_APP_START_UP_H
#define MARSBASE_APP_START_UP_H

#include <string>

// Starts Allegro as the game runs it, the game's and the waiting game's floor's
// in make bench (bench/idle_floor) alike: the timer slack, the window's name,
// icon and title, the end signals (app/end_signals.h), the loss of the X
// server, the keyboard, the timer, the mouse, the one-second timer, the game's
// screen mode in a window and the close button, and the C locale for all the
// game shows. Returns what failed, as the rest of the line "PROGRAM: ...", or
// an empty text when all went well.
std::string startAllegro();

// Puts the C locale back: the game's texts are the same in every locale
// ("Lat: 19.33", not "Lat: 19,33"), and Allegro's X keyboard takes the user's
// locale (setlocale(LC_ALL, "")) for its input method when it is installed.
void keepTheCLocale();

#endif
