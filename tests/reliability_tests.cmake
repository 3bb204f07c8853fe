# Reliability: random play in-process (unit, so that it runs under the
# sanitizers too) and on the real game under Xvfb (e2e).

# The station, the panel and the dialogs as the game links them, with the
# checks of the base's invariants.
marsbase_test(random_play_test unit random_play_test.cpp
    LIBS marsbase_invariants marsbase_ui marsbase_headless_allegro marsbase_dialog_recorder)

# The rest runs the real game, and only on a sanitizer tree's game
# (MARSBASE_SANITIZE, `make test-asan`): its label "asan" puts it with the unit
# tests that this tree runs.
if(NOT (MARSBASE_BUILD_E2E_TESTS AND MARSBASE_SANITIZE))
    return()
endif()

# A thousand random actions on the game built with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer, under Xvfb (tests/e2e), with the other
# tools of the end-to-end runs.
set(MARSBASE_RANDOM_PLAY_E2E_ENV ${MARSBASE_E2E_ENV}
    ASAN_OPTIONS=detect_leaks=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
marsbase_unittest_cases(random_play_cases ${CMAKE_CURRENT_SOURCE_DIR}/e2e random_play_e2e_test)
foreach(case IN LISTS random_play_cases)
    add_test(NAME e2e.random_play_e2e_test.${case}
             COMMAND ${Python3_EXECUTABLE} -m unittest -v random_play_e2e_test.${case}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
    # Hard limit: about 50 s of actions on a quiet machine, a few looks at the game and
    # its start and end, above the 260 s after which the harness kills the game itself.
    set_tests_properties(e2e.random_play_e2e_test.${case} PROPERTIES
        LABELS "e2e;asan" TIMEOUT 300 PROCESSORS 2 ENVIRONMENT "${MARSBASE_RANDOM_PLAY_E2E_ENV}")
endforeach()
