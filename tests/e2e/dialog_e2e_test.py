"""The module dialogs in the real game under Xvfb, with real XTEST input: what
they show, how they close, what they change, and time standing still while
one is open."""

import time
import unittest

import panel_player as p

ONE_HOUR = 1.0
SLACK = 0.35


class Details(p.GameCase):
    def test_the_habitat_shows_its_name_and_description_and_enter_closes_it(self):
        game = self.game
        p.open_dialog_of_row(game, p.HABITAT_ROW, "habitat")
        shot = game.screenshot()
        self.assertTrue(game.shows_text(
            p.DESCRIPTION_X, p.DESCRIPTION_Y,
            "Provides living quarters and life support for 10 colonists.", shot))
        self.assertTrue(game.shows_text(p.DESCRIPTION_X, p.DESCRIPTION_Y + 8,
                                        "(Not actually functional)", shot))
        # The focus is on the small "X": Enter presses it.
        game.key("Return")
        deadline = time.monotonic() + 2
        while game.shows_text(p.TITLE_X, p.TITLE_Y, "habitat") and time.monotonic() < deadline:
            time.sleep(0.05)
        shot = game.screenshot()
        self.assertFalse(game.shows_text(p.TITLE_X, p.TITLE_Y, "habitat", shot))
        self.assertTrue(p.shows_row(game, p.HABITAT_ROW, "habitat", 1, shot))
        # Enter was the dialog's: the run goes on.
        hour = game.hour_shown(range(0, 10), shot)
        self.assertIsNotNone(hour)
        game.wait_for_hour(hour + 1, timeout=ONE_HOUR + 1)


class ChemicalPlant(p.GameCase):
    def test_choosing_sabatier_sets_the_plant_and_the_panel_shows_it(self):
        game = self.game
        p.open_dialog_of_row(game, p.FIRST_PLANT_ROW, "chemical plant")
        self.assertTrue(game.shows_text(232, 240, "Active reaction"))
        p.choose_list_item(game, p.REACTION_LIST_ITEM_X, p.REACTION_LIST_TOP, 1, "sabatier",
                           0, "idle")
        game.key("Escape")  # Escape keeps the selection, and does not end the run
        p.wait_for_row(game, p.FIRST_PLANT_ROW, "chemical plant (sabatier)", 2)
        self.assertTrue(p.shows_row(game, p.SECOND_PLANT_ROW, "chemical plant (idle)", 2))
        hour = game.hour_shown(range(0, 10))
        self.assertIsNotNone(hour)
        game.wait_for_hour(hour + 1, timeout=ONE_HOUR + 1)
        self.assertTrue(p.shows_row(game, p.FIRST_PLANT_ROW, "chemical plant (sabatier)", 2))

        # The second plant's dialog opens on its own reaction, not on the item
        # last chosen for the first: the selected item is drawn inverted.
        p.open_dialog_of_row(game, p.SECOND_PLANT_ROW, "chemical plant")
        shot = game.screenshot()
        item = lambda i: (p.REACTION_LIST_ITEM_X, p.REACTION_LIST_TOP + i * p.LIST_ITEM_HEIGHT)
        self.assertFalse(game.shows_text(*item(0), "idle", shot), "idle should be selected: drawn inverted")
        self.assertTrue(game.shows_text(*item(1), "sabatier", shot), "sabatier should be a plain item")
        game.key("Return")
        time.sleep(p.SETTLE)
        self.assertTrue(p.shows_row(game, p.SECOND_PLANT_ROW, "chemical plant (idle)", 2))
        self.assertTrue(p.shows_row(game, p.FIRST_PLANT_ROW, "chemical plant (sabatier)", 2))


class TimeStandsStill(p.GameCase):
    def test_a_dialog_held_open_lets_exactly_one_hour_pass_when_it_closes(self):
        game = self.game
        game.wait_for_hour(1, timeout=ONE_HOUR + 1)
        p.open_dialog_of_row(game, p.HABITAT_ROW, "habitat")
        opened = game.hour_shown(range(1, 6))
        self.assertIsNotNone(opened)
        time.sleep(3 * ONE_HOUR)
        self.assertEqual(game.hour_shown(range(1, 10)), opened, "an hour passed under the dialog")

        game.key("Return")
        closed = time.monotonic()
        # The hour that fell due under the dialog runs at once, and only that one:
        # the timer's beats go on at their own pace, so the hour after it comes
        # at the next beat, within a second, and the one after that takes a
        # second beat, a second or more after closing.
        first = game.wait_for_hour(opened + 1, timeout=SLACK + 0.3)
        self.assertLess(first - closed, SLACK + 0.3)
        second = game.wait_for_hour(opened + 2, timeout=ONE_HOUR + 1)
        self.assertLess(second - closed, ONE_HOUR + SLACK)
        third = game.wait_for_hour(opened + 3, timeout=ONE_HOUR + 1)
        self.assertGreater(third - closed, ONE_HOUR - SLACK,
                           "more than one pending hour ran after the dialog")

if __name__ == "__main__":
    unittest.main()
