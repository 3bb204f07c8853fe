# Tests of the main screen and of the real game under Xvfb.

# In-process, with memory bitmaps and no display.
marsbase_test(main_screen_test unit main_screen_test.cpp
    LIBS marsbase_ui marsbase_headless_allegro)
marsbase_test(bitmap_file_test unit bitmap_file_test.cpp
    LIBS marsbase_ui marsbase_headless_allegro)
foreach(test IN ITEMS main_screen_test bitmap_file_test)
    target_compile_definitions(${test} PRIVATE MARSBASE_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")
endforeach()

# The rest runs the real programs: only with MARSBASE_BUILD_E2E_TESTS.
if(NOT MARSBASE_BUILD_E2E_TESTS)
    return()
endif()

marsbase_e2e(game_test
    StartUp.test_hour_zero_is_drawn_before_the_first_tick
    Clock.test_the_clock_advances_one_hour_a_second
    Ending.test_escape_ends_the_run_after_the_next_tick
    Ending.test_escape_followed_by_another_key_does_not_end_the_run
    Ending.test_the_close_request_ends_the_run_after_one_more_hour
    MouseButtons.test_two_buttons_released_one_after_the_other_make_one_click
    MouseButtons.test_a_button_held_across_ticks_clicks_only_when_released
    StartUpFailures.test_without_a_display_the_game_says_so
    StartUpFailures.test_each_missing_image_is_named_with_its_folder
    StartUpFailures.test_each_bad_image_is_refused_with_one_line
    StartUpFailures.test_each_harmful_image_is_refused_with_one_line)
# The game's one-second timer starts before the graphics mode and the images:
# a start-up slower than an hour, on a machine crowded by the other runs, would
# leave hour 0 on the screen too briefly to be seen. This case runs alone.
set_tests_properties(e2e.game_test.StartUp.test_hour_zero_is_drawn_before_the_first_tick
    PROPERTIES RUN_SERIAL TRUE)
# The idle game's wake-ups are counted per thread over hours it drew, and the
# click latency is a median over ten clicks: both hold on a loaded machine, no
# RUN_SERIAL.
marsbase_e2e(idle_test
    Waiting.test_the_waiting_game_sleeps_between_polls_wakes_seldom_and_keeps_its_hours
    Clicks.test_a_click_is_answered_within_20_ms)
marsbase_e2e(assets_test
    Assets.test_the_image_programs_reproduce_the_committed_images)
# The game against what its system may hand it: a standard stream closed, too
# little memory, signals, the X server and the window manager going away.
# fail_new, preloaded into the game, has every allocation fail while a
# new-handler is installed.
add_library(fail_new MODULE e2e/fail_new.cpp)
target_link_libraries(fail_new PRIVATE marsbase_build_flags)
set(robustness_cases
    ClosedStreams.test_a_click_selects_its_row_and_the_clock_goes_on_whichever_stream_is_closed
    OutOfMemory.test_an_image_too_large_for_the_memory_available_is_named_in_one_line
    OutOfMemory.test_memory_exhausted_at_start_up_ends_the_game_with_one_line
    Signals.test_a_signal_ignored_when_the_game_started_stays_ignored
    Signals.test_an_end_signal_ends_the_game_at_once_and_it_dies_of_that_signal
    Display.test_an_empty_or_missing_display_is_named_as_it_is
    Display.test_the_x_server_killed_under_the_game_ends_it_with_one_line_of_its_own
    Display.test_the_window_manager_killed_under_the_game_leaves_it_running
    CloseRequests.test_many_close_requests_at_once_end_the_game_once_with_exit_0
    CloseRequests.test_a_close_request_under_a_dialog_ends_the_game_once_the_dialog_is_closed)
marsbase_e2e(robustness_e2e_test ${robustness_cases})
foreach(case IN LISTS robustness_cases)
    set_property(TEST e2e.robustness_e2e_test.${case} APPEND PROPERTY ENVIRONMENT
        MARSBASE_FAIL_NEW=$<TARGET_FILE:fail_new>)
endforeach()
