"""The player's side of the module panel and the dialogs in a real run: where
the rows, buttons and dialog entries lie on the 1024x768 screen, and clicks
that last long enough for the game's input polling to see the button down."""

import os
import re
import time

from harness.display import WAIT_LIMIT
from harness.process import HarnessError

PANEL_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                            "ui", "module_panel.h")


def _panel_place():
    """The panel's place on the screen as the game's header names it:
    {"PANEL_X": 700, ...}."""
    line = r"^constexpr int (PANEL_X|PANEL_Y|PANEL_WIDTH|PANEL_HEIGHT) = (\d+);"
    with open(PANEL_HEADER) as f:
        found = dict(re.findall(line, f.read(), re.MULTILINE))
    if len(found) != 4:
        raise RuntimeError(f"{PANEL_HEADER} names {sorted(found)} of the panel's place, not "
                           "PANEL_X, PANEL_Y, PANEL_WIDTH and PANEL_HEIGHT")
    return {name: int(value) for name, value in found.items()}


_PLACE = _panel_place()
PANEL_X, PANEL_Y = _PLACE["PANEL_X"], _PLACE["PANEL_Y"]  # the panel's top left corner
PANEL_W, PANEL_H = _PLACE["PANEL_WIDTH"], _PLACE["PANEL_HEIGHT"]
ROW_HEIGHT = 10
INDENT = 16                   # pixels per depth
# A point on row 1, the landing pad: a release there prints "Mclick hit! 1".
ROW_1 = (PANEL_X + 20, PANEL_Y + ROW_HEIGHT + ROW_HEIGHT // 2)
DARK_BLUE = (0, 0, 128)       # the selected row's bar

# Button strip: dy 133..157, buttons 25 wide from the left.
BUTTON_DY = 140
DIALOG_BUTTON_DX, BUILD_BUTTON_DX, DISMANTLE_BUTTON_DX = 10, 30, 60

# The initial layout as the panel lists it: (text, depth), rows in pre-order.
INITIAL_ROWS = [
    ("ops center", 0),
    ("landing pad(X)", 1),
    ("habitat", 1),
    ("hydroponic farm (0% grown)", 2),
    ("waste recycler", 2),
    ("air processor", 1),
    ("chemical plant (idle)", 2),
    ("chemical plant (idle)", 2),
    ("storage", 1),
]
HABITAT_ROW, FIRST_PLANT_ROW, SECOND_PLANT_ROW = 2, 6, 7

# Dialog entries, in screen pixels.
TITLE_X, TITLE_Y = 232, 220        # the module's name
DESCRIPTION_X, DESCRIPTION_Y = 236, 244  # first line of the description box
REACTION_LIST_ITEM_X, REACTION_LIST_TOP = 242, 252   # item i at top + 8 i
TYPE_LIST_ITEM_X, TYPE_LIST_TOP = 242, 262
BUILD_DIALOG_HEADING = (232, 240, "Select module to build")
LIST_ITEM_HEIGHT = 8
# The build dialog's slot buttons: (x, y) of a point inside each, slots 0..3.
SLOT_BUTTONS = [(620, 275), (720, 325), (620, 375), (520, 325)]

HOLD = 0.12    # seconds a button stays down, about a player's click: the game
               # polls the buttons and may miss a shorter one on a loaded machine
# Starved of the processor, Allegro can take a press and its release from X in
# one go, between two polls of the buttons: the click is lost without a trace.
# Where the game shows that it took a click, a lost one is sent again.
CLICK_TRIES = 3
# Seconds after which a click unanswered counts as lost: the game answers in a
# few hundredths, so a slow answer is never taken for a lost click and repeated.
ANSWER_WAIT = 5


def click_at(game, x, y):
    """A press and release at (x, y) that the game's polling sees."""
    game.move(x, y)
    game.button_down()
    time.sleep(HOLD)
    game.button_up()


def click_panel(game, dx, dy):
    click_at(game, PANEL_X + dx, PANEL_Y + dy)


def click_panel_reported(game, dx, dy, message):
    """Clicks the panel until the game has printed `message` once more."""
    before = game.stdout().count(message)
    for _ in range(CLICK_TRIES):
        click_panel(game, dx, dy)
        end = time.monotonic() + ANSWER_WAIT
        while time.monotonic() < end:
            if game.stdout().count(message) > before:
                return
            time.sleep(0.05)
    raise AssertionError(f"no {message!r} for {CLICK_TRIES} clicks at ({dx}, {dy}); "
                         f"standard output: {game.stdout()!r}")


def select_row(game, row, scroll_row=0):
    click_panel_reported(game, 100, (row - scroll_row) * ROW_HEIGHT + 5, f"Mclick hit! {row}\n")


def row_position(row, depth, scroll_row=0):
    return PANEL_X + depth * INDENT, PANEL_Y + (row - scroll_row) * ROW_HEIGHT


def shows_row(game, row, text, depth, shot=None, scroll_row=0):
    x, y = row_position(row, depth, scroll_row)
    return game.shows_text(x, y, text, shot)


def wait_for_row(game, row, text, depth, timeout=WAIT_LIMIT, scroll_row=0):
    x, y = row_position(row, depth, scroll_row)
    return game.wait_for_text(x, y, text, timeout)


def click_panel_until_shown(game, dx, dy, x, y, text):
    """Clicks the panel until the screen shows `text` at (x, y). A click that
    reaches the panel while a dialog is open lands outside the dialog: no harm."""
    for attempt in range(CLICK_TRIES):
        click_panel(game, dx, dy)
        try:
            game.wait_for_text(x, y, text, timeout=ANSWER_WAIT)
            return
        except HarnessError:
            if attempt == CLICK_TRIES - 1:
                raise


def open_dialog_of_row(game, row, title):
    """Selects the row, opens its module's dialog and waits for its title."""
    select_row(game, row)
    click_panel_until_shown(game, DIALOG_BUTTON_DX, BUTTON_DY, TITLE_X, TITLE_Y, title)


def open_build_dialog_of_row(game, row):
    """Selects the row and opens the build dialog on it."""
    select_row(game, row)
    click_panel_until_shown(game, BUILD_BUTTON_DX, BUTTON_DY, *BUILD_DIALOG_HEADING)


def close_dialog(game, key, title_x, title_y, title):
    """Closes a dialog with `key`, and waits for its title to go and for the
    next hour: by then the panel is drawn as the closing left it."""
    game.key(key)
    game.wait_for_gone(title_x, title_y, title)
    game.wait_for_next_hour()


def list_item_point(list_x, list_top, index):
    return list_x + 40, list_top + index * LIST_ITEM_HEIGHT + LIST_ITEM_HEIGHT // 2


def list_item_text(list_x, list_top, index):
    """Where item `index` of a list starts its text."""
    return list_x, list_top + index * LIST_ITEM_HEIGHT


def click_until(game, x, y, done, what):
    """Clicks at (x, y) until `done()` holds, up to CLICK_TRIES clicks, each
    given ANSWER_WAIT s; for a click whose effect the screen shows."""
    for _ in range(CLICK_TRIES):
        click_at(game, x, y)
        end = time.monotonic() + ANSWER_WAIT
        while True:
            if done():
                return
            if time.monotonic() > end:
                break
            time.sleep(0.05)
    raise AssertionError(f"{what} not seen after {CLICK_TRIES} clicks at ({x}, {y})")


def choose_list_item(game, list_x, list_top, index, text, selected_index, selected_text):
    """Clicks item `index` (`text`) of a dialog's list until it is the one drawn
    inverted and the item selected before (`selected_text`) is drawn plain."""
    def chosen():
        shot = game.screenshot()
        return (game.shows_text(*list_item_text(list_x, list_top, selected_index),
                                selected_text, shot)
                and not game.shows_text(*list_item_text(list_x, list_top, index), text, shot))
    click_until(game, *list_item_point(list_x, list_top, index), chosen,
                f"{text!r} chosen in the list")
