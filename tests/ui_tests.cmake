# Tests of the module panel and the dialogs: Allegro without a display, on
# memory bitmaps.

foreach(test IN ITEMS module_panel_test module_dialogs_test build_dialog_test)
    marsbase_test(${test} unit ${test}.cpp
        LIBS marsbase_ui marsbase_headless_allegro marsbase_dialog_recorder)
endforeach()

# The rest runs the real programs: only with MARSBASE_BUILD_E2E_TESTS.
if(NOT MARSBASE_BUILD_E2E_TESTS)
    return()
endif()

# The panel and the dialogs in the real game under Xvfb (tests/e2e), each run a
# few seconds on its own X server.
marsbase_e2e(panel_e2e_test
    Rows.test_the_initial_tree_is_listed_and_a_clicked_row_is_highlighted
    Rows.test_the_scroll_strip_and_the_wheel_move_the_list_a_row_at_a_time
    BuildAndDismantle.test_a_storage_built_adds_its_space_and_dismantling_it_takes_it_away)
marsbase_e2e(dialog_e2e_test
    Details.test_the_habitat_shows_its_name_and_description_and_enter_closes_it
    ChemicalPlant.test_choosing_sabatier_sets_the_plant_and_the_panel_shows_it
    TimeStandsStill.test_a_dialog_held_open_lets_exactly_one_hour_pass_when_it_closes)
