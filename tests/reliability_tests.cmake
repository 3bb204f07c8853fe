# Reliability: random play in-process (unit, so that it runs under the
# sanitizers too) and on the real game under Xvfb (e2e).

# The station, the panel and the dialogs as the game links them, with the
# checks of the base's invariants.
marsbase_test(random_play_test unit random_play_test.cpp
    LIBS marsbase_invariants marsbase_ui)

# The game as the player gets it, but with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer, built from the game's own sources
# into game-sanitized/ of this build. A sanitizer build of the whole project
# (MARSBASE_SANITIZE) has such a game already.
if(MARSBASE_SANITIZE)
    set(MARSBASE_SANITIZED_GAME marsbase)
else()
    set(MARSBASE_SANITIZED_GAME marsbase_sanitized)
    set(sanitized_sources "")
    foreach(target IN ITEMS marsbase marsbase_ui marsbase_core)
        get_target_property(sources ${target} SOURCES)
        get_target_property(folder ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
            list(APPEND sanitized_sources ${source})
        endforeach()
    endforeach()
    set(sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    add_executable(marsbase_sanitized ${sanitized_sources})
    target_compile_options(marsbase_sanitized PRIVATE ${sanitize_flags})
    target_link_options(marsbase_sanitized PRIVATE ${sanitize_flags})
    target_link_libraries(marsbase_sanitized PRIVATE PkgConfig::ALLEGRO)
    set_target_properties(marsbase_sanitized PROPERTIES
        OUTPUT_NAME marsbase RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/game-sanitized)
endif()

# A thousand random actions on the sanitized game under Xvfb (tests/e2e), with
# the other tools of the end-to-end runs.
set(MARSBASE_RANDOM_PLAY_E2E_ENV ${MARSBASE_E2E_ENV})
list(FILTER MARSBASE_RANDOM_PLAY_E2E_ENV EXCLUDE REGEX "^MARSBASE_GAME=")
list(APPEND MARSBASE_RANDOM_PLAY_E2E_ENV
    MARSBASE_GAME=$<TARGET_FILE:${MARSBASE_SANITIZED_GAME}>
    ASAN_OPTIONS=detect_leaks=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
set(random_play_e2e
    e2e.random_play_e2e_test.RandomPlay.test_a_thousand_random_actions_leave_the_game_alive_and_it_ends_cleanly)
add_test(NAME ${random_play_e2e}
         COMMAND ${Python3_EXECUTABLE} -m unittest -v
                 random_play_e2e_test.RandomPlay.test_a_thousand_random_actions_leave_the_game_alive_and_it_ends_cleanly
         WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
# Hard limit: about 40 s of actions, a few looks at the game and its start and end,
# above the 160 s after which the harness kills the game itself.
set_tests_properties(${random_play_e2e} PROPERTIES
    LABELS e2e TIMEOUT 180 PROCESSORS 2 ENVIRONMENT "${MARSBASE_RANDOM_PLAY_E2E_ENV}")
