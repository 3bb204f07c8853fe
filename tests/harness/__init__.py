"""What the Python tests and bench/ share, written once. Python 3 standard
library only; the programs come from environment variables that CTest sets
(MARSBASE_TEST_ENV in tests/CMakeLists.txt).

    harness.process   running a program and capturing it; the programs CTest names
    harness.png       reading a PNG
    harness.display   an X server (Xvfb), a window manager (openbox), a desktop
                      (both), input sent straight through XTEST
    harness.screen    screenshots, and the game's font and clock on them
    harness.game      the real game run under an X server, as a player runs it
    harness.panel     the game's module panel and dialogs, clicked as a player does
    harness.terminal  a program in a terminal: a pty, tmux
    harness.sim       the headless simulator run as a user runs it

Time is judged by the game's own beats: the hours its clock shows and the lines
it prints. A wait's timeout is only a limit for a game that stopped answering,
many times what the wait takes.
"""
