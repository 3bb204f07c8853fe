# The real game on a large desktop under a window manager (tests/e2e/desktop_test.py).
if(NOT MARSBASE_BUILD_E2E_TESTS)
    return()
endif()

# Reads what the desktop's other clients see: managed windows, icons, grabs.
add_executable(desktop_probe e2e/desktop_probe.cpp)
target_link_libraries(desktop_probe PRIVATE X11::X11 marsbase_build_flags)

# marsbase_e2e (tests/CMakeLists.txt) with the desktop tests' tools in the environment.
function(marsbase_desktop_e2e module)
    list(APPEND MARSBASE_E2E_ENV
        MARSBASE_DESKTOP_PROBE=$<TARGET_FILE:desktop_probe>
        MARSBASE_DESKTOP_ENTRY=${PROJECT_SOURCE_DIR}/packaging/marsbase.desktop
        MARSBASE_MAKE_ICON=$<TARGET_FILE:make_icon>
        MARSBASE_ICON_SOURCE=${MARSBASE_ICON_SOURCE})
    marsbase_e2e(${module} ${ARGN})
endfunction()

marsbase_desktop_e2e(desktop_test
    GameWindow.test_the_game_is_a_managed_window_whose_client_area_is_its_screen
    GameWindow.test_other_programs_can_grab_the_keyboard_and_the_pointer
    GameWindow.test_the_window_has_the_title_the_desktop_entrys_class_and_the_games_icon
    GameWindow.test_the_window_managers_close_request_ends_the_run_with_exit_0
    GameWindow.test_the_focused_window_takes_the_keys_and_the_clicks
    SideBySide.test_desktops_started_at_once_each_manage_their_own_games_window
    SideBySide.test_the_window_manager_leaves_the_users_folders_alone)
