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

marsbase_e2e(game_test)
# The game's one-second timer starts before the graphics mode and the images:
# a start-up slower than an hour, on a machine crowded by the other runs, would
# leave hour 0 on the screen too briefly to be seen. This case runs alone.
set_tests_properties(e2e.game_test.StartUp.test_hour_zero_is_drawn_before_the_first_tick
    PROPERTIES RUN_SERIAL TRUE)
# The idle game's wake-ups are counted per thread over hours it drew, and the
# click latency is a median over ten clicks: both hold on a loaded machine, no
# RUN_SERIAL.
marsbase_e2e(idle_test)
marsbase_e2e(game_locale_test)
marsbase_e2e(assets_test)
# The game against what its system may hand it: a standard stream closed, too
# little memory, signals, the X server and the window manager going away.
# fail_new, preloaded into the game, has every allocation fail while a
# new-handler is installed; desktop_probe tells when a window manager answers.
add_library(fail_new MODULE e2e/fail_new.cpp)
target_link_libraries(fail_new PRIVATE marsbase_build_flags)
marsbase_e2e(robustness_e2e_test)
marsbase_unittest_cases(robustness_cases ${PROJECT_SOURCE_DIR}/tests/e2e robustness_e2e_test)
foreach(case IN LISTS robustness_cases)
    set_property(TEST e2e.robustness_e2e_test.${case} APPEND PROPERTY ENVIRONMENT
        MARSBASE_FAIL_NEW=$<TARGET_FILE:fail_new> MARSBASE_DESKTOP_PROBE=$<TARGET_FILE:desktop_probe>)
endforeach()
