"""The module panel in the real game under Xvfb, with real XTEST input:
selecting, scrolling, building and dismantling as a player does."""


import pytest

from harness import panel as p
from harness.game import GameCase

pytestmark = pytest.mark.ctest("e2e.panel_e2e_test", label="e2e", timeout=120, processors=2,
                               needs="display")


class Rows(GameCase):
    def test_the_initial_tree_is_listed_and_a_clicked_row_is_highlighted(self):
        game = self.game_at_hour_zero()
        shot = game.screenshot()
        for row, (text, depth) in enumerate(p.INITIAL_ROWS[:3]):
            self.assertTrue(p.shows_row(game, row, text, depth, shot), text)
        for row in (4, 5, 8):
            text, depth = p.INITIAL_ROWS[row]
            self.assertTrue(p.shows_row(game, row, text, depth, shot), text)

        p.select_row(game, p.HABITAT_ROW)
        # The message comes before the panel is drawn again; by the next hour it is.
        game.wait_for_next_hour()
        self.assertEqual(game.stdout(), "Mclick hit! 2\n")
        shot = game.screenshot()
        top = p.PANEL_Y + p.HABITAT_ROW * p.ROW_HEIGHT
        for x in (p.PANEL_X + 150, p.PANEL_X + 250):  # clear of the pointer at dx 100
            self.assertEqual(shot.pixel(x, top - 1), p.DARK_BLUE)
            self.assertEqual(shot.pixel(x, top + 7), p.DARK_BLUE)
            self.assertNotEqual(shot.pixel(x, top - 2), p.DARK_BLUE)
            self.assertNotEqual(shot.pixel(x, top + 8), p.DARK_BLUE)
        self.assertTrue(p.shows_row(game, p.HABITAT_ROW, "habitat", 1, shot))

    def test_the_scroll_strip_and_the_wheel_move_the_list_a_row_at_a_time(self):
        game = self.game_at_hour_zero()
        # The lower part of the strip scrolls towards the last row.
        p.click_panel_reported(game, 300, 100, "Mclick scroll!")
        p.click_panel_reported(game, 300, 100, "Mclick scroll!")
        p.wait_for_row(game, 2, "habitat", 1, scroll_row=2)
        self.assertEqual(game.wait_for_stdout("Mclick scroll!Mclick scroll!"),
                         "Mclick scroll!Mclick scroll!")
        game.move(p.PANEL_X + 100, p.PANEL_Y + 50)
        game.wheel(1)  # up: towards the first row
        p.wait_for_row(game, 1, "landing pad(X)", 1, scroll_row=1)
        game.wheel(1)
        game.wheel(1)  # stops at the first row
        p.wait_for_row(game, 0, "ops center", 0)
        game.wait_for_next_hour()  # the game has taken the last notch by now
        self.assertTrue(p.shows_row(game, 0, "ops center", 0))
        self.assertNotIn("Mclick hit!", game.stdout())


class BuildAndDismantle(GameCase):
    def test_a_storage_built_adds_its_space_and_dismantling_it_takes_it_away(self):
        game = self.game_at_hour_zero()
        space_x, space_y = 350, 740
        # Enter right after the build dialog opens is Cancel: nothing is built.
        p.open_build_dialog_of_row(game, p.HABITAT_ROW)
        p.close_dialog(game, "Return", *p.BUILD_DIALOG_HEADING)
        self.assertTrue(p.shows_row(game, 5, "air processor", 1))

        p.open_build_dialog_of_row(game, p.HABITAT_ROW)
        # Storage in place of the ops center the list opens on (nothing was built yet).
        p.choose_list_item(game, p.TYPE_LIST_ITEM_X, p.TYPE_LIST_TOP, 13, "storage",
                           0, "ops center")
        # Below the mark: habitat's slot 2. The new row comes under the habitat,
        # after its two children.
        p.click_until(game, *p.SLOT_BUTTONS[2], lambda: p.shows_row(game, 5, "storage", 2),
                      "the storage's row")
        self.assertTrue(p.shows_row(game, 6, "air processor", 1))
        game.wait_for_text(space_x, space_y, "Space: 20000.00 kg")

        p.select_row(game, 5)
        # The row number now selects the module that moved up into it.
        p.click_until(game, p.PANEL_X + p.DISMANTLE_BUTTON_DX, p.PANEL_Y + p.BUTTON_DY,
                      lambda: p.shows_row(game, 5, "air processor", 1), "the storage dismantled")
        game.wait_for_text(space_x, space_y, "Space: 10000.00 kg")
        self.assertTrue(game.running())
