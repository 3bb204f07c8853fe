#ifndef MARSBASE_APP_END_SIGNALS_H
#define MARSBASE_APP_END_SIGNALS_H

#include <allegro.h>

// The signals that end the game from outside: SIGHUP (its terminal closed),
// SIGINT (Ctrl+C), SIGQUIT and SIGTERM. Allegro's own handlers for them shut
// the library down inside the handler and return when the signal was ignored,
// and the game then crashes in the library it has lost. The game takes them
// itself instead: a signal it was started with ignored stays ignored (a shell
// that starts it in the background, or traps Ctrl+C, means it to); any other
// ends the main loop at once, the game ends as after Escape, and then dies of
// that signal, so that the shell that started it sees why. A write to the
// console that blocks does not hold that end: the signal interrupts it, and so
// does SIGALRM, every tenth of a second from then on (the game's own use of it).
// An end that is held up all the same (an X server stopped under the game)
// ends 3 s later with the death by the signal, the console's last check skipped.

// Blocks the end signals until takeEndSignals and returns the set of those
// ignored now. Called before allegro_init, which replaces the dispositions of
// all of them: one that comes meanwhile waits for the game's own handling.
unsigned holdEndSignals();

// Puts back the ignored ones of `ignored` and has each of the others raise
// quitFlag and note itself for endSignal; then lets them through again (the
// signal mask as it was before holdEndSignals).
// Called right after allegro_init, whether it succeeded or not.
void takeEndSignals(unsigned ignored);

// A console that nobody reads any more (standard output a pipe whose reader
// has ended) must not end the game at its next message: SIGPIPE is ignored, the
// write fails instead, and the exit check reports it. Called first thing in main.
void ignoreBrokenConsole();

// The end signal that came, or 0.
int endSignal();

// Allegro's popup_dialog, which also ends, as Escape does (-1), when an end
// signal comes: the game's way of running its dialogs (ui/dialog_runner.h),
// since a dialog holds the main loop.
int popupDialogUntilEndSignal(DIALOG* dialog, int focus);

// Has the process, at its exit, die of the end signal that came, if one did,
// with that signal's default action. Registered first thing in main, so that
// it runs after every exit handler registered later.
void dieOfEndSignalAtExit();

// Dies at once of the end signal that came, with its default action; returns
// when none came. For the exit check of the standard streams, which would
// otherwise end with a status of its own when the terminal that sent SIGHUP
// has taken the game's output with it.
void dieOfEndSignal();

#endif
