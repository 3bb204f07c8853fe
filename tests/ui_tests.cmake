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
marsbase_e2e(panel_e2e_test)
marsbase_e2e(dialog_e2e_test)
