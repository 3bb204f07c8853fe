"""The module dialogs in the real game under Xvfb, with real XTEST input: what
they show, how they close, what they change, and time standing still while
one is open."""

import math
import time

import pytest

from harness import panel as p
from harness.game import KEY_LATENESS, LATENESS, GameCase, first_beat_after

pytestmark = pytest.mark.ctest("e2e.dialog_e2e_test", label="e2e", timeout=120, processors=2,
                               needs="display")

ONE_HOUR = 1.0
# The dialog is closed this long after the latest moment a beat of the timer can
# have come: its pending hour then runs well before the next beat, by which a
# lost one would have come.
CLOSE_PHASE = 0.05 * ONE_HOUR


class Details(GameCase):
    def test_the_habitat_shows_its_name_and_description_and_enter_closes_it(self):
        game = self.game_at_hour_zero()
        p.open_dialog_of_row(game, p.HABITAT_ROW, "habitat")
        shot = game.screenshot()
        self.assertTrue(game.shows_text(
            p.DESCRIPTION_X, p.DESCRIPTION_Y,
            "Provides living quarters and life support for 10 colonists.", shot))
        self.assertTrue(game.shows_text(p.DESCRIPTION_X, p.DESCRIPTION_Y + 8,
                                        "(Not actually functional)", shot))
        # The focus is on the small "X": Enter presses it. Enter was the
        # dialog's: the run goes on (the wait for the next hour fails if not).
        p.close_dialog(game, "Return", p.TITLE_X, p.TITLE_Y, "habitat")
        self.assertTrue(p.shows_row(game, p.HABITAT_ROW, "habitat", 1))


class ChemicalPlant(GameCase):
    def test_choosing_sabatier_sets_the_plant_and_the_panel_shows_it(self):
        game = self.game_at_hour_zero()
        p.open_dialog_of_row(game, p.FIRST_PLANT_ROW, "chemical plant")
        self.assertTrue(game.shows_text(232, 240, "Active reaction"))
        p.choose_list_item(game, p.REACTION_LIST_ITEM_X, p.REACTION_LIST_TOP, 1, "sabatier",
                           0, "idle")
        game.key("Escape")  # Escape keeps the selection, and does not end the run
        p.wait_for_row(game, p.FIRST_PLANT_ROW, "chemical plant (sabatier)", 2)
        self.assertTrue(p.shows_row(game, p.SECOND_PLANT_ROW, "chemical plant (idle)", 2))
        game.wait_for_next_hour()
        self.assertTrue(p.shows_row(game, p.FIRST_PLANT_ROW, "chemical plant (sabatier)", 2))

        # The second plant's dialog opens on its own reaction, not on the item
        # last chosen for the first: the selected item is drawn inverted.
        p.open_dialog_of_row(game, p.SECOND_PLANT_ROW, "chemical plant")
        shot = game.screenshot()
        item = lambda i: (p.REACTION_LIST_ITEM_X, p.REACTION_LIST_TOP + i * p.LIST_ITEM_HEIGHT)
        self.assertFalse(game.shows_text(*item(0), "idle", shot), "idle should be selected: drawn inverted")
        self.assertTrue(game.shows_text(*item(1), "sabatier", shot), "sabatier should be a plain item")
        p.close_dialog(game, "Return", p.TITLE_X, p.TITLE_Y, "chemical plant")
        self.assertTrue(p.shows_row(game, p.SECOND_PLANT_ROW, "chemical plant (idle)", 2))
        self.assertTrue(p.shows_row(game, p.FIRST_PLANT_ROW, "chemical plant (sabatier)", 2))


class TimeStandsStill(GameCase):
    def test_a_dialog_held_open_lets_exactly_one_hour_pass_when_it_closes(self):
        game = self.game_at_hour_zero()
        watch = game.watch_clock()
        first = watch.hour + 1
        watch.wait_for(first + 2)  # three hours seen beginning place the timer's beats
        grid = watch.grid(range(first, first + 3))
        p.open_dialog_of_row(game, p.HABITAT_ROW, "habitat")
        opened = watch.read()
        time.sleep(3 * ONE_HOUR)
        self.assertEqual(watch.read(), opened, "an hour passed under the dialog")

        # Close it just after a beat of the timer, which went on beating under it.
        latest = grid[1]
        close_at = latest + math.ceil(time.monotonic() - latest) + CLOSE_PHASE
        time.sleep(max(0.0, close_at - time.monotonic()))
        pressed = time.monotonic()
        game.key("Return")
        delivered = time.monotonic()
        watch.wait_for(opened + 3)
        # The hour that fell due under the dialog runs at once, and only that one:
        # the timer's beats go on at their own pace, so the hour after it comes
        # at the first beat after closing, and the one after that a beat later.
        # A pending hour lost would put the second a beat later; two pending
        # hours run would put the third a beat earlier.
        beat = first_beat_after(grid, pressed)[0]
        second_by = first_beat_after(grid, delivered + KEY_LATENESS)[1] + LATENESS
        self.assertLess(watch.began[opened + 2][0], second_by,
                        "the hour due under the dialog did not run when it closed")
        self.assertGreater(watch.began[opened + 3][1], beat + ONE_HOUR,
                           "more than one pending hour ran after the dialog")
